// Angles about a centre, the circle through three points, and the crossings of
// segments, lines, circles and arcs.
#include "geIntersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>

#include "geTestPrinters.h"
#include "vdArcSpan.h"

namespace unity_geIntersectTest {

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(const gePoint2& a, const gePoint2& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

}  // namespace

TEST(geIntersectTest, CCWAngleAboutCentre) {
    struct Case {
        gePoint2 a, c, b;
        double angle;
    };
    const Case cases[] = {
        {{1, 0}, {0, 0}, {0, 1}, kPi / 2},
        {{0, 1}, {0, 0}, {1, 0}, 3 * kPi / 2},
        {{1, 0}, {0, 0}, {-1, 0}, kPi},
        {{3, 2}, {2, 2}, {2, 1}, 3 * kPi / 2},  // about a centre off the origin
        {{0, 0}, {0, 0}, {1, 0}, 0.0},          // a on the centre
        {{1, 0}, {0, 0}, {2, 0}, 0.0},          // same direction
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CCWAngleAboutCentre(c.a, c.c, c.b), c.angle, 1e-15) << c.a.x << "," << c.a.y;
    // Just below the start direction is almost a full turn, never negative.
    EXPECT_NEAR(CCWAngleAboutCentre(1, 0, 0, 0, 1, -1e-9), 2 * kPi, 1e-8);
}

TEST(geIntersectTest, CircleFromThreePoints) {
    gePoint2 centre{7, 7};
    EXPECT_DOUBLE_EQ(CircleFromThreePoints({0, 0}, {1, 1}, {2, 0}, centre), 1.0);
    ExpectNear(centre, {1, 0});
    // Far from the origin the centre is found as well.
    EXPECT_NEAR(CircleFromThreePoints({1e6 + 3, 1e6}, {1e6, 1e6 + 3}, {1e6 - 3, 1e6}, centre), 3.0, 1e-9);
    ExpectNear(centre, {1e6, 1e6}, 1e-9);

    // Collinear, and a triangle too small for the absolute test (det -5e-7):
    // 0 and the centre untouched.
    centre = {7, 7};
    EXPECT_EQ(CircleFromThreePoints({0, 0}, {1, 1}, {2, 2}, centre), 0.0);
    EXPECT_EQ(CircleFromThreePoints({0, 0}, {0.0005, 0.0005}, {0.001, 0}, centre), 0.0);
    EXPECT_EQ(centre, (gePoint2{7, 7}));
}

TEST(geIntersectTest, IntersectLineSegments) {
    const gePoint2 invalid;
    struct Case {
        gePoint2 p1, p2, p3, p4;
        bool lines;
        gePoint2 expected;
    };
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, false, {1, 0}},
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, false, invalid},  // beyond the first segment
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, true, {2, 0}},    // but the lines cross
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, true, invalid},    // parallel
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, true, invalid},    // the same line
        {{0, 0}, {5e-9, 0}, {0, -1}, {0, 1}, true, invalid},  // a segment shorter than 1e-8
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, false, {1, 1}},    // meeting at an end point
        {{0, 0}, {1, 0}, {1 + 2e-9, -1}, {1 + 2e-9, 1}, false, {1 + 2e-9, 0}},  // within the widening
        {{0, 0}, {1, 0}, {1 + 2e-8, -1}, {1 + 2e-8, 1}, false, invalid},        // beyond it
    };
    for (const Case& c : cases) {
        gePoint2 out{5, 5};
        const gePoint2 r = IntersectLineSegments(out, c.p1, c.p2, c.p3, c.p4, c.lines);
        EXPECT_EQ(r, out);
        if (c.expected.IsInvalid()) {
            EXPECT_TRUE(r.IsInvalid()) << r.x << "," << r.y;
        } else {
            ExpectNear(r, c.expected, 1e-15);
        }
    }
}

