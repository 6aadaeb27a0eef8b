/*
 * Checks the selection list, the plain object list, object groups and entity groups against real
 * contours and markers. A recording monitor writes each notification into a log as a short word,
 * and the tests compare the whole log, so both the order and the absence of a message count. Boxes
 * are held by unique_ptr in the test while the selection only refers to them, which lets a test
 * delete an object while it is still selected. The last test joins the parts: a small document
 * supplies a selection and a layer manager, and an entity group finds its members through them by
 * id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcCadContour.h"
#include "vcCadMarker.h"
#include "vcCadObjectGroup.h"
#include "vcDesignDocument.h"
#include "vcDesignTestSupport.h"
#include "vcSelectionList.h"
#include "veEntityGroup.h"

namespace unity_vcSelectionListTest {

using namespace vcTest;

namespace {
// Records what it hears as short words; refuses the object it is told to.
class RecordingMonitor : public vcSelectionMonitor {
public:
    // The log is not owned and must outlive the monitor. Several monitors may write into one log;
    // their names then show who was told first.
    explicit RecordingMonitor(std::vector<std::string>* log, std::string name = "m")
        : log_(log), name_(std::move(name)) {}
    // Compared by address; null refuses nothing.
    vcCadObject* refuse = nullptr;

    bool CanSelect(vcCadObject* o) override {
        // Logged before the answer is given, so a refused object leaves a "Can" in the log too.
        log_->push_back(name_ + ".Can");
        return o != refuse;
    }
    void ObjectAdded(vcCadObject*) override { log_->push_back(name_ + ".Added"); }
    void ObjectRemoved(vcCadObject*) override { log_->push_back(name_ + ".Removed"); }
    void SelectionChanged() override { log_->push_back(name_ + ".Changed"); }
    void SelectionTransformed() override { log_->push_back(name_ + ".Transformed"); }
    void SelectionCleared() override { log_->push_back(name_ + ".Cleared"); }
    void SelectionEdited() override { log_->push_back(name_ + ".Edited"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

using Log = std::vector<std::string>;

// A unit square from x to x + 1, so Box(5) has MinX 5 and MaxX 6. The bounding box checks below
// build on this.
std::unique_ptr<vcCadContour> Box(double x) { return std::make_unique<vcCadContour>(Square(x, 0, 1)); }
}  // namespace

TEST(vcSelectionList, AddRemoveAndClearNotifyInOrder) {
    vcSelectionList sel;
    Log log;
    RecordingMonitor older(&log, "old"), newer(&log, "new");
    ASSERT_TRUE(older.Attach(&sel));
    ASSERT_TRUE(newer.Attach(&sel));
    EXPECT_FALSE(newer.Attach(&sel));  // attached twice: refused

    auto a = Box(0);
    EXPECT_TRUE(sel.Add(a.get(), true, false));
    EXPECT_TRUE(a->IsSelected());
    // The monitor attached last hears first, and each stage reaches both monitors before the next
    // one starts. Nobody hears "Added" until everybody has agreed.
    EXPECT_EQ(log, (Log{"new.Can", "old.Can", "new.Added", "old.Added", "new.Changed", "old.Changed"}));
    EXPECT_EQ(sel.GetChangeCounter(), 1u);

    log.clear();
    EXPECT_TRUE(sel.Remove(a.get(), false));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(log, (Log{"new.Removed", "old.Removed", "new.Changed", "old.Changed"}));

    log.clear();
    sel.Clear();  // empty: still cleared and changed
    EXPECT_EQ(log, (Log{"new.Cleared", "old.Cleared", "new.Changed", "old.Changed"}));
    // One for the Add, one for the Remove and one for the Clear of a list that was already empty.
    EXPECT_EQ(sel.GetChangeCounter(), 3u);
}

TEST(vcSelectionList, TableOfSelectionCases) {
    vcSelectionList sel;
    Log log;
    RecordingMonitor m(&log);
    m.Attach(&sel);
    // The blocks below share this selection, its monitor and these two boxes, so each block relies
    // on what the earlier ones left behind.
    auto a = Box(0), b = Box(2);

    {
        SCOPED_TRACE("a vetoed add changes nothing");
        m.refuse = a.get();
        EXPECT_FALSE(sel.Add(a.get(), true, false));
        EXPECT_FALSE(a->IsSelected());
        EXPECT_TRUE(sel.IsEmpty());
        EXPECT_EQ(sel.GetChangeCounter(), 0u);
        m.refuse = nullptr;
    }
    {
        SCOPED_TRACE("twenty batched adds make one change");
        std::vector<std::unique_ptr<vcCadContour>> many;
        for (int i = 0; i < 20; ++i) many.push_back(Box(i));
        log.clear();
        // The third argument marks the add as part of a batch: the "Changed" message and the
        // counter wait for GroupSelectionFinished.
        for (auto& o : many) EXPECT_TRUE(sel.Add(o.get(), true, true));
        sel.GroupSelectionFinished();
        // An absolute 1 is right only because the vetoed add above left the counter at 0.
        EXPECT_EQ(sel.GetChangeCounter(), 1u);
        EXPECT_EQ(std::count(log.begin(), log.end(), "m.Changed"), 1);
        EXPECT_EQ(sel.GetCount(), 20);
        // The boxes die at the end of this block, so they are taken out first; otherwise each
        // would leave the selection through its own destruction and add to the log and the
        // counter.
        sel.Clear();
    }
    {
        SCOPED_TRACE("removing a non-member clears its bit and answers false");
        // Sets the bit directly, without the list knowing, to make the bit and the membership
        // disagree.
        b->SetSelected(true);
        const auto before = sel.GetChangeCounter();
        EXPECT_FALSE(sel.Remove(b.get(), false));
        EXPECT_FALSE(b->IsSelected());
        EXPECT_EQ(sel.GetChangeCounter(), before);
    }
    {
        SCOPED_TRACE("an empty AddTailList still counts a change");
        // Built with false, the list refers to objects without owning them.
        vcCadObjectList empty(false);
        const auto before = sel.GetChangeCounter();
        log.clear();
        EXPECT_TRUE(sel.AddTailList(&empty, false));
        EXPECT_EQ(sel.GetChangeCounter(), before + 1);
        EXPECT_EQ(log, (Log{"m.Changed"}));
        // A null list is a refusal, unlike an empty one, which is accepted above.
        EXPECT_FALSE(sel.AddTailList(nullptr, false));
    }
    {
        SCOPED_TRACE("RemoveOnLayer without a match sends nothing");
        sel.Add(a.get(), true, false);
        log.clear();
        EXPECT_EQ(sel.RemoveOnLayer(FixedId(7)), 0);
        EXPECT_TRUE(log.empty());
        // The layer is changed while the object is already selected, so the match is made on the
        // layer it has at the time of the call.
        a->SetLayerId(FixedId(7));
        EXPECT_EQ(sel.RemoveOnLayer(FixedId(7)), 1);
        EXPECT_EQ(log, (Log{"m.Removed", "m.Changed"}));
    }
    {
        SCOPED_TRACE("insertion by position is refused");
        EXPECT_FALSE(sel.InsertAfter(nullptr, b.get()));
        EXPECT_FALSE(sel.InsertBefore(nullptr, b.get()));
    }
}

TEST(vcSelectionList, AddingTwiceIsRefusedEvenWhenTheBitWasCleared) {
    // The fault: with no membership check an object could be listed twice and
    // stay listed after Remove.
    vcSelectionList sel;
    auto a = Box(0);
    EXPECT_TRUE(sel.Add(a.get(), true, false));
    EXPECT_FALSE(sel.Add(a.get(), true, false));
    a->SetSelected(false);  // the bit differs from membership
    // Membership is what decides here: the object is still listed, so a cleared bit does not let
    // it in a second time.
    EXPECT_FALSE(sel.Add(a.get(), false, false));
    EXPECT_EQ(sel.GetCount(), 1);
    EXPECT_TRUE(sel.Remove(a.get(), false));
    EXPECT_TRUE(sel.IsEmpty());
    // The object points back to the selection that lists it, and this link has to go together with
    // the membership.
    EXPECT_EQ(a->GetOwningSelection(), nullptr);

    // After ClearKeepingFlags the bit stays but the object may be added again.
    sel.Add(a.get(), true, false);
    sel.ClearKeepingFlags();
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(sel.Add(a.get(), true, false));
    EXPECT_EQ(sel.GetCount(), 1);
}

TEST(vcSelectionList, AnObjectDeletedWhileSelectedLeavesTheSelection) {
    vcSelectionList sel;
    Log log;
    RecordingMonitor m(&log);
    m.Attach(&sel);
    auto a = Box(0), b = Box(5);
    sel.Add(a.get(), true, false);
    sel.Add(b.get(), true, false);
    log.clear();
    // Destroying the contour takes it out of the selection. Without that the list would keep a
    // dangling pointer, and GetHead below would return it.
    a.reset();
    ASSERT_EQ(sel.GetCount(), 1);
    EXPECT_EQ(sel.GetHead(), b.get());
    EXPECT_EQ(log, (Log{"m.Removed", "m.Changed"}));
    // The box is rebuilt from what is left.
    EXPECT_EQ(sel.GetBoundingBox().MinX, 5.0);
}

TEST(vcSelectionList, BoundingBoxIsInvalidWhenEmptyAndFollowsTransform) {
    vcSelectionList sel;
    Log log;
    RecordingMonitor m(&log);
    m.Attach(&sel);
    EXPECT_TRUE(sel.GetBoundingBox().IsInvalid());
    auto a = Box(0);
    sel.Add(a.get(), true, false);
    EXPECT_EQ(sel.GetBoundingBox().MaxX, 1.0);
    const auto counter = sel.GetChangeCounter();
    log.clear();
    sel.Transform(TranslationMatrix2D({10, 0}));
    EXPECT_EQ(sel.GetBoundingBox().MaxX, 11.0);
    // Moving the objects does not alter which ones are selected, so the counter stays and
    // "Transformed" is the only message. The box must follow all the same: 1 + 10 = 11.
    EXPECT_EQ(sel.GetChangeCounter(), counter);
    EXPECT_EQ(log, (Log{"m.Transformed"}));
}

TEST(vcSelectionList, DestructorClearsAndDetachesMonitors) {
    Log log;
    RecordingMonitor m(&log);
    auto a = Box(0);
    {
        // Declared in an inner scope so that it dies before the log, the monitor and the box,
        // which are then inspected for what its destructor did.
        vcSelectionList sel;
        m.Attach(&sel);
        sel.Add(a.get(), true, false);
        log.clear();
    }
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(a->GetOwningSelection(), nullptr);
    // The monitor outlives the selection, so it must not keep a pointer to it.
    EXPECT_EQ(m.GetSelection(), nullptr);
    EXPECT_EQ(log, (Log{"m.Cleared", "m.Changed"}));
}

TEST(vcSelectionList, RemovingByClassAndTransformability) {
    vcSelectionList sel;
    auto a = Box(0);
    vcCadMarker marker("m", {0, 0}, 5);
    sel.Add(a.get(), true, false);
    sel.Add(&marker, true, false);
    EXPECT_EQ(sel.CountNotTransformable(vcTransformKind::kRotate), 0);
    // Returns how many objects were removed. The contour is not a marker and stays as the head for
    // the next check.
    EXPECT_EQ(sel.RemoveObjectsOfClass(vcCadMarker::classInfo), 1);
    EXPECT_FALSE(marker.IsSelected());
    // The pointer returned carries no ownership; the unique_ptr above still holds the box. On an
    // empty selection the answer is null.
    EXPECT_EQ(sel.RemoveHead(), a.get());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(sel.RemoveHead(), nullptr);
}

// ---- lists and groups -------------------------------------------------------------

TEST(vcCadObjectList, ClassAndLayerQueries) {
    vcCadObjectList list(false);
    utUuid id;
    EXPECT_FALSE(list.HasObjectsOfClass(vcCadContour::classInfo, false));
    // With true, all objects must be of the class. An empty list still answers false, so the
    // result also tells that there is at least one.
    EXPECT_FALSE(list.HasObjectsOfClass(vcCadContour::classInfo, true));
    EXPECT_FALSE(list.GetCommonLayerId(id));
    EXPECT_TRUE(IsNilUuid(id));

    auto a = Box(0);
    vcCadPolyline poly;
    vcCadMarker marker;
    a->SetLayerId(FixedId(1));
    poly.SetLayerId(FixedId(1));
    list.AddTail(a.get());
    list.AddTail(&poly);
    EXPECT_TRUE(list.HasObjectsOfClass(vcCadContour::classInfo, true));  // a polyline is a contour
    EXPECT_TRUE(list.GetCommonLayerId(id));
    list.AddTail(&marker);
    EXPECT_FALSE(list.HasObjectsOfClass(vcCadContour::classInfo, true));
    EXPECT_TRUE(list.HasObjectsOfClass(vcCadMarker::classInfo, false));
    // The marker was given no layer, so it does not share FixedId(1) with the other two. The id
    // still reads FixedId(1) after this failure, so a caller has to go by the return value and not
    // by the id.
    EXPECT_FALSE(list.GetCommonLayerId(id));
    EXPECT_EQ(id, FixedId(1));
}

TEST(vcCadObjectList, OwnershipMovesOnlyByUnlinking) {
    // True makes a list the owner of its objects, false makes it merely refer to them.
    vcCadObjectList owner(true), other(true), refs(false);
    EXPECT_TRUE(owner.AdoptTail(Box(0)));
    EXPECT_TRUE(owner.AdoptTail(Box(1)));
    std::unique_ptr<vcCadObject> kept = Box(2);
    // After the refusal the caller's pointer must still hold the object, or the box would be lost.
    EXPECT_FALSE(refs.AdoptTail(kept));  // a referring list takes no ownership
    EXPECT_TRUE(kept);

    EXPECT_TRUE(refs.AddTailList(&owner, false));  // refer to them
    // With both lists owning the same boxes, each box would be deleted twice. The true below
    // empties the source instead, so that ownership moves.
    EXPECT_FALSE(other.AddTailList(&owner, false));  // two owners: refused
    EXPECT_FALSE(refs.AddTailList(&owner, true));    // strip into a non-owner: refused
    EXPECT_TRUE(other.AddTailList(&owner, true));    // move
    EXPECT_TRUE(owner.IsEmpty());
    EXPECT_EQ(other.GetCount(), 2);
    // The head leaves the list as a unique_ptr, so from here the test owns that box and the list
    // owns the other.
    std::unique_ptr<vcCadObject> taken = other.TakeHead();
    EXPECT_TRUE(taken);
    EXPECT_EQ(other.GetCount(), 1);
    refs.RemoveAll();  // forgets; the objects live on in `other` and `taken`
}

TEST(vcCadObjectGroup, ForwardsToMembers) {
    auto inner = std::make_unique<vcCadObjectGroup>();
    inner->AddObject(Box(10));
    vcCadObjectGroup group;
    group.AddObject(Box(0));
    // Taken before the move below, which leaves the unique_ptr null.
    vcCadObject* innerPtr = inner.get();
    group.AddObject(std::move(inner));

    EXPECT_TRUE(group.ContainsOnlyContours());
    // The nested box spans 10 to 11, so this holds only if the bounds reach through the inner
    // group.
    EXPECT_EQ(group.GetBoundingBox().MaxX, 11.0);
    std::vector<utUuid> flat, top;
    // True descends into nested groups and gives the ids of the two boxes. False stops at the
    // direct members, so its second entry is the inner group itself.
    group.CollectMemberIds(flat, true);
    group.CollectMemberIds(top, false);
    EXPECT_EQ(flat.size(), 2u);
    EXPECT_EQ(top[1], innerPtr->GetId());
    EXPECT_EQ(group.FindObjectWithId(flat[1]), group.FindObjectWithId(flat[1]));
    // flat[1] is the box inside the inner group, so the search has to go down a level to find it.
    EXPECT_NE(group.FindObjectWithId(flat[1]), nullptr);

    group.SetSheetIndex(3);
    EXPECT_EQ(innerPtr->GetSheetIndex(), 3);
    EXPECT_TRUE(group.CreateTabsEvenly(1.0, 2, 0, true));
    EXPECT_EQ(group.CountTabs(), 8);

    group.Transform(TranslationMatrix2D({1, 0}));
    EXPECT_EQ(group.GetBoundingBox().MaxX, 12.0);
    // Of everything done to the group so far, including adding members, the sheet index and the
    // tabs, only one step is counted as a modification.
    EXPECT_EQ(group.GetModificationCount(), 1);

    std::unique_ptr<vcCadObject> copy = group.Clone();
    ASSERT_TRUE(copy);
    // A copy gets an id of its own, so that a search by id cannot confuse it with its source. The
    // tabs are copied with it.
    EXPECT_NE(copy->GetId(), group.GetId());
    EXPECT_EQ(static_cast<vcCadObjectGroup*>(copy.get())->CountTabs(), 8);

    group.AddObject(std::make_unique<vcCadMarker>("m", gePoint2{0, 0}, 5));
    EXPECT_FALSE(group.ContainsOnlyContours());
    // The marker sits exactly on the cursor, yet the group offers no snap point with default
    // options.
    EXPECT_FALSE(group.FindSnapPoint({0, 0}, 1.0, vcSnapOptions{}));
}

// ---- entity groups on real objects and the real selection -----------------------

namespace {
class TestLayers : public veLayerManager {
public:
    std::vector<vcCadObject*> objects;
    // Asking for -1 finds nothing, even if an object carries that number. For any other number the
    // first match in list order wins.
    veDesignObject* FindObjectById(std::int32_t id) const override {
        for (vcCadObject* o : objects)
            if (o->GetEntityNumber() == id && id != -1) return o;
        return nullptr;
    }
    veDesignObject* FindObject(const utUuid& id) const override {
        for (vcCadObject* o : objects)
            if (o->GetId() == id) return o;
        return nullptr;
    }
    int GetObjectCount() const override { return static_cast<int>(objects.size()); }
    // No sorted index is offered and its lookup answers null, so whatever is found through this
    // class comes from the linear searches above.
    bool BuildSortedObjectIndex() override { return false; }
    veDesignObject* FindInSortedObjectIndex(const utUuid&) const override { return nullptr; }
    void FreeSortedObjectIndex() override {}
};

class TestDocument : public vcDesignDocument {
public:
    vcSelectionList selection;
    TestLayers layers;
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
};
}  // namespace

TEST(vcEntityGroupIntegration, SelectsItsMembersAndHonoursAVeto) {
    TestDocument doc;
    // GetCadDoc returns this document from here on. It lives on the stack, so it has to be
    // withdrawn with ResetCurrent before the test ends.
    vcDesignDocument::SetCurrent(&doc);
    auto a = Box(0), b = Box(2), c = Box(4);
    // Plain pointers for lookup only; the unique_ptrs above keep the boxes alive.
    doc.layers.objects = {a.get(), b.get(), c.get()};
    Log log;
    RecordingMonitor m(&log);
    m.Attach(&doc.selection);
    m.refuse = b.get();

    veEntityGroup group;
    for (vcCadObject* o : doc.layers.objects) group.AddGuid(o->GetId());
    // The result counts the objects whose state really changed: three members, of which the
    // monitor refuses b, give 2.
    EXPECT_EQ(group.SetSelected(GetCadDoc(), true), 2);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(doc.selection.GetCount(), 2);
    // The refused b is tried again and refused again, so it adds nothing either.
    EXPECT_EQ(group.SetSelected(&doc, true), 0);  // already selected

    veEntityGroup fromSelection(&doc.selection, false);
    EXPECT_EQ(fromSelection.GetCount(), 2);
    // The ids are taken in selection order, a then c, so index 1 is c and the vetoed b does not
    // appear.
    EXPECT_EQ(fromSelection.GetGuidAt(1), c->GetId());

    // Again only real changes count; b was not selected and is left out of the 2.
    EXPECT_EQ(group.SetSelected(&doc, false), 2);
    EXPECT_TRUE(doc.selection.IsEmpty());
    doc.ClearSelection();
    vcDesignDocument::ResetCurrent();
    EXPECT_EQ(GetCadDoc(), nullptr);
}

}  // namespace unity_vcSelectionListTest
