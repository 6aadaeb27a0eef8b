#include "cmCellMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tpShapelySide.h"
#include "tpTestSupport.h"
#include "utParallelRows.h"
#include "vcDesignTestSupport.h"
#include "vdContour.h"

namespace unity_cmCellMaskTest {

namespace {

// The mask over a grid of unit cells whose cell (c, r) is centred at (c + 0.5, r + 0.5).
cmCellGrid UnitGrid(int columns, int rows) { return {columns, rows, 0.5, 0.5, 1.0, 1.0}; }

std::vector<std::string> Rows(const cmCellMask& mask) {
    std::vector<std::string> rows;
    for (int r = mask.Rows() - 1; r >= 0; --r) {  // top row first, as drawn
        std::string s;
        for (int c = 0; c < mask.Columns(); ++c) s += mask.Test(c, r) ? '#' : '.';
        rows.push_back(s);
    }
    return rows;
}

std::vector<std::string> SideMask(const vdContour& contour, int columns, int rows) {
    cmCellMask mask;
    EXPECT_TRUE(mask.Create(columns, rows));
    EXPECT_TRUE(BuildOpenContourSideMask(contour, UnitGrid(columns, rows), mask));
    return Rows(mask);
}

// The side test with the nearest span found by looking at every span.
cmCellMask ReferenceMask(const vdContour& contour, const cmCellGrid& grid) {
    cmOpenContourSide side;
    cmCellMask mask;
    mask.Create(grid.columns, grid.rows);
    if (!side.Build(contour, 10 * 0.001)) return mask;
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            const gePoint2 p = grid.Centre(c, r);
            double t = 0.0;
            const int best = side.NearestSpanByWalk(p, t);
            if (best >= 0 && side.IsLeft(best, t, p)) mask.Set(c, r);
        }
    return mask;
}

// A wandering open polyline of n spans across the box.
std::unique_ptr<vdContour> Wander(std::mt19937& rng, int n, double width, double height) {
    std::uniform_real_distribution<double> y(0.1 * height, 0.9 * height), jitter(-0.4, 0.4);
    auto c = std::make_unique<vdContour>(0.001);
    const double step = width / n;
    c->AppendLine(gePoint2{-1.0, y(rng)}, gePoint2{step * (1 + jitter(rng)), y(rng)});
    for (int i = 2; i <= n; ++i) c->LineTo(gePoint2{step * (i + jitter(rng)), y(rng)});
    return c;
}

TEST(cmCellMask, RowsAreEvenBytesWithTheFirstCellInTheTopBit) {
    struct Case {
        int columns, bytesPerRow;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{16, 2}, Case{17, 4}, Case{24, 4}, Case{33, 6}}) {
        cmCellMask mask;
        ASSERT_TRUE(mask.Create(c.columns, 3));
        EXPECT_EQ(mask.BytesPerRow(), c.bytesPerRow) << c.columns;
        EXPECT_EQ(mask.Bits(), std::vector<std::uint8_t>(static_cast<std::size_t>(3 * c.bytesPerRow), 0));
    }
    cmCellMask mask;
    ASSERT_TRUE(mask.Create(17, 3));
    mask.Set(9, 2);
    mask.Set(0, 0);
    EXPECT_EQ(mask.Bits()[2 * 4 + 1], 0x40);
    EXPECT_EQ(mask.Bits()[0], 0x80);
    EXPECT_TRUE(mask.Test(9, 2));
    EXPECT_FALSE(mask.Test(8, 2));

    EXPECT_FALSE(mask.Create(-1, 3));
    EXPECT_EQ(mask.Columns(), 0);
    EXPECT_FALSE(mask.Create(2000000000, 2000000000));  // never allocated
    EXPECT_TRUE(mask.Bits().empty());
}

TEST(cmCellMask, CellsLeftOfAStraightVectorAndPastItsEnds) {
    // Upwards at x = 3: the left is the smaller x, past both ends too.
    EXPECT_EQ(SideMask(*vcTest::Open({{3, 2}, {3, 4}}), 6, 6),
              (std::vector<std::string>(6, "###...")));
    // Rightwards at y = 2.2: the left is above.
    EXPECT_EQ(SideMask(*vcTest::Open({{1, 2.2}, {4, 2.2}}), 5, 4),
              (std::vector<std::string>{"#####", "#####", ".....", "....."}));
}

