#pragma once
// Undoable edits and the undo manager of a design document.
//
// Every edit the user can take back is an umUndoRedoState: it knows how to
// revert its edit (Undo) and apply it again (Redo), both given the document, and
// how many bytes it holds (GetMemorySize, counted, not measured). The document
// owns one umUndoRedoManager with two stacks; a begin and an end
// umBatchUndoRedoState of one kind fold the states between them into one
// umCompositeUndoRedoState (batches nest).
//
//     umUndoRedoManager& undo = *doc.GetUndoManager();
//     undo.AddUndoState(std::make_unique<umBatchUndoRedoState>(345, true));
//     undo.AddUndoState(std::make_unique<umVectorDeleteState>(345, selection));
//     undo.AddUndoState(std::make_unique<umBatchUndoRedoState>(345, false));
//     undo.UndoLastState(&doc);
//
// Failure: a state whose Undo or Redo fails changes nothing in the document
// (the concrete states check before they change) and answers false; the manager
// then drops the whole history, since later states may name what the failed one
// should have brought back.
//
// Whoever owns the document's saved state hears every change the history makes
// to the document through one umUndoRedoListener: a state recorded (whoever
// records it: the document, a view, a tool, a handle) and an undo or a redo
// stepped. Batch markers and clearing the history change nothing and are not told.
//
// States keep UUIDs and serialised copies, never pointers to design objects.
// User-interface thread only; nothing is locked.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "utUuid.h"

class vcDesignDocument;
class umUndoRedoManager;

class umUndoRedoState {
public:
    // Bytes every state counts for itself.
    static constexpr std::int32_t kBaseMemorySize = 32;

    // kind names the operation and is the string id of its description.
    explicit umUndoRedoState(std::int32_t kind);
    umUndoRedoState(const umUndoRedoState&) = delete;
    umUndoRedoState& operator=(const umUndoRedoState&) = delete;
    virtual ~umUndoRedoState();

    // The base reverts and reapplies nothing: false.
    virtual bool Undo(vcDesignDocument* document);
    virtual bool Redo(vcDesignDocument* document);
    virtual std::int32_t GetMemorySize() const { return kBaseMemorySize; }

    std::int32_t GetKind() const { return kind_; }
    const utUuid& GetId() const { return id_; }
    // The text whose string id is the kind, loaded on first request; empty when
    // the table has no such text.
    const std::string& GetDescription();

private:
    std::int32_t kind_;
    std::string description_;
    utUuid id_;
};

// Opens (begin true) or closes a batch; never undone itself.
class umBatchUndoRedoState : public umUndoRedoState {
public:
    umBatchUndoRedoState(std::int32_t kind, bool begin) : umUndoRedoState(kind), begin_(begin) {}
    bool IsBegin() const { return begin_; }

private:
    bool begin_;
};

// The states of one closed batch, oldest first, undone and redone as one step.
class umCompositeUndoRedoState : public umUndoRedoState {
public:
    umCompositeUndoRedoState(std::int32_t kind, std::vector<std::unique_ptr<umUndoRedoState>> states);
    ~umCompositeUndoRedoState() override;

    // Newest member first. When a member fails, the members already undone are
    // redone again (oldest of them first), so the document is left as it was,
    // and the answer is false. Redo is the mirror.
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    // 32 plus every member's size.
    std::int32_t GetMemorySize() const override;

    int GetCount() const { return static_cast<int>(states_.size()); }
    umUndoRedoState* GetState(int index) const { return states_[static_cast<std::size_t>(index)].get(); }

private:
    std::vector<std::unique_ptr<umUndoRedoState>> states_;
};

// Sees every undo and redo before it happens and may take it over (true).
// Constructing a monitor links it at the front of one process-wide list;
// destroying it unlinks it.
class umUndoRedoMonitor {
public:
    umUndoRedoMonitor();
    umUndoRedoMonitor(const umUndoRedoMonitor&) = delete;
    umUndoRedoMonitor& operator=(const umUndoRedoMonitor&) = delete;
    virtual ~umUndoRedoMonitor();

