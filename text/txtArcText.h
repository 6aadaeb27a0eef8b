#pragma once
// Bends the first line of a text block round a circular arc and lets the user
// shape it with seven handles: 1 bend up, 2 bend down (apex), 3 and 4 turn
// about the centre, 5 and 6 set the radius, 7 move.
//
//     block.CreateArcText();
//     txtArcText* arc = block.GetArcText();
//     int kind;  gePoint2 at;
//     if (arc->HitHandle(cursor, tol, kind, at)) arc->DragHandle(kind, cursor, false, anchor);
//
// It lays out no characters itself: Rebuild gives the block a base curve (a
// polyline of the arc, symmetric about `apex`, as long as the first line; or a
// straight segment for radius 0), and GetFirstLineDrop says how far the first
// line hangs below it (its height when `inside`). Points handed in and out are
// in document space; the arc is kept in the block's own space and mapped
// through the block transform. A drag fails (invalid point, nothing changed)
// when that transform has no usable inverse.
//
// A negative radius (only ever from a file) is laid out by its magnitude and
// keeps its sign. The chord count is capped at kMaxChords.
//
// Stored form, version 1: i32 1, f64 radius, f64 reserved, u8 inside, f64
// centre x, y, apex x, y. Any other version throws "txtArcText::Serialize -
// wrong version"; a value that is not finite and within 1e9 throws
// "txtArcText::Serialize - invalid value".
//
// User-interface thread only.
#include <cstdint>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"

class txtBlock;
class txtLine;
struct txtPlacement;

class txtArcText : public arObject {
    AR_DECLARE_SERIAL(txtArcText)
public:
    static constexpr std::int32_t kVersion = 1;
    // The geometry's budget of points for one polyline.
    static constexpr int kMaxChords = 100000;
    enum Handle : int { kBend = 1, kApex, kStartTop, kEndTop, kStartBase, kEndBase, kMove };

    txtArcText() = default;
    // Apex and centre at the middle of the block's base curve, radius 0; failed
    // when the block has no lines.
    explicit txtArcText(txtBlock* block);
    // A copy of other's layout bound to block.
    txtArcText(txtBlock* block, const txtArcText& other);

    void Serialize(arArchive& ar) override;

    bool IsFailed() const { return failed_; }
    txtBlock* GetOwner() const { return owner_; }
    void SetOwner(txtBlock* block) { owner_ = block; }
    double GetRadius() const { return radius_; }
    const gePoint2& GetCentre() const { return centre_; }
    const gePoint2& GetApex() const { return apex_; }
    double GetReserved() const { return reserved_; }
    bool IsInside() const { return inside_; }
    // Forgets the first line's height; the next use takes it again.
    void RefreshHeight() { cachedHeight_ = -1.0; }
    double GetHeight() const;
    // Radius of a circle whose circumference is 1.001 x the first line.
    double GetMinimumRadius() const;

    bool Rebuild();
    double GetFirstLineDrop() const;
    gePoint2 GetHandle(int kind) const;
    bool HitHandle(const gePoint2& point, double tolerance, int& kind, gePoint2& position) const;
    gePoint2 DragHandle(int kind, const gePoint2& point, bool constrain, const gePoint2& anchor);
    geBox2 GetHandleBounds() const;

private:
    const txtLine* FirstLine() const;
    double LineLength() const;
    bool IsBent() const { return radius_ != 0.0; }  // exact: 0 means straight
    gePoint2 LineStart() const;
    gePoint2 LineEnd() const;
    geVector2 Up() const;
    geVector2 Radial(const gePoint2& p) const;
    gePoint2 ChordMidpoint() const;
    gePoint2 HandleInBlock(int kind) const;
    gePoint2 ToDocument(const gePoint2& p) const;
    void Move(const geVector2& v);
    // Bends through the chord ends and q, or straightens when they are in line.
    void BendThrough(const gePoint2& chordStart, const gePoint2& chordEnd, gePoint2 q, const geVector2& up);
    void Straighten(const gePoint2& apex);
    void TurnInside();
    // q projected along up from the arc's origin (at most 9999.9 away) and
    // moved by the height against up.
    gePoint2 ProjectAlongUp(const gePoint2& point, const geVector2& up) const;
    bool DragBendUp(const gePoint2& point);
    bool DragBendDown(const gePoint2& point);
    bool DragRotate(int kind, const gePoint2& point, bool constrain);
    bool DragRadius(const gePoint2& point);

    bool failed_ = false;
    txtBlock* owner_ = nullptr;
    double radius_ = 0.0;
    gePoint2 centre_;
    gePoint2 apex_;
    double reserved_ = 0.0;
    bool inside_ = false;
    mutable double cachedHeight_ = -1.0;
};
