/*
 * Builds the closed outlines of circles, rectangles, ellipses, polygons and stars, and recognises
 * such outlines again from their geometry. A builder checks its sizes before it allocates
 * anything, traces the outline span by span and hands it over in a new object that the caller
 * owns. The recognisers read no record of how an object was made: they test span kinds, lengths
 * and distances, so a matching outline from another source counts too. Builders and recognisers
 * share the handle factor and the quarter bulge, so a change to either constant must suit both
 * sides. The anchor functions convert between a box and the reference point of a form, and nothing
 * is remembered between calls.
 */
#include "vcShapeBuilders.h"

#include <cmath>

#include "utAppShell.h"
#include "vcCadContour.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourDerived.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// A quarter arc's bulge may be this far from tan(22.5°) and still count.
constexpr double kCircleBulgeTolerance = 0.001;
// Arcs of a rounded rectangle share their bulge this closely.
constexpr double kCornerBulgeTolerance = 0.00001;
// Absolute (whatever the units) bounds of the polygon and star tests.
constexpr double kRegularTolerance = 0.0001;
// Span length precision for the polygon and star tests.
constexpr double kLengthTolerance = 1e-7;

// The IsInvalid test is needed beside isfinite because the invalid marker, DBL_MAX, is itself a
// finite number.
bool Finite(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }
bool PositiveSize(double v) { return std::isfinite(v) && v > 0.0; }
bool CountOk(int n) { return n >= 3 && n <= kMaxShapeCount; }

// Returns the squared distance, so a bound compared with it must be squared as well, hence the t *
// t in the recognisers.
double Dist2(const gePoint2& a, const gePoint2& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
double Dist(const gePoint2& a, const gePoint2& b) { return std::sqrt(Dist2(a, b)); }

bool IsArcKind(const vdSpan& s) {
    const int k = s.Type();
    return k == +vdSpanType::Arc || k == +vdSpanType::LeadInArc || k == +vdSpanType::LeadOutArc ||
           k == +vdSpanType::OvercutArc;
}
bool IsLineKind(const vdSpan& s) {
    const int k = s.Type();
    return (k >= 1 && k <= 4) || (k >= 7 && k <= 10) || k == 14 || k == 15;
}

const vdContour* ClosedContourOf(const vcCadObject* object) {
    if (!object) return nullptr;
    const vdContour* c = object->GetContour();
    return c && !c->IsEmpty() && c->IsClosed() ? c : nullptr;
}

// The tolerance given here is the one the circle, ellipse and rectangle recognisers later read
// back from the contour.
std::unique_ptr<vdContour> NewShapeContour() { return std::make_unique<vdContour>(-1, GetUnitsTolerance()); }

// n = the nearest grid step, rounded half up in double: an int cast truncates
// negatives towards zero and overflows beyond ±2^31 steps.
double OnGrid(double value, double t) { return std::floor(value / t + 0.5) * t; }

}  // namespace

std::unique_ptr<vcCadContour> CreateCircleContour(double diameter, const gePoint2& centre) {
    if (!PositiveSize(diameter) || !Finite(centre)) return nullptr;
    std::unique_ptr<vdContour> c = CreateCircle(centre.x, centre.y, diameter * 0.5, GetUnitsTolerance(), 0.0);
    if (!c) return nullptr;
    return std::make_unique<vcCadContour>(std::move(c));
}

