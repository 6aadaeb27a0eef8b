#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "apxEllipse.h"

namespace {

using apx::ApxBiEll;
using apx::ApxEll;
using apx::BreakPoint;
using apx::Vec2;

BreakPoint Bp(Vec2 p, Vec2 t) {
    BreakPoint b;
    b.pos = p;
    b.tangent = apx::Unit(t);
    return b;
}

// The ellipse passes through p (implicit equation 1) and its gradient there is
// perpendicular to the tangent t; TangentAt gives t itself, direction included.
void ExpectTangentAt(const ApxEll& e, Vec2 p, Vec2 t) {
    const double a = e.axisLen1 / 2.0, b = e.axisLen2 / 2.0;
    const Vec2 d = p - e.centre;
    const double xi = apx::Dot(d, e.axis), eta = apx::Cross(e.axis, d);
    EXPECT_NEAR(xi * xi / (a * a) + eta * eta / (b * b), 1.0, 1e-9);
    const Vec2 grad = (xi / (a * a)) * e.axis + (eta / (b * b)) * apx::Perp(e.axis);
    EXPECT_NEAR(apx::Dot(apx::Unit(grad), apx::Unit(t)), 0.0, 1e-9);
    const Vec2 tt = e.TangentAt(p);
    EXPECT_NEAR(tt.x, apx::Unit(t).x, 1e-9);
    EXPECT_NEAR(tt.y, apx::Unit(t).y, 1e-9);
}

struct Case {
    const char* name;
    Vec2 p0, t0, p1, t1;
};

const Case kArcs[] = {
    {"quarter turn left", {0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {"quarter turn right", {0, 0}, {1, 0}, {1, -1}, {0, -1}},
    {"shallow asymmetric", {0.1, 0.2}, {1, 0.3}, {0.9, 0.4}, {1, -0.5}},
    {"wide turn", {0, 0}, {1, 1}, {2, 0}, {1, -1.5}},
    {"parallel, chord oblique", {0, 0}, {1, 0}, {0.5, 0.8}, {-1, 0}},
    {"half ellipse", {0, 0}, {0, 1}, {1, 0}, {0, -1}},
};

TEST(ApxEllipse, ArcMeetsBothEndsAndTangents) {
    for (const Case& c : kArcs)
        for (double x : {-1.0, -0.4, 0.0, 0.5, 1.0}) {
            SCOPED_TRACE(std::string(c.name) + " x " + std::to_string(x));
            ApxEll e(Bp(c.p0, c.t0), Bp(c.p1, c.t1), x);
            ASSERT_TRUE(e.IsValid(false));
            EXPECT_FALSE(e.straight);
            ExpectTangentAt(e, c.p0, c.t0);
            ExpectTangentAt(e, c.p1, c.t1);
            // The samples run from P0 to P1 on the same ellipse.
            std::vector<Vec2> s{c.p0};
            e.AppendSamples(s, 16);
            EXPECT_EQ(s.back(), c.p1);
            EXPECT_LT(apx::Dist(s[1], c.p0), apx::Dist(c.p0, c.p1));
        }
}

TEST(ApxEllipse, HalfEllipseStretchesAlongTheTangents) {
    for (double x : {-1.0, 0.0, 1.0}) {
        ApxEll e(Bp({0, 0}, {0, 1}), Bp({2, 0}, {0, -1}), x);
        ASSERT_TRUE(e.IsValid(false));
        EXPECT_EQ(e.centre, (Vec2{1, 0}));
        EXPECT_NEAR(std::fabs(e.axis.y), 1.0, 1e-15);
        EXPECT_DOUBLE_EQ(e.axisLen1, 2.0 * (1.0 + 0.9 * x));
        EXPECT_DOUBLE_EQ(e.axisLen2, 2.0);
        EXPECT_FALSE(e.ccw);
    }
}

TEST(ApxEllipse, StraightAndInvalidConfigurations) {
    // Forward along the chord: the segment, tested by offset chords.
    ApxEll fwd(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}), 0.0);
    EXPECT_TRUE(fwd.IsValid(false));
    EXPECT_TRUE(fwd.straight);
    fwd.SetBand(0.1, -0.1);
    EXPECT_TRUE(fwd.SegmentInBand({0.2, 0.05}, {0.8, -0.05}));
    EXPECT_FALSE(fwd.SegmentInBand({0.2, 0.05}, {0.8, 0.2}));

    const Case invalid[] = {
        {"backward along the chord", {0, 0}, {-1, 0}, {1, 0}, {-1, 0}},
        {"same side (S-shape)", {0, 0}, {1, 1}, {2, 0}, {1, 1}},
        {"one tangent along the chord", {0, 0}, {1, 0}, {2, 0}, {0, 1}},
        // The normal at P0 runs parallel to the line from the tangents' meeting
        // point O = (1, 0) through the chord midpoint M = (1, 0.5): no centre.
        {"normal parallel to OM", {0, 0}, {1, 0}, {2, 1}, {1, 1}},
        {"coincident ends", {0, 0}, {1, 0}, {0, 0}, {0, 1}},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        ApxEll e(Bp(c.p0, c.t0), Bp(c.p1, c.t1), 0.0);
        EXPECT_FALSE(e.IsValid(false));
        EXPECT_FALSE(e.IsValid(true));
    }
}

TEST(ApxEllipse, BandLimitPassesAsFirstPointButNotAsSecond) {
    ApxEll e(Bp({0, 0}, {0, 1}), Bp({2, 0}, {0, -1}), 0.0);  // the upper half circle of radius 1, clockwise
    ASSERT_TRUE(e.IsValid(false));
    const Vec2 onLimit{1.0, 1.2}, inside{1.3, 0.9};
    e.SetBand(0.5, -0.5);
    // About 0.2: outside the circle lies left of the clockwise travel.
    e.upper = apx::EllipseArcSignedDistance(onLimit, e.Geometry());
    EXPECT_TRUE(e.SegmentInBand(onLimit, inside));
    EXPECT_FALSE(e.SegmentInBand(inside, onLimit));
    EXPECT_FALSE(e.SegmentInBand({1.0, 1.5}, inside));
}

TEST(ApxBiEllipse, FormsByTangentConfiguration) {
    // Opposite sides: one arc.
    ApxBiEll one(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), 0.0);
    ASSERT_TRUE(one.IsValid(false));
    EXPECT_TRUE(one.first && !one.second);
    // Within 2 degrees of the chord at both ends: straight.
    const double small = std::tan(1.0 * 3.141592653589793 / 180.0);
    ApxBiEll str(Bp({0, 0}, {1, small}), Bp({1, 0}, {1, -small}), 0.0);
    EXPECT_TRUE(str.straight);
    EXPECT_TRUE(str.IsValid(false));
    // Same side and S-shape: two arcs meeting with a common tangent.
    const Case twoArcs[] = {
        {"S-shape", {0, 0}, {1, 1}, {2, 0}, {1, 1}},
        {"one along the chord", {0, 0}, {1, 0}, {2, 0}, {1, 1}},
    };
    for (const Case& c : twoArcs) {
        SCOPED_TRACE(c.name);
        ApxBiEll b(Bp(c.p0, c.t0), Bp(c.p1, c.t1), 0.3);
        ASSERT_TRUE(b.first && b.second);
        ASSERT_TRUE(b.IsValid(false));
        ExpectTangentAt(*b.first, c.p0, c.t0);
        ExpectTangentAt(*b.second, c.p1, c.t1);
        const Vec2 m = b.first->P1();
        EXPECT_EQ(b.second->P0(), m);
        ExpectTangentAt(*b.first, m, b.first->end.tangent);
        ExpectTangentAt(*b.second, m, b.first->end.tangent);
    }
}

