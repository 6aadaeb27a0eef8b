#pragma once
// Joins open contours whose ends meet within a tolerance into longer contours,
// closing those whose ends then meet.
//
// The join-vectors command and the interactive tools join the user's selection
// with it; offsetting and arc fitting reassemble their pieces with it. Contours
// are added one by one, joined in one call, and taken back as groups:
//
//     vdContourRejoiner r;
//     for (...) r.AddContour(piece.release());
//     if (!r.Rejoin(tol, true, absorbed, false)) ...
//     std::unique_ptr<vdContourGroup> all = r.DetachResult();   // closed first, then open
//
// Matching works on the contour ends sorted by their distance from a reference
// point beyond the drawing's box, so each end is compared only with the ends in a
// narrow window of that distance: tens of thousands of pieces join in
// O(n log n), not O(n^2).
#include <cstdint>
#include <memory>
#include <vector>

#include "gePoint.h"
#include "utUuid.h"

class vdContour;
class vdContourGroup;
class vdSpan;
class veEntityGroup;

// One end of an open contour while a join is in progress. The two ends of a
// contour are partners and both refer to it; the record that holds the contour
// is the one that frees it.
struct vdContourEnd {
    enum Kind : std::int32_t {
        kStart = 0,   // the contour's start point
        kFinish = 1,  // the contour's end point
        kUsed = 2,    // merged into another contour; holds none
        kClosed = 3,  // the contour closed on itself; this record holds it
    };

    vdContour* contour = nullptr;
    std::int32_t kind = kStart;
    double distance = 0.0;  // 3-D distance from the end point to the reference point
    vdContourEnd* partner = nullptr;
    utUuid guid{};          // the contour's UUID when the record was made

    // A start record for contour (a finish record when partner is given, which
    // then becomes this record's partner and the other way round).
    void Init(vdContour* c, const gePoint3& reference, vdContourEnd* partnerEnd);
    // The start point for a start record, the end point for a finish record, the
    // invalid point otherwise.
    gePoint3 EndPoint() const;
    bool IsActive() const { return (kind == kStart || kind == kFinish) && contour; }
    // Hands the contour over, clearing it here and in the partner.
    vdContour* TakeContour();
    // Deletes the contour when still held, clears it here and in the partner and
    // cuts the partner's link back.
    void Release();

    // Whether this end may be joined with `other` within tol. See the .cpp for the
    // rules (kinds, corner lines, coincidence, direction).
    bool CanJoin(const vdContourEnd& other, double tol, bool allowSameKind, bool skipDirectionTest) const;
    // Joins the two contours at these ends (reversing one when both ends are of
    // the same kind) and rewires the records; the absorbed contour's UUID goes to
    // absorbed when given. False when a reversal or the append fails.
    bool Join(vdContourEnd& other, veEntityGroup* absorbed);

    // The span that touches this end: first span for a start, last for a finish.
    const vdSpan* TouchingSpan() const;
};

class vdContourRejoiner {
public:
    // A chain that would need more passes than this stays partly open.
    static constexpr int kMaxPasses = 100;

    vdContourRejoiner();
    vdContourRejoiner(const vdContourRejoiner&) = delete;
    vdContourRejoiner& operator=(const vdContourRejoiner&) = delete;
    virtual ~vdContourRejoiner();

    // Takes the contour: a closed contour that is not a single point goes to the
    // closed group, anything else (an empty contour is deleted) to the open group.
    // False, leaving the contour with the caller, for null or after a failed
    // Rejoin that left its end records.
    bool AddContour(vdContour* contour);
    bool AddContour(std::unique_ptr<vdContour> contour);

    int OpenCount() const;
    int ClosedCount() const;
    int PointCount() const;

    // Joins the open contours whose ends meet within tol. allowSameKind lets two
    // starts (or two finishes) meet, reversing one contour; skipDirectionTest lets
    // a contour turn straight back along the other. The UUIDs of contours absorbed
    // into others are added to absorbed when given. False when the ends cannot be
    // made or a join step fails; what was merged stays merged.
    bool Rejoin(double tol, bool allowSameKind, veEntityGroup* absorbed, bool skipDirectionTest);

    // The closed contours followed by the open ones, as one owning group; the
    // rejoiner starts again with empty groups. Frees end records left by a failed
    // Rejoin, with the contours they still hold.
    std::unique_ptr<vdContourGroup> DetachResult();
    // The single points left over, or null when there are none.
    std::unique_ptr<vdContourGroup> DetachPoints();

private:
    void DropStrayPoints();
    bool BuildEnds();
    int JoinPass(double tol, bool allowSameKind, veEntityGroup* absorbed, bool skipDirectionTest, bool& failed);
    void CollectEnds();
    void FreeEnds();
    void MoveSinglePointsToPointGroup();

    std::unique_ptr<vdContourGroup> openGroup_;
    std::unique_ptr<vdContourGroup> closedGroup_;
    std::unique_ptr<vdContourGroup> pointGroup_;
    // The records live in endStore_ (never resized while in use, so partners may
    // point at each other); ends_ lists them by distance.
    std::unique_ptr<vdContourEnd[]> endStore_;
    std::vector<vdContourEnd*> ends_;
};
