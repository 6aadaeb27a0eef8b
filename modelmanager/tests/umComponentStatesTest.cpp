#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arArchive.h"
#include "cmDistortedInstanceNode.h"
#include "cmManagerTestSupport.h"
#include "umComponentStates.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "vcCadLayer.h"
#include "vcCadModelPreview.h"
#include "vcComponentHost.h"
#include "vcComponentPreview.h"
#include "vcEnvelopeDistorter.h"
#include "vdContour.h"
#include "vdEnvelopeDistorter.h"
#include "../../design/tests/vcDistortTestSupport.h"

namespace unity_umComponentStatesTest {

namespace {

// A design document whose component host is the test's model manager, with one
// layer, a selection and an undo manager; it is current while it lives.
class Document : public vcDesignDocument {
public:
    // Becomes the current document as its last step, once the layer is in place, so that code
    // asking for the current document finds a usable one.
    explicit Document(CorvaneModelManager& manager) : manager_(manager) {
        layer = new vcCadLayer("Components");
        layers.AddLayer(layer, -1);
        SetCurrent(this);
    }
    ~Document() override {
        // Dropped first, while the layers and the selection still exist, because undo states may
        // hold objects taken off them.
        undo.ClearUndoHistory();
        if (GetCurrent() == this) ResetCurrent();  // faces deleted after this leave the tree alone
    }
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
    umUndoRedoManager* GetUndoManager() override { return &undo; }
    vcComponentHost* GetComponentHost() override { return manager_.GetComponentHost(); }
    // The tool calls are recorded and nothing is activated; the distortion test reads the list to
    // see which tool undo and redo ask for.
    void ActivateSelectTool(int, bool) override { tools.push_back("select"); }
    void ActivateHandleEditTool() override { tools.push_back("node edit"); }

