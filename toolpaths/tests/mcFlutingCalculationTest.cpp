// The collinear point reducer (one table of its cases) and the flute geometry:
// ramps, double ramps, plunges, passes and their joins, the smooth profile
// against numpy's own sampling of the cubic, and the pass count's refusals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "mcFlutingCalculation.h"
#include "mcOperationParameterData.h"
#include "mcStraightRunReducer.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"
#include "tpTestRun.h"

namespace unity_mcFlutingCalculationTest {

namespace {

constexpr double kTol = 0.001;  // millimetre job

gePoint3 P(double x, double y, double z = 0) { return {x, y, z}; }

std::vector<gePoint3> Nodes(const vdContour& c) {
    std::vector<gePoint3> out{c.StartPoint3D()};
    for (auto pos = c.GetHeadPosition(); pos;) {
        const vdSpan* s = c.GetNext(pos);
        if (!s->IsType(vdSpanType::Point)) out.push_back(s->EndPoint3D());
    }
    return out;
}

// The flute's Z at plan distance `along` from the start of a straight flute
// along +X from the origin, by linear interpolation between its nodes.
double DepthAt(const std::vector<gePoint3>& nodes, double along) {
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const double a = nodes[i - 1].x, b = nodes[i].x;
        if (along >= std::min(a, b) - 1e-9 && along <= std::max(a, b) + 1e-9) {
            if (std::fabs(b - a) < 1e-12) return nodes[i].z;
            return nodes[i - 1].z + (nodes[i].z - nodes[i - 1].z) * (along - a) / (b - a);
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::unique_ptr<vdContour> Line(double length) {
    auto c = std::make_unique<vdContour>(kTol);
    c->AppendLine(gePoint2{0, 0}, gePoint2{length, 0});
    return c;
}

mcFlutingParameterData Record(int fluteType, double depth, double ratio = 1.0) {
    mcFlutingParameterData p;
    p.FluteType = fluteType;
    p.CutDepth = depth;
    p.UseRampRatio = true;
    p.RampRatio = ratio;
    return p;
}

std::unique_ptr<vdContour> Flute(const vdContour& vector, const mcFlutingParameterData& p, int passes,
                                 vdContourGroup* preview = nullptr) {
    const std::unique_ptr<vdContour> profile = MakeRampProfile(p, kTol);
    EXPECT_NE(profile, nullptr);
    return profile ? MakeFluteContour(&vector, p, passes, *profile, preview, kTol) : nullptr;
}

}  // namespace

TEST(StraightRunReducerTest, RunsGrowInsideTheNarrowingBandAndShareTheirJoints) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct Case {
        const char* what;
        std::vector<gePoint3> points;
        std::vector<bool> answers;
        bool takes;          // TakeRun after the points
        gePoint3 start, end; // the run taken
    } cases[] = {
        {"second point within the tolerance is swallowed", {P(0, 0), P(0.03, 0)}, {true, true}, false, {}, {}},
        {"a point on the line beyond the end is taken", {P(0, 0), P(1, 0), P(2, 0), P(5, 0)},
         {true, true, true, true}, true, P(0, 0), P(5, 0)},
        {"a point back between start and end ends the run", {P(0, 0), P(4, 0), P(2, 0.01)},
         {true, true, false}, true, P(0, 0), P(4, 0)},
        {"a point outside the cone ends the run", {P(0, 0), P(1, 0), P(2, 0.2)}, {true, true, false}, true,
         P(0, 0), P(1, 0)},
        {"a point inside the band is taken", {P(0, 0), P(1, 0), P(2, 0.04)}, {true, true, true}, true, P(0, 0),
         P(2, 0.04)},
        // 0.04 off at 20 leaves a band of 0.01: 0.03 off the new line at 30 is refused.
        {"the band narrows after a drift", {P(0, 0), P(10, 0), P(20, 0.04), P(30, 0.09)},
         {true, true, true, false}, true, P(0, 0), P(20, 0.04)},
        {"a point within 1e-8 of the end replaces it", {P(0, 0), P(1, 0), P(1 + 1e-9, 0)}, {true, true, true},
         true, P(0, 0), P(1 + 1e-9, 0)},
        {"runs are 3D", {P(0, 0, 0), P(1, 0, -1), P(2, 0, -2), P(3, 0, -2)}, {true, true, true, false}, true,
         P(0, 0, 0), P(2, 0, -2)},
        {"an invalid or infinite point is refused", {P(0, 0), P(1, 0), P(DBL_MAX, 0), P(inf, 0)},
         {true, true, false, false}, true, P(0, 0), P(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StraightRunReducer r(0.05);
        for (std::size_t i = 0; i < c.points.size(); ++i) EXPECT_EQ(r.AddPoint(c.points[i]), c.answers[i]) << i;
        gePoint3 s, e;
        ASSERT_EQ(r.TakeRun(s, e), c.takes);
        if (!c.takes) {
            EXPECT_TRUE(s.IsInvalid());
            EXPECT_TRUE(e.IsInvalid());
            continue;
        }
        EXPECT_TRUE(s.IsCoincident(c.start, 1e-12));
        EXPECT_TRUE(e.IsCoincident(c.end, 1e-12));
        // The next run already holds the joint.
        EXPECT_EQ(r.Count(), 1);
        EXPECT_TRUE(r.AddPoint(P(100, 100)));
        ASSERT_TRUE(r.TakeRun(s, e));
        EXPECT_TRUE(s.IsCoincident(c.end, 1e-12));
    }
}

TEST(FlutingCalculationTest, PassCountsRefuseWhatNoMachineCuts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double depth, stepdown;
        int passes;
    } cases[] = {
        {5, 6, 1}, {10, 3, 4}, {9, 3, 3}, {9.1, 3, 3}, {9.2, 3, 4}, {-10, 3, 4}, {0, 3, 1},
        {10, 0, 1},      // a stepdown of 0: one pass, no division by it
        {10, -2, 1},
        {10, nan, 0}, {nan, 3, 0}, {10, std::numeric_limits<double>::infinity(), 0},
        {1000, 1, 1000}, {1001, 1, 0}, {1e6, 1e-9, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FlutePassCount(c.depth, c.stepdown), c.passes) << c.depth << " " << c.stepdown;
}

TEST(FlutingCalculationTest, RampsReachTheirDepthWhereTheTypeSays) {
    const std::unique_ptr<vdContour> line = Line(100);
    const struct {
        const char* what;
        int type;
        double ratio;
        bool byLength;
        double rampLength;
        std::vector<std::pair<double, double>> depthAt;  // (along, z)
    } cases[] = {
        {"full length", 0, 1, false, 0, {{0, 0}, {50, -2.5}, {100, -5}}},
        {"start ramp of a quarter", 1, 0.25, false, 0, {{0, 0}, {12.5, -2.5}, {25, -5}, {60, -5}, {100, -5}}},
        {"both ends, a quarter in all", 2, 0.25, false, 0,
         {{0, 0}, {6.25, -2.5}, {12.5, -5}, {50, -5}, {87.5, -5}, {93.75, -2.5}, {100, 0}}},
        {"both ends, ramp longer than half", 2, 1, true, 80, {{0, 0}, {25, -2.5}, {50, -5}, {75, -2.5}, {100, 0}}},
        {"start ramp by length", 1, 1, true, 40, {{0, 0}, {20, -2.5}, {40, -5}, {100, -5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mcFlutingParameterData p = Record(c.type, 5, c.ratio);
        p.UseRampRatio = !c.byLength;
        p.RampLength = c.rampLength;
        const std::unique_ptr<vdContour> flute = Flute(*line, p, 1);
        ASSERT_NE(flute, nullptr);
        const std::vector<gePoint3> nodes = Nodes(*flute);
        for (auto [along, z] : c.depthAt) EXPECT_NEAR(DepthAt(nodes, along), z, 0.06) << along;
        // Straight ramps and flats come out as a handful of lines.
        EXPECT_LE(nodes.size(), 6u);
    }
}

TEST(FlutingCalculationTest, PassesScaleAlternateAndJoinWithTheirOwnLines) {
    const std::unique_ptr<vdContour> line = Line(100);
    vdContourGroup preview;
    // 10 mm at a 3 mm stepdown: 4 passes of 2.5, 5, 7.5 and 10 mm.
    const int passes = FlutePassCount(10, 3);
    ASSERT_EQ(passes, 4);
    const std::unique_ptr<vdContour> flute = Flute(*line, Record(1, 10, 0.25), passes, &preview);
    ASSERT_NE(flute, nullptr);
    ASSERT_EQ(preview.Count(), 1);  // one full pass, before repeating

    // Each pass ends at the full depth of that pass; odd passes run backwards.
    std::vector<gePoint3> nodes = Nodes(*flute);
    std::vector<double> floors;
    std::vector<int> directions;
    int joins = 0;
    for (auto pos = flute->GetHeadPosition(); pos;) joins += flute->GetNext(pos)->Type() == kFlutePassJoinAttribute;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const double dx = nodes[i].x - nodes[i - 1].x;
        if (std::fabs(dx) > 50) directions.push_back(dx > 0 ? 1 : -1);  // the flat of a pass
        if (std::fabs(dx) > 50) floors.push_back(nodes[i].z);
    }
    EXPECT_EQ(directions, (std::vector<int>{-1, 1, -1, 1}));
    ASSERT_EQ(floors.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(floors[i], -2.5 * (i + 1), 1e-9);
    // Reversed and forward passes meet end to start: no join is needed.
    EXPECT_EQ(joins, 0);

    // The double ramp ends where it began, so every pass needs a join down.
    const std::unique_ptr<vdContour> twice = Flute(*line, Record(2, 10, 0.25), passes);
    ASSERT_NE(twice, nullptr);
    joins = 0;
    for (auto pos = twice->GetHeadPosition(); pos;) joins += twice->GetNext(pos)->Type() == kFlutePassJoinAttribute;
    EXPECT_EQ(joins, 0);  // odd passes reversed: each ends where the next starts
    EXPECT_NEAR(twice->StartPoint3D().x, 100, 1e-9);  // the first pass runs backwards
    double lowest = 0;
    for (const gePoint3& n : Nodes(*twice)) lowest = std::min(lowest, n.z);
    EXPECT_NEAR(lowest, -10, 1e-9);
}

TEST(FlutingCalculationTest, ShortVectorsPlungeAndUnknownTypesMakeNothing) {
    const std::unique_ptr<vdContour> tiny = Line(0.04);  // under 50 tolerances
    const std::unique_ptr<vdContour> flute = Flute(*tiny, Record(0, 5), 1);
    ASSERT_NE(flute, nullptr);
    EXPECT_TRUE(flute->IsSinglePoint());
    EXPECT_TRUE(flute->StartPoint3D().IsCoincident(P(0, 0, -5), 1e-12));

    // Passes of a plunge peck down to the depth.
    const std::unique_ptr<vdContour> pecks = Flute(*tiny, Record(0, 6), 3);
    ASSERT_NE(pecks, nullptr);
    const std::vector<gePoint3> nodes = Nodes(*pecks);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_NEAR(nodes.back().z, -6, 1e-12);

    const std::unique_ptr<vdContour> line = Line(100);
    EXPECT_EQ(Flute(*line, Record(3, 5), 1), nullptr);
    EXPECT_EQ(MakeFluteContour(nullptr, Record(0, 5), 1, *line, nullptr, kTol), nullptr);
}

TEST(FlutingCalculationTest, TheSmoothRampFollowsTheCubicSampledByItsLength) {
    if (!tp::testing::PythonHasModule("numpy")) TP_SKIP_MISSING() << "oracle missing: python3-numpy";
    const std::unique_ptr<vdContour> line = Line(100);
    mcFlutingParameterData p = Record(0, 8);
    p.RampType = 1;
    const std::unique_ptr<vdContour> flute = Flute(*line, p, 1);
    ASSERT_NE(flute, nullptr);
    const std::vector<gePoint3> nodes = Nodes(*flute);
    EXPECT_GT(nodes.size(), 4u);  // a curve, not a line

    // numpy: the cubic (0,0) (12.5,-2) (50,-8) (100,-8), its depth at equal
    // shares of its own arc length.
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(R"(
import numpy as np
t = np.linspace(0, 1, 200001)
P = np.array([[0, 0], [12.5, -2], [50, -8], [100, -8]])
b = ((1-t)**3)[:, None]*P[0] + (3*(1-t)**2*t)[:, None]*P[1] + (3*(1-t)*t**2)[:, None]*P[2] + (t**3)[:, None]*P[3]
s = np.concatenate([[0], np.cumsum(np.hypot(np.diff(b[:, 0]), np.diff(b[:, 1])))])
for f in np.linspace(0, 1, 21):
    print('%.9f %.9f' % (f * 100, np.interp(f * s[-1], s, b[:, 1])))
)");
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    std::istringstream in(oracle.out);
    int checked = 0;
    for (double along, z; in >> along >> z; ++checked) EXPECT_NEAR(DepthAt(nodes, along), z, 0.06) << along;
    EXPECT_EQ(checked, 21);
    // Not linear in the distance: a quarter along is well past a quarter deep.
    EXPECT_LT(DepthAt(nodes, 25), -2 - 1.0);
}

}  // namespace unity_mcFlutingCalculationTest
