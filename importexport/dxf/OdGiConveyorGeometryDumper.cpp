/*
 * Builds one pending contour from the primitives handed in and places finished contours as objects
 * on the active layer. A polyline, point list or curve chain is charged against the budget first,
 * then either extends the pending contour, when it starts at that contour's end, or flushes it and
 * opens another; a circle bypasses the pending contour. Heights are tracked beside the contour,
 * since its points are stored at z = 0, and are settled when it is flushed. Charging has to come
 * before building: it reads the pending contour that building may replace.
 */
#include "OdGiConveyorGeometryDumper.h"

#include <cmath>
#include <utility>

#include "utSmallPool.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourDerived.h"

namespace {
// What the small-object pool hands out for `bytes`: its classes are 16 bytes apart.
constexpr long long PooledBytes(std::size_t bytes) { return static_cast<long long>((bytes + 15) / 16 * 16); }
// The span and its list node are separate blocks, so each is rounded up by itself: 17 bytes count
// as 32, 16 as 16.
constexpr long long PooledSpanBytes(std::size_t spanBytes) {
    return PooledBytes(spanBytes) + PooledBytes(sizeof(vdSpanList::Node));
}
static_assert(sizeof(vdArcSpan) <= kUtSmallPoolMaxBytes && sizeof(vdBezierSpan) <= kUtSmallPoolMaxBytes &&
              sizeof(vdSpanList::Node) <= kUtSmallPoolMaxBytes);
// The charge of a span is what its kind takes, and not far above it.
static_assert(OdGiConveyorGeometryDumper::kSpanBytes >= PooledSpanBytes(sizeof(vdLineSpan)) &&
              OdGiConveyorGeometryDumper::kSpanBytes < PooledSpanBytes(sizeof(vdLineSpan)) + 16);
static_assert(OdGiConveyorGeometryDumper::kArcSpanBytes >= PooledSpanBytes(sizeof(vdArcSpan)) &&
              OdGiConveyorGeometryDumper::kArcSpanBytes < PooledSpanBytes(sizeof(vdArcSpan)) + 16);
static_assert(OdGiConveyorGeometryDumper::kBezierSpanBytes >= PooledSpanBytes(sizeof(vdBezierSpan)) &&
              OdGiConveyorGeometryDumper::kBezierSpanBytes < PooledSpanBytes(sizeof(vdBezierSpan)) + 16);
}  // namespace

OdGiConveyorGeometryDumper::OdGiConveyorGeometryDumper(vcCadLayerManager& layers, double tolerance)
    : layers_(layers), tolerance_(tolerance) {
    if (layers_.GetCount() == 0) {
        auto* layer = new vcCadLayer(std::string("DXF Data"));
        // The manager owns the layer only once AddLayer has accepted it.
        if (!layers_.AddLayer(layer, -1)) delete layer;
    }
}

// Places what is still pending, so the layer manager, held by reference, must outlive this object.
OdGiConveyorGeometryDumper::~OdGiConveyorGeometryDumper() { FlushContour(); }

vcCadLayer* OdGiConveyorGeometryDumper::FindLayer(const std::string& name) {
    if (name.empty()) return nullptr;
    ++nameLookups_;
    // The index starts at -1, a count no manager has, so the first lookup builds it.
    if (layersIndexed_ != layers_.GetCount()) {
        layersByName_.clear();
        for (int i = 0; i < layers_.GetCount(); ++i) {
            vcCadLayer* layer = layers_.GetLayerAt(i);
            // emplace leaves an existing key alone, so of two names that fold to one key the layer
            // earlier in the manager is found.
            if (!layer->GetName().empty()) layersByName_.emplace(LayerNameKey(layer->GetName()), layer);
        }
        layersIndexed_ = layers_.GetCount();
    }
    const auto found = layersByName_.find(LayerNameKey(name));
    return found == layersByName_.end() ? nullptr : found->second;
}

