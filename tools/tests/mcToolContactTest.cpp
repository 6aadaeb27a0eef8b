// Tools cut into height grids and touching them, against the kinds' closed-form
// shapes worked out here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "mcToolCutListener.h"
#include "mcToolKinds.h"
#include "mcToolProbeRings.h"
#include "mcToolTestSupport.h"
#include "utCurveInterpolator.h"
#include "vdBulgePolyline.h"

namespace unity_mcToolContactTest {

using mctest::Data;
using mctest::FlatGrid;

namespace {

constexpr double kDeg = std::numbers::pi / 180;

struct Recorder : mcToolCutListener {
    int cutAt = 0, cutAlong = 0, flushes = 0;
    bool CutAt(const gePoint3&, double) override { return ++cutAt, true; }
    bool CutAlong(const gePoint3&, const gePoint3&, double) override { return ++cutAlong, true; }
    void Flush() override { ++flushes; }
};

// A kind, its exact profile height at a distance d from the axis (d within the
// tool's radius), and whether it cuts through the tabulated profile.
struct KindCase {
    std::function<std::unique_ptr<mcTool>()> make;
    std::function<double(double)> height;
    bool tabulated;
};

std::vector<KindCase> Kinds() {
    const mcToolData d = Data(true, 6);
    const double s60 = std::tan(60 * kDeg);
    const double tr = std::cos(30 * kDeg), th = 1 - std::sin(30 * kDeg);
    const double drillPoint = 3 / std::tan(59 * kDeg);
    return {
        {[=] { return std::make_unique<mcBallNoseTool>(d); }, [](double x) { return 3 - std::sqrt(9 - x * x); },
         false},
        {[=] { return std::make_unique<mcEndMillTool>(d); }, [](double) { return 0.0; }, false},
        {[=] { return std::make_unique<mcRadiusedEndMillTool>(1, d); },
         [](double x) { return x <= 2 ? 0.0 : 1 - std::sqrt(std::max(0.0, 1 - (x - 2) * (x - 2))); }, true},
        {[=] { return std::make_unique<mcVBitTool>(60, d); }, [=](double x) { return s60 * x; }, false},
        {[=] { return std::make_unique<mcEngravingTool>(90, 2, d); },
         [](double x) { return x <= 1 ? 0.0 : x - 1; }, false},
        {[=] { return std::make_unique<mcRadiusedEngravingTool>(60, 1, d); },
         [=](double x) { return x <= tr ? 1 - std::sqrt(1 - x * x) : (x - tr) * s60 + th; }, false},
        {[=] { return std::make_unique<mcDrillTool>(d, 118); }, [=](double x) { return drillPoint * x / 3; },
         true},
        {[=] {
             auto p = BulgePolylineFromPoints({{0, 0}, {3, 1}, {3, 9}});
             return std::make_unique<mcFormTool>(p.get(), d);
         },
         [](double x) { return x / 3; }, true},
        {[=] { return std::make_unique<mcDiamondDragTool>(0.1, 90, d); }, [](double x) { return x; }, false},
    };
}

// The largest change of f within delta of d (d kept inside [0, limit]).
double Spread(const std::function<double(double)>& f, double d, double delta, double limit) {
    const double lo = std::max(0.0, d - delta), hi = std::min(limit, d + delta);
    return std::max(std::fabs(f(lo) - f(d)), std::fabs(f(hi) - f(d)));
}

}  // namespace

TEST(mcToolContactTest, EveryKindCutIntoAFlatGridTakesItsExactShape) {
    for (const KindCase& k : Kinds()) {
        auto tool = k.make();
        SCOPED_TRACE(tool->GetRuntimeClass().name);
        auto grid = FlatGrid(141, 141, 0.1f, 10, -7, -7);
        ASSERT_TRUE(tool->PrepareCutting(grid.get(), nullptr, true, 0));
        const gePoint3 tip(0.03, -0.02, 2);
        const float r = tool->CutAt(tip, 10, true, *grid);
        EXPECT_NEAR(r, 3.0f, 1e-5);
        // The table's samples sit up to half a step from the profile's points.
        // The table's samples sit up to half a step from the profile's points, and
        // the profile was flattened at the sampling step before it was tabulated.
        const double step = k.tabulated ? tool->GetHeightCurve()->Step() + McSamplingStep(true) : 0.0;
        int checked = 0;
        for (std::int32_t row = 0; row < grid->GetRows(); ++row)
            for (std::int32_t column = 0; column < grid->GetColumns(); ++column) {
                const double x = grid->GetOriginX() + column * static_cast<double>(grid->GetCellX()) - tip.x;
                const double y = grid->GetOriginY() + row * static_cast<double>(grid->GetCellY()) - tip.y;
                const double d = std::hypot(x, y);
                const float cell = grid->GetHeight(column, row);
                if (d > r + 1e-4) {
                    ASSERT_EQ(cell, 10.0f) << column << "," << row;
                    continue;
                }
                if (d > r - 1e-4) continue;  // on the rim, float and double may disagree
                const double expected = std::min(10.0, tip.z + k.height(d));
                const double tolerance =
                    Spread(k.height, d, d * mctest::kFastSqrtRelative + step, r) + 2e-5 * (1 + expected) +
                    (k.tabulated ? McSamplingStep(true) : 0.0);
                ASSERT_NEAR(cell, expected, tolerance) << "d = " << d;
                ++checked;
            }
        EXPECT_GT(checked, 2500);
        tool->FreeCachedGeometry();
    }
}

TEST(mcToolContactTest, PlacementsFromTheTable) {
    // Ball of radius 2 with its tip at 0.
    mcBallNoseTool ball(Data(true, 4));
    auto row = FlatGrid(4, 1, 1.0f, 10);
    const mcCellWindow all{0, 3, 0, 0};
    EXPECT_TRUE(ball.CutHeightGrid({0, 0, 0}, all, 4, *row));
    EXPECT_EQ(row->GetHeight(0, 0), 0.0f);
    EXPECT_NEAR(row->GetHeight(1, 0), 2 - std::sqrt(3.0), 1e-4);
    EXPECT_EQ(row->GetHeight(2, 0), 2.0f);
    EXPECT_EQ(row->GetHeight(3, 0), 10.0f);
    auto farRow = FlatGrid(4, 1, 1.0f, 10);
    ball.CutHeightGrid({-0.000025f, 0, 0}, all, 4, *farRow);  // cell 2 at d^2 = 4.0001
    EXPECT_EQ(farRow->GetHeight(2, 0), 10.0f);

    mcEndMillTool mill(Data(true, 4));
    auto flat = FlatGrid(5, 5, 0.5f, 10);
    EXPECT_TRUE(mill.CutHeightGrid({1, 1, 3}, {0, 4, 0, 4}, 4, *flat));
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t c = 0; c < 5; ++c) EXPECT_EQ(flat->GetHeight(c, r), 3.0f);

