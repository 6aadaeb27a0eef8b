/*
 * Checks that IsCircleContour and IsEllipseContour judge a contour by its spans as well as its
 * outline: four quarter arcs make a circle, four cubic quarters an ellipse. Small builders produce
 * exact shapes and slightly disturbed ones, and a table puts each through both functions. A
 * separate test covers a closed contour of quarter-bulged arcs that is still no circle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geTestShapes.h"
#include "vdContour.h"
#include "vdShapeRecognition.h"

namespace unity_vdShapeRecognitionTest {

namespace {
// Bulge of a quarter arc: the tangent of a quarter of its 90 degree angle, tan(22.5°), which
// equals the square root of 2 minus 1.
constexpr double kQuarter = 0.41421356237309515;

// A circle of four anticlockwise quarter arcs starting at its right point;
// bulgeError is added to the last arc's bulge.
std::unique_ptr<vdContour> QuarterCircle(gePoint2 c, double r, double bulgeError = 0.0) {
    auto contour = std::make_unique<vdContour>(0.001);
    const gePoint2 p[4] = {{c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, {c.x, c.y - r}};
    for (int i = 0; i < 4; ++i) {
        // The modulo joins p[3] back to p[0] with identical coordinates, so the contour closes
        // exactly.
        const gePoint2 a = p[i], b = p[(i + 1) % 4];
        EXPECT_TRUE(contour->AppendArc(a, b, kQuarter + (i == 3 ? bulgeError : 0.0)));
    }
    return contour;
}

// The drawing form's ellipse: w by h with its lower-left corner at (x, y),
// four cubic quarters from the top point anticlockwise. handleShift moves the
// first span's first handle along x.
std::unique_ptr<vdContour> FormEllipse(double x, double y, double w, double h, double handleShift = 0.0) {
    auto contour = std::make_unique<vdContour>(0.001);
    const gePoint2 c{x + w / 2, y + h / 2};
    const gePoint2 T{c.x, c.y + h / 2}, L{c.x - w / 2, c.y}, B{c.x, c.y - h / 2}, R{c.x + w / 2, c.y};
    // The factor multiplies the full width and height, not the half axes.
    const double u = kEllipseHandleFactor * w, v = kEllipseHandleFactor * h;
    // The shift moves the handle along the horizontal tangent at T, so the join stays smooth and
    // only the handle's length is wrong.
    EXPECT_TRUE(contour->AppendBezier(T, L, {T.x - u + handleShift, T.y}, {L.x, L.y + v}));
    EXPECT_TRUE(contour->AppendBezier(L, B, {L.x, L.y - v}, {B.x - u, B.y}));
    EXPECT_TRUE(contour->AppendBezier(B, R, {B.x + u, B.y}, {R.x, R.y - v}));
    EXPECT_TRUE(contour->AppendBezier(R, T, {R.x, R.y + v}, {T.x + u, T.y}));
    return contour;
}

std::unique_ptr<vdContour> Polygon(gePoint2 c, double r, int sides) {
    std::vector<gePoint2> pts;
    for (int i = 0; i < sides; ++i) {
        const double a = 2.0 * std::numbers::pi * i / sides;
        // The first point is not repeated at the end; the loop stops one step short of the full
        // turn.
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return tp::testing::MakeRing(pts);
}
}  // namespace

TEST(vdShapeRecognitionTest, CirclesAndEllipsesAreToldApart) {
    // The unique_ptr makes a Case movable but not copyable, so the cases are pushed one by one; a
    // braced list would have to copy them.
    struct Case {
        const char* name;
        std::unique_ptr<vdContour> contour;
        bool circle, ellipse;
    };
    std::vector<Case> cases;
    cases.push_back({"four quarter arcs", QuarterCircle({3, -2}, 5), true, false});
    auto clockwise = QuarterCircle({0, 0}, 5);
    EXPECT_TRUE(clockwise->Reverse());
    cases.push_back({"clockwise arcs", std::move(clockwise), true, false});
    auto clockwiseEllipse = FormEllipse(0, 0, 30, 12);
    EXPECT_TRUE(clockwiseEllipse->Reverse());
    cases.push_back({"clockwise ellipse", std::move(clockwiseEllipse), false, true});
    // This case and the next lie on either side of the tolerance. Only the last arc's bulge
    // differs, as the end points stay on the circle.
    cases.push_back({"bulge within 0.001", QuarterCircle({0, 0}, 5, 0.0009), true, false});
    cases.push_back({"bulge 0.002 off", QuarterCircle({0, 0}, 5, 0.002), false, false});
    // Every corner lies on the circle, but the spans are straight.
    cases.push_back({"polygonised circle", Polygon({0, 0}, 5, 64), false, false});
    cases.push_back({"square", tp::testing::MakeSquare(0, 0, 5), false, false});
    // Equal width and height do not make it a circle here, because its spans are cubics and not
    // arcs.
    cases.push_back({"circle as ellipse", FormEllipse(0, 0, 10, 10), false, true});
    cases.push_back({"ellipse", FormEllipse(-4, 7, 30, 12), false, true});
    cases.push_back({"moved handle", FormEllipse(0, 0, 30, 12, 0.5), false, false});
    cases.push_back({"empty", std::make_unique<vdContour>(0.001), false, false});
    // Three quarters of a circle: open, so neither.
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendArc(gePoint2{5, 0}, gePoint2{0, 5}, kQuarter);
    open->AppendArc(gePoint2{0, 5}, gePoint2{-5, 0}, kQuarter);
    open->AppendArc(gePoint2{-5, 0}, gePoint2{0, -5}, kQuarter);
    cases.push_back({"open arcs", std::move(open), false, false});
    for (const Case& c : cases) {
        EXPECT_EQ(IsCircleContour(c.contour.get()), c.circle) << c.name;
        EXPECT_EQ(IsEllipseContour(c.contour.get()), c.ellipse) << c.name;
    }
    // Both functions accept a null contour and answer false.
    EXPECT_FALSE(IsCircleContour(nullptr));
    EXPECT_FALSE(IsEllipseContour(nullptr));
}

TEST(vdShapeRecognitionTest, CircleNeedsEqualDiagonalsAndSides) {
    // Quarter-bulged arcs between the corners of a 10 x 6 rectangle's sides
    // (a rhombus): equal bulges, unequal diagonals.
    auto rhombus = std::make_unique<vdContour>(0.001);
    // The diagonals are 10 and 6, yet all four sides are equal, the square root of 25 + 9 or about
    // 5.83, so comparing sides alone would not reject it.
    const gePoint2 p[4] = {{5, 0}, {0, 3}, {-5, 0}, {0, -3}};
    for (int i = 0; i < 4; ++i)
        rhombus->AppendArc(p[i], p[(i + 1) % 4], kQuarter);
    // Rules out an open contour as the reason for the rejection below.
    ASSERT_TRUE(rhombus->IsClosed());
    EXPECT_FALSE(IsCircleContour(rhombus.get()));
}

}  // namespace unity_vdShapeRecognitionTest
