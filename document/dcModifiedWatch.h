#pragma once
// Marks the design document modified whenever something the document file
// stores changes: through its undo history (whoever records the state) and
// outside it (the job's toolpaths, its layers, its guide lines and its tiling). The document
// owns one for its life; every change is heard through the history's listener
// and the lists' monitors, so no command, tool or form has to remember to mark.
//
//     dcModifiedWatch watch(document, document.GetCadLayerManager());
//     GetToolpathManager().DeleteToolpathAt(0);   // the document is now modified
//     { dcModifiedWatch::Pause p(watch); ... }      // a load or a set-up: no marks
//
// What marks: a state recorded in the undo history, an undo or a redo; a toolpath added, deleted, replaced, renamed, shown or hidden, a
// list change (order, copies, show or hide all); a layer added, removed,
// changed (name, colour, lock, visibility, objects), reordered, the sheets set
// up; a guide line added, removed, moved or locked; the job's tiling set up, switched on or off, shown in place or not, a panel
// chosen, or the tiling discarded. What does not: the current toolpath and the
// active layer (a choice of what to work on), the guides shown or hidden, a tiling that is only made (its
// set-up follows and marks), and anything while paused (the document's own
// building and loading, which end with the flag they want).
//
// The tiling monitors are process-wide: only the job's tiling (the toolpath
// manager's) counts, except for a discarded tiling, which is gone from the
// manager by the time its monitors hear of it. User-interface thread only.
#include "mcDicedPanel.h"
#include "mcToolpathManager.h"
#include "umUndoRedoState.h"
#include "vcCadLayer.h"
#include "vcGuideLine.h"

class vcDesignDocument;

class dcModifiedWatch : private mcToolpathMonitor,
                        private vcCadLayerMonitor,
                        private mcDicedPanelMonitor,
                        private umUndoRedoListener,
                        private vcGuideLineListener {
public:
    // Watches the document's undo history and guide lines, the process-wide
    // toolpath manager, `layers` and the tiling; none is owned, and all must
    // outlive the watch. A document that replaces its guide manager hands the
    // new one the old one's listener.
    dcModifiedWatch(vcDesignDocument& document, vcCadLayerManager& layers);
    ~dcModifiedWatch() override;
    dcModifiedWatch(const dcModifiedWatch&) = delete;
    dcModifiedWatch& operator=(const dcModifiedWatch&) = delete;

    // While one lives, changes do not mark; pauses nest.
    class Pause {
    public:
        explicit Pause(dcModifiedWatch* watch) : watch_(watch) {
            if (watch_) ++watch_->paused_;
        }
        ~Pause() {
            if (watch_) --watch_->paused_;
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        dcModifiedWatch* watch_;
    };
    bool IsPaused() const { return paused_ > 0; }

private:
    void Mark();
    bool MarkForJobTiling(const mcDicedPanelManager* manager);

    // undo history
    void UndoHistoryChanged() override;
    // guide lines
    void GuideLinesChanged() override;
    // toolpaths
    void ToolpathAdded(mcToolpath* toolpath) override;
    void ToolpathDeleted(mcToolpath* toolpath) override;
    void ToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;
    // layers
    void LayerAdded(vcCadLayer* layer) override;
    void LayerRemoved(vcCadLayer* layer) override;
    void LayerChanged(vcCadLayer* layer) override;
    void LayersChanged() override;
    // tiling
    bool OnPanelManagerDestroyed(mcDicedPanelManager* manager) override;
    bool OnPanelsSetUp(mcDicedPanelManager* manager) override;
    bool OnPanelSelected(mcDicedPanelManager* manager) override;
    bool OnTilingEnabledChanged(mcDicedPanelManager* manager) override;
    bool OnShowInPlaceChanged(mcDicedPanelManager* manager) override;

    vcDesignDocument& document_;
    umUndoRedoManager* undo_;  // the document's, while it has one
    int paused_ = 0;
};
