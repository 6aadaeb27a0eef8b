/*
 * Sorts guides by angle into vertical, horizontal and angled, and moves points onto the nearest
 * ones. SetAngle derives the kind and direction of a guide together, and SnapPoint then goes by
 * kind and point alone. FindGuideNear and Snap both search through NearestHit, which asks the
 * guides in stored order. The manager owns its guides, so a raw pointer it hands out lasts until
 * that guide is removed or the manager goes. Reading takes kind and direction as stored instead of
 * deriving them from the angle again.
 */
#include "vcGuideLine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "arArchive.h"
#include "utProfile.h"

AR_IMPLEMENT_SERIAL(vcGuideLine, arObject, 1)
AR_IMPLEMENT_SERIAL(vcGuideLineManager, arObject, 1)

namespace {

constexpr const char* kProfileSection = "vcGuideManager";
// How far in degrees a guide may lean from 90 or 270 and still count as
// vertical; horizontal guides get no such allowance (only 0 and 180 exactly).
constexpr double kVerticalAngleTolerance = 0.01;

// A null guide means that nothing was hit; point and distanceSq then carry no meaning.
struct GuideHit {
    vcGuideLine* guide = nullptr;
    gePoint2 point;
    double distanceSq = 0.0;
};

// The guide whose snapped point is nearest to p among those answering `answer`
// (0: any answer); of equally near ones the earlier stays.
GuideHit NearestHit(const vcGuideLineManager::Guides& guides, const gePoint2& p, double tol, int answer) {
    GuideHit best;
    for (const auto& g : guides) {
        gePoint2 q;
        const int hit = g->SnapPoint(p, tol, &q);
        if (hit == 0 || (answer != 0 && hit != answer)) continue;
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double d = dx * dx + dy * dy;
        // Squared distances are enough for comparing. With p.x = 10.3, tol 0.5 and vertical guides
        // at 10 and 10.5, the values are 0.09 and 0.04, so the second guide wins.
        if (!best.guide || d < best.distanceSq) best = {g.get(), q, d};
    }
    return best;
}

}  // namespace

// ---- vcGuideLine -------------------------------------------------------------------

vcGuideLine::vcGuideLine() { CreateUuid(id_); }

vcGuideLine::vcGuideLine(double x, double y, double angle) : point_(x, y) {
    CreateUuid(id_);
    SetAngle(angle);
}

void vcGuideLine::SetAngle(double angle) {
    // One turn is added at most: -90 becomes 270 and is vertical, while -400 becomes -40, fails
    // the range test and ends as 0.
    if (angle < 0.0) angle += 360.0;
    if (angle < 0.0 || angle > 360.0) angle = 0.0;
    angle_ = angle;
    // Exact on purpose: only guides made as horizontal are horizontal.
    if (angle == 0.0 || angle == 180.0) {
        kind_ = vcGuideKind::Horizontal;
        direction_ = {1.0, 0.0};
    } else if (std::fabs(angle - 90.0) < kVerticalAngleTolerance || std::fabs(angle - 270.0) < kVerticalAngleTolerance) {
        // The direction is set to exactly (0, 1) although the angle keeps its value: 90.005 is
        // stored as 90.005 but snaps and points as a true vertical.
        kind_ = vcGuideKind::Vertical;
        direction_ = {0.0, 1.0};
    } else {
        kind_ = vcGuideKind::Angled;
        const double r = angle * std::numbers::pi / 180.0;
        direction_ = {std::cos(r), std::sin(r)};
    }
}

// These guides run parallel to an axis, so the distance to one is the difference of a single
// coordinate. The other coordinate of p passes through unchanged, and an angled guide falls
// through to 0.
int vcGuideLine::SnapPoint(const gePoint2& p, double tol, gePoint2* out) const {
    if (kind_ == vcGuideKind::Vertical && std::fabs(p.x - point_.x) <= tol) {
        if (out) *out = {point_.x, p.y};
        return 1;
    }
    if (kind_ == vcGuideKind::Horizontal && std::fabs(p.y - point_.y) <= tol) {
        if (out) *out = {p.x, point_.y};
        return 2;
    }
    return 0;
}

bool vcGuideLine::IsFinite() const {
    return std::isfinite(point_.x) && std::isfinite(point_.y) && std::isfinite(direction_.x) &&
           std::isfinite(direction_.y) && std::isfinite(angle_);
}

