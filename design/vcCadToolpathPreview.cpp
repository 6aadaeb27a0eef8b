/*
 * Draws the contours of one toolpath in a view, either as centre lines with arrows and tab marks
 * or as filled shapes of the tool's width, and answers hit tests on them. The toolpath itself is
 * known by id alone, so Draw and HitTest look it up on each call and do nothing when it is gone or
 * hidden. With the shared width switch on, Draw tries DrawToolWidth first and falls back to lines
 * when that answers false. For variable-width and hole kinds the z of a contour point is no
 * height: it carries a radius or a diameter, which the bounds, the draw reach and the fills read.
 */
#include "vcCadToolpathPreview.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "utAppShell.h"
#include "vcCadView.h"
#include "vcHitTest.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

AR_IMPLEMENT_SERIAL(vcCadToolpathPreview, vcCadObject, 1)

namespace {

// One switch for all previews in the process; it is neither stored with a preview nor tied to a
// view.
bool g_toolWidthsShown = false;

constexpr double kMMPerInch = 25.4;
constexpr double kInchPerMM = 0.03937007874;
// Segments shorter than this carry no arrow (world units, as the lengths are).
constexpr float kShortestArrowSegment = 0.0000001f;
// Band segments at most this many pixels long get only their end discs.
constexpr double kShortestBandSegmentPixels = 3.0;
// Centres of a variable-width piece closer than this get no hull (world units).
constexpr double kCoincidentCentres = 0.000001;
// The quarter arcs of a hole marker turn clockwise: bulge -tan(22.5 degrees).
constexpr double kClockwiseQuarterBulge = -0.41421356237309515;
constexpr double kToleranceMM = 0.001;
constexpr double kToleranceInch = 0.00004;

bool IsFinite(const gePoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A disc's pixel radius (scale x radius, rounded half up); -1 when it is not
// finite, negative or too large to draw.
int DiscPixels(double radius, double scale) {
    // Adding 0.5 before the cast rounds half up: radius 1.25 at scale 2 gives 2.5 + 0.5 = 3. The
    // range is tested while the value is still a double, because casting a huge or non-finite one
    // to int is undefined.
    const double pixels = scale * radius + 0.5;
    if (!std::isfinite(pixels) || pixels < 0.0 || pixels > vcCadToolpathPreview::kMaxBandPixels) return -1;
    return static_cast<int>(pixels);
}

// A contour's points at the tolerance; a single-point contour gives its point.
int ContourPoints(const vdContour& contour, std::vector<gePoint2>& points, double tolerance) {
    points.clear();
    if (contour.Count() == 1 && contour.GetFirstSpan()->IsType(vdSpanType::Point)) {
        points.push_back(contour.StartPoint2D());
        return 1;
    }
    // The vector is cut to the count Polygonize returns, so that callers can loop over
    // points.size() as well as over n.
    const int n = contour.Polygonize(points, tolerance);
    points.resize(static_cast<std::size_t>(n));
    return n;
}

bool IsSinglePoint(const vdContour& contour) {
    // The count is tested first, so an empty contour never has its first span looked at.
    return contour.Count() == 1 && contour.GetFirstSpan()->IsType(vdSpanType::Point);
}

}  // namespace

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3, so offsets to either side of a line
// stay symmetrical. The value must be finite and fit 32 bits; DrawToolWidth checks this before it
// calls.
std::int32_t RoundToInt(double value) {
    return static_cast<std::int32_t>(value < 0.0 ? value - 0.5 : value + 0.5);
}

// Builds a circle with a cross in it as one unbroken contour. It starts at the centre and every
// point has the diameter as its z, which is how DrawHoles gets both from the start point alone.
// Centre (10, 20) and diameter 6 give the start (10, 20, 6) and the top (10, 23, 6). Null for a
// centre that is not finite, a diameter not above 0, or a span that cannot be added.
std::unique_ptr<vdContour> MakeHoleMarkerContour(const gePoint2& centre, double diameter) {
    if (!IsFinite(centre) || !std::isfinite(diameter) || !(diameter > 0.0)) return nullptr;
    const double r = diameter / 2.0, x = centre.x, y = centre.y;
    auto c = std::make_unique<vdContour>(IsAppInMM() ? kToleranceMM : kToleranceInch);
    const gePoint3 top{x, y + r, diameter}, right{x + r, y, diameter}, bottom{x, y - r, diameter},
        left{x - r, y, diameter}, middle{x, y, diameter};
    // Each step runs only if those before it succeeded, since each span starts where the last one
    // ended.
    bool ok = c->AppendLine(middle, top);
    ok = ok && c->AppendArc(top, right, kClockwiseQuarterBulge);
    ok = ok && c->AppendArc(right, bottom, kClockwiseQuarterBulge);
    ok = ok && c->AppendArc(bottom, left, kClockwiseQuarterBulge);
    ok = ok && c->AppendArc(left, top, kClockwiseQuarterBulge);
    // Down the vertical diameter, back to the centre, out to the right and across to the left: the
    // cross is drawn without lifting, at the price of retracing some lines.
    ok = ok && c->LineTo(bottom) && c->LineTo(middle) && c->LineTo(right) && c->LineTo(left);
    if (!ok) return nullptr;
    return c;
}

// ---- construction and storage --------------------------------------------------------------

vcCadToolpathPreview::vcCadToolpathPreview() {
    // A fresh id matches no existing toolpath, so the preview stays hidden until Serialize reads a
    // real id.
    CreateUuid(toolpathId_);
    SetColour(kDefaultColour);
}

// Takes ownership of the contours, which may be null. The tab flag is worked out once, here, and
// then stored with the object; it is not refreshed if the contours change later.
vcCadToolpathPreview::vcCadToolpathPreview(const utUuid& toolpathId, std::unique_ptr<vdContourGroup> contours,
                                           std::int32_t kind, double toolWidth, bool widthInMM, bool showStart)
    : toolpathId_(toolpathId), contours_(std::move(contours)), kind_(kind), toolWidth_(toolWidth),
      widthInMM_(widthInMM), showStart_(showStart) {
    SetColour(kDefaultColour);
    // Tab marks are half circles of the tool's radius, so without a fixed width there is nothing
    // to look for. The negated test also turns away a NaN width.
    if (!(toolWidth_ > 0.0) || !contours_) return;
    // The inner break leaves only the span loop; the flag in this condition ends the outer one.
    for (auto p = contours_->GetHeadPosition(); p && !hasTabs_;) {
        const vdContour* c = vdContourGroup::GetNext(p);
        for (auto s = c->GetHeadPosition(); s;)
            if (c->GetNext(s)->IsType(vdSpanType::TabLine)) {
                hasTabs_ = true;
                break;
            }
    }
}

vcCadToolpathPreview::~vcCadToolpathPreview() = default;

// Fields are written in one fixed order and read back by version: 1 holds the id and contours, 2
// adds the width, its unit and the start flag, 3 the tab flag, 4 the kind. A new field has to go
// at the end with a higher version, or older data would be read out of step.
void vcCadToolpathPreview::Serialize(arArchive& ar) {
    vcCadObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.Write(toolpathId_.bytes, sizeof toolpathId_.bytes);
        ar.WriteObject(contours_.get());
        ar << toolWidth_ << widthInMM_ << showStart_ << hasTabs_ << kind_;
        return;
    }
    std::uint32_t version;
    ar >> version;
    // Refused before anything else is read, as the layout of a later version is unknown.
    if (version > kVersion) throw arException(kErrorVersion);
    ar.Read(toolpathId_.bytes, sizeof toolpathId_.bytes);
    contours_ = ar.ReadObjectAs<vdContourGroup>();
    // Defaults for whatever an older version does not hold. They are set explicitly so that
    // nothing is left over from the object's earlier state; version 2 data, for example, ends up
    // with no tabs and a fixed width.
    toolWidth_ = 0.0;
    widthInMM_ = true;
    showStart_ = true;
    hasTabs_ = false;
    kind_ = kFixedWidth;
    if (version >= 2) ar >> toolWidth_ >> widthInMM_ >> showStart_;
    if (version >= 3) ar >> hasTabs_;
    if (version >= 4) ar >> kind_;
    // The contours have just been replaced, so bounds and largestZ_ worked out from the old ones
    // no longer hold.
    InvalidateBounds();
}

