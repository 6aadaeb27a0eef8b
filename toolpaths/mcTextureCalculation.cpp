/*
 * Makes the geometry of a texture of short scooped cuts. The sliders become ratios that bound the
 * random draws; straight stroke lines are cut into the pieces that lie inside a boundary, and each
 * surviving piece is then given a depth profile by MakeStroke. Clipping rests on
 * mcStrokeClipRegion, which flattens the boundary once and sorts its edges into bands, so that
 * many strokes can be tested against few edges. Pattern mode skips the clipping and bends the same
 * scoop profile along a selected vector.
 */
#include "mcTextureCalculation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "arArchive.h"
#include "gpcClipRegion.h"
#include "gpcHeap.h"
#include "mcOperationParameterData.h"
#include "tpClipPolygon.h"
#include "vdContour.h"
#include "vdContourCarriage.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"

namespace {

// Multiples of the units tolerance: the boundary's flattening, the shortest
// stroke, a stroke's flattening, a pattern vector that is only a point, and the
// pattern stroke's samples.
constexpr double kBoundaryTols = 10.0;
constexpr double kShortestStrokeTols = 10.0;
constexpr double kStrokeFlattenTols = 100.0;
constexpr double kPatternPointTols = 50.0;
constexpr double kPatternStepTols = 10.0;
constexpr int kMinPatternSteps = 10;
constexpr int kMaxPatternSteps = 1000;
// The pattern profile runs over this length whatever the vector's.
constexpr double kPatternProfileLength = 100.0;
// The clipper's heap as every clipping caller makes it.
constexpr std::size_t kHeapInitial = 1000000;
constexpr int kHeapBlock = 40;
constexpr int kHeapBlocksPerChunk = 1000;
// About this many edges a band: few enough to walk per point, few bands
// enough to register each edge in.
constexpr double kEdgesPerBand = 16.0;
constexpr int kMaxBands = 1 << 16;

// Whole percents only: the fraction is cut off before the division, so 52.5 gives 0.52.
double Ratio(double percent) { return std::floor(percent) / 100.0; }

// The scoop's 2D profile, (distance along, height), flattened at `tol`.
std::vector<gePoint2> ScoopProfile(double length, double depth, double tol) {
    vdContour profile(tol);
    // Two cubic curves meet at the middle, at (l/2, -d). The control points next to that joint lie
    // at height -d too, so the bottom is level there and the scoop has no kink. If a curve is
    // refused the list comes back empty, which the callers catch by its size.
    const double l = length, d = depth;
    std::vector<gePoint2> points;
    if (!profile.AppendBezier(gePoint2{0, 0}, gePoint2{l / 2, -d}, {l / 8, -d / 8}, {l / 4, -d}) ||
        !profile.BezierTo(gePoint2{l, 0}, {3 * l / 4, -d}, {7 * l / 8, -d / 8}))
        return points;
    profile.Polygonize(points, tol);
    return points;
}

}  // namespace

void ApplyTextureSliders(mcTextureParameterData& record) {
    // A slider at 50 gives 100 - 47.5 = 52.5, so 0.52; at 100 it gives 0.05. The factor 0.95 keeps
    // the minimum above zero, so a draw cannot fall to a stroke of no length or depth.
    auto lengthRatio = [](int p) { return Ratio(100.0 - 0.95 * p); };
    record.Length.SetRatios(lengthRatio(record.LengthSlider), 1.0);
    record.Depth.SetRatios(lengthRatio(record.DepthSlider), 1.0);
    // Here the slider moves the maximum: at 50 it gives 0.25, and at 0 the range shrinks to
    // nothing.
    record.Stepover.SetRatios(0.0, Ratio(0.5 * record.StepoverSlider));
    record.Overlap.SetRatios(Ratio(100.0 - record.OverlapSlider), 1.0);
}

// ---- mcStrokeClipRegion ----------------------------------------------------------------

