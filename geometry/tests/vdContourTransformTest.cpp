/*
 * Checks the operations that transform a contour, convert its spans between lines, arcs and
 * Béziers, smooth Bézier joints and change heights. The main test describes an outline as Pieces
 * that serve twice: BuildContour turns them into the spans to be transformed, and PiecePoint
 * samples them directly, so the expected shape does not come from the code under test. The
 * remaining tests reuse that outline or build small contours and spans, and compare them with
 * values worked out from the geometry. Each test makes its own objects, so their order does not
 * matter.
 */
#include "vdContourTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geFunctions.h"
#include "geMatrix.h"
#include "geTestPrinters.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

namespace unity_vdContourTransformTest {

namespace {

constexpr double kPi = std::numbers::pi;

// ---- an outline described analytically, so that it can be sampled without the spans ----

struct Piece {
    // The kind decides which of the fields below are read; the others keep their defaults.
    enum Kind { Line, Arc, Bezier } kind;
    gePoint2 p[4];           // line: p[0], p[1]; Bézier: p[0..3]
    gePoint2 centre;         // arc
    double radius = 0.0;     // arc
    double a0 = 0.0, a1 = 0.0;  // arc angles, anticlockwise from a0 to a1
    int spanKind = +vdSpanType::Arc;
};

// Runs t from 0 at the start to 1 at the end in each kind. BuildContour relies on this to get the
// ends of an arc, which stores only its centre, radius and angles.
gePoint2 PiecePoint(const Piece& k, double t) {
    switch (k.kind) {
    case Piece::Line: return ParameterPoint(k.p[0], k.p[1], t);
    case Piece::Arc: {
        const double a = k.a0 + (k.a1 - k.a0) * t;
        return {k.centre.x + k.radius * std::cos(a), k.centre.y + k.radius * std::sin(a)};
    }
    case Piece::Bezier: {
        const double u = 1.0 - t;
        const double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
        return {w0 * k.p[0].x + w1 * k.p[1].x + w2 * k.p[2].x + w3 * k.p[3].x,
                w0 * k.p[0].y + w1 * k.p[1].y + w2 * k.p[2].y + w3 * k.p[3].y};
    }
    }
    return {};
}

Piece LinePiece(gePoint2 a, gePoint2 b) { return {Piece::Line, {a, b, {}, {}}, {}, 0.0}; }
Piece BezierPiece(gePoint2 a, gePoint2 b, gePoint2 c, gePoint2 d) { return {Piece::Bezier, {a, b, c, d}, {}, 0.0}; }
// Leaves the points in p empty, so the ends of an arc must be taken from PiecePoint and not from
// p[0] and p[1].
Piece ArcPiece(gePoint2 c, double r, double a0, double a1, int spanKind = +vdSpanType::Arc) {
    return {Piece::Arc, {}, c, r, a0, a1, spanKind};
}

// A closed anticlockwise 10 x 6 outline with corners of radius 2, one side a
// Bézier, and one corner arc of the lead-in kind.
std::vector<Piece> RoundedOutline() {
    return {
        LinePiece({2, 0}, {8, 0}),
        ArcPiece({8, 2}, 2, -kPi / 2, 0),
        LinePiece({10, 2}, {10, 4}),
        ArcPiece({8, 4}, 2, 0, kPi / 2),
        BezierPiece({8, 6}, {6, 8}, {4, 4}, {2, 6}),
        ArcPiece({2, 4}, 2, kPi / 2, kPi),
        LinePiece({0, 4}, {0, 2}),
        ArcPiece({2, 2}, 2, kPi, 3 * kPi / 2, +vdSpanType::LeadInArc),
    };
}

// Appends the pieces in order, so each must start where the one before it ends. Ends computed with
// cos and sin may differ from the neighbouring line's by rounding, far below the contour's
// tolerance of 0.001.
std::unique_ptr<vdContour> BuildContour(const std::vector<Piece>& pieces) {
    auto c = std::make_unique<vdContour>(0.001);
    for (const Piece& k : pieces) {
        const gePoint2 s = PiecePoint(k, 0.0), e = PiecePoint(k, 1.0);
        bool ok = false;
        switch (k.kind) {
        case Piece::Line: ok = c->AppendLine(s, e); break;
        case Piece::Arc:
            // The bulge is the tangent of a quarter of the sweep, positive for anticlockwise. A
            // quarter circle gives tan(pi / 8) = 0.4142 and a half circle gives 1; a full turn has
            // no finite bulge, so a circle needs more than one piece.
            ok = c->AppendArc(s, e, std::tan((k.a1 - k.a0) / 4.0), k.spanKind);
            break;
        case Piece::Bezier: ok = c->AppendBezier(s, e, k.p[1], k.p[2]); break;
        }
        EXPECT_TRUE(ok);
    }
    return c;
}

// Multiplies the matrix by a column vector, with the translation in the third column. The bottom
// row is not read, so this holds for affine matrices only. It is written out here to give a
// reference apart from Transform.
gePoint2 Apply(const geMatrix3& m, const gePoint2& p) {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]};
}