// ---- object operations -----------------------------------------------------------------------

bool vcCadToolpathPreview::CanTransform(int) const { return false; }

// Refreshes the bounds and largestZ_ together, so the two describe the same contours. The box
// covers the path only; what the tool's width adds is reported by GetDrawReach.
void vcCadToolpathPreview::UpdateCachedBounds() {
    CachedBounds().SetInvalid();
    largestZ_ = 0.0;
    if (!contours_) return;
    CachedBounds() = contours_->BoundingBox2D();
    // Only for these kinds is z a size. For the others it stays out of largestZ_, which remains 0.
    if (kind_ == kVariableWidth || kind_ == kHoles) {
        const geBox3 box = contours_->BoundingBox3D();
        largestZ_ = box.IsInvalid() ? 0.0 : box.MaxZ;
    }
}

vcDrawReach vcCadToolpathPreview::GetDrawReach() {
    // An arrow head reaches sqrt(1 + 0.6^2) arrow sizes back from the line;
    // markers reach kMarkerHalfSize.
    constexpr int kArrowReachPixels = kArrowSizePixels * 117 / 100 + 1;
    static_assert(kArrowReachPixels >= kMarkerHalfSize);
    GetBoundingBox();  // brings largestZ_ up to date
    double world = 0.0;
    // Takes the larger of the values the radius can have in a millimetre or an inch job, so the
    // reach holds for both: a 0.5 inch tool gives 0.25 x 25.4 = 6.35, a 6 mm tool gives 3.
    if (toolWidth_ > 0.0) world = toolWidth_ / 2.0 * (widthInMM_ ? 1.0 : kMMPerInch);
    if (kind_ == kVariableWidth || kind_ == kHoles) {
        // Checked apart: std::max would drop a NaN.
        if (!std::isfinite(largestZ_)) return vcDrawReach::Unbounded();
        // For holes z is a diameter, so this is twice the radius drawn: a generous bound, never a
        // short one.
        world = std::max(world, largestZ_);
    }
    // The width is tested as well as the result, because a NaN width fails the test above 0 and
    // would leave a harmless-looking reach of 0.
    if (!std::isfinite(world) || !std::isfinite(toolWidth_)) return vcDrawReach::Unbounded();
    return {world, kArrowReachPixels};
}