    mcEngravingTool engraving(90, 2, Data(true, 6));
    ASSERT_NEAR(engraving.Slope, 1.0f, 1e-6);
    auto halves = FlatGrid(2, 1, 1.0f, 10, 0.5f, 0);
    engraving.CutHeightGrid({0, 0, 0}, {0, 1, 0, 0}, 9, *halves);
    EXPECT_EQ(halves->GetHeight(0, 0), 0.0f);
    EXPECT_NEAR(halves->GetHeight(1, 0), 0.5f, 1e-4);

    // No-data cells are never cut, and nothing is cut above the material.
    auto holes = FlatGrid(3, 3, 1.0f, 10);
    holes->SetHeight(1, 1, cmNoDataHeight);
    ASSERT_TRUE(mill.PrepareCutting(holes.get(), nullptr, true, 0));
    EXPECT_EQ(mill.CutAt({1, 1, 11}, 10, true, *holes), 0.0f);
    EXPECT_EQ(holes->GetHeight(0, 0), 10.0f);
    EXPECT_GT(mill.CutAt({1, 1, 5}, 10, true, *holes), 0.0f);
    EXPECT_EQ(holes->GetHeight(1, 1), cmNoDataHeight);
    EXPECT_EQ(holes->GetHeight(0, 0), 5.0f);
}