    vcSelectionList selection;  // first: it outlives the objects that refer to it
    vcCadLayerManager layers;
    umUndoRedoManager undo;
    vcCadLayer* layer = nullptr;
    std::vector<std::string> tools;

private:
    CorvaneModelManager& manager_;
};

// ---- stand-ins for the component commands (the real ones live beside the manager) ----

std::unique_ptr<cmObjectNode> DetachTop(CorvaneModelManager& m, const utUuid& id) {
    // Takes a node out of the tree and clears its parent, so that it can be placed in a group or
    // at the top level. Gives null when the manager finds nothing to detach.
    std::unique_ptr<cmObjectNode> node = m.DetachNode(id);
    if (node) node->SetParent(nullptr);
    return node;
}

// A nil `after` stands for no preceding sibling, and the node then goes to the front.
void InsertAfter(CorvaneModelManager& m, std::unique_ptr<cmObjectNode> node, const utUuid& after) {
    if (IsNilUuid(after)) m.InsertNode(node, false);
    else m.InsertNodeAfter(node, after);
}

// Moves the listed nodes into a new group. For a, b, c with ids {a, c}, nothing precedes a, so the
// place stays nil and the top level becomes group, b. Answers null for an empty list or a member
// that cannot be moved.
cmGroupNode* StandInGroup(CorvaneModelManager& m, const std::vector<utUuid>& ids, const utUuid& after,
                          bool atFirstMember, std::int32_t) {
    if (ids.empty()) return nullptr;
    utUuid place = after;
    // Must be asked before the loop below: once the first member is detached it has no sibling to
    // report.
    if (IsNilUuid(place) && atFirstMember) m.GetPreviousSiblingId(ids.front(), place);
    auto group = std::make_unique<cmGroupNode>("Group");
    for (const utUuid& id : ids) {
        std::unique_ptr<cmObjectNode> member = DetachTop(m, id);
        if (!member || !group->AddChild(member, true)) return nullptr;
    }
    // Taken before the move, which leaves `group` empty.
    cmGroupNode* raw = group.get();
    InsertAfter(m, std::move(group), place);
    m.RecalculateBounds();
    return raw;
}

// Moves the group's children to the top level after `place`, in order.
void LiftChildren(CorvaneModelManager& m, cmGroupNode& group, utUuid place,
                  const std::function<void(const utUuid&)>& each) {
    // Takes the first child until none is left, and each child becomes the place for the next.
    // Children a and b lifted after p therefore end up as p, a, b.
    while (group.GetChildCount() > 0) {
        std::unique_ptr<cmObjectNode> child = group.DetachChild(group.GetChild(0)->GetId(), false);
        child->SetParent(nullptr);
        const utUuid childId = child->GetId();
        InsertAfter(m, std::move(child), place);
        place = childId;
        // Called once the child is in the tree, so that the callback can find the node by its id.
        each(childId);
    }
    m.RecalculateBounds();
}

bool StandInUngroup(CorvaneModelManager& m, const utUuid& id) {
    utUuid place;
    // Read while the group is still in the tree; its children are to start where it stood.
    m.GetPreviousSiblingId(id, place);
    std::unique_ptr<cmObjectNode> node = DetachTop(m, id);
    auto* group = dynamic_cast<cmGroupNode*>(node.get());
    if (!group) return false;
    LiftChildren(m, *group, place, [](const utUuid&) {});
    group->ClearMasterIds();  // the children hold the references now
    return true;
}

Document* standInDocument = nullptr;

// Puts a distorted copy of the instance right after its source and gives it an envelope face. Nil
// ids let the node and the face keep their new UUIDs; a redo can pass the recorded ones, so that
// later states still find both objects.
bool StandInDistort(CorvaneModelManager& m, const utUuid& source, const utUuid& layer, const utUuid& nodeId,
                    const utUuid& faceId) {
    auto* instance = dynamic_cast<cmInstanceNode*>(m.FindNode(source));
    if (!instance) return false;
    auto node = std::make_unique<cmDistortedInstanceNode>(*instance, 0.5);
    if (node->IsBroken()) return false;
    // Must come before the id is read on the next line, since the face is built from that id.
    if (!IsNilUuid(nodeId)) node->SetId(nodeId);
    const utUuid id = node->GetId();
    std::unique_ptr<cmObjectNode> owned = std::move(node);
    // The node enters the tree before its face is made, because the face is given nothing but the
    // node's UUID.
    m.InsertNodeAfter(owned, source);
    auto face = std::make_unique<vcComponentEnvelopeDistorter>(id);
    if (!face->GetMapping()) return false;
    if (!IsNilUuid(faceId)) face->SetId(faceId);
    m.FindNode(id)->SetAssociatedPreviewId(face->GetId());
    // The test's own layer is the fallback when no layer has the requested UUID, as with a nil
    // one.
    vcCadLayer* target = standInDocument->layer;
    for (int i = 0; i < standInDocument->layers.GetCount(); ++i)
        if (standInDocument->layers.GetLayerAt(i)->GetId() == layer) target = standInDocument->layers.GetLayerAt(i);
    target->AddObject(face.release(), false);
    return true;
}

// Makes a preview face and links both ways: the face holds the node's id and the node holds the
// face's. A recorded id has to be set before the node stores it, or the link would name the
// discarded UUID.
vcCadObject* StandInFace(CorvaneModelManager&, cmObjectNode& node, vcDesignDocument*, const utUuid& faceId) {
    auto face = std::make_unique<vcCadModelPreview>(node.GetId());
    if (!IsNilUuid(faceId)) face->SetId(faceId);
    node.SetAssociatedPreviewId(face->GetId());
    vcCadObject* raw = face.get();
    // Ownership passes to the layer here, so the raw pointer is taken on the line above.
    standInDocument->layer->AddObject(face.release(), false);
    return raw;
}

// Kept at namespace scope because its address is handed to umSetComponentCommands and is used for
// the length of each test.
const umComponentCommands kStandIns{&StandInGroup, &StandInUngroup, &StandInFace, &StandInDistort};

// Equal stored bytes; on a difference, where it starts.
::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a == b) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto failure = ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", differences at";
    for (std::size_t j = i; j < std::min(a.size(), b.size()); ++j)
        if (a[j] != b[j]) failure << " " << j;
    // Lists every differing index within the common length. If one vector is just a longer version
    // of the other, the list is empty and the two sizes tell the difference.
    return failure;
}

class umComponentStatesTest : public cmManagerTest {
protected:
    void SetUp() override {
        cmManagerTest::SetUp();
        MakeSmallGrid();
        standInDocument = &doc;
        realCommands_ = umGetComponentCommands();
        umSetComponentCommands(&kStandIns);
    }
    void TearDown() override {
        umSetComponentCommands(realCommands_);  // the commands' own table, once they are linked in
        standInDocument = nullptr;
        cmManagerTest::TearDown();
    }

    // A flat component with its model-preview face on the layer.
    cmInstanceNode* AddWithFace(double x, const std::string& name) {
        // 2 mm high and 10 mm wide, so components placed 30 mm apart do not touch.
        cmInstanceNode* node = AddFlat(2.0f, x, 25, 10, name);
        auto face = std::make_unique<vcCadModelPreview>(node->GetId());
        node->SetAssociatedPreviewId(face->GetId());
        doc.layer->AddObject(face.release(), false);
        return node;
    }

