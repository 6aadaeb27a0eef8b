/*
 * Checks the polyline that text stands on and the walker that moves along it by distance. A curve
 * holds points and a length for each segment; the walker starts at an origin on the curve, adds up
 * distances over the segments and reports a point shifted along the local normal. The later tests
 * cover transforming a curve and storing it, where the contour is the only data written after the
 * version.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geMatrix.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "txtBaseCurve.h"
#include "vdContour.h"

namespace unity_txtBaseCurveTest {

using tp::testing::ByteWriter;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// Needs at least two points, as the first segment is made from them without a check; the loop adds
// the rest.
std::unique_ptr<vdContour> Polyline(std::initializer_list<gePoint2> points) {
    auto c = std::make_unique<vdContour>(-1, 0.001);
    const gePoint2* p = points.begin();
    c->AppendLine(p[0], p[1]);
    for (std::size_t i = 2; i < points.size(); ++i) c->LineTo(p[i]);
    return c;
}

void ExpectPoint(const gePoint2& actual, double x, double y) {
    EXPECT_NEAR(actual.x, x, 1e-9);
    EXPECT_NEAR(actual.y, y, 1e-9);
}

}  // namespace

TEST(TxtBaseCurve, StraightLineHasOneSegmentAndAWalkerStandsAtItsMiddleOffsetAlongTheNormal) {
    txtBaseCurve curve({0, 0}, {3000, 0});
    ASSERT_TRUE(curve.IsUsable());
    ASSERT_EQ(curve.GetPoints().size(), 2u);
    EXPECT_DOUBLE_EQ(curve.GetLength(), 3000.0);
    txtCurveWalker w;
    w.Start(&curve, 5.0, txtCurveWalker::kMiddle);
    ExpectPoint(w.GetPoint(), 1500, 5);
    // The normal is the direction turned a quarter to the left, so a positive offset lies above a
    // line running right and below the reversed one.
    ExpectPoint(gePoint2(w.GetNormal()), 0, 1);
    ExpectPoint(curve.GetMidPoint(), 1500, 0);

    txtBaseCurve reversed({3000, 0}, {0, 0});
    w.Start(&reversed, 5.0, txtCurveWalker::kMiddle);
    ExpectPoint(gePoint2(w.GetNormal()), 0, -1);
    ExpectPoint(w.GetPoint(), 1500, -5);
}

TEST(TxtBaseCurve, WalkerEdgeCases) {
    txtBaseCurve line({0, 0}, {3000, 0});
    txtBaseCurve hundred({0, 0}, {100, 0});
    struct Case {
        const char* name;
        const txtBaseCurve* curve;
        double from;
        double step;
        bool wrap;
        bool ok;
        double distance;
    };
    // Each row goes to "from" first and then takes the step. Wrapping works by the remainder: 3100
    // - 3000 = 100, 5 - 10 + 100 = 95, and 50 past a whole number of laps is 50 in either
    // direction. A failed step stops at the nearer end, or stays put when it is not a finite
    // number.
    const Case cases[] = {
        {"past the end without wrapping stops there", &line, 0, 3100, false, false, 3000},
        {"past the end with wrapping comes round", &line, 0, 3100, true, true, 100},
        {"before the start without wrapping stops there", &hundred, 5, -10, false, false, 0},
        {"before the start with wrapping comes round", &hundred, 5, -10, true, true, 95},
        {"a step of 0 succeeds in place", &hundred, 40, 0, false, true, 40},
        {"a huge wrapped step is reduced at once", &hundred, 0, 1e15 + 50, true, true, 50},
        {"a huge backward wrapped step too", &hundred, 0, -(1e15 + 50), true, true, 50},
        {"a NaN step fails without moving", &hundred, 40, std::nan(""), true, false, 40},
        {"an infinite step fails without moving", &hundred, 40, INFINITY, true, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        txtCurveWalker w;
        w.Start(c.curve, 0.0, txtCurveWalker::kStart);
        w.Advance(c.from, false);
        EXPECT_EQ(w.Advance(c.step, c.wrap), c.ok);
        EXPECT_NEAR(w.GetDistance(), c.distance, 1e-9);
        // The test curves run along the x axis from 0 without an offset, so x equals the distance.
        EXPECT_NEAR(w.GetPoint().x, c.distance, 1e-9);
    }
}

TEST(TxtBaseCurve, WalkerFollowsACornerForwardsAndBackwards) {
    auto contour = Polyline({{0, 0}, {10, 0}, {10, 10}});
    txtBaseCurve curve(contour.get());
    ASSERT_EQ(curve.GetSegmentCount(), 2);
    txtCurveWalker w;
    w.Start(&curve, 1.0, txtCurveWalker::kStart);
    // 15 is the whole first leg of 10 and 5 up the second, giving (10, 5), which the offset of 1
    // moves to (9, 5).
    EXPECT_TRUE(w.Advance(15, false));
    EXPECT_EQ(w.GetSegment(), 1);
    ExpectPoint(w.GetPoint(), 9, 5);  // the normal of the upward leg is (-1, 0)
    EXPECT_TRUE(w.Advance(-10, false));
    EXPECT_EQ(w.GetSegment(), 0);
    ExpectPoint(w.GetPoint(), 5, 1);
    // 2 back from the end at 20 is 18, or (10, 8) before the offset.
    EXPECT_TRUE(w.MoveTo(-2, txtCurveWalker::kEnd));
    ExpectPoint(w.GetPoint(), 9, 8);
    // 7 is not one of the origins, so the call is refused and the walker stays where it was.
    EXPECT_FALSE(w.MoveTo(0, 7));
    ExpectPoint(w.GetPoint(), 9, 8);
}

TEST(TxtBaseCurve, CollapsedSegmentsKeepAWalkableLength) {
    txtBaseCurve curve({0, 0}, {10, 0});
    // Maps both points onto the origin, so the real length of the segment is 0.
    curve.Transform(ScalingMatrix2D(geVector2{0.0, 0.0}));
    ASSERT_EQ(curve.GetSegmentCount(), 1);
    // The floor keeps lengths above 0 for the walker, which still gives a unit normal although the
    // points have no direction left.
    EXPECT_EQ(curve.GetSegmentLengths()[0], txtBaseCurve::kMinSegmentLength);
    txtCurveWalker w;
    w.Start(&curve, 0.0, txtCurveWalker::kStart);
    ExpectPoint(gePoint2(w.GetNormal()), 0, 1);
}

TEST(TxtBaseCurve, TransformMapsThePolylineWithoutRebuildingIt) {
    txtBaseCurve curve({0, 0}, {10, 0});
    curve.Transform(RotationMatrix2D({0, 0}, 90.0));
    ExpectPoint(curve.GetEndPoint(), 0, 10);
    EXPECT_NEAR(curve.GetLength(), 10.0, 1e-12);
    // The contour must be mapped along with the points, since it is what gets stored.
    ExpectPoint(curve.GetContour()->EndPoint2D(), 0, 10);
}

TEST(TxtBaseCurve, StoredFormAndRefusedVersion) {
    txtBaseCurve empty;
    // Without a contour a null object is written, which is the 16-bit 0.
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { empty.Serialize(ar); }), ByteWriter().i32(1).u16(0).b);

    txtBaseCurve curve({1, 2}, {11, 2});
    // The contour is stored by itself first, so the expected bytes do not depend on knowing its
    // format.
    const auto contourBytes = StoreBytes([&](arArchive& ar) { ar.WriteObject(curve.GetContour()); });
    ByteWriter expected;
    expected.i32(1).raw(contourBytes.data(), contourBytes.size());
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { curve.Serialize(ar); }), expected.b);

    txtBaseCurve read;
    ASSERT_TRUE(tp::testing::LoadAll(expected.b, [&](arArchive& ar) { read.Serialize(ar); }));
    ASSERT_TRUE(read.IsUsable());
    // No length is stored, so it has to be worked out from the contour on loading.
    EXPECT_DOUBLE_EQ(read.GetLength(), 10.0);

    EXPECT_EQ(LoadError(ByteWriter().i32(2).u16(0).b, [&](arArchive& ar) { read.Serialize(ar); }),
              "txtBaseCurve::Serialize - wrong version");
}

}  // namespace unity_txtBaseCurveTest
