// The component tree's structure: inserts and detaches with their events, the
// selection rule, master reference counts, the owner map of a render pass and
// the monitor registry.
#include <gtest/gtest.h>

#include <vector>

#include "cmModelTreeTestTree.h"

namespace unity_cmModelTreeTest {

namespace {

// Builds a small tree for each test and drives it through the tree's own calls, then checks child
// order, master counts, recorded events and rendered cells. Masters are entered first, and their
// ids are handed to the instances that refer to them. A recording monitor is mostly attached after
// the setup, so that its list holds just the events of the step under test; Take empties the list
// between steps. Tests that ask for points or render first call RecalculateBounds. Names reads the
// root's children from front to back, which is the order the insert, reorder and resolve tests
// compare.
std::vector<std::string> Names(const cmModelTree& tree)
{
    std::vector<std::string> names;
    for (const auto& child : tree.GetRoot().GetChildren()) names.push_back(child->GetName());
    return names;
}

// Monitors enter a registry that lives outside the trees, so it is reset on both sides of a test.
// Without this a monitor from another test could add to the exact counts the registry test
// expects.
struct TreeWithMonitor : ::testing::Test {
    void SetUp() override { ResetModelTreeMonitorRegistry(); }
    void TearDown() override { ResetModelTreeMonitorRegistry(); }
};

}  // namespace

using cmModelTreeStructure = TreeWithMonitor;

// The result tells whether the sibling was found, not whether the node was taken. With an unknown
// sibling the call answers false, yet the node is appended at the end and announced. With a nil
// sibling InsertAfter puts the node in front of "a" and answers true.
TEST_F(cmModelTreeStructure, InsertsPlaceTheNodeAndEveryNodeThatEntersIsAnnounced)
{
    struct Case {
        const char* name;
        bool after;
        int sibling;                 // -1 nil, 0/1 a known node, 2 an unknown id
        bool result;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"after nil", true, -1, true, {"new", "a", "b"}},
        {"after a", true, 0, true, {"a", "new", "b"}},
        {"before b", false, 1, true, {"a", "new", "b"}},
        {"after unknown", true, 2, false, {"a", "b", "new"}},
        {"before unknown", false, 2, false, {"a", "b", "new"}},
    };
    // Each case gets a tree of its own, so a node placed by one case can't shift the order the
    // next one expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmModelTree tree;
        const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
        const cmInstanceNode* a = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "a");
        const cmInstanceNode* b = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "b");
        // Attached after "a" and "b" are in, so their own added events aren't recorded and the
        // list can be compared with a single entry.
        cmRecordingMonitor monitor(&tree);
        // Stays nil for case -1, since none of the three lines below then assigns it.
        utUuid sibling;
        if (c.sibling == 0) sibling = a->GetId();
        if (c.sibling == 1) sibling = b->GetId();
        if (c.sibling == 2) CreateUuid(sibling);
        auto made = std::make_unique<cmInstanceNode>(master, &tree);
        made->SetName("new");
        // The insert calls take a reference to a base class pointer, so ownership moves into one
        // first. That same pointer shows afterwards whether the tree took the node.
        std::unique_ptr<cmObjectNode> node = std::move(made);
        const bool placed = c.after ? tree.InsertAfter(node, sibling) : tree.InsertBefore(node, sibling);
        EXPECT_EQ(placed, c.result);
        EXPECT_EQ(node, nullptr);   // taken in every case, also beside an unknown sibling
        EXPECT_EQ(Names(tree), c.order);
        // An observer that missed the appended node would not know it is in the tree.
        EXPECT_EQ(monitor.Take(), std::vector<std::string>{"added new"});
        // The last child is the new node only in the two unknown cases; in the others it is "b".
        // Either way it must be found by its id and have the root as its parent.
        EXPECT_EQ(tree.FindNode(tree.GetRoot().GetChildren().back()->GetId())->GetParent(), &tree.GetRoot());
    }
}

