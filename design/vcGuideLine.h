#pragma once
// Guide lines: infinite construction lines the user places over the design to
// align work, and the manager each design document keeps them in.
//
// Vertical and horizontal guides are drawn across the design view and attract
// the cursor while snapping; guides at other angles are kept and stored but are
// neither drawn nor snapped to. The document adds and removes guides through
// its manager; guide edits record no undo, so the manager tells one listener
// (the document's modified watch) of every guide added, removed or edited in
// place.
//
//     vcGuideLineManager guides;                          // visibility from the profile
//     guides.AddGuide(std::make_unique<vcGuideLine>(10.0, 0.0, 90.0));  // vertical at x = 10
//     gePoint2 out;
//     if (guides.Snap(cursor, tol, out) != 0) ...         // 1, 2 or 4 (a crossing)
//
// Units: document units; angles in degrees, counter-clockwise from +x.
// Tolerances are inclusive for guides (a cursor exactly tol away snaps).
//
// Stored form of a guide, after its class tag (schema 1): i32 version 2, f64
// x, y (point), f64 dx, dy (direction), f64 angle, i32 kind, u8 locked, 16 id
// bytes. Version 1 ends after the kind and keeps the new id and the unlocked
// state of construction. Another version throws
// "vcGuideLine::Serialize - wrong version".
//
// Stored form of the manager, after its class tag (schema 1): i32 version 1,
// u8 visible, i32 count, then count guide objects. Another version, or a
// negative count, throws "vcGuideLineManager::Serialize - wrong version"; a
// count larger than the bytes left is refused by the archive. Reading appends
// the guides in stored order. A guide whose point, direction or angle is not a
// finite number is dropped (the rest still reads); a kind outside 1..3 reads as
// 3 (kept, neither drawn nor snapped).
//
// Profile section "vcGuideManager": "vcGLM_GuidesVisible" (default true) and
// "vcGLM_Version" (written 1, read and ignored).
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "gePoint.h"
#include "utUuid.h"

enum class vcGuideKind : std::int32_t {
    Vertical = 1,
    Horizontal = 2,
    Angled = 3,  // stored and edited, neither drawn nor snapped
};

class vcGuideLine : public arObject {
    AR_DECLARE_SERIAL(vcGuideLine)
public:
    static constexpr std::int32_t kVersion = 2;

    // A new id, point (0, 0), unlocked, angle 0.
    vcGuideLine();
    // A new id, point (x, y), unlocked, then SetAngle(angle).
    vcGuideLine(double x, double y, double angle);

    void Serialize(arArchive& ar) override;

    const utUuid& GetId() const { return id_; }
    // A guide dragged to a new place keeps the identity it had.
    void SetId(const utUuid& id) { id_ = id; }
    const gePoint2& GetPoint() const { return point_; }
    // The point the guide passes through: a vertical guide's x, a horizontal
    // guide's y is its position.
    void SetPoint(const gePoint2& point) { point_ = point; }
    const geVector2& GetDirection() const { return direction_; }
    double GetAngle() const { return angle_; }
    vcGuideKind GetKind() const { return kind_; }
    bool IsLocked() const { return locked_; }
    void SetLocked(bool locked) { locked_ = locked; }

    // A negative angle gains 360; what is then still below 0, or above 360,
    // becomes 0. Exactly 0 or 180 is horizontal; within 0.01 of 90 or 270 is
    // vertical; anything else is an angled guide.
    void SetAngle(double angle);

    // 1 for a vertical guide with |p.x − x| ≤ tol, out = (x, p.y); 2 for a
    // horizontal one with |p.y − y| ≤ tol, out = (p.x, y); else 0 with out
    // untouched. out may be null.
    int SnapPoint(const gePoint2& p, double tol, gePoint2* out) const;

    // True when point, direction and angle are finite numbers.
    bool IsFinite() const;

private:
    utUuid id_;
    gePoint2 point_{0.0, 0.0};
    geVector2 direction_{1.0, 0.0};
    double angle_ = 0.0;
    vcGuideKind kind_ = vcGuideKind::Horizontal;
    bool locked_ = false;
};

// Told after the guides changed. Not owned by the manager.
class vcGuideLineListener {
public:
    virtual ~vcGuideLineListener() = default;
    virtual void GuideLinesChanged() = 0;
};

class vcGuideLineManager : public arObject {
    AR_DECLARE_SERIAL(vcGuideLineManager)
public:
    static constexpr std::int32_t kVersion = 1;
    using Guides = std::vector<std::unique_ptr<vcGuideLine>>;

    // Visibility from the profile.
    vcGuideLineManager();

    void Serialize(arArchive& ar) override;

    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // Writes "vcGLM_Version" = 1 and "vcGLM_GuidesVisible".
    void SaveSettings() const;

    // Appends the guide and returns it (null for null); the listener is told.
    vcGuideLine* AddGuide(std::unique_ptr<vcGuideLine> guide);
    // Unlinks and deletes the guide; false when it is not held. The listener is told.
    bool RemoveGuide(const vcGuideLine* guide);
    // Whoever edits a held guide in place (moves or locks it) says so here.
    void NotifyChanged() const {
        if (listener_) listener_->GuideLinesChanged();
    }
    // One listener at a time; null stops telling. Reading a stored manager and
    // showing or hiding the guides are not told.
    void SetListener(vcGuideLineListener* listener) { listener_ = listener; }
    vcGuideLineListener* GetListener() const { return listener_; }

    int GetCount() const { return static_cast<int>(guides_.size()); }
    vcGuideLine* GetGuide(int index) const;
    Guides::const_iterator begin() const { return guides_.begin(); }
    Guides::const_iterator end() const { return guides_.end(); }

    // Among the guides that snap p within tol, the one whose snapped point is
    // nearest (a later guide wins only when strictly nearer); null for none.
    // Hidden guides are found too: visibility is the caller's question.
    vcGuideLine* FindGuideNear(const gePoint2& p, double tol) const;

    // The nearest vertical and the nearest horizontal hit: both give their
    // crossing (4), one alone its snapped point (1 vertical, 2 horizontal),
    // none 0 with out untouched. Visibility is the caller's question.
    int Snap(const gePoint2& p, double tol, gePoint2& out) const;

private:
    Guides guides_;
    bool visible_ = true;
    vcGuideLineListener* listener_ = nullptr;
};
