// Points, vectors, boxes, planes and the free point/line functions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <type_traits>

#include "geBox.h"
#include "geFunctions.h"
#include "geMatrix.h"
#include "gePlane.h"
#include "gePoint.h"
#include "geTestPrinters.h"

namespace unity_geTypesTest {

namespace {

// Expected angles are written as multiples of this, so a row such as 1.5 * kPi reads as 270
// degrees.
constexpr double kPi = std::numbers::pi;

// The value types are copied by the million and written to archives as raw
// doubles: they must stay plain, packed and free of hidden members.
template <class T, std::size_t Doubles>
constexpr bool IsPlainBlockOfDoubles() {
    // The two traits allow copying by memcpy and fix the layout, but an extra double or trailing
    // padding would pass both. The size test catches those: with 8-byte doubles a gePoint3 has to
    // be exactly 24 bytes.
    return std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> &&
           sizeof(T) == Doubles * sizeof(double);
}
static_assert(IsPlainBlockOfDoubles<gePoint2, 2>());
static_assert(IsPlainBlockOfDoubles<geVector2, 2>());
static_assert(IsPlainBlockOfDoubles<gePoint3, 3>());
static_assert(IsPlainBlockOfDoubles<geVector3, 3>());
static_assert(IsPlainBlockOfDoubles<geBox2, 4>());
static_assert(IsPlainBlockOfDoubles<geBox3, 6>());
static_assert(IsPlainBlockOfDoubles<geMatrix3, 9>());
static_assert(IsPlainBlockOfDoubles<geVector4, 4>());
static_assert(IsPlainBlockOfDoubles<geMatrix4, 16>());
// Four doubles are the three of the normal plus the distance, so a plane has no room for a
// separate validity flag. The unset state has to live in the values themselves.
static_assert(IsPlainBlockOfDoubles<gePlane, 4>());

// The unset state is DBL_MAX stored in the ordinary members. For matrices the test reads every
// element, since a constructor that missed one would leave it indeterminate.
TEST(geValueTypesTest, DefaultConstructedValuesAreUnset) {
    EXPECT_TRUE(gePoint2().IsInvalid());
    EXPECT_TRUE(geVector2().IsInvalid());
    EXPECT_TRUE(gePoint3().IsInvalid());
    EXPECT_TRUE(geVector3().IsInvalid());
    EXPECT_TRUE(gePlane().IsInvalid());
    const geMatrix3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], DBL_MAX);
    const geMatrix4 m4;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m4[i][j], DBL_MAX);

    geBox2 b2;
    geBox3 b3;
    EXPECT_TRUE(b2.IsInvalid());
    EXPECT_TRUE(b3.IsInvalid());
    // An unset box reports lengths of exactly 0, so the DBL_MAX marks never reach a caller as a
    // size.
    EXPECT_EQ(b2.XLength(), 0.0);
    EXPECT_EQ(b2.MaxLength(), 0.0);
    EXPECT_EQ(b3.ZLength(), 0.0);
    EXPECT_EQ(b3.MinLength(), 0.0);

    // The first point merged into an unset box becomes both of its corners. The old marks must be
    // replaced, not compared as coordinates, or DBL_MAX would survive as the maximum.
    b2.Merge(gePoint2(3, -4));
    EXPECT_EQ(b2.Min(), gePoint2(3, -4));
    EXPECT_EQ(b2.Max(), gePoint2(3, -4));
    b3.Merge(1, 2, 3);
    EXPECT_EQ(b3.Min(), gePoint3(1, 2, 3));
    EXPECT_EQ(b3.Max(), gePoint3(1, 2, 3));
}

TEST(geValueTypesTest, UnsetMarkOfVector3IsXAlone) {
    geVector3 v(1, 2, 3);
    // SetInvalid writes x and leaves y and z as they were, here 2 and 3. Code that resets a vector
    // this way must not expect the other components to be cleared.
    v.SetInvalid();
    EXPECT_TRUE(v.IsInvalid());
    EXPECT_EQ(v.y, 2.0);
    EXPECT_EQ(v.z, 3.0);
    // The reverse also holds: DBL_MAX in y and z does not make a vector unset while x is an
    // ordinary number.
    EXPECT_FALSE(geVector3(1, DBL_MAX, DBL_MAX).IsInvalid());

    // A point is unset as soon as any coordinate is.
    EXPECT_TRUE(gePoint3(1, 2, DBL_MAX).IsInvalid());
    EXPECT_TRUE(gePoint3(1, DBL_MAX, 3).IsInvalid());
    EXPECT_FALSE(gePoint3(1, 2, 3).IsInvalid());
    EXPECT_TRUE(gePoint2(1, DBL_MAX).IsInvalid());
    EXPECT_TRUE(geVector2(DBL_MAX, 0).IsInvalid());
}

