// Vector undo states on a small document: what each step brings back, where
// objects return to, and that a failing step changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "umTestDocument.h"
#include "umVectorUndoRedoState.h"
#include "utRecordingShell.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectGroup.h"
#include "vcComponentHost.h"
#include "../../tests/vcRecordingView.h"

namespace unity_umVectorStateTest {

namespace {

using umTest::Document;

// Scales about the origin. A zero factor gives a matrix without an inverse, which one of the tests
// below needs.
geMatrix3 Scale(double sx, double sy) { return {{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}; }

// Each test starts from layer A with five squares in a row and layer B with three. Most of them
// save the document's bytes before and after an edit and expect undo and redo to give back exactly
// those bytes, which also catches a changed drawing order.
class UndoVectorStates : public ::testing::Test {
public:
    void SetUp() override {
        umUndoRedoMonitor::ResetMonitorList();
        // Builds everything anew, so that a test may call TearDown and SetUp itself to get an
        // unspoilt document. The layer pointers belong to the document and are valid only as long
        // as it is.
        doc = std::make_unique<Document>();
        a = doc->NewLayer("A");
        b = doc->NewLayer("B");
        for (int i = 0; i < 5; ++i) doc->AddSquare(a, i * 2.0, 0);
        for (int i = 0; i < 3; ++i) doc->AddSquare(b, i * 2.0, 5);
    }
    void TearDown() override {
        doc.reset();
        umUndoRedoMonitor::ResetMonitorList();
    }
    // A referring list of the objects at the given indices of a layer.
    vcCadObjectList Pick(vcCadLayer* layer, std::initializer_list<int> indices) {
        vcCadObjectList list(false);
        // The list follows the order of the indices given, not that of the layer. An index beyond
        // the end adds nothing and raises no error.
        for (int i : indices) {
            int n = 0;
            layer->GetObjects().ForEach([&](vcCadObject* o) {
                if (n++ == i) list.AddTail(o);
            });
        }
        return list;
    }
    void DeleteObjects(vcCadObjectList& list) {
        list.ForEach([&](vcCadObject* o) {
            // Each object is taken off its layer before it is deleted, so that the layer is left
            // with no dangling pointer. The list is emptied afterwards for the same reason.
            doc->Layers().RemoveObject(o);
            delete o;
        });
        list.RemoveAll();
    }

    std::unique_ptr<Document> doc;
    vcCadLayer* a = nullptr;
    vcCadLayer* b = nullptr;
};

TEST_F(UndoVectorStates, CreateUndoRedoUndoRemovesAndBringsBackTheSameObjectsUnselected) {
    const auto before = doc->Bytes();
    auto* made = doc->AddSquare(b, 20, 20);
    made->SetSheetIndex(2);
    // Selected on purpose: without this, the later check that the object returns unselected would
    // prove nothing.
    doc->GetSelection()->Add(made, true, false);
    const utUuid id = made->GetId();
    vcCadObjectList list(false);
    list.AddTail(made);
    // A create is recorded once the object is on its layer. The states for delete, modify,
    // transform, group, ungroup and layer move are recorded before the edit, while the old
    // condition can still be read.
    ASSERT_TRUE(doc->Record<umVectorCreateState>(322, &list));
    const auto after = doc->Bytes();

    ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), before);
    ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), after);
    // Looked up again by id, because the pointer from before the undo need not be valid once the
    // object has been removed and brought back.
    vcCadObject* back = doc->Layers().FindObject(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLayerId(), b->GetId());
    EXPECT_EQ(back->GetSheetIndex(), 2);
    EXPECT_FALSE(back->IsSelected());
    ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
    EXPECT_EQ(doc->Layers().FindObject(id), nullptr);
}

// Restoring used to append objects to their layer, so an undone delete changed
// the drawing order and the saved bytes.
TEST_F(UndoVectorStates, UndoneDeletePutsObjectsBackAtTheirFormerIndicesOnEveryLayer) {
    const auto before = doc->Bytes();
    const auto orderA = doc->IdsOn(a), orderB = doc->IdsOn(b);
    // Indices with gaps, so that appending would be noticed: the delete leaves the former 1 and 3
    // on A, and the others must return to 0, 2 and 4 among them. The object from B checks that
    // places are kept for each layer.
    vcCadObjectList list = Pick(a, {0, 2, 4});
    Pick(b, {1}).ForEach([&](vcCadObject* o) { list.AddTail(o); });
    ASSERT_TRUE(doc->Record<umVectorDeleteState>(345, &list));
    DeleteObjects(list);
    const auto deleted = doc->Bytes();

    // The second round shows that a state can be used again after a full undo and redo. Several
    // tests below repeat their steps for this reason.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
        EXPECT_EQ(doc->IdsOn(a), orderA);
        EXPECT_EQ(doc->IdsOn(b), orderB);
        EXPECT_EQ(doc->Bytes(), before);
        ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), deleted);
    }
}