// Measures to the segments and not just to their vertices, so the spacing of the vertices does not
// count as distance. With fewer than two points there is no segment and the result is infinite.
double DistToPolyline(const gePoint2& p, const std::vector<gePoint2>& line) {
    double best = INFINITY;
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, PointOntoLineVector(p, line[i - 1], line[i], false).Length());
    return best;
}

// Counts arcs of every kind, lead-in arcs included, and reports the range of their signed bulges.
// A negative maximum therefore means that all arcs run clockwise, a positive minimum that all run
// anticlockwise. Without arcs the range stays inverted, with an infinite minimum.
int CountArcs(const vdContour& c, double* minBulge = nullptr, double* maxBulge = nullptr) {
    int n = 0;
    double lo = INFINITY, hi = -INFINITY;
    for (auto pos = c.GetHeadPosition(); pos;) {
        const vdSpan* s = c.GetNext(pos);
        if (!s->IsArcType()) continue;
        ++n;
        const double b = static_cast<const vdArcSpan*>(s)->Bulge();
        lo = std::min(lo, b);
        hi = std::max(hi, b);
    }
    if (minBulge) *minBulge = lo;
    if (maxBulge) *maxBulge = hi;
    return n;
}

struct TransformCase {
    std::string name;
    geMatrix3 m;
    bool similarity;
    // For the scale (2, 1) a corner of radius 2 may stray by 2.7e-4 x 2 x 2 = 1.1e-3, and the
    // polygon adds about 1.4e-4, which together stay under 3e-3.
    double bound;  // allowed distance between the result and the mapped outline
};

// Moves x by k times y: with k = 0.5 the point (10, 4) goes to (12, 4). The determinant is 1, so
// the area stays the same although the arcs stop being circular.
geMatrix3 Shear(double k) { return {{1, k, 0}, {0, 1, 0}, {0, 0, 1}}; }
geMatrix3 MirrorAboutDiagonal() { return {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}; }