// Refusals come in three kinds here: an empty pointer, a node that still has a parent link, and a
// group id that names no group. In the last two the caller's pointer must remain set, because
// otherwise the node would be lost.
TEST_F(cmModelTreeStructure, RefusedNodesStayWithTheCallerAndNothingIsTold)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    cmInstanceNode* a = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "a");
    cmRecordingMonitor monitor(&tree);

    std::unique_ptr<cmObjectNode> none;
    EXPECT_FALSE(tree.AddNode(none, true));
    // A node that still has a parent: AddChild refuses it, the caller keeps it.
    std::unique_ptr<cmObjectNode> detached = tree.DetachNode(a->GetId());
    ASSERT_NE(detached, nullptr);
    // Drops the "detached a" event, so the emptiness check further down covers the refused calls
    // alone.
    monitor.Take();
    // A nil sibling would be accepted for a free node, as in the insert test. Here the parent link
    // that DetachNode leaves in place is the reason for the refusal.
    EXPECT_FALSE(tree.InsertAfter(detached, utUuid{}));
    EXPECT_NE(detached, nullptr);
    // Into a group id that is not a group, or unknown.
    detached->SetParent(nullptr);
    utUuid unknown;
    CreateUuid(unknown);
    EXPECT_FALSE(tree.AddNode(detached, true, unknown));
    EXPECT_NE(detached, nullptr);
    EXPECT_TRUE(monitor.Take().empty());
    // The same node goes in once its parent link is cleared and the group id is left nil, so the
    // earlier refusals did it no harm.
    EXPECT_TRUE(tree.AddNode(detached, false));
    EXPECT_EQ(monitor.Take(), std::vector<std::string>{"added a"});
}

// Adding, selecting, detaching and refreshing all run with the switch off and must leave the
// monitor's list empty. Events held back this way aren't sent later: after the switch is turned
// on, the list holds only the new detach event.
TEST_F(cmModelTreeStructure, WithNotifyOffAddingAndDetachingSendNoEvents)
{
    cmModelTree tree;
    cmRecordingMonitor monitor(&tree);
    tree.SetNotify(false);
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    cmInstanceNode* a = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "a");
    a->SetSelected(true);
    // Copied before the detach, because the returned owner is a temporary and deletes the node at
    // the end of that statement.
    const utUuid id = a->GetId();
    EXPECT_NE(tree.DetachNode(id), nullptr);
    tree.RefreshMonitors();
    EXPECT_TRUE(monitor.events.empty());
    tree.SetNotify(true);
    // The id is gone by now, so the call returns null. It still sends a detached event, with a
    // null node that the monitor writes as "-"; a monitor must therefore cope with null here.
    EXPECT_EQ(tree.DetachNode(id), nullptr);
    EXPECT_EQ(monitor.Take(), std::vector<std::string>{"detached -"});
}

// Calls the setters and then sends events by number. The monitor copies the node's name at the
// moment of the call, so "renamed b" shows that the new name is set before the monitors are told.
TEST_F(cmModelTreeStructure, NodeSettersReachTheMonitorsByEventNumber)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    cmInstanceNode* a = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "a");
    cmRecordingMonitor monitor(&tree);
    a->SetCombineMode(0);
    a->SetName("b");
    a->SetVisible(false);
    a->SetVisible(true);
    utUuid id;
    CreateUuid(id);
    a->SetId(id);
    // Ten calls are made after the monitor is attached, but the list below has eight entries, so
    // not every call ends in a recorded event. The composite event carries no node, even though
    // "a" is passed in.
    for (std::int32_t event : {3, 4, 9, 13, -1}) tree.NotifyMonitors(event, a);
    EXPECT_EQ(monitor.Take(), (std::vector<std::string>{"changed a", "renamed b", "hidden b", "shown b", "id b",
                                                        "activated b", "deactivated b", "composite -"}));
}