TEST(geValueTypesTest, CoincidenceIsStrict) {
    struct Case {
        gePoint3 a, b;
        double tol;
        bool expected;
    };
    // Points match when their distance is strictly less than the tolerance. (0, 0, 0) and (3, 4,
    // 0) are 5 apart, so a tolerance of 5 fails and the next double above 5 succeeds. The 1e-100
    // row squares to 1e-200, still a nonzero double, so it holds whether distances or their
    // squares are compared.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 0.0, false},          // zero tolerance never matches
        {{1, 2, 3}, {1, 2, 3}, 1e-100, true},
        {{0, 0, 0}, {3, 4, 0}, 5.0, false},          // distance exactly tol
        {{0, 0, 0}, {3, 4, 0}, std::nextafter(5.0, 6.0), true},
        {{0, 0, 0}, {2, 3, 6}, 7.0, false},          // 3-D distance 7
        {{0, 0, 0}, {2, 3, 6}, 7.0 + 1e-9, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.IsCoincident(c.b, c.tol), c.expected) << c.b.x << " " << c.tol;
        // The plan check is repeated only where both z are 0, because there the plan distance
        // equals the distance in space. The row ending at (2, 3, 6) has to be left out: its plan
        // distance is about 3.6, within the tolerance of 7, while its distance in space is not.
        if (c.a.z == 0.0 && c.b.z == 0.0) {
            EXPECT_EQ(c.a.XY().IsCoincident(c.b.XY(), c.tol), c.expected) << c.b.x << " " << c.tol;
        }
    }
}

TEST(geValueTypesTest, VectorOperations) {
    EXPECT_EQ(geVector2(3, 4).NormalTo(), geVector2(4, -3));  // clockwise quarter turn
    // The cross product of two plan vectors is a space vector with only z filled, so its sign
    // gives the turn: positive from x to y.
    EXPECT_EQ(geVector2(1, 0).Cross(geVector2(0, 1)), geVector3(0, 0, 1));
    EXPECT_EQ(geVector3(1, 0, 0).Cross(geVector3(0, 1, 0)), geVector3(0, 0, 1));
    EXPECT_EQ(CrossProduct(geVector3(0, 1, 0), geVector3(1, 0, 0)), geVector3(0, 0, -1));

    geVector2 v(3, 4);
    // Comparing addresses shows that Normalize changes the vector in place and returns that same
    // object, so calls can be chained without a copy. (3, 4) has length 5 and becomes (0.6, 0.8).
    EXPECT_EQ(&v.Normalize(), &v);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);

    // No guard: a zero vector turns non-finite rather than silently staying zero.
    geVector3 zero(0, 0, 0);
    zero.Normalize();
    EXPECT_FALSE(std::isfinite(zero.x));

    // Point and vector kinds: point - point is a vector, point + vector a point.
    const gePoint3 p(1, 2, 3), q(4, 6, 3);
    const geVector3 d = q - p;
    EXPECT_DOUBLE_EQ(d.Length(), 5.0);
    EXPECT_EQ(p + d, q);
    EXPECT_EQ(q - d, p);

    // A plan point meeting a geMatrix3 takes z = 1; with a z given, that z.
    EXPECT_EQ(gePoint3(gePoint2(5, 6)), gePoint3(5, 6, 1));
    EXPECT_EQ(gePoint3(gePoint2(5, 6), -2), gePoint3(5, 6, -2));

    gePoint3 a(1, 1, 1), b(2, 2, 2);
    swap(a, b);
    EXPECT_EQ(a, gePoint3(2, 2, 2));
    EXPECT_EQ(b, gePoint3(1, 1, 1));
}

// ---- boxes ---------------------------------------------------------------------

