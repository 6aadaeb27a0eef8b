#pragma once
// What the toolpath subsystem asks of the design document, which sits above it:
// selecting a toolpath's source vectors, the select tool, redrawing the design
// view and its 2D toolpath previews. The document installs itself at start-up;
// tests install a recorder. Without one, these requests do nothing.
// User-interface thread only.
#include <memory>
#include <vector>

#include "utUuid.h"

class vdContourGroup;
class veEntityGroup;

class mcToolpathDocument {
public:
    virtual ~mcToolpathDocument() = default;
    // Selects exactly the group's objects.
    virtual void SelectEntityGroup(const veEntityGroup& group) = 0;
    virtual void ActivateSelectTool() = 0;
    virtual void RedrawDesignView() = 0;
    // Whether the design view shows a 2D preview of the toolpath with that Id.
    virtual bool HasToolpathPreview(const utUuid& toolpathId) = 0;
    // Handles pending window messages; false when a quit message came (posted again).
    virtual bool ProcessPendingMessages() { return true; }
    // Updates every view of the document.
    virtual void UpdateAllViews() {}
    // Repaints the toolpath toolbox.
    virtual void RepaintToolpathToolbox() {}
    // Shows the contours as the 2D preview of the toolpath with that Id, drawn
    // `width` wide (job units), in place of any earlier preview of it.
    virtual void AddToolpathPreview(const utUuid& toolpathId, std::unique_ptr<vdContourGroup> contours, double width) {
        (void)toolpathId, (void)contours, (void)width;
    }

    // Duplicating an imported toolpath whose source vectors are one toolpath
    // outline: when the design object with the UUID `outlineId` is a toolpath
    // outline, the document adds a copy of it (the outline's own Copy, so without
    // its toolpath ids) to the original's layer, gives the copy `toolpathIds` (the
    // copies' Ids, which the copy then moves), records an undo state for the new
    // object, sets `newOutlineId` to the copy's UUID and answers true. Anything
    // else (no such object, not an outline, a failed copy) answers false and
    // changes nothing; the toolpath copies then keep the old source vectors.
    virtual bool DuplicateToolpathOutline(const utUuid& outlineId, const std::vector<utUuid>& toolpathIds,
                                          utUuid& newOutlineId) {
        (void)outlineId, (void)toolpathIds, (void)newOutlineId;
        return false;
    }
    // The rotary wrapping state (mcRotaryWrap.h) was switched off to let a
    // toolpath be edited: the document shows its flat material block again in
    // place of the wrapped one and redraws what depends on the wrapping.
    virtual void RotaryWrappingSwitchedOff() {}
};

// Installs the document (not owned; null removes it).
void SetToolpathDocument(mcToolpathDocument* document);
mcToolpathDocument* GetToolpathDocument();