void vcGuideLine::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The order written here is the stored form and has to match the reads below. New fields
        // go at the end under a higher version, as the lock and the id did.
        ar << kVersion << point_.x << point_.y << direction_.x << direction_.y << angle_
           << static_cast<std::int32_t>(kind_) << locked_;
        ar.Write(id_.bytes, sizeof id_.bytes);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("vcGuideLine::Serialize - wrong version");
    std::int32_t kind = 0;
    ar >> point_.x >> point_.y >> direction_.x >> direction_.y >> angle_ >> kind;
    // An unknown kind is kept as an angled guide: stored again, never snapped.
    kind_ = kind >= 1 && kind <= 3 ? static_cast<vcGuideKind>(kind) : vcGuideKind::Angled;
    if (version >= 2) {
        ar >> locked_;
        ar.Read(id_.bytes, sizeof id_.bytes);
    }
}

// ---- vcGuideLineManager --------------------------------------------------------------

vcGuideLineManager::vcGuideLineManager() {
    ProfileGetInt(kProfileSection, "vcGLM_Version", 1);
    visible_ = ProfileGetBool(kProfileSection, "vcGLM_GuidesVisible", true);
}

void vcGuideLineManager::SaveSettings() const {
    ProfileWriteInt(kProfileSection, "vcGLM_Version", 1);
    ProfileWriteBool(kProfileSection, "vcGLM_GuidesVisible", visible_);
}

void vcGuideLineManager::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << visible_ << static_cast<std::int32_t>(guides_.size());
        for (const auto& g : guides_) ar.WriteObject(g.get());
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version != kVersion) throw arException("vcGuideLineManager::Serialize - wrong version");
    ar >> visible_ >> count;
    // Tested before the cast below, which would turn -1 into an enormous unsigned count.
    if (count < 0) throw arException("vcGuideLineManager::Serialize - wrong version");
    // Each guide takes at least its two-byte object tag.
    ar.CheckCount(static_cast<std::uint64_t>(count), 2, "vcGuideLineManager::Serialize");
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<vcGuideLine> guide = ar.ReadObjectAs<vcGuideLine>();
        // A guide that is no number cannot be placed or snapped to: dropped, so
        // that the rest of the document still reads.
        if (guide && guide->IsFinite()) guides_.push_back(std::move(guide));
    }
}

// The returned pointer stays valid while further guides are added, because a growing vector moves
// the unique pointers and not the guides.
vcGuideLine* vcGuideLineManager::AddGuide(std::unique_ptr<vcGuideLine> guide) {
    if (!guide) return nullptr;
    guides_.push_back(std::move(guide));
    NotifyChanged();
    return guides_.back().get();
}

// Guides are matched by address, not by position or id. The guide is already destroyed when the
// listener is told, so the caller's pointer must not be used after a true answer.
bool vcGuideLineManager::RemoveGuide(const vcGuideLine* guide) {
    const auto it = std::find_if(guides_.begin(), guides_.end(), [guide](const auto& g) { return g.get() == guide; });
    if (!guide || it == guides_.end()) return false;
    guides_.erase(it);
    NotifyChanged();
    return true;
}

vcGuideLine* vcGuideLineManager::GetGuide(int index) const {
    return index >= 0 && index < GetCount() ? guides_[static_cast<std::size_t>(index)].get() : nullptr;
}

vcGuideLine* vcGuideLineManager::FindGuideNear(const gePoint2& p, double tol) const {
    return NearestHit(guides_, p, tol, 0).guide;
}

int vcGuideLineManager::Snap(const gePoint2& p, double tol, gePoint2& out) const {
    // Two separate searches, since a single nearest hit would hide a guide of the other kind. With
    // guides at x = 10 and y = 20, tol 0.5 and p = (10.1, 19.8), both answer and the result is
    // (10, 20) with 4.
    const GuideHit vertical = NearestHit(guides_, p, tol, 1);
    const GuideHit horizontal = NearestHit(guides_, p, tol, 2);
    if (vertical.guide && horizontal.guide) {
        out = {vertical.guide->GetPoint().x, horizontal.guide->GetPoint().y};
        return 4;
    }
    if (vertical.guide) {
        out = vertical.point;
        return 1;
    }
    if (horizontal.guide) {
        out = horizontal.point;
        return 2;
    }
    return 0;
}