// Looked up by id each time instead of keeping a pointer, so a deleted toolpath simply hides its
// preview.
bool vcCadToolpathPreview::ToolpathShown() const {
    const mcToolpath* toolpath = GetToolpathManager().FindToolpath(toolpathId_);
    return toolpath && toolpath->IsVisible();
}

// Only sets the switch; redrawing the views is left to the caller.
void vcCadToolpathPreview::SetToolWidthsShown(bool on) { g_toolWidthsShown = on; }
bool vcCadToolpathPreview::AreToolWidthsShown() { return g_toolWidthsShown; }

// Half the width, converted only when its unit differs from the job's: 6 mm in an inch job gives 3
// x 0.03937 = 0.118. Asked for at each drawing, so a change of job unit takes effect without
// touching the stored width.
double vcCadToolpathPreview::RadiusInJobUnits() const {
    double radius = toolWidth_ / 2.0;
    const bool jobInMM = IsAppInMM();
    if (widthInMM_ && !jobInMM) radius *= kInchPerMM;
    if (!widthInMM_ && jobInMM) radius *= kMMPerInch;
    return radius;
}

// Draws plain centre lines through the matrix, leaving the contours as they are. Visibility is not
// checked, and single-point contours are left out because a polyline needs two points.
void vcCadToolpathPreview::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!contours_ || !view) return;
    view->SetDrawColour(colour, false, false);
    std::vector<gePoint2> points;
    const double tolerance = view->GetDisplayTolerance() * 0.25;
    for (auto p = contours_->GetHeadPosition(); p;) {
        const int n = ContourPoints(*vdContourGroup::GetNext(p), points, tolerance);
        for (gePoint2& q : points) q = matrix * q;
        if (n >= 2) view->DrawPolyline(points.data(), n, false);
    }
}

