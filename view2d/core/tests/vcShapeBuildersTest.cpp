// The drawing forms' shape builders and recognisers: exact cases, areas and
// radial errors judged by Shapely and numpy, and which test accepts which shape.
#include "vcShapeBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tpTestSupport.h"
#include "vcCadContour.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"

namespace unity_vcShapeBuildersTest {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The span is dereferenced unchecked, so i must be below the contour's span count.
gePoint2 Start(const vdContour& c, int i) { return c.GetSpanAt(i)->StartPoint2D(); }

// Each axis is held to the tolerance separately, and a miss does not end the test.
void ExpectPoint(const gePoint2& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// The spans as text for the Python oracle: L/A/B lines after an S header.
void WriteSpans(std::ostringstream& out, const char* name, double expected, const vdContour& c) {
    // Seventeen significant digits carry a double through text unchanged. The default six would
    // add rounding larger than the 1e-6 area bound. The oracle splits lines at white space, so a
    // name must not contain any.
    out.precision(17);
    out << "S " << name << ' ' << expected << '\n';
    for (int i = 0; i < c.Count(); ++i) {
        const vdSpan* s = c.GetSpanAt(i);
        const gePoint2 a = s->StartPoint2D(), b = s->EndPoint2D();
        // The oracle turns the bulge into the swept angle as 4 atan(bulge), so its sign carries
        // the direction of the arc.
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(s)) {
            out << "A " << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << ' ' << arc->Bulge() << '\n';
        } else if (const auto* bz = dynamic_cast<const vdBezierSpan*>(s)) {
            // The end point comes before the control points because the oracle reads the first
            // four numbers of every span kind as its two ends, and the controls from the next
            // four.
            out << "B " << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << ' ' << bz->ControlPoint1().x << ' '
                << bz->ControlPoint1().y << ' ' << bz->ControlPoint2().x << ' ' << bz->ControlPoint2().y << '\n';
        } else {
            // Any span that is neither an arc nor a Bézier is written as straight. The oracle
            // keeps only the start of such a line and relies on the next span, or the closing of
            // the polygon, for its end.
            out << "L " << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << '\n';
        }
    }
}

// Samples arcs from their bulge and Béziers from their control points (its own
// geometry, not ours), then prints per shape: name, Shapely's area over the
// expected area minus one, and for ellipses the largest radial error.
constexpr const char* kOracle = R"PY(
import sys, math
import numpy as np
from shapely.geometry import Polygon
shapes = []
for line in sys.stdin:
    t = line.split()
    if not t: continue
    if t[0] == 'S': shapes.append((t[1], float(t[2]), [])); continue
    shapes[-1][2].append((t[0], [float(v) for v in t[1:]]))
N = 2000
for name, expected, spans in shapes:
    pts = []
    for kind, v in spans:
        x0, y0, x1, y1 = v[:4]
        if kind == 'L':
            pts.append((x0, y0))
        elif kind == 'A':
            theta = 4 * math.atan(v[4])
            c = math.hypot(x1 - x0, y1 - y0)
            nx, ny = -(y1 - y0) / c, (x1 - x0) / c
            d = (c / 2) / math.tan(theta / 2)
            cx, cy = (x0 + x1) / 2 + nx * d, (y0 + y1) / 2 + ny * d
            r, a0 = math.hypot(x0 - cx, y0 - cy), math.atan2(y0 - cy, x0 - cx)
            for k in range(N):
                a = a0 + theta * k / N
                pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        else:
            p = np.array([[x0, y0], [v[4], v[5]], [v[6], v[7]], [x1, y1]])
            for s in np.linspace(0, 1, N, endpoint=False):
                w = np.array([(1 - s) ** 3, 3 * s * (1 - s) ** 2, 3 * s * s * (1 - s), s ** 3])
                pts.append(tuple(w @ p))
    poly = Polygon(pts)
    radial = 0.0
    if name.startswith('ellipse'):
        a = np.array(pts)
        lo, hi = a.min(axis=0), a.max(axis=0)
        c, h = (lo + hi) / 2, (hi - lo) / 2
        radial = float(np.max(np.abs(np.hypot((a[:, 0] - c[0]) / h[0], (a[:, 1] - c[1]) / h[1]) - 1)))
    print(name, poly.area / expected - 1, radial, 1 if poly.exterior.is_ccw else 0)
)PY";

