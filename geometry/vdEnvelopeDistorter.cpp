/*
 * Turns a contour and four corner span indices into four sampled edges, and maps points of the
 * unit square through a blend of those edges. Setting an envelope, transforming it and reading it
 * from an archive all end the same way: ReadCornerPoints takes the corner points from the stored
 * contour, BuildEdges samples the sides, and a failure there drops the envelope. MapXY works from
 * the corner points and edges alone, so both must be renewed whenever the contour or the corner
 * indices change.
 */
#include "vdEnvelopeDistorter.h"

#include <new>

#include "arArchive.h"
#include "geMatrix.h"
#include "vdContour.h"
#include "vdContourTransform.h"
#include "vdEdgeSampler.h"
#include "vdSpan.h"

AR_IMPLEMENT_SERIAL(vdEnvelopeDistorter, arObject, 1)

namespace {

constexpr std::int32_t kArchiveVersion = 1;

// The rectangle from (minX, minY) anticlockwise round. Built span by span so that
// the sides of a flat box stay, with no length, as sides of their own.
std::unique_ptr<vdContour> BoxEnvelope(const geBox2& box) {
    const gePoint3 p[4] = {{box.MinX, box.MinY, 0.0},
                           {box.MaxX, box.MinY, 0.0},
                           {box.MaxX, box.MaxY, 0.0},
                           {box.MinX, box.MaxY, 0.0}};
    auto c = std::make_unique<vdContour>(0.0);
    for (int i = 0; i < 4; ++i) {
        // The index wraps, so the fourth side runs from p[3] back to p[0] and closes the outline.
        auto side = std::make_unique<vdLineSpan>(p[i], p[(i + 1) % 4]);
        std::unique_ptr<vdSpan> span = std::move(side);
        if (!c->AppendSpan(span)) return nullptr;
    }
    return c;
}

}  // namespace

vdEnvelopeDistorter::vdEnvelopeDistorter() = default;

// The resolution is set before SetEnvelope runs because BuildEdges reads it. The outcome of
// SetEnvelope is not reported here; HasEnvelope tells it, as Clone relies on.
vdEnvelopeDistorter::vdEnvelopeDistorter(const vdContour* envelope, int c0, int c1, int c2, int c3,
                                         int resolution)
    : resolution_(NormalResolution(resolution)) {
    SetEnvelope(envelope, c0, c1, c2, c3);
}

vdEnvelopeDistorter::vdEnvelopeDistorter(const geBox2& box, int resolution)
    : resolution_(NormalResolution(resolution)) {
    if (box.IsInvalid()) return;
    const double width = box.MaxX - box.MinX, height = box.MaxY - box.MinY;
    // One sufficient extent is enough, so a box 5 wide and 0 high passes. Written as a negation,
    // the test also turns away a box whose width and height are both NaN.
    if (!(width >= kMinExtent || height >= kMinExtent)) return;
    try {
        const std::unique_ptr<vdContour> rectangle = BoxEnvelope(box);
        if (rectangle) SetEnvelope(rectangle.get(), 0, 1, 2, 3);
    } catch (const std::bad_alloc&) {
        ClearEnvelope();
    }
}

vdEnvelopeDistorter::~vdEnvelopeDistorter() = default;

std::int32_t vdEnvelopeDistorter::NormalResolution(int resolution) {
    // Values outside the range are not clamped to the nearer end: 0 becomes 100, not 1.
    return (resolution >= 1 && resolution <= kMaxResolution) ? resolution : kMaxResolution;
}

// The corner indices, corner points and resolution stay as they are, so GetEnvelope still reports
// the last indices after a failure.
void vdEnvelopeDistorter::ClearEnvelope() {
    envelope_.reset();
    for (auto& e : edges_) e.reset();
}

bool vdEnvelopeDistorter::IsUsable() const {
    if (!envelope_) return false;
    for (const auto& e : edges_)
        if (!e) return false;
    return true;
}

bool vdEnvelopeDistorter::SetEnvelope(const vdContour* envelope, int c0, int c1, int c2, int c3) {
    // Copied before the old one goes: the argument may be our own envelope.
    std::unique_ptr<vdContour> copy;
    try {
        if (envelope) copy = envelope->Clone();
    } catch (const std::bad_alloc&) {
        copy.reset();
    }
    ClearEnvelope();
    if (!copy) return false;
    envelope_ = std::move(copy);
    corners_[0] = c0;
    corners_[1] = c1;
    corners_[2] = c2;
    corners_[3] = c3;
    ReadCornerPoints();
    if (!BuildEdges()) {
        ClearEnvelope();
        return false;
    }
    return true;
}