std::unique_ptr<vcCadPolyline> CreateRectanglePolyline(double w, double h, const gePoint2& lowerLeft, double r) {
    if (!PositiveSize(w) || !PositiveSize(h) || !Finite(lowerLeft) || !std::isfinite(r)) return nullptr;
    auto p = std::make_unique<vcCadPolyline>();
    const double x0 = lowerLeft.x, y0 = lowerLeft.y;
    // A radius too large for the width is dropped, not clamped: a 10 wide rectangle with r = 6
    // gets square corners, while r = 5 is still accepted. The next test does the same for the
    // height.
    if (r != 0.0 && std::fabs(r) > w / 2) r = 0.0;
    if (r != 0.0 && std::fabs(r) <= h / 2) {
        // Only the sign of the bulge separates rounded from notched corners; the end points are
        // the same. With r = -10 on a 100 × 50 rectangle at (-50, -25), the first arc runs from
        // (-50, -15) to (-40, -25) with bulge -0.414 and so bends inwards.
        const double b = r > 0 ? kQuarterArcBulge : -kQuarterArcBulge, q = std::fabs(r);
        p->AddPoint({x0, y0 + q});
        p->AddArcPoint({x0 + q, y0}, b);
        p->AddPoint({x0 + w - q, y0});
        p->AddArcPoint({x0 + w, y0 + q}, b);
        p->AddPoint({x0 + w, y0 + h - q});
        p->AddArcPoint({x0 + w - q, y0 + h}, b);
        p->AddPoint({x0 + q, y0 + h});
        p->AddArcPoint({x0, y0 + h - q}, b);
        // Repeats the first point so that the outline ends where it began; the square branch does
        // the same.
        p->AddPoint({x0, y0 + q});
    } else {
        p->AddPoint({x0, y0});
        p->AddPoint({x0 + w, y0});
        p->AddPoint({x0 + w, y0 + h});
        p->AddPoint({x0, y0 + h});
        p->AddPoint({x0, y0});
    }
    return p;
}

std::unique_ptr<vcCadContour> CreateEllipseContour(double w, double h, const gePoint2& lowerLeft) {
    if (!PositiveSize(w) || !PositiveSize(h) || !Finite(lowerLeft)) return nullptr;
    const gePoint2 c{lowerLeft.x + w / 2, lowerLeft.y + h / 2};
    const gePoint2 T{c.x, c.y + h / 2}, L{c.x - w / 2, c.y}, B{c.x, c.y - h / 2}, R{c.x + w / 2, c.y};
    // The factor applies to the full axis, not the half axis: a width of 100 gives handles 27.6
    // long, which is 0.552 of the half width 50.
    const double u = kEllipseHandleFactor * w, v = kEllipseHandleFactor * h;
    auto contour = NewShapeContour();
    contour->AppendPoint(T);
    // The spans run top, left, bottom, right. Handles lie horizontally at the top and bottom and
    // vertically at the sides, so the two handles at each joint are opposite and equal, which is
    // what SmoothJoint checks.
    contour->BezierTo(L, {T.x - u, T.y}, {L.x, L.y + v});
    contour->BezierTo(B, {L.x, L.y - v}, {B.x - u, B.y});
    contour->BezierTo(R, {B.x + u, B.y}, {R.x, R.y - v});
    contour->BezierTo(T, {R.x, R.y + v}, {T.x + u, T.y});
    return std::make_unique<vcCadContour>(std::move(contour));
}

std::unique_ptr<vcCadContour> CreatePolygonObject(const gePoint2& centre, double radius, int sides) {
    if (!PositiveSize(radius) || !Finite(centre) || !CountOk(sides)) return nullptr;
    auto contour = NewShapeContour();
    const double s = 360.0 / sides;
    // Starting half a step past straight down puts the first and last vertices level with each
    // other. Four sides give s = 90 and vertices at -45, 45, 135 and 225 degrees, with the bottom
    // edge between 225 and -45.
    double a = s / 2 - 90.0;
    contour->AppendPoint(centre.x + radius * std::cos(a * kDegToRad), centre.y + radius * std::sin(a * kDegToRad));
    for (int i = 1; i < sides; ++i) {
        a += s;
        contour->LineTo(gePoint2{centre.x + radius * std::cos(a * kDegToRad), centre.y + radius * std::sin(a * kDegToRad)});
    }
    // Closes on the stored start point instead of computing the angle once more, so no rounding
    // gap can appear between end and start.
    contour->LineTo(contour->StartPoint2D());
    return std::make_unique<vcCadContour>(std::move(contour));
}

std::unique_ptr<vcCadContour> CreateStarObject(const gePoint2& centre, double outer, double inner, int points) {
    if (!PositiveSize(outer) || !PositiveSize(inner) || outer <= inner || !Finite(centre) || !CountOk(points))
        return nullptr;
    auto contour = NewShapeContour();
    const double h = 180.0 / points, step = 360.0 / points;
    auto at = [&](double r, double deg) {
        return gePoint2{centre.x + r * std::cos(deg * kDegToRad), centre.y + r * std::sin(deg * kDegToRad)};
    };
    // For five points h is 36 and step is 72: the outline starts at 54 degrees, goes to the tip at
    // 90 and the inner point at 126, and the last inner point falls at 414, which is 54 again. The
    // loop therefore closes the star without a separate closing line.
    contour->AppendPoint(at(inner, 90.0 - h));
    double theta = 90.0;
    for (int i = 0; i < points; ++i, theta += step) {
        contour->LineTo(at(outer, theta));
        contour->LineTo(at(inner, theta + h));
    }
    return std::make_unique<vcCadContour>(std::move(contour));
}