// Each contour sets its own colours again, since the arrows and tabs of the one before have
// changed the view's draw colour.
void vcCadToolpathPreview::Draw(vcCadView* view, vcCadLayer*, vcCadObjectGroup*) {
    if (!contours_ || !view || !ToolpathShown()) return;
    const double scale = view->GetScale();
    // The arrow sizes below are divided by the scale, so zero, negative and NaN are turned away
    // here.
    if (!(scale > 0.0)) return;
    const double tolerance = view->GetDisplayTolerance() * 0.25;
    // The view's own array, emptied and refilled for each contour; its contents do not outlast one
    // pass of the loop.
    std::vector<gePoint2>& points = view->GetPointArray();
    // When widths were drawn they replace the lines, markers, arrows and tabs altogether.
    if (g_toolWidthsShown && DrawToolWidth(view, points, tolerance)) return;
    for (auto p = contours_->GetHeadPosition(); p;) {
        const vdContour& contour = *vdContourGroup::GetNext(p);
        if (IsSinglePoint(contour)) {
            view->DrawMarker(contour.StartPoint2D(), kMarkerHalfSize, GetColour(), false, false, 0);
            continue;
        }
        const int n = ContourPoints(contour, points, tolerance);
        if (n < 2) continue;
        view->SetDrawColour(GetColour(), false, false);
        view->DrawPolyline(points.data(), n, false);
        if (kind_ != kHoles && kind_ != kNoWidth) {
            view->SetDrawColour(kArrowColour, false, false);
            // Dividing by the scale turns pixels into world units, so arrows look the same at any
            // zoom: 8 pixels at scale 4 is 2 units.
            DrawDirectionArrows(view, kArrowSpacingPixels / scale, kArrowSizePixels / scale, points);
        }
        if (hasTabs_) {
            view->SetDrawColour(kTabColour, false, false);
            DrawTabs(view, contour);
        }
    }
}

// ---- arrows and tabs -------------------------------------------------------------------------

void vcCadToolpathPreview::DrawDirectionArrows(vcCadView* view, double spacing, double size,
                                               const std::vector<gePoint2>& points) {
    // Expects the arrow colour to be set already. A spacing of 0 would keep the inner loop from
    // ever advancing.
    if (!(spacing > 0.0) || points.size() < 2) return;
    const std::uint32_t colour = view->GetDrawColour();
    // The marker is drawn with colours of its own, so the caller's is put back before the arrows.
    if (showStart_) {
        view->DrawMarker(points.front(), kMarkerHalfSize, 0x000000, false, true, kStartFillColour);
        view->SetDrawColour(colour, false, false);
    }
    auto arrow = [&](const gePoint2& at, const geVector2& d) {
        const geVector2 n{-d.y, d.x};
        const gePoint2 head[3] = {at - d * size + n * (0.6 * size), at, at - d * size - n * (0.6 * size)};
        view->DrawPolyline(head, 3, false);
    };
    // The distance travelled since the last arrow, carried across segments so
    // that arrows keep their spacing round corners.
    double carried = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const geVector2 step = points[i] - points[i - 1];
        const float length = static_cast<float>(step.Length());
        // Too short to reach the next arrow: only the distance is added up. With spacing 10 and 4
        // carried, a segment of 5 makes it 9.
        if (carried + length < spacing) {
            carried += length;
            continue;
        }
        if (length < kShortestArrowSegment) continue;
        const geVector2 d = step * (1.0 / length);
        // The first arrow goes where the carried distance completes one spacing. With spacing 10,
        // 4 carried and a length of 25, arrows stand at 6 and 16 and 25 - 16 = 9 is carried on.
        double along = spacing - carried;
        double last = along;
        arrow(points[i - 1] + d * along, d);
        for (along += spacing; along < length; along += spacing) {
            arrow(points[i - 1] + d * along, d);
            last = along;
        }
        carried = length - last;
    }
}