TEST(geBoxTest, CornersMayComeInAnyOrder) {
    // The corners passed are bottom right and top left. Each axis is sorted by itself: x from 4
    // and -2, y from -1 and 3, which gives (-2, -1) to (4, 3).
    const geBox2 b(gePoint2(4, -1), gePoint2(-2, 3));
    EXPECT_EQ(b.BLC(), gePoint2(-2, -1));
    EXPECT_EQ(b.BRC(), gePoint2(4, -1));
    EXPECT_EQ(b.TRC(), gePoint2(4, 3));
    EXPECT_EQ(b.TLC(), gePoint2(-2, 3));
    EXPECT_EQ(b.Centre(), gePoint2(1, 1));
    EXPECT_EQ(b.XLength(), 6.0);
    EXPECT_EQ(b.YLength(), 4.0);
    EXPECT_EQ(b.MaxLength(), 6.0);
    EXPECT_EQ(b.MinLength(), 4.0);

    // Neither argument is the lower corner on every axis, so swapping whole points would not be
    // enough. Sorted per axis the lengths are 1, 2 and 7.
    const geBox3 c(gePoint3(1, 5, 9), gePoint3(0, 7, 2));
    EXPECT_EQ(c.Min(), gePoint3(0, 5, 2));
    EXPECT_EQ(c.Max(), gePoint3(1, 7, 9));
    EXPECT_EQ(c.MaxLength(), 7.0);
    EXPECT_EQ(c.MinLength(), 1.0);
    EXPECT_EQ(c.TLC(), gePoint3(0, 7, 9));  // top face, unlike the plan corner of geBox2
}

TEST(geBoxTest, MergeAndExpand) {
    geBox2 b(gePoint2(0, 0), gePoint2(1, 1));
    const geBox2 before = b;
    b.Merge(geBox2());  // an empty box adds nothing
    EXPECT_EQ(b, before);
    // The result takes the lower minimum and the higher maximum per axis: x runs from -1 to 1 and
    // y from 0 to 2, though neither box alone spans that.
    b.Merge(geBox2(gePoint2(-1, 0.5), gePoint2(0.5, 2)));
    EXPECT_EQ(b, geBox2(gePoint2(-1, 0), gePoint2(1, 2)));
    EXPECT_TRUE(b != before);

    geBox2 empty;
    // Expanding an unset box leaves it unset. Otherwise a box that never received a point would
    // turn into a real extent.
    empty.Expand(5);
    EXPECT_TRUE(empty.IsInvalid());
    EXPECT_EQ(empty.MaxX, DBL_MAX);

    b.Expand(0.5);
    EXPECT_EQ(b, geBox2(gePoint2(-1.5, -0.5), gePoint2(1.5, 2.5)));

    geBox3 b3(gePoint3(0, 0, 0), gePoint3(1, 1, 1));
    // A negative amount shrinks the box, and since both sides of an axis move, -0.25 takes 0.5 off
    // each length: 1 becomes 0.5.
    b3.Expand(-0.25);
    EXPECT_EQ(b3, geBox3(gePoint3(0.25, 0.25, 0.25), gePoint3(0.75, 0.75, 0.75)));
    b3.Merge(geBox3());
    EXPECT_EQ(b3.XLength(), 0.5);
}

TEST(geBoxTest, PointInsideIsStrictAndInsideOrOnInclusive) {
    const geBox2 b(gePoint2(0, 0), gePoint2(10, 5));
    struct Case {
        gePoint2 p;
        double tol;
        bool inside, insideOrOn;
    };
    // The tolerance moves the edges first and then the strict or inclusive comparison applies.
    // With 0.5 the right edge lies at 10.5, so the point (10.5, 2) is on it but not inside, while
    // (5, -1) is still below the lower edge at -0.5.
    const Case cases[] = {
        {{5, 2}, 0.0, true, true},
        {{10, 2}, 0.0, false, true},    // on the right edge
        {{0, 0}, 0.0, false, true},     // on a corner
        {{10, 2}, 1e-9, true, true},    // the tolerance widens the box
        {{10.5, 2}, 0.5, false, true},
        {{5, -1}, 0.5, false, false},
        {{5, 6}, 0.0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.IsInside(c.p, c.tol), c.inside) << c.p.x << "," << c.p.y << " tol " << c.tol;
        EXPECT_EQ(b.IsInsideOrOn(c.p, c.tol), c.insideOrOn) << c.p.x << "," << c.p.y << " tol " << c.tol;
    }

    const geBox3 b3(gePoint3(0, 0, 0), gePoint3(1, 1, 1));
    EXPECT_FALSE(b3.IsInside(gePoint3(0.5, 0.5, 1), 0));
    EXPECT_TRUE(b3.IsInsideOrOn(gePoint3(0.5, 0.5, 1), 0));
    EXPECT_FALSE(b3.IsInsideOrOn(gePoint3(0.5, 0.5, 1.1), 0));
}