// ---- recognisers ---------------------------------------------------------------------------

bool IsCircleContour(const vdContour& contour) {
    if (contour.IsEmpty() || !contour.IsClosed() || contour.Count() != 4) return false;
    gePoint2 p[4];
    for (int i = 0; i < 4; ++i) {
        const vdSpan* s = contour.GetSpanAt(i);
        const auto* arc = dynamic_cast<const vdArcSpan*>(s);
        // The bulge is compared by magnitude, so circles running in either direction pass.
        if (!arc || !IsArcKind(*s) || std::fabs(std::fabs(arc->Bulge()) - kQuarterArcBulge) > kCircleBulgeTolerance)
            return false;
        p[i] = s->StartPoint2D();
    }
    // The start points must have equal diagonals and equal first two sides. Both tests compare
    // squared lengths, so this bound is a squared length too.
    const double t2 = 4 * contour.Tolerance() * contour.Tolerance();
    return std::fabs(Dist2(p[2], p[0]) - Dist2(p[3], p[1])) <= t2 &&
           std::fabs(Dist2(p[1], p[0]) - Dist2(p[2], p[1])) <= t2;
}

bool IsCircleObject(const vcCadObject* object) {
    const vdContour* c = object ? object->GetContour() : nullptr;
    if (!c || c->IsEmpty()) return false;
    if (IsCircleContour(*c)) return true;
    // A circle may also be stored as four Bézier spans, for example an ellipse built with equal
    // width and height; it counts when its box is square within the units tolerance.
    if (!IsEllipseContour(*c)) return false;
    const geBox2& box = c->BoundingBox2D();
    return std::fabs(box.XLength() - box.YLength()) < GetUnitsTolerance();
}

namespace {

// Tests one joint p with the handles h1 before it and h2 after it. Their offsets from p must
// cancel, meaning opposite directions and equal lengths, and h2 must be as long as the builder
// makes it for the full axis s. A zero axis is refused.
bool SmoothJoint(const gePoint2& h1, const gePoint2& h2, const gePoint2& p, double s, double t) {
    if (!(s > 0)) return false;
    const double sx = (h1.x - p.x) + (h2.x - p.x), sy = (h1.y - p.y) + (h2.y - p.y);
    return sx * sx + sy * sy <= t * t && std::fabs(Dist(h2, p) - kEllipseHandleFactor * s) <= t;
}

}  // namespace

bool IsEllipseContour(const vdContour& contour) {
    if (contour.IsEmpty() || !contour.IsClosed() || contour.Count() != 4) return false;
    gePoint2 P[4], C[8];
    for (int i = 0; i < 4; ++i) {
        const auto* b = dynamic_cast<const vdBezierSpan*>(contour.GetSpanAt(i));
        if (!b || !b->IsBezierType()) return false;
        P[i] = b->StartPoint2D();
        // Control points are stored in contour order, so the joint at P[i] lies between C[2i - 1]
        // and C[2i], and the joint at P[0] between C[7] and C[0].
        C[2 * i] = b->ControlPoint1();
        C[2 * i + 1] = b->ControlPoint2();
    }
    const double t = contour.Tolerance();
    if (std::fabs(Dist2(P[1], P[0]) - Dist2(P[3], P[2])) > t * t) return false;
    if (std::fabs(Dist2(P[2], P[1]) - Dist2(P[0], P[3])) > t * t) return false;
    auto aligned = [t](const gePoint2& a, const gePoint2& b) {
        return std::fabs(a.x - b.x) <= t || std::fabs(a.y - b.y) <= t;
    };
    if (!aligned(P[0], P[2]) || !aligned(P[1], P[3])) return false;
    // Handles at P[0] and P[2] run along the other axis, the one joining P[1] and P[3], so those
    // joints are checked against b and the other two against a. On an ellipse from the builder, b
    // is the width and a the height.
    const double a = Dist(P[0], P[2]), b = Dist(P[3], P[1]);
    return SmoothJoint(C[7], C[0], P[0], b, t) && SmoothJoint(C[1], C[2], P[1], a, t) &&
           SmoothJoint(C[3], C[4], P[2], b, t) && SmoothJoint(C[5], C[6], P[3], a, t);
}

