/*
 * Checks how a material box, a quality level, an optional border and a requested cell count become
 * a grid of columns and rows and a possibly enlarged box. The tests go through Resolve, which
 * gathers the answer and the three outputs in one Grid. They cover the rounding, the choice of
 * cell count, the border, boxes that allow no grid and the cap on the total.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "cmSimulationResolution.h"

namespace {

// The corner is at (10, 20) and not at zero, so that a box which lost its offset would fail the
// checks. The top lies at Z 0.
geBox3 Block(double w, double h, double t) { return geBox3(gePoint3(10, 20, -t), gePoint3(10 + w, 20 + h, 0)); }

// The counts start at -1 so that a 0 after a failure proves the function wrote it.
struct Grid {
    geBox3 box;
    std::int32_t columns = -1, rows = -1;
    bool ok = false;
};

Grid Resolve(const geBox3& material, int quality, bool border, std::int32_t target) {
    Grid g;
    g.ok = cmSimulationResolution(material, quality, border, target, g.box, g.columns, g.rows);
    return g;
}

TEST(cmSimulationResolution, GivesSquareCellsForTheTargetCount) {
    // 300 x 200 at 1M cells: sqrt(1e6 / (200 / 300)) = 1224.74 columns before
    // rounding; cell 300 / 1224.74 = 0.24495; rows round(816.5).
    const Grid g = Resolve(Block(300, 200, 18), 0, false, 0);
    ASSERT_TRUE(g.ok);
    const double across = std::sqrt(1e6 / (200.0 / 300.0));
    EXPECT_NEAR(across, 1224.7, 0.05);
    EXPECT_EQ(g.columns, 1225);
    // Rows come from the unrounded column count: 816.497 rounds to 816. Using the rounded 1225
    // would give 816.67 and so 817.
    EXPECT_EQ(g.rows, static_cast<std::int32_t>(200.0 / (300.0 / across) + 0.5));
    EXPECT_EQ(g.box.MinX, 10.0);   // exact: no border, the box as given
    EXPECT_EQ(g.box.MaxY, 220.0);
}

TEST(cmSimulationResolution, QualityPicksTheCountBelowTheRequestFloor) {
    struct Case {
        int quality;
        std::int32_t target;
        // Requests below 50000 are ignored in favour of the quality, and a quality outside 0 to 2
        // counts as 0. So 49999 at quality 2 gives 4M cells, while 50000 is taken as asked:
        // sqrt(50000) = 223.6, hence 224 columns.
        double cells;
    } cases[] = {{0, 0, 1e6},       {1, 0, 2e6},          {2, 0, 4e6},          {7, 0, 1e6}, {-1, 0, 1e6},
                 {2, 49999, 4e6},   {0, 50000, 50000},    {2, 250000, 250000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " target " << c.target);
        const Grid g = Resolve(Block(400, 400, 10), c.quality, false, c.target);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.columns, static_cast<std::int32_t>(std::sqrt(c.cells) + 0.5));
        EXPECT_EQ(g.rows, g.columns);
    }
}

TEST(cmSimulationResolution, BorderFollowsTheThicknessAndIsCappedAtOneHundredCells) {
    // 1000 x 1000 at 1M cells: cell 1. T tan 2deg / cell + 2, rounded.
    struct Case {
        double thickness;
        // For 100 mm: 100 x 0.03492 + 2 = 5.49, so 5 cells. For 2800 mm: 99.8 rounds to 100, just
        // reaching the cap, which then holds for 50000 mm.
        std::int32_t border;
    } cases[] = {{10, 2}, {100, 5}, {1000, 37}, {2800, 100}, {50000, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "thickness " << c.thickness);
        const Grid g = Resolve(Block(1000, 1000, c.thickness), 0, true, 0);
        ASSERT_TRUE(g.ok);
        // The border is added on both sides, hence twice.
        EXPECT_EQ(g.columns, 1000 + 2 * c.border);
        EXPECT_EQ(g.rows, 1000 + 2 * c.border);
        EXPECT_NEAR(g.box.MinX, 10.0 - c.border, 1e-9);
        EXPECT_NEAR(g.box.MaxX, 1010.0 + c.border, 1e-9);
        EXPECT_EQ(g.box.MinZ, -c.thickness);   // exact: Z is not grown
    }
}

TEST(cmSimulationResolution, EmptyFlatOrBrokenBoxesGiveNoGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const geBox3 cases[] = {
        geBox3(),                                              // empty
        geBox3(gePoint3(0, 0, -5), gePoint3(0, 100, 0)),       // no width: H / W divides by zero
        geBox3(gePoint3(0, 0, -5), gePoint3(100, 0, 0)),       // no height
        geBox3(gePoint3(0, 0, -5), gePoint3(nan, 100, 0)),
        geBox3(gePoint3(0, 0, -5), gePoint3(inf, 100, 0)),
    };
    for (const geBox3& material : cases) {
        SCOPED_TRACE(testing::Message() << material.MinX << " " << material.MaxX << " " << material.MaxY);
        // A border would give a flat box some width, so both settings are tried: the box must be
        // refused before it is grown.
        for (bool border : {false, true}) {
            const Grid g = Resolve(material, 0, border, 0);
            EXPECT_FALSE(g.ok);
            EXPECT_EQ(g.columns, 0);
            EXPECT_EQ(g.rows, 0);
        }
    }
}

TEST(cmSimulationResolution, NeedleBoxesAndHugeRequestsStayWithinTheCap) {
    for (std::int32_t target : {0, INT32_MAX}) {
        SCOPED_TRACE(target);
        // The aspect ratio of 1e-12 asks for sqrt(4e6 / 1e-12) = 2e9 columns and a fraction of one
        // row at target 0. Either a refusal or a capped grid with at least one row is accepted.
        const Grid thin = Resolve(geBox3(gePoint3(0, 0, -1), gePoint3(1e6, 1e-6, 0)), 2, true, target);
        if (thin.ok) {
            // Widened to 64 bits before multiplying, so that an oversized grid cannot wrap round
            // and pass.
            EXPECT_LE(static_cast<std::int64_t>(thin.columns) * thin.rows, cmMaxSimulationCells);
            EXPECT_GT(thin.rows, 0);
        } else {
            EXPECT_EQ(thin.columns, 0);
        }
        const Grid big = Resolve(Block(100, 100, 1), 0, false, target);
        ASSERT_TRUE(big.ok);
        EXPECT_LE(static_cast<std::int64_t>(big.columns) * big.rows, cmMaxSimulationCells);
    }
}

}  // namespace
