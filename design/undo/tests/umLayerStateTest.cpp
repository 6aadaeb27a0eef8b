// Layer, selection, sheet and toolpath undo states.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "umLayerUndoRedoState.h"
#include "umTestDocument.h"

namespace unity_umLayerStateTest {

namespace {

using umTest::Document;

// Fixture for the tests on a document: layer A at index 0 and layer B at index 1, each holding one
// square. A test makes the edit on the document itself and adds the matching state; Undo and Redo
// then run through the document's own manager. Comparing Bytes() from before and after covers
// every stored field of the layers at once.
class UndoLayerStates : public ::testing::Test {
protected:
    void SetUp() override {
        // The monitor list is shared by the whole process and Document is itself a monitor, so
        // whatever an earlier test left there goes before the document is constructed.
        umUndoRedoMonitor::ResetMonitorList();
        doc = std::make_unique<Document>();
        a = doc->NewLayer("A");
        b = doc->NewLayer("B");
        doc->AddSquare(a, 0, 0);
        doc->AddSquare(b, 3, 0);
    }
    void TearDown() override {
        // The document goes first: its destructor clears the undo history, and only then is the
        // shared list reset.
        doc.reset();
        umUndoRedoMonitor::ResetMonitorList();
    }
    bool Undo() { return doc->Undo().UndoLastState(doc.get()); }
    bool Redo() { return doc->Undo().RedoLastState(doc.get()); }
    // Counts both sides, so 0 means a state was neither kept for another try nor moved across to
    // redo.
    int HistorySize() { return doc->Undo().GetUndoCount() + doc->Undo().GetRedoCount(); }