TEST(geBoxTest, BoxWithinBoxIncludesEdges) {
    const geBox2 outer(gePoint2(0, 0), gePoint2(10, 10));
    // Box within box is inclusive, unlike the strict test for a point of the same name: a box is
    // inside itself.
    EXPECT_TRUE(outer.IsInside(outer));
    EXPECT_TRUE(outer.IsInside(geBox2(gePoint2(0, 2), gePoint2(10, 3))));
    EXPECT_FALSE(outer.IsInside(geBox2(gePoint2(-0.1, 2), gePoint2(5, 3))));
    EXPECT_FALSE(geBox2(gePoint2(1, 1), gePoint2(2, 2)).IsInside(outer));
}

TEST(geBoxTest, TouchingBoxesIntersectOnlyWhenTouchCounts) {
    const geBox2 a(gePoint2(0, 0), gePoint2(1, 1));
    struct Case {
        geBox2 other;
        double tol;
        bool touching, strict;
    };
    // The tolerance is applied before touching is judged. The box starting at 1.1 is 0.1 away, so
    // 0.2 makes a real overlap and even the strict form accepts it; -0.1 draws the shared edge at
    // x = 1 apart, so even the touching form refuses it.
    const Case cases[] = {
        {{{0.5, 0.5}, {2, 2}}, 0.0, true, true},     // overlap
        {{{1, 0}, {2, 1}}, 0.0, true, false},        // shared edge
        {{{1, 1}, {2, 2}}, 0.0, true, false},        // shared corner
        {{{1.1, 0}, {2, 1}}, 0.0, false, false},     // apart
        {{{1.1, 0}, {2, 1}}, 0.2, true, true},       // apart, but within the tolerance
        {{{1, 0}, {2, 1}}, -0.1, false, false},      // a negative tolerance pulls apart
        {{{-5, -5}, {5, 5}}, 0.0, true, true},       // encloses
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.Intersects(c.other, true, c.tol), c.touching) << c.other.MinX << " tol " << c.tol;
        EXPECT_EQ(a.Intersects(c.other, false, c.tol), c.strict) << c.other.MinX << " tol " << c.tol;
    }

    const geBox3 a3(gePoint3(0, 0, 0), gePoint3(1, 1, 1));
    // The boxes overlap fully in plan and share only the face z = 1, so the z axis alone decides
    // the result.
    const geBox3 onTop(gePoint3(0, 0, 1), gePoint3(1, 1, 2));
    EXPECT_TRUE(a3.Intersects(onTop, true, 0));
    EXPECT_FALSE(a3.Intersects(onTop, false, 0));
}

TEST(geBoxTest, Box3CornersAndPlanExtent) {
    const geBox3 b(gePoint3(0, 0, 0), gePoint3(1, 2, 3));
    const auto c = b.Corners();
    // The order is part of the contract: the bottom face anticlockwise from the minimum corner,
    // then the top face likewise, so corner i + 4 lies directly above corner i. The different
    // lengths 1, 2 and 3 would reveal swapped axes.
    const gePoint3 expected[8] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                                  {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], expected[i]) << i;

    EXPECT_EQ(b.XYBox(), geBox2(gePoint2(0, 0), gePoint2(1, 2)));
    // An unset box must give an unset plan box, not one with DBL_MAX as real coordinates.
    EXPECT_TRUE(geBox3().XYBox().IsInvalid());
}

// ---- free functions ------------------------------------------------------------

TEST(geFunctionsTest, SideOfPointOnLine) {
    struct Case {
        gePoint2 p, a, b;
        int side;
    };
    const Case cases[] = {
        {{0, 1}, {0, 0}, {1, 0}, 1},
        {{0, -1}, {0, 0}, {1, 0}, -1},
        {{5, 0}, {0, 0}, {1, 0}, 0},
        {{0, 1}, {1, 0}, {0, 0}, -1},                 // reversing the line swaps the sides
        // The threshold is absolute: a point far along the line with a tiny
        // cross product counts as on it...
        {{1e6, 5e-21}, {0, 0}, {1, 0}, 0},
        {{1e6, 9e-15}, {0, 0}, {1, 0}, 0},
        // ...and so does one off a very short line.
        {{0, 1e-3}, {0, 0}, {1e-12, 0}, 0},
        {{0, 2e-14}, {0, 0}, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SideOfPointOnLine(c.p, c.a, c.b), c.side) << c.p.x << "," << c.p.y;
        // Both predicates must agree with the signed result, so a point that counts as on the line
        // is neither left nor right of it.
        EXPECT_EQ(PointIsLeftOfLine(c.p, c.a, c.b), c.side == 1);
        EXPECT_EQ(PointIsRightOfLine(c.p, c.a, c.b), c.side == -1);
    }
}

