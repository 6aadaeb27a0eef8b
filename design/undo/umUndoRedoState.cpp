#include "umUndoRedoState.h"

#include <algorithm>
#include <utility>

#include "rsStringTable.h"
#include "umObjectSnapshot.h"
#include "vcCadLayer.h"

namespace {
std::vector<umUndoRedoMonitor*>& Monitors() {
    static std::vector<umUndoRedoMonitor*> monitors;
    return monitors;
}
}  // namespace

// ---- umUndoRedoState ----------------------------------------------------------------

umUndoRedoState::umUndoRedoState(std::int32_t kind) : kind_(kind) { CreateUuid(id_); }
umUndoRedoState::~umUndoRedoState() = default;

bool umUndoRedoState::Undo(vcDesignDocument*) { return false; }
bool umUndoRedoState::Redo(vcDesignDocument*) { return false; }

const std::string& umUndoRedoState::GetDescription() {
    // rsLoadString, not rsGetString: a kind without a text reads as empty, never
    // as the table's visible placeholder.
    if (description_.empty() && kind_ >= 0) rsLoadString(static_cast<unsigned>(kind_), description_);
    return description_;
}

// ---- umCompositeUndoRedoState -------------------------------------------------------

umCompositeUndoRedoState::umCompositeUndoRedoState(std::int32_t kind,
                                                   std::vector<std::unique_ptr<umUndoRedoState>> states)
    : umUndoRedoState(kind), states_(std::move(states)) {}

umCompositeUndoRedoState::~umCompositeUndoRedoState() = default;

bool umCompositeUndoRedoState::Undo(vcDesignDocument* document) {
    const std::size_t n = states_.size();
    for (std::size_t i = n; i-- > 0;) {
        if (states_[i]->Undo(document)) continue;
        // Put the newer members back, so the step fails as a whole.
        for (std::size_t j = i + 1; j < n; ++j) states_[j]->Redo(document);
        return false;
    }
    return true;
}

bool umCompositeUndoRedoState::Redo(vcDesignDocument* document) {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i]->Redo(document)) continue;
        for (std::size_t j = i; j-- > 0;) states_[j]->Undo(document);
        return false;
    }
    return true;
}

std::int32_t umCompositeUndoRedoState::GetMemorySize() const {
    std::int32_t size = kBaseMemorySize;
    for (const auto& s : states_) size += s->GetMemorySize();
    return size;
}

// ---- umUndoRedoMonitor --------------------------------------------------------------

umUndoRedoMonitor::umUndoRedoMonitor() : listed_(true) { Monitors().insert(Monitors().begin(), this); }

umUndoRedoMonitor::~umUndoRedoMonitor() {
    if (listed_) std::erase(Monitors(), this);
}

bool umUndoRedoMonitor::OnBeforeUndo(umUndoRedoManager*, umUndoRedoState*) { return false; }
bool umUndoRedoMonitor::OnBeforeRedo(umUndoRedoManager*, umUndoRedoState*) { return false; }

void umUndoRedoMonitor::ResetMonitorList() {
    for (umUndoRedoMonitor* m : Monitors()) m->listed_ = false;
    Monitors().clear();
}

std::size_t umUndoRedoMonitor::GetMonitorListSize() { return Monitors().size(); }

// ---- umUndoRedoManager --------------------------------------------------------------

umUndoRedoManager::~umUndoRedoManager() { ClearUndoHistory(); }

bool umUndoRedoManager::AddUndoState(std::unique_ptr<umUndoRedoState> state) {
    if (!state) return false;
    if (!redo_.empty()) ClearRedoList();
    if (batchDepth_ == 0 && memoryLimit_ > 0) TrimFor(state->GetMemorySize());
    const auto* marker = dynamic_cast<const umBatchUndoRedoState*>(state.get());
    if (marker && !marker->IsBegin()) return EndUndoBatch(std::move(state));
    if (marker) ++batchDepth_;
    undo_.push_back(std::move(state));
    if (!marker) TellListener();
    return true;
}

void umUndoRedoManager::TrimFor(std::int32_t incomingSize) {
    // 64 bits: a history near the limit plus one huge state must not wrap.
    std::int64_t usage = UndoMemoryUsage();
    while (usage + incomingSize > memoryLimit_ && static_cast<std::int32_t>(undo_.size()) > minimumKept_) {
        usage -= undo_.front()->GetMemorySize();
        undo_.pop_front();
    }
}