// Gives every matrix a fresh contour, then checks the kinds of its spans, its signed area and its
// distance from the outline mapped point by point.
TEST(vdContourTransform, MapsTheOutlineAndKeepsArcsOnlyUnderSimilarities) {
    // Arcs stay exact under a similarity (only the polygon tolerance is left); a
    // Bézier standing for a quarter circle strays from it by about 2.7e-4 of the
    // radius, times the largest stretch.
    const std::vector<TransformCase> cases = {
        {"rotation 30 about (3, 4)", RotationMatrix2D({3, 4}, 30.0), true, 3e-4},
        {"uniform scale 2", ScalingMatrix2D(geVector2{2, 2}), true, 5e-4},
        {"rotation and scale 1000", RotationMatrix2D({0, 0}, 17.0) * ScalingMatrix2D(geVector2{1000, 1000}),
         true, 0.2},
        {"mirror about the y axis", ScalingMatrix2D(geVector2{-1, 1}), true, 3e-4},
        {"mirror about y = x", MirrorAboutDiagonal(), true, 3e-4},
        {"scale (2, 1)", ScalingMatrix2D(geVector2{2, 1}), false, 3e-3},
        {"shear 0.5", Shear(0.5), false, 3e-3},
        {"mirror and stretch", ScalingMatrix2D(geVector2{-1.5, 1}), false, 3e-3},
    };
    const std::vector<Piece> pieces = RoundedOutline();
    // Dense samples of the outline, mapped by the matrix on their own.
    std::vector<gePoint2> samples;
    // Takes 401 points on each of the 8 pieces, both ends included, so the joints appear twice.
    // That does no harm, as the repeated points only add segments of nearly no length.
    for (const Piece& k : pieces)
        for (int i = 0; i <= 400; ++i) samples.push_back(PiecePoint(k, i / 400.0));

    for (const TransformCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto c = BuildContour(pieces);
        ASSERT_EQ(CountArcs(*c), 4);
        // Asking for the area before the transform matters: if Transform left the cached value in
        // place, the comparison with det * areaBefore below would fail.
        const double areaBefore = c->SignedArea();  // fills the cache
        ASSERT_GT(areaBefore, 0.0);

        ASSERT_TRUE(Transform(*c, tc.m));

        double minBulge, maxBulge;
        const int arcs = CountArcs(*c, &minBulge, &maxBulge);
        // The determinant is the factor on the signed area, and a negative one marks a mirror. The
        // test thus expects a mirrored contour to run clockwise and not to be reversed back.
        const double det = tc.m[0][0] * tc.m[1][1] - tc.m[0][1] * tc.m[1][0];
        if (tc.similarity) {
            EXPECT_EQ(arcs, 4);
            // A mirror keeps the arcs turning the way the outline now runs.
            if (det < 0) EXPECT_LT(maxBulge, 0.0);
            else EXPECT_GT(minBulge, 0.0);
        } else {
            EXPECT_EQ(arcs, 0);
            int beziers = 0;
            for (auto pos = c->GetHeadPosition(); pos;) beziers += c->GetNext(pos)->IsBezierType();
            // Four corner arcs turned into one Bézier each, plus the side that was a Bézier from
            // the start.
            EXPECT_EQ(beziers, 5);
        }
        // The outline measures 60 - (16 - 4 pi) = 56.57, as the S-shaped side adds as much as it
        // takes away. The scale (2, 1) should make it about 113.1, and the mirror with stretch
        // about -84.8.
        EXPECT_NEAR(c->SignedArea(), det * areaBefore, std::fabs(det * areaBefore) * 1e-3);

        std::vector<gePoint2> mapped;
        for (const gePoint2& p : samples) mapped.push_back(Apply(tc.m, p));
        std::vector<gePoint2> poly;
        // The square root of the determinant is the mean stretch, so the polygon's tolerance grows
        // with the result. At scale 1000 it is 1e-4 x 1000 = 0.1, half of the 0.2 allowed there.
        const int n = c->Polygonize(poly, 1e-4 * std::sqrt(std::fabs(det)));
        ASSERT_GT(n, 2);
        // Keeps just the number of points that Polygonize reports, so that no other entry is
        // measured.
        poly.resize(n);
        double worst = 0.0;
        // Measures both ways: the first pass finds parts of the mapped outline that the result
        // misses, the second finds places where the result wanders off the outline.
        for (const gePoint2& p : mapped) worst = std::max(worst, DistToPolyline(p, poly));
        for (const gePoint2& p : poly) worst = std::max(worst, DistToPolyline(p, mapped));
        EXPECT_LT(worst, tc.bound);
    }
}

TEST(vdContourTransform, RefusesAMatrixThatIsNotSet) {
    auto c = BuildContour(RoundedOutline());
    const gePoint3 start = c->StartPoint3D();
    EXPECT_FALSE(Transform(*c, geMatrix3{}));
    geMatrix3 m = IdentityMatrix2D();
    // Spoils the translation only, so looking at the rotation and scale entries alone would not be
    // enough to refuse this matrix.
    m[0][2] = NAN;
    EXPECT_FALSE(Transform(*c, m));
    EXPECT_EQ(c->StartPoint3D(), start);
}