TEST(geIntersectTest, IntersectLineCircle3D) {
    gePoint3 a, b;
    EXPECT_EQ(IntersectLineCircle3D({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, a, b), 2);
    EXPECT_EQ(a, (gePoint3{1, 0, 0}));
    EXPECT_EQ(b, (gePoint3{-1, 0, 0}));
    // Beyond the segment too, and in space: a vertical line through a sphere.
    EXPECT_EQ(IntersectLineCircle3D({3, 4, 10}, {3, 4, 11}, {3, 4, 0}, 2, a, b), 2);
    EXPECT_EQ(a, (gePoint3{3, 4, 2}));
    EXPECT_EQ(b, (gePoint3{3, 4, -2}));
    // Touching: one point, the second stays invalid.
    EXPECT_EQ(IntersectLineCircle3D({-5, 1, 0}, {5, 1, 0}, {0, 0, 0}, 1, a, b), 1);
    EXPECT_EQ(a, (gePoint3{0, 1, 0}));
    EXPECT_TRUE(b.IsInvalid());
    // Missing, and a line through one point: nothing.
    EXPECT_EQ(IntersectLineCircle3D({-5, 2, 0}, {5, 2, 0}, {0, 0, 0}, 1, a, b), 0);
    EXPECT_TRUE(a.IsInvalid());
    EXPECT_EQ(IntersectLineCircle3D({0.5, 0, 0}, {0.5, 0, 0}, {0, 0, 0}, 1, a, b), 0);
    EXPECT_TRUE(a.IsInvalid() && b.IsInvalid());
}

TEST(geIntersectTest, IntersectCircles) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(IntersectCircles(0, 0, 1, 1, 0, 1, ax, ay, bx, by));
    ExpectNear({ax, ay}, {0.5, std::sqrt(0.75)});
    ExpectNear({bx, by}, {0.5, -std::sqrt(0.75)});
    EXPECT_FALSE(IntersectCircles(0, 0, 1, 3, 0, 1, ax, ay, bx, by));    // apart
    EXPECT_FALSE(IntersectCircles(0, 0, 3, 0.5, 0, 1, ax, ay, bx, by));  // one inside the other
    EXPECT_FALSE(IntersectCircles(2, 2, 1, 2, 2, 1, ax, ay, bx, by));    // the same circle
    // Touching from outside and inside: two equal, finite points.
    for (auto [x2, r2] : {std::pair{1.5, 0.5}, std::pair{0.25, 0.75}}) {
        ASSERT_TRUE(IntersectCircles(0, 0, 1, x2, 0, r2, ax, ay, bx, by)) << r2;
        EXPECT_EQ(ax, 1.0);
        EXPECT_EQ(ay, 0.0);
        EXPECT_EQ(ax, bx);
        EXPECT_EQ(ay, by);
    }

    // Random pairs: both points lie on both circles.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-10, 10), rr(0.5, 10);
    for (int i = 0; i < 200; ++i) {
        const double x1 = u(rng), y1 = u(rng), r1 = rr(rng), x2 = u(rng), y2 = u(rng), r2 = rr(rng);
        if (!IntersectCircles(x1, y1, r1, x2, y2, r2, ax, ay, bx, by)) {
            const double d = std::hypot(x2 - x1, y2 - y1);
            EXPECT_TRUE(d > r1 + r2 || d < std::fabs(r1 - r2));
            continue;
        }
        for (auto [x, y] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            EXPECT_NEAR(std::hypot(x - x1, y - y1), r1, 1e-9);
            EXPECT_NEAR(std::hypot(x - x2, y - y2), r2, 1e-9);
        }
    }
}

TEST(geIntersectTest, IntersectCircleArc) {
    // The quarter arc from (1, 0) to (0, 1) about the origin.
    const vdArcSpan quarter({1, 0, 2}, {0, 1, 2}, std::tan(kPi / 8));
    const vdArcSpan reversed({0, 1, 2}, {1, 0, 2}, -std::tan(kPi / 8));
    gePoint3 a, b, c;
    for (const vdArcSpan* arc : {&quarter, &reversed}) {
        // Crossing the unit circle about (1, 0) at (0.5, +-0.866): only the upper
        // one lies in the sweep, and it fills the first output.
        EXPECT_EQ(IntersectCircleArc(*arc, {1, 0, 0}, 1, a, b, c), 1);
        ExpectNear(a.XY(), {0.5, std::sqrt(0.75)});
        EXPECT_EQ(a.z, 2.0);
        EXPECT_TRUE(b.IsInvalid());
        ExpectNear(c.XY(), {0, 0});
        // A small circle about the arc's midpoint crosses it twice, at 45 +- 29 degrees.
        const double m = std::sqrt(0.5);
        ASSERT_EQ(IntersectCircleArc(*arc, {m, m, 0}, 0.5, a, b, c), 2);
        for (const gePoint3& p : {a, b}) {
            EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-12);
            EXPECT_NEAR(std::hypot(p.x - m, p.y - m), 0.5, 1e-12);
            EXPECT_TRUE(p.x > 0.2 && p.y > 0.2);
        }
        // Both crossings (1, 0) and (0, 1) with the unit circle about (1, 1) are
        // the arc's ends: kept only as far as rounding leaves them in the sweep.
        const int n = IntersectCircleArc(*arc, {1, 1, 0}, 1, a, b, c);
        EXPECT_GE(n, 0);
        if (n >= 1) {
            EXPECT_TRUE(a.XY().IsCoincident({1, 0}, 1e-12) || a.XY().IsCoincident({0, 1}, 1e-12));
        }
        // Circles that miss, or meet the arc's circle outside the sweep.
        EXPECT_EQ(IntersectCircleArc(*arc, {-1, -1, 0}, 1, a, b, c), 0);
        EXPECT_EQ(IntersectCircleArc(*arc, {-1, -1, 0}, 1.5, a, b, c), 0);
        EXPECT_EQ(IntersectCircleArc(*arc, {5, 5, 0}, 1, a, b, c), 0);
        EXPECT_TRUE(a.IsInvalid() && b.IsInvalid());
    }
}

}  // namespace unity_geIntersectTest