TEST(geFunctionsTest, ProjectionOntoLine) {
    const gePoint2 a(1, 1), b(5, 1);
    struct Case {
        gePoint2 p;
        double clamped, unbounded;
    };
    // The line is 4 long and level, so the unbounded parameter is (x - 1) / 4. The point (9, 2)
    // gives 2, which the clamped form cuts to 1.
    const Case cases[] = {
        {{3, 4}, 0.5, 0.5},
        {{-1, 0}, 0.0, -0.5},
        {{9, 2}, 1.0, 2.0},
        {{1, 7}, 0.0, 0.0},
        {{5, -3}, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ClosestParameterOnLine(c.p, a, b), c.clamped);
        double t = -1;
        geVector2 v = PointOntoLineVector(c.p, a, b, false, &t);
        EXPECT_DOUBLE_EQ(t, c.clamped);
        // The vector leads from the point to its foot, not the other way, so adding it to the
        // point lands on the line. For (9, 2) it is (-4, -1) clamped and (0, -1) unbounded.
        EXPECT_EQ(c.p + v, ParameterPoint(a, b, c.clamped));
        v = PointOntoLineVector(c.p, a, b, true, &t);
        EXPECT_DOUBLE_EQ(t, c.unbounded);
        EXPECT_EQ(c.p + v, ParameterPoint(a, b, c.unbounded));
    }

    // A line of zero length: parameter 0, the vector to its one point.
    double t = -1;
    EXPECT_EQ(ClosestParameterOnLine(gePoint2(3, 3), a, a), 0.0);
    // Even the unbounded form must avoid dividing by the zero length. It returns a - p, here (1 -
    // 3, 1 - 3), and still writes the parameter.
    EXPECT_EQ(PointOntoLineVector(gePoint2(3, 3), a, a, true, &t), geVector2(-2, -2));
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(PointOntoLineVector(gePoint2(3, 3), a, a, false), geVector2(-2, -2));
}

TEST(geFunctionsTest, ClosestPointInSpace) {
    const gePoint3 a(0, 0, 0), b(2, 0, 0);
    EXPECT_EQ(ClosestPointOnSegment3D(a, b, gePoint3(1, 5, 5)), gePoint3(1, 0, 0));
    EXPECT_EQ(ClosestPointOnSegment3D(a, b, gePoint3(-1, 1, 0)), a);
    EXPECT_EQ(ClosestPointOnSegment3D(a, b, gePoint3(3, 1, 0)), b);
    EXPECT_EQ(ClosestPointOnSegment3D(a, a, gePoint3(3, 1, 0)), a);
    // The point-first form takes its arguments in another order: a swap would show here.
    EXPECT_EQ(ClosestPointOnSegment3(gePoint3(1.5, 5, 5), a, b), gePoint3(1.5, 0, 0));
    // The segment is given backwards here, so the point beyond a is clamped at the far end rather
    // than at the start.
    EXPECT_EQ(ClosestPointOnSegment3(gePoint3(-1, 0, 0), b, a), a);

    EXPECT_EQ(ClosestPointOnLine3D(a, b, gePoint3(3, 1, 7)), gePoint3(3, 0, 0));
    EXPECT_EQ(ClosestPointOnLine3D(a, b, gePoint3(-4, 1, 7)), gePoint3(-4, 0, 0));
    // Two equal points give no direction for an endless line, so the result is an unset point,
    // whereas the segment form returns the point itself. Callers have to test for this.
    EXPECT_TRUE(ClosestPointOnLine3D(b, b, gePoint3(3, 1, 0)).IsInvalid());
    // IsInvalid is already true when one coordinate is unset, so z is checked separately.
    EXPECT_EQ(ClosestPointOnLine3D(b, b, gePoint3(3, 1, 0)).z, DBL_MAX);

    EXPECT_EQ(MidPoint(a, gePoint3(2, 4, 6)), gePoint3(1, 2, 3));
    // The result is the squared distance: 4 + 9 + 36 = 49, not 7.
    EXPECT_EQ(DistBetweenPointsSq(gePoint3(1, 1, 1), gePoint3(3, 4, 7)), 49.0);
}

