#pragma once
// What the toolpath subsystem asks of the design document, which sits above it:
// selecting a toolpath's source vectors, the select tool, redrawing the design
// view and its 2D toolpath previews. The document installs itself at start-up;
// tests install a recorder. Without one, these requests do nothing.
// User-interface thread only.
#include "utUuid.h"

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
};

// Installs the document (not owned; null removes it).
void SetToolpathDocument(mcToolpathDocument* document);
mcToolpathDocument* GetToolpathDocument();