bool IsRectangleContour(const vdContour& contour, double* signedRadius) {
    // Set before any test, so the caller reads 0 after a refusal as well as for square corners.
    if (signedRadius) *signedRadius = 0.0;
    if (contour.IsEmpty() || !contour.IsClosed()) return false;
    const double t = contour.Tolerance();
    if (contour.Count() == 4) {
        gePoint2 P[4];
        for (int i = 0; i < 4; ++i) {
            const vdSpan* s = contour.GetSpanAt(i);
            if (!IsLineKind(*s)) return false;
            P[i] = s->StartPoint2D();
        }
        return std::fabs(Dist2(P[2], P[0]) - Dist2(P[3], P[1])) <= 4 * t * t &&
               (std::fabs(P[0].y - P[1].y) <= t || std::fabs(P[0].y - P[3].y) <= t);
    }
    if (contour.Count() != 8) return false;
    const vdArcSpan* firstArc = nullptr;
    std::vector<const vdSpan*> lines;
    for (int i = 0; i < 8; ++i) {
        const vdSpan* s = contour.GetSpanAt(i);
        if (IsArcKind(*s)) {
            const auto* arc = dynamic_cast<const vdArcSpan*>(s);
            if (!arc) return false;
            if (!firstArc) {
                // The first arc sets the chord and bulge that the others must match. The bulge is
                // compared with its sign, so a mix of rounded and notched corners is refused.
                firstArc = arc;
            } else if (std::fabs(Dist(arc->StartPoint2D(), arc->EndPoint2D()) -
                                 Dist(firstArc->StartPoint2D(), firstArc->EndPoint2D())) > t ||
                       std::fabs(arc->Bulge() - firstArc->Bulge()) > kCornerBulgeTolerance) {
                return false;
            }
        } else if (IsLineKind(*s)) {
            const gePoint2 a = s->StartPoint2D(), b = s->EndPoint2D();
            // A line is refused only when it departs from both axes, which leaves horizontal and
            // vertical sides.
            if (std::fabs(a.x - b.x) > t && std::fabs(a.y - b.y) > t) return false;
            lines.push_back(s);
        } else {
            return false;
        }
    }
    // Other span kinds have already been refused, so four lines among eight spans leave exactly
    // four arcs.
    if (!firstArc || lines.size() != 4) return false;
    auto len = [](const vdSpan* s) { return Dist(s->StartPoint2D(), s->EndPoint2D()); };
    if (std::fabs(len(lines[0]) - len(lines[2])) > t || std::fabs(len(lines[1]) - len(lines[3])) > t) return false;
    if (signedRadius) {
        gePoint3 centre;
        // The size comes from the arc and the sign from its bulge, so a rectangle built with r =
        // -10 reads back as -10.
        const double r = firstArc->RadiusAndCentre(centre);
        *signedRadius = firstArc->Bulge() < 0 ? -std::fabs(r) : std::fabs(r);
    }
    return true;
}

namespace {

// Shared by the polygon and star tests: a closed contour of more than two line
// spans of one common length (within the absolute bound).
bool EqualLineSpans(const vdContour& c) {
    if (c.Count() <= 2) return false;
    double common = 0.0;
    for (int i = 0; i < c.Count(); ++i) {
        const vdSpan* s = c.GetSpanAt(i);
        if (!IsLineKind(*s)) return false;
        const double l = s->GetLength(kLengthTolerance);
        if (common == 0.0) common = l;  // the first non-zero length
        // Zero-length spans at the start pass because common is still 0; once a length is set,
        // every later span must match it.
        if (std::fabs(l - common) > kRegularTolerance) return false;
    }
    return true;
}

}  // namespace

bool IsPolygonObject(const vcCadObject* object, gePoint2* centre, double* radius, int* sides) {
    const vdContour* c = ClosedContourOf(object);
    if (!c || !EqualLineSpans(*c)) return false;
    const gePoint2 g = c->CentreOfGravity();
    // Equal sides alone would admit a slanted rhombus, so each vertex must also be as far from the
    // centre of gravity as the first. A 10 × 10 square drawn as four lines passes, with 4 sides
    // and radius 7.07. The out arguments are written only on success.
    const double r = Dist(g, c->StartPoint2D());
    for (int i = 0; i < c->Count(); ++i)
        if (std::fabs(Dist(g, c->GetSpanAt(i)->EndPoint2D()) - r) > kRegularTolerance) return false;
    if (centre) *centre = g;
    if (radius) *radius = r;
    if (sides) *sides = c->Count();
    return true;
}