TEST(geFunctionsTest, AngleCCWBetweenMeasuresFromTheWayBack) {
    struct Case {
        geVector2 u, v;
        double angle;
    };
    // The angle runs anticlockwise from -u to v. For u = (1, 0) and v = (0, 1), -u points at 180
    // degrees and v at 90, and the difference of -90 wraps to 270.
    const Case cases[] = {
        {{1, 0}, {0, 1}, 1.5 * kPi},     // left turn: the way back to the way on is 270 degrees
        {{1, 0}, {0, -1}, 0.5 * kPi},    // right turn
        {{1, 0}, {1, 0}, kPi},           // straight on
        {{3, 4}, {3, 4}, kPi},
        {{1, 0}, {-1, 0}, 0.0},          // straight back
        {{1, 0}, {-1, 1}, 1.75 * kPi},
        {{0, 0}, {1, 1}, 0.0},           // undefined
        {{2, 2}, {0, 0}, 0.0},
        {{-0.0, 0}, {-0.0, -0.0}, 0.0},  // signed zeros must not give pi
    };
    for (const Case& c : cases) {
        const double a = AngleCCWBetween(c.u, c.v);
        EXPECT_NEAR(a, c.angle, 1e-15) << c.u.x << "," << c.u.y << " -> " << c.v.x << "," << c.v.y;
        // The range is half open: a full turn has to come out as 0, never as 2 pi.
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
}

// ---- planes --------------------------------------------------------------------

TEST(gePlaneTest, PlaneThroughThreePoints) {
    // Anticlockwise seen from +z: the normal points down.
    const gePlane p(gePoint3(0, 0, 2), gePoint3(1, 0, 2), gePoint3(0, 1, 2));
    // The edges from the first point are (1, 0, 0) and (0, 1, 0), whose cross product is +z, so
    // the constructor uses the opposite order. The distance is the normal dotted with a point of
    // the plane, -1 * 2 = -2.
    EXPECT_EQ(p.normal, geVector3(0, 0, -1));
    EXPECT_EQ(p.distance, -2.0);

    // Three points on one line fix no plane: the normal is left unset, but the distance is 0 and
    // so cannot be used to detect the failure.
    const gePlane q(gePoint3(0, 0, 0), gePoint3(2, 2, 2), gePoint3(3, 3, 3));
    EXPECT_TRUE(q.IsInvalid());
    EXPECT_EQ(q.normal.x, DBL_MAX);
    EXPECT_EQ(q.distance, 0.0);

    const gePlane r(geVector3(0, 1, 0), gePoint3(7, 3, -1));
    EXPECT_EQ(r.distance, 3.0);
}

TEST(gePlaneTest, RayIntersection) {
    const gePlane ground(geVector3(0, 0, 1), 1.0);  // z = 1
    double t = -1;
    // The parameter counts in lengths of the direction vector, which need not be a unit vector:
    // dropping 4 at 2 per step gives t = 2.
    EXPECT_TRUE(ground.RayParameter(gePoint3(0, 0, 5), geVector3(0, 0, -2), t));
    EXPECT_EQ(t, 2.0);

    gePoint3 hit(9, 9, 9);
    // The height falls from 5 to 1 at 1 per step, so t = 4 and x moves from 1 to 5.
    EXPECT_TRUE(ground.IntersectRay(gePoint3(1, 2, 5), geVector3(1, 0, -1), hit, false));
    EXPECT_EQ(hit, gePoint3(5, 2, 1));

    // Behind the origin only when allowed.
    hit = gePoint3(9, 9, 9);
    // The plane is met at t = -4. A refused hit must leave the output point alone, which the
    // preset 9s make visible.
    EXPECT_FALSE(ground.IntersectRay(gePoint3(1, 2, 5), geVector3(0, 0, 1), hit, false));
    EXPECT_EQ(hit, gePoint3(9, 9, 9));
    EXPECT_TRUE(ground.IntersectRay(gePoint3(1, 2, 5), geVector3(0, 0, 1), hit, true));
    EXPECT_EQ(hit, gePoint3(1, 2, 1));

    // Parallel rays miss, with t reset.
    t = -1;
    // The direction's component along the normal is 1e-15, not 0, yet it counts as parallel;
    // dividing by it would give a parameter of about -4e15.
    EXPECT_FALSE(ground.RayParameter(gePoint3(0, 0, 5), geVector3(1, 1, 1e-15), t));
    EXPECT_EQ(t, 0.0);
    // This origin lies in the plane itself, and a ray running along the plane still counts as a
    // miss, since no single point can be returned.
    EXPECT_FALSE(ground.IntersectRay(gePoint3(0, 0, 1), geVector3(1, 0, 0), hit, true));
}

}  // namespace

}  // namespace unity_geTypesTest
