// The drilling calculation against oracles nobody here wrote: hole positions
// against Shapely's centroids, and the machine file (shipped RS-274 definition)
// against LinuxCNC's interpreter, whose canonical moves show every plunge and
// retract the machine would make.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "../../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "tpTestSupport.h"
#include "uiDrillFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiDrillFormOracleTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Polygon;

struct CanonMove {
    double x = 0, y = 0, z = 0;
};

// The end points of the interpreter's straight moves, traverses and feeds alike.
std::vector<CanonMove> MachineMoves(mcToolpath& toolpath, const std::string& folder) {
    std::vector<CanonMove> moves;
    std::istringstream lines(uiDrillFormTestSupport::InterpretedMoves(toolpath, folder, "drill"));
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find("STRAIGHT_TRAVERSE(");
        if (at == std::string::npos) at = line.find("STRAIGHT_FEED(");
        if (at == std::string::npos) continue;
        CanonMove m;
        if (std::sscanf(line.c_str() + line.find('(', at) + 1, "%lf , %lf , %lf", &m.x, &m.y, &m.z) == 3)
            moves.push_back(m);
    }
    return moves;
}

// Per hole (keyed by its rounded XY), the Z of every move that ends there.
std::map<std::pair<long, long>, std::vector<double>> ZsByHole(const std::vector<CanonMove>& moves,
                                                               const std::vector<gePoint2>& holes) {
    std::map<std::pair<long, long>, std::vector<double>> out;
    for (const CanonMove& m : moves)
        for (const gePoint2& h : holes)
            if (std::hypot(m.x - h.x, m.y - h.y) < 1e-3) out[{std::lround(h.x * 1000), std::lround(h.y * 1000)}].push_back(m.z);
    return out;
}

class DrillOracleTest : public uiDrillFormTestSupport::DrillDocumentTest {};

TEST_F(DrillOracleTest, HolesSitAtTheCentroidsShapelyGives) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    Add(Circle(20, 20, 5));
    Add(Circle(70, 30, 8));
    // An L, whose centroid is nowhere near its box's middle.
    Add(Polygon({{10, 50}, {60, 50}, {60, 60}, {20, 60}, {20, 90}, {10, 90}}));
    auto model = Model(5, false);
    mcToolpath* tp = model->CreateToolpath(true, true);
    ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());

    const tp::testing::ProcessResult oracle = tp::testing::RunPython(R"(
from shapely.geometry import Point, Polygon
for g in (Point(20, 20).buffer(5, 4096), Point(70, 30).buffer(8, 4096),
          Polygon([(10, 50), (60, 50), (60, 60), (20, 60), (20, 90), (10, 90)])):
    print('%.9f %.9f' % (g.centroid.x, g.centroid.y))
)");
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    std::istringstream in(oracle.out);
    std::vector<gePoint2> expected;
    for (double x, y; in >> x >> y;) expected.push_back({x, y});
    ASSERT_EQ(expected.size(), 3u);

    // The lowest point of each plunge is a hole; compare as sets (the order is the sequencer's).
    mctest::RecordingConsumer recorder;
    ASSERT_TRUE(tp->Output(&recorder, 0, nullptr, 0));
    std::vector<gePoint2> holes;
    for (const mcToolpathMove& m : recorder.moves)
        if (m.Z < -4.999) holes.push_back({m.X, m.Y});
    ASSERT_EQ(holes.size(), 3u);
    for (const gePoint2& e : expected) {
        bool found = false;
        for (const gePoint2& h : holes) found |= std::hypot(h.x - e.x, h.y - e.y) < 1e-4;
        EXPECT_TRUE(found) << e.x << ", " << e.y;
    }
}

TEST_F(DrillOracleTest, TheMachineFilePlungesRetractsAndBottomsOutAsAsked) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    const std::vector<gePoint2> centres = {{20, 20}, {70, 30}};
    for (const gePoint2& c : centres) Add(Circle(c.x, c.y, 4));
    const double safeZ = JobToolpathPosData().GetSafeZ();
    ASSERT_DOUBLE_EQ(safeZ, 6.0);

    const struct {
        double cut, stepdown, gap;
        bool peck;
        int plunges;
        double retractZ;  // between pecks
    } cases[] = {
        {10, 3, 1, true, 4, 1.0},     // 3.33 pecks rounds to 3, the rest is over 1%: 4 of 2.5
        {9, 3, 1, true, 3, 1.0},      // exactly 3
        {9, 3, 10, true, 3, 6.0},     // a gap above the safe Z retracts to the safe Z
        {10, 3, 1, false, 1, 6.0},    // no pecking: one plunge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut " << c.cut << " step " << c.stepdown << " gap " << c.gap
                                        << (c.peck ? " peck" : ""));
        ResetToolpathManager();
        auto model = Model(c.cut, c.peck, c.stepdown, c.gap);
        mcToolpath* tp = model->CreateToolpath(false, false);
        ASSERT_NE(tp, nullptr);
        const auto zs = ZsByHole(MachineMoves(*tp, folder.path), centres);
        ASSERT_EQ(zs.size(), 2u);
        for (const auto& [hole, z] : zs) {
            int plunges = 0;
            double lowest = 0;
            for (std::size_t i = 1; i < z.size(); ++i) {
                if (z[i] < z[i - 1] - 1e-6 && z[i] < 0) {
                    ++plunges;
                    EXPECT_NEAR(z[i], -c.cut * plunges / c.plunges, 1e-3);
                } else if (z[i] > z[i - 1] + 1e-6 && plunges < c.plunges) {
                    EXPECT_NEAR(z[i], c.retractZ, 1e-3);
                }
                lowest = std::min(lowest, z[i]);
            }
            EXPECT_EQ(plunges, c.plunges);
            EXPECT_NEAR(lowest, -c.cut, 1e-3);
            EXPECT_NEAR(z.back(), safeZ, 1e-3);  // out of the last hole to the safe Z
        }
    }
}

}  // namespace

}  // namespace unity_uiDrillFormOracleTest