TEST(vdContourTransform, KeepsHeightsAndTransformsAnOpenPath) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, -1}, gePoint3{1, 0, -2}));
    // Continues from the end of the line, so the arc begins at (1, 0, -2). That middle node is
    // checked through the second span below, and a plan transform must leave its height alone.
    ASSERT_TRUE(c.ArcTo(gePoint3{2, 1, -3}, 0.3));
    ASSERT_TRUE(Transform(c, TranslationMatrix2D({5, 0})));
    EXPECT_EQ(c.StartPoint3D(), (gePoint3{5, 0, -1}));
    EXPECT_EQ(c.EndPoint3D(), (gePoint3{7, 1, -3}));
    EXPECT_EQ(c.GetSpanAt(1)->StartPoint3D().z, -2);
}

// ---- arcs to Béziers ---------------------------------------------------------------------

struct ArcCase {
    gePoint2 s, e;
    double bulge;
};

TEST(vdContourTransform, ArcSpanToBezierFollowsTheArc) {
    const std::vector<ArcCase> cases = {
        {{1, 0}, {0, 1}, std::tan(kPi / 8)},    // quarter circle of radius 1
        {{0, 1}, {1, 0}, -std::tan(kPi / 8)},   // the same, clockwise
        {{0, 0}, {0, 4}, 1.0},                  // half circle, vertical chord
        {{0, 0}, {3, 0.5}, -0.7},               // mostly horizontal chord
        {{2, 2}, {3, 3}, 0.2},                  // chord at 45 degrees
        {{-1, 5}, {-1.2, 1}, 0.05},             // steep, shallow
    };
    for (const ArcCase& ac : cases) {
        SCOPED_TRACE(testing::Message() << "bulge " << ac.bulge);
        const vdArcSpan arc(gePoint3{ac.s, 0.5}, gePoint3{ac.e, 0.75}, ac.bulge);
        const auto bez = ArcSpanToBezier(arc);
        ASSERT_TRUE(bez);
        EXPECT_TRUE(bez->IsBezierType());
        EXPECT_EQ(bez->StartPoint3D(), arc.StartPoint3D());
        EXPECT_EQ(bez->EndPoint3D(), arc.EndPoint3D());

        // The arc's midpoint: the chord's middle raised by bulge x half chord on
        // the right of the chord (positive bulges run anticlockwise).
        const geVector2 d = ac.e - ac.s;
        // For the quarter circle from (1, 0) to (0, 1), d is (-1, 1) and the middle is (0.5, 0.5)
        // + 0.2071 x (1, 1) = (0.7071, 0.7071), which lies on the unit circle.
        const gePoint2 mid = MidPoint(ac.s, ac.e) + (ac.bulge / 2.0) * geVector2{d.y, -d.x};
        const gePoint2 b = bez->PointAtParameter(0.5, 0.0);
        EXPECT_NEAR(b.x, mid.x, 1e-9);
        EXPECT_NEAR(b.y, mid.y, 1e-9);

        // The handles leave and reach the ends along the arc.
        const geVector2 h1 = bez->ControlPoint1() - ac.s;
        const geVector2 h2 = ac.e - bez->ControlPoint2();
        const geVector2 t1 = arc.StartVector(true), t2 = arc.EndVector(true);
        // A cross product of nought only shows that the handle is parallel to the tangent; the dot
        // products below rule out a handle that points backwards.
        EXPECT_NEAR(h1.Cross(t1).z / h1.Length(), 0.0, 1e-9);
        EXPECT_NEAR(h2.Cross(t2).z / h2.Length(), 0.0, 1e-9);
        EXPECT_GT(h1.Dot(t1), 0.0);
        EXPECT_GT(h2.Dot(t2), 0.0);

        // Everywhere close to the circle: a cubic with these handles strays from
        // an arc of sweep theta by at most 2r sin^6(theta/4) / (27 cos^2(theta/4))
        // (2.7e-4 of r for a quarter circle, 1.85% for a half circle).
        gePoint3 centre;
        const double r = arc.RadiusAndCentre(centre);
        // Inverts the bulge: 1 gives 4 atan(1) = pi, a half circle. The sign is dropped because
        // the error does not depend on the direction.
        const double sweep = 4.0 * std::atan(std::fabs(ac.bulge));
        double worst = 0.0;
        for (int i = 0; i <= 100; ++i) {
            const gePoint2 p = bez->PointAtParameter(i / 100.0, 0.0);
            worst = std::max(worst, std::fabs((p - centre.XY()).Length() - r));
        }
        const double sn = std::sin(sweep / 4.0), cs = std::cos(sweep / 4.0);
        // The upper limit allows 1% plus a little rounding, which counts for the shallow arc of
        // bulge 0.05, where the error is only about 2.3e-8. The lower limit shows that the error
        // was really sampled: points that all fell on one end would give nearly nought.
        EXPECT_LT(worst, 2.0 * r * std::pow(sn, 6) / (27.0 * cs * cs) * 1.01 + 1e-12);
        EXPECT_GT(worst, 0.5 * 2.0 * r * std::pow(sn, 6) / (27.0 * cs * cs));
    }
}