bool IsStarObject(const vcCadObject* object, gePoint2* centre, double* outerRadius, double* innerRadius,
                  int* points) {
    const vdContour* c = ClosedContourOf(object);
    if (!c || c->Count() / 2 <= 2 || !EqualLineSpans(*c)) return false;
    const gePoint2 g = c->CentreOfGravity();
    const vdSpan* first = c->GetFirstSpan();
    const double d0 = Dist(g, first->StartPoint2D()), d1 = Dist(g, first->EndPoint2D());
    // The outline may start at a tip or at an inner point, so the larger distance of the first
    // span is taken as the outer radius. Each span must then join the two radii, in either
    // direction.
    const double R = std::max(d0, d1), ri = std::min(d0, d1);
    for (int i = 0; i < c->Count(); ++i) {
        const vdSpan* s = c->GetSpanAt(i);
        const double a = Dist(g, s->StartPoint2D()), b = Dist(g, s->EndPoint2D());
        if (std::fabs(std::max(a, b) - R) > kRegularTolerance || std::fabs(std::min(a, b) - ri) > kRegularTolerance)
            return false;
    }
    // A regular polygon gets through the loop with both radii equal; without this test a hexagon
    // would be reported as a star of three points.
    if (R - ri < kRegularTolerance) return false;
    if (centre) *centre = g;
    if (outerRadius) *outerRadius = R;
    if (innerRadius) *innerRadius = ri;
    if (points) *points = c->Count() / 2;
    return true;
}

// ---- anchors -------------------------------------------------------------------------------

gePoint2 AnchorPoint(const geBox2& box, int index) {
    switch (index) {
        case 0: return box.TLC();
        case 1: return box.TRC();
        case 2: return box.BRC();
        case 3: return box.BLC();
        case 4: return box.Centre();
        // The invalid point lets callers tell an unknown index from a real corner; AnchorDiffers
        // relies on it.
        default: {
            gePoint2 p;
            p.SetInvalid();
            return p;
        }
    }
}

// Y grows upwards, so top anchors subtract the height and right anchors the width: index 1 at
// (100, 50) with a 100 × 50 box gives (0, 0).
gePoint2 LowerLeftFromAnchor(int index, const gePoint2& a, double w, double h) {
    switch (index) {
        case 0: return {a.x, a.y - h};
        case 1: return {a.x - w, a.y - h};
        case 2: return {a.x - w, a.y};
        case 3: return {a.x, a.y};
        case 4: return {a.x - w / 2, a.y - h / 2};
        default: return {0.0, 0.0};
    }
}

namespace {

// Only the box's point is put on the grid; the form's value is used as it stands. With t = 0.001,
// a box x of 10.0004 becomes 10.000, so a form value of 10.001 counts as the same and 10.003 as
// different.
bool PointDiffers(const gePoint2& boxPoint, double t, const gePoint2& form) {
    return std::fabs(OnGrid(boxPoint.x, t) - form.x) > 2 * t || std::fabs(OnGrid(boxPoint.y, t) - form.y) > 2 * t;
}

}  // namespace

bool AnchorDiffers(const geBox2& box, double t, int index, const gePoint2& anchor) {
    // This must come first: OnGrid divides by t, and the negated comparison also catches a NaN
    // tolerance.
    if (box.IsInvalid() || !(t > 0)) return true;
    const gePoint2 p = AnchorPoint(box, index);
    // An unknown index has no point to compare, so it reports no difference, unlike an invalid
    // box.
    if (p.IsInvalid()) return false;
    return PointDiffers(p, t, anchor);
}

// Gives the same answer as AnchorDiffers with index 4.
bool CentreDiffers(const geBox2& box, double t, const gePoint2& centre) {
    if (box.IsInvalid() || !(t > 0)) return true;
    const gePoint2 p = box.Centre();
    if (p.IsInvalid()) return false;
    return PointDiffers(p, t, centre);
}
