// Groups and instances: children, clones and master references, boxes, marks.
#include <gtest/gtest.h>

#include "cmModelTreeTestTree.h"

namespace unity_cmGroupNodeTest {

namespace {

// The root holds outer and c; outer holds a and then inner, and inner holds b. All three instances
// share one master, so its reference count starts at 3, two of them below outer. The raw pointers
// are borrowed from the tree and dangle once their node is destroyed.
struct TwoLevels {
    cmModelTree tree;
    utUuid master;
    cmGroupNode* outer = nullptr;
    cmGroupNode* inner = nullptr;
    cmInstanceNode* a = nullptr;
    cmInstanceNode* b = nullptr;
    cmInstanceNode* c = nullptr;

    TwoLevels()
    {
        master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
        outer = cmTestAddGroup(tree, "outer");
        // A child names its parent by id, so outer has to be in the tree before a and inner are
        // added. The order also makes inner child 1 of outer, which the clone test relies on.
        a = cmTestAddInstance(tree, master, cmTestPlace(0, 1, 0, 0), 0, "a", outer->GetId());
        inner = cmTestAddGroup(tree, "inner", outer->GetId());
        b = cmTestAddInstance(tree, master, cmTestPlace(0, 2, 5, 0), 0, "b", inner->GetId());
        c = cmTestAddInstance(tree, master, cmTestPlace(0, 1, -3, 1), 0, "c");
    }
};

}  // namespace

TEST(cmGroupNode, CloneCopiesPropertiesAndChildrenAndTakesMasterReferences)
{
    TwoLevels t;
    t.outer->SetColour(0x123456);
    t.outer->SetCombineMode(3);
    EXPECT_EQ(t.tree.FindMasterEntry(t.master)->GetCount(), 3);
    std::unique_ptr<cmObjectNode> clone = t.outer->Clone();
    auto* group = dynamic_cast<cmGroupNode*>(clone.get());
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->GetId(), t.outer->GetId());
    EXPECT_EQ(group->GetColour(), 0x123456u);
    EXPECT_EQ(group->GetCombineMode(), 3);
    ASSERT_EQ(group->GetChildCount(), 2u);
    EXPECT_EQ(group->GetChild(0)->GetParent(), group);
    const auto* innerCopy = dynamic_cast<const cmGroupNode*>(group->GetChild(1));
    ASSERT_NE(innerCopy, nullptr);
    ASSERT_EQ(innerCopy->GetChildCount(), 1u);
    EXPECT_EQ(innerCopy->GetChild(0)->GetToWorld(), t.b->GetToWorld());
    // Three references from the fixture plus one each for the copies of a and b; c lies outside
    // outer and is not cloned.
    EXPECT_EQ(t.tree.FindMasterEntry(t.master)->GetCount(), 5);   // one for each instance clone
    // Two groups and two instances are counted; the shared master's mesh is not part of the sum.
    EXPECT_EQ(group->GetMemorySize(), sizeof(cmGroupNode) * 2 + sizeof(cmInstanceNode) * 2);
    // In the tree the clone's instances count like any others.
    ASSERT_TRUE(t.tree.AddNode(clone, true));
    EXPECT_TRUE(t.tree.ValidateMasters());
}

TEST(cmGroupNode, FindDetachAndDeleteWalkTheSubtreeInListOrder)
{
    TwoLevels t;
    cmGroupNode& root = t.tree.GetRoot();
    // Without the recursive flag only direct children are searched, and b sits two groups below
    // the root.
    EXPECT_EQ(root.FindChild(t.b->GetId(), false), nullptr);
    EXPECT_EQ(root.FindChild(t.b->GetId(), true), t.b);
    // Detached from its own group, the node keeps its parent link.
    std::unique_ptr<cmObjectNode> b = root.DetachChild(t.b->GetId(), true);
    ASSERT_EQ(b.get(), t.b);
    EXPECT_EQ(t.inner->GetChildCount(), 0u);
    EXPECT_EQ(b->GetParent(), t.inner);
    EXPECT_EQ(root.DetachChild(t.b->GetId(), true), nullptr);
    b.reset();
    // Destroying the detached node gives its reference back, so 3 becomes 2 for a and c.
    EXPECT_EQ(t.tree.FindMasterEntry(t.master)->GetCount(), 2);
    // Instances of a master, descending into the groups.
    EXPECT_EQ(root.DeleteInstancesOf(t.master, false), 1);   // c only
    EXPECT_EQ(root.DeleteInstancesOf(t.master, true), 1);    // a
    EXPECT_EQ(t.tree.FindMaster(t.master), nullptr);         // the last reference purged it
    // Deleting the instances left outer and inner standing as empty groups, so the tree is empty
    // only after this call.
    root.DeleteAllChildren();
    EXPECT_TRUE(t.tree.IsEmpty());
}

TEST(cmGroupNode, AGroupIsNeverTakenIntoItsOwnSubtree)
{
    auto outer = std::make_unique<cmGroupNode>("outer");
    std::unique_ptr<cmObjectNode> inner = std::make_unique<cmGroupNode>("inner");
    cmGroupNode* innerGroup = static_cast<cmGroupNode*>(inner.get());
    ASSERT_TRUE(outer->AddChild(inner, true));
    // Ownership moves but the object stays where it is, so innerGroup still points at the child
    // inside it. Were the call below to accept self, the two groups would own each other and
    // nothing outside could free them.
    std::unique_ptr<cmObjectNode> self = std::move(outer);
    EXPECT_FALSE(innerGroup->AddChild(self, true));
    // A refused call leaves the caller's pointer filled, so the node is not lost.
    EXPECT_NE(self, nullptr);
    auto* alone = static_cast<cmGroupNode*>(self.get());
    EXPECT_FALSE(alone->InsertChildAfter(self, utUuid{}));
    EXPECT_NE(self, nullptr);
}

