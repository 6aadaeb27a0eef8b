#include "OdGiConveyorGeometryDumper.h"

#include <cmath>
#include <utility>

#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "vdContourDerived.h"

OdGiConveyorGeometryDumper::OdGiConveyorGeometryDumper(vcCadLayerManager& layers, double tolerance)
    : layers_(layers), tolerance_(tolerance) {
    if (layers_.GetCount() == 0) {
        auto* layer = new vcCadLayer(std::string("DXF Data"));
        if (!layers_.AddLayer(layer, -1)) delete layer;
    }
}

OdGiConveyorGeometryDumper::~OdGiConveyorGeometryDumper() { FlushContour(); }

void OdGiConveyorGeometryDumper::SetLayer(const std::string& name) {
    vcCadLayer* layer = layers_.LookupLayerByName(name);
    if (!layer || layer == layers_.GetActiveLayer()) return;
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
    if (bytes > budget_ - spent_) throw odaDxfLimitExceeded(refusal_);
}

bool OdGiConveyorGeometryDumper::Continues(const gePoint3& point) const {
    if (!pending_ || pending_->IsEmpty() || pending_->IsSinglePoint()) return false;
    const gePoint2 end = pending_->EndPoint2D();
    return std::hypot(end.x - point.x, end.y - point.y) <= kJoinDistance;
}

long long OdGiConveyorGeometryDumper::Charge(std::size_t spans, const gePoint3* start) {
    const long long left = budget_ - spent_;
    const long long opening = start && Continues(*start) ? 0 : kContourBytes;
    // In this order no product can overflow: spans is at most what memory holds.
    if (opening > left || static_cast<long long>(spans) > (left - opening) / kSpanBytes) throw odaDxfLimitExceeded(refusal_);
    const long long bytes = opening + static_cast<long long>(spans) * kSpanBytes;
    spent_ += bytes;
    return bytes;
}

vdContour* OdGiConveyorGeometryDumper::ContourAt(const gePoint3& point, bool startAtPoint) {
    if (Continues(point)) {
        NoteZ(point.z);
        return pending_.get();
    }
    FlushContour();
    pending_ = std::make_unique<vdContour>(tolerance_);
    if (startAtPoint) {
        pending_->StartAt(gePoint3{point.x, point.y, 0.0});
        NoteZ(point.z);
    }
    return pending_.get();
}

void OdGiConveyorGeometryDumper::PolylineWithBulges(const std::vector<odaDxfVertex>& vertices, bool closed) {
    if (vertices.size() < 2) return;
    const gePoint3 start{vertices[0].x, vertices[0].y, vertices[0].z};
    Charge(vertices.size() - (closed ? 0 : 1), &start);
    ++drawn_;
    vdContour* c = ContourAt(start, true);
    auto spanTo = [&](const odaDxfVertex& to, double bulge) {
        NoteZ(to.z);
        if (bulge != 0.0) c->ArcTo(gePoint3{to.x, to.y, 0.0}, bulge);
        else c->LineTo(gePoint3{to.x, to.y, 0.0});
    };
    for (std::size_t i = 1; i < vertices.size(); ++i) spanTo(vertices[i], vertices[i - 1].bulge);
    if (closed) {
        const odaDxfVertex& first = vertices.front();
        const odaDxfVertex& last = vertices.back();
        if (std::hypot(last.x - first.x, last.y - first.y) >= kClosingGap) spanTo(first, last.bulge);
        FlushContour();
    }
}

void OdGiConveyorGeometryDumper::PointList(const std::vector<gePoint3>& points) {
    if (points.size() < 2) return;
    Charge(points.size() - 1, &points[0]);
    ++drawn_;
    vdContour* c = ContourAt(points[0], true);
    for (std::size_t i = 1; i < points.size(); ++i) {
        NoteZ(points[i].z);
        c->LineTo(gePoint3{points[i].x, points[i].y, 0.0});
    }
}

bool OdGiConveyorGeometryDumper::Circle(double cx, double cy, double z, double radius) {
    constexpr std::size_t kCircleArcs = 4;
    const long long bytes = Charge(kCircleArcs, nullptr);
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
    if (!layer) return;
    auto object = std::make_unique<vcCadContour>(std::move(contour));
    object->SetDoubleParameter("DXF_Z", height);
    if (layer->AddObject(object.get(), true)) {
        object.release();
        ++placed_;
    }
}
