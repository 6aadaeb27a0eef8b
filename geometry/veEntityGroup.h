#pragma once
// A set of design objects named by identity rather than by pointer, so that it
// survives saving, reloading and undo.
//
// Commands, forms and undo states keep one to remember which vectors an operation
// worked on: the vectors a toolpath was calculated from, the selection to restore,
// the contours a join absorbed. Members are held in one of two modes:
//   - id mode: each object's integer entity id (the mode of a new group and of
//     version 1 archives);
//   - UUID mode: each object's UUID (the mode of every group the program fills).
// Only the array of the current mode counts; the other is kept but ignored.
//
// Members are found again through the document's layer manager (veDesignServices.h);
// members that no longer resolve (deleted objects) are skipped everywhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "utUuid.h"

class veDesignDocument;
class veDesignObject;
class veLayerManager;
class veSelectionList;
class vdContourGroup;

class veEntityGroup : public arObject {
    AR_DECLARE_SERIAL(veEntityGroup)
public:
    veEntityGroup() = default;  // empty, id mode
    // As SetFromSelection.
    veEntityGroup(const veSelectionList* selection, bool skipBitmaps);

    bool IsIdMode() const { return idMode_; }
    // The size of the current mode's array.
    int GetCount() const;
    // In UUID mode and in range, that member; otherwise the nil UUID.
    utUuid GetGuidAt(int index) const;
    // Switches to UUID mode and appends (duplicates allowed). Always true.
    bool AddGuid(const utUuid& guid);
    // In id mode, whether id is a member; false in UUID mode.
    bool ContainsId(std::uint32_t id) const;
    // In UUID mode, whether guid is a member (the 16 bytes compared); false in id
    // mode. A query leaves the mode alone: switching an id-mode group to UUID mode
    // here would make it report, and save, no members at all.
    bool ContainsGuid(const utUuid& guid) const;

    // Switches to UUID mode, empties both arrays and takes the UUID of every
    // selected object in selection order, bitmaps left out with skipBitmaps. A null
    // or empty selection leaves the group empty.
    void SetFromSelection(const veSelectionList* selection, bool skipBitmaps);

    // Selects (select true) or deselects every member object whose selected state
    // differs, through the document's selection; returns how many changed. 0 for a
    // null document.
    int SetSelected(veDesignDocument* document, bool select) const;
    // Asks every member object to append copies of its contours to group, passing
    // tolerance and exact through. False when any argument is null, else true.
    bool AddContourCopies(veDesignDocument* document, vdContourGroup* group, double tolerance,
                          bool* exact) const;

    // Same mode and members; in id mode repeated ids are dropped (the first stays),
    // in UUID mode every UUID is copied as it is.
    std::unique_ptr<veEntityGroup> Clone() const;

    // Version 2: version (i32), idMode (u8), member count (i32), then the ids (u32)
    // or the UUIDs (16 bytes each). Reads versions 1 (ids, no mode byte) and 2,
    // appending to the array of the mode read; throws for a newer version.
    void Serialize(arArchive& ar) override;

    // The arrays as held, for callers that walk them.
    const std::vector<std::uint32_t>& Ids() const { return ids_; }
    const std::vector<utUuid>& Guids() const { return guids_; }

private:
    class Resolver;

    bool idMode_ = true;
    std::vector<std::uint32_t> ids_;
    std::vector<utUuid> guids_;
};