    std::unique_ptr<Document> doc;
    vcCadLayer* a = nullptr;
    vcCadLayer* b = nullptr;
};

TEST_F(UndoLayerStates, CreatedLayerComesBackAtItsIndexWithItsFieldsAndActive) {
    // Index 0 lies before A, 1 between A and B, and 2 behind B.
    for (int position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        auto* layer = new vcCadLayer("New");
        layer->SetColour(0x00FF8040);
        layer->SetLocked(true);
        ASSERT_TRUE(doc->Layers().AddLayer(layer, position));
        // Copied by value, because the layer pointer must not be used once undo has taken the
        // layer out.
        const utUuid id = layer->GetId();
        const auto with = doc->Bytes();
        ASSERT_TRUE(doc->Record<umLayerCreateState>(1, layer));

        ASSERT_TRUE(Undo());
        EXPECT_EQ(doc->Layers().GetLayerWithId(id), nullptr);
        // With A active, the later check passes only if redo itself makes the new layer active
        // again.
        doc->Layers().SetActiveLayer(a);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(doc->Layers().IndexOfLayer(id), position);
        EXPECT_EQ(doc->Bytes(), with);
        EXPECT_EQ(doc->Layers().GetActiveLayer()->GetId(), id);
        ASSERT_TRUE(Undo());  // leave the document as it was for the next position
    }
}

TEST_F(UndoLayerStates, LayerHoldingObjectsIsNeitherRemovedByUndoNorSnapshotted) {
    // B holds a square, so undoing its creation would lose an object. The undo is refused, the
    // design stays as it was and the history ends up empty.
    doc->Record<umLayerCreateState>(1, b);
    const auto before = doc->Bytes();
    EXPECT_FALSE(Undo());
    EXPECT_EQ(doc->Bytes(), before);
    EXPECT_EQ(HistorySize(), 0);

    // A layer with objects gets no snapshot, so the state reports its bare size of 32; an empty
    // layer adds the snapshot's bytes to that.
    auto deleting = std::make_unique<umLayerDeleteState>(2, b, &doc->Layers());
    EXPECT_TRUE(deleting->GetSnapshotA().empty());
    EXPECT_EQ(deleting->GetMemorySize(), 32);
}

TEST_F(UndoLayerStates, DeletedEmptyLayerComesBackAtItsIndex) {
    vcCadLayer* empty = doc->NewLayer("Empty");
    ASSERT_TRUE(doc->Layers().MoveLayerBackward(empty));  // now between A and B
    const auto before = doc->Bytes();
    // Built while the layer is still in the manager, because the snapshot carries the layer's
    // index as well as its fields.
    auto state = std::make_unique<umLayerDeleteState>(2, empty, &doc->Layers());
    EXPECT_EQ(state->GetMemorySize(), 32 + static_cast<std::int32_t>(state->GetSnapshotA().size()));
    doc->Add(std::move(state));
    // RemoveLayer hands the layer back and it is destroyed here, so undo has nothing but the
    // snapshot to rebuild it from.
    delete doc->Layers().RemoveLayer(empty);
    const auto after = doc->Bytes();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(doc->Bytes(), before);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(doc->Bytes(), after);
}

TEST_F(UndoLayerStates, OrderChangesAreUndoneTheOtherWay) {
    const auto before = doc->Bytes();
    // B goes from index 1 to 0; undo has to send it back to 1.
    ASSERT_TRUE(doc->Layers().MoveLayerBackward(b));
    auto state = std::make_unique<umLayerOrderChange>(umLayerOrderChange::kKindTowardHead, b->GetId(), true);
    EXPECT_EQ(state->GetMemorySize(), 52);
    doc->Add(std::move(state));
    const auto after = doc->Bytes();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(doc->Bytes(), before);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(doc->Bytes(), after);
    // B is at the head now: a move toward the tail cannot be undone from there.
    doc->Record<umLayerOrderChange>(umLayerOrderChange::kKindTowardTail, b->GetId(), false);
    // Undoing a move toward the tail means a move toward the head, which index 0 does not allow.
    // The failure empties the whole history: the first order change, back on the undo side after
    // its redo, is gone too.
    EXPECT_FALSE(Undo());
    EXPECT_EQ(HistorySize(), 0);
}

TEST_F(UndoLayerStates, VisibilityUndoShowsAndRedoHidesWhateverTheFlagInBetween) {
    doc->Record<umLayerVisibilityState>(471, a);
    a->SetVisible(false);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(a->IsVisible());
    ASSERT_TRUE(Redo());
    EXPECT_FALSE(a->IsVisible());
    // Tells fixed values from a toggle: starting from visible, a toggling state would hide on undo
    // and show on redo, and the last check would fail.
    a->SetVisible(true);
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Redo());
    EXPECT_FALSE(a->IsVisible());
}

TEST_F(UndoLayerStates, SelectionUndoSelectsWhatWasSelected) {
    vcCadObject* first = a->GetObjects().GetHead();
    vcCadObject* second = b->GetObjects().GetHead();
    doc->GetSelection()->Add(first, true, false);
    // Recorded before the selection changes, since the state keeps what is selected at that
    // moment.
    doc->Record<umSelectionState>(900, doc->GetSelection());
    doc->GetSelection()->Clear();
    doc->GetSelection()->Add(second, true, false);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(first->IsSelected());
    EXPECT_FALSE(second->IsSelected());
    EXPECT_EQ(doc->GetSelection()->GetCount(), 1);
    ASSERT_TRUE(Redo());
}

// Sheet-create undo deleted the objects on the other sheets without a copy, and
// its redo made empty sheets.
TEST_F(UndoLayerStates, SheetCreateUndoKeepsTheObjectsOfOtherSheetsAndRedoBringsThemBack) {
    // A destructor restores the shared block even when a failing ASSERT leaves the test early.
    struct BoxGuard {
        geBox3 saved = GetAppMaterialBlock().Box;
        ~BoxGuard() { GetAppMaterialBlock().Box = saved; }
    } guard;
    // Redo lays the sheets out over this block, so its 100 by 50 area has to match the sheets set
    // up below or the bytes would differ.
    GetAppMaterialBlock().Box = geBox3(gePoint3{0, 0, -10}, gePoint3{100, 50, 0});
    doc->Layers().SetupSheets(1, geBox2{gePoint2{0, 0}, gePoint2{100, 50}}, false);
    doc->Layers().SetupSheets(3, geBox2{gePoint2{0, 0}, gePoint2{100, 50}}, false);
    doc->Record<umSheetCreateState>(950, 3);
    // The nested parts, placed on the new sheets by a later step of the command.
    doc->AddSquare(a, 10, 10)->SetSheetIndex(1);
    doc->AddSquare(b, 20, 10)->SetSheetIndex(2);
    // Three of the four objects are now off sheet 0, all placed after the state was recorded. Undo
    // therefore has to save them when it runs, and only B's first square stays.
    a->GetObjects().GetHead()->SetSheetIndex(2);
    const auto nested = doc->Bytes();

    ASSERT_TRUE(Undo());
    EXPECT_EQ(doc->Layers().GetSheetCount(), 1u);
    EXPECT_FALSE(doc->Layers().HasObjectsOnOtherSheets());
    EXPECT_EQ(doc->Layers().GetObjectCount(), 1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(doc->Bytes(), nested);
}

TEST(UndoSnapshots, ObjectAndLayerSnapshotsAreVersionOneThenTheArchivedObject) {
    using Bytes = std::vector<std::uint8_t>;
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    vcCadObjectList list(true);
    list.AdoptTail(umTest::Square(0, 0, 1));
    EXPECT_EQ(umObjects::Snapshot(&list), join({1, 0, 0, 0}, vcTest::Write(&list)));

    vcCadLayer layer("L");
    // The layout is four bytes of version, the archived layer, then four bytes of position, low
    // byte first.
    const umMemoryFile snapshot = umLayerUndoRedoState::SnapshotLayer(&layer, 3);
    EXPECT_EQ(snapshot, join(join({1, 0, 0, 0}, vcTest::Write(&layer)), {3, 0, 0, 0}));
    // A value no layer can have, so the check for 3 proves that LoadLayer wrote the position.
    std::int32_t position = -5;
    auto back = umLayerUndoRedoState::LoadLayer(snapshot, position);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), layer.GetId());
    EXPECT_EQ(position, 3);