TEST(cmCellMask, AroundABendTheBisectorDecides) {
    // Right along y = 2, then up x = 6: a left turn. Beyond the corner (bottom
    // right) the cells are right of the bisector and stay clear; cells inside the
    // turn are set.
    EXPECT_EQ(SideMask(*vcTest::Open({{0, 2}, {6, 2}, {6, 7}}), 9, 7),
              (std::vector<std::string>{"######...", "######...", "######...", "######...", "######...",
                                        ".........", "........."}));
    // Right then down: a right turn; beyond the corner (top right) is the left
    // side, and so is everything right of the way down.
    EXPECT_EQ(SideMask(*vcTest::Open({{0, 4}, {6, 4}, {6, -3}}), 9, 6),
              (std::vector<std::string>{"#########", "#########", "......###", "......###", "......###",
                                        "......###"}));
    // A cell whose centre is the joint itself has no side.
    cmOpenContourSide side;
    ASSERT_TRUE(side.Build(*vcTest::Open({{0, 0}, {5, 0}, {5, 5}}), 0.01));
    EXPECT_FALSE(side.IsLeft(0, 1.0, {5, 0}));
    EXPECT_TRUE(side.IsLeft(0, 1.0, {4, 1}));
    EXPECT_FALSE(side.IsLeft(0, 1.0, {6, -1}));
}

TEST(cmCellMask, TheTreeFindsTheSameSpansAsAWalkOverAllOfThemOnAnyThreadCount) {
    std::mt19937 rng(11414);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const std::unique_ptr<vdContour> c = Wander(rng, 20 + 40 * k, 70.0, 50.0);
        // Unit cells hit ties between equally near spans; a skewed grid does not.
        const cmCellGrid grid = k % 2 ? UnitGrid(70, 50) : cmCellGrid{83, 41, 0.3, -0.2, 0.85, 1.23};
        const cmCellMask reference = ReferenceMask(*c, grid);
        for (int threads : {1, 3}) {
            const utScopedParallelThreads scope(threads);
            cmCellMask mask;
            ASSERT_TRUE(mask.Create(grid.columns, grid.rows));
            ASSERT_TRUE(BuildOpenContourSideMask(*c, grid, mask));
            EXPECT_EQ(mask.Bits(), reference.Bits()) << threads << " threads";
        }
    }
}

TEST(cmCellMask, WhatCannotBeTestedLeavesTheMaskAlone) {
    cmCellMask mask;
    ASSERT_TRUE(mask.Create(8, 8));
    mask.Set(3, 3);
    const std::vector<std::uint8_t> before = mask.Bits();
    const auto open = vcTest::Open({{0, 0}, {8, 8}});
    cmCellGrid notFinite = UnitGrid(8, 8);
    notFinite.cellX = std::nan("");
    struct Case {
        const char* name;
        const vdContour& contour;
        cmCellGrid grid;
    };
    const vdContour empty(0.001);
    const auto closed = vcTest::Square(1, 1, 4);
    const Case cases[] = {
        {"closed", *closed, UnitGrid(8, 8)},
        {"empty", empty, UnitGrid(8, 8)},
        {"grid of another size", *open, UnitGrid(9, 8)},
        {"cell size not a number", *open, notFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(BuildOpenContourSideMask(c.contour, c.grid, mask));
        EXPECT_EQ(mask.Bits(), before);
    }
}

// Oracle: with shapely's nearest segment (GEOS distances), a cell is set exactly
// when its centre lies left of that segment: checked for every cell whose nearest
// point lies inside a segment, clear of the other segments and of the vector's ends.
TEST(cmCellMask, AwayFromJointsAndEndsTheLeftSideAgreesWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::mt19937 rng(2114);
    std::ostringstream in;
    in.precision(17);
    for (int k = 0; k < 4; ++k) {
        const std::unique_ptr<vdContour> c = Wander(rng, 8 + 6 * k, 60.0, 40.0);
        cmCellMask mask;
        ASSERT_TRUE(mask.Create(60, 40));
        ASSERT_TRUE(BuildOpenContourSideMask(*c, UnitGrid(60, 40), mask));
        in << "C " << c->StartPoint2D().x << ' ' << c->StartPoint2D().y;
        for (vdContour::Position p = c->GetHeadPosition(); p;) {
            const gePoint2 e = c->GetNext(p)->EndPoint2D();
            in << ' ' << e.x << ' ' << e.y;
        }
        in << "\nM";
        for (int r = 0; r < 40; ++r) {
            in << ' ';
            for (int col = 0; col < 60; ++col) in << (mask.Test(col, r) ? '#' : '.');
        }
        in << '\n';
    }
    const std::string check = std::string(tp::testing::kPythonLeftOfNearest) + R"PY(
import sys
from shapely.geometry import LineString, Point
lines = sys.stdin.read().split('\n')
checked = bad = 0
for i in range(0, len(lines) - 1, 2):
    v = list(map(float, lines[i].split()[1:]))
    pts = list(zip(v[0::2], v[1::2]))
    segs = [LineString([pts[j], pts[j + 1]]) for j in range(len(pts) - 1)]
    rows = lines[i + 1].split()[1:]
    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            left = left_of_nearest(segs, Point(c + 0.5, r + 0.5))
            if left is None: continue
            checked += 1
            if left != (ch == '#'): bad += 1
print(checked > 5000, bad)
)PY";
    const auto result = tp::testing::RunPython(check, in.str());
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "True 0\n");
}

}  // namespace

}  // namespace unity_cmCellMaskTest