// The reference points into the object, so a temporary may be passed only where the contour is
// used within the same full expression, as in the WriteSpans calls. A null pointer is not caught
// here; tests that keep the object assert it first.
const vdContour& C(const std::unique_ptr<vcCadContour>& o) { return *o->GetContour(); }
// For builders that return another object type with a GetContour. Where both overloads fit, the
// language prefers the plain function above.
template <class T>
const vdContour& C(const std::unique_ptr<T>& o) {
    return *o->GetContour();
}

}  // namespace

// With anchor 4 at the origin, a 100 x 50 rectangle has its lower left at (-50, -25). Radius 10
// moves the start up to (-50, -15), and the first arc ends at (-40, -25). Four sides and four
// corner arcs make 8 spans; square corners leave 4.
TEST(ShapeBuilders, RectangleCornersTable) {
    struct Case {
        double radius;
        int spans;
        // A bulge of 0 marks a square-cornered case, for which no arc is looked for.
        double startX, startY, bulge;
    } cases[] = {
        {10, 8, -50, -15, kQuarterArcBulge},
        {30, 4, -50, -25, 0},  // radius above half the height: square
        {-10, 8, -50, -15, -0.41421356237309515},
        {60, 4, -50, -25, 0},  // above half the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const gePoint2 ll = LowerLeftFromAnchor(4, {0, 0}, 100, 50);
        auto r = CreateRectanglePolyline(100, 50, ll, c.radius);
        ASSERT_TRUE(r);
        const vdContour& k = C(r);
        ASSERT_EQ(k.Count(), c.spans);
        EXPECT_TRUE(k.IsClosed());
        // Inverted corners turn the other way, but the outline as a whole must still run
        // anticlockwise.
        EXPECT_TRUE(k.IsAntiClockwise());
        ExpectPoint(k.StartPoint2D(), c.startX, c.startY);
        if (c.bulge != 0) {
            const auto* arc = dynamic_cast<const vdArcSpan*>(k.GetFirstSpan());
            ASSERT_NE(arc, nullptr);
            // Compared exactly: the quarter arc's bulge, tan(22.5 degrees), has to be the same
            // double and not merely close to it.
            EXPECT_EQ(arc->Bulge(), c.bulge);
            // Rounded and inverted corners share these end points, so only the sign of the bulge
            // tells them apart.
            ExpectPoint(arc->EndPoint2D(), -40, -25);
        }
        // A value no case expects, so a recogniser that returns true without writing the radius
        // fails the next check.
        double signedRadius = 99;
        EXPECT_TRUE(IsRectangleContour(k, &signedRadius));
        // The recogniser reports the radius that was built, not the one asked for: 10 and -10 come
        // back with their sign, while 30 and 60 come back as 0.
        EXPECT_NEAR(signedRadius, c.spans == 8 ? c.radius : 0.0, 1e-9);
    }
}