// Selected nodes must share one parent. Selecting a node elsewhere first deselects the old ones,
// each with its own event, and only then announces the new one.
TEST_F(cmModelTreeStructure, SelectionStaysInsideOneGroup)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    cmInstanceNode* top1 = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "top1");
    cmInstanceNode* top2 = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "top2");
    cmGroupNode* group = cmTestAddGroup(tree, "group");
    cmInstanceNode* in1 = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "in1", group->GetId());
    cmInstanceNode* in2 = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "in2", group->GetId());
    cmRecordingMonitor monitor(&tree);

    struct Step {
        cmObjectNode* node;
        std::vector<std::string> selected;
        std::vector<std::string> events;
    };
    // The steps build on each other and their order matters. In the third, "in1" lies in the group
    // while "top1" and "top2" lie in the root, so both are dropped. In the last, the group is
    // itself a child of the root, so selecting it drops "in1" and "in2" although they are its own
    // children.
    const Step steps[] = {
        {top1, {"top1"}, {"selected top1"}},
        {top2, {"top1", "top2"}, {"selected top2"}},               // same group: both stay
        {in1, {"in1"}, {"deselected top1", "deselected top2", "selected in1"}},
        {in2, {"in1", "in2"}, {"selected in2"}},
        {group, {"group"}, {"deselected in1", "deselected in2", "selected group"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.node->GetName());
        s.node->SetSelected(true);
        cmModelTree::NodeList selected;
        // With true the search goes down into groups; otherwise "in1" and "in2" would be missing
        // from the third and fourth steps.
        tree.GetSelectedNodes(selected, true);
        std::vector<std::string> names;
        for (const cmObjectNode* n : selected) names.push_back(n->GetName());
        EXPECT_EQ(names, s.selected);
        EXPECT_EQ(monitor.Take(), s.events);
    }
}

// Selects a group together with its own children, a state the selection rule wouldn't allow inside
// a tree. A count that took the inner nodes once through their group and once by themselves would
// come out too high.
TEST_F(cmModelTreeStructure, CountSelectedWithDescendCountsEachSelectedNodeOnce)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    // Selected before they enter the tree: the tree's one-group rule never runs.
    auto group = std::make_unique<cmGroupNode>("group");
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<cmObjectNode> inner = std::make_unique<cmInstanceNode>(master, &tree);
        ASSERT_TRUE(group->AddChild(inner, true));
        // AddChild has taken the node out of the local pointer, so it is reached as the last
        // child.
        group->GetChildren().back()->SetSelected(true);
    }
    group->SetSelected(true);
    std::unique_ptr<cmObjectNode> top = std::make_unique<cmInstanceNode>(master, &tree);
    top->SetSelected(true);
    std::unique_ptr<cmObjectNode> unselected = std::make_unique<cmInstanceNode>(master, &tree);
    std::unique_ptr<cmObjectNode> node = std::move(group);
    for (auto* n : {&node, &top, &unselected}) ASSERT_TRUE(tree.AddNode(*n, true));
    // Four are the two inner instances, the group and "top"; the third node added is not selected.
    // Without descending only the group and "top" remain, which gives 2.
    EXPECT_EQ(tree.CountSelectedNodes(true), 4);
    EXPECT_EQ(tree.CountSelectedNodes(false), 2);
}