TEST(vdContourTransform, ArcSpanToBezierOfAQuarterCircleHasTheClassicHandles) {
    const vdArcSpan arc(gePoint3{1, 0, 0}, gePoint3{0, 1, 0}, std::tan(kPi / 8));
    const auto bez = ArcSpanToBezier(arc);
    ASSERT_TRUE(bez);
    // The handle length is 4/3 of the radius times the tangent of a quarter of the sweep. Here
    // that tangent is sqrt(2) - 1, which gives 0.5523.
    const double k = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);
    EXPECT_NEAR(bez->ControlPoint1().x, 1.0, 1e-12);
    EXPECT_NEAR(bez->ControlPoint1().y, k, 1e-12);
    EXPECT_NEAR(bez->ControlPoint2().x, k, 1e-12);
    EXPECT_NEAR(bez->ControlPoint2().y, 1.0, 1e-12);
}

TEST(vdContourTransform, ArcSpanToBezierOfAFlatOrDegenerateArcLiesOnTheChord) {
    // A bulge of 1e-7 raises the middle of this chord of length 10 by only 5e-7. The handles are
    // expected exactly on the chord, at three and six tenths of it.
    const vdArcSpan flat(gePoint3{0, 0, 0}, gePoint3{10, 0, 0}, 1e-7);
    auto bez = ArcSpanToBezier(flat);
    ASSERT_TRUE(bez);
    EXPECT_EQ(bez->ControlPoint1(), (gePoint2{3, 0}));
    EXPECT_EQ(bez->ControlPoint2(), (gePoint2{6, 0}));

    // Coinciding ends give no tangents to solve along: nothing may come out NaN.
    vdArcSpan loop(gePoint3{1, 1, 0}, gePoint3{1, 1, 0}, 0.5);
    bez = ArcSpanToBezier(loop);
    ASSERT_TRUE(bez);
    EXPECT_TRUE(std::isfinite(bez->ControlPoint1().x) && std::isfinite(bez->ControlPoint2().y));
}

// ---- single span conversion ------------------------------------------------------------------

