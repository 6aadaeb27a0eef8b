// The undo manager: trimming, batches, monitors and what a failed step leaves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "umUndoRedoState.h"

namespace unity_umUndoRedoManagerTest {

namespace {

// A state of a given counted size that logs its steps and fails on request.
class Probe : public umUndoRedoState {
public:
    // The log is borrowed and must outlive the probe. With a null log the steps still run and
    // answer, they just leave no trace.
    Probe(int kind, std::int32_t size, std::vector<std::string>* log = nullptr, std::string name = {})
        : umUndoRedoState(kind), size_(size), log_(log), name_(std::move(name)) {}
    bool Undo(vcDesignDocument*) override { return Step("undo", failUndo); }
    bool Redo(vcDesignDocument*) override { return Step("redo", failRedo); }
    std::int32_t GetMemorySize() const override { return size_; }
    // Both flags are read when a step runs, so a test sets them on the probe before handing it to
    // the manager, which then owns it.
    bool failUndo = false;
    bool failRedo = false;

private:
    // Logs before answering, so a failed step shows up too: a probe "3" with failUndo set writes
    // "undo 3 failed" and returns false.
    bool Step(const char* what, bool fail) {
        if (log_) log_->push_back(std::string(what) + " " + name_ + (fail ? " failed" : ""));
        return !fail;
    }
    std::int32_t size_;
    std::vector<std::string>* log_;
    std::string name_;
};

// Markers rather than edits: true opens a batch of the given kind, false closes it. The kinds of
// the two must agree for a regular close.
std::unique_ptr<umUndoRedoState> Begin(int kind) { return std::make_unique<umBatchUndoRedoState>(kind, true); }
std::unique_ptr<umUndoRedoState> End(int kind) { return std::make_unique<umBatchUndoRedoState>(kind, false); }

// The monitor list is static and so shared by all managers. It is emptied before and after each
// test, so that a monitor left over from one test cannot answer for the next.
class UndoManager : public ::testing::Test {
protected:
    void SetUp() override { umUndoRedoMonitor::ResetMonitorList(); }
    void TearDown() override { umUndoRedoMonitor::ResetMonitorList(); }
    umUndoRedoManager m;
};

// For 100000 the size decides: 50 states make 5000000. For 2000000 and 6000000 the same six states
// stay, 12000000 and 36000000 in all, so there a minimum count outweighs the size. A thousand
// states of 10 stay untouched, so the count alone has no upper bound here.
TEST_F(UndoManager, TrimKeepsTheNewestStatesWithinTheLimitButNeverFewerThanFive) {
    struct Case {
        std::int32_t size;
        int added;
        int kept;
    };
    for (const Case c : {Case{100000, 60, 50}, Case{2000000, 10, 6}, Case{6000000, 8, 6}, Case{10, 1000, 1000}}) {
        SCOPED_TRACE(c.size);
        umUndoRedoManager local;
        // The kind doubles as a serial number, which lets the checks below tell which states were
        // dropped and not only how many.
        for (int i = 0; i < c.added; ++i) ASSERT_TRUE(local.AddUndoState(std::make_unique<Probe>(i, c.size)));
        EXPECT_EQ(local.GetUndoCount(), c.kept);
        EXPECT_EQ(local.GetUndoState(0)->GetKind(), c.added - 1);           // the newest stay
        // Index 0 is the newest state, so the last index is the oldest survivor: with 60 added and
        // 50 kept, index 49 holds kind 10 and kinds 0 to 9 are gone.
        EXPECT_EQ(local.GetUndoState(c.kept - 1)->GetKind(), c.added - c.kept);
    }
}

TEST_F(UndoManager, NothingIsTrimmedInsideABatchAndTheClosedBatchCountsAsOne) {
    m.AddUndoState(Begin(7));
    for (int i = 0; i < 20; ++i) m.AddUndoState(std::make_unique<Probe>(1, 2000000));
    // The opening marker sits in the list as a state of its own, hence 1 + 20. Trimming now would
    // tear the marker or the first members off a batch that is still open.
    EXPECT_EQ(m.GetUndoCount(), 21);
    EXPECT_TRUE(m.AddUndoState(End(7)));
    ASSERT_EQ(m.GetUndoCount(), 1);
    // The composite counts 32 for itself plus its members, 40000032 here. That is far above what
    // the trimming test lets single states reach, but the batch is one state and is kept whole.
    EXPECT_EQ(m.UndoMemoryUsage(), 32 + 20 * 2000000);
}

// Closing the inner batch folds the states back to its own marker into one composite, which then
// lies in the outer batch like any other member and is folded again by the outer close.
TEST_F(UndoManager, NestedBatchesFoldIntoOneCompositeEndingInTheInnerOne) {
    m.AddUndoState(Begin(1));
    m.AddUndoState(std::make_unique<Probe>(10, 40));
    m.AddUndoState(Begin(2));
    m.AddUndoState(std::make_unique<Probe>(11, 40));
    EXPECT_EQ(m.GetBatchDepth(), 2);
    EXPECT_TRUE(m.AddUndoState(End(2)));
    EXPECT_TRUE(m.AddUndoState(End(1)));
    EXPECT_EQ(m.GetBatchDepth(), 0);
    ASSERT_EQ(m.GetUndoCount(), 1);
    auto* outer = dynamic_cast<umCompositeUndoRedoState*>(m.GetUndoState(0));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetKind(), 1);
    ASSERT_EQ(outer->GetCount(), 2);
    // Inside a composite index 0 is the oldest member, the reverse of GetUndoState, where index 0
    // is the newest.
    EXPECT_EQ(outer->GetState(0)->GetKind(), 10);
    auto* inner = dynamic_cast<umCompositeUndoRedoState*>(outer->GetState(1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetKind(), 2);
    // Sizes add up through the nesting: the outer composite 32, its probe 40, the inner composite
    // 32 and its probe 40, so 144.
    EXPECT_EQ(outer->GetMemorySize(), 32 + 40 + 32 + 40);
}

TEST_F(UndoManager, EmptyBatchLeavesNothingAndOneStateBatchIsACompositeOfOne) {
    m.AddUndoState(Begin(3));
    // False here means that nothing was recorded, not that the close went wrong: the marker is
    // gone and the depth is back at 0.
    EXPECT_FALSE(m.AddUndoState(End(3)));
    EXPECT_EQ(m.GetUndoCount(), 0);
    EXPECT_EQ(m.GetBatchDepth(), 0);

    m.AddUndoState(Begin(3));
    m.AddUndoState(std::make_unique<Probe>(5, 40));
    EXPECT_TRUE(m.AddUndoState(End(3)));
    auto* c = dynamic_cast<umCompositeUndoRedoState*>(m.GetUndoState(0));
    ASSERT_NE(c, nullptr);
    // A single member is not unwrapped, so the history entry carries the kind of the batch and not
    // that of the state in it.
    EXPECT_EQ(c->GetCount(), 1);

    EXPECT_FALSE(m.AddUndoState(End(3)));  // no batch open
    EXPECT_FALSE(m.AddUndoState(nullptr));
}

TEST_F(UndoManager, ClosingABatchWhoseHistoryWasClearedResetsTheDepth) {
    m.AddUndoState(Begin(3));
    m.AddUndoState(Begin(4));
    m.ClearUndoHistory();
    // Clearing drops the markers but not the depth, because the callers that opened the batches
    // have yet to close them.
    EXPECT_EQ(m.GetBatchDepth(), 2);
    // The close finds no marker to fold back to. It sets the depth to 0 at once instead of
    // lowering it to 1, since a depth that stayed raised would keep trimming switched off.
    EXPECT_TRUE(m.AddUndoState(End(4)));
    EXPECT_EQ(m.GetBatchDepth(), 0);
}

// A close of the wrong kind used to drop the batch's states and leave the depth
// raised, so nothing was ever trimmed again.
TEST_F(UndoManager, MismatchedCloseFoldsUnderTheOpenKindLowersTheDepthAndAnswersFalse) {
    m.AddUndoState(Begin(1));
    m.AddUndoState(std::make_unique<Probe>(10, 40));
    m.AddUndoState(std::make_unique<Probe>(11, 40));
    // The answer is false although the two states are kept: they are folded under kind 1, the kind
    // that was opened, and the 2 of the close is ignored.
    EXPECT_FALSE(m.AddUndoState(End(2)));
    EXPECT_EQ(m.GetBatchDepth(), 0);
    ASSERT_EQ(m.GetUndoCount(), 1);
    auto* c = dynamic_cast<umCompositeUndoRedoState*>(m.GetUndoState(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetKind(), 1);
    EXPECT_EQ(c->GetCount(), 2);
    for (int i = 0; i < 10; ++i) m.AddUndoState(std::make_unique<Probe>(1, 2000000));
    // The composite and ten large states make eleven entries, cut to the six that the trimming
    // test also expects. Only a depth of 0 allows that.
    EXPECT_EQ(m.GetUndoCount(), 6);  // trimming still works
}

TEST_F(UndoManager, UndoAndRedoMoveStatesBetweenTheListsAndAddingEmptiesRedo) {
    std::vector<std::string> log;
    m.AddUndoState(std::make_unique<Probe>(1, 40, &log, "a"));
    m.AddUndoState(std::make_unique<Probe>(2, 40, &log, "b"));
    EXPECT_TRUE(m.UndoLastState(nullptr));
    EXPECT_TRUE(m.UndoLastState(nullptr));
    // An empty list answers false as a failed step does, but clears nothing: the two undone states
    // can still be redone on the next line.
    EXPECT_FALSE(m.UndoLastState(nullptr));  // nothing left
    EXPECT_TRUE(m.RedoLastState(nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a", "redo a"}));
    EXPECT_EQ(m.GetUndoCount(), 1);
    EXPECT_EQ(m.GetRedoCount(), 1);
    // The usage covers both lists: one state of 40 waits for undo and one of 40 for redo.
    EXPECT_EQ(m.UndoMemoryUsage(), 80);
    m.AddUndoState(std::make_unique<Probe>(3, 40));
    EXPECT_EQ(m.GetRedoCount(), 0);
    EXPECT_FALSE(m.RedoLastState(nullptr));
}

// The failing state is the middle one of three, so that at the moment of failure each list still
// has a state to lose. On undo, state 3 has already moved to the redo list and state 1 still waits
// for undo.
TEST_F(UndoManager, AFailedUndoOrRedoClearsBothLists) {
    for (bool redo : {false, true}) {
        SCOPED_TRACE(redo);
        umUndoRedoManager local;
        local.AddUndoState(std::make_unique<Probe>(1, 40));
        auto failing = std::make_unique<Probe>(2, 40);
        failing->failRedo = redo;
        failing->failUndo = !redo;
        local.AddUndoState(std::move(failing));
        local.AddUndoState(std::make_unique<Probe>(3, 40));
        ASSERT_TRUE(local.UndoLastState(nullptr));
        if (redo) {
            ASSERT_TRUE(local.UndoLastState(nullptr));
            ASSERT_TRUE(local.UndoLastState(nullptr));
            // Redo starts with the state undone last, so state 1 succeeds first and state 2 is the
            // one that fails, with state 3 still behind it.
            EXPECT_TRUE(local.RedoLastState(nullptr));
            EXPECT_FALSE(local.RedoLastState(nullptr));
        } else {
            EXPECT_FALSE(local.UndoLastState(nullptr));
        }
        EXPECT_EQ(local.GetUndoCount(), 0);
        EXPECT_EQ(local.GetRedoCount(), 0);
    }
}

// A composite whose member failed used to stay half undone.
TEST_F(UndoManager, CompositeWhoseMemberFailsPutsTheOthersBackAndClearsTheHistory) {
    std::vector<std::string> log;
    // Records a batch of five probes named "1" to "5", of which the one numbered failing refuses
    // either its undo or its redo.
    auto batch = [&](int failing, bool redo) {
        m.AddUndoState(Begin(9));
        for (int i = 1; i <= 5; ++i) {
            auto p = std::make_unique<Probe>(i, 40, &log, std::to_string(i));
            (redo ? p->failRedo : p->failUndo) = i == failing;
            m.AddUndoState(std::move(p));
        }
        m.AddUndoState(End(9));
    };
    batch(3, false);
    EXPECT_FALSE(m.UndoLastState(nullptr));
    // Members are undone from newest to oldest. When 3 fails, 4 and 5 are redone in the opposite
    // order of their undo. The failed member is not asked to step back, so it has to leave the
    // document unchanged itself, and 2 and 1 are never reached.
    EXPECT_EQ(log, (std::vector<std::string>{"undo 5", "undo 4", "undo 3 failed", "redo 4", "redo 5"}));
    EXPECT_EQ(m.GetUndoCount() + m.GetRedoCount(), 0);

    log.clear();
    batch(3, true);
    // Only redo was told to fail, so this undo succeeds and brings the composite to the redo list.
    // Its five log lines are dropped before the step under test.
    ASSERT_TRUE(m.UndoLastState(nullptr));
    log.clear();
    EXPECT_FALSE(m.RedoLastState(nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"redo 1", "redo 2", "redo 3 failed", "undo 2", "undo 1"}));
    EXPECT_EQ(m.GetUndoCount() + m.GetRedoCount(), 0);
}

// Logs each question and gives a fixed answer, true meaning that the monitor handles the step
// itself. Constructing a monitor puts it on the static list and destroying it takes it off, as the
// list sizes in the test below show.
class TakingMonitor : public umUndoRedoMonitor {
public:
    TakingMonitor(std::vector<std::string>* log, std::string name, bool take)
        : log_(log), name_(std::move(name)), take_(take) {}
    bool OnBeforeUndo(umUndoRedoManager*, umUndoRedoState* s) override { return Hear("undo", s); }
    bool OnBeforeRedo(umUndoRedoManager*, umUndoRedoState* s) override { return Hear("redo", s); }

private:
    bool Hear(const char* what, umUndoRedoState* s) {
        // The state is null when the manager's list is empty. Monitors are asked even then, which
        // the log marks with " none".
        log_->push_back(name_ + " " + what + (s ? "" : " none"));
        return take_;
    }
    std::vector<std::string>* log_;
    std::string name_;
    bool take_;
};

TEST_F(UndoManager, MonitorsAreAskedNewestFirstAndOneThatTakesOverLeavesTheListsAlone) {
    std::vector<std::string> log;
    TakingMonitor first(&log, "first", true);
    {
        TakingMonitor second(&log, "second", false);
        EXPECT_EQ(umUndoRedoMonitor::GetMonitorListSize(), 2u);
        EXPECT_TRUE(m.UndoLastState(nullptr));  // taken over, although nothing is held
        // The second monitor declines, so the question goes on to the first. Had the second taken
        // over, the first would not have been asked.
        EXPECT_EQ(log, (std::vector<std::string>{"second undo none", "first undo none"}));
    }
    EXPECT_EQ(umUndoRedoMonitor::GetMonitorListSize(), 1u);
    m.AddUndoState(std::make_unique<Probe>(1, 40, &log, "a"));
    log.clear();
    EXPECT_TRUE(m.UndoLastState(nullptr));
    EXPECT_TRUE(m.RedoLastState(nullptr));
    // The undo that was taken over left state "a" in the undo list, so the redo that follows still
    // has no state to offer.
    EXPECT_EQ(log, (std::vector<std::string>{"first undo", "first redo none"}));
    EXPECT_EQ(m.GetUndoCount(), 1);
    // The monitor would accept any undo or redo, yet a request numbered 2 is answered false.
    EXPECT_FALSE(umUndoRedoManager::ConsultUndoMonitors(2, &m, nullptr));
    umUndoRedoMonitor::ResetMonitorList();
    // With the list reset, the monitor object still exists but is no longer asked, so the empty
    // redo list decides the answer.
    EXPECT_FALSE(m.RedoLastState(nullptr));
}

// Counts what the listener hears.
class CountingListener : public umUndoRedoListener {
public:
    void UndoHistoryChanged() override { ++told; }
    int told = 0;
};

// Whoever records a state or steps the history, the listener hears it once;
// markers, clearing and a failed step are no change to the document.
TEST_F(UndoManager, TheListenerHearsEveryRecordedStateAndStepButNoMarkerClearOrFailedStep) {
    CountingListener heard;
    m.SetListener(&heard);
    // A script played in order on one manager: the redo step needs the composite that the undo
    // step moved, and the later steps build on what the earlier ones left. Each number is what
    // that step alone should add.
    const struct {
        const char* what;
        std::function<void()> act;
        int told;
    } steps[] = {
        {"a state", [&] { m.AddUndoState(std::make_unique<Probe>(1, 40)); }, 1},
        {"a batch opened", [&] { m.AddUndoState(Begin(9)); }, 0},
        {"a state in it", [&] { m.AddUndoState(std::make_unique<Probe>(2, 40)); }, 1},
        {"the batch closed", [&] { m.AddUndoState(End(9)); }, 1},
        {"an empty batch", [&] { m.AddUndoState(Begin(8)), m.AddUndoState(End(8)); }, 0},
        {"undo", [&] { ASSERT_TRUE(m.UndoLastState(nullptr)); }, 1},
        {"redo", [&] { ASSERT_TRUE(m.RedoLastState(nullptr)); }, 1},
        {"nothing to redo", [&] { ASSERT_FALSE(m.RedoLastState(nullptr)); }, 0},
        {"a failed undo",
         [&] {
             auto failing = std::make_unique<Probe>(3, 40);
             failing->failUndo = true;
             m.AddUndoState(std::move(failing));
             // Adding the failing state was itself reported once. The count is reset here so that
             // only the failed undo is measured.
             heard.told = 0;
             ASSERT_FALSE(m.UndoLastState(nullptr));
         },
         0},
        {"cleared", [&] { m.AddUndoState(std::make_unique<Probe>(4, 40)), heard.told = 0, m.ClearUndoHistory(); }, 0},
        {"a monitor takes the undo over",
         [&] {
             std::vector<std::string> log;
             // The history is empty after the previous step, but a takeover counts as a successful
             // step, so the listener is told. The monitor leaves the list with this scope.
             TakingMonitor taker(&log, "taker", true);
             ASSERT_TRUE(m.UndoLastState(nullptr));
         },
         1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        heard.told = 0;
        // A failed ASSERT inside act only leaves the lambda. The loop goes on, and the trace names
        // the step concerned.
        step.act();
        EXPECT_EQ(heard.told, step.told);
    }
    // The manager belongs to the fixture and outlives the local listener, so the pointer has to be
    // taken back before the test ends.
    m.SetListener(nullptr);
    m.AddUndoState(std::make_unique<Probe>(5, 40));
    // The 1 is left over from the last step of the script. A listener that was still attached
    // would have made it 2.
    EXPECT_EQ(heard.told, 1) << "unchanged once taken off";
}

TEST_F(UndoManager, DescriptionsComeFromTheStringTableAndIdsFromTheNewestState) {
    EXPECT_EQ(m.GetUndoDescription(), nullptr);
    EXPECT_EQ(m.GetRedoDescription(), nullptr);
    utUuid id;
    // Without a state the call answers false and the id comes back nil.
    EXPECT_FALSE(m.GetLastUndoStateId(id));
    EXPECT_TRUE(IsNilUuid(id));

    m.AddUndoState(std::make_unique<Probe>(318, 40));  // a kind the table names
    ASSERT_NE(m.GetUndoDescription(), nullptr);
    EXPECT_EQ(*m.GetUndoDescription(), "Layer 1");
    auto unnamed = std::make_unique<Probe>(987654, 40);
    // Read before the move, after which the pointer is empty.
    const utUuid expected = unnamed->GetId();
    m.AddUndoState(std::move(unnamed));
    ASSERT_NE(m.GetUndoDescription(), nullptr);
    // An unnamed kind gives an empty text, while a null pointer is kept for having no state at
    // all, so callers must tell the two apart.
    EXPECT_EQ(*m.GetUndoDescription(), "");  // not the table's placeholder
    EXPECT_TRUE(m.GetLastUndoStateId(id));
    EXPECT_EQ(id, expected);
}

}  // namespace

}  // namespace unity_umUndoRedoManagerTest