// An entry's count follows the instances that use the master: adding one raises it and deleting
// one lowers it. The second argument of ReleaseMaster decides whether a master that falls to 0
// goes at once or stays entered.
TEST_F(cmModelTreeStructure, MasterReferenceCounts)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    std::unique_ptr<cmObjectNode> again = cmTestFlatMaster(2.0f);
    again->SetId(master);
    EXPECT_FALSE(tree.AddMaster(again));   // the id is entered already: the caller keeps it
    EXPECT_NE(again, nullptr);

    EXPECT_TRUE(tree.ReleaseMaster(utUuid{}, true));   // nil: nothing to do
    utUuid unknown;
    CreateUuid(unknown);
    EXPECT_FALSE(tree.ReleaseMaster(unknown, true));
    EXPECT_FALSE(tree.AddMasterReference(unknown));

    cmInstanceNode* a = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "a");
    cmInstanceNode* b = cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, "b");
    EXPECT_EQ(tree.FindMasterEntry(master)->GetCount(), 2);
    // Release and add cancel out, 2 to 1 and back to 2, so the two instances are still fully
    // counted before "a" is deleted.
    EXPECT_TRUE(tree.ReleaseMaster(master, false));
    EXPECT_TRUE(tree.AddMasterReference(master));
    // A detached instance keeps its parent link: deleting it releases its master.
    tree.DetachNode(a->GetId()).reset();
    EXPECT_EQ(tree.FindMasterEntry(master)->GetCount(), 1);
    // The last instance: its master goes with it.
    EXPECT_EQ(tree.DeleteInstancesOf(master), 1);
    EXPECT_EQ(tree.FindMaster(master), nullptr);
    EXPECT_EQ(tree.GetMasterCount(), 0u);
    (void)b;

    // Released without purge a master stays with count 0 until taken.
    const utUuid kept = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    // Adding "c" brings the count to 1 and the release below brings it to 0 while "c" is still in
    // the tree. The count alone therefore decides what TakeUnreferencedMasters hands over, not a
    // search for instances.
    cmTestAddInstance(tree, kept, IdentityMatrix2D(), 2, "c");
    EXPECT_TRUE(tree.ReleaseMaster(kept, false));
    EXPECT_EQ(tree.FindMasterEntry(kept)->GetCount(), 0);
    cmModelTree::OwnedNodeList taken;
    EXPECT_TRUE(tree.TakeUnreferencedMasters(taken));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->GetId(), kept);
    // False means there was nothing to purge: the only master without references has just been
    // handed to the caller.
    EXPECT_FALSE(tree.PurgeUnusedMasters());
}

// ValidateMasters answers true only if it found nothing wrong, and it repairs what it can in the
// same call. That is why a false is followed by a second call, which must answer true.
TEST_F(cmModelTreeStructure, ValidateMastersRepairsLinksAndRecounts)
{
    cmModelTree tree;
    const utUuid m1 = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    const utUuid m2 = cmTestAddMaster(tree, cmTestFlatMaster(2.0f));
    cmGroupNode* group = cmTestAddGroup(tree, "group");
    cmTestAddInstance(tree, m1, IdentityMatrix2D(), 2, "a");
    cmInstanceNode* b = cmTestAddInstance(tree, m1, IdentityMatrix2D(), 2, "b", group->GetId());
    cmTestAddInstance(tree, m2, IdentityMatrix2D(), 2, "c", group->GetId());
    EXPECT_TRUE(tree.ValidateMasters());

    // The right count is 2, for "a" in the root and "b" in the group. The instance "c" uses the
    // other master.
    tree.FindMasterEntry(m1)->SetCount(7);
    b->SetParent(&tree.GetRoot());   // a wrong parent link
    EXPECT_FALSE(tree.ValidateMasters());
    EXPECT_EQ(tree.FindMasterEntry(m1)->GetCount(), 2);
    EXPECT_EQ(b->GetParent(), group);
    EXPECT_TRUE(tree.ValidateMasters());

    // An instance whose master is not entered.
    utUuid unknown;
    CreateUuid(unknown);
    // SetMasterId changes the link without moving any count, so the entry of m1 is out of date
    // until the next validation. That recount finds only "a" and gives 1.
    b->SetMasterId(unknown);
    EXPECT_FALSE(tree.ValidateMasters());
    EXPECT_EQ(tree.FindMasterEntry(m1)->GetCount(), 1);
    b->SetMasterId(m1);
    EXPECT_FALSE(tree.ValidateMasters());   // m1's count was 1
    EXPECT_TRUE(tree.ValidateMasters());

    // A model node placed in the tree stops the walk.
    std::unique_ptr<cmObjectNode> model = cmTestFlatMaster(3.0f);
    ASSERT_TRUE(tree.AddNode(model, true));
    EXPECT_FALSE(tree.ValidateMasters());
}

