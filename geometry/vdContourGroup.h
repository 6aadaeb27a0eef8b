#pragma once
// An ordered list of contours: the unit every toolpath calculation, offset,
// clip, envelope mapping, import and export exchanges.
//
// A form gathers the selected vectors into a group, the geometry algorithms take
// groups and return new groups, and a toolpath keeps the group it was calculated
// from. Most operations apply one contour operation to each member in list order;
// a few (duplicate removal, ordering by index) work on the list as a whole.
//
// Ownership is a property of the group, fixed at construction:
//   - an owning group deletes its members when they are removed by a Delete...
//     operation or when the group is destroyed; groups read from an archive and
//     made by Clone are owning;
//   - a non-owning group is a view on contours that live elsewhere (in design
//     objects, in another group) and only ever unlinks them.
// Contours added to a group are never copied: the group stores the pointer it is
// given. An owning group takes the contour over; the Remove... and Detach...
// operations hand a contour back to the caller without deleting it.
//
// The adding operations (AddHead, AddTail, AppendGroup, Clone) never store an
// empty contour: an owning group deletes one that is handed to it. Reading an
// archive stores what it reads without that test.
#include <cstdint>
#include <memory>

#include "arObject.h"
#include "geBox.h"
#include "utUuid.h"
#include "vdPtrList.h"

class geMatrix3;
class vdContour;

class vdContourGroup : public arObject {
    AR_DECLARE_SERIAL(vdContourGroup)

    using Node = vdPtrList<vdContour>::Node;

public:
    // A list position: names one member and stays valid while that member is in
    // the list, whatever else is added or removed. Null means none.
    using Position = vdPtrList<vdContour>::Position;

    vdContourGroup();  // owning, as made when reading an archive
    explicit vdContourGroup(bool ownsContours);
    vdContourGroup(const vdContourGroup&) = delete;
    vdContourGroup& operator=(const vdContourGroup&) = delete;
    // Removes every member, deleting it when the group owns its contours.
    ~vdContourGroup() override;

    // ---- members ---------------------------------------------------------------------
    bool IsEmpty() const { return list_.IsEmpty(); }
    int Count() const { return list_.GetCount(); }
    bool OwnsContours() const { return ownsContours_; }
    int ClosedCount() const;
    int OpenCount() const;

    vdContour* GetHead() const { return list_.GetHead(); }
    vdContour* GetTail() const { return list_.GetTail(); }
    const vdPtrList<vdContour>& Contours() const { return list_; }
    Position GetHeadPosition() const { return list_.GetHeadPosition(); }
    Position GetTailPosition() const { return list_.GetTailPosition(); }
    // The member at pos, then pos moves on (null past the end).
    static vdContour* GetNext(Position& pos) { return vdPtrList<vdContour>::GetNext(pos); }
    static vdContour* GetPrev(Position& pos) { return vdPtrList<vdContour>::GetPrev(pos); }
    static vdContour* GetAt(Position pos) { return pos->item; }
    // Linear lookup of a member's position; null when absent.
    Position Find(const vdContour* contour) const { return list_.Find(contour); }

    // Null is ignored; an empty contour is not added (an owning group deletes it);
    // any other contour is linked and, on an owning group, taken over. Always true.
    bool AddHead(vdContour* contour);
    bool AddTail(vdContour* contour);
    bool AddHead(std::unique_ptr<vdContour> contour) { return AddHead(contour.release()); }
    bool AddTail(std::unique_ptr<vdContour> contour) { return AddTail(contour.release()); }
    // Unlink and hand back the first / last member; null on an empty group.
    vdContour* RemoveHead();
    vdContour* RemoveTail();
    // Unlinks the member at pos without deleting it.
    void RemoveAt(Position pos) { DetachAt(pos); }
    // As RemoveAt, and returns the unlinked contour.
    vdContour* DetachAt(Position pos);
    // Unlinks every member without deleting any (they are kept elsewhere).
    void RemoveAll();
    // Moves every contour of `other`, in order, to this group's tail (null entries
    // skipped, empty contours not added and deleted when `other` owned them), then
    // deletes `other`. False only for a null argument.
    bool AppendGroup(std::unique_ptr<vdContourGroup> other);