TEST(mcToolContactTest, CuttingBeyondTheProfileEdgeStaysInsideTheTable) {
    // A form tool 1 wide whose cells are visited out to 10: the lookup once read
    // the sample after the index past the end of the table; beyond the profile
    // the last sample holds.
    auto p = BulgePolylineFromPoints({{0, 0}, {1, 1}, {1, 5}});
    mcFormTool form(p.get(), Data(true, 2));
    ASSERT_TRUE(form.HasCurves());
    auto row = FlatGrid(21, 1, 0.5f, 100);
    EXPECT_TRUE(form.CutHeightGrid({0, 0, 0}, {0, 20, 0, 0}, 100, *row));
    EXPECT_NEAR(row->GetHeight(1, 0), 0.5f, 2e-3);
    for (std::int32_t c = 2; c <= 20; ++c) EXPECT_NEAR(row->GetHeight(c, 0), 1.0f, 1e-4) << c;
    EXPECT_NEAR(form.GetContactHeight(0, 0, cmNoDataHeight, {0, 20, 0, 0}, 100, *row), 0.0f, 1e-3);
}

TEST(mcToolContactTest, RadiusedEngravingIsContinuousAtItsTangentRadius) {
    mcRadiusedEngravingTool tool(60, 1, Data(true, 6));
    const float tr = tool.TangentRadius;
    const float cell = 0.0005f;
    auto row = FlatGrid(2001, 1, cell, 100, tr - 0.5f, 0);
    ASSERT_TRUE(tool.CutHeightGrid({0, 0, 0}, {0, 2000, 0, 0}, 9, *row));
    const double bound = tool.Slope * cell + 4 * mctest::kFastSqrtRelative * 3;
    for (std::int32_t c = 0; c < 2000; ++c)
        ASSERT_LE(std::fabs(row->GetHeight(c + 1, 0) - row->GetHeight(c, 0)), bound) << c;
    EXPECT_NEAR(row->GetHeight(1000, 0), tool.TangentHeight, 1e-3);
}

TEST(mcToolContactTest, BallContactOverAHemisphere) {
    // A hemisphere of radius 6 on a plane at 0; a ball of radius 3 over a point s
    // from its centre rests with its centre 9 from the hemisphere's.
    auto grid = FlatGrid(241, 241, 0.1f, 0, -12, -12);
    for (std::int32_t row = 0; row < 241; ++row)
        for (std::int32_t c = 0; c < 241; ++c) {
            const double x = -12 + c * 0.1, y = -12 + row * 0.1;
            const double q = 36 - x * x - y * y;
            if (q > 0) grid->SetHeight(c, row, static_cast<float>(std::sqrt(q)));
        }
    mcBallNoseTool ball(Data(true, 6));
    ASSERT_TRUE(ball.PrepareCutting(grid.get(), nullptr, true, 0));
    EXPECT_EQ(ball.GetCache().probeRings, nullptr);
    for (double s : {0.0, 1.5, 4.0, 7.0, 8.0}) {
        SCOPED_TRACE(s);
        const double expected = std::sqrt(81 - s * s) - 3;
        EXPECT_NEAR(ball.GetDropHeight({s * 0.6, s * 0.8}, false, *grid), expected, 0.01);
    }
    // Far from the hemisphere the plane holds it.
    EXPECT_NEAR(ball.GetDropHeight({-10, -10}, false, *grid), 0.0, 1e-6);
    EXPECT_EQ(ball.GetDropHeight({20, 0}, false, *grid), cmNoDataHeight);
    EXPECT_EQ(ball.GetDropHeight({20, 0}, true, *grid), 0.0f);  // the base height
}