// The list must name each child exactly once, and a refused list leaves both order and monitors
// untouched. An accepted one is reported as a single rebuilt event, not node by node.
TEST_F(cmModelTreeStructure, ReorderChildrenTakesOnlyAFullListOfChildren)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    std::vector<utUuid> ids;
    for (const char* name : {"a", "b", "c"})
        ids.push_back(cmTestAddInstance(tree, master, IdentityMatrix2D(), 2, name)->GetId());
    cmRecordingMonitor monitor(&tree);
    utUuid unknown;
    CreateUuid(unknown);
    // In turn: empty, too short, too long, and two lists of the right length. Those last two would
    // pass a plain size check; one has an unknown id in place of "b", the other names "a" twice
    // and leaves "b" out.
    const std::vector<std::vector<utUuid>> refused = {
        {},
        {ids[2], ids[0]},
        {ids[2], ids[0], ids[1], unknown},
        {ids[2], ids[0], unknown},
        {ids[2], ids[0], ids[0]},
    };
    for (const auto& list : refused) EXPECT_FALSE(tree.ReorderChildren(list, utUuid{}));
    EXPECT_EQ(Names(tree), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(monitor.Take().empty());
    EXPECT_TRUE(tree.ReorderChildren({ids[2], ids[0], ids[1]}, utUuid{}));
    EXPECT_EQ(Names(tree), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(monitor.Take(), std::vector<std::string>{"rebuilt -"});
    utUuid previous;
    EXPECT_TRUE(tree.GetPreviousSiblingId(ids[0], previous));
    EXPECT_EQ(previous, ids[2]);
    // The first child has no previous sibling, which is answered with true and a nil id. The
    // variable still holds the id of "c" from the call before, so this also shows that it is
    // overwritten. False is kept for an id that isn't found.
    EXPECT_TRUE(tree.GetPreviousSiblingId(ids[2], previous));
    EXPECT_TRUE(IsNilUuid(previous));
    EXPECT_FALSE(tree.GetPreviousSiblingId(unknown, previous));

    // Starts with a stale id to show that the list is replaced, not added to. The failing call
    // below empties it as well.
    cmModelTree::IdList listed = {unknown};
    EXPECT_TRUE(tree.GetChildIds(listed, utUuid{}));
    EXPECT_EQ(listed, (cmModelTree::IdList{ids[2], ids[0], ids[1]}));
    EXPECT_FALSE(tree.GetChildIds(listed, ids[0]));   // an instance is no group
    EXPECT_TRUE(listed.empty());
    const cmGroupNode* group = cmTestAddGroup(tree, "empty");
    // A group without children answers false just as an instance does, so the result alone doesn't
    // tell the two apart.
    EXPECT_FALSE(tree.GetChildIds(listed, group->GetId()));
    EXPECT_FALSE(tree.IsEmpty());
}

// Resolving puts a clone directly behind the instance and gives it a copied master with a relief
// of its own. The original stays in the tree, so the old master's count remains 2 until the caller
// deletes the original.
TEST_F(cmModelTreeStructure, ResolveInstanceGivesTheCloneAMasterOfItsOwn)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestMaster(3, 2, 1.0f, [](auto c, auto r) { return float(c + r); }));
    cmInstanceNode* a = cmTestAddInstance(tree, master, cmTestPlace(0, 1, 4, 0), 0, "a");
    cmTestAddInstance(tree, master, IdentityMatrix2D(), 0, "b");
    cmInstanceNode* resolved = tree.ResolveInstance(*a);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(Names(tree), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(tree.GetRoot().GetChild(1), resolved);
    EXPECT_NE(resolved->GetMasterId(), master);
    const auto* copy = dynamic_cast<const cmModelNode*>(tree.FindMaster(resolved->GetMasterId()));
    ASSERT_NE(copy, nullptr);
    // The formula is column plus row, so cell (2, 1) holds 3; the copied relief must hold the
    // same.
    EXPECT_EQ(copy->GetRelief()->GetHeight(2, 1), 3.0f);
    EXPECT_NE(copy->GetRelief(), static_cast<const cmModelNode*>(tree.FindMaster(master))->GetRelief());
    EXPECT_EQ(tree.FindMasterEntry(resolved->GetMasterId())->GetCount(), 1);
    EXPECT_EQ(tree.FindMasterEntry(master)->GetCount(), 2);
    // The master is 3 x 2 units centred on the origin, so it reaches from -1.5 to 1.5 and from -1
    // to 1. Moved by 4 in x this gives 2.5 to 5.5.
    EXPECT_EQ(resolved->GetWorldBox(), geBox2(gePoint2(2.5, -1), gePoint2(5.5, 1)));
    // The caller removes the instance it passed in.
    tree.DetachNode(a->GetId()).reset();
    EXPECT_EQ(tree.FindMasterEntry(master)->GetCount(), 1);
    EXPECT_TRUE(tree.ValidateMasters());

    // This instance was given no master, so there is nothing to copy and the answer is null.
    std::unique_ptr<cmObjectNode> orphan = std::make_unique<cmInstanceNode>();
    EXPECT_EQ(tree.ResolveInstance(static_cast<cmInstanceNode&>(*orphan)), nullptr);
}

