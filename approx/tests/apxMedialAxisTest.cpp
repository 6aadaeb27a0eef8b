/*
 * Checks the medial axis of a curve's tolerance band at two levels. The small tests feed hand-made
 * closed polygons to the axis clean-up and compare the surviving break points and the tangents it
 * leaves. The last test goes through the whole route: a circular curve and the two outlines of its
 * band are handed to a JointRoute, the band diagram is computed, and the resulting axis is
 * measured against the segments read back from the engine. The pieces must be in place before the
 * diagram is computed, and the axis and boundaries are read from the curve only afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "apxJointRoute.h"
#include "apxMedialAxis.h"
#include "vwTestGeometry.h"

namespace unity_apxMedialAxisTest {

namespace {

using apx::BreakPoint;
using apx::BreakPointList;
using apx::Vec2;

constexpr double kPi = std::numbers::pi;

std::vector<Vec2> Cleaned(const std::vector<Vec2>& in) {
    BreakPointList list;
    for (Vec2 p : in) {
        BreakPoint b;
        b.pos = p;
        list.Append(b);
    }
    apx::CleanAxisBreakPoints(list);
    std::vector<Vec2> out;
    for (const BreakPoint& b : list) out.push_back(b.pos);
    return out;
}

TEST(MedialAxis, CleanUpRemovesNearNodesAndSpikesAndKeepsStraightRuns) {
    struct Case {
        const char* name;
        std::vector<Vec2> in, out;
    };
    // In the second case the path goes up to (0.5, 1.5) and returns to (0.51, 1.0), atan(0.01 /
    // 0.5), about 1.1 degrees, off its own track, so the tip goes. That exposes (0.5, 1), now an
    // exact reversal between (1, 1) and (0.51, 1.0), which goes too. Returning to (0.55, 1.0)
    // opens about 5.7 degrees and everything stays.
    const Case cases[] = {
        {"nodes closer than 1e-8 leave one",
         {{0, 0}, {1, 0}, {1, 1}, {1 + 5e-9, 1}, {0, 1}},
         {{0, 0}, {1, 0}, {1 + 5e-9, 1}, {0, 1}}},
        {"a near-reversal loses its tip, then its exposed predecessor",
         {{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 1.5}, {0.51, 1.0}, {0, 1}},
         {{0, 0}, {1, 0}, {1, 1}, {0.51, 1.0}, {0, 1}}},
        {"a turn of more than 4 degrees back stays",
         {{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 1.5}, {0.55, 1.0}, {0, 1}},
         {{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 1.5}, {0.55, 1.0}, {0, 1}}},
        {"a straight run stays",
         {{0, 0}, {0.25, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}},
         {{0, 0}, {0.25, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"removing the first continues with the new first",
         {{0, 0}, {1e-9, 0}, {1, 0}, {1, 1}, {0, 1}},
         {{1e-9, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Vec2> out = Cleaned(k.in);
        // A wrong count must end the test here, since the loop indexes both vectors. Survivors are
        // compared exactly because clean-up may drop nodes but not move them.
        ASSERT_EQ(out.size(), k.out.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], k.out[i]) << i;
    }
}

TEST(MedialAxis, TangentsBisectTheNeighbourDirections) {
    BreakPointList list;
    for (Vec2 p : std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        BreakPoint b;
        b.pos = p;
        list.Append(b);
    }
    apx::CleanAxisBreakPoints(list);
    // The edges arrive along (1, 0) and leave along (0, 1), so the unit bisector is (1, 1) /
    // sqrt(2).
    const Vec2 t = list.First()->next->value.tangent;  // at (1, 0)
    EXPECT_NEAR(t.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(t.y, std::sqrt(0.5), 1e-15);
}

using apx::testing::PointSegmentDistance;

// A band of two concentric polygons about a counter-clockwise circle: side 1 (the
// left, inside) and side 0. The axis runs between them in the curve's direction.
TEST(MedialAxis, AnnulusBandAxisRunsBetweenBothSidesInTheCurveDirection) {
    const Vec2 c{0.5, 0.5};
    const int n = 256;
    const double rIn = 0.3, rOut = 0.4, rMid = 0.35;
    apx::AObject object;
    object.m_dl = 0.05;
    object.m_dr = -0.05;
    auto curve = std::make_unique<apx::Curve>(true);
    for (int i = 0; i < n; ++i)
        curve->AppendVertex(c.x + rMid * std::cos(2 * kPi * i / n), c.y + rMid * std::sin(2 * kPi * i / n));
    object.curves.push_back(std::move(curve));
    apx::JointRoute route(object);
    auto& lists = route.Lists();
    // The inner outline goes in first, so pieces 0 to 255 are side 1 and 256 to 511 side 0;
    // side1Last = 255 marks the split.
    for (double r : {rIn, rOut}) {
        for (int i = 0; i < n; ++i) {
            apx::vw::BandPiece p;
            p.start = {c.x + r * std::cos(2 * kPi * i / n), c.y + r * std::sin(2 * kPi * i / n)};
            p.end = {c.x + r * std::cos(2 * kPi * (i + 1) / n), c.y + r * std::sin(2 * kPi * (i + 1) / n)};
            p.refA = 1;
            lists.pieces.push_back(p);
        }
        if (r == rIn) lists.side1Last = n - 1;
    }
    ASSERT_TRUE(route.ComputeBandDiagram());
    apx::Curve& k = *object.curves[0];
    ASSERT_TRUE(k.m_anodes);
    ASSERT_GE(k.m_anodes->Size(), static_cast<std::size_t>(n));

    // The sites as the engine holds them, by side.
    const vrVoronoiEngine& e = route.Engine();
    std::vector<std::pair<Vec2, Vec2>> sides[2];
    for (const vrSegment& s : e.Segments()) {
        if (s.dropped) continue;
        const vrPoint &a = e.Points()[s.i1], &b = e.Points()[s.i2];
        sides[s.data.side].push_back({{e.WorldX(a.x), e.WorldY(a.y)}, {e.WorldX(b.x), e.WorldY(b.y)}});
    }
    // A chord of the outer polygon dips at most this far inside its circle, here about 3e-5, which
    // bounds how far the axis may stray from rMid.
    const double sagitta = rOut * (1 - std::cos(kPi / n));
    double turned = 0.0;
    // Starting from the last node counts the closing step too, so the steps add up to one full
    // turn.
    Vec2 prev = k.m_anodes->Last()->value.pos;
    for (const BreakPoint& b : *k.m_anodes) {
        double d[2];
        for (int s = 0; s < 2; ++s) {
            d[s] = std::numeric_limits<double>::infinity();
            for (const auto& [a, q] : sides[s]) d[s] = std::min(d[s], PointSegmentDistance(b.pos, a, q));
        }
        EXPECT_NEAR(d[0], d[1], 1e-9);
        EXPECT_NEAR(apx::Dist(b.pos, c), rMid, 2 * sagitta);
        // Signed angle about the centre from the previous node, positive when counter-clockwise.
        const double step = std::atan2(apx::Cross(prev - c, b.pos - c), apx::Dot(prev - c, b.pos - c));
        EXPECT_GT(step, 0.0);
        turned += step;
        prev = b.pos;
    }
    EXPECT_NEAR(turned, 2 * kPi, 1e-9);

    // Exactly the side-1 segments on the left, the side-0 ones on the right, each
    // boundary in walking order.
    const auto checkBoundary = [&](const apx::Boundary& boundary, double r) {
        // A failure here leaves only the lambda, so the other boundary is still checked.
        ASSERT_EQ(boundary.Size(), static_cast<std::size_t>(n));
        Vec2 last = boundary.Last()->value.start;
        for (const apx::BoundarySite& s : boundary) {
            EXPECT_NEAR(apx::Dist(s.start, c), r, 1e-8);
            EXPECT_NEAR(apx::Dist(s.end, c), r, 1e-8);
            EXPECT_GT(apx::Cross(last - c, s.start - c), 0.0);
            last = s.start;
        }
    };
    checkBoundary(k.leftBoundary, rIn);
    checkBoundary(k.rightBoundary, rOut);
}

}  // namespace

}  // namespace unity_apxMedialAxisTest