    // Returns a copy of the order, which stays comparable after nodes have moved or gone.
    std::vector<utUuid> TopIds() const {
        std::vector<utUuid> ids;
        for (std::size_t i = 0; i < manager.GetRoot().GetChildCount(); ++i)
            ids.push_back(manager.GetRoot().GetChild(i)->GetId());
        return ids;
    }
    std::vector<utUuid> FaceIds() const {
        std::vector<utUuid> ids;
        doc.layer->GetObjects().ForEach([&](vcCadObject* o) { ids.push_back(o->GetId()); });
        return ids;
    }
    // Looks the face up afresh and gives null when it is not on the layer. Tests call this after
    // each undo or redo and keep no pointer, since the restored face need not be the same object.
    vcCadObject* Face(const utUuid& id) const {
        vcCadObject* found = nullptr;
        doc.layer->GetObjects().ForEach([&](vcCadObject* o) {
            if (o->GetId() == id) found = o;
        });
        return found;
    }

    // The tree's stored bytes, then for every object on the layer its class, UUID,
    // node and selected bit. (A face's image and outline are made anew each time
    // it renders, outline UUID included, so its own bytes do not repeat.)
    std::vector<std::uint8_t> Bytes() {
        std::vector<std::uint8_t> bytes;
        {
            // The archive has a scope of its own, so that it is finished before the face records
            // are appended to the same vector.
            arArchive ar(bytes);
            // The qualified name calls the tree's own version, so whatever the manager might add
            // in an override stays out of the comparison.
            manager.cmModelTree::Serialize(ar);
        }
        doc.layer->GetObjects().ForEach([&](vcCadObject* o) {
            const std::string name = o->GetRuntimeClass().name;
            bytes.insert(bytes.end(), name.begin(), name.end());
            bytes.insert(bytes.end(), o->GetId().bytes, o->GetId().bytes + 16);
            if (vcComponentPreview* face = AsComponentPreview(o))
                bytes.insert(bytes.end(), face->GetNodeId().bytes, face->GetNodeId().bytes + 16);
            bytes.push_back(o->IsSelected() ? 1 : 0);
        });
        return bytes;
    }

    // What GroupSelection does: faces off the layer, nodes grouped, the group's
    // face added, the state pushed. The group node.
    cmGroupNode* Group(const std::vector<cmInstanceNode*>& members) {
        // The order is recorded before anything moves, because undo has to return members to
        // places that grouping destroys.
        const std::vector<utUuid> order = TopIds();
        std::vector<utUuid> ids;
        std::vector<utUuid> faceIds;
        for (cmInstanceNode* n : members) {
            ids.push_back(n->GetId());
            faceIds.push_back(n->GetAssociatedPreviewId());
        }
        umPlaceMap places;
        // Takes the members' faces off the layer and notes where each one was. The list then goes
        // to the undo state, which keeps the faces while the group exists.
        std::unique_ptr<vcCadObjectList> faces = umObjects::Take(doc.layers, faceIds, &places);
        cmGroupNode* group = StandInGroup(manager, ids, utUuid{}, true, 0);
        auto face = std::make_unique<vcCadModelPreview>(group->GetId());
        group->SetAssociatedPreviewId(face->GetId());
        const utUuid faceId = face->GetId();
        doc.layer->AddObject(face.release(), false);
        doc.undo.AddUndoState(
            std::make_unique<umComponentGroupState>(605, faceId, group->GetId(), std::move(faces), order, &places));
        return group;
    }

    // What UngroupComponentWithUndo does.
    void Ungroup(cmGroupNode* group) {
        // The id and the place are read first; neither the tree nor the layer can supply them once
        // the group is detached.
        const utUuid groupId = group->GetId();
        utUuid place;
        manager.GetPreviousSiblingId(groupId, place);
        umPlaceMap places;
        std::unique_ptr<vcCadObjectList> taken =
            umObjects::Take(doc.layers, {group->GetAssociatedPreviewId()}, &places);
        // A single face was asked for, so the head of the list is the group's face; the state
        // takes it over below.
        std::unique_ptr<vcCadObject> groupFace(taken->RemoveHead());
        std::unique_ptr<cmObjectNode> owned = DetachTop(manager, groupId);
        auto* g = static_cast<cmGroupNode*>(owned.get());
        // Names the new faces for the state, while the layer owns them. Each pointer is therefore
        // added before its unique_ptr is released.
        vcCadObjectList children(false);
        LiftChildren(manager, *g, place, [&](const utUuid& childId) {
            auto face = std::make_unique<vcCadModelPreview>(childId);
            manager.FindNode(childId)->SetAssociatedPreviewId(face->GetId());
            children.AddTail(face.get());
            doc.layer->AddObject(face.release(), false);
        });
        // The state is built while the detached group is still alive and still has its master ids;
        // both end after this call.
        doc.undo.AddUndoState(
            std::make_unique<umComponentUnGroupState>(606, std::move(groupFace), &children, g, place, &places));
        g->ClearMasterIds();  // the children hold the references now
    }

