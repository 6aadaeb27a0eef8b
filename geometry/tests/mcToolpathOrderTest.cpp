// Toolpath ordering: grid sizing and visiting order, nearest-neighbour ties, the
// Lin-Kernighan optimiser on layouts whose best order is known, and the driver's
// choice among options.
#include "mcToolpathOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "mcSequencingData.h"

namespace unity_mcToolpathOrderTest {

namespace {

// Pieces that start and end in one point, with a box of the given size around it.
struct Pieces {
    std::vector<std::unique_ptr<mcTPO_Segment>> owned;
    mcTPO_SegmentArray array;

    mcTPO_Segment* Add(double x, double y, double w = 1.0, double h = 1.0) { return Add(x, y, x, y, w, h); }
    mcTPO_Segment* Add(double sx, double sy, double ex, double ey, double w, double h) {
        auto s = std::make_unique<mcTPO_Segment>();
        s->Start = {static_cast<float>(sx), static_cast<float>(sy), 0.0f, 0.0f};
        s->End = {static_cast<float>(ex), static_cast<float>(ey), 0.0f, 0.0f};
        s->Box.Merge(sx - w / 2, sy - h / 2);
        s->Box.Merge(sx + w / 2, sy + h / 2);
        array.push_back(s.get());
        owned.push_back(std::move(s));
        return array.back();
    }
    int IndexOf(const mcTPO_Segment* s) const {
        for (std::size_t k = 0; k < array.size(); ++k)
            if (array[k] == s) return static_cast<int>(k);
        return -1;
    }
    std::vector<int> Order(const mcTPO_SegmentArray& ordered) const {
        std::vector<int> out;
        for (const mcTPO_Segment* s : ordered) out.push_back(IndexOf(s));
        return out;
    }
};

mcTPO_Point Origin() { return {0, 0, 0, 0}; }

mcSequencingData Options(std::initializer_list<int> values) {
    mcSequencingData s;
    for (int v : values) s.SetSequenceType(v, true);
    return s;
}

TEST(mcToolpathOrder, GridCellsAreVisitedInASerpentine) {
    geBox2 box(gePoint2{0, 0}, gePoint2{3, 2});
    const mcTPO_Grid rows(box, 3, 2, 1);
    std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
    ASSERT_EQ(rows.CellCount(), 6);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(rows.CellOrder()[k], &rows.CellAt(expected[k].first, expected[k].second)) << k;
    const mcTPO_Grid columns(box, 2, 3, 0);
    expected = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {1, 0}};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(columns.CellOrder()[k], &columns.CellAt(expected[k].first, expected[k].second)) << k;
    // The box grows by 0.01 on every side before it is divided.
    EXPECT_DOUBLE_EQ(rows.CellAt(0, 0).box.MinX, -0.01);
    EXPECT_DOUBLE_EQ(rows.CellAt(2, 1).box.MaxY, 2.01);
}

TEST(mcToolpathOrder, GridSizeFollowsTheTypicalPieceSize) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> pieces;  // x, y, w, h
        int columns, rows;
    };
    const Case cases[] = {
        {"three pieces: one cell", {{0, 0, 1, 1}, {100, 0, 1, 1}, {0, 50, 1, 1}}, 1, 1},
        {"vertical lines", {{0, 0, 0, 5}, {10, 0, 0, 5}, {20, 0, 0, 5}, {30, 0, 0, 5}}, 20, 20},
        {"unit pieces over 30 x 15", {{0, 0, 1, 1}, {29, 0, 1, 1}, {0, 14, 1, 1}, {29, 14, 1, 1}}, 20, 10},
        {"capped at 200", {{0, 0, 0.01, 0.01}, {1000, 0, 0.01, 0.01}, {0, 1, 0.01, 0.01}, {5, 1, 0.01, 0.01}}, 200, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pieces p;
        for (const auto& q : c.pieces) p.Add(q[0], q[1], q[2], q[3]);
        mcTPO_OptimiseResult r;
        ASSERT_TRUE(RunOrderingStrategy(r, &p.array, 10, Origin()));
        int columns = 0, rows = 0;
        ASSERT_TRUE(r.ComputeGridSize(columns, rows));
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(mcToolpathOrder, TrimmedMeanDropsTheTails) {
    const double v[] = {100, 1, 2, 3, 4, 5, 6, 7, 8, -50};
    EXPECT_DOUBLE_EQ(TrimmedMean(v, 10, 0.1, 0.1), 4.5);  // -50 and 100 dropped
    EXPECT_DOUBLE_EQ(TrimmedMean(v, 10, 0.0, 0.0), 8.6);
    EXPECT_DOUBLE_EQ(TrimmedMean(v, 1, 0.1, 0.1), 100.0);
    EXPECT_DOUBLE_EQ(TrimmedMean(v, 3, 0.5, 0.9), 2.0);  // last < first: just first
}

TEST(mcToolpathOrder, GridPlacesPiecesAndBreaksTiesInListOrder) {
    geBox2 box(gePoint2{0.01, 0.01}, gePoint2{7.99, 7.99});  // grown to 0 .. 8: cells 4 wide
    mcTPO_Grid grid(box, 2, 2, 0);
    Pieces p;
    p.Add(-50, -50);           // outside every cell: the first cell of the order
    p.Add(4, 4);               // on the corner shared by all four cells: the first in visiting order
    p.Add(3, 1);
    p.Add(1, 3);               // as far from (2, 2) as the one before it
    for (mcTPO_Segment* s : p.array) ASSERT_TRUE(grid.AddSegment(s));
    EXPECT_EQ(grid.CellOrder()[0]->segments.size(), 4u);
    ASSERT_TRUE(grid.Optimise({2, 2, 0, 0}));
    mcTPO_SegmentArray out;
    ASSERT_TRUE(grid.GetResult(out));
    EXPECT_EQ(p.Order(out), (std::vector<int>{2, 3, 1, 0}));
    EXPECT_EQ(grid.GetStartPoint().X, 3.0f);
    EXPECT_EQ(grid.GetEndPoint().X, -50.0f);
    EXPECT_EQ(grid.CellOrder()[1]->segments.size(), 0u);
}

TEST(mcToolpathOrder, KeepingTheOrderReportsItsTravel) {
    Pieces p;
    p.Add(0, 3);
    p.Add(4, 3);
    p.Add(4, 0);
    mcTPO_OptimiseResult r;
    ASSERT_TRUE(OptimiseToolpathOrder(r, &p.array, Options({10}), Origin()));
    EXPECT_DOUBLE_EQ(r.GetPathLength(Origin()), 3 + 4 + 3 + 4);
    EXPECT_EQ(p.Order(*r.GetOrderedSegments()), (std::vector<int>{0, 1, 2}));
}

TEST(mcToolpathOrder, TheDriverKeepsTheFirstOfEqualLengthsAndRerunsIt) {
    Pieces p;
    p.Add(1, 0);
    p.Add(2, 0);  // one cell in every grid mode: equal lengths
    for (const auto& [options, mode] : std::vector<std::pair<mcSequencingData, int>>{
             {Options({0, 2, 6}), 0}, {Options({6, 2, 0}), 2}, {Options({}), 0}, {Options({2}), 1}}) {
        mcTPO_OptimiseResult r;
        ASSERT_TRUE(OptimiseToolpathOrder(r, &p.array, options, Origin()));
        ASSERT_NE(r.grid, nullptr);
        EXPECT_EQ(r.grid->Mode(), mode) << options.ToText();
    }
}

TEST(mcToolpathOrder, BadOptionsAndPointsFail) {
    Pieces p;
    p.Add(1, 0);
    p.Add(2, 0);
    mcTPO_OptimiseResult r;
    EXPECT_FALSE(OptimiseToolpathOrder(r, &p.array, Options({0, 3}), Origin()));
    EXPECT_FALSE(RunOrderingStrategy(r, nullptr, 0, Origin()));
    mcTPO_SegmentArray none;
    EXPECT_TRUE(RunOrderingStrategy(r, &none, 0, Origin()));
    for (int option : {0, 8, 10}) {
        p.Add(std::numeric_limits<double>::quiet_NaN(), 0);
        EXPECT_FALSE(RunOrderingStrategy(r, &p.array, option, Origin())) << option;
        p.array.pop_back();
    }
    Pieces noBox;
    noBox.Add(1, 1)->Box.SetInvalid();
    EXPECT_FALSE(RunOrderingStrategy(r, &noBox.array, 10, Origin()));
}

TEST(mcToolpathOrder, LinKernighanKeepsTwoPiecesAsAdded) {
    Pieces p;
    p.Add(9, 9);
    p.Add(1, 1);
    mcTPO_LinKernighan lk(1);
    for (mcTPO_Segment* s : p.array) ASSERT_TRUE(lk.AddSegment(s));
    EXPECT_FALSE(lk.AddSegment(nullptr));
    ASSERT_TRUE(lk.Optimise(Origin()));
    mcTPO_SegmentArray out;
    ASSERT_TRUE(lk.GetResult(out));
    EXPECT_EQ(p.Order(out), (std::vector<int>{0, 1}));
}

// Pieces a tenth of a unit apart, as in an inch job: rounding distances to whole
// units would make every order look alike and leave them shuffled.
TEST(mcToolpathOrder, LinKernighanOrdersInchSizedLayoutsByTrueDistances) {
    Pieces p;
    const int columns = 5, rows = 8, n = columns * rows;
    for (int k = 0; k < n; ++k) {
        const int i = (k * 17) % n;  // shuffled
        p.Add(0.1 * (i % columns), 0.1 * (i / columns), 0.05, 0.05);
    }
    mcTPO_OptimiseResult r;
    const mcTPO_Point start = Origin();
    ASSERT_TRUE(OptimiseToolpathOrder(r, &p.array, Options({8}), start));
    // The far corner is the fixed end; up and down the columns reaches it in unit
    // steps, then the rapid back to the start.
    const double best = 0.1 * (n - 1) + std::hypot(0.4, 0.7);
    EXPECT_NEAR(r.GetPathLength(start), best, 1e-5);
    const auto first = p.Order(*r.GetOrderedSegments());
    ASSERT_TRUE(RunOrderingStrategy(r, &p.array, 8, start));
    EXPECT_EQ(p.Order(*r.GetOrderedSegments()), first);  // the same seed, the same order
}

}  // namespace

}  // namespace unity_mcToolpathOrderTest