// Draws a half circle of the tool's radius about the point, bulging along the direction, or
// against it when forward is false. Nothing is drawn for a direction of zero or non-finite length,
// which could not be normalised.
void vcCadToolpathPreview::DrawTabMark(vcCadView* view, const gePoint2& point, geVector2 direction, bool forward) {
    const double length = direction.Length();
    if (!(length > 0.0) || !std::isfinite(length)) return;
    direction = direction * ((forward ? 1.0 : -1.0) / length);
    const geVector2 side{-direction.y, direction.x};
    const double r = RadiusInJobUnits();
    // -90, -60, ... +90 degrees from the facing direction.
    static constexpr double kCos[7] = {0.0, 0.5, 0.866, 1.0, 0.866, 0.5, 0.0};
    static constexpr double kSin[7] = {-1.0, -0.866, -0.5, 0.0, 0.5, 0.866, 1.0};
    gePoint2 mark[7];
    // With the point at (0, 0), direction (1, 0) and radius 3, the mark runs from (0, -3) through
    // (3, 0) to (0, 3).
    for (int i = 0; i < 7; ++i) mark[i] = point + direction * (r * kCos[i]) + side * (r * kSin[i]);
    view->DrawPolyline(mark, 7, false);
}

// Marks the changes between tab and ordinary spans, each half circle bulging into the tab to show
// how far the round tool cuts. For line, tab, line there is one at the tab's start facing forward
// and one at its end facing back.
void vcCadToolpathPreview::DrawTabs(vcCadView* view, const vdContour& contour) {
    if (contour.IsEmpty() || !(toolWidth_ > 0.0)) return;
    // In a closed contour the last span comes before the first, so a change at the seam is seen
    // too. An open one has nothing to compare its first span with.
    const vdSpan* previous = contour.IsClosed() ? contour.GetLastSpan() : nullptr;
    for (auto p = contour.GetHeadPosition(); p;) {
        const vdSpan* span = contour.GetNext(p);
        const bool tab = span->IsType(vdSpanType::TabLine);
        if (previous) {
            const bool previousTab = previous->IsType(vdSpanType::TabLine);
            if (tab && !previousTab) DrawTabMark(view, span->StartPoint2D(), previous->EndVector(true), true);
            if (!tab && previousTab) DrawTabMark(view, previous->EndPoint2D(), span->StartVector(true), false);
        }
        previous = span;
    }
    const vdSpan* last = contour.GetLastSpan();
    if (last->IsType(vdSpanType::TabLine) && !contour.GetFirstSpan()->IsType(vdSpanType::TabLine))
        DrawTabMark(view, last->EndPoint2D(), last->EndVector(true), false);
}

// ---- widths ------------------------------------------------------------------------------------

bool vcCadToolpathPreview::DrawToolWidth(vcCadView* view, std::vector<gePoint2>& points, double tolerance) {
    // Answers true when it has taken over the drawing, even if single discs were skipped, and
    // false when Draw should show lines instead. A fixed width above 0 is used whatever the kind,
    // so z values count only without one.
    if (kind_ == kNoWidth || !contours_) return false;
    const double scale = view->GetScale();
    if (toolWidth_ > 0.0) {
        // Checked before rounding: a width from a file may be huge or not finite.
        const double pixels = RadiusInJobUnits() * scale;
        if (!std::isfinite(pixels) || pixels > kMaxBandPixels + 1.0) return false;
        int pixelRadius = RoundToInt(pixels) - 1;
        if (pixelRadius > kMaxBandPixels) return false;
        // At least one pixel, so a thin tool or a distant zoom still leaves a visible path.
        if (pixelRadius < 1) pixelRadius = 1;
        for (auto p = contours_->GetHeadPosition(); p;) {
            ContourPoints(*vdContourGroup::GetNext(p), points, tolerance);
            DrawToolBand(view, points, pixelRadius);
        }
        return true;
    }
    if (kind_ == kVariableWidth) {
        DrawVariableWidths(view, points, tolerance);
        return true;
    }
    if (kind_ == kHoles) {
        DrawHoles(view);
        return true;
    }
    return false;
}