    // Built after the base fixture's own document, so this one ends up current, and destroyed
    // before the manager it refers to.
    Document doc{manager};
    const umComponentCommands* realCommands_ = nullptr;
};

TEST_F(umComponentStatesTest, UndoingACreationTakesNodeMasterAndFaceAndRedoBringsThemBackUnselected) {
    AddWithFace(20, "a");
    // The state to return to holds one component, so an undo that removed too much would show as
    // well.
    const std::vector<std::uint8_t> before = Bytes();
    cmInstanceNode* b = AddWithFace(60, "b");
    const utUuid node = b->GetId(), master = b->GetMasterId(), face = b->GetAssociatedPreviewId();
    // Selected at the moment the state is recorded and deselected afterwards. The bytes in `after`
    // thus hold a clear selected bit, and a redo that restored the recorded selection would fail.
    Face(face)->SetSelected(true);
    doc.selection.Add(Face(face), true, false);
    ASSERT_TRUE(doc.undo.AddUndoState(std::make_unique<umComponentCreate>(619, b, false)));
    Face(face)->SetSelected(false);
    doc.selection.Clear();
    const std::vector<std::uint8_t> after = Bytes();

    ASSERT_TRUE(doc.undo.UndoLastState(&doc));
    EXPECT_EQ(manager.FindNode(node), nullptr);
    // The master was made for this one instance, so it has to leave with it.
    EXPECT_EQ(manager.FindMaster(master), nullptr);
    EXPECT_EQ(Face(face), nullptr);
    EXPECT_TRUE(SameBytes(Bytes(), before));

    ASSERT_TRUE(doc.undo.RedoLastState(&doc));
    ASSERT_NE(manager.FindNode(node), nullptr);
    EXPECT_NE(manager.FindMaster(master), nullptr);
    ASSERT_NE(Face(face), nullptr);
    EXPECT_FALSE(Face(face)->IsSelected());
    EXPECT_TRUE(SameBytes(Bytes(), after));
}

TEST_F(umComponentStatesTest, DeletingTwoOfThreeAndUndoingRestoresOrderAndTheSharedMaster) {
    cmInstanceNode* a = AddFlat(2.0f, 20, 25, 10, "a");
    AddFlat(2.0f, 50, 25, 10, "b");
    // c shares a's master: deleting both releases it, deleting a alone does not.
    cmInstanceNode* c = cmTestAddInstance(manager, a->GetMasterId(), cmTestPlace(0, 5, 80, 25), 2, "c");
    const utUuid shared = a->GetMasterId();
    const std::vector<utUuid> order = TopIds();

    // Recording this state also removes the nodes, as the next check shows. They are passed as c,
    // a, against their tree order, so undo must go by the recorded places and not by the list.
    ASSERT_TRUE(doc.undo.AddUndoState(std::make_unique<umComponentDelete>(616, &doc, std::vector<cmObjectNode*>{c, a})));
    EXPECT_EQ(TopIds(), std::vector<utUuid>{order[1]});
    EXPECT_EQ(manager.FindMasterEntry(shared), nullptr);

    ASSERT_TRUE(doc.undo.UndoLastState(&doc));
    EXPECT_EQ(TopIds(), order);
    ASSERT_NE(manager.FindMasterEntry(shared), nullptr);
    // One reference for each of the two restored instances.
    EXPECT_EQ(manager.FindMasterEntry(shared)->GetCount(), 2);

    ASSERT_TRUE(doc.undo.RedoLastState(&doc));
    EXPECT_EQ(TopIds(), std::vector<utUuid>{order[1]});
    // A second undo proves that the redo collected the nodes again and did not simply drop them.
    ASSERT_TRUE(doc.undo.UndoLastState(&doc));
    EXPECT_EQ(TopIds(), order);
}