    Bytes version2 = snapshot, truncated = snapshot;
    version2[0] = 2;
    // Cuts the trailing position in half; the load has to fail rather than return a layer with a
    // partly read index.
    truncated.resize(truncated.size() - 2);
    EXPECT_EQ(umLayerUndoRedoState::LoadLayer(version2, position), nullptr);
    EXPECT_EQ(umLayerUndoRedoState::LoadLayer(truncated, position), nullptr);
    EXPECT_EQ(umObjects::Load(join({2, 0, 0, 0}, vcTest::Write(&list))), nullptr);
}

// These states work on the process-wide toolpath manager, so Undo and Redo are called directly
// with a null document.
class UndoToolpathState : public ::testing::Test {
protected:
    void TearDown() override { ResetToolpathManager(); }
    static std::unique_ptr<mcToolpath> Make(const char* name) {
        return std::make_unique<mcToolpath>(name, mctest::EndMill(), mcToolpathPosData(), nullptr);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < GetToolpathManager().GetCount(); ++i)
            names.push_back(GetToolpathManager().GetToolpath(i)->GetName());
        return names;
    }
};

// Toolpath-create redo used to report success and do nothing.
TEST_F(UndoToolpathState, UndoDeletesTheToolpathAndRedoPutsItBackInItsPlace) {
    for (int which : {0, 1, 2}) {
        SCOPED_TRACE(which);
        ResetToolpathManager();
        mcToolpathManager& m = GetToolpathManager();
        for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(m.AppendToolpath(Make(n)));
        // Undo deletes the toolpath, so later lookups go by this copy of its id.
        const utUuid id = m.GetToolpath(which)->GetId();
        umToolpathCreateState state(1, m.GetToolpath(which));
        EXPECT_EQ(state.GetMemorySize(), 32);
        ASSERT_TRUE(state.Undo(nullptr));
        EXPECT_EQ(m.FindToolpath(id), nullptr);
        EXPECT_EQ(m.GetCount(), 2);
        // The state starts without a copy and grows on undo, which saves the toolpath before
        // deleting it.
        EXPECT_GT(state.GetMemorySize(), 32);
        ASSERT_TRUE(state.Redo(nullptr));
        EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(m.GetToolpathIndex(id), which);
    }
}

TEST_F(UndoToolpathState, UndoOfAToolpathAlreadyGoneSucceedsAndRedoDoesNothing) {
    mcToolpathManager& m = GetToolpathManager();
    ASSERT_TRUE(m.AppendToolpath(Make("a")));
    umToolpathCreateState state(1, m.GetToolpath(0));
    // Deleted without the state knowing: undo finds nothing to save, so redo has nothing to put
    // back and still reports success.
    m.DeleteToolpathAt(0);
    EXPECT_TRUE(state.Undo(nullptr));
    EXPECT_TRUE(state.Redo(nullptr));
    EXPECT_EQ(m.GetCount(), 0);
}

}  // namespace

}  // namespace unity_umLayerStateTest