// Builds the band from a disc at every point, which rounds the corners and ends, and a rectangle
// along each longer segment. A contour of one point gives a single disc.
void vcCadToolpathPreview::DrawToolBand(vcCadView* view, const std::vector<gePoint2>& points, int pixelRadius) {
    const std::uint32_t colour = Get2dToolpathPreviewSolidColour();
    const double halfWidth = pixelRadius - 1;
    vcPixel previous{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const vcPixel at = view->WorldToScreen(points[i]);
        view->FillCircle(at, pixelRadius, colour);
        if (i > 0) {
            const double dx = at.x - previous.x, dy = at.y - previous.y;
            const double length = std::sqrt(dx * dx + dy * dy);
            // Shorter segments are covered by their overlapping discs, except at radius 1, where
            // gaps would show. Either way the length is above 0, as the division below needs.
            if (length > kShortestBandSegmentPixels || (pixelRadius == 1 && length > 0.0)) {
                // The segment's normal scaled to the half width. From (0, 0) to (10, 0) with
                // radius 6 the half width is 5, the normal (0, 5), and the rectangle spans y from
                // -5 to 5.
                const int nx = RoundToInt(-dy / length * halfWidth), ny = RoundToInt(dx / length * halfWidth);
                const vcPixel quad[4] = {{previous.x + nx, previous.y + ny},
                                         {at.x + nx, at.y + ny},
                                         {at.x - nx, at.y - ny},
                                         {previous.x - nx, previous.y - ny}};
                view->FillPolygon(quad, 4, colour);
            }
        }
        previous = at;
    }
}

namespace {

// The six-point hull joining the disc (a, ra) to the disc (b, rb) along their
// outer tangents: a, the two touching points of one tangent, b, those of the
// other. False when a radius is negative, the centres coincide or one disc lies
// inside the other (no outer tangent).
bool VariableHull(const gePoint2& a, double ra, const gePoint2& b, double rb, gePoint2 hull[6]) {
    if (ra < 0.0 || rb < 0.0) return false;
    const geVector2 ab = b - a;
    const double d = ab.Length();
    // Beyond this point |ra - rb| < d, so the cosine below lies strictly between -1 and 1 and the
    // square root is real.
    if (!(d > kCoincidentCentres) || std::fabs(ra - rb) >= d) return false;
    const geVector2 u = ab * (1.0 / d), n{-u.y, u.x};
    // The tangent's normal makes angle acos((ra - rb) / d) with the line of centres.
    const double c = (ra - rb) / d, s = std::sqrt(1.0 - c * c);
    const geVector2 left = u * c + n * s, right = u * c - n * s;
    hull[0] = a;
    hull[1] = a + left * ra;
    hull[2] = b + left * rb;
    hull[3] = b;
    hull[4] = b + right * rb;
    hull[5] = a + right * ra;
    return true;
}

}  // namespace

// Reads z at a span's ends as the radius there and fills a disc at the start of each piece plus
// the hull to its end.
void vcCadToolpathPreview::DrawVariableWidths(vcCadView* view, std::vector<gePoint2>& points, double tolerance) {
    const std::uint32_t colour = Get2dToolpathPreviewSolidColour();
    const double scale = view->GetScale();
    auto disc = [&](const gePoint2& at, double radius) {
        const int pixels = DiscPixels(radius, scale);
        if (pixels >= 0 && IsFinite(at)) view->FillCircle(view->WorldToScreen(at), pixels, colour);
    };
    auto piece = [&](const gePoint2& a, double ra, const gePoint2& b, double rb) {
        // Only the starting disc, because the next piece begins with the other one; the end of the
        // contour gets its own after the loop.
        disc(a, ra);
        // A hull over a disc that is not drawn would draw what the disc skipped.
        if (DiscPixels(ra, scale) < 0 || DiscPixels(rb, scale) < 0) return;
        gePoint2 hull[6];
        if (!VariableHull(a, ra, b, rb, hull)) return;
        vcPixel pixels[6];
        for (int i = 0; i < 6; ++i) pixels[i] = view->WorldToScreen(hull[i]);
        view->FillPolygon(pixels, 6, colour);
    };
    for (auto p = contours_->GetHeadPosition(); p;) {
        const vdContour& contour = *vdContourGroup::GetNext(p);
        const vdSpan* lastDrawn = nullptr;
        for (auto s = contour.GetHeadPosition(); s;) {
            const vdSpan* span = contour.GetNext(s);
            const double za = span->StartPoint3D().z, zb = span->EndPoint3D().z;
            // Written as a negated test so that a NaN radius skips the span just as a negative one
            // does.
            if (!(za >= 0.0 && zb >= 0.0)) continue;
            if (span->IsArcType()) {
                points.clear();
                span->Polygonize(points, tolerance, true);
                for (std::size_t i = 1; i < points.size(); ++i) piece(points[i - 1], za, points[i], zb);
            } else {
                piece(span->StartPoint2D(), za, span->EndPoint2D(), zb);
            }
            lastDrawn = span;
        }
        // Closes the last span drawn, whose end no later piece covers. Null when every span was
        // skipped.
        if (lastDrawn) disc(lastDrawn->EndPoint2D(), lastDrawn->EndPoint3D().z);
    }
}