TEST_F(UndoVectorStates, DeleteOfNothingHoldsNoSnapshotAndItsUndoEmptiesTheHistory) {
    vcCadObjectList first = Pick(a, {0});
    // Gives the history an older state, so that the final count of 0 shows the whole history going
    // and not just the step that failed.
    doc->Record<umVectorCreateState>(1, &first);
    vcCadObjectList none(false);
    auto state = std::make_unique<umVectorDeleteState>(345, &none);
    EXPECT_TRUE(state->GetSnapshotA().empty());
    EXPECT_EQ(state->GetMemorySize(), 32);
    doc->Add(std::move(state));
    // With no snapshot there is nothing to bring back. The undo counts as failed, and a failed
    // step empties the history.
    EXPECT_FALSE(doc->Undo().UndoLastState(doc.get()));
    EXPECT_EQ(doc->Undo().GetUndoCount(), 0);
}

TEST_F(UndoVectorStates, ModifyUndoRestoresTheOldGeometryInPlaceAndRedoTheEdit) {
    const auto before = doc->Bytes();
    vcCadObjectList list = Pick(a, {1, 3});
    // The snapshot is taken in the constructor, so the state has to be built before the list is
    // transformed and recoloured.
    auto state = std::make_unique<umVectorModifyState>(400, &list);
    const std::int32_t snapshotBytes = static_cast<std::int32_t>(state->GetSnapshotA().size());
    // 32 for the state, 16 for each of the two listed objects and the length of the snapshot.
    // Sizes are read here because the state is moved away on the next line.
    EXPECT_EQ(state->GetMemorySize(), 32 + 2 * 16 + snapshotBytes);
    doc->Add(std::move(state));
    list.Transform(Scale(3, 3));
    list.ForEach([](vcCadObject* o) { o->SetColour(0x123456); });
    const auto edited = doc->Bytes();

    ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), before);
    ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), edited);
}

TEST_F(UndoVectorStates, TransformUndoAppliesTheInverseWithoutCopying) {
    const auto before = doc->Bytes();
    vcCadObjectList list = Pick(b, {0, 2});
    // Doubling is exact in binary floating point and so is halving, which lets the inverse matrix
    // reproduce the very same bytes. A factor such as 3 could leave rounding differences.
    auto state = std::make_unique<umVectorTransformState>(500, &list, Scale(2, 2));
    EXPECT_TRUE(state->GetSnapshotA().empty());
    // 32 + 32 + 144 = 208, whatever the size of the objects, since an invertible transform keeps
    // no copy of them.
    EXPECT_EQ(state->GetMemorySize(), 32 + 2 * 16 + 144);
    doc->Add(std::move(state));
    list.Transform(Scale(2, 2));
    const auto doubled = doc->Bytes();
    ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), before);
    ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), doubled);
}

// A matrix without an inverse left nothing to undo with (and showed a box).
TEST_F(UndoVectorStates, SingularTransformIsUndoneFromTheCopyTakenWhenBuilt) {
    // Stands in as the application shell and collects messages, so the test can demand at the end
    // that undoing showed none.
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    const auto before = doc->Bytes();
    vcCadObjectList list = Pick(a, {0, 4});
    // Every x becomes 0, so the squares added at x 0 and x 8 can no longer be told apart by it and
    // no matrix brings them back. The state therefore carries a snapshot as well, which its size
    // includes.
    auto state = std::make_unique<umVectorTransformState>(500, &list, Scale(0, 1));
    EXPECT_FALSE(state->IsInvertible());
    EXPECT_EQ(state->GetMemorySize(), 32 + 2 * 16 + 144 + static_cast<std::int32_t>(state->GetSnapshotA().size()));
    doc->Add(std::move(state));
    list.Transform(Scale(0, 1));
    const auto flattened = doc->Bytes();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), before);
        ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), flattened);
    }
    EXPECT_TRUE(shell.Messages().empty());
}

