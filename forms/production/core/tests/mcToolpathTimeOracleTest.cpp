// The estimate against an independent model: the toolpath is written through a
// machine definition without header moves, LinuxCNC's interpreter (rs274) prints
// the canonical moves, and Debian's Python times them with infinite acceleration:
// traverses over the rapid rate, each feed over the SET_FEED_RATE before it. At a
// scale factor of 1 the estimate must agree within its two truncations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../../../post/tests/ppTestFolder.h"
#include "../../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcConfigPostProcessor.h"
#include "mcToolpathTime.h"
#include "tpTestSupport.h"
#include "../../../../tools/tests/mcTestJob.h"
#include "tpTestRun.h"

namespace unity_mcToolpathTimeOracleTest {

namespace {

// The shipped chorded RS-274 definition without the moves of its header and footer.
std::string DefinitionWithoutHeaderMoves(const std::string& folder) {
    std::ifstream in(std::string(TP_DATA_DIR) + "/PostP/RS274_NoArcs_mm.pp");
    std::ostringstream out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("\"G0 [SAFEZ]", 0) != 0 && line.rfind("\"G0 [XH] [YH]", 0) != 0) out << line << "\n";
    const std::string path = folder + "/NoHeaderMoves.pp";
    std::ofstream(path) << out.str();
    return path;
}

const char* kTimer = R"(
import sys
rapid = float(sys.stdin.readline())
x = y = z = 0.0
feed = None
t = 0.0
for line in sys.stdin:
    for kind in ('SET_FEED_RATE(', 'STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED('):
        at = line.find(kind)
        if at < 0:
            continue
        v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
        if kind == 'SET_FEED_RATE(':
            feed = v[0] / 60.0
            continue
        d = ((v[0] - x) ** 2 + (v[1] - y) ** 2 + (v[2] - z) ** 2) ** 0.5
        t += d / (rapid if kind == 'STRAIGHT_TRAVERSE(' else feed)
        x, y, z = v[0], v[1], v[2]
print('%.6f' % t)
)";

}  // namespace

TEST(TimeOracle, EveryRateCodeAgreesWithTheInterpretersMoves) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    if (tp::testing::DebianPython().empty()) TP_SKIP_MISSING() << "oracle missing: Debian python3";
    mcTestJob job;
    ResetSummarySettings();
    GetSummarySettings().Loaded = true;
    GetSummarySettings().RapidRate = 100;  // mm/s
    GetSummarySettings().RapidUnits = 0;
    GetSummarySettings().ScaleFactor = 1;
    ppTestFolder folder;
    const std::string definition = DefinitionWithoutHeaderMoves(folder.path);

    // Slow rates, so that the profile runs for half a minute or more.
    const struct {
        mcFeedRateUnits units;
        double feed, plunge;
    } tools[] = {
        {mcFeedRateUnits::MM_SEC, 2, 1},       {mcFeedRateUnits::MM_MIN, 90, 45},
        {mcFeedRateUnits::METRES_MIN, 0.12, 0.06}, {mcFeedRateUnits::INCHES_SEC, 0.05, 0.025},
        {mcFeedRateUnits::INCHES_MIN, 3, 1.5},  {mcFeedRateUnits::FEET_MIN, 0.5, 0.25},
    };
    for (const auto& c : tools) {
        SCOPED_TRACE(static_cast<int>(c.units));
        mcToolData d;
        d.InMM = true;
        d.ToolDia = 6;
        d.FeedRate = c.feed;
        d.PlungeRate = c.plunge;
        d.RateUnits = c.units;
        d.ToolNumber = 1;
        mcToolpath tp("Profile", std::make_unique<mcEndMillTool>(d), mcToolpathPosData(), nullptr);
        tp.SetMoveData(mctest::ArcStream(tp));
        const std::int32_t estimate = EstimateToolpathTime(tp);

        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        ASSERT_TRUE(FillToolpathOutputInfo(info, &tp));
        info.FileName = folder.path + "/t" + std::to_string(static_cast<int>(c.units)) + ".ngc";
        mcConfigPostProcessor post(definition, nullptr);
        ASSERT_FALSE(post.IsInvalid());
        ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
        ASSERT_TRUE(tp.Output(&post, 0, nullptr, 0));
        ASSERT_TRUE(post.End());
        const tp::testing::ProcessResult canon = tp::testing::RunGcodeInterpreter(info.FileName);
        ASSERT_EQ(canon.exitCode, 0) << canon.out;
        const tp::testing::ProcessResult timed = tp::testing::RunPython(kTimer, "100\n" + canon.out);
        ASSERT_EQ(timed.exitCode, 0) << timed.out;
        const double oracle = std::stod(timed.out);
        EXPECT_NEAR(estimate, oracle, 2.0) << "oracle " << oracle << " s";
        EXPECT_GT(oracle, 20.0);  // long enough for the bound to mean something
    }
    ResetSummarySettings();
}

}  // namespace unity_mcToolpathTimeOracleTest