    // state is the state about to be undone (redone), null when that stack is
    // empty. The base answers false.
    virtual bool OnBeforeUndo(umUndoRedoManager* manager, umUndoRedoState* state);
    virtual bool OnBeforeRedo(umUndoRedoManager* manager, umUndoRedoState* state);

    // Forgets the process-wide list (the monitors stay alive; tests).
    static void ResetMonitorList();
    static std::size_t GetMonitorListSize();

private:
    bool listed_ = false;
};

// Told after the history changed the document. Not owned by the manager.
class umUndoRedoListener {
public:
    virtual ~umUndoRedoListener() = default;
    virtual void UndoHistoryChanged() = 0;
};

class umUndoRedoManager {
public:
    static constexpr std::int32_t kDefaultMemoryLimit = 5000000;
    static constexpr std::int32_t kDefaultMinimumKept = 5;

    umUndoRedoManager() = default;
    umUndoRedoManager(const umUndoRedoManager&) = delete;
    umUndoRedoManager& operator=(const umUndoRedoManager&) = delete;
    ~umUndoRedoManager();

    // Takes the state. Empties the redo stack; outside a batch drops the oldest
    // states while the counted memory with the new state exceeds the limit and
    // more than the minimum are held. A begin marker opens a batch; an end
    // marker closes the innermost one (see EndUndoBatch). False for null.
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state);
    // The monitors first: one that takes the step over makes the answer true
    // with both stacks unchanged. A failed step clears the history.
    bool UndoLastState(vcDesignDocument* document);
    bool RedoLastState(vcDesignDocument* document);

    // Deletes the redo states, then the undo states; the batch depth stays.
    void ClearUndoHistory();
    void ClearRedoList();
    // The counted bytes of both stacks.
    int UndoMemoryUsage() const;
    // Descriptions of the newest undo (redo) state; null when that stack is empty.
    const std::string* GetUndoDescription();
    const std::string* GetRedoDescription();
    // The newest undo state's UUID; nil and false when there is none.
    bool GetLastUndoStateId(utUuid& id) const;

    // which: 0 undo, 1 redo (anything else: false). The first monitor from the
    // front of the list that answers true ends the walk with true.
    static bool ConsultUndoMonitors(int which, umUndoRedoManager* manager, umUndoRedoState* state);

    // One listener at a time; null stops telling. The listener must outlive
    // the manager or be taken off first.
    void SetListener(umUndoRedoListener* listener) { listener_ = listener; }
    umUndoRedoListener* GetListener() const { return listener_; }

    // 0 or less switches trimming off.
    void SetMemoryLimit(std::int32_t bytes) { memoryLimit_ = bytes; }
    std::int32_t GetMemoryLimit() const { return memoryLimit_; }
    int GetBatchDepth() const { return batchDepth_; }
    int GetUndoCount() const { return static_cast<int>(undo_.size()); }
    int GetRedoCount() const { return static_cast<int>(redo_.size()); }
    // The undo state index places from the newest (0), or null.
    umUndoRedoState* GetUndoState(int index) const;

private:
    // Folds the states since the innermost begin marker into one composite.
    // A begin marker of another kind still closes that batch (its kind names the
    // composite) but the answer is false; an empty batch leaves nothing and is
    // false; a history cleared inside the batch resets the depth and is true.
    bool EndUndoBatch(std::unique_ptr<umUndoRedoState> endMarker);
    void TrimFor(std::int32_t incomingSize);
    void TellListener() const {
        if (listener_) listener_->UndoHistoryChanged();
    }
    // Oldest at the front, newest at the back.
    using StateList = std::deque<std::unique_ptr<umUndoRedoState>>;
    // which: 0 undo, 1 redo; moves the newest state of from onto to.
    bool Step(int which, StateList& from, StateList& to, vcDesignDocument* document);

    StateList undo_;
    StateList redo_;
    int batchDepth_ = 0;
    std::int32_t memoryLimit_ = kDefaultMemoryLimit;
    std::int32_t minimumKept_ = kDefaultMinimumKept;
    umUndoRedoListener* listener_ = nullptr;
};