mcStrokeClipRegion::mcStrokeClipRegion(const vdContourGroup& boundary, double tolerance) {
    // Returning early leaves edges_ empty, which is what IsValid reports.
    if (!gpcHeap::Current()) return;
    // The polygon the clipper would work on: the closed contours flattened at
    // the tolerance, on the clipper's heap.
    const gpcPolygonPtr polygon = ContourGroupToGpc(&boundary, tolerance);
    if (!polygon) return;
    double minY = 0, maxY = 0;
    for (int c = 0; c < polygon->numContours; ++c) {
        const tpClipContour& contour = polygon->contours[c];
        for (int i = 0; i < contour.numVertices; ++i) {
            const tpClipVertex& a = contour.vertices[i];
            // The modulo joins the last vertex to the first, closing the contour.
            const tpClipVertex& b = contour.vertices[(i + 1) % contour.numVertices];
            if (a.x == b.x && a.y == b.y) continue;  // exact: a repeated vertex is no edge
            edges_.push_back({{a.x, a.y}, {b.x, b.y}});
            if (edges_.size() == 1) minY = maxY = a.y;
            minY = std::min({minY, a.y, b.y});
            maxY = std::max({maxY, a.y, b.y});
        }
    }
    if (edges_.empty()) return;
    // 1600 edges give 100 bands; 10 edges give 0.6, raised to a single band.
    const int count = static_cast<int>(std::clamp(edges_.size() / kEdgesPerBand, 1.0, double(kMaxBands)));
    minY_ = minY;
    // The lower limit keeps BandOf from dividing by zero when the whole boundary lies at one
    // height.
    bandHeight_ = std::max((maxY - minY) / count, 1e-9);
    bands_.assign(static_cast<std::size_t>(count), {});
    for (int e = 0; e < static_cast<int>(edges_.size()); ++e) {
        // An edge goes into each band its height range touches. That is why Contains may look at
        // one band alone and still meet every edge that crosses the point's height.
        const int lo = BandOf(std::min(edges_[e].a.y, edges_[e].b.y));
        const int hi = BandOf(std::max(edges_[e].a.y, edges_[e].b.y));
        for (int band = lo; band <= hi; ++band) bands_[band].push_back(e);
    }
}

mcStrokeClipRegion::~mcStrokeClipRegion() = default;

int mcStrokeClipRegion::BandOf(double y) const {
    const double k = std::floor((y - minY_) / bandHeight_);
    // The clamp is needed even for the boundary itself: its highest point computes to the band
    // after the last one. Points above or below the boundary land in an end band.
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(bands_.size() - 1)));
}

bool mcStrokeClipRegion::Contains(const gePoint2& p) const {
    if (bands_.empty()) return false;
    // Starts outside and flips at each crossing, so an odd count is inside and a hole's edges flip
    // the answer back.
    bool inside = false;
    for (int e : bands_[BandOf(p.y)]) ToggleRayCrossing(p, edges_[e].a, edges_[e].b, inside);
    return inside;
}

void mcStrokeClipRegion::ClipSegment(const gePoint2& start, const gePoint2& end,
                                     std::vector<std::pair<double, double>>& pieces) const {
    if (bands_.empty()) return;
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double minX = std::min(start.x, end.x), maxX = std::max(start.x, end.x);
    // The crossings of the segment with the edges near it, as parameters along it.
    std::vector<std::pair<double, int>> cuts;  // (t, edge) so that an edge in two bands counts once
    const int lo = BandOf(std::min(start.y, end.y)), hi = BandOf(std::max(start.y, end.y));
    for (int band = lo; band <= hi; ++band) {
        for (int e : bands_[band]) {
            const Edge& edge = edges_[e];
            if (std::max(edge.a.x, edge.b.x) < minX || std::min(edge.a.x, edge.b.x) > maxX) continue;
            const double ex = edge.b.x - edge.a.x, ey = edge.b.y - edge.a.y;
            // Solves for the meeting point of two lines: t runs along the segment and u along the
            // edge. Segment 0,0 to 10,0 against edge 4,-1 to 4,1 has denom 20, t = 8 / 20 = 0.4
            // and u = 10 / 20 = 0.5.
            const double denom = dx * ey - dy * ex;
            if (denom == 0.0) continue;  // exact: parallel, no single crossing
            const double wx = edge.a.x - start.x, wy = edge.a.y - start.y;
            const double t = (wx * ey - wy * ex) / denom;
            const double u = (wx * dy - wy * dx) / denom;
            // The segment's own ends are left out because the walk below supplies 0 and 1 itself.
            // The edge's ends are kept, so that a crossing exactly at a vertex is not lost between
            // two edges.
            if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) cuts.push_back({t, e});
        }
    }
    // Sorting by t puts the crossings in walking order and brings the repeats of one edge
    // together, as unique needs.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Each stretch between crossings is wholly in or out: its middle tells.
    double from = 0.0;
    auto keep = [&](double a, double b) {
        // Two edges that meet at a vertex can give the same t; the stretch of no length between
        // them is dropped here.
        if (b <= a) return;
        const double m = (a + b) / 2;
        if (!Contains({start.x + dx * m, start.y + dy * m})) return;
        if (!pieces.empty() && pieces.back().second == a) pieces.back().second = b;  // exact: a shared crossing
        else pieces.push_back({a, b});
    };
    for (const auto& cut : cuts) {
        keep(from, cut.first);
        from = cut.first;
    }
    // The last stretch runs to the segment's end; with no crossings at all it is the whole
    // segment, kept or dropped by its middle.
    keep(from, 1.0);
}