TEST(ShapeBuilders, EllipsePolygonAndStarPoints) {
    // Anchor 3 is the lower left corner, so the ellipse fills (5, 5) to (25, 15) and starts at its
    // top, (15, 15).
    auto e = CreateEllipseContour(20, 10, LowerLeftFromAnchor(3, {5, 5}, 20, 10));
    ASSERT_TRUE(e);
    ASSERT_EQ(C(e).Count(), 4);
    ExpectPoint(C(e).StartPoint2D(), 15, 15);
    const auto* first = dynamic_cast<const vdBezierSpan*>(C(e).GetFirstSpan());
    ASSERT_NE(first, nullptr);
    // The usual quarter-ellipse handle is 0.5522847498 of the semi-axis: 5.5228 for the horizontal
    // 10 and 2.7614 for the vertical 5. The first span runs left from the top to (5, 10), so its
    // second control point stands above that end.
    EXPECT_NEAR(15 - first->ControlPoint1().x, 5.522847498, 1e-9);
    EXPECT_NEAR(first->ControlPoint2().y - 10, 2.761423749, 1e-9);

    auto square = CreatePolygonObject({0, 0}, 10, 4);
    ASSERT_TRUE(square);
    const double h = 10 * std::sqrt(0.5);
    const double corners[4][2] = {{h, -h}, {h, h}, {-h, h}, {-h, -h}};  // -45, 45, 135, 225 degrees
    for (int i = 0; i < 4; ++i) ExpectPoint(Start(C(square), i), corners[i][0], corners[i][1]);
    EXPECT_NEAR(Start(C(square), 3).y, Start(C(square), 0).y, 1e-12);  // horizontal bottom

    // Corners are 72 degrees apart and start at -54, which puts corner 2 at 90 and corner 4 at
    // 234. Corners 0 and 4 therefore share a height and form the flat base.
    auto pentagon = CreatePolygonObject({0, 0}, 10, 5);
    ASSERT_TRUE(pentagon);
    ASSERT_EQ(C(pentagon).Count(), 5);
    ExpectPoint(Start(C(pentagon), 2), 0, 10);  // the apex, at 90 degrees
    EXPECT_NEAR(Start(C(pentagon), 0).y, Start(C(pentagon), 4).y, 1e-12);

    // Five points give ten vertices, 36 degrees apart, alternating between the radii. The first
    // lies on the inner radius at 54 degrees and the second on the outer one at 90, so a point
    // faces up.
    auto star = CreateStarObject({0, 0}, 10, 5, 5);
    ASSERT_TRUE(star);
    ASSERT_EQ(C(star).Count(), 10);
    ExpectPoint(C(star).StartPoint2D(), 5 * std::cos(54 * kPi / 180), 5 * std::sin(54 * kPi / 180));
    ExpectPoint(C(star).GetFirstSpan()->EndPoint2D(), 0, 10);
    EXPECT_TRUE(C(star).IsClosed());
}

// A refusal is a null object. NaN needs its own cases because every ordered comparison with it is
// false, so a test such as "size <= 0" alone would let it pass.
TEST(ShapeBuilders, RefuseBadInputAndHugeCounts) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    gePoint2 invalid;
    invalid.SetInvalid();
    EXPECT_FALSE(CreateCircleContour(0, {0, 0}));
    EXPECT_FALSE(CreateCircleContour(nan, {0, 0}));
    EXPECT_FALSE(CreateCircleContour(2, {inf, 0}));
    EXPECT_FALSE(CreateCircleContour(2, invalid));
    EXPECT_FALSE(CreateRectanglePolyline(-1, 5, {0, 0}, 0));
    EXPECT_FALSE(CreateRectanglePolyline(5, 5, {nan, 0}, 0));
    EXPECT_FALSE(CreateRectanglePolyline(5, 5, {0, 0}, nan));
    EXPECT_FALSE(CreateEllipseContour(5, inf, {0, 0}));
    EXPECT_FALSE(CreatePolygonObject({0, 0}, nan, 5));
    EXPECT_FALSE(CreatePolygonObject({0, 0}, 5, 2));
    EXPECT_FALSE(CreateStarObject({0, 0}, 5, 5, 5));  // inner not smaller
    EXPECT_FALSE(CreateStarObject({0, nan}, 5, 2, 5));
    // A typed billion would build a billion spans: refused above the cap.
    EXPECT_FALSE(CreatePolygonObject({0, 0}, 5, 1000000000));
    EXPECT_FALSE(CreateStarObject({0, 0}, 5, 2, kMaxShapeCount + 1));
    // The cap is inclusive: exactly kMaxShapeCount sides are built, while one more was refused for
    // the star.
    auto most = CreatePolygonObject({0, 0}, 5, kMaxShapeCount);
    ASSERT_TRUE(most);
    EXPECT_EQ(C(most).Count(), kMaxShapeCount);
}