// Fills one disc per contour from its start point, whose z is the hole's diameter, as
// MakeHoleMarkerContour lays it down; the rest of the contour is not looked at.
void vcCadToolpathPreview::DrawHoles(vcCadView* view) {
    const std::uint32_t colour = Get2dToolpathPreviewSolidColour();
    for (auto p = contours_->GetHeadPosition(); p;) {
        const vdContour& contour = *vdContourGroup::GetNext(p);
        if (contour.IsEmpty()) continue;
        const gePoint3& start = contour.StartPoint3D();
        const int pixels = DiscPixels(start.z / 2.0, view->GetScale());
        if (pixels >= 0 && IsFinite({start.x, start.y})) view->FillCircle(view->WorldToScreen({start.x, start.y}), pixels, colour);
    }
}

// ---- hit testing -------------------------------------------------------------------------------

bool vcCadToolpathPreview::HitTest(vcHitTestRequest& request) {
    // Tests the path itself, not the width drawn around it. Contours are taken in order, nodes
    // before spans within each, so a span of an earlier contour wins over a node of a later one.
    if (!contours_ || (request.mode & vcHitMode::kToolpathPreviews) == 0 || !ToolpathShown()) return false;
    const gePoint2& cursor = request.cursor;
    auto near = [&](const gePoint2& q) { return (q - cursor).LengthSq() <= request.toleranceSq; };
    for (auto p = contours_->GetHeadPosition(); p;) {
        const vdContour& contour = *vdContourGroup::GetNext(p);
        for (auto s = contour.GetHeadPosition(); s;) {
            const auto position = s;
            const vdSpan* span = contour.GetNext(s);
            // GetNext has already moved s on, so null means this was the last span. Only there is
            // the end tested; any other end is the start of the next span.
            const bool last = !s;
            const gePoint2 start = span->StartPoint2D(), end = span->EndPoint2D();
            if (near(start) || (last && near(end))) {
                // When both ends are in reach the start wins, with parameter 0; the end is
                // reported with parameter 1.
                const bool atEnd = !near(start);
                auto hit = std::make_unique<vcCadContourHitInfo>(vcCadContourHitInfo::kNodeHit, nullptr,
                                                                 atEnd ? end : start, cursor, atEnd ? 1.0 : 0.0,
                                                                 position);
                hit->SetObject(this);
                request.SetHit(std::move(hit));
                return true;
            }
        }
        // Runs only when no node of this contour was in reach; otherwise the span beside a node
        // would hide it. The first span within tolerance is taken, not the nearest.
        for (auto s = contour.GetHeadPosition(); s;) {
            const auto position = s;
            const vdSpan* span = contour.GetNext(s);
            double parameter = 0.0;
            gePoint2 closest;
            const double d = span->ClosestDistSq(cursor, &parameter, &closest, request.tolerance * 0.1);
            if (d < request.toleranceSq) {
                auto hit = std::make_unique<vcCadContourHitInfo>(vcCadContourHitInfo::kSpanHit, nullptr, closest,
                                                                 cursor, parameter, position);
                hit->SetObject(this);
                request.SetHit(std::move(hit));
                return true;
            }
        }
    }
    return false;
}