// Groups the listed objects of a layer into group as a grouping command does.
vcCadObjectGroup* GroupOn(vcCadLayer* layer, vcCadObjectList& members, std::unique_ptr<vcCadObjectGroup> group) {
    // Each object leaves its layer first and is then owned by the group, so that it never has two
    // owners. The list refers to objects now inside the group and is emptied.
    members.ForEach([&](vcCadObject* o) {
        layer->RemoveObject(o);
        group->AddObject(std::unique_ptr<vcCadObject>(o));
    });
    members.RemoveAll();
    vcCadObjectGroup* raw = group.get();
    // The layer takes over the group, and the pointer returned is only borrowed from it.
    layer->AddObject(group.release(), false);
    return raw;
}

TEST_F(UndoVectorStates, GroupUndoBringsTheMembersBackAndRedoTheGroupWithItsId) {
    const auto before = doc->Bytes();
    vcCadObjectList members = Pick(a, {1, 2, 3});
    // The group is made empty before recording because the state needs its id, while the members
    // must still lie on the layer when they are recorded.
    auto group = std::make_unique<vcCadObjectGroup>();
    const utUuid groupId = group->GetId();
    ASSERT_TRUE(doc->Record<umVectorGroupState>(600, groupId, &members));
    GroupOn(a, members, std::move(group));
    const auto grouped = doc->Bytes();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), before);
        ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), grouped);
        EXPECT_NE(doc->Layers().FindObject(groupId), nullptr);
    }
}

// A group of one member could not be ungrouped undoably: its undo failed and
// took the whole history with it.
TEST_F(UndoVectorStates, UngroupOfOneOrTwoMembersIsUndoneAndRedone) {
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        // Only the history starts afresh here. The second pass works on the layer as the first one
        // left it, with its members ungrouped again.
        doc->Undo().ClearUndoHistory();
        vcCadObjectList members = count == 1 ? Pick(a, {2}) : Pick(a, {1, 3});
        vcCadObjectGroup* group = GroupOn(a, members, std::make_unique<vcCadObjectGroup>());
        const utUuid groupId = group->GetId();
        doc->Record<umVectorCreateState>(1, group);  // something older in the history
        const auto grouped = doc->Bytes();
        // Recorded while the group is still whole, as the undo has to rebuild it with its members
        // and its id.
        ASSERT_TRUE(doc->Record<umVectorUnGroupState>(700, group, false));
        group->UngroupToLayer(a, false, false, nullptr);
        // Ungrouping hands the members to the layer but leaves the group object there, so the
        // caller removes and deletes it.
        delete a->RemoveObject(group);
        const auto ungrouped = doc->Bytes();

        ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), grouped);
        EXPECT_NE(doc->Layers().FindObject(groupId), nullptr);
        ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), ungrouped);
        EXPECT_EQ(doc->Layers().FindObject(groupId), nullptr);
        // The older create state and the ungroup are both still there. A step that failed inside
        // would have left 0.
        EXPECT_EQ(doc->Undo().GetUndoCount(), 2);
    }
}

// Moves the objects to the layer keeping their sheets, as the move command does.
void MoveTo(vcCadLayerManager& layers, vcCadObjectList& list, vcCadLayer* to) {
    // The layer manager removes an object without being told its layer, so one list may mix
    // objects of several layers. The objects are moved and not copied, so the list stays valid.
    list.ForEach([&](vcCadObject* o) {
        layers.RemoveObject(o);
        to->AddObject(o, false);
    });
}

TEST_F(UndoVectorStates, LayerMoveFromSeveralLayersReturnsEachObjectToItsPlace) {
    // The target layer is added before the bytes are saved. Otherwise its mere presence would make
    // the undone document differ from them.
    vcCadLayer* c = doc->NewLayer("C");
    const auto before = doc->Bytes();
    vcCadObjectList list = Pick(a, {0, 3});
    Pick(b, {1}).ForEach([&](vcCadObject* o) { list.AddTail(o); });
    // Recorded before the move, while each object's layer and index can still be read: 0 and 3 on
    // A, 1 on B.
    ASSERT_TRUE(doc->Record<umVectorLayerMoveState>(800, &list, c));
    MoveTo(doc->Layers(), list, c);
    const auto moved = doc->Bytes();
    EXPECT_EQ(c->GetCount(), 3);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(doc->Undo().UndoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), before);
        ASSERT_TRUE(doc->Undo().RedoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), moved);
    }
}