TEST(vdContourTransform, ConvertSpanToArcMakesHalfCirclesAndArcsThroughBezierMidpoints) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint2{0, 0}, gePoint2{2, 0}));
    ASSERT_TRUE(c.BezierTo(gePoint2{4, 0}, {2.5, 1}, {3.5, 1}));
    vdSpan* line = c.GetSpanAt(0);
    vdSpan* bez = c.GetSpanAt(1);
    // Taken before the conversion, since the Bézier is replaced by an arc. The cubic passes its
    // middle at (3, 0.75).
    const gePoint2 bezMid = bez->PointAtParameter(0.5, 0.0001);

    // A straight span has no middle to bend through and becomes a half circle on its chord, here
    // with radius 1 about (1, 0).
    ASSERT_TRUE(ConvertSpanToArc(c, line));
    // Fetched again by index, because an object of another class now stands in the chain and the
    // old pointer must not be used. The pointer to the second span has to survive this, as it is
    // converted next.
    const auto* half = dynamic_cast<const vdArcSpan*>(c.GetSpanAt(0));
    ASSERT_TRUE(half);
    gePoint3 centre;
    EXPECT_NEAR(half->RadiusAndCentre(centre), 1.0, 1e-12);
    EXPECT_NEAR(centre.x, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(half->Bulge(), 1.0);

    ASSERT_TRUE(ConvertSpanToArc(c, bez));
    const auto* through = dynamic_cast<const vdArcSpan*>(c.GetSpanAt(1));
    ASSERT_TRUE(through);
    const gePoint2 m = through->ArcMidPoint().XY();
    EXPECT_NEAR(m.x, bezMid.x, 1e-9);
    EXPECT_NEAR(m.y, bezMid.y, 1e-9);

    EXPECT_FALSE(ConvertSpanToArc(c, c.GetSpanAt(0)));  // already an arc
    vdLineSpan stranger(gePoint3{0, 0, 0}, gePoint3{1, 0, 0});
    // A span that could be converted but does not belong to the contour must be refused, leaving
    // the chain of two as it is.
    EXPECT_FALSE(ConvertSpanToArc(c, &stranger));
    EXPECT_EQ(c.Count(), 2);
}

TEST(vdContourTransform, ConvertSpanToBezierAndToLine) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 1}, gePoint3{10, 0, 2}, +vdSpanType::LeadInLine));
    ASSERT_TRUE(c.ArcTo(gePoint3{12, 2, 2}, std::tan(kPi / 8)));

    // Returns the new span, already in the chain in place of the old one. A straight span gets its
    // handles at 3/10 and 7/10 of the chord, and its ends keep their heights.
    vdSpan* made = ConvertSpanToBezier(c, c.GetSpanAt(0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made, c.GetSpanAt(0));
    const auto* bez = dynamic_cast<const vdBezierSpan*>(made);
    ASSERT_TRUE(bez);
    EXPECT_NEAR(bez->ControlPoint1().x, 3.0, 1e-12);
    EXPECT_NEAR(bez->ControlPoint2().x, 7.0, 1e-12);
    EXPECT_EQ(bez->ControlPoint2().y, 0.0);
    EXPECT_EQ(bez->EndPoint3D(), (gePoint3{10, 0, 2}));
    EXPECT_EQ(ConvertSpanToBezier(c, made), nullptr);  // already a Bézier

    made = ConvertSpanToBezier(c, c.GetSpanAt(1));  // the arc: through its middle
    ASSERT_TRUE(made && made->IsBezierType());
    EXPECT_FALSE(c.ContainsArcs());

    ASSERT_TRUE(ConvertSpanToLine(c, made));
    const vdSpan* line = c.GetSpanAt(1);
    EXPECT_TRUE(line->IsType(vdSpanType::NormalLine));
    EXPECT_EQ(line->StartPoint3D(), (gePoint3{10, 0, 2}));
    EXPECT_EQ(line->EndPoint3D(), (gePoint3{12, 2, 2}));
    EXPECT_FALSE(ConvertSpanToLine(c, c.GetSpanAt(1)));  // already a NormalLine
    EXPECT_EQ(c.Count(), 2);
}

// A lone point has no chord to build a span on, so all three conversions refuse it, by nullptr or
// by false, and the contour stays a single point.
TEST(vdContourTransform, ALonePointIsNotConverted) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendPoint(1.0, 2.0));
    EXPECT_EQ(ConvertSpanToBezier(c, c.GetFirstSpan()), nullptr);
    EXPECT_FALSE(ConvertSpanToLine(c, c.GetFirstSpan()));
    EXPECT_FALSE(ConvertSpanToArc(c, c.GetFirstSpan()));
    EXPECT_TRUE(c.IsSinglePoint());
}

