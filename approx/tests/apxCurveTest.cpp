/*
 * Checks how a curve's vertex list is cleaned, measured and walked, using small hand-made
 * polylines and a few very large ones. Vertices go in through AppendVertex, Clean then drops
 * repeats and reversals and leaves a turn code on each survivor, and IsTooShort reports what is no
 * longer usable. ComputeTangents runs after Clean wherever it is tested, so it sees the reduced
 * list. The last test covers the neighbour functions, which treat the list's head differently on
 * closed and open curves.
 */
#include "apxCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace unity_apxCurveTest {

namespace {

using apx::Curve;
using apx::Vec2;

// A closed curve is given without repeating its first point, since the edge from last to first is
// implied by the flag.
std::unique_ptr<Curve> MakeCurve(bool closed, const std::vector<Vec2>& pts) {
    auto c = std::make_unique<Curve>(closed);
    for (Vec2 p : pts) c->AppendVertex(p.x, p.y);
    return c;
}

// Reads the turn codes in list order. The raw next link reaches the head even on a closed curve,
// which ends the loop; Successor would wrap past it and never stop. By the cases below, 1 is
// straight, 3 a left turn and 4 a right turn.
std::vector<int> Turns(Curve& c) {
    std::vector<int> out;
    for (apx::CurveVertex* v = c.First(); v && v != c.Head(); v = v->next) out.push_back(v->turn);
    return out;
}

TEST(ApxCurve, CleanUpRemovesDegenerateAndReversingVertices) {
    struct Case {
        const char* name;
        bool closed;
        std::vector<Vec2> pts;
        std::vector<int> turns;  // after clean-up; empty: every vertex removed
        bool tooShort;
    };
    const Case cases[] = {
        {"square with a repeated corner, anticlockwise", true, {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, {3, 3, 3, 3}, false},
        {"square clockwise", true, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {4, 4, 4, 4}, false},
        {"spike on the top edge: removed, its neighbour classified again", true,
         {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 3}, {1, 2}, {0, 2}}, {3, 3, 3, 1, 3}, false},
        {"open: a point between collinear segments stays straight", false, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}, {1, 1, 3, 1}, false},
        {"open: a reversal in the middle goes", false, {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {1, 3, 1}, false},
        {"closed: three collinear points turn back and vanish", true, {{0, 0}, {1, 0}, {2, 0}}, {}, true},
        {"closed: two points vanish", true, {{0, 0}, {1, 1}}, {}, true},
        {"open: one point vanishes", false, {{0, 0}}, {}, true},
        {"open: two coincident points are too short", false, {{0.5, 0.5}, {0.5, 0.5}}, {1, 1}, true},
        {"open: copies of one point shrink to two coincident ends", false, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {1, 1}, true},
        {"open: two distinct points survive", false, {{0, 0}, {1, 0}}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto curve = MakeCurve(c.closed, c.pts);
        curve->Clean();
        EXPECT_EQ(Turns(*curve), c.turns);
        // Needs its own check because turns alone don't settle it: two coincident open ends and
        // two distinct ones both give {1, 1}, but only the first pair is too short.
        EXPECT_EQ(curve->IsTooShort(), c.tooShort);
    }
}

TEST(ApxCurve, TheObjectDropsTooShortCurvesAndKeepsTheOrderOfTheRest) {
    apx::AObject a;
    a.curves.push_back(MakeCurve(true, {{0, 0}, {1, 0}, {1, 1}}));
    a.curves.push_back(MakeCurve(false, {{2, 2}, {2, 2}}));
    a.curves.push_back(MakeCurve(true, {{0, 0}, {1, 0}, {2, 0}}));
    a.curves.push_back(MakeCurve(false, {{0, 0}, {5, 0}}));
    a.CleanCurves();
    ASSERT_EQ(a.curves.size(), 2u);
    EXPECT_TRUE(a.curves[0]->IsClosed());
    EXPECT_FALSE(a.curves[1]->IsClosed());
    // The dropped open curve starts at x = 2, so 0 shows that the survivor is the last one added.
    EXPECT_EQ(a.curves[1]->First()->pos.x, 0.0);
}

TEST(ApxCurve, TangentsBisectTheCornersAndTheMeanCountsEverySegmentOnce) {
    auto closed = MakeCurve(true, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    closed->Clean();
    closed->ComputeTangents();
    EXPECT_DOUBLE_EQ(closed->meanSegmentLength, 2.0);
    const Vec2 t = closed->First()->tangent;  // at (0,0): from (0,2) down, then right
    // The unit directions (0,-1) in and (1,0) out add up to (1,-1), which has length sqrt(2)
    // before scaling.
    EXPECT_NEAR(t.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(t.y, -std::sqrt(0.5), 1e-15);

    auto open = MakeCurve(false, {{0, 0}, {3, 0}, {3, 1}});
    open->Clean();
    open->ComputeTangents();
    // Lengths 3 and 1 over two segments give 2; dividing by the three vertices would give 4/3.
    EXPECT_DOUBLE_EQ(open->meanSegmentLength, 2.0);
    // An open end has one segment, so its tangent is simply that segment's direction.
    EXPECT_EQ(open->First()->tangent.x, 1.0);
    EXPECT_EQ(open->Last()->tangent.y, 1.0);
}

TEST(ApxCurve, LongAndDegenerateInputIsCleanedWithoutRecursionOrHang) {
    // A hundred thousand copies of one point, closed and open.
    for (bool closed : {true, false}) {
        Curve c(closed);
        for (int i = 0; i < 100000; ++i) c.AppendVertex(0.25, 0.75);
        c.Clean();
        EXPECT_TRUE(c.IsTooShort());
    }
    // A million-vertex circle keeps every vertex (turns of 0.00036 degrees are straight).
    Curve circle(true);
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        circle.AppendVertex(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
    }
    circle.Clean();
    // Neighbours lie about 3.1e-6 apart, so this also fails if close but distinct points are
    // merged.
    EXPECT_EQ(circle.VertexCount(), n);
    // Not-a-number and infinite coordinates end too.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (bool closed : {true, false}) {
        Curve bad(closed);
        // Both coordinates are finite only where i is a multiple of 15, so good vertices sit
        // isolated among bad ones.
        for (int i = 0; i < 1000; ++i) bad.AppendVertex(i % 3 ? nan : i * 1e-3, i % 5 ? inf : 0.5);
        bad.Clean();
        bad.ComputeTangents();
        // Reaching this line is the main point, as comparisons with NaN are false and could keep a
        // loop from ending.
        EXPECT_LE(bad.VertexCount(), 1000);
    }
}

TEST(ApxCurve, SuccessorWrapsAClosedCurveAndStopsAtAnOpenHead) {
    auto closed = MakeCurve(true, {{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(apx::Successor(closed->Last()), closed->First());
    EXPECT_EQ(apx::Predecessor(closed->First()), closed->Last());
    auto open = MakeCurve(false, {{0, 0}, {1, 0}});
    EXPECT_EQ(apx::Successor(open->Last()), open->Head());
    // The head is its own successor, so stepping on past an open end stays put.
    EXPECT_EQ(apx::Successor(open->Head()), open->Head());
    EXPECT_EQ(apx::Predecessor(open->First()), open->Head());
}

}  // namespace

}  // namespace unity_apxCurveTest