// A failing step must leave the design exactly as it was and empty the history.
TEST_F(UndoVectorStates, FailingStepsChangeNothingAndClearTheHistory) {
    struct Case {
        const char* name;
        // Records the state (and makes the edit), then spoils something.
        std::function<void(UndoVectorStates&)> arrange;
        bool redo;
    };
    // Records and makes an edit, then returns the state for the case to spoil. The manager owns it
    // by then, so the pointer is good only until the history is cleared.
    auto modify = [](UndoVectorStates& t) {
        vcCadObjectList list = t.Pick(t.a, {1, 2});
        auto s = std::make_unique<umVectorModifyState>(400, &list);
        auto* raw = s.get();
        t.doc->Add(std::move(s));
        list.Transform(Scale(2, 2));
        return raw;
    };
    // A case with redo set performs a successful undo within arrange, because only then is its
    // state next in line for redo. The loop runs the step that must fail.
    const std::vector<Case> cases = {
        {"truncated snapshot", [&](UndoVectorStates& t) { modify(t)->GetSnapshotA().resize(30); }, false},
        {"snapshot of version 2", [&](UndoVectorStates& t) { modify(t)->GetSnapshotA()[0] = 2; }, false},
        {"truncated redo snapshot",
         [&](UndoVectorStates& t) {
             auto* s = modify(t);
             ASSERT_TRUE(t.doc->Undo().UndoLastState(t.doc.get()));
             // Cut only after the undo: the subtraction needs a snapshot of at least three bytes,
             // as the size is unsigned and would wrap round.
             s->GetSnapshotB().resize(s->GetSnapshotB().size() - 3);
         },
         true},
        {"layer deleted under a layer move",
         [&](UndoVectorStates& t) {
             vcCadLayer* c = t.doc->NewLayer("C");
             vcCadObjectList list = t.Pick(t.a, {0});
             // The first object could go back to A, but the second has lost its layer. Moving the
             // first before noticing this would leave the design half undone, so the undo must
             // check every target before it moves anything.
             t.Pick(t.b, {2}).ForEach([&](vcCadObject* o) { list.AddTail(o); });
             t.doc->Record<umVectorLayerMoveState>(800, &list, c);
             MoveTo(t.doc->Layers(), list, c);
             // The second object's former layer goes away (its objects with it).
             t.b->DeleteAllObjects();
             delete t.doc->Layers().RemoveLayer(t.b);
         },
         false},
        {"group missing",
         [&](UndoVectorStates& t) {
             vcCadObjectList members = t.Pick(t.a, {1, 2});
             auto group = std::make_unique<vcCadObjectGroup>();
             t.doc->Record<umVectorGroupState>(600, group->GetId(), &members);
             vcCadObjectGroup* g = GroupOn(t.a, members, std::move(group));
             // Deletes the group along with its members, so the undo finds no object with the
             // recorded id.
             delete t.a->RemoveObject(g);
         },
         false},
        {"group redo snapshot holding two objects",
         [&](UndoVectorStates& t) {
             vcCadObjectList members = t.Pick(t.a, {1, 2});
             auto group = std::make_unique<vcCadObjectGroup>();
             auto s = std::make_unique<umVectorGroupState>(600, group->GetId(), &members);
             auto* raw = s.get();
             t.doc->Add(std::move(s));
             GroupOn(t.a, members, std::move(group));
             ASSERT_TRUE(t.doc->Undo().UndoLastState(t.doc.get()));
             vcCadObjectList two = t.Pick(t.b, {0, 1});
             // This snapshot is readable in itself but holds two plain squares where the redo
             // expects one group, so a check of the format alone would not reject it.
             raw->GetSnapshotB() = umObjects::Snapshot(&two);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that each case gets its own document. All of them run within one test,
        // for which the framework sets the fixture up only once.
        TearDown();
        SetUp();
        c.arrange(*this);
        // Saved after arrange, since the failing step has to preserve the spoilt design as it
        // stands and not the one the case began with.
        const auto before = doc->Bytes();
        const int objects = doc->Layers().GetObjectCount();
        EXPECT_FALSE(c.redo ? doc->Undo().RedoLastState(doc.get()) : doc->Undo().UndoLastState(doc.get()));
        EXPECT_EQ(doc->Bytes(), before);
        EXPECT_EQ(doc->Layers().GetObjectCount(), objects);
        EXPECT_EQ(doc->Undo().GetUndoCount() + doc->Undo().GetRedoCount(), 0);
    }
}

// Takes over undo only; redo keeps whatever the base class does.
class TakingMonitor : public umUndoRedoMonitor {
public:
    bool OnBeforeUndo(umUndoRedoManager*, umUndoRedoState*) override { return true; }
};

TEST_F(UndoVectorStates, AMonitorThatTakesOverLeavesDesignAndHistoryAlone) {
    vcCadObjectList list = Pick(a, {0});
    doc->Record<umVectorDeleteState>(345, &list);
    DeleteObjects(list);
    const auto before = doc->Bytes();
    // Built after the edit was recorded, directly before the undo it is meant to intercept.
    TakingMonitor monitor;
    EXPECT_TRUE(doc->Undo().UndoLastState(doc.get()));
    EXPECT_EQ(doc->Bytes(), before);
    // The state is still waiting for undo: a takeover answers true without moving it to the redo
    // list.
    EXPECT_EQ(doc->Undo().GetUndoCount(), 1);
}

// A view whose document can be set from outside. It starts with none, which is the case in which
// the view must refuse states.
class DocumentView : public vcRecordingView {
public:
    vcDesignDocument* GetDocument() const override { return document; }
    vcDesignDocument* document = nullptr;
};

TEST(UndoViewSeam, TheViewHandsStatesToItsDocumentsManagerAndRefusesWithoutOne) {
    // This test does not use the fixture, so it clears the shared monitor list itself at both
    // ends.
    umUndoRedoMonitor::ResetMonitorList();
    DocumentView view;
    EXPECT_FALSE(view.AddUndoState(std::make_unique<umUndoRedoState>(1)));
    Document doc;
    view.document = &doc;
    EXPECT_TRUE(view.AddUndoState(std::make_unique<umUndoRedoState>(1)));
    EXPECT_EQ(doc.Undo().GetUndoCount(), 1);
    umUndoRedoMonitor::ResetMonitorList();
}

}  // namespace

namespace {

// One component node; removing it is recorded.
class OneNodeHost : public vcComponentHost {
public:
    utUuid node;
    int removed = 0;
    // The node counts as gone after the first removal, as it would with a real host.
    bool FindNode(const utUuid& n) override { return removed == 0 && n == node; }
    std::unique_ptr<imImage> RenderPreviewImage(const utUuid&, std::int64_t, int, geBox2&) override { return nullptr; }
    void TransformNode(const utUuid&, const geMatrix3&) override {}
    void SetNodeSelected(const utUuid&, bool) override {}
    bool DuplicateNode(const utUuid&, utUuid&) override { return false; }
    // The only stub with an effect. The count is how the test notices a component that was removed
    // by mistake.
    void RemoveNode(const utUuid&) override { ++removed; }
    void SetAssociatedPreviewId(const utUuid&, const utUuid&) override {}
    void UpdateCompositeModel() override {}
    vcCadBitmap* GetActiveComponentBitmap() override { return nullptr; }
};

// Supplies the host, so that faces in this document have a component that a wrong step could
// remove.
class HostedDocument : public umTest::Document {
public:
    OneNodeHost host;
    vcComponentHost* GetComponentHost() override { return &host; }
};

}  // namespace

TEST(UndoComponentFaces, StatesDeletingAFaceLeaveItsComponentAlone) {
    umUndoRedoMonitor::ResetMonitorList();
    {
        // The inner scope destroys the document before the monitor list is reset for the last
        // time.
        HostedDocument doc;
        CreateUuid(doc.host.node);
        vcCadLayer* layer = doc.NewLayer("A");
        auto face = std::make_unique<vcCadModelPreview>();
        face->SetNodeId(doc.host.node);
        vcCadModelPreview* raw = face.get();
        // The layer owns the face from here on. The raw pointer is kept for recording and removing
        // it.
        layer->AddObject(face.release(), false);

        // A delete recorded while the face is in the design; the design then
        // loses the face some other way (here: taken out, detached, deleted).
        vcCadObjectList list(false);
        list.AddTail(raw);
        ASSERT_TRUE(doc.Record<umVectorDeleteState>(345, &list));
        doc.Layers().RemoveObject(raw);
        // Detached only after the recording, so that the copy in the state still carries the node
        // id while the object about to be deleted does not.
        raw->ClearNodeId();
        delete raw;

        // Undo brings the face back from its copy, tied to the same node; redo
        // takes it out again and deletes it: the component stays.
        ASSERT_TRUE(doc.Undo().UndoLastState(&doc));
        ASSERT_EQ(layer->GetObjects().GetCount(), 1);
        ASSERT_TRUE(doc.Undo().RedoLastState(&doc));
        EXPECT_EQ(layer->GetObjects().GetCount(), 0);
        // Covers both deletions, that of the original face and that by redo. The redo is the
        // critical one, because the face it deletes came back with its node id.
        EXPECT_EQ(doc.host.removed, 0);
    }
    umUndoRedoMonitor::ResetMonitorList();
}

}  // namespace unity_umVectorStateTest
