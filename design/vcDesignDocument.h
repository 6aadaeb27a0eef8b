#pragma once
// What design objects need of the design document, and the process-wide
// current document.
//
// The document lives in a folder above design; it derives from this class and
// registers itself as the current document while it is active. Tests derive a
// small document of their own. The layer manager, the component host, the undo
// manager, the guide lines and the snap grid answer null until a document
// provides them.
//
//     class TestDoc : public vcDesignDocument { vcSelectionList sel; ... };
//     TestDoc doc;  vcDesignDocument::SetCurrent(&doc);
//     ...           vcDesignDocument::ResetCurrent();
//
// User-interface thread only.
#include "veDesignServices.h"

class vcSelectionList;
class vcComponentHost;
class umUndoRedoManager;
class vcGuideLineManager;
class vcSnapGrid;

class vcDesignDocument : public veDesignDocument {
public:
    // The document's selection; never null for a live document.
    virtual vcSelectionList* GetSelection() = 0;
    veSelectionList* GetSelectionList() override;
    veLayerManager* GetLayerManager() override { return nullptr; }
    virtual vcComponentHost* GetComponentHost() { return nullptr; }
    virtual umUndoRedoManager* GetUndoManager() { return nullptr; }
    // The document's guide lines and snap grid, which it owns and stores; null
    // until a document provides them (nothing then snaps to them).
    virtual vcGuideLineManager* GetGuideLineManager() { return nullptr; }
    virtual vcSnapGrid* GetSnapGrid() { return nullptr; }

    // Empties the selection.
    virtual void ClearSelection();
    // True when the select tool is the active tool; a non-negative mode also
    // asks that it is in that mode.
    virtual bool IsSelectToolActive(int mode) const;
    // True while the document is being closed (objects skip notifications).
    virtual bool IsClosing() const { return false; }

    // What the document's owner does with its views and tools; headless, nothing.
    // Redraws the 2D design view (erasing its background when asked).
    virtual void Refresh2DView(bool /*erase*/) {}
    // Redraws the 3D scene.
    virtual void Refresh3DView() {}
    // Marks the document modified (or not).
    virtual void SetModifiedFlag(bool /*modified*/ = true) {}
    // Makes the select tool the active tool; a different mode (1 transform, 0 not)
    // is switched to, with its sticky flag, and the view redrawn.
    virtual void ActivateSelectTool(int /*mode*/, bool /*sticky*/) {}
    virtual void ActivateHandleEditTool() {}

    // The process-wide current document, or null.
    static vcDesignDocument* GetCurrent();
    static void SetCurrent(vcDesignDocument* document);
    static void ResetCurrent() { SetCurrent(nullptr); }

protected:
    vcDesignDocument() = default;
};

// The current design document (null without one).
inline vcDesignDocument* GetCadDoc() { return vcDesignDocument::GetCurrent(); }