TEST(cmGroupNode, BoxesJoinTheChildrenWhoseMasterIsThereThroughTheGroupsPlacement)
{
    TwoLevels t;
    t.outer->SetTransform(cmTestPlace(0, 1, 10, 20), false);
    // A default id matches no master here. At (100, 100) the orphan would stretch outer's box far
    // past x = 7 if it were joined in.
    cmInstanceNode* orphan = cmTestAddInstance(t.tree, utUuid{}, cmTestPlace(0, 1, 100, 100), 0, "orphan",
                                               t.outer->GetId());
    ASSERT_NE(orphan, nullptr);
    t.tree.RecalculateBounds();
    // a: [-1, 1]^2; b: scaled by 2 about the origin then moved to (5, 0): [3, 7] x [-2, 2].
    EXPECT_EQ(t.inner->GetWorldBox(), geBox2(gePoint2(3, -2), gePoint2(7, 2)));
    // The join of a's [-1, 1] x [-1, 1] and inner's [3, 7] x [-2, 2], before outer's own move. The
    // world box below adds (10, 20), and the root's box then joins c at [-4, -2] x [0, 2].
    EXPECT_EQ(t.outer->GetLocalBox(), geBox2(gePoint2(-1, -2), gePoint2(7, 2)));
    EXPECT_EQ(t.outer->GetWorldBox(), geBox2(gePoint2(9, 18), gePoint2(17, 22)));
    EXPECT_EQ(t.tree.GetRoot().GetWorldBox(), geBox2(gePoint2(-4, 0), gePoint2(17, 22)));
    EXPECT_TRUE(orphan->GetWorldBox().IsInvalid());
}

TEST(cmGroupNode, MasterReferencesOfEveryInstanceBelowAGroup)
{
    TwoLevels t;
    t.outer->ReleaseMasterReferences(t.tree);
    // Only the references of a and b are released; the one left from c keeps the master from being
    // purged.
    EXPECT_EQ(t.tree.FindMasterEntry(t.master)->GetCount(), 1);
    t.outer->AddMasterReferences(t.tree);
    EXPECT_EQ(t.tree.FindMasterEntry(t.master)->GetCount(), 3);
    // Cleared ids: deleting the group leaves the master alone.
    t.outer->ClearMasterIds();
    EXPECT_TRUE(t.a->IsMasterMissing());
    EXPECT_TRUE(t.b->IsMasterMissing());
    t.tree.DetachNode(t.outer->GetId()).reset();
    // With their ids cleared, a and b give nothing back when destroyed, so the count stays 3
    // although only c remains in the tree.
    EXPECT_EQ(t.tree.FindMasterEntry(t.master)->GetCount(), 3);
}

TEST(cmGroupNode, RenderMarksReachEveryChildAndAMarkedPassDrawsOnlyMarkedNodes)
{
    TwoLevels t;
    t.outer->SetRenderMark(true);
    EXPECT_TRUE(t.b->IsRenderMarked());
    EXPECT_FALSE(t.c->IsRenderMarked());
    t.tree.RecalculateBounds();
    // Cells are 3.5 wide and begin at x = -3.5 and x = 0; c spans x from -4 to -2 and a from -1 to
    // 1.
    cmMeshModel field(2, 1, 7.0f, 1.0f);
    field.SetOrigin(-3.5f, 0.5f, 0.0f);   // cell 0 under c, cell 1 under a
    field.FillAndInvalidate(0.0f);
    std::vector<std::uint16_t> owners(2);
    cmOwnerMap map{2, 1, owners.data()};
    ASSERT_TRUE(t.tree.RenderTree(&field, nullptr, &map, true, nullptr));
    // The unmarked c is left out, so its cell keeps the 0 it was filled with, while the marked a
    // raises the next cell to 1.
    EXPECT_EQ(field.GetHeight(0, 0), 0.0f);
    EXPECT_NEAR(field.GetHeight(1, 0), 1.0f, 1e-4);
    t.tree.ClearRenderMarks();
    EXPECT_FALSE(t.b->IsRenderMarked());
}

TEST(cmGroupNode, ColourModeTwoNeedsATextureEverywhereBelow)
{
    TwoLevels t;
    // Masters without textures: mode 2 is refused and falls back to 0.
    EXPECT_FALSE(t.outer->SetColourMode(2));
    EXPECT_EQ(t.outer->GetColourMode(), 0);
    EXPECT_FALSE(t.outer->HasTexture());
    EXPECT_TRUE(t.outer->CanHaveTexture());   // every child's master is a model node
    EXPECT_TRUE(t.outer->SetColourMode(3));
    EXPECT_TRUE(t.a->SetColourMode(1));
    EXPECT_EQ(t.tree.FindMaster(t.master)->GetColourMode(), 1);   // the master takes the instance's mode
    // A group without children answers false, so the rule that each child must be able to have a
    // texture does not hold by default for an empty group.
    EXPECT_FALSE(cmGroupNode().CanHaveTexture());
    EXPECT_EQ(cmGroupNode().GetTextureFile(), "");
}

}  // namespace unity_cmGroupNodeTest
