#include "dcModifiedWatch.h"

#include "mcToolpath.h"
#include "vcDesignDocument.h"

dcModifiedWatch::dcModifiedWatch(vcDesignDocument& document, vcCadLayerManager& layers)
    : mcToolpathMonitor(&GetToolpathManager()),
      vcCadLayerMonitor(&layers),
      document_(document),
      undo_(document.GetUndoManager()) {
    if (undo_) undo_->SetListener(this);
    if (vcGuideLineManager* guides = document.GetGuideLineManager()) guides->SetListener(this);
}

dcModifiedWatch::~dcModifiedWatch() {
    if (undo_ && undo_->GetListener() == this) undo_->SetListener(nullptr);
    // The document may have replaced its guide manager since: the one it has now.
    vcGuideLineManager* guides = document_.GetGuideLineManager();
    if (guides && guides->GetListener() == this) guides->SetListener(nullptr);
}

void dcModifiedWatch::Mark() {
    if (!IsPaused()) document_.SetModifiedFlag(true);
}

bool dcModifiedWatch::MarkForJobTiling(const mcDicedPanelManager* manager) {
    // Tiling read from a file lives in a manager of its own until the load
    // takes it over: only the job's counts.
    if (manager && manager == GetToolpathManager().GetDicedPanelManager(false)) Mark();
    return true;
}

void dcModifiedWatch::UndoHistoryChanged() { Mark(); }
void dcModifiedWatch::GuideLinesChanged() { Mark(); }

void dcModifiedWatch::ToolpathAdded(mcToolpath*) { Mark(); }
void dcModifiedWatch::ToolpathDeleted(mcToolpath*) { Mark(); }
void dcModifiedWatch::ToolpathChanged(mcToolpath*) { Mark(); }
void dcModifiedWatch::ToolpathListChanged() { Mark(); }

void dcModifiedWatch::LayerAdded(vcCadLayer*) { Mark(); }
void dcModifiedWatch::LayerRemoved(vcCadLayer*) { Mark(); }
void dcModifiedWatch::LayerChanged(vcCadLayer*) { Mark(); }
void dcModifiedWatch::LayersChanged() { Mark(); }

// The job's tiling is already out of the manager when it is discarded, and no
// other tiling is destroyed while a document is open and not loading.
bool dcModifiedWatch::OnPanelManagerDestroyed(mcDicedPanelManager*) {
    Mark();
    return true;
}
bool dcModifiedWatch::OnPanelsSetUp(mcDicedPanelManager* manager) { return MarkForJobTiling(manager); }
bool dcModifiedWatch::OnPanelSelected(mcDicedPanelManager* manager) { return MarkForJobTiling(manager); }
bool dcModifiedWatch::OnTilingEnabledChanged(mcDicedPanelManager* manager) { return MarkForJobTiling(manager); }
bool dcModifiedWatch::OnShowInPlaceChanged(mcDicedPanelManager* manager) { return MarkForJobTiling(manager); }