TEST(ApxEllipse, JoinsBlendALineIntoTheNeighbour) {
    // A line along x followed by an arc turning left.
    apx::ApxSeg line(Bp({-1, 0}, {1, 0}), Bp({0, 0}, {1, 0}));
    ApxEll arc(Bp({0, 0}, {1, 1}), Bp({2, 3}, {0, 1}), 0.0);
    ASSERT_TRUE(arc.IsValid(false));
    auto j = apx::JoinEll(line, arc, 0.3, true);
    ASSERT_TRUE(j);
    const auto& e = static_cast<const ApxEll&>(*j);
    ASSERT_TRUE(e.IsValid(false));
    EXPECT_NEAR(e.P0().x, -0.3, 1e-12);
    EXPECT_NEAR(e.P0().y, 0.0, 1e-12);
    ExpectTangentAt(e, e.P0(), {1, 0});
    ExpectTangentAt(e, e.P1(), arc.TangentAt(e.P1()));
    ExpectTangentAt(arc, e.P1(), e.end.tangent);
    // Two lines: the line-line blend; only with the neighbour after the line.
    apx::ApxSeg next(Bp({0, 0}, {0, 1}), Bp({0, 1}, {0, 1}));
    EXPECT_TRUE(apx::JoinEll(line, next, 0.3, true));
    EXPECT_FALSE(apx::JoinEll(line, next, 0.3, false));
    EXPECT_TRUE(apx::JoinBiEll(line, next, 0.3, true));
}

}  // namespace