    // ---- identity ----------------------------------------------------------------------
    const utUuid& Guid() const { return guid_; }
    void SetGuid(const utUuid& guid) { guid_ = guid; }
    bool GroupFlag() const { return groupFlag_; }
    void SetGroupFlag(bool flag) { groupFlag_ = flag; }

    // ---- measures -------------------------------------------------------------------------
    // The merge of the members' boxes; invalid for an empty group.
    geBox2 BoundingBox2D() const;
    // Merges every member's 2-D box into `box`.
    void MergeBoundingBoxes(geBox2& box) const;
    geBox3 BoundingBox3D() const;
    double GetLength() const;
    bool ContainsBeziers() const;
    // The lowest and highest z of the members' span ends; false (and 0, 0) when no
    // member gives a range.
    bool GetZRange(double& minZ, double& maxZ) const;

    // ---- every member in list order -----------------------------------------------
    void Reverse();
    // Stops at the first member that fails and returns false; the members before it
    // stay transformed.
    bool Transform(const geMatrix3& m);
    void OffsetInZ(double dz);
    void SetZHeight(double z);
    // Stores tol as every member's tolerance (the field only) when it is > 0.
    void SetTolerance(double tol);
    // CloseIfNearlyClosed with each contour's own tolerance.
    void CloseIfNearlyClosed();
    void SimplifySpans();
    // SimplifySpans flattening only arcs of less than sagittaTol of sagitta.
    void SimplifySpans(double sagittaTol);
    // False for tol <= 0. Flattens the Béziers of the members that have them (their
    // arcs too unless keepArcs) and, unless keepArcs, the arcs of the others.
    bool Smash(double tol, bool keepArcs);
    // Squares the offset corners of every member that contains arcs. True.
    bool MakeOffsetsSquare(double radius, bool convex, double maxExtension);
    // Writes each member's list position (0, 1, 2, ...) into its index field.
    void NumberContours();
    // Reorders by the members' index fields, ascending; equal indices keep their
    // list order, so the result is the same on every run.
    void SortContours();

    // ---- removals (deleted on an owning group, unlinked otherwise) -------------------
    // Removes open members and closed members whose area is below 1e-9 that do
    // not cross themselves (a figure eight's loops cancel but enclose area).
    int DeleteOpenVectors();
    // Removes members that are a single point.
    void DeleteSinglePoints();
    // Removes the members IsDegenerateOffset finds and returns how many.
    int DeleteDegenerateOffsets();
    // The same test, under the name the level passes of V-carving use.
    int DropDegenerateContours() { return DeleteDegenerateOffsets(); }
    // Removes the spikes of band paths (a connector out to the medial axis and
    // straight back, RemoveSpikePairs) from every member, and removes the members
    // that are then made only of connectors or that collapse to within `distance`
    // of the medial axis. Returns how many members were removed.
    int AdjustContours(double distance);
    // Resolves the corner lines of every member, removing those that come out
    // empty or made only of corner lines.
    void ResolveSquareCornerLines(double tol);
    // On each member: removes its flat loops when closed, then raises its flat
    // runs to `depth`; removes members that are empty before or after. True.
    bool LowerFlatRuns(double depth);
    // Removes contours that are the same geometry as an earlier one within `tol`
    // and returns how many. See the .cpp for how candidates are found and confirmed.
    int DeleteDuplicates(double tol);

    // ---- copies -----------------------------------------------------------------------------
    // A new owning group with a clone of every non-empty member, in order, and the
    // same guid; null when a member cannot be cloned.
    std::unique_ptr<vdContourGroup> Clone() const;
    // A new owning group of the members' toleranced copies (runs of spans that one
    // line stands for within tol become that line); the guid is not copied. Null for
    // tol <= 0, an empty group, a copy that fails, or an empty result.
    std::unique_ptr<vdContourGroup> CreateTolerancedCopy(double tol) const;

    // ---- archive ----------------------------------------------------------------------------
    // Version 3: version, count, the contours as objects, groupFlag, guid. Reads
    // versions 1 to 3 (appending at the tail); throws for a newer one. Only an
    // owning group should be read into: the contours read belong to nobody else.
    void Serialize(arArchive& ar) override;

private:
    // Removes the members `remove` selects, deleting them on an owning group.
    template <class Pred>
    int RemoveIf(Pred remove);

    vdPtrList<vdContour> list_;
    bool ownsContours_ = true;
    bool groupFlag_ = true;
    utUuid guid_{};
};