bool umUndoRedoManager::EndUndoBatch(std::unique_ptr<umUndoRedoState> endMarker) {
    const std::int32_t kind = endMarker->GetKind();
    endMarker.reset();
    if (batchDepth_ == 0) return false;

    std::vector<std::unique_ptr<umUndoRedoState>> newestFirst;
    std::unique_ptr<umUndoRedoState> begin;
    while (!undo_.empty()) {
        std::unique_ptr<umUndoRedoState> s = std::move(undo_.back());
        undo_.pop_back();
        if (dynamic_cast<const umBatchUndoRedoState*>(s.get())) {
            begin = std::move(s);
            break;
        }
        newestFirst.push_back(std::move(s));
    }
    if (!begin) {  // the history was cleared inside the batch
        batchDepth_ = 0;
        return true;
    }
    // A close of another kind still closes the innermost batch, under the kind
    // that opened it: dropping its states and keeping the depth raised would
    // switch trimming off for the rest of the session.
    const bool matched = static_cast<const umBatchUndoRedoState*>(begin.get())->IsBegin() && begin->GetKind() == kind;
    const std::int32_t compositeKind = begin->GetKind();
    begin.reset();
    --batchDepth_;
    if (newestFirst.empty()) return false;
    std::reverse(newestFirst.begin(), newestFirst.end());
    const bool added =
        AddUndoState(std::make_unique<umCompositeUndoRedoState>(compositeKind, std::move(newestFirst)));
    return matched && added;
}

bool umUndoRedoManager::UndoLastState(vcDesignDocument* document) { return Step(0, undo_, redo_, document); }
bool umUndoRedoManager::RedoLastState(vcDesignDocument* document) { return Step(1, redo_, undo_, document); }

bool umUndoRedoManager::Step(int which, StateList& from, StateList& to, vcDesignDocument* document) {
    umUndoRedoState* newest = from.empty() ? nullptr : from.back().get();
    // A monitor that takes the step over has made it its own way.
    if (ConsultUndoMonitors(which, this, newest)) {
        TellListener();
        return true;
    }
    if (!newest) return false;
    std::unique_ptr<umUndoRedoState> state = std::move(from.back());
    from.pop_back();
    // A step of many states (an import's layers, one each) is one change to the
    // layer windows, not one per state; they have heard it before the step's
    // listeners are told.
    bool done = false;
    {
        const vcCadLayerManager::Batch layerChanges(umGetLayers(document));
        done = which == 0 ? state->Undo(document) : state->Redo(document);
    }
    if (!done) {
        ClearUndoHistory();  // the failed state left the document as it was
        return false;
    }
    // Straight onto the other list: no trimming, and redo keeps the redo list.
    to.push_back(std::move(state));
    TellListener();
    return true;
}

void umUndoRedoManager::ClearUndoHistory() {
    ClearRedoList();
    while (!undo_.empty()) undo_.pop_back();
}

void umUndoRedoManager::ClearRedoList() {
    while (!redo_.empty()) redo_.pop_back();
}

int umUndoRedoManager::UndoMemoryUsage() const {
    std::int64_t sum = 0;
    for (const auto& s : undo_) sum += s->GetMemorySize();
    for (const auto& s : redo_) sum += s->GetMemorySize();
    return static_cast<int>(std::min<std::int64_t>(sum, INT32_MAX));
}

const std::string* umUndoRedoManager::GetUndoDescription() {
    return undo_.empty() ? nullptr : &undo_.back()->GetDescription();
}

const std::string* umUndoRedoManager::GetRedoDescription() {
    return redo_.empty() ? nullptr : &redo_.back()->GetDescription();
}

bool umUndoRedoManager::GetLastUndoStateId(utUuid& id) const {
    if (undo_.empty()) {
        CreateNilUuid(id);
        return false;
    }
    id = undo_.back()->GetId();
    return true;
}

umUndoRedoState* umUndoRedoManager::GetUndoState(int index) const {
    if (index < 0 || index >= GetUndoCount()) return nullptr;
    return undo_[undo_.size() - 1 - static_cast<std::size_t>(index)].get();
}

bool umUndoRedoManager::ConsultUndoMonitors(int which, umUndoRedoManager* manager, umUndoRedoState* state) {
    if (which != 0 && which != 1) return false;
    // A monitor may unlink itself (or another) while it is asked.
    const std::vector<umUndoRedoMonitor*> copy = Monitors();
    for (umUndoRedoMonitor* m : copy) {
        if (std::find(Monitors().begin(), Monitors().end(), m) == Monitors().end()) continue;
        if (which == 0 ? m->OnBeforeUndo(manager, state) : m->OnBeforeRedo(manager, state)) return true;
    }
    return false;
}