TEST_F(umComponentStatesTest, AnImportUndoneAndRedoneReturnsToItsPlaceWithItsFaceId) {
    AddFlat(2.0f, 20, 25, 10, "before");
    cmInstanceNode* imported = AddWithFace(50, "imported");
    AddFlat(2.0f, 80, 25, 10, "after");
    // Puts the import between the other two, so that a redo which merely placed it first or last
    // would be caught.
    manager.ReorderChildren({TopIds()[0], imported->GetId(), TopIds()[2]}, utUuid{});
    const std::vector<utUuid> order = TopIds();
    const utUuid node = imported->GetId(), face = imported->GetAssociatedPreviewId();
    const utUuid master = imported->GetMasterId();
    doc.undo.AddUndoState(std::make_unique<umComponentImport>(
        640, &doc, imported, AsComponentPreview(Face(face))));

    ASSERT_TRUE(doc.undo.UndoLastState(&doc));
    // The neighbours keep their order, and the import's master and face leave with it.
    EXPECT_EQ(TopIds(), (std::vector<utUuid>{order[0], order[2]}));
    EXPECT_EQ(manager.FindMasterEntry(master), nullptr);
    EXPECT_EQ(Face(face), nullptr);

    ASSERT_TRUE(doc.undo.RedoLastState(&doc));
    EXPECT_EQ(TopIds(), order);
    ASSERT_NE(Face(face), nullptr);
    EXPECT_EQ(AsComponentPreview(Face(face))->GetNodeId(), node);
    EXPECT_EQ(manager.FindMasterEntry(master)->GetCount(), 1);
}

TEST_F(umComponentStatesTest, ComponentSnapshotsAreVersionOneAndRefuseAnythingElse) {
    cmInstanceNode* a = AddFlat(2.0f, 20, 25, 10, "a");
    // Detached from the tree, while its master stays with the manager and can still be looked up
    // for the snapshot.
    std::unique_ptr<cmObjectNode> node = DetachTop(manager, a->GetId());
    cmObjectNode* master = manager.FindMaster(static_cast<cmInstanceNode*>(node.get())->GetMasterId());
    const umMemoryFile file = umComponentSnapshot::Write(master, node.get(), nullptr);
    ASSERT_GE(file.size(), 4u);
    // The version is stored in the first four bytes, lowest byte first: 1, 0, 0, 0.
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(file[1] | file[2] | file[3], 0);

    umComponentSnapshot::Contents read;
    ASSERT_TRUE(umComponentSnapshot::Read(file, read));
    EXPECT_EQ(read.master->GetId(), master->GetId());
    EXPECT_EQ(read.node->GetId(), node->GetId());
    EXPECT_EQ(read.face, nullptr);
    // Cleared as in Ungroup, before both nodes die outside the tree.
    static_cast<cmInstanceNode*>(read.node.get())->ClearMasterIds();
    static_cast<cmInstanceNode*>(node.get())->ClearMasterIds();

    umMemoryFile version2 = file, cut(file.begin(), file.begin() + file.size() / 2), empty;
    version2[0] = 2;
    // A wrong version, a file cut in half and an empty one must each be refused, with no half-read
    // node handed out.
    for (const umMemoryFile& bad : {version2, cut, empty}) {
        umComponentSnapshot::Contents none;
        EXPECT_FALSE(umComponentSnapshot::Read(bad, none));
        EXPECT_EQ(none.node, nullptr);
    }
}

TEST_F(umComponentStatesTest, ADeleteStateDroppedWhileHoldingNodesLeavesTheirMasterAlone) {
    cmInstanceNode* a = AddFlat(2.0f, 20, 25, 10, "a");
    cmTestAddInstance(manager, a->GetMasterId(), cmTestPlace(0, 5, 80, 25), 2, "c");
    const utUuid shared = a->GetMasterId();
    doc.undo.AddUndoState(std::make_unique<umComponentDelete>(616, &doc, std::vector<cmObjectNode*>{a}));
    // Deleting a has already given up its reference, and the 1 that remains belongs to c.
    ASSERT_EQ(manager.FindMasterEntry(shared)->GetCount(), 1);
    doc.undo.ClearUndoHistory();  // deletes the held node
    ASSERT_NE(manager.FindMasterEntry(shared), nullptr);
    // The held node must not release the master a second time when it is destroyed; the count
    // would reach 0 and c would lose its shape.
    EXPECT_EQ(manager.FindMasterEntry(shared)->GetCount(), 1);
}