TEST(ShapeBuilders, AreasAndEllipseRadiiAgreeWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::ostringstream in;
    const double w = 100, h = 50, r = 10;
    // Each rounded corner loses a square of side r less a quarter disc, together (4 - pi) r^2:
    // 5000 - 85.84 = 4914.16.
    WriteSpans(in, "rounded", w * h - (4 - kPi) * r * r, C(CreateRectanglePolyline(w, h, {-3, 7}, r)));
    // Each inverted corner loses a whole quarter disc, together one disc: 5000 - 314.16 = 4685.84.
    WriteSpans(in, "inverted", w * h - kPi * r * r, C(CreateRectanglePolyline(w, h, {-3, 7}, -r)));
    // The builder takes a diameter: 10 gives radius 5 and area 25 pi.
    WriteSpans(in, "circle", kPi * 25, C(CreateCircleContour(10, {4, -2})));
    for (int n : {3, 5, 8, 17}) {
        const std::string name = "polygon" + std::to_string(n);
        // A polygon is n triangles with two sides of 7 and the angle 2 pi / n between them. For n
        // = 3 that is 3 * 49 * 0.8660 / 2 = 63.65.
        WriteSpans(in, name.c_str(), n * 49 * std::sin(2 * kPi / n) / 2, C(CreatePolygonObject({1, 2}, 7, n)));
    }
    // 2n triangles of sides R and ri meeting at pi/n.
    WriteSpans(in, "star", 7 * 10 * 4 * std::sin(kPi / 7), C(CreateStarObject({-5, 5}, 10, 4, 7)));
    // Width and height are full sizes, so the semi-axes are 20 and 5. The names of both ellipses
    // must begin with "ellipse": the oracle and the loop below choose the radial check by that
    // prefix.
    WriteSpans(in, "ellipse", kPi * 20 * 5, C(CreateEllipseContour(40, 10, {0, 0})));
    WriteSpans(in, "ellipse_round", kPi * 9, C(CreateEllipseContour(6, 6, {-8, 2})));
    const tp::testing::ProcessResult res = tp::testing::RunPython(kOracle, in.str());
    ASSERT_EQ(res.exitCode, 0) << res.out;
    std::istringstream out(res.out);
    std::string name;
    double areaError = 0, radial = 0;
    int ccw = 0, count = 0;
    // Reads four fields per shape. A line that does not parse ends the loop without a failure,
    // which the count after it turns into one.
    while (out >> name >> areaError >> radial >> ccw) {
        SCOPED_TRACE(name);
        ++count;
        EXPECT_EQ(ccw, 1);
        if (name.rfind("ellipse", 0) == 0) {
            EXPECT_LT(radial, 3e-4);  // the four-Bézier ellipse within 0.03 %
            EXPECT_LT(std::fabs(areaError), 1e-3);
        } else {
            // These shapes have only lines and arcs. A quarter arc sampled as 2000 chords loses
            // about 1e-7 of its sector's area, which leaves room under this bound.
            EXPECT_LT(std::fabs(areaError), 1e-6);
        }
    }
    // Three rectangles and circles, four polygons, one star and two ellipses.
    EXPECT_EQ(count, 10);
}