TEST_F(cmModelTreeStructure, FindNodeAtPointAnswersTheComponentTheCompositeShows)
{
    cmModelTree tree;
    const utUuid low = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    const utUuid high = cmTestAddMaster(tree, cmTestFlatMaster(2.0f));
    cmInstanceNode* a = cmTestAddInstance(tree, high, cmTestPlace(0, 1, 0, 0), 2, "a");
    cmInstanceNode* b = cmTestAddInstance(tree, low, cmTestPlace(0, 1, 0.5, 0), 2, "b");
    tree.RecalculateBounds();
    EXPECT_EQ(tree.FindNodeAtPoint(gePoint2(0.2, 0.2)), a);   // both there: a is higher
    EXPECT_EQ(tree.FindNodeAtPoint(gePoint2(1.3, 0.2)), b);   // only b
    EXPECT_EQ(tree.FindNodeAtPoint(gePoint2(5, 5)), nullptr);
    // Both components cover the origin, so a null answer shows that a default point isn't taken
    // for (0, 0).
    EXPECT_EQ(tree.FindNodeAtPoint(gePoint2()), nullptr);
    // Outside a pass an instance answers the height below.
    EXPECT_EQ(a->GetHeightAtPoint(gePoint2(0.2, 0.2), 0.5f, nullptr, false, false, cmCellIndex{}), 0.5f);
}

// A cell belongs to the last component that changed its height, not to the last one that reaches
// it. Components are numbered by their position in the root.
TEST_F(cmModelTreeStructure, OwnerMapRecordsTheLastTopLevelComponentThatChangedACell)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    // Components 0..3 over a 3 x 1 field of unit cells at x = 0, 1, 2: the first
    // and the third change cell 0 (add), the second lies elsewhere, the fourth
    // reaches cells 0 and 1 but is lower than what lies there (highest).
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 0, 0), 0, "0");
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 10, 0), 0, "1");
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 0, 0), 0, "2");
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 1, 0), 2, "3");
    tree.RecalculateBounds();
    cmMeshModel field(3, 1, 3.0f, 1.0f);
    field.SetOrigin(0, 0, 0);
    field.FillAndInvalidate(5.0f);
    // Filled with a value that isn't expected in any cell afterwards, so the pass must write each
    // of them, including those that no component changes.
    std::vector<std::uint16_t> cells(3, 0x8000);
    // The map only points at the vector's storage, so the vector must outlive it and must not be
    // resized before the render.
    cmOwnerMap map{3, 1, cells.data()};
    ASSERT_TRUE(tree.RenderTree(&field, nullptr, &map, false, nullptr));
    // Cell 0 goes from 5 to 6 with component 0 and to 7 with component 2; component 3 offers only
    // 1 and changes nothing, so 2 is the owner. The other cells stay at 5 and get 0x3FFF for no
    // owner.
    EXPECT_EQ(cells, (std::vector<std::uint16_t>{2, 0x3FFF, 0x3FFF}));
    EXPECT_NEAR(field.GetHeight(0, 0), 7.0f, 1e-4);   // 5 + 1 + 1 (xyScale is 0.99999)
    EXPECT_EQ(field.GetHeight(1, 0), 5.0f);   // highest of 5 and 1
    EXPECT_EQ(field.GetHeight(2, 0), 5.0f);
}

