// The contour model: construction, copying, the archive form, the path-builder
// interface and the list accessors.
#include "lbBind.h"
#include "vdContour.h"

#include "arArchive.h"
#include "utAppShell.h"

AR_IMPLEMENT_SERIAL(vdContour, arObject, 1)

namespace {
const gePoint3 kInvalidPoint3;
}  // namespace

vdContour::vdContour() = default;

vdContour::vdContour(double tolerance) { Init(tolerance); }

vdContour::vdContour(int id, double tolerance) {
    Init(tolerance);
    id_ = id;
}

// Script values die with the contour; the span list deletes its spans (each
// forgetting its own).
vdContour::~vdContour() { lbForget(this); }

void vdContour::Init(double tol) {
    tolerance_ = tol > 0.0 ? tol : (IsAppInMM() ? 0.001 : 0.00004);
    id_ = -1;
    index_ = -1;
    canJoinToParent_ = false;
    forceOpen_ = false;
    uuid_ = utUuid{};
    InvalidateBoundingBox();
}

void vdContour::InvalidateBoundingBox() {
    area_ = 0.0;
    areaValid_ = false;
    box_.SetInvalid();
    centre_ = gePoint2{};
    snapCache_.Invalidate();
}

std::unique_ptr<vdContour> vdContour::Clone() const {
    auto copy = std::make_unique<vdContour>(id_, tolerance_);
    for (Position pos = GetHeadPosition(); pos;) {
        std::unique_ptr<vdSpan> s = GetNext(pos)->Clone();
        if (!s) return nullptr;
        copy->spans_.AddTail(s.release());
    }
    copy->areaValid_ = areaValid_;
    copy->area_ = area_;
    copy->box_ = box_;
    copy->canJoinToParent_ = canJoinToParent_;
    copy->centre_ = centre_;
    copy->uuid_ = uuid_;
    copy->forceOpen_ = forceOpen_;
    return copy;
}

void vdContour::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // A cached area is stored measured afresh, an empty cache as 0: the cache
        // may hold the negation of the area before a reversal, which can differ
        // from the reversed spans' own in the last bits, and the same spans must
        // store the same bytes (an undone and redone step gives them back).
        const double area = areaValid_ ? ComputeSignedArea() : 0.0;
        ar << std::int32_t(3) << std::int32_t(id_) << tolerance_ << areaValid_ << area << forceOpen_
           << std::int32_t(spans_.GetCount());
        for (Position pos = GetHeadPosition(); pos;) ar.WriteObject(GetNext(pos));
        ar.Write(uuid_.bytes, 16);
        ar << std::int32_t(index_);
        return;
    }
    std::int32_t version, id, count;
    ar >> version;
    if (version > 3) throw arException("vdContour::Serialize - wrong version");
    ar >> id >> tolerance_ >> areaValid_ >> area_ >> forceOpen_ >> count;
    id_ = id;
    // Every test on the contour is made at its tolerance, and a tolerance of 0 or
    // less (or not a number) makes every coincidence test fail and every polygon
    // walk refuse: such a file gets the job unit's default instead.
    if (!(tolerance_ > 0.0)) tolerance_ = IsAppInMM() ? 0.001 : 0.00004;
    // Each span takes at least a class reference and its fixed fields.
    if (count < 0) throw arException("vdContour::Serialize - bad span count");
    ar.CheckCount(static_cast<std::uint64_t>(count), 2 + 4 + 4 + 48, "span");
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<vdSpan> s = ReadSpan(ar);
        if (!s) throw arException("vdContour::Serialize - missing span");
        spans_.AddTail(s.release());
    }
    if (version >= 2) ar.Read(uuid_.bytes, 16);
    if (version >= 3) {
        std::int32_t index;
        ar >> index;
        index_ = index;
    }
    snapCache_.Invalidate();
}

// ---- path builder ------------------------------------------------------------

bool vdContour::AddLine(const gePoint3& start, const gePoint3& end) {
    return AppendLine(start, end, +vdSpanType::NormalLine);
}

bool vdContour::AddArc(const gePoint3& start, const gePoint3& end, double bulge, double) {
    return AppendArc(start, end, bulge, +vdSpanType::Arc);
}

bool vdContour::CanContinueAt(const gePoint3& p) const {
    if (p.IsInvalid()) return false;
    if (IsEmpty()) return true;
    return EndPoint3D().IsCoincident(p, tolerance_);
}

bool vdContour::StartAt(const gePoint3& p) {
    if (IsEmpty()) return AppendPoint(p);
    return EndPoint3D().IsCoincident(p, tolerance_);
}

// ---- accessors ----------------------------------------------------------------

const gePoint3& vdContour::StartPoint3D() const {
    const vdSpan* s = GetFirstSpan();
    return s ? s->StartPoint3D() : kInvalidPoint3;
}

const gePoint3& vdContour::EndPoint3D() const {
    const vdSpan* s = GetLastSpan();
    return s ? s->EndPoint3D() : kInvalidPoint3;
}

vdSpan* vdContour::GetNextCyclic(Position& pos) const {
    vdSpan* s = GetNext(pos);
    if (!pos) pos = GetHeadPosition();
    return s;
}

vdSpan* vdContour::GetPrevCyclic(Position& pos) const {
    vdSpan* s = GetPrev(pos);
    if (!pos) pos = GetTailPosition();
    return s;
}

vdSpan* vdContour::GetSpanAt(int index) const {
    Position pos = spans_.FindIndex(index);
    return pos ? GetAt(pos) : nullptr;
}

void vdContour::SetSpanAt(Position pos, vdSpan* span) {
    vdSpanList::SetAt(pos, span);
    InvalidateBoundingBox();
}

bool vdContour::IsClosed() const {
    const int n = Count();
    if (n == 1) return GetFirstSpan()->IsType(vdSpanType::Point);
    if (n < 2 || forceOpen_) return false;
    return StartPoint3D().IsCoincident(EndPoint3D(), tolerance_ * 0.0001);
}

bool vdContour::IsSinglePoint() const {
    return Count() == 1 && GetFirstSpan()->IsType(vdSpanType::Point);
}