void OdGiConveyorGeometryDumper::SetLayer(vcCadLayer* layer) {
    if (!layer || layer == layers_.GetActiveLayer()) return;
    // Place reads the active layer, so the pending contour must go out before the switch or it
    // would land on the new layer.
    FlushContour();
    layers_.SetActiveLayer(layer);
}

void OdGiConveyorGeometryDumper::NoteZ(double z) {
    if (!zSeen_) {
        zMin_ = zMax_ = z;
        zSeen_ = true;
        return;
    }
    zMin_ = std::min(zMin_, z);
    zMax_ = std::max(zMax_, z);
}

void OdGiConveyorGeometryDumper::SetBudget(long long bytes, std::string refusal) {
    budget_ = bytes;
    refusal_ = std::move(refusal);
}

void OdGiConveyorGeometryDumper::CheckAhead(long long bytes) const {
    // Compared with what is left rather than added to spent_, which could overflow under the
    // default budget.
    if (bytes > budget_ - spent_) throw odaDxfLimitExceeded(refusal_);
}

// Charge and ContourAt both ask this, so a piece is charged for a new contour exactly when one is
// opened, provided pending_ does not change between the two calls.
bool OdGiConveyorGeometryDumper::Continues(const gePoint3& point) const {
    if (!pending_ || pending_->IsEmpty() || pending_->IsSinglePoint()) return false;
    const gePoint2 end = pending_->EndPoint2D();
    return std::hypot(end.x - point.x, end.y - point.y) <= kJoinDistance;
}

// Three line spans cost 3 x 96 = 288 bytes when they continue the pending contour and 988 when
// they open one. A null start always pays for a contour. On a throw spent_ is unchanged.
long long OdGiConveyorGeometryDumper::Charge(long long spanBytes, const gePoint3* start) {
    const long long left = budget_ - spent_;
    const long long opening = start && Continues(*start) ? 0 : kContourBytes;
    if (opening > left || spanBytes > left - opening) throw odaDxfLimitExceeded(refusal_);
    const long long bytes = opening + spanBytes;
    spent_ += bytes;
    return bytes;
}

// The pointer returned belongs to pending_ and is good until the next flush. When a contour is
// continued, the point itself is not added: the next span runs from the old end, which takes up
// the small gap.
vdContour* OdGiConveyorGeometryDumper::ContourAt(const gePoint3& point, bool startAtPoint) {
    if (Continues(point)) {
        NoteZ(point.z);
        return pending_.get();
    }
    FlushContour();
    pending_ = std::make_unique<vdContour>(tolerance_);
    if (startAtPoint) {
        pending_->StartAt(gePoint3{point.x, point.y, 0.0});
        // Noted after the flush, which clears the height range.
        NoteZ(point.z);
    }
    return pending_.get();
}

void OdGiConveyorGeometryDumper::PolylineWithBulges(const std::vector<odaDxfVertex>& vertices, bool closed) {
    if (vertices.size() < 2) return;
    const gePoint3 start{vertices[0].x, vertices[0].y, vertices[0].z};
    // Each span as what it is built as (no sum overflows: the vertices are
    // in memory, and each span is charged at most a few hundred bytes).
    long long spanBytes = 0;
    // Bulges 0, 0.5 and 1.5 add 96 + 112 + 224 = 432 bytes.
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) spanBytes += BulgeSpanBytes(vertices[i].bulge);
    // Charged even if the closing span turns out not to be needed, so the charge is an upper
    // bound.
    if (closed) spanBytes += BulgeSpanBytes(vertices.back().bulge);
    Charge(spanBytes, &start);
    ++drawn_;
    vdContour* c = ContourAt(start, true);
    auto spanTo = [&](const odaDxfVertex& to, double bulge) {
        NoteZ(to.z);
        if (bulge != 0.0) c->ArcTo(gePoint3{to.x, to.y, 0.0}, bulge);
        else c->LineTo(gePoint3{to.x, to.y, 0.0});
    };
    // A span's bulge is stored at the vertex it leaves, hence i - 1.
    for (std::size_t i = 1; i < vertices.size(); ++i) spanTo(vertices[i], vertices[i - 1].bulge);
    if (closed) {
        const odaDxfVertex& first = vertices.front();
        const odaDxfVertex& last = vertices.back();
        if (std::hypot(last.x - first.x, last.y - first.y) >= kClosingGap) spanTo(first, last.bulge);
        // Flushed at once so that no later primitive joins onto the closed outline.
        FlushContour();
    }
}