// An owner number has 14 bits to live in, and position 0x4000 is the first whose low 14 bits are 0
// again. Such a component still shapes the field, but its cells are marked as having no owner.
TEST_F(cmModelTreeStructure, OwnerPositionsPastFourteenBitsDoNotWrapOntoOtherComponents)
{
    cmModelTree tree;
    tree.SetNotify(false);
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    // Position 0 covers cell 1; positions 1 .. 0x4000 are empty groups (no
    // surface); position 0x4000 covers cell 0. 0x4000 & 0x3FFF would name position 0.
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 2, 0), 0, "first");
    // Makes 0x3FFF groups at positions 1 to 0x3FFF. Together with "first" and "last" that is
    // 0x4001 children, which puts "last" at exactly 0x4000.
    for (int i = 1; i < 0x4000; ++i) cmTestAddGroup(tree, "empty");
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 0, 0), 0, "last");
    ASSERT_EQ(tree.GetRoot().GetChildCount(), 0x4001u);
    tree.RecalculateBounds();
    cmMeshModel field(2, 1, 4.0f, 2.0f);
    field.SetOrigin(0, 0, 0);
    // Starts at 0, the very number a wrapped position would give, so cmNoOwner in cell 0 must have
    // been written by the pass.
    std::vector<std::uint16_t> cells(2, 0);
    cmOwnerMap map{2, 1, cells.data()};
    ASSERT_TRUE(tree.RenderTree(&field, nullptr, &map, false, nullptr));
    EXPECT_EQ(cells, (std::vector<std::uint16_t>{cmNoOwner, 0}));
}

// Monitors register themselves when made, with or without a tree, and attaching moves the
// registered ones to the opened tree. A monitor sits in one tree at a time, so both sides of the
// link must be cleared when either the monitor or the tree dies.
TEST_F(cmModelTreeStructure, MonitorRegistryAttachesToOpenedTreesAndForgetsDeadMonitors)
{
    cmModelTree first, second;
    auto a = std::make_unique<cmRecordingMonitor>();
    cmRecordingMonitor b(&first);
    EXPECT_EQ(GetRegisteredModelTreeMonitors().size(), 2u);
    AttachModelTreeMonitors(&second);
    EXPECT_EQ(a->GetTree(), &second);
    EXPECT_EQ(b.GetTree(), &second);   // left the first tree
    EXPECT_TRUE(first.GetMonitors().empty());
    EXPECT_EQ(second.GetMonitors().size(), 2u);
    // Being attached is told as a rebuilt event, since the monitor now faces a tree whose contents
    // it hasn't seen.
    EXPECT_EQ(a->Take(), std::vector<std::string>{"rebuilt -"});
    AttachModelTreeMonitors(&second);   // once only
    EXPECT_EQ(second.GetMonitors().size(), 2u);
    // Deleting the monitor must take it out of the tree and out of the registry; otherwise both
    // would go on calling a dead object.
    a.reset();
    EXPECT_EQ(second.GetMonitors().size(), 1u);
    EXPECT_EQ(GetRegisteredModelTreeMonitors().size(), 1u);
    DetachModelTreeMonitors();
    EXPECT_EQ(b.GetTree(), nullptr);
    EXPECT_TRUE(second.GetMonitors().empty());
    // Already detached by the call above, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(second.RemoveMonitor(&b));
    {
        // Dies at the end of this block while "b" lives on. A pointer left behind would dangle and
        // be used again by later calls on "b".
        cmModelTree shortLived;
        b.Attach(&shortLived);
    }
    EXPECT_EQ(b.GetTree(), nullptr);   // the dying tree detached it
}

}  // namespace unity_cmModelTreeTest