TEST_F(umComponentStatesTest, GroupingUndoRedoKeepsUuidsFacesAndTheFormerOrder) {
    cmInstanceNode* a = AddWithFace(20, "a");
    cmInstanceNode* b = AddWithFace(50, "b");
    cmInstanceNode* c = AddWithFace(80, "c");
    const std::vector<std::uint8_t> before = Bytes();
    const std::vector<utUuid> memberFaces = FaceIds();
    // Grouping a and c puts them first; undo must bring back a, b, c.
    cmGroupNode* group = Group({a, c});
    (void)b;
    // Ids are kept instead of the pointer, because the group leaves the tree on each undo.
    const utUuid groupId = group->GetId(), groupFace = group->GetAssociatedPreviewId();
    const std::vector<std::uint8_t> grouped = Bytes();

    // The second round catches a state that works once but does not keep what its next undo or
    // redo needs.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(doc.undo.UndoLastState(&doc));
        EXPECT_EQ(manager.FindNode(groupId), nullptr);
        EXPECT_EQ(Face(groupFace), nullptr);
        EXPECT_TRUE(SameBytes(Bytes(), before));

        ASSERT_TRUE(doc.undo.RedoLastState(&doc));
        ASSERT_NE(dynamic_cast<cmGroupNode*>(manager.FindNode(groupId)), nullptr);
        ASSERT_NE(Face(groupFace), nullptr);
        EXPECT_EQ(manager.FindNode(groupId)->GetAssociatedPreviewId(), groupFace);
        // Entries 0 and 2 are the faces of a and c, which stay off the layer while grouped. The
        // face of b, entry 1, is not affected.
        for (const utUuid& f : {memberFaces[0], memberFaces[2]}) EXPECT_EQ(Face(f), nullptr);
        EXPECT_TRUE(SameBytes(Bytes(), grouped));
    }
}

TEST_F(umComponentStatesTest, UngroupingUndoRedoBringsTheGroupNodeAndFaceBack) {
    cmInstanceNode* a = AddWithFace(20, "a");
    cmInstanceNode* b = AddWithFace(50, "b");
    AddWithFace(80, "c");
    cmGroupNode* group = Group({a, b});
    const utUuid groupId = group->GetId(), groupFace = group->GetAssociatedPreviewId();
    // Differs from the name a new group gets, so an undo that built a fresh group and did not
    // restore this one would fail.
    group->SetName("kept name");
    AddWithFace(90, "d");  // the group's face is not the layer's last
    // Drops the grouping state, so that ungrouping is the sole entry and a single undo reaches it.
    doc.undo.ClearUndoHistory();
    const std::vector<utUuid> faces = FaceIds();
    Ungroup(group);
    const std::vector<std::uint8_t> ungrouped = Bytes();
    EXPECT_EQ(manager.FindNode(groupId), nullptr);

    // The members keep naming the faces ungrouping made for them, so the tree's
    // bytes repeat from the first undo on.
    std::vector<std::uint8_t> undone;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(doc.undo.UndoLastState(&doc));
        ASSERT_NE(manager.FindNode(groupId), nullptr);
        EXPECT_EQ(manager.FindNode(groupId)->GetName(), "kept name");
        EXPECT_EQ(manager.FindNode(groupId)->GetAssociatedPreviewId(), groupFace);
        ASSERT_NE(Face(groupFace), nullptr);
        // The group held a and b from the front of the tree, so it belongs at the front again.
        EXPECT_EQ(TopIds().front(), groupId);
        // The layer held the faces of c, the group and d, in that order. Undo has to put the
        // group's face back in the middle, not at the end.
        EXPECT_EQ(FaceIds(), faces);
        if (round == 0) undone = Bytes();
        EXPECT_TRUE(SameBytes(Bytes(), undone));

        ASSERT_TRUE(doc.undo.RedoLastState(&doc));
        EXPECT_EQ(manager.FindNode(groupId), nullptr);
        EXPECT_EQ(Face(groupFace), nullptr);
        EXPECT_TRUE(SameBytes(Bytes(), ungrouped));
    }
}