TEST(ShapeRecognisers, EachShapeIsTakenByItsOwnTestOnly) {
    struct Shape {
        const char* name;
        std::unique_ptr<vcCadContour> object;
        // One expected answer per recogniser, in the order in which the loop asks them. Each row
        // has a single true, so a recogniser that also accepts a neighbouring shape fails.
        bool circle, ellipse, rectangle, polygon, star;
    };
    // A plain array, because the unique_ptr makes Shape move-only and a std::vector cannot be
    // filled from a braced list of such values.
    Shape shapes[] = {
        {"circle", CreateCircleContour(8, {3, 3}), true, false, false, false, false},
        {"ellipse", CreateEllipseContour(20, 10, {5, 5}), false, true, false, false, false},
        {"rectangle", CreateRectanglePolyline(30, 10, {-5, 1}, 0), false, false, true, false, false},
        {"rounded", CreateRectanglePolyline(30, 10, {-5, 1}, 2), false, false, true, false, false},
        {"inverted", CreateRectanglePolyline(30, 10, {-5, 1}, -2), false, false, true, false, false},
        {"hexagon", CreatePolygonObject({2, 2}, 6, 6), false, false, false, true, false},
        {"star", CreateStarObject({2, 2}, 6, 3, 5), false, false, false, false, true},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.object);
        const vdContour& k = *s.object->GetContour();
        EXPECT_EQ(IsCircleObject(s.object.get()), s.circle);
        EXPECT_EQ(IsEllipseContour(k), s.ellipse);
        // The radius output is optional; null asks only for the verdict. The polygon and star
        // tests take nulls in the same way.
        EXPECT_EQ(IsRectangleContour(k, nullptr), s.rectangle);
        EXPECT_EQ(IsPolygonObject(s.object.get(), nullptr, nullptr, nullptr), s.polygon);
        EXPECT_EQ(IsStarObject(s.object.get(), nullptr, nullptr, nullptr, nullptr), s.star);
    }
    // A round ellipse counts as a circle.
    auto roundEllipse = CreateEllipseContour(10, 10, {0, 0});
    // Equal width and height are the exception to the table above. Whether the ellipse test
    // accepts this shape too is left open here.
    EXPECT_TRUE(IsCircleObject(roundEllipse.get()));
}

TEST(ShapeRecognisers, RefusedLookalikesAndAHexagonDrawnElsewhere) {
    // The closing side is added after the loop, so callers list each corner once and do not repeat
    // the first. At least one point is needed, since the close reads the contour's start.
    auto closedLines = [](std::initializer_list<gePoint2> pts) {
        auto c = std::make_unique<vdContour>(-1, 0.001);
        bool first = true;
        for (const gePoint2& p : pts) {
            if (first) c->AppendPoint(p);
            else c->LineTo(p);
            first = false;
        }
        c->LineTo(c->StartPoint2D());
        return std::make_unique<vcCadContour>(std::move(c));
    };
    // Rotated by 30 degrees: equal diagonals but no horizontal side.
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    auto rotated = closedLines({{0, 0}, {20 * c30, 20 * s30}, {20 * c30 - 10 * s30, 20 * s30 + 10 * c30}, {-10 * s30, 10 * c30}});
    EXPECT_FALSE(IsRectangleContour(*rotated->GetContour(), nullptr));
    // The corners lie on the axes and the sides at 45 degrees. Equal sides and right angles are
    // not enough for the rectangle test, which also wants the sides level.
    auto slantedSquare = closedLines({{0, -5}, {5, 0}, {0, 5}, {-5, 0}});
    EXPECT_FALSE(IsRectangleContour(*slantedSquare->GetContour(), nullptr));
    EXPECT_TRUE(IsPolygonObject(slantedSquare.get(), nullptr, nullptr, nullptr));  // it is a regular polygon
    // A star whose inner radius equals its outer one is a polygon, not a star.
    auto hexagon = CreatePolygonObject({0, 0}, 5, 6);
    EXPECT_FALSE(IsStarObject(hexagon.get(), nullptr, nullptr, nullptr, nullptr));
    // A hexagon at its own angle and place.
    std::vector<gePoint2> pts;
    // An offset of 17 degrees puts no corner where the polygon builder would, and the centre is
    // off the origin, so the recogniser has to derive centre and radius from the corners.
    for (int i = 0; i < 6; ++i) {
        const double a = (17 + 60 * i) * kPi / 180;
        pts.push_back({30 + 7 * std::cos(a), -12 + 7 * std::sin(a)});
    }
    auto elsewhere = closedLines({pts[0], pts[1], pts[2], pts[3], pts[4], pts[5]});
    gePoint2 centre;
    double radius = 0;
    int sides = 0;
    // Fatal, because the three outputs are only worth comparing once the shape has been
    // recognised.
    ASSERT_TRUE(IsPolygonObject(elsewhere.get(), &centre, &radius, &sides));
    ExpectPoint(centre, 30, -12, 1e-9);
    EXPECT_NEAR(radius, 7, 1e-9);
    EXPECT_EQ(sides, 6);
    // Four quarter arcs whose start points are no square are no circle.
    auto c = std::make_unique<vdContour>(-1, 0.001);
    // The start points form a rhombus with diagonals 24 and 20. Its four sides are equal, about
    // 15.62, and every bulge is a quarter arc's, so neither of those alone may decide that a
    // contour is a circle.
    c->AppendPoint(0, 10);
    c->ArcTo(gePoint2{-12, 0}, kQuarterArcBulge);
    c->ArcTo(gePoint2{0, -10}, kQuarterArcBulge);
    c->ArcTo(gePoint2{12, 0}, kQuarterArcBulge);
    c->ArcTo(gePoint2{0, 10}, kQuarterArcBulge);
    EXPECT_FALSE(IsCircleContour(*c));
}