bool vdEnvelopeDistorter::CopyEnvelopeFrom(const vdEnvelopeDistorter& other) {
    // Copying from itself rebuilds nothing; the answer is just whether this distorter can map.
    if (&other == this) return IsUsable();
    return SetEnvelope(other.envelope_.get(), other.corners_[0], other.corners_[1], other.corners_[2],
                       other.corners_[3]);
}

const vdContour* vdEnvelopeDistorter::GetEnvelope(int& c0, int& c1, int& c2, int& c3) const {
    c0 = corners_[0];
    c1 = corners_[1];
    c2 = corners_[2];
    c3 = corners_[3];
    return envelope_.get();
}

geBox2 vdEnvelopeDistorter::EnvelopeBoundingBox() const {
    return envelope_ ? envelope_->BoundingBox2D() : geBox2{};
}

void vdEnvelopeDistorter::ReadCornerPoints() {
    if (!envelope_) return;
    const int n = envelope_->Count();
    for (int k = 0; k < 4; ++k)
        if (corners_[k] >= 0 && corners_[k] < n) cornerPoints_[k] = envelope_->GetSpanAt(corners_[k])->StartPoint2D();
}

bool vdEnvelopeDistorter::BuildEdges() {
    for (auto& e : edges_) e.reset();
    if (!envelope_) return false;
    const int n = envelope_->Count();
    const int* c = corners_;
    // Corner indices come from files: one outside the envelope's spans (INT_MIN
    // among them, whose c - 1 would overflow) gives no edges.
    for (int k = 0; k < 4; ++k)
        if (c[k] < 0 || c[k] >= n) return false;
    try {
        // The loop above checks only that each index names a span; their order is enforced here.
        // With c[1] equal to or below c[0] the range runs backwards, the sampler gets no points,
        // and the later edges stay null for the final check to catch.
        edges_[0] = std::make_unique<vdEdgeSampler>(envelope_.get(), c[0], c[1] - 1, false, resolution_);
        if (edges_[0]->HasPoints())
            edges_[1] = std::make_unique<vdEdgeSampler>(envelope_.get(), c[1], c[2] - 1, false, resolution_);
        if (edges_[1] && edges_[1]->HasPoints())
            edges_[2] = std::make_unique<vdEdgeSampler>(envelope_.get(), c[2], c[3] - 1, true, resolution_);
        if (edges_[2] && edges_[2]->HasPoints()) {
            // The left edge ends where the bottom edge starts. When the first corner
            // is not the envelope's first span, the spans before it belong to the
            // left edge too: they are taken in by starting a copy at corner 0.
            if (c[0] > 0 && c[0] < c[3] && c[3] < n && envelope_->IsClosed()) {
                // With 8 spans and corners 2, 4, 5, 7, the copy starts at old span 2, so old span
                // 7 becomes 5 and old spans 0 and 1 become 6 and 7. The range 5 to 7 then covers
                // the whole left edge. The copy may go at the end of this block because a sampler
                // keeps points, not the contour.
                std::unique_ptr<vdContour> turned = envelope_->Clone();
                if (turned && turned->SetStartSpan(turned->GetSpanAt(c[0])))
                    edges_[3] = std::make_unique<vdEdgeSampler>(turned.get(), c[3] - c[0], n - 1, true, resolution_);
            } else {
                edges_[3] = std::make_unique<vdEdgeSampler>(envelope_.get(), c[3], n - 1, true, resolution_);
            }
        }
    } catch (const std::bad_alloc&) {
        for (auto& e : edges_) e.reset();
        return false;
    }
    for (const auto& e : edges_) {
        if (!e || !e->HasPoints()) {
            for (auto& d : edges_) d.reset();
            return false;
        }
    }
    return true;
}

bool vdEnvelopeDistorter::Transform(const geMatrix3& m) {
    if (!envelope_) return false;
    // The leading :: is needed: inside the class the plain name would find this member instead of
    // the free function.
    if (!::Transform(*envelope_, m)) {
        ClearEnvelope();
        return false;
    }
    // The edges are sampled afresh rather than having their points transformed, since an uneven
    // scale changes lengths along a side and would spoil the equal spacing.
    ReadCornerPoints();
    if (!BuildEdges()) {
        ClearEnvelope();
        return false;
    }
    return true;
}