// ---- clipping, strokes -------------------------------------------------------------------

std::unique_ptr<vdContourGroup> ClipStrokesToBoundary(const vdContourGroup& strokes, const vdContourGroup& boundary,
                                                      double tol, const std::function<bool(int)>& progress,
                                                      mcStrokeClipOutcome& outcome) {
    // Set first, so that the exception paths below need only return null.
    outcome = mcStrokeClipOutcome::Failed;
    try {
        // Has to exist before the region, whose constructor makes its polygon on the heap in
        // force.
        gpcHeap heap(kHeapInitial, 0, kHeapBlock, kHeapBlocksPerChunk);
        const double clipTol = kBoundaryTols * tol;
        const mcStrokeClipRegion region(boundary, clipTol);
        if (!region.IsValid()) {
            outcome = mcStrokeClipOutcome::NoRegion;
            return nullptr;
        }
        auto result = std::make_unique<vdContourGroup>();
        std::vector<std::pair<double, double>> pieces;
        const int total = strokes.Count();
        int done = 0;
        int shown = -1;
        for (auto pos = strokes.GetHeadPosition(); pos;) {
            const vdContour* line = vdContourGroup::GetNext(pos);
            ++done;
            if (line && !line->IsEmpty()) {
                // Only the ends are read, so a stroke is clipped as a straight line whatever lies
                // between them.
                const gePoint2 a = line->StartPoint2D(), b = line->EndPoint2D();
                // Emptied for each line, because ClipSegment appends and may join a new range to
                // the last one in the list.
                pieces.clear();
                region.ClipSegment(a, b, pieces);
                for (const auto& [t0, t1] : pieces) {
                    auto piece = std::make_unique<vdContour>(-1, line->Tolerance());
                    const gePoint2 p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
                    const gePoint2 p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
                    if (piece->AppendLine(p0, p1)) result->AddTail(std::move(piece));
                }
            }
            // The 64-bit product keeps large counts from overflowing. The callback runs only when
            // the whole percent changes, so 1000 lines cause at most 101 calls.
            const int share = static_cast<int>(100LL * done / std::max(total, 1));
            if (progress && share != shown) {
                shown = share;
                if (!progress(share)) {
                    outcome = mcStrokeClipOutcome::Cancelled;
                    return nullptr;
                }
            }
        }
        // Set before the empty test: null together with Clipped means that no stroke lay inside,
        // which is not a failure.
        outcome = mcStrokeClipOutcome::Clipped;
        if (result->IsEmpty()) return nullptr;
        return result;
    } catch (const arException&) {
        return nullptr;  // the clipper's heap failed: Failed
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<vdContour> MakeStroke(const gePoint2& start, const gePoint2& end, const mcTextureParameterData& record,
                                      double tol) {
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    // Written as a negated comparison so that a length that is not a number is refused too.
    if (!(length >= kShortestStrokeTols * tol)) return nullptr;
    const double nominal = record.Length.GetValue();
    if (!(nominal > 0.0)) return nullptr;
    // Shorter strokes (clipped, or drawn short) are shallower.
    const double depth = std::min(record.Depth.GetRandomValue() * length / nominal, record.Depth.GetValue());
    const std::vector<gePoint2> profile = ScoopProfile(length, depth, kStrokeFlattenTols * tol);
    // Two points would be the ends alone, both at height 0, and the stroke would cut nothing.
    if (profile.size() < 3) return nullptr;
    const double ux = (end.x - start.x) / length, uy = (end.y - start.y) / length;
    auto stroke = std::make_unique<vdContour>(tol);
    if (!stroke->AppendPoint(gePoint3{start.x, start.y, 0.0})) return nullptr;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const gePoint2& p = profile[i];
        // The profile's distance runs along the unit direction from start to end, and its height
        // becomes Z.
        if (!stroke->LineTo(gePoint3{start.x + p.x * ux, start.y + p.x * uy, p.y})) return nullptr;
    }
    return stroke;
}

std::unique_ptr<vdContour> MakePatternStroke(const vdContour& contour, const mcTextureParameterData& record,
                                             double tol) {
    if (contour.IsEmpty()) return nullptr;
    // Drawn before the cases split, so a vector that is not empty uses one draw whichever way it
    // is cut.
    const double depth = record.Depth.GetRandomValue();
    if (contour.IsSinglePoint() || contour.Length() < kPatternPointTols * tol) {
        const gePoint3& s = contour.StartPoint3D();
        auto point = std::make_unique<vdContour>(tol);
        if (!point->AppendPoint(gePoint3{s.x, s.y, -depth})) return nullptr;
        return point;
    }
    if (contour.IsClosed()) {
        std::unique_ptr<vdContour> copy = contour.Clone();
        if (!copy || !SetZHeight(*copy, -depth)) return nullptr;
        return copy;
    }
    const std::vector<gePoint2> profilePoints = ScoopProfile(kPatternProfileLength, depth, tol);
    const std::unique_ptr<vdContour> path = CreatePolygonizedCopy(contour, tol, 0.0);
    if (profilePoints.size() < 2 || !path) return nullptr;
    vdContour profile(tol);
    if (!profile.AppendPoint(profilePoints[0])) return nullptr;
    for (std::size_t i = 1; i < profilePoints.size(); ++i)
        if (!profile.LineTo(profilePoints[i])) return nullptr;
    const double length = path->Length();
    // At a tolerance of 0.001 a path of 1 gives 100 steps; a path of 0.05 would give 5 and is
    // raised to 10, and one of 50 would give 5000 and is held at 1000.
    const int n = static_cast<int>(std::clamp(std::floor(length / (kPatternStepTols * tol)),
                                              double(kMinPatternSteps), double(kMaxPatternSteps)));
    // Both carriages take the same number of equal steps, one along the path for X and Y and one
    // along the profile for the height. This fits the fixed-length profile to a path of any
    // length.
    vdContourCarriage onPath(0, 0.0), onProfile(0, 0.0);
    const double pathStep = length / n, profileStep = profile.Length() / n;
    auto stroke = std::make_unique<vdContour>(tol);
    const gePoint2 s = path->StartPoint2D(), e = path->EndPoint2D();
    if (!stroke->AppendPoint(gePoint3{s.x, s.y, 0.0})) return nullptr;
    // The walk stops two steps short of the end, and the closing line covers them. It lands on the
    // path's exact end at height 0 without relying on the summed steps.
    for (int i = 1; i <= n - 2; ++i) {
        if (!onPath.Move(path.get(), pathStep) || !onProfile.Move(&profile, profileStep)) return nullptr;
        const gePoint2 xy = onPath.Position(path.get());
        if (!stroke->LineTo(gePoint3{xy.x, xy.y, onProfile.Position(&profile).y})) return nullptr;
    }
    if (!stroke->LineTo(gePoint3{e.x, e.y, 0.0})) return nullptr;
    return CreateTolerancedCopy(*stroke, kPatternPointTols * tol);
}