// Indices 0 to 3 go clockwise from the top left corner and 4 is the centre. The box is 6 x 8, so
// its centre is (1, 5).
TEST(ShapeAnchors, PointsCornersAndGridDifferences) {
    const geBox2 box({-2, 1}, {4, 9});
    struct Case {
        int index;
        gePoint2 point, lowerLeft;
    } cases[] = {
        {0, {-2, 9}, {-2, 1}}, {1, {4, 9}, {-2, 1}}, {2, {4, 1}, {-2, 1}}, {3, {-2, 1}, {-2, 1}}, {4, {1, 5}, {-2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const gePoint2 a = AnchorPoint(box, c.index);
        ExpectPoint(a, c.point.x, c.point.y);
        // The two functions must undo each other: whichever anchor is taken, its point and the
        // size lead back to the box's lower left.
        ExpectPoint(LowerLeftFromAnchor(c.index, a, 6, 8), c.lowerLeft.x, c.lowerLeft.y);
    }
    EXPECT_TRUE(AnchorPoint(box, 5).IsInvalid());
    // An unknown index gives the origin here, whatever the point, whereas AnchorPoint answers with
    // an invalid point.
    ExpectPoint(LowerLeftFromAnchor(-1, {3, 3}, 6, 8), 0, 0);

    // The grid rounds half up in double. An int cast truncated negative steps
    // towards zero (a point 1.9 steps away then differed) and overflowed
    // beyond 2^31 steps.
    struct Grid {
        // At these centres the answer changes between 0.0019 and 0.0021 away, and must do so alike
        // on the positive and negative side. The last row is 1e13 steps of 0.001 from zero, far
        // beyond a 32-bit int.
        gePoint2 boxCentre, form;
        bool differs;
    } grid[] = {
        {{5, 5}, {5.0019, 5}, false},
        {{5, 5}, {5.0021, 5}, true},
        {{-5, -5}, {-5.0019, -5}, false},
        {{-5, -5}, {-5, -5.0019}, false},
        {{-5, -5}, {-5.0021, -5}, true},
        {{1e10, -1e10}, {1e10, -1e10}, false},
    };
    for (const Grid& g : grid) {
        SCOPED_TRACE(g.boxCentre.x + g.form.x + g.form.y);
        // The box reaches one unit each way from the centre, which a double still holds exactly at
        // 1e10.
        const geBox2 b({g.boxCentre.x - 1, g.boxCentre.y - 1}, {g.boxCentre.x + 1, g.boxCentre.y + 1});
        EXPECT_EQ(CentreDiffers(b, 0.001, g.form), g.differs);
        // Anchor 4 is the centre, so both functions have to give the same answer.
        EXPECT_EQ(AnchorDiffers(b, 0.001, 4, g.form), g.differs);
    }
    // A default box has no centre to compare, which counts as different.
    EXPECT_TRUE(CentreDiffers(geBox2(), 0.001, {0, 0}));
    // (1, 5) is exactly the box's centre, yet a tolerance of 0 gives no grid to compare on and the
    // answer is "differs".
    EXPECT_TRUE(AnchorDiffers(box, 0, 4, {1, 5}));
    // An index that names no anchor goes the other way and reports no difference.
    EXPECT_FALSE(AnchorDiffers(box, 0.001, 9, {1, 5}));
}

}  // namespace unity_vcShapeBuildersTest