// A step whose late check fails must not have taken faces out or changed the
// tree first.
TEST_F(umComponentStatesTest, AGroupingStepWithAnUnreadableSnapshotChangesNothingAndAnswersFalse) {
    struct Case {
        const char* name;
        bool ungroup;  // else group
        bool redo;     // else undo
    };
    const Case cases[] = {
        {"group, undo", false, false},
        {"group, redo", false, true},
        {"ungroup, undo", true, false},
        {"ungroup, redo", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the tree, the history and the layer are emptied before
        // each.
        manager.RemoveAll();
        doc.undo.ClearUndoHistory();
        doc.layer->DeleteAllObjects();
        cmInstanceNode* a = AddWithFace(20, "a");
        cmInstanceNode* b = AddWithFace(50, "b");
        cmGroupNode* group = Group({a, b});
        if (c.ungroup) {
            // Leaves the ungrouping as the entry at index 0, which is fetched below.
            doc.undo.ClearUndoHistory();
            Ungroup(group);
        }
        // Fetched while the entry is on the undo side; the pointer is used again after the undo in
        // the redo cases.
        auto* state = dynamic_cast<umVectorUndoRedoState*>(doc.undo.GetUndoState(0));
        ASSERT_NE(state, nullptr);
        // Undone with intact snapshots first, so that the damage made below is met by the redo
        // alone.
        if (c.redo) {
            ASSERT_TRUE(doc.undo.UndoLastState(&doc));
        }
        // The snapshot the step reads after its first change would be.
        umMemoryFile& read = c.redo ? state->GetSnapshotB() : state->GetSnapshotA();
        ASSERT_FALSE(read.empty());
        read.resize(read.size() / 2);
        // Taken after the preparing undo and the cut, so it describes exactly what the failing
        // call finds.
        const std::vector<std::uint8_t> before = Bytes();
        const std::size_t faces = FaceIds().size();
        // Called on the state itself and not through the undo manager, so the answer is the
        // state's own.
        EXPECT_FALSE(c.redo ? state->Redo(&doc) : state->Undo(&doc));
        EXPECT_EQ(FaceIds().size(), faces);
        EXPECT_TRUE(SameBytes(Bytes(), before));
    }
}

TEST_F(umComponentStatesTest, RedoOfADistortionAnswersTrueAndKeepsTheHistory) {
    cmInstanceNode* a = AddWithFace(30, "a");
    const utUuid source = a->GetId(), sourceFace = a->GetAssociatedPreviewId();
    const std::vector<std::uint8_t> before = Bytes();

    // What DistortComponent with undo and delete-the-source does.
    doc.undo.AddUndoState(std::make_unique<umBatchUndoRedoState>(770, true));
    ASSERT_TRUE(StandInDistort(manager, source, doc.layer->GetId(), utUuid{}, utUuid{}));
    // The source is child 0 and the distorted node was inserted right after it.
    auto* node = dynamic_cast<cmDistortedInstanceNode*>(manager.GetRoot().GetChild(1));
    ASSERT_NE(node, nullptr);
    const utUuid nodeId = node->GetId(), faceId = node->GetAssociatedPreviewId();
    doc.undo.AddUndoState(std::make_unique<umEnvelopeDistortComponent>(
        770, node, static_cast<vcEnvelopeDistorter*>(Face(faceId)), source));
    // Recorded while the source's face is still on the layer; the next line takes it off and
    // deletes it.
    doc.undo.AddUndoState(std::make_unique<umVectorDeleteState>(309, Face(sourceFace)));
    umObjects::Delete(umObjects::Take(doc.layers, {sourceFace}, nullptr));
    // Recording this removes the source node, which leaves the distorted node alone in the tree.
    doc.undo.AddUndoState(std::make_unique<umComponentDelete>(616, &doc, std::vector<cmObjectNode*>{a}));
    // Ends the batch begun with `true`, so that one undo covers the three states between the
    // markers.
    doc.undo.AddUndoState(std::make_unique<umBatchUndoRedoState>(770, false));
    const std::vector<std::uint8_t> distorted = Bytes();

    ASSERT_TRUE(doc.undo.UndoLastState(&doc));
    // One entry: undoing the whole batch asks for the select tool once.
    EXPECT_EQ(doc.tools, std::vector<std::string>{"select"});
    EXPECT_TRUE(SameBytes(Bytes(), before));

    ASSERT_TRUE(doc.undo.RedoLastState(&doc));
    EXPECT_EQ(doc.undo.GetUndoCount(), 1);  // no new state, history kept
    EXPECT_EQ(doc.tools.back(), "node edit");
    // The redone node has its first UUID again, which the later states of the batch and the next
    // undo depend on.
    EXPECT_EQ(TopIds(), std::vector<utUuid>{nodeId});
    EXPECT_NE(Face(faceId), nullptr);
    EXPECT_EQ(Face(sourceFace), nullptr);
    EXPECT_TRUE(SameBytes(Bytes(), distorted));

    ASSERT_TRUE(doc.undo.UndoLastState(&doc));
    EXPECT_TRUE(SameBytes(Bytes(), before));
}

using vcTest::Polygon;

TEST_F(umComponentStatesTest, EnvelopeEditsAlternateBetweenTheRecordedShapes) {
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    ASSERT_TRUE(StandInDistort(manager, a->GetId(), utUuid{}, utUuid{}, utUuid{}));
    auto* node = static_cast<cmDistortedInstanceNode*>(manager.GetRoot().GetChild(1));
    auto* face = static_cast<vcEnvelopeDistorter*>(Face(node->GetAssociatedPreviewId()));
    vcCorners corners{};
    // The envelope as the distortion made it, kept as the expected box of shape 1.
    const geBox2 first = face->GetEnvelope(corners)->BoundingBox2D();

    // Two edits, each recorded before it is made.
    doc.undo.AddUndoState(std::make_unique<umModelEnvelopeEditState>(769, face));
    ASSERT_TRUE(face->SetEnvelope(Polygon({{20, 15}, {45, 15}, {40, 35}, {25, 35}}).get(), {0, 1, 2, 3}));
    doc.undo.AddUndoState(std::make_unique<umModelEnvelopeEditState>(769, face));
    // Five points with corners 0, 2, 3 and 4: the point (30, 10) lies along a side and is no
    // corner. It lowers the minimum Y to 10, and the maximum X falls from 45 to 40.
    ASSERT_TRUE(face->SetEnvelope(Polygon({{20, 15}, {30, 10}, {40, 15}, {40, 35}, {20, 35}}).get(),
                                  {0, 2, 3, 4}));

    // The face's envelope and the node's own mapping move together.
    auto expect = [&](double maxX, double minY, int spans, vcCorners want) {
        vcCorners got{};
        const vdContour* e = face->GetEnvelope(got);
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->BoundingBox2D().MaxX, maxX, 1e-9);
        EXPECT_NEAR(e->BoundingBox2D().MinY, minY, 1e-9);
        EXPECT_EQ(e->Count(), spans);
        EXPECT_EQ(got, want);
        int c0, c1, c2, c3;
        // Read from the node and not from the face, so a state that restored just one of the two
        // would be noticed.
        const vdContour* own = node->GetDistorter()->GetEnvelope(c0, c1, c2, c3);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->Count(), spans);
        EXPECT_NEAR(own->BoundingBox2D().MaxX, maxX, 1e-9);
    };
    // Starts from shape 3 and walks 2, 1, 2, 3, 2. Each state was recorded before its edit, so it
    // can redo that edit only if its undo first saves the shape it replaces.
    const std::vector<std::pair<bool, int>> steps{{true, 2}, {true, 1}, {false, 2}, {false, 3}, {true, 2}};
    for (const auto& [undo, shape] : steps) {
        SCOPED_TRACE(::testing::Message() << (undo ? "undo to " : "redo to ") << shape);
        ASSERT_TRUE(undo ? doc.undo.UndoLastState(&doc) : doc.undo.RedoLastState(&doc));
        if (shape == 1) expect(first.MaxX, first.MinY, 4, {0, 1, 2, 3});
        if (shape == 2) expect(45, 15, 4, {0, 1, 2, 3});
        if (shape == 3) expect(40, 10, 5, {0, 2, 3, 4});
    }
}

