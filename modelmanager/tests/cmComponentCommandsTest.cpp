/*
 * Runs the manager's editing commands (adding, deleting, grouping, merging, activating,
 * distorting, splitting and clipart import) against a document with layers, a selection and an
 * undo list. A component lives twice, as a node in the manager's tree and as a face on a layer,
 * joined by ids, so the tests check names, order, heights and faces together. Undo and redo are
 * checked by storing the tree, often with the layers, and comparing bytes. The document is made on
 * first use and has to go before the manager, whose nodes its faces remove.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cmActiveComponentNode.h"
#include "cmClipartFile.h"
#include "cmDistortedInstanceNode.h"
#include "cmModelNode.h"
#include "vcCadContour.h"
#include "vdContour.h"
#include "cmManagerTestSupport.h"
#include "rsStringTable.h"
#include "tpArchiveBytes.h"
#include "tpShapelySide.h"
#include "tpTestSupport.h"
#include "umComponentStates.h"
#include "umUndoRedoState.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"
#include "vcCadModelPreview.h"
#include "vcComponentHost.h"
#include "vcEnvelopeDistorter.h"

namespace unity_cmComponentCommandsTest {

namespace {

using Manager = CorvaneModelManager;

// A document with layers, an undo list and the manager's component host, as the
// document program gives the commands.
class CommandDocument : public cmManagerDocument {
public:
    // The manager is kept by reference and must outlive the document. The default layer has to
    // exist before the first command, since faces and the vectors of the splitting tests are put
    // on a layer.
    explicit CommandDocument(Manager& manager) : manager_(manager) { layers.CreateDefaultLayer(); }
    // The selection goes first because it holds pointers to faces that are deleted with their
    // layers. RemoveLayer hands the layer back to its caller, who deletes it, and taking layer 0
    // each time empties the list whatever its length.
    ~CommandDocument() override {
        selection.Clear();
        // The faces go while the manager still lives: a face leaving removes its node.
        while (layers.GetCount() > 0) delete layers.RemoveLayer(layers.GetLayerAt(0));
    }
    veLayerManager* GetLayerManager() override { return &layers; }
    umUndoRedoManager* GetUndoManager() override { return &undo; }
    vcComponentHost* GetComponentHost() override { return manager_.GetComponentHost(); }
    // The parameter hides the member of the same name, hence the explicit this.
    void SetModifiedFlag(bool modified) override { this->modified = modified; }

    vcCadLayerManager layers;
    // Members are destroyed in reverse order, so the undo states go while the layer manager still
    // exists.
    umUndoRedoManager undo;
    bool modified = false;

private:
    Manager& manager_;
};

// Adds the document, a way to build components from fields and the counting of faces to the
// manager's fixture. Nodes and faces are handed out as raw pointers that belong to the tree and
// the layers, so a test that deletes, groups or activates copies the ids beforehand and looks the
// nodes up again.
class cmCommandTest : public cmManagerTest {
protected:
    void SetUp() override {
        cmManagerTest::SetUp();
        // The count belongs to the class and not to one manager, so a wrapper left by an earlier
        // test would show up in this one.
        cmActiveComponentNode::ResetLiveCount();
        MakeSmallGrid();
    }
    // The document goes first: its faces remove their nodes from the manager as they leave, so the
    // manager must still stand.
    void TearDown() override {
        commands.reset();
        cmActiveComponentNode::ResetLiveCount();
        cmManagerTest::TearDown();
    }

    // A field over the working model's grid with height h in the cells of the
    // inclusive world rectangle.
    std::unique_ptr<cmMeshModel> Field(double x0, double y0, double x1, double y1, float h) {
        // Size, cell counts and origin come from the working model, so the field's cells lie
        // exactly on that grid. The model must exist already, which SetUp sees to.
        const rlfDrawableRelief* w = manager.GetExistingWorkingModel();
        auto f = std::make_unique<cmMeshModel>(w->GetColumns(), w->GetRows(), w->GetSizeX(), w->GetSizeY());
        f->SetOrigin(w->GetOriginX(), w->GetOriginY(), w->GetOriginZ());
        f->FillAndInvalidate(cmNoDataHeight);
        // A cell belongs to the rectangle if its centre does. With cells 0.5 wide from 0, a
        // rectangle from 15 to 25 takes columns 30 (centre 15.25) to 49 (centre 24.75), 20 in all;
        // one much narrower than a cell may take none.
        for (std::int32_t r = 0; r < f->GetRows(); ++r)
            for (std::int32_t c = 0; c < f->GetColumns(); ++c) {
                const double x = f->GetOriginX() + (c + 0.5) * f->GetCellX();
                const double y = f->GetOriginY() + (r + 0.5) * f->GetCellY();
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1) f->SetHeight(c, r, h);
            }
        return f;
    }

    // A component with its face, as the document adds one.
    cmInstanceNode* Add(double x, double y, float h, const std::string& name) {
        // The square reaches 5 units to each side, so (x, y) lies well inside it. The addition
        // records no undo state, and a test can count the states of its own commands from zero.
        std::unique_ptr<cmMeshModel> f = Field(x - 5, y - 5, x + 5, y + 5, h);
        return manager.AddComponent(*f, 2, true, name, 0, utUuid{}, true, false);
    }

    // Goes by the id the node holds at the moment, so it finds the right face after a command has
    // replaced it. The node must not be null.
    vcCadObject* FaceOf(const cmObjectNode* node) { return doc().layers.FindObject(node->GetAssociatedPreviewId()); }

    std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (const auto& child : manager.GetRoot().GetChildren()) names.push_back(child->GetName());
        return names;
    }

    // Faces on the layers that show that node.
    int FacesNaming(const utUuid& node) {
        // The answer of AsComponentPreview may be null, for a plain vector for instance, so it is
        // tested before the id is read. A result above 1 means that an undo or redo left a second
        // face for the node.
        int n = 0;
        for (int i = 0; i < doc().layers.GetCount(); ++i)
            doc().layers.GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* o) {
                vcComponentPreview* face = AsComponentPreview(o);
                n += face && face->GetNodeId() == node;
            });
        return n;
    }

    // The placeholder of an active component is counted as well: activation exchanges one face for
    // one placeholder and the number stays the same.
    int FaceCount() {
        int n = 0;
        for (int i = 0; i < doc().layers.GetCount(); ++i)
            doc().layers.GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* o) { n += o->IsComponentPreview(); });
        return n;
    }

    // The tree as stored (selection cleared: it is stored too).
    std::vector<std::uint8_t> TreeBytes() {
        doc().selection.Clear();
        return tp::testing::StoreBytes([&](arArchive& ar) { manager.Serialize(ar); });
    }

    // The tree and then the layers, as stored.
    std::vector<std::uint8_t> DesignBytes() {
        // The tree comes first because storing it clears the selection, and the layers have to be
        // stored unselected too. A caller that goes on with selected faces must select them again.
        std::vector<std::uint8_t> bytes = TreeBytes();
        const std::vector<std::uint8_t> layers =
            tp::testing::StoreBytes([&](arArchive& ar) { doc().layers.Serialize(ar); });
        bytes.insert(bytes.end(), layers.begin(), layers.end());
        return bytes;
    }

    // Tests often open with a bare doc(), so that the document is there before the first component
    // is added and its face has a layer to go to.
    CommandDocument& doc() {
        if (!commands) commands = std::make_unique<CommandDocument>(manager);
        return *commands;
    }

    // A component made from a rendered field is sampled twice over (into the
    // field, then into the composite): single-precision cell positions.
    static void ExpectResampled(float actual, float expected) { EXPECT_NEAR(actual, expected, 1e-4); }

    // Empty until doc() is first called.
    std::unique_ptr<CommandDocument> commands;
};

// A field needs data in two columns and two rows. A quarter of a cell holds at most one centre.
// With 316 cells over 100 units from 0, x = 20 lies 63.2 cells in, so 1.5 cells reach from 63.2 to
// 64.7 and hold the centres 63.5 and 64.5, which is just enough.
TEST_F(cmCommandTest, AddComponentKeepsTheDataRectangleAndNeedsTwoColumnsAndTwoRows) {
    doc();
    const rlfDrawableRelief* w = manager.GetExistingWorkingModel();
    const double cx = w->GetCellX(), cy = w->GetCellY();
    struct Case {
        const char* what;
        double x1, y1;   // the upper corner of a rectangle from (20, 20)
        bool added;
    } cases[] = {
        {"one cell", 20, 20, false},
        {"one row", 30, 20 + cy / 4, false},
        {"one column", 20 + cx / 4, 30, false},
        {"two by two", 20 + 1.5 * cx, 20 + 1.5 * cy, true},
        {"a square", 30, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = manager.GetRoot().GetChildCount();
        // Made anew for each case, so it counts a single addition: an accepted field brings one
        // update, a refused one none.
        cmUpdateCounter counter(&manager);
        std::unique_ptr<cmMeshModel> f = Field(20, 20, c.x1, c.y1, 2.0f);
        cmInstanceNode* node = manager.AddComponent(*f, 2, true, c.what, 0, utUuid{}, true, false);
        EXPECT_EQ(node != nullptr, c.added);
        EXPECT_EQ(manager.GetRoot().GetChildCount(), before + (c.added ? 1 : 0));
        EXPECT_EQ(counter.updates, c.added ? 1 : 0);
        if (!node) continue;
        EXPECT_NE(FaceOf(node), nullptr);
        EXPECT_EQ(node->GetName(), c.what);
    }
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectHeight(CompositeAt(25, 25), 2.0f);
    EXPECT_EQ(CompositeAt(40, 25), cmNoDataHeight);   // exact: a stored marker
    EXPECT_TRUE(doc().modified);
    // Five fields were offered and two accepted; a refused one must not leave its master behind.
    EXPECT_EQ(manager.GetMasterCount(), 2u);
}

TEST_F(cmCommandTest, DeleteWithoutUndoTakesNodesFacesAndMastersAtOnceInOneUpdate) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    ASSERT_TRUE(a && b);
    // With a's face selected, the deletion also has to take it out of the selection, which would
    // otherwise point to a deleted object.
    doc().selection.Add(FaceOf(a), true, false);
    // Copied now, because a and b are gone after the deletion while the last check still asks for
    // an id.
    const utUuid ids[] = {a->GetId(), b->GetId()};
    cmUpdateCounter counter(&manager);
    // Unknown and nested ids are left out; the order given does not matter.
    ASSERT_TRUE(manager.DeleteComponents({utUuid{}, ids[1], ids[0]}, false));
    EXPECT_EQ(manager.GetRoot().GetChildCount(), 0u);
    EXPECT_EQ(FaceCount(), 0);
    EXPECT_EQ(doc().selection.GetCount(), 0);
    EXPECT_EQ(manager.GetMasterCount(), 0u);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(CompositeAt(20, 25), cmNoDataHeight);   // exact: a stored marker
    // The id no longer names a node, so there is nothing to delete and the answer is false.
    EXPECT_FALSE(manager.DeleteComponents({ids[0]}, false));
}

// The middle one of three is deleted, so a node that came back at the end of the tree instead of
// in its own place would show in the names.
TEST_F(cmCommandTest, DeleteWithUndoComesBackWithTheSameIdsPlacesAndFacesAndGoesAgain) {
    doc();
    Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    Add(80, 25, 3.0f, "c");
    const utUuid id = b->GetId();
    ASSERT_TRUE(manager.DeleteComponent(id, true));
    // The depth must be back at 0, and node and face together make a single state, so one undo
    // brings back both.
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
    EXPECT_EQ(doc().undo.GetUndoCount(), 1);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(FaceCount(), 2);

    ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(manager.GetRoot().GetChild(1)->GetId(), id);
    EXPECT_EQ(FaceCount(), 3);
    // Looked up by id again, since the node that undo brings back need not be the object that b
    // pointed to.
    EXPECT_NE(FaceOf(manager.FindNode(id)), nullptr);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectHeight(CompositeAt(50, 25), 2.0f);

    ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(FaceCount(), 2);
    // A deletion that finds nothing must not leave a batch open, or the states of later commands
    // would be collected in it.
    EXPECT_FALSE(manager.DeleteComponent(utUuid{}, true));
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
}

TEST_F(cmCommandTest, DeleteUndoAndRedoStoreTheSameBytesAsBefore) {
    doc();
    // The deleted component is the first (its master heads the list) and the
    // widest, so that the root's bounds shrink without it.
    const utUuid id = Add(20, 25, 1.0f, "a")->GetId();
    Add(50, 25, 2.0f, "b");
    Add(60, 25, 3.0f, "c");
    // The component a covers x from 15 to 25, b from 45 to 55 and c from 55 to 65, so the deletion
    // narrows the root's extent from 15..65 to 45..65. Undo has to restore that along with the
    // order of the masters and the ids, or the bytes differ.
    const std::vector<std::uint8_t> before = TreeBytes();
    ASSERT_TRUE(manager.DeleteComponent(id, true));
    const std::vector<std::uint8_t> after = TreeBytes();
    ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
    EXPECT_EQ(TreeBytes(), before);
    ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
    EXPECT_EQ(TreeBytes(), after);
}

// The second case: a group never moved has no transform to hand down; handing
// it down anyway re-measured a member group's scale along the stored diagonal
// (0.99999 for 1), so undoing a group of groups, or its ungroup, stored another
// scale. The faces go back to their places on the layer, before the bystander's.
TEST_F(cmCommandTest, GroupAndUngroupUndoneAndRedoneStoreTheSameBytesAsBefore) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "a group and a component" : "two components");
        // Clears away what the first pass left, without recording it, and then empties the
        // history, whose states name nodes that no longer exist.
        while (manager.GetRoot().GetChildCount() > 0)
            manager.DeleteComponent(manager.GetRoot().GetChild(0)->GetId(), false);
        doc().undo.ClearUndoHistory();
        // The elements of a braced list are evaluated from left to right, so a is added before b
        // and stands first.
        std::vector<vcCadObject*> members{FaceOf(Add(20, 25, 1.0f, "a")), FaceOf(Add(50, 25, 2.0f, "b"))};
        if (nested) {
            // Puts a and b into an inner group, whose face is grouped again with c's further down.
            // Emptying the history afterwards makes the outer group the first state, so undo stops
            // at the design stored in before.
            doc().selection.Add(members[0], true, false);
            doc().selection.Add(members[1], true, false);
            members = {FaceOf(manager.GroupSelection(Manager::kStrMergedSuffix)), FaceOf(Add(75, 25, 3.0f, "c"))};
            doc().undo.ClearUndoHistory();
        }
        Add(90, 40, 1.0f, "bystander");
        const std::vector<std::uint8_t> before = DesignBytes();
        // Storing the design cleared the selection, so the members have to be selected after it.
        for (vcCadObject* face : members) doc().selection.Add(face, true, false);
        // Named with the merge suffix, which grouping again must keep.
        ASSERT_NE(manager.GroupSelection(Manager::kStrMergedSuffix), nullptr);
        const std::vector<std::uint8_t> grouped = DesignBytes();
        ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
        EXPECT_EQ(DesignBytes(), before);
        ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
        EXPECT_EQ(DesignBytes(), grouped);

        // The ungroup gives the members new faces; undone, they name their former ones.
        doc().selection.Add(FaceOf(manager.GetRoot().GetChild(0)), true, false);
        // The members were the first nodes of the tree and the group took their place, so child 0
        // is the group selected here.
        ASSERT_TRUE(manager.UngroupSelection());
        const std::vector<std::uint8_t> ungrouped = DesignBytes();
        ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
        EXPECT_EQ(DesignBytes(), grouped);
        ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
        EXPECT_EQ(DesignBytes(), ungrouped);
        // Two steps back, over the ungroup and then the group, must reach the design from before
        // either command.
        ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
        ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
        EXPECT_EQ(DesignBytes(), before);
    }
}

// The group at the front of the tree once came back at its end, and a redone
// ungroup left its members at the end of the tree instead of in the group's place.
TEST_F(cmCommandTest, AnUngroupUndoneAndRedoneKeepsTheTopLevelOrder) {
    struct Case {
        const char* what;
        std::size_t first;   // the first of the two grouped neighbours
    } cases[] = {{"at the front", 0}, {"in the middle", 1}, {"at the end", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc().undo.ClearUndoHistory();
        // The ids are collected before the call, because deleting while walking the root's
        // children would change the list under the loop.
        manager.DeleteComponents(
            [&] {
                std::vector<utUuid> all;
                for (const auto& child : manager.GetRoot().GetChildren()) all.push_back(child->GetId());
                return all;
            }(),
            false);
        std::vector<utUuid> ids;
        // The size of ids is the number added so far, so the centres are x = 10, 35, 60 and 85 and
        // the squares, 10 wide, do not touch.
        for (const char* name : {"a", "b", "c", "d"}) ids.push_back(Add(10 + 25.0 * ids.size(), 25, 1.0f, name)->GetId());
        doc().selection.Add(FaceOf(manager.FindNode(ids[c.first])), true, false);
        doc().selection.Add(FaceOf(manager.FindNode(ids[c.first + 1])), true, false);
        ASSERT_NE(manager.GroupSelection(Manager::kStrMergedSuffix), nullptr);
        const std::vector<std::uint8_t> grouped = TreeBytes();   // clears the selection
        // The group stands where its first member stood: grouping b and c out of a, b, c, d gives
        // a, the group, d, and c.first is 1.
        doc().selection.Add(FaceOf(manager.GetRoot().GetChild(c.first)), true, false);
        ASSERT_TRUE(manager.UngroupSelection());
        const std::vector<std::string> names = RootNames();
        const std::vector<std::uint8_t> ungrouped = TreeBytes();

        ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
        EXPECT_EQ(TreeBytes(), grouped);
        ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
        EXPECT_EQ(RootNames(), names);
        EXPECT_EQ(TreeBytes(), ungrouped);
    }
}

// A redone merge once put the merged component at the end of the tree, not
// after its last source where the merge had put it.
TEST_F(cmCommandTest, ARedoneMergeTakesThePlaceTheMergeGaveIt) {
    // The component c follows the two that are merged, so a merged component put at the end would
    // come after c and change the names.
    doc();
    const utUuid a = Add(20, 25, 1.0f, "a")->GetId();
    const utUuid b = Add(45, 25, 2.0f, "b")->GetId();
    Add(70, 25, 3.0f, "c");
    ASSERT_NE(manager.MergeComponents({a, b}, false, true, true), nullptr);
    const std::vector<std::string> names = RootNames();
    const std::vector<std::uint8_t> merged = TreeBytes();
    // The merge may have recorded more than one state, so the whole history is undone and then
    // redone. The count is read once before the loop, since each undo lowers it.
    for (int n = doc().undo.GetUndoCount(); n > 0; --n) ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b", "c"}));
    for (int n = doc().undo.GetRedoCount(); n > 0; --n) ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
    EXPECT_EQ(RootNames(), names);
    EXPECT_EQ(TreeBytes(), merged);
}

TEST_F(cmCommandTest, AMergeThatMakesNothingClosesItsUndoBatch) {
    doc();
    // A sliver one cell high: the merged field has data in a single row.
    const utUuid master = cmTestAddMaster(manager, cmTestMaster(8, 1, 0.05f, [](std::int32_t, std::int32_t) {
                                              return 1.0f;
                                          }));
    cmInstanceNode* sliver = cmTestAddInstance(manager, master, cmTestPlace(0, 1, 30, 25.1), 2, "sliver");
    manager.RecalculateBounds();
    // A single row falls under the same limit of two rows that AddComponent has, so the merge
    // fails after it has begun. Its batch must still be closed, an empty one must not stay behind
    // as an undo step, and the source has to survive.
    EXPECT_EQ(manager.MergeComponent(sliver->GetId(), false, true, true), nullptr);
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
    EXPECT_EQ(doc().undo.GetUndoCount(), 0);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"sliver"}));
}

// The two questions must agree with the two commands: where one answers false, the command refuses
// and leaves names and faces as they were.
TEST_F(cmCommandTest, GroupAndUngroupSelectionRefuseWhatIsNotTheirsAndChangeNothing) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    Add(50, 25, 2.0f, "b");
    vcSelectionList& selection = doc().selection;

    selection.Add(FaceOf(a), true, false);   // one face: nothing to group
    EXPECT_FALSE(manager.CanGroupSelectedComponents());
    EXPECT_EQ(manager.GroupSelection(Manager::kStrMergedSuffix), nullptr);
    EXPECT_FALSE(manager.CanUngroupSelectedComponents());   // not a group
    EXPECT_FALSE(manager.UngroupSelection());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(FaceCount(), 2);
}

TEST_F(cmCommandTest, GroupSelectionThenUngroupGivesBackTheComponentsInOrderWithFaces) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    cmInstanceNode* c = Add(80, 25, 3.0f, "c");
    b->SetCombineMode(1);   // a subtracting first member gives an adding group
    const utUuid ids[] = {a->GetId(), b->GetId(), c->GetId()};
    // Selected in the opposite order to the tree. The group still takes its name from b, the first
    // member in the tree, and lists b before c.
    doc().selection.Add(FaceOf(c), true, false);
    doc().selection.Add(FaceOf(b), true, false);
    ASSERT_TRUE(manager.CanGroupSelectedComponents());

    cmUpdateCounter counter(&manager);
    cmGroupNode* group = manager.GroupSelection(Manager::kStrMergedSuffix);
    ASSERT_NE(group, nullptr);
    // Kept because the ungroup does away with the group object; undo and redo have to bring back a
    // group with this id.
    const utUuid groupId = group->GetId();
    EXPECT_EQ(counter.updates, 1);
    const std::string name = rsGetString(Manager::kStrGroupName) + "b" + rsGetString(Manager::kStrMergedSuffix);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", name}));
    EXPECT_EQ(group->GetCombineMode(), 0);
    ASSERT_EQ(group->GetChildCount(), 2u);
    EXPECT_EQ(group->GetChild(0)->GetId(), ids[1]);   // root order, not selection order
    EXPECT_EQ(FaceCount(), 2);                        // a's face and the group's
    ASSERT_EQ(doc().selection.GetCount(), 1);
    EXPECT_EQ(AsComponentPreview(doc().selection.GetHead())->GetNodeId(), group->GetId());
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectHeight(CompositeAt(80, 25), 3.0f);

    ASSERT_TRUE(manager.CanUngroupSelectedComponents());
    // Set back so that the ungroup's update is counted alone.
    counter.updates = 0;
    ASSERT_TRUE(manager.UngroupSelection());
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(manager.GetRoot().GetChild(1)->GetId(), ids[1]);
    EXPECT_EQ(FaceCount(), 3);
    for (const utUuid& id : ids) EXPECT_NE(FaceOf(manager.FindNode(id)), nullptr);
    ExpectHeight(CompositeAt(80, 25), 3.0f);   // the group's transform went to the children

    // Undo the ungroup, then the group; redo both.
    umUndoRedoManager& undo = doc().undo;
    EXPECT_EQ(undo.GetBatchDepth(), 0);
    // Adding the three components recorded nothing, so the two states are the group and the
    // ungroup.
    ASSERT_EQ(undo.GetUndoCount(), 2);
    ASSERT_TRUE(undo.UndoLastState(&doc()));
    ASSERT_EQ(manager.GetRoot().GetChildCount(), 2u);
    EXPECT_EQ(manager.GetRoot().GetChild(1)->GetId(), groupId);
    // Exactly one: the group's own face has to be back, with no leftover beside it.
    EXPECT_EQ(FacesNaming(groupId), 1);
    ASSERT_TRUE(undo.UndoLastState(&doc()));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b", "c"}));
    for (const utUuid& id : ids) EXPECT_EQ(FacesNaming(id), 1);
    ASSERT_TRUE(undo.RedoLastState(&doc()));
    EXPECT_EQ(manager.GetRoot().GetChild(1)->GetId(), groupId);
    ASSERT_TRUE(undo.RedoLastState(&doc()));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(FaceCount(), 3);
}

// The group's offset of (10, 5) takes a from (20, 25) to (30, 30) and b from (50, 25) to (60, 30).
// After the ungroup it must be part of the children's own transforms, or the heights would show at
// the old places. The point (20, 20), on the edge of a's former square, has to be empty.
TEST_F(cmCommandTest, UngroupComponentMovesTheGroupsTransformIntoItsChildren) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    cmGroupNode* group = manager.GroupComponents({a->GetId(), b->GetId()}, utUuid{}, true, 0);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->TransformRelative(TranslationMatrix2D(geVector2(10, 5)), false));
    manager.RecalculateBounds();
    EXPECT_FALSE(manager.UngroupComponent(a->GetId()));   // not a group
    ASSERT_TRUE(manager.UngroupComponent(group->GetId()));
    ASSERT_EQ(manager.GetRoot().GetChildCount(), 2u);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectHeight(CompositeAt(30, 30), 1.0f);
    ExpectHeight(CompositeAt(60, 30), 2.0f);
    EXPECT_EQ(CompositeAt(20, 20), cmNoDataHeight);   // exact: a stored marker
}

TEST_F(cmCommandTest, MergeInsideTheWorkingAreaReusesTheWorkingModelAndLeavesItBlank) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    const utUuid ids[] = {a->GetId(), b->GetId()};
    cmUpdateCounter counter(&manager);
    cmInstanceNode* merged = manager.MergeComponents({ids[0], ids[1]}, true, true, true);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(counter.updates, 1);
    // The working model is shared between commands, so heights left in it would still be there for
    // the next one.
    EXPECT_TRUE(manager.GetExistingWorkingModel()->IsBlank());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a" + rsGetString(Manager::kStrMergedSuffix)}));
    EXPECT_EQ(FaceCount(), 1);
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectResampled(CompositeAt(20, 25), 1.0f);
    ExpectResampled(CompositeAt(50, 25), 2.0f);
}

// The first flag after the ids decides whether the refusal is shown: with true one message
// appears, with false the call fails silently. In both cases the tree stays as it was.
TEST_F(cmCommandTest, MergeOfAHiddenComponentShowsItsMessageAndChangesNothing) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    b->SetVisible(false);
    job.shell.PresetAnswer(utIDOK);
    EXPECT_EQ(manager.MergeComponents({a->GetId(), b->GetId()}, true, true, true), nullptr);
    ASSERT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(job.shell.Messages()[0].text, rsGetString(Manager::kMsgComponentHidden));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(manager.MergeComponents({a->GetId(), b->GetId()}, false, true, true), nullptr);
    EXPECT_EQ(job.shell.Messages().size(), 1u);
}

// While a component is active, a wrapper with the fixed id kActiveNodeId stands in its place in
// the tree, and GetActiveComponentGuid still answers the component's own id. The two live counts,
// of the wrapper and of the placeholder face, show that a second activation does not add another
// pair and that deactivation leaves none.
TEST_F(cmCommandTest, ActivationWrapsTheComponentAndDeactivationPutsItBack) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    const utUuid ida = a->GetId(), idb = b->GetId();
    utUuid active;
    EXPECT_FALSE(manager.GetActiveComponentGuid(active));
    EXPECT_EQ(manager.GetActiveComponentBitmap(), nullptr);

    ASSERT_TRUE(manager.ActivateComponent(ida, false));
    ASSERT_TRUE(manager.GetActiveComponentGuid(active));
    EXPECT_EQ(active, ida);
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), cmActiveComponentNode::kActiveNodeId);
    EXPECT_EQ(vcActiveComponentPreview::GetLiveCount(), 1);
    EXPECT_EQ(FaceCount(), 2);   // b's face and the placeholder
    const vcCadBitmap* bitmap = manager.GetActiveComponentBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetImageWidth(), manager.GetWorkingCopy()->GetColumns());
    EXPECT_EQ(manager.GetComponentHost()->GetActiveComponentBitmap(), bitmap);   // the design reaches it
    EXPECT_TRUE(manager.ActivateComponent(ida, false));   // already active: no change
    EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 1);

    // Another activation commits the first (unchanged: it comes back as it was).
    ASSERT_TRUE(manager.ActivateComponent(idb, false));
    ASSERT_TRUE(manager.GetActiveComponentGuid(active));
    EXPECT_EQ(active, idb);
    // The first component is back in its old place under its own id, while the one wrapper that
    // lives is now around b.
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), ida);
    EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 1);
    EXPECT_EQ(vcActiveComponentPreview::GetLiveCount(), 1);

    cmUpdateCounter counter(&manager);
    ASSERT_TRUE(manager.DeactivateComponent(true));
    EXPECT_FALSE(manager.GetActiveComponentGuid(active));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 0);
    EXPECT_EQ(vcActiveComponentPreview::GetLiveCount(), 0);
    EXPECT_EQ(FaceCount(), 2);
    // An unchanged component may need no update at all, but never more than one.
    EXPECT_LE(counter.updates, 1);
    EXPECT_TRUE(manager.DeactivateComponent(true));   // nothing active
}

// Undo states name faces by id: an activation once ended with a face of a new
// id, and undoing the ungroup that had made the old one then failed. The same
// face comes back, so the design stores the same bytes (outline id, place).
TEST_F(cmCommandTest, AnUnchangedActivationGivesTheFaceBackItsIdForTheUndoThatNamesIt) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    const utUuid ida = a->GetId();
    doc().selection.Add(FaceOf(a), true, false);
    doc().selection.Add(FaceOf(b), true, false);
    ASSERT_NE(manager.GroupSelection(Manager::kStrMergedSuffix), nullptr);
    doc().selection.Add(FaceOf(manager.GetRoot().GetChild(0)), true, false);
    ASSERT_TRUE(manager.UngroupSelection());
    const utUuid face = manager.FindNode(ida)->GetAssociatedPreviewId();
    const std::vector<std::uint8_t> before = DesignBytes();

    ASSERT_TRUE(manager.ActivateComponent(ida, false));
    ASSERT_TRUE(manager.DeactivateComponent(true));
    EXPECT_EQ(manager.FindNode(ida)->GetAssociatedPreviewId(), face);
    EXPECT_EQ(DesignBytes(), before);
    EXPECT_NE(doc().layers.FindObject(face), nullptr);
    // The history still holds the ungroup, and undoing it needs the face under the id noted above.
    // It leaves the group as the single child.
    EXPECT_TRUE(doc().undo.UndoLastState(&doc()));
    EXPECT_EQ(manager.GetRoot().GetChildCount(), 1u);
}

TEST_F(cmCommandTest, ActivationOfNothingOrOfABlankComponentIsRefusedWithItsMessage) {
    doc();
    EXPECT_FALSE(manager.ActivateComponent(utUuid{}, false));
    ASSERT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(job.shell.Messages()[0].text, Manager::kNullActivation);

    // A component wholly outside the material renders nothing into the working copy.
    cmInstanceNode* far = AddFlat(1.0f, 500, 500, 10, "far");
    ASSERT_NE(far, nullptr);
    const utUuid id = far->GetId();
    // The material is 100 wide, so nothing of a square around (500, 500) reaches it. After the
    // refusal the node stands in the tree under its own id, with no wrapper around it.
    EXPECT_FALSE(manager.ActivateComponent(id, false));
    ASSERT_EQ(job.shell.Messages().size(), 2u);
    EXPECT_EQ(job.shell.Messages()[1].text, rsGetString(Manager::kMsgActivationRefused));
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), id);
    EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 0);
}

// Three tries on one group. Without convert it is refused in silence; with convert and Cancel it
// is refused after the question; with OK the group is merged into a component with a new id, which
// becomes active. The two messages at the end belong to the last two tries, and one update covers
// both the merge and the activation.
TEST_F(cmCommandTest, ActivatingAGroupAsksFirstAndOnOkEditsItsMergedComponent) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    cmGroupNode* group = manager.GroupComponents({a->GetId(), b->GetId()}, utUuid{}, true, 0);
    ASSERT_NE(group, nullptr);
    const utUuid groupId = group->GetId();
    EXPECT_FALSE(manager.ActivateComponent(groupId, false));   // without convert: not an instance

    job.shell.PresetAnswer(utIDCANCEL);
    EXPECT_FALSE(manager.ActivateComponent(groupId, true));
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), groupId);

    job.shell.PresetAnswer(utIDOK);
    cmUpdateCounter counter(&manager);
    ASSERT_TRUE(manager.ActivateComponent(groupId, true));
    EXPECT_EQ(counter.updates, 1);
    utUuid active;
    ASSERT_TRUE(manager.GetActiveComponentGuid(active));
    EXPECT_NE(active, groupId);
    EXPECT_EQ(manager.FindNode(groupId), nullptr);
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
    ASSERT_EQ(job.shell.Messages().size(), 2u);
    EXPECT_EQ(job.shell.Messages()[1].text, rsGetString(Manager::kMsgConvertComponent));
}

TEST_F(cmCommandTest, DeactivationKeepsTheSculptedHeightsUnderTheSameId) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    const utUuid id = a->GetId();
    ASSERT_TRUE(manager.ActivateComponent(id, false));
    cmMeshModel* working = manager.GetWorkingCopy();
    std::int32_t column = 0, row = 0;
    double fx = 0, fy = 0;
    working->WorldToCell(20, 25, column, row, fx, fy);
    // Changes one cell of the square. The composite must show 4 there and still 1 at (22, 27), so
    // the commit has to carry the new height and the untouched ones alike.
    working->SetHeight(column, row, 4.0f);
    ASSERT_TRUE(manager.DeactivateComponent(true));
    ASSERT_EQ(manager.GetRoot().GetChildCount(), 1u);
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), id);
    EXPECT_EQ(FaceCount(), 1);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectResampled(CompositeAt(20, 25), 4.0f);
    ExpectResampled(CompositeAt(22, 27), 1.0f);
}

TEST_F(cmCommandTest, ImportClipartBringsItsNodeAndMastersAndSharesAMasterAlreadyThere) {
    doc();
    std::unique_ptr<cmModelNode> master = cmTestFlatMaster(2.0f, "clip master");
    const utUuid masterId = master->GetId();
    // Builds clipart data with the given master and one instance of it at (30, 25) with scale 2.
    // The instance names its master by masterId, so both files made here refer to the same one.
    auto clipart = [&](std::unique_ptr<cmModelNode> m) {
        auto data = std::make_unique<cmClipartData>();
        EXPECT_TRUE(data->AddMaster(m, 1));
        auto instance = std::make_unique<cmInstanceNode>(masterId, nullptr);
        instance->SetTransform(cmTestPlace(0, 2, 30, 25), false);
        std::unique_ptr<cmObjectNode> node = std::move(instance);
        EXPECT_TRUE(data->AddNode(node));
        return data;
    };
    // The copy has to be made before master is moved into the first file, because the pointer is
    // null afterwards.
    std::unique_ptr<cmModelNode> copy = std::make_unique<cmModelNode>(master->GetRelief()->Clone(true), 2, "copy");
    copy->SetId(masterId);   // the same master in another clipart file
    std::unique_ptr<cmClipartData> first = clipart(std::move(master));
    std::unique_ptr<cmClipartData> second = clipart(std::move(copy));

    cmUpdateCounter counter(&manager);
    // The empty name leaves the clipart's own, clip, on the node, while the second import is
    // renamed to other. The second file brings a master whose id is already there, so the list
    // keeps one entry with a count of at least 2.
    cmObjectNode* a = manager.ImportClipart(*first, "clip", 2, true, "", utUuid{}, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(a->GetName(), "clip");
    EXPECT_NE(FaceOf(a), nullptr);
    cmObjectNode* b = manager.ImportClipart(*second, "clip", 2, true, "other", a->GetId(), false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), "other");
    EXPECT_EQ(manager.GetMasterCount(), 1u);
    ASSERT_NE(manager.FindMasterEntry(masterId), nullptr);
    EXPECT_GE(manager.FindMasterEntry(masterId)->GetCount(), 2);
    EXPECT_EQ(FaceCount(), 1);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectHeight(CompositeAt(30, 25), 4.0f);   // the instance's scale of 2 scales heights too

    // Data that holds no node imports nothing and answers null.
    cmClipartData empty;
    EXPECT_EQ(manager.ImportClipart(empty, "none", 2, true, "", utUuid{}, true), nullptr);
}

// Random commands, then undo all and redo all: wherever the history stands, the
// tree and the layers store the same bytes as when the commands first got there.
// Activations end unchanged (a sculpted commit records no undo state of its own).
TEST_F(cmCommandTest, RandomCommandsUndoAndRedoBackToTheSameStoredBytes) {
    doc();
    // The composite, made by the first component, stays when that is undone.
    Add(90, 60, 1.0f, "base");
    manager.UpdateCompositeModel(true, true);
    // A bent component whose envelope the edits change.
    ASSERT_TRUE(manager.DistortComponent(Add(50, 25, 2.0f, "bent")->GetId(), utUuid{}, utUuid{}, utUuid{}, nullptr,
                                         nullptr, false, false, true));
    // Kept apart so that a failure tells whether the tree or the layers differ.
    struct Stored {
        std::vector<std::uint8_t> tree, layers;
    };
    auto bytes = [&] {
        const std::vector<std::uint8_t> tree = TreeBytes();   // clears the selection
        return Stored{tree, tp::testing::StoreBytes([&](arArchive& ar) { doc().layers.Serialize(ar); })};
    };
    // Where two stored forms first differ (-1: equal), for a short failure message.
    auto firstDifference = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        // With four iterators the search stops at the end of the shorter range. Comparing {1, 2}
        // with {1, 2, 3} leaves the first at its end and the second not, so the answer is 2 and
        // not -1: a difference in length counts too.
        const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        return m.first == a.end() && m.second == b.end() ? -1L : static_cast<long>(m.first - a.begin());
    };
    auto expectSame = [&](const Stored& now, const Stored& then) {
        EXPECT_EQ(firstDifference(now.tree, then.tree), -1) << now.tree.size() << " " << then.tree.size();
        EXPECT_EQ(firstDifference(now.layers, then.layers), -1) << now.layers.size() << " " << then.layers.size();
    };
    // A fixed seed repeats the same commands in every run. The standard leaves the method of the
    // distribution open, so another library may draw another sequence.
    std::mt19937 random(52);
    // The list length n must be at least 1: at 0 the unsigned n - 1 would wrap round to a huge
    // bound, so a list that may be empty is checked before this is called.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto selectFaces = [&](const std::vector<utUuid>& ids) {
        // Grouping acts on whatever is selected, so faces from an earlier step must not remain.
        doc().selection.Clear();
        for (const utUuid& id : ids)
            if (vcCadObject* face = FaceOf(manager.FindNode(id))) doc().selection.Add(face, true, false);
    };
    // The top-level nodes of one kind.
    auto nodesWhere = [&](auto keep) {
        // Collects ids and not pointers, because the commands replace nodes. Members inside a
        // group are not looked at.
        std::vector<utUuid> found;
        for (const auto& child : manager.GetRoot().GetChildren())
            if (keep(child.get())) found.push_back(child->GetId());
        return found;
    };
    auto isGroup = [](const cmObjectNode* n) { return dynamic_cast<const cmGroupNode*>(n) != nullptr; };
    auto isDistorted = [](const cmObjectNode* n) { return dynamic_cast<const cmDistortedInstanceNode*>(n) != nullptr; };
    // The second cast rules out a bent component, which the first alone might let through.
    auto isPlain = [](const cmObjectNode* n) {
        return dynamic_cast<const cmInstanceNode*>(n) && !dynamic_cast<const cmDistortedInstanceNode*>(n);
    };

    // The last name is no command but the size of the tally below; kEditEnvelope is handled by the
    // default branch of the switch.
    enum Op { kAdd, kDelete, kGroup, kUngroup, kMerge, kActivate, kDistort, kEditEnvelope, kOpCount };
    const int kOps[] = {kAdd, kDelete, kGroup, kUngroup, kMerge, kActivate, kDistort, kEditEnvelope};
    // Nothing is undone while the commands run, so the count names a point in the history. A
    // command that records two states leaves a gap in the map, and one that records none writes
    // the same entry again.
    std::map<int, Stored> seen;   // by undo count
    seen[doc().undo.GetUndoCount()] = bytes();
    int made = 0;
    std::vector<int> done(kOpCount, 0);
    for (int step = 0; step < 24; ++step) {
        // The bent component stays at the top level for the envelope edits.
        const std::vector<utUuid> ids = nodesWhere([&](const cmObjectNode* n) { return !isDistorted(n); });
        // Below three nodes a component is added. From three on, pick(ids.size() - 1) yields an
        // index with a neighbour after it: out of 3 nodes it draws 0 or 1, and the pair is (0, 1)
        // or (1, 2).
        const int op = ids.size() < 3 ? kAdd : kOps[pick(std::size(kOps))];
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        bool ok = false;
        switch (op) {
        case kAdd: {
            // The rectangles start at x from 0 to 72 and y from 0 to 30, are 10 to 18 wide and 8
            // to 16 high, and have the height 1, 2 or 3. They may overlap, and they are far larger
            // than the two cells a component needs.
            const double x = 8.0 * pick(10), y = 6.0 * pick(6);
            std::unique_ptr<cmMeshModel> f = Field(x, y, x + 10 + 2.0 * pick(5), y + 8 + 2.0 * pick(5), 1.0f + pick(3));
            // The last flag is true here and false in the fixture's Add, because this addition has
            // to be undone and redone later.
            ok = manager.AddComponent(*f, 2, true, "c" + std::to_string(made++), 0, utUuid{}, true, true);
            break;
        }
        case kDelete: ok = manager.DeleteComponent(ids[pick(ids.size())], true); break;
        case kGroup: {
            const std::size_t i = pick(ids.size() - 1);
            selectFaces({ids[i], ids[i + 1]});
            ok = manager.GroupSelection(Manager::kStrMergedSuffix) != nullptr;
            break;
        }
        case kUngroup: {
            const std::vector<utUuid> groups = nodesWhere(isGroup);
            // This leaves the whole step and not just the switch: nothing was done, so there is
            // nothing to tally or store.
            if (groups.empty()) continue;
            selectFaces({groups[pick(groups.size())]});
            ok = manager.UngroupSelection();
            break;
        }
        case kMerge: {
            const std::size_t i = pick(ids.size() - 1);
            ok = manager.MergeComponents({ids[i], ids[i + 1]}, false, true, true) != nullptr;
            break;
        }
        case kActivate: {
            const std::vector<utUuid> plain = nodesWhere(isPlain);
            if (plain.empty()) continue;
            // Activation and deactivation belong to one step, so no component is active when the
            // bytes are stored.
            ok = manager.ActivateComponent(plain[pick(plain.size())], false) && manager.DeactivateComponent(true);
            break;
        }
        case kDistort: {
            const std::vector<utUuid> plain = nodesWhere(isPlain);
            if (plain.empty()) continue;
            ok = manager.DistortComponent(plain[pick(plain.size())], utUuid{}, utUuid{}, utUuid{}, nullptr, nullptr,
                                          true, true, true);
            break;
        }
        default: {
            // As the node-edit tool edits an envelope: the state first, then the change.
            const std::vector<utUuid> bent = nodesWhere(isDistorted);
            if (bent.empty()) continue;
            // The face of a bent component is itself the object that holds the envelope, so
            // finding the face is enough to edit it.
            auto* face = dynamic_cast<vcEnvelopeDistorter*>(FaceOf(manager.FindNode(bent[pick(bent.size())])));
            ASSERT_NE(face, nullptr);
            vcCorners corners{};
            const vdContour* envelope = face->GetEnvelope(corners);
            ASSERT_NE(envelope, nullptr);
            // The box with its upper right corner pulled out.
            const geBox2 box = envelope->BoundingBox2D();
            const double dx = 1.0 + pick(4), dy = 0.5 * pick(3);
            auto pulled = std::make_unique<vdContour>(0.001);
            pulled->AppendLine({box.MinX, box.MinY}, {box.MaxX, box.MinY});
            pulled->LineTo(box.MaxX + dx, box.MaxY + dy);
            pulled->LineTo(box.MinX, box.MaxY);
            pulled->LineTo(box.MinX, box.MinY);
            doc().undo.AddUndoState(std::make_unique<umModelEnvelopeEditState>(769, face));
            // The four indices name the corners in the order the contour was drawn: lower left,
            // lower right, the pulled upper right and upper left.
            ok = face->SetEnvelope(pulled.get(), {0, 1, 2, 3});
            break;
        }
        }
        // An open batch would still be collecting states, and the undo count would not yet name
        // the point reached.
        ASSERT_EQ(doc().undo.GetBatchDepth(), 0);
        done[op] += ok;
        seen[doc().undo.GetUndoCount()] = bytes();
    }
    // A command that was never drawn, or that failed each time, would have been tested by nothing
    // above.
    for (const int op : kOps) EXPECT_GT(done[op], 0) << "op " << op << " never ran";
    const int states = doc().undo.GetUndoCount();
    // After the step the count is n - 1. Points in the middle of a command that recorded several
    // states were never stored, so they are passed over.
    for (int n = states; n > 0; --n) {
        SCOPED_TRACE(testing::Message() << "undo to " << n - 1);
        ASSERT_TRUE(doc().undo.UndoLastState(&doc()));
        if (seen.count(n - 1)) {
            expectSame(bytes(), seen[n - 1]);
        }
    }
    // Goes forward over the same points and compares with the bytes of the first run, so a state
    // that undid correctly but kept too little for its redo fails here.
    for (int n = 1; n <= states; ++n) {
        SCOPED_TRACE(testing::Message() << "redo to " << n);
        ASSERT_TRUE(doc().undo.RedoLastState(&doc()));
        if (seen.count(n)) {
            expectSame(bytes(), seen[n]);
        }
    }
}

// ---- Distorting -------------------------------------------------------------------------

TEST_F(cmCommandTest, DistortReplacesTheComponentWithABentOneAndUndoesAndRedoes) {
    doc();
    cmInstanceNode* a = Add(30, 25, 1.0f, "a");
    const utUuid source = a->GetId();
    cmUpdateCounter counter(&manager);
    ASSERT_TRUE(manager.DistortComponent(source, utUuid{}, utUuid{}, utUuid{}, nullptr, nullptr, true, true, true));
    EXPECT_EQ(counter.updates, 1);
    ASSERT_EQ(manager.GetRoot().GetChildCount(), 1u);
    cmObjectNode* bent = manager.GetRoot().GetChild(0);
    const utUuid bentId = bent->GetId();
    ASSERT_NE(dynamic_cast<cmDistortedInstanceNode*>(bent), nullptr);
    EXPECT_TRUE(bent->IsSelected());
    vcCadObject* face = FaceOf(bent);
    // The face of a bent component is an envelope distorter that still counts as a component face.
    // An envelope nobody has edited yet bends nothing, so the height read below is still 1.
    ASSERT_NE(dynamic_cast<vcComponentEnvelopeDistorter*>(face), nullptr);
    EXPECT_EQ(FaceCount(), 1);
    EXPECT_EQ(doc().selection.GetCount(), 1);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectResampled(CompositeAt(30, 25), 1.0f);
    // The redone face once drew its component through a preview of a new id.
    const std::vector<std::uint8_t> distorted = DesignBytes();

    umUndoRedoManager& undo = doc().undo;
    ASSERT_EQ(undo.GetUndoCount(), 2);   // the distortion, then the source's deletion
    // The newest state goes first, so the source comes back while the bent component is still
    // there, and the second undo takes that one away. Redo must then give the bent component its
    // former id.
    ASSERT_TRUE(undo.UndoLastState(&doc()));
    ASSERT_TRUE(undo.UndoLastState(&doc()));
    ASSERT_EQ(manager.GetRoot().GetChildCount(), 1u);
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), source);
    ASSERT_TRUE(undo.RedoLastState(&doc()));
    ASSERT_TRUE(undo.RedoLastState(&doc()));
    ASSERT_EQ(manager.GetRoot().GetChildCount(), 1u);
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), bentId);
    EXPECT_EQ(FaceCount(), 1);
    EXPECT_EQ(DesignBytes(), distorted);
}

// Several components are grouped first, and the question is whether to merge that group. Cancel
// answers a nil id but leaves the group in the tree, which is why the second call can pass a
// single node.
TEST_F(cmCommandTest, GroupSelectedComponentsMergesSeveralIntoOneAfterTheQuestion) {
    doc();
    cmInstanceNode* a = Add(20, 25, 1.0f, "a");
    cmInstanceNode* b = Add(50, 25, 2.0f, "b");
    const std::vector<utUuid> ids{a->GetId(), b->GetId()};
    job.shell.PresetAnswer(utIDCANCEL);
    EXPECT_TRUE(IsNilUuid(manager.GroupSelectedComponents(ids, true)));
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);

    job.shell.PresetAnswer(utIDOK);
    const utUuid merged = manager.GroupSelectedComponents({manager.GetRoot().GetChild(0)->GetId()}, true);
    EXPECT_EQ(merged, manager.GetRoot().GetChild(0)->GetId());   // the group of the cancelled try, merged

    ASSERT_EQ(manager.GetRoot().GetChildCount(), 1u);
    auto* instance = dynamic_cast<cmInstanceNode*>(manager.GetRoot().GetChild(0));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
    EXPECT_EQ(FaceCount(), 1);
    const auto& messages = job.shell.Messages();
    // Each call asked once, and the shell recorded the answers in that order.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, rsGetString(Manager::kMsgConvertComponent));
    EXPECT_EQ(messages[0].answer, utIDCANCEL);
    EXPECT_EQ(messages[1].answer, utIDOK);
}

// ---- Splitting --------------------------------------------------------------------------

class cmSplitTest : public cmCommandTest {
protected:
    // Every splitting test starts with one active component. The grid and the clone are taken from
    // the working copy, so activation must come first, and CellsUpTo reads the clone, so that must
    // be in place before it is called. The count stops at the last column, so passing GetColumns()
    // takes in the whole component.
    void SetUp() override {
        cmCommandTest::SetUp();
        doc();
        cmInstanceNode* a = Add(30, 25, 1.0f, "a");
        id = a->GetId();
        ASSERT_TRUE(manager.ActivateComponent(id, false));
        const cmMeshModel* w = manager.GetWorkingCopy();
        cellX = w->GetCellX();
        cellY = w->GetCellY();
        originX = w->GetOriginX();
        originY = w->GetOriginY();
        drawn = w->Clone(true);
        dataCells = CellsUpTo(w->GetColumns());
    }

    // Between cell centres whichever way a centre is taken (the corner or the
    // middle of the cell): three quarters into cell `c`.
    double X(int c) const { return originX + (c + 0.75) * cellX; }
    double Y(int r) const { return originY + (r + 0.75) * cellY; }

    // The layer takes ownership of the object, so the raw pointer is noted before the release and
    // then used for the selection.
    void Select(std::unique_ptr<vdContour> contour) {
        auto object = std::make_unique<vcCadContour>(std::move(contour));
        vcCadObject* raw = object.get();
        ASSERT_TRUE(doc().layers.GetActiveLayer()->AddObject(object.release(), true));
        doc().selection.Add(raw, true, false);
    }
    // Closing draws a line back to the first point, so callers do not repeat it. The list needs at
    // least one point.
    static std::unique_ptr<vdContour> Path(const std::vector<gePoint2>& points, bool closed) {
        auto c = std::make_unique<vdContour>(0.0);
        c->AppendPoint(points[0]);
        for (std::size_t i = 1; i < points.size(); ++i) c->LineTo(points[i]);
        if (closed) c->LineTo(points[0]);
        return c;
    }

    // The data cells of the part with that name (its master's relief).
    int PartCells(const std::string& name) {
        // Counts in the master's own relief, so where the part is placed does not matter. A
        // missing part or master gives -1, which no real count can equal.
        for (const auto& child : manager.GetRoot().GetChildren()) {
            auto* instance = dynamic_cast<cmInstanceNode*>(child.get());
            if (!instance || instance->GetName() != name) continue;
            auto* master = dynamic_cast<cmModelNode*>(manager.FindMaster(instance->GetMasterId()));
            if (!master) return -1;
            const cmMeshModel* m = master->GetRelief();
            int n = 0;
            for (std::int32_t r = 0; r < m->GetRows(); ++r)
                for (std::int32_t c = 0; c < m->GetColumns(); ++c) n += cmHasData(m->GetHeight(c, r));
            return n;
        }
        return -1;
    }

    // Where the data cells of the part with that name lie on the working grid
    // (column, row): its master's cells through the instance's transform.
    std::set<std::pair<int, int>> PartCellPlaces(const std::string& name) {
        std::set<std::pair<int, int>> places;
        for (const auto& child : manager.GetRoot().GetChildren()) {
            auto* instance = dynamic_cast<cmInstanceNode*>(child.get());
            if (!instance || instance->GetName() != name) continue;
            auto* master = dynamic_cast<cmModelNode*>(manager.FindMaster(instance->GetMasterId()));
            if (!master) continue;
            const cmMeshModel* m = master->GetRelief();
            for (std::int32_t r = 0; r < m->GetRows(); ++r)
                for (std::int32_t c = 0; c < m->GetColumns(); ++c) {
                    if (!cmHasData(m->GetHeight(c, r))) continue;
                    // The centre of the cell is sent through the transform, not its corner, so
                    // rounding has half a cell of room before floor would pick a neighbour: 12.5
                    // gives 12, and so would 12.1 or 12.9.
                    const gePoint2 local{m->GetOriginX() + (c + 0.5) * m->GetCellX(),
                                         m->GetOriginY() + (r + 0.5) * m->GetCellY()};
                    const gePoint2 world = instance->GetToWorld() * local;
                    places.emplace(static_cast<int>(std::floor((world.x - originX) / cellX)),
                                   static_cast<int>(std::floor((world.y - originY) / cellY)));
                }
        }
        return places;
    }

    // The component's cells, as activation drew them, in columns up to c.
    int CellsUpTo(int c) const {
        int n = 0;
        for (std::int32_t r = 0; r < drawn->GetRows(); ++r)
            for (std::int32_t col = 0; col <= c && col < drawn->GetColumns(); ++col)
                n += cmHasData(drawn->GetHeight(col, r));
        return n;
    }

    // A clone of its own, since the working copy belongs to the manager and does not keep the
    // component once it has been split.
    std::unique_ptr<cmMeshModel> drawn;
    utUuid id;
    // The working grid, against which the vectors are placed and the cells of the parts are
    // located.
    double cellX = 0, cellY = 0, originX = 0, originY = 0;
    // The two parts together must have exactly this many cells.
    int dataCells = 0;
};

TEST_F(cmSplitTest, AClosedVectorTakesTheCellsInsideItAsPartAAndTheRestAsB) {
    ASSERT_GT(dataCells, 0);
    // With 316 columns over 100 units from 0, x = 30 lies 94.8 columns in, so c is 94 and the edge
    // X(94) runs at 94.75, between the centres of columns 94 and 95. The component reaches from 25
    // to 35, so this edge cuts it near the middle while the other three run clear of it.
    const int c = static_cast<int>((30 - originX) / cellX);   // the column through the middle
    Select(Path({{0, 0}, {X(c), 0}, {X(c), 50}, {0, 50}}, true));
    cmUpdateCounter counter(&manager);
    ASSERT_TRUE(manager.SplitActiveComponent());
    EXPECT_EQ(counter.updates, 1);
    utUuid active;
    EXPECT_FALSE(manager.GetActiveComponentGuid(active));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"a - A", "a - B"}));
    const int a = PartCells("a - A"), b = PartCells("a - B");
    // The fill takes the columns whose centres lie inside; the vectors' outline
    // pen, on the pixel the edge rounds to, takes column c + 1 as well.
    EXPECT_EQ(a, CellsUpTo(c + 1));
    // No data cell may be lost between the parts or end up in both.
    EXPECT_EQ(a + b, dataCells);
    EXPECT_EQ(FaceCount(), 2);
    EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
    ASSERT_EQ(doc().selection.GetCount(), 1);   // part A's face
    EXPECT_EQ(AsComponentPreview(doc().selection.GetHead())->GetNodeId(), manager.GetRoot().GetChild(0)->GetId());
}

// The vector runs from y = -10 to 60, past both ends of the component, so it parts each of its
// rows. The centre of column c at c + 0.5 lies left of the line at c + 0.75 and that of c + 1 lies
// right of it. Part A ends at c here, without the extra column a closed vector takes.
TEST_F(cmSplitTest, AnOpenVectorGivesTheCellsToItsLeftToPartA) {
    const int c = static_cast<int>((28 - originX) / cellX);
    Select(Path({{X(c), -10}, {X(c), 60}}, false));   // upwards: left is lower x
    ASSERT_TRUE(manager.SplitActiveComponent());
    EXPECT_EQ(PartCells("a - A"), CellsUpTo(c));
    EXPECT_EQ(PartCells("a - A") + PartCells("a - B"), dataCells);
}

// Oracle: shapely decides, for every data cell whose centre lies clear of the
// vector (more than a cell's diagonal away, so that neither the outline pen nor
// where a cell's centre is taken matters), which part it belongs to: inside a
// closed vector (`contains`), or left of an open one by the cross product with
// its nearest segment, away from its ends. Part A's cells are read from its
// master through its instance's transform; A + B are the data cells.
TEST_F(cmSplitTest, ThePartsAgreeWithShapelyAwayFromTheVector) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        const char* what;
        std::vector<gePoint2> points;
        bool closed;
    };
    const Case cases[] = {
        {"a concave closed vector", {{20, 15}, {33, 22}, {29, 25}, {36, 35}, {24, 31}}, true},
        {"an open zigzag across", {{27, 12}, {31, 21}, {26, 26}, {33, 38}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call also writes id if a component is active, as in the first case. The component
        // made for the next case has the same place, size and height, so the clone and the cell
        // count from SetUp still fit it.
        if (!manager.GetActiveComponentGuid(id)) {
            // The previous case split it: start again from one component.
            while (manager.GetRoot().GetChildCount() > 0)
                manager.DeleteComponent(manager.GetRoot().GetChild(0)->GetId(), false);
            id = Add(30, 25, 1.0f, "a")->GetId();
            ASSERT_TRUE(manager.ActivateComponent(id, false));
        }
        // A split works with the selected vectors, so the one from the previous case must not stay
        // among them.
        doc().selection.Clear();
        Select(Path(c.points, c.closed));
        ASSERT_TRUE(manager.SplitActiveComponent());
        EXPECT_EQ(PartCells("a - A") + PartCells("a - B"), dataCells);
        const std::set<std::pair<int, int>> partA = PartCellPlaces("a - A");

        // The first line holds closed or open, the margin and the points; after it comes one line
        // per data cell with its centre and a 1 if part A has it, else 0. With 17 digits a double
        // is read back exactly. For cells of 0.316 the margin is about 0.67.
        std::ostringstream in;
        in.precision(17);
        // A cell's diagonal and a half: the outline pen and either centre rule.
        in << (c.closed ? "closed" : "open") << ' ' << 1.5 * std::hypot(cellX, cellY);
        for (const gePoint2& p : c.points) in << ' ' << p.x << ' ' << p.y;
        in << '\n';
        for (std::int32_t r = 0; r < drawn->GetRows(); ++r)
            for (std::int32_t col = 0; col < drawn->GetColumns(); ++col) {
                if (!cmHasData(drawn->GetHeight(col, r))) continue;
                const double x = originX + (col + 0.5) * cellX, y = originY + (r + 0.5) * cellY;
                in << x << ' ' << y << ' ' << partA.count({col, r}) << '\n';
            }
        // For a closed vector the script measures the distance to the boundary, since a polygon is
        // at distance 0 from any point inside it. A cell for which left_of_nearest, defined in the
        // text put in front, answers None is skipped. More than 100 cells must have been checked,
        // so skipping nearly everything does not pass.
        const std::string check = std::string(tp::testing::kPythonLeftOfNearest) + R"PY(
import sys
from shapely.geometry import LineString, Point, Polygon
lines = sys.stdin.read().split('\n')
head = lines[0].split()
closed, margin = head[0] == 'closed', float(head[1])
v = list(map(float, head[2:]))
pts = list(zip(v[0::2], v[1::2]))
shape = Polygon(pts) if closed else LineString(pts)
segs = [LineString([pts[j], pts[j + 1]]) for j in range(len(pts) - 1)]
checked = bad = 0
for line in lines[1:]:
    if not line: continue
    x, y, a = line.split()
    p = Point(float(x), float(y))
    if (shape.boundary if closed else shape).distance(p) <= margin: continue
    want = shape.contains(p) if closed else left_of_nearest(segs, p)
    if want is None: continue
    checked += 1
    bad += want != (a == '1')
print(checked > 100, bad)
)PY";
        const auto result = tp::testing::RunPython(check, in.str());
        ASSERT_EQ(result.exitCode, 0) << result.out;
        EXPECT_EQ(result.out, "True 0\n");
    }
}

// A vector round the whole component leaves nothing for part B, and one beside it nothing for part
// A. An open and a closed vector together, or no vector at all, are refused with the other
// message. Whatever the reason, one message appears and the component stays active.
TEST_F(cmSplitTest, VectorsThatDoNotDivideOrDoNotSuitLeaveTheComponentActiveAndUnchanged) {
    struct Case {
        const char* what;
        std::vector<std::unique_ptr<vdContour>> vectors;
        unsigned message;
    };
    std::vector<Case> cases;
    // The vectors are pushed in afterwards, because a unique_ptr cannot be copied out of a braced
    // list.
    cases.push_back({"around everything", {}, Manager::kMsgSplitDividesNothing});
    cases.back().vectors.push_back(Path({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true));
    cases.push_back({"beside it", {}, Manager::kMsgSplitDividesNothing});
    cases.back().vectors.push_back(Path({{60, 10}, {70, 10}, {70, 20}, {60, 20}}, true));
    cases.push_back({"open and closed", {}, Manager::kMsgUnsuitableSplitVectors});
    cases.back().vectors.push_back(Path({{0, 0}, {30, 0}, {30, 50}, {0, 50}}, true));
    cases.back().vectors.push_back(Path({{28, -10}, {28, 60}}, false));
    cases.push_back({"nothing", {}, Manager::kMsgUnsuitableSplitVectors});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the vectors of the case before. The last case adds none, so it tries to split with
        // an empty selection.
        doc().selection.Clear();
        for (auto& v : c.vectors) Select(std::move(v));
        const std::size_t before = job.shell.Messages().size();
        EXPECT_FALSE(manager.SplitActiveComponent());
        ASSERT_EQ(job.shell.Messages().size(), before + 1);
        EXPECT_EQ(job.shell.Messages().back().text, rsGetString(c.message));
        utUuid active;
        ASSERT_TRUE(manager.GetActiveComponentGuid(active));
        EXPECT_EQ(active, id);
        EXPECT_EQ(manager.GetRoot().GetChildCount(), 1u);
        EXPECT_EQ(doc().undo.GetBatchDepth(), 0);
        // Counted again in the working copy itself, since a refused split must not have taken any
        // cell out of it.
        int cells = 0;
        const cmMeshModel* w = manager.GetWorkingCopy();
        for (std::int32_t r = 0; r < w->GetRows(); ++r)
            for (std::int32_t col = 0; col < w->GetColumns(); ++col) cells += cmHasData(w->GetHeight(col, r));
        EXPECT_EQ(cells, dataCells);
    }
}

}  // namespace

}  // namespace unity_cmComponentCommandsTest