void OdGiConveyorGeometryDumper::PointList(const std::vector<gePoint3>& points) {
    if (points.size() < 2) return;
    Charge(static_cast<long long>(points.size() - 1) * kSpanBytes, &points[0]);
    ++drawn_;
    vdContour* c = ContourAt(points[0], true);
    for (std::size_t i = 1; i < points.size(); ++i) {
        NoteZ(points[i].z);
        c->LineTo(gePoint3{points[i].x, points[i].y, 0.0});
    }
}

void OdGiConveyorGeometryDumper::CurveChain(const gePoint3& start, const std::vector<odaDxfCurvePiece>& pieces) {
    if (pieces.empty()) return;
    std::size_t cubics = 0;
    for (const odaDxfCurvePiece& piece : pieces) cubics += piece.cubic ? 1 : 0;
    Charge(static_cast<long long>(pieces.size() - cubics) * kSpanBytes +
               static_cast<long long>(cubics) * kBezierSpanBytes,
           &start);
    ++drawn_;
    vdContour* c = ContourAt(start, true);
    for (const odaDxfCurvePiece& piece : pieces) {
        NoteZ(piece.end.z);
        const gePoint3 end{piece.end.x, piece.end.y, 0.0};
        if (piece.cubic) {
            // Handle heights count too: ends at z = 5 with a handle at z = 6 make the contour lose
            // its height.
            NoteZ(piece.c1.z);
            NoteZ(piece.c2.z);
            // A piece the contour refuses (it never should: the vectoriser
            // hands in finite handles off their ends) still leaves no gap.
            if (c->BezierTo(end, gePoint2{piece.c1.x, piece.c1.y}, gePoint2{piece.c2.x, piece.c2.y})) continue;
        }
        c->LineTo(end);
    }
}

// Charged 700 + 4 x 112 = 1148 bytes, given back if no circle is made. The pending contour is left
// alone, so a later primitive can still continue it.
bool OdGiConveyorGeometryDumper::Circle(double cx, double cy, double z, double radius) {
    const long long bytes = Charge(kCircleArcs * kArcSpanBytes, nullptr);
    std::unique_ptr<vdContour> circle = CreateCircle(cx, cy, radius, tolerance_, 0.0);
    if (!circle) {
        spent_ -= bytes;
        return false;
    }
    ++drawn_;
    Place(std::move(circle), z);
    return true;
}

void OdGiConveyorGeometryDumper::FlushContour() {
    // Moved out first, so pending_ is null on every return below, including those that drop an
    // empty or single-point contour.
    std::unique_ptr<vdContour> contour = std::move(pending_);
    const bool zSeen = zSeen_;
    const double zMin = zMin_, zMax = zMax_;
    zSeen_ = false;
    if (!contour || contour->IsEmpty() || contour->IsSinglePoint()) return;
    if (contour->IsClosed()) contour->CloseIfNearlyClosed(contour->Tolerance());
    // Exact: only a contour whose every point had one height keeps it.
    const double height = zSeen && zMin == zMax ? zMin : 0.0;
    Place(std::move(contour), height);
}

void OdGiConveyorGeometryDumper::Place(std::unique_ptr<vdContour> contour, double height) {
    vcCadLayer* layer = layers_.GetActiveLayer();
    // Without an active layer the contour is dropped and not counted as placed, though its charge
    // stands.
    if (!layer) return;
    auto object = std::make_unique<vcCadContour>(std::move(contour));
    object->SetDoubleParameter("DXF_Z", height);
    if (layer->AddObject(object.get(), true)) {
        // The layer owns the object from here; had it refused, the unique_ptr would delete it.
        object.release();
        ++placed_;
    }
}