TEST(vdContourTransform, ConvertArcsToBeziersAndNegateArcBulges) {
    auto c = BuildContour(RoundedOutline());
    // Changes the side on which each arc bulges but not its ends, so the corners now curve
    // inwards. Negating once more restores the outline for the conversion below.
    NegateArcBulges(*c);
    double lo, hi;
    EXPECT_EQ(CountArcs(*c, &lo, &hi), 4);
    EXPECT_LT(hi, 0.0);
    EXPECT_EQ(c->GetSpanAt(1)->EndPoint3D(), (gePoint3{10, 2, 0}));
    NegateArcBulges(*c);

    ASSERT_TRUE(ConvertArcsToBeziers(*c));
    EXPECT_EQ(CountArcs(*c), 0);
    // Each arc gives one Bézier, so the number of spans stays at 8.
    EXPECT_EQ(c->Count(), 8);
    EXPECT_TRUE(c->IsClosed());
}

// ---- Bézier joints ------------------------------------------------------------------------

TEST(vdContourTransform, SmoothBezierJointsAlignsHandlesOnTheBisector) {
    // Two Béziers meeting at (4, 0) at a right angle, their handles kinked.
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendBezier(gePoint2{0, 0}, gePoint2{4, 0}, {1, 1}, {3, -1}));
    ASSERT_TRUE(c.BezierTo(gePoint2{4, 3}, {5, 1}, {5, 2}));
    SmoothBezierJoints(c);
    const auto* a = static_cast<const vdBezierSpan*>(c.GetSpanAt(0));
    const auto* b = static_cast<const vdBezierSpan*>(c.GetSpanAt(1));
    const gePoint2 node{4, 0};
    const geVector2 in = node - a->ControlPoint2();
    const geVector2 out = b->ControlPoint1() - node;
    // The chords run along +x (length 4) and +y (length 3): the bisector is (1, 1).
    const double s = std::sqrt(0.5);
    // The handles keep the length of 0.333 of their own chord: 0.942 along each axis for the chord
    // of 4 and 0.706 for the chord of 3.
    EXPECT_NEAR(in.x, 0.333 * 4 * s, 1e-12);
    EXPECT_NEAR(in.y, 0.333 * 4 * s, 1e-12);
    EXPECT_NEAR(out.x, 0.333 * 3 * s, 1e-12);
    EXPECT_NEAR(out.y, 0.333 * 3 * s, 1e-12);

    // The open start: its first handle now sits off the chord as the second does.
    const geVector2 d = a->ControlPoint2() - gePoint2{4 * 0.66666, 0};
    EXPECT_NEAR(a->ControlPoint1().x, 4 * 0.333333 + d.x, 1e-12);
    EXPECT_NEAR(a->ControlPoint1().y, d.y, 1e-12);
}