TEST_F(umComponentStatesTest, HostServesDistortedNodesOnly) {
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    // Measured on the plain instance before distorting, as the reference for the checks below.
    geBox2 sourceBox;
    a->CalculateBoundingBox(sourceBox);
    ASSERT_TRUE(StandInDistort(manager, a->GetId(), utUuid{}, utUuid{}, utUuid{}));
    const utUuid distorted = manager.GetRoot().GetChild(1)->GetId();
    vcComponentHost* host = manager.GetComponentHost();

    // The source box is the source's box widened by the node's margin of cells.
    const double margin = cmDistortedInstanceNode::kEnvelopeMarginCells * 0.5;
    // The factor 0.5 in the margin is the value StandInDistort passes to the node's constructor.
    const geBox2 box = host->GetNodeSourceBox(distorted);
    ASSERT_FALSE(box.IsInvalid());
    EXPECT_NEAR(box.MinX, sourceBox.MinX - margin, 1e-9);
    EXPECT_NEAR(box.MinY, sourceBox.MinY - margin, 1e-9);
    EXPECT_NEAR(box.MaxX, sourceBox.MaxX + margin, 1e-9);
    EXPECT_NEAR(box.MaxY, sourceBox.MaxY + margin, 1e-9);
    const std::unique_ptr<vdEnvelopeDistorter> envelope = host->GetNodeEnvelope(distorted);
    ASSERT_NE(envelope, nullptr);
    EXPECT_TRUE(envelope->HasEnvelope());

    // A plain instance and a nil UUID get the same answers: no envelope, an invalid box and a
    // refused change.
    for (const utUuid& other : {a->GetId(), utUuid{}}) {
        EXPECT_EQ(host->GetNodeEnvelope(other), nullptr);
        EXPECT_TRUE(host->GetNodeSourceBox(other).IsInvalid());
        EXPECT_FALSE(host->SetNodeEnvelope(other, *envelope));
    }
    vdEnvelopeDistorter wider(geBox2(gePoint2(0, 0), gePoint2(90, 40)), 100);
    ASSERT_TRUE(host->SetNodeEnvelope(distorted, wider));
    int c0, c1, c2, c3;
    // Asks the host again instead of reusing `envelope`, which was fetched before the change. The
    // returned temporary lives until the end of the expression, long enough to read its contour.
    EXPECT_NEAR(host->GetNodeEnvelope(distorted)->GetEnvelope(c0, c1, c2, c3)->BoundingBox2D().MaxX, 90, 1e-9);
}

}  // namespace

}  // namespace unity_umComponentStatesTest