std::unique_ptr<vdEnvelopeDistorter> vdEnvelopeDistorter::Clone() const {
    if (!envelope_) return nullptr;
    auto copy = std::make_unique<vdEnvelopeDistorter>(envelope_.get(), corners_[0], corners_[1], corners_[2],
                                                      corners_[3], resolution_);
    if (!copy->HasEnvelope()) return nullptr;
    return copy;
}

// Resolution is not compared directly. It shows through the edges' interval counts, so envelopes
// whose edges are all single straight spans can match at different resolutions.
bool vdEnvelopeDistorter::IsDifferentFrom(const vdEnvelopeDistorter* other) const {
    if (!other) return true;
    if (!envelope_ || !edges_[0] || !other->envelope_ || !other->edges_[0]) return true;
    if (envelope_->Count() != other->envelope_->Count()) return true;
    for (int k = 0; k < 4; ++k) {
        if (corners_[k] != other->corners_[k]) return true;
        const geVector2 d = cornerPoints_[k] - other->cornerPoints_[k];
        // Negated so that a NaN distance counts as a difference.
        if (!(d.LengthSq() <= kSameTolerance * kSameTolerance)) return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (!edges_[k] || !other->edges_[k]) return true;
        if (!edges_[k]->IsEqual(*other->edges_[k], kSameTolerance)) return true;
    }
    return false;
}

gePoint2& vdEnvelopeDistorter::MapXY(gePoint2& out, double u, double v) const {
    if (!IsUsable()) {
        out.SetInvalid();
        return out;
    }
    // The top and left edges were sampled in reverse, so c runs from corner 3 to corner 2 as u
    // grows, and d from corner 0 to corner 3 as v grows.
    const gePoint2 a = edges_[0]->PointAtParameter(u);
    const gePoint2 b = edges_[1]->PointAtParameter(v);
    const gePoint2 c = edges_[2]->PointAtParameter(u);
    const gePoint2 d = edges_[3]->PointAtParameter(v);
    const gePoint2* k = cornerPoints_;
    const double w0 = (1.0 - u) * (1.0 - v), w1 = u * (1.0 - v), w2 = u * v, w3 = (1.0 - u) * v;
    // The two edge blends together count the corners twice, so their bilinear blend is taken off
    // once. For a box 10 by 4 at the origin and (0.5, 0.25), x is 10 - 5 = 5 and y is 2 - 1 = 1.
    out.x = (1.0 - v) * a.x + v * c.x + (1.0 - u) * d.x + u * b.x -
            (w0 * k[0].x + w1 * k[1].x + w2 * k[2].x + w3 * k[3].x);
    out.y = (1.0 - v) * a.y + v * c.y + (1.0 - u) * d.y + u * b.y -
            (w0 * k[0].y + w1 * k[1].y + w2 * k[2].y + w3 * k[3].y);
    return out;
}

gePoint3& vdEnvelopeDistorter::MapPoint(gePoint3& out, const gePoint3& in) const {
    gePoint2 p;
    // Mapping into a local point lets out and in be the same object, as in.z is read before out is
    // assigned.
    MapXY(p, in.x, in.y);
    out = gePoint3{p.x, p.y, in.z};
    return out;
}

void vdEnvelopeDistorter::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kArchiveVersion;
        ar.WriteObject(envelope_.get());
        for (std::int32_t c : corners_) ar << c;
        ar << resolution_;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kArchiveVersion) throw arException("vdEnvelopeDistorter::Serialize - wrong version");
    std::unique_ptr<vdContour> envelope = ar.ReadObjectAs<vdContour>();
    std::int32_t corners[4];
    for (std::int32_t& c : corners) ar >> c;
    std::int32_t resolution = 0;
    ar >> resolution;

    // Everything was read into locals first, so an exception during reading leaves the distorter
    // unchanged.
    ClearEnvelope();
    for (int k = 0; k < 4; ++k) corners_[k] = corners[k];
    // Must be set before BuildEdges, which samples with it. The corner indices are taken
    // unchecked, as BuildEdges refuses bad ones.
    resolution_ = NormalResolution(resolution);
    // A distorter saved before it had an envelope comes back as it was.
    if (!envelope) return;
    envelope_ = std::move(envelope);
    ReadCornerPoints();
    if (!BuildEdges()) {
        ClearEnvelope();
        throw arException("vdEnvelopeDistorter::Serialize - failed to create edge curves");
    }
}