TEST(vdContourTransform, SmoothBezierJointsClosesTheRingAndTurnsBackOnThePerpendicular) {
    // A closed ring of three Béziers: every joint, the last one included, ends up
    // with its handles on one line through the node.
    vdContour ring(0.001);
    ASSERT_TRUE(ring.AppendBezier(gePoint2{0, 0}, gePoint2{4, 0}, {1, -1}, {3, 1}));
    ASSERT_TRUE(ring.BezierTo(gePoint2{2, 3}, {4, 1}, {3, 3}));
    ASSERT_TRUE(ring.BezierTo(gePoint2{0, 0}, {1, 3}, {-1, 1}));
    ASSERT_TRUE(ring.IsClosed());
    SmoothBezierJoints(ring);
    // The modulo pairs the last span with the first, so the joint at (0, 0) that closes the ring
    // is tested like the others.
    for (int i = 0; i < 3; ++i) {
        const auto* a = static_cast<const vdBezierSpan*>(ring.GetSpanAt(i));
        const auto* b = static_cast<const vdBezierSpan*>(ring.GetSpanAt((i + 1) % 3));
        const geVector2 in = b->StartPoint2D() - a->ControlPoint2();
        const geVector2 out = b->ControlPoint1() - b->StartPoint2D();
        EXPECT_NEAR(in.Cross(out).z, 0.0, 1e-12) << "joint " << i;
        EXPECT_GT(in.Dot(out), 0.0) << "joint " << i;
    }

    // A path that turns straight back: the handles stand across it.
    vdContour back(0.001);
    ASSERT_TRUE(back.AppendBezier(gePoint2{0, 0}, gePoint2{2, 0}, {0.5, 0.5}, {1.5, 0.5}));
    ASSERT_TRUE(back.BezierTo(gePoint2{1, 0}, {1.8, -0.2}, {1.2, -0.2}));
    // The chords run along +x and -x, so their directions cancel and give no bisector. The second
    // handle is expected across the path at 0.333 of its chord of length 1, at (2, 0.333).
    ASSERT_TRUE(SmoothBezierPair(back, back.GetSpanAt(0), back.GetSpanAt(1)));
    const auto* b = static_cast<const vdBezierSpan*>(back.GetSpanAt(1));
    EXPECT_NEAR(b->ControlPoint1().x, 2.0, 1e-12);
    EXPECT_NEAR(b->ControlPoint1().y, 0.333, 1e-12);

    EXPECT_FALSE(SmoothBezierPair(ring, ring.GetSpanAt(0), nullptr));
}

// ---- Z operations ----------------------------------------------------------------------------

TEST(vdContourTransform, OffsetInZLowersEveryNodeAndKeepsTheContourClosed) {
    auto c = BuildContour(RoundedOutline());
    ASSERT_TRUE(SetZHeight(*c, 2.0));
    ASSERT_TRUE(OffsetInZ(*c, -1.0));
    EXPECT_TRUE(c->IsClosed());
    for (auto pos = c->GetHeadPosition(); pos;) {
        const vdSpan* s = c->GetNext(pos);
        // Every span holds both of its ends, so a node is stored twice and the two copies must
        // move together for the contour to stay closed.
        EXPECT_EQ(s->StartPoint3D().z, 1.0);
        EXPECT_EQ(s->EndPoint3D().z, 1.0);
    }
    ScaleZ(*c, -3.0);
    EXPECT_EQ(c->GetSpanAt(4)->EndPoint3D().z, -3.0);
    EXPECT_TRUE(c->IsClosed());
}

TEST(vdContourTransform, ZOperationsMakeTheChainContinuousAndReportEmptiness) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 1}, gePoint3{1, 0, 2}));
    ASSERT_TRUE(c.LineTo(gePoint3{2, 0, 3}));
    // A small gap in plan between the spans, as a file may hold.
    c.GetSpanAt(1)->SetStartPoint3D(gePoint3{1.0005, 0, 2});
    // The second span must now start at x = 1, the end of the first, and no longer at 1.0005. Its
    // height goes from 2 to 2.5, so the shared node is offset once and not once for each span.
    ASSERT_TRUE(OffsetInZ(c, 0.5));
    EXPECT_EQ(c.GetSpanAt(0)->StartPoint3D(), (gePoint3{0, 0, 1.5}));
    EXPECT_EQ(c.GetSpanAt(1)->StartPoint3D(), (gePoint3{1, 0, 2.5}));
    EXPECT_EQ(c.EndPoint3D(), (gePoint3{2, 0, 3.5}));

    vdContour empty(0.001);
    EXPECT_FALSE(SetZHeight(empty, 1.0));
    EXPECT_FALSE(OffsetInZ(empty, 1.0));

    // A lone Point counts as closed, yet has no ends to join: it is simply moved.
    vdContour point(0.001);
    ASSERT_TRUE(point.AppendPoint(1.0, 1.0, 0.0));
    EXPECT_TRUE(SetZHeight(point, -4.0));
    EXPECT_EQ(point.StartPoint3D().z, -4.0);
    EXPECT_EQ(point.GetFirstSpan()->EndPoint3D().z, -4.0);
}

}  // namespace

}  // namespace unity_vdContourTransformTest