TEST(mcToolContactTest, ContactHeightStartValues) {
    mcBallNoseTool ball(Data(true, 6));
    auto flat = FlatGrid(61, 61, 0.1f, 5);
    const mcCellWindow all{0, 60, 0, 60};
    EXPECT_EQ(ball.GetContactHeight(3, 3, cmNoDataHeight, all, 9, *flat), 5.0f);
    EXPECT_EQ(ball.GetContactHeight(3, 3, 7, all, 9, *flat), 7.0f);
    auto empty = FlatGrid(61, 61, 0.1f, cmNoDataHeight);
    EXPECT_EQ(ball.GetContactHeight(3, 3, cmNoDataHeight, all, 9, *empty), cmNoDataHeight);
    mcVBitTool vbit(90, Data(true, 6));
    EXPECT_EQ(vbit.GetContactHeight(3, 3, cmNoDataHeight, all, 9, *empty), cmNoDataHeight);
    EXPECT_EQ(vbit.GetContactHeight(3, 3, cmNoDataHeight, all, 9, *flat), 5.0f);

    // An end mill rests on a single raised cell under its flat bottom. Taken
    // from the height table, which holds nothing between the axis and the side,
    // only the cells at the rim counted.
    mcEndMillTool mill(Data(true, 6));
    auto bump = FlatGrid(61, 61, 0.1f, 0);
    bump->SetHeight(40, 30, 3);
    EXPECT_EQ(mill.GetContactHeight(3, 3, cmNoDataHeight, all, 9, *bump), 3.0f);
}

TEST(mcToolContactTest, ProbeRingsOfNarrowTools) {
    mcBallNoseTool ball(Data(true, 12));
    mcToolProbeRings rings(ball, true);
    ASSERT_EQ(rings.Points.size(), 61u);
    const double radii[] = {5.994, 4.994, 3.994, 2.994, 1.994};
    const std::size_t counts[] = {16, 14, 12, 10, 8};
    std::size_t at = 1;
    double previousStart = -1;
    for (int k = 0; k < 5; ++k) {
        const gePoint3& first = rings.Points[at];
        EXPECT_NEAR(std::hypot(first.x, first.y), radii[k], 1e-5);
        EXPECT_EQ(first.z, ball.GetProfileHeight(static_cast<float>(std::hypot(first.x, first.y)), true));
        const double start = std::atan2(first.y, first.x);
        EXPECT_GT(start, previousStart);  // each ring turned by half a step
        previousStart = start;
        at += counts[k];
    }

    // Tools of any width take every cell in reach: a one-cell spike that a
    // narrow ball's fixed sample points pass between lifts it exactly as far as
    // the sphere touching the spike's point says.
    auto grid = FlatGrid(40, 40, 0.25f, 0);
    grid->SetHeight(20, 20, 5);  // at (5, 5)
    mcEndMillTool eight(Data(true, 8));
    ASSERT_TRUE(eight.PrepareCutting(grid.get(), nullptr, true, 0));
    EXPECT_EQ(eight.GetCache().probeRings, nullptr);
    mcBallNoseTool narrow(Data(true, 1.9));
    ASSERT_TRUE(narrow.PrepareCutting(grid.get(), nullptr, true, 0));
    EXPECT_EQ(narrow.GetCache().probeRings, nullptr);
    const double r = 0.95, d2 = 0.6 * 0.6 + 0.3 * 0.3;
    EXPECT_NEAR(narrow.GetDropHeight({5.6, 5.3}, false, *grid), 5 - (r - std::sqrt(r * r - d2)), 1e-3);
    EXPECT_NEAR(narrow.GetDropHeight({5.0 + 0.96, 5.0}, false, *grid), 0.0, 1e-6);  // out of reach
    narrow.FreeCachedGeometry();
    EXPECT_EQ(narrow.GetCache().grid, nullptr);
}

