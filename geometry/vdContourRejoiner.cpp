#include "vdContourRejoiner.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "geBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"
#include "veEntityGroup.h"

namespace {

// A join whose two directions add up to less than this (squared) would make the
// path turn straight back on itself.
constexpr double kTurnBackLimitSq = 1e-9;

bool IsCornerLine(int spanType) {
    return spanType == +vdSpanType::TempLine2 || spanType == +vdSpanType::TempLine3;
}

// Beyond the maximum corner of the box by its own size: every point of the
// drawing lies on the same side of it, so distances from it spread the ends out.
gePoint3 ReferencePoint(const geBox2& box) {
    return {2.0 * box.MaxX - box.MinX, 2.0 * box.MaxY - box.MinY, 0.0};
}

double Distance3D(const gePoint3& a, const gePoint3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- end records ---------------------------------------------------------------------------

void vdContourEnd::Init(vdContour* c, const gePoint3& reference, vdContourEnd* partnerEnd) {
    contour = c;
    kind = partnerEnd ? kFinish : kStart;
    partner = partnerEnd;
    if (partnerEnd) partnerEnd->partner = this;
    guid = c ? c->Uuid() : utUuid{};
    distance = c ? Distance3D(EndPoint(), reference) : 0.0;
}

gePoint3 vdContourEnd::EndPoint() const {
    if (!contour) return gePoint3{};
    if (kind == kStart) return contour->StartPoint3D();
    if (kind == kFinish) return contour->EndPoint3D();
    return gePoint3{};
}

vdContour* vdContourEnd::TakeContour() {
    vdContour* c = contour;
    contour = nullptr;
    if (partner && partner->contour == c) partner->contour = nullptr;
    return c;
}

void vdContourEnd::Release() {
    delete TakeContour();
    if (partner && partner->partner == this) partner->partner = nullptr;
    partner = nullptr;
}

const vdSpan* vdContourEnd::TouchingSpan() const {
    if (!contour) return nullptr;
    if (kind == kStart) return contour->GetFirstSpan();
    if (kind == kFinish) return contour->GetLastSpan();
    return nullptr;
}

// The rules, in order:
//   - both ends must still be ends (not used or closed); two starts or two
//     finishes meet only with allowSameKind;
//   - a single point never joins: it cannot be part of a path (the stray points
//     on other ends were dropped before);
//   - the temporary corner lines of square offsets pair only with each other, a
//     TempLine2 end with a TempLine3 end; whichever of the two ends is the corner
//     line, so that the answer does not depend on which end is asked;
//   - the end points coincide in 3-D within tol (strictly);
//   - unless skipDirectionTest, the path must not turn straight back: the unit
//     directions at the two ends, one of them negated when the ends are of the
//     same kind, must not cancel out.
bool vdContourEnd::CanJoin(const vdContourEnd& other, double tol, bool allowSameKind,
                           bool skipDirectionTest) const {
    if (!IsActive() || !other.IsActive() || contour == other.contour) return false;
    const bool sameKind = kind == other.kind;
    if (sameKind && !allowSameKind) return false;
    if (contour->IsSinglePoint() || other.contour->IsSinglePoint()) return false;

    const vdSpan* sa = TouchingSpan();
    const vdSpan* sb = other.TouchingSpan();
    if (!sa || !sb) return false;
    const int ta = sa->Type(), tb = sb->Type();
    if ((IsCornerLine(ta) || IsCornerLine(tb)) && !(IsCornerLine(ta) && IsCornerLine(tb) && ta != tb))
        return false;

    if (!EndPoint().IsCoincident(other.EndPoint(), tol)) return false;

    if (!skipDirectionTest) {
        const geVector2 va = kind == kStart ? sa->StartVector(true) : sa->EndVector(true);
        geVector2 vb = other.kind == kStart ? sb->StartVector(true) : sb->EndVector(true);
        if (sameKind) vb = -vb;
        if ((va + vb).LengthSq() < kTurnBackLimitSq) return false;
    }
    return true;
}

bool vdContourEnd::Join(vdContourEnd& other, veEntityGroup* absorbed) {
    if (!IsActive() || !other.IsActive() || contour == other.contour) return false;

    // Bring the pair to "finish of A meets start of B", reversing one contour when
    // both ends are of the same kind; a reversed contour's records swap kinds.
    auto reverse = [](vdContourEnd& e) {
        if (!e.contour->Reverse()) return false;
        std::swap(e.kind, e.partner->kind);
        return true;
    };
    if (kind == kStart && other.kind == kStart) {
        if (!reverse(*this)) return false;
    } else if (kind == kFinish && other.kind == kFinish) {
        if (!reverse(other)) return false;
    }
    vdContourEnd& finishA = kind == kFinish ? *this : other;
    vdContourEnd& startB = kind == kFinish ? other : *this;
    vdContour* a = finishA.contour;
    vdContour* b = startB.contour;
    vdContourEnd* startA = finishA.partner;
    vdContourEnd* finishB = startB.partner;

    const utUuid absorbedId = b->Uuid();
    if (!a->AppendContour(b)) return false;  // b is deleted on success
    if (absorbed && !IsNilUuid(absorbedId)) absorbed->AddGuid(absorbedId);

    // The touching ends are used up and pair with each other; A's start and B's
    // former finish are the ends of the joined contour.
    finishA.kind = kUsed;
    startB.kind = kUsed;
    finishA.contour = nullptr;
    startB.contour = nullptr;
    finishA.partner = &startB;
    startB.partner = &finishA;
    startA->partner = finishB;
    finishB->partner = startA;
    finishB->contour = a;

    if (a->IsClosed()) {
        startA->kind = kClosed;
        finishB->kind = kUsed;
        finishB->contour = nullptr;
    }
    return true;
}

// ---- the rejoiner --------------------------------------------------------------------------

vdContourRejoiner::vdContourRejoiner()
    : openGroup_(std::make_unique<vdContourGroup>(true)),
      closedGroup_(std::make_unique<vdContourGroup>(true)),
      pointGroup_(std::make_unique<vdContourGroup>(true)) {}

vdContourRejoiner::~vdContourRejoiner() {
    FreeEnds();
}

bool vdContourRejoiner::AddContour(vdContour* contour) {
    if (!contour || !ends_.empty()) return false;
    if (contour->IsClosed() && !contour->IsSinglePoint())
        closedGroup_->AddTail(contour);
    else
        openGroup_->AddTail(contour);
    return true;
}

bool vdContourRejoiner::AddContour(std::unique_ptr<vdContour> contour) {
    if (!AddContour(contour.get())) return false;
    contour.release();  // now held by a group (or deleted there when empty)
    return true;
}

int vdContourRejoiner::OpenCount() const { return openGroup_->Count(); }
int vdContourRejoiner::ClosedCount() const { return closedGroup_->Count(); }
int vdContourRejoiner::PointCount() const { return pointGroup_->Count(); }

bool vdContourRejoiner::Rejoin(double tol, bool allowSameKind, veEntityGroup* absorbed, bool skipDirectionTest) {
    // The records of a failed join still hold contours: only DetachResult clears them.
    if (!ends_.empty()) return false;
    if (openGroup_->IsEmpty()) return true;
    try {
        if (openGroup_->Count() == 1) {
            vdContour* c = openGroup_->GetHead();
            vdContourGroup* target = nullptr;
            if (c->CloseIfNearlyClosed(tol))
                target = closedGroup_.get();
            else if (c->IsSinglePoint())
                target = pointGroup_.get();
            if (target) {
                target->AddTail(c);
                openGroup_->RemoveHead();
            }
            return true;
        }

        DropStrayPoints();
        if (!BuildEnds()) return false;

        for (int pass = 0; pass < kMaxPasses && ends_.size() >= 2; ++pass) {
            bool failed = false;
            const int joined = JoinPass(tol, allowSameKind, absorbed, skipDirectionTest, failed);
            if (failed) return false;
            if (joined == 0) break;
        }

        CollectEnds();
        for (vdContourGroup::Position pos = openGroup_->GetHeadPosition(); pos;) {
            const vdContourGroup::Position at = pos;
            vdContour* c = vdContourGroup::GetNext(pos);
            if (c->CloseIfNearlyClosed(tol)) {
                closedGroup_->AddTail(c);
                openGroup_->RemoveAt(at);
            }
        }
        FreeEnds();
        MoveSinglePointsToPointGroup();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A single point lying on the end of another contour adds nothing to the drawing.
// Each point is compared, within its own tolerance, with the ends of the contours
// still present, in list order, so of two coinciding lone points the later one
// survives. The candidates come from a window of a distance-sorted list, as in
// the matching of the ends.
void vdContourRejoiner::DropStrayPoints() {
    struct Entry {
        double distance;
        gePoint2 point;
        std::size_t contour;
    };
    std::vector<vdContourGroup::Position> positions;
    std::vector<vdContour*> contours;
    bool anyPoint = false;
    for (vdContourGroup::Position pos = openGroup_->GetHeadPosition(); pos;) {
        positions.push_back(pos);
        vdContour* c = vdContourGroup::GetNext(pos);
        contours.push_back(c);
        anyPoint = anyPoint || c->IsSinglePoint();
    }
    if (!anyPoint) return;
    const geBox2 box = openGroup_->BoundingBox2D();
    if (box.IsInvalid()) return;  // BuildEnds refuses the same box
    const gePoint3 r3 = ReferencePoint(box);
    const gePoint2 r{r3.x, r3.y};

    std::vector<Entry> entries;
    entries.reserve(2 * contours.size());
    for (std::size_t k = 0; k < contours.size(); ++k) {
        const gePoint2 s = contours[k]->StartPoint2D();
        entries.push_back({(s - r).Length(), s, k});
        if (!contours[k]->IsSinglePoint()) {
            const gePoint2 e = contours[k]->EndPoint2D();
            entries.push_back({(e - r).Length(), e, k});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.distance < b.distance; });

    std::vector<bool> dropped(contours.size(), false);
    for (std::size_t k = 0; k < contours.size(); ++k) {
        const vdContour* c = contours[k];
        const double tol = c->Tolerance();
        if (!c->IsSinglePoint() || !(tol > 0.0)) continue;
        const gePoint2 p = c->StartPoint2D();
        const double d = (p - r).Length();
        // Points within tol differ in distance by less than tol.
        auto it = std::lower_bound(entries.begin(), entries.end(), d - tol,
                                   [](const Entry& e, double v) { return e.distance < v; });
        for (; it != entries.end() && it->distance <= d + tol; ++it) {
            if (it->contour == k || dropped[it->contour]) continue;
            if (p.IsCoincident(it->point, tol)) {
                dropped[k] = true;
                break;
            }
        }
    }
    for (std::size_t k = 0; k < contours.size(); ++k)
        if (dropped[k]) delete openGroup_->DetachAt(positions[k]);
}

bool vdContourRejoiner::BuildEnds() {
    const geBox2 box = openGroup_->BoundingBox2D();
    if (box.IsInvalid() || !std::isfinite(box.MinX) || !std::isfinite(box.MinY) || !std::isfinite(box.MaxX) ||
        !std::isfinite(box.MaxY))
        return false;
    const gePoint3 reference = ReferencePoint(box);

    const std::size_t n = static_cast<std::size_t>(openGroup_->Count());
    auto store = std::make_unique<vdContourEnd[]>(2 * n);
    std::vector<vdContourEnd*> ends;
    ends.reserve(2 * n);
    std::size_t k = 0;
    for (vdContourGroup::Position pos = openGroup_->GetHeadPosition(); pos; k += 2) {
        vdContour* c = vdContourGroup::GetNext(pos);
        store[k].Init(c, reference, nullptr);
        store[k + 1].Init(c, reference, &store[k]);
        // A non-finite distance (an unset coordinate) would break the sort.
        if (!std::isfinite(store[k].distance) || !std::isfinite(store[k + 1].distance)) return false;
        ends.push_back(&store[k]);
        ends.push_back(&store[k + 1]);
    }
    // Equal distances keep the order of the contours, starts before finishes, so
    // the same input always joins the same way.
    std::stable_sort(ends.begin(), ends.end(),
                     [](const vdContourEnd* a, const vdContourEnd* b) { return a->distance < b->distance; });

    // The records hold the contours from here on.
    openGroup_->RemoveAll();
    endStore_ = std::move(store);
    ends_ = std::move(ends);
    return true;
}

int vdContourRejoiner::JoinPass(double tol, bool allowSameKind, veEntityGroup* absorbed, bool skipDirectionTest,
                                bool& failed) {
    int joined = 0;
    const std::size_t m = ends_.size();
    for (std::size_t i = 0; i + 1 < m; ++i) {
        vdContourEnd* a = ends_[i];
        if (!a->IsActive()) continue;
        // Ends within tol of each other differ in distance by less than tol.
        const double limit = a->distance + 2.0 * tol;
        for (std::size_t j = i + 1; j < m && ends_[j]->distance <= limit; ++j) {
            vdContourEnd* b = ends_[j];
            if (!b->IsActive() || b == a->partner) continue;
            if (!a->CanJoin(*b, tol, allowSameKind, skipDirectionTest)) continue;
            if (!a->Join(*b, absorbed)) {
                failed = true;
                return joined;
            }
            ++joined;
            break;
        }
    }
    return joined;
}

void vdContourRejoiner::CollectEnds() {
    for (vdContourEnd* e : ends_) {
        if (!e->contour) continue;
        if (e->kind == vdContourEnd::kClosed) {
            closedGroup_->AddTail(e->contour);
            e->TakeContour();
        } else if (e->kind == vdContourEnd::kStart) {
            openGroup_->AddTail(e->contour);
            e->TakeContour();
        }
    }
}

void vdContourRejoiner::FreeEnds() {
    for (vdContourEnd* e : ends_) e->Release();
    ends_.clear();
    endStore_.reset();
}

void vdContourRejoiner::MoveSinglePointsToPointGroup() {
    for (vdContourGroup::Position pos = openGroup_->GetHeadPosition(); pos;) {
        const vdContourGroup::Position at = pos;
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsSinglePoint()) {
            pointGroup_->AddTail(c);
            openGroup_->RemoveAt(at);
        }
    }
}

std::unique_ptr<vdContourGroup> vdContourRejoiner::DetachResult() {
    FreeEnds();
    std::unique_ptr<vdContourGroup> result = std::move(closedGroup_);
    result->AppendGroup(std::move(openGroup_));
    openGroup_ = std::make_unique<vdContourGroup>(true);
    closedGroup_ = std::make_unique<vdContourGroup>(true);
    return result;
}

std::unique_ptr<vdContourGroup> vdContourRejoiner::DetachPoints() {
    if (pointGroup_->IsEmpty()) return nullptr;
    std::unique_ptr<vdContourGroup> points = std::move(pointGroup_);
    pointGroup_ = std::make_unique<vdContourGroup>(true);
    return points;
}
