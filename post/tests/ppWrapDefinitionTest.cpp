// The shipped wrapping definition, judged by LinuxCNC's interpreter: X values
// come out as the angle A = X / (pi d) x 360, Y as it was, Z moved by the rotary
// settings' offset.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcConfigPostProcessor.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"
#include "tpTestRun.h"

namespace unity_ppWrapDefinitionTest {

using namespace mctest;

namespace {

TEST(WrapDefinition, TheInterpreterReadsXAsTheAngle) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    mcTestJob job;
    mcToolpathPosData pos;
    mcToolpath tp("Wrapped", EndMill(), pos, nullptr);
    // A feed across the job in X at two depths.
    const std::vector<mcMovePoint> cut = {{10, 5, -1, 0}, {60, 5, -1, 0}, {60, 25, -2, 0}, {95, 25, -2, 0}};
    tp.SetMoveData(mcBuildMoveStream([&](auto& sink) {
        mcMovePoint cur = kHome;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        at = tp.WriteMoveTo(sink, cur, cut[0], at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, cur, at);
        for (std::size_t i = 1; i < cut.size(); ++i) at += WriteLineMove(sink, mcMoveKind::Feed, cut[i - 1], cut[i], at);
        cur = cut.back();
        at = tp.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    }));
    ppTestFolder folder;
    const double diameter = 31.83, zOffset = diameter / 2;   // Z zero on the surface, the axis below it
    ToolpathOutputInfo info;
    ASSERT_TRUE(FillToolpathOutputInfo(info, &tp));
    info.FileName = folder.path + "/wrapped.ngc";
    info.Reserved[0] = diameter;
    info.Reserved[1] = zOffset;
    mcConfigPostProcessor post(std::string(TP_DATA_DIR) + "/PostP/RS274_WrapX_A_mm.pp", nullptr);
    ASSERT_FALSE(post.IsInvalid());
    EXPECT_TRUE(post.QueryCapability(5));   // wraps X
    ASSERT_TRUE(post.Begin(&info, &tp, nullptr));
    ASSERT_TRUE(tp.Output(&post, 0, nullptr, 0));
    ASSERT_TRUE(post.End());

    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(info.FileName);
    ASSERT_EQ(run.exitCode, 0) << ppTestFolder::Read(info.FileName);
    std::vector<std::array<double, 4>> feeds;   // x, y, z, a
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("STRAIGHT_FEED(");
        if (at == std::string::npos) continue;
        std::array<double, 4> v{};
        ASSERT_EQ(std::sscanf(line.c_str() + at, "STRAIGHT_FEED(%lf, %lf, %lf, %lf", &v[0], &v[1], &v[2], &v[3]), 4);
        feeds.push_back(v);
    }
    // The plunge to the first point, then the three feeds.
    ASSERT_EQ(feeds.size(), cut.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(feeds[i][3], cut[i].X / (std::numbers::pi * diameter) * 360.0, 1e-4);
        EXPECT_NEAR(feeds[i][0], 0.0, 1e-9);   // no X motion on a rotary machine
        EXPECT_NEAR(feeds[i][1], cut[i].Y, 1e-4);
        EXPECT_NEAR(feeds[i][2], cut[i].Z + zOffset, 1e-4);
    }
    // A job 100 wide on a cylinder of 31.83 goes about once round.
    EXPECT_NEAR(100 / (std::numbers::pi * diameter) * 360.0, 360.0, 0.05);
}

}  // namespace

}  // namespace unity_ppWrapDefinitionTest