TEST(mcToolContactTest, ProbeContactHeightFromTheCentreAndFourPoints) {
    mcBallNoseTool ball(Data(true, 6));
    auto grid = FlatGrid(101, 101, 0.1f, 1);
    EXPECT_EQ(ball.ProbeContactHeight({5, 5}, false, *grid), 1.0f);
    for (std::int32_t row = 40; row <= 60; ++row)
        for (std::int32_t c = 78; c <= 82; ++c) grid->SetHeight(c, row, 5);
    const double f = ball.GetProfileHeight(2.97f, true);
    EXPECT_NEAR(ball.ProbeContactHeight({5, 5}, false, *grid), 5 - f, 1e-3);
    grid->SetHeight(50, 50, cmNoDataHeight);
    EXPECT_EQ(ball.ProbeContactHeight({5, 5}, false, *grid), cmNoDataHeight);
}

TEST(mcToolContactTest, PreparingNeedsHeightsAndLimitsTheReach) {
    mcBallNoseTool ball(Data(true, 6));
    auto empty = FlatGrid(20, 20, 0.1f, cmNoDataHeight);
    EXPECT_FALSE(ball.PrepareCutting(empty.get(), nullptr, true, 0));
    // Material 1 deep: the ball never reaches more than its radius at that depth.
    auto shallow = FlatGrid(100, 100, 0.1f, 0);
    shallow->SetHeight(0, 0, -1);
    ASSERT_TRUE(ball.PrepareCutting(shallow.get(), nullptr, true, 0));
    const double r = std::sqrt(9 - 4.0);  // the ball's radius 1 above its tip
    EXPECT_NEAR(ball.GetCache().reachSquared, r * r, 0.05);  // through the table
    // Every cell within the reach, the far side's rim cells too.
    EXPECT_EQ(ball.GetCache().reachCells, static_cast<std::int32_t>(std::ceil(r / 0.1)));
    EXPECT_NEAR(ball.GetCache().sweptThreshold, 0.25, 1e-6);
}

TEST(mcToolContactTest, MovesAreSteppedOrSwept) {
    Recorder listener;
    mcBallNoseTool ball(Data(true, 6));
    auto grid = FlatGrid(200, 100, 0.1f, 10);
    ASSERT_TRUE(ball.PrepareCutting(grid.get(), &listener, true, 0));

    // Shorter than half a cell, a plunge: the end only, or both ends with cutStart.
    ball.CutAlongSegment({5, 5, 9.5}, {5.02, 5, 9}, false, 10, true, *grid);
    EXPECT_EQ(listener.cutAt, 1);
    ball.CutAlongSegment({8, 5, 9.5}, {8, 5, 9}, true, 10, true, *grid);
    EXPECT_EQ(listener.cutAt, 3);

    // A level move longer than five cells is swept; the same move stepped cell
    // by cell leaves the same groove but for the scallops between placements.
    auto stepped = grid->Clone(true);
    const float r = ball.CutAlongSegment({4, 2, 8}, {16, 2.3, 8}, true, 10, true, *grid);
    EXPECT_EQ(r, ball.GetRadiusAtHeight(2, true));
    EXPECT_EQ(listener.cutAlong, 1);
    for (int k = 0; k <= 120; ++k) {
        const double t = k / 120.0;
        ball.CutAt({4 + 12 * t, 2 + 0.3 * t, 8}, 10, true, *stepped);
    }
    // Placements reach only whole cells (r rounded to 28 cells here), the sweep
    // all of r: compare inside the placements' reach.
    double worst = 0;
    for (std::int32_t row = 0; row < 100; ++row)
        for (std::int32_t c = 0; c < 200; ++c) {
            const double x = c * 0.1 - 4, y = row * 0.1 - 2;
            const double across = std::fabs(x * 0.3 - y * 12) / std::hypot(12.0, 0.3);
            if (across > 2.75 || x < 0 || x > 12) continue;
            worst = std::max(worst, std::fabs(static_cast<double>(grid->GetHeight(c, row)) - stepped->GetHeight(c, row)));
        }
    EXPECT_LT(worst, 2e-3);

    // The end mill steps even a long level move.
    mcEndMillTool mill(Data(true, 6));
    Recorder millListener;
    ASSERT_TRUE(mill.PrepareCutting(grid.get(), &millListener, true, 0));
    mill.CutAlongSegment({4, 8, 7}, {16, 8, 7}, false, 10, true, *grid);
    EXPECT_EQ(millListener.cutAlong, 0);
    EXPECT_GT(millListener.cutAt, 100);

    // A move from far away places the tool only where it can reach the grid.
    millListener.cutAt = 0;
    mill.CutAlongSegment({-1e9, 9, 6}, {16, 9, 6}, false, 10, true, *grid);
    EXPECT_EQ(grid->GetHeight(100, 90), 6.0f);
    EXPECT_LT(millListener.cutAt, 300);
    mill.FreeCachedGeometry();
    EXPECT_EQ(millListener.flushes, 1);
}

// Drop heights read a grid through per-row block maxima and from the tool's row
// outwards; they must answer, to the bit, what visiting every cell answers.
TEST(mcToolContactTest, DropHeightsThroughBlockMaximaEqualEveryCellVisited) {
    auto grid = FlatGrid(150, 110, 0.1f, 0, -2, 1);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (std::int32_t row = 0; row < 110; ++row)
        for (std::int32_t c = 0; c < 150; ++c) {
            const double x = c * 0.1, y = row * 0.1;
            float h = static_cast<float>(2 + std::sin(x * 0.7) * std::cos(y * 0.4) + (next() % 1000) * 1e-4);
            if (next() % 50 == 0) h += 3.0f;              // spikes
            if (next() % 40 == 0) h = cmNoDataHeight;     // holes
            grid->SetHeight(c, row, h);
        }
    mcBallNoseTool ball(Data(true, 6));
    mcEndMillTool mill(Data(true, 5));
    mcVBitTool vbit(60, Data(true, 6));
    mcRadiusedEngravingTool engraving(30, 0.5, Data(true, 6));
    for (mcTool* tool : std::initializer_list<mcTool*>{&ball, &mill, &vbit, &engraving}) {
        SCOPED_TRACE(tool->GetName());
        ASSERT_TRUE(tool->PrepareCutting(grid.get(), nullptr, true, 0));
        const mcToolCutCache& cache = tool->GetCache();
        ASSERT_EQ(cache.probeRings, nullptr);
        std::vector<gePoint2> points;
        std::vector<float> everyCell;
        for (int i = 0; i < 3000; ++i) {
            const gePoint2 p{-2 + (next() % 15000) * 1e-3, 1 + (next() % 11000) * 1e-3};
            const float start = grid->GetHeightAt(p.x, p.y);
            if (!cmHasData(start)) continue;
            std::int32_t column = 0, row = 0;
            mcTool::PointCell(*grid, p.x, p.y, column, row);
            mcCellWindow window;
            if (!mcTool::ClipCellWindow(*grid, column, row, cache.reachCells, window)) continue;
            ASSERT_EQ(cache.blockGrid, nullptr);   // no blocks yet: every cell is visited
            points.push_back(p);
            everyCell.push_back(tool->GetContactHeight(p.x, p.y, start, window, cache.reachSquared, *grid));
        }
        ASSERT_GT(points.size(), 2000u);
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(tool->GetDropHeight(points[i], false, *grid), everyCell[i]) << points[i].x << "," << points[i].y;
        EXPECT_EQ(cache.blockGrid, grid.get());
        tool->FreeCachedGeometry();
        EXPECT_EQ(cache.blockGrid, nullptr);
    }
}

}  // namespace unity_mcToolContactTest
