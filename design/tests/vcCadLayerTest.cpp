#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arArchive.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcDesignTestSupport.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"

namespace unity_vcCadLayerTest {

namespace {

// An object that answers hits inside its box and can play a bitmap or a preview.
class BoxObject : public vcCadObject {
public:
    BoxObject(geBox2 box, bool bitmap = false, bool preview = false) : box_(box), bitmap_(bitmap), preview_(preview) {}
    bool HitTest(vcHitTestRequest& r) override {
        return r.cursor.x >= box_.MinX && r.cursor.x <= box_.MaxX && r.cursor.y >= box_.MinY && r.cursor.y <= box_.MaxY;
    }
    bool IsBitmap() const override { return bitmap_; }
    bool IsComponentPreview() const override { return preview_; }
    void UpdateCachedBounds() override { CachedBounds() = box_; }
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup*) override {
        ApplyDrawColour(view, layer);
    }

private:
    geBox2 box_;
    bool bitmap_, preview_;
};

BoxObject* Box(double x, double y, bool bitmap = false, bool preview = false) {
    return new BoxObject(geBox2{gePoint2{x, y}, gePoint2{x + 10, y + 10}}, bitmap, preview);
}

std::vector<std::string> Names(const vcCadLayerManager& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.GetCount(); ++i) out.push_back(m.GetLayerAt(i)->GetName());
    return out;
}

class Recorder : public vcCadLayerMonitor {
public:
    using vcCadLayerMonitor::vcCadLayerMonitor;
    void LayerAdded(vcCadLayer* l) override { events.push_back("added " + l->GetName()); }
    void LayerRemoved(vcCadLayer* l) override { events.push_back("removed " + l->GetName()); }
    void LayerChanged(vcCadLayer* l) override { events.push_back("changed " + l->GetName()); }
    void ActiveLayerChanged(vcCadLayer* l) override { events.push_back("active " + (l ? l->GetName() : "-")); }
    void LayersChanged() override { events.push_back("layers"); }
    std::vector<std::string> events;
};

}  // namespace

TEST(vcCadLayerManager, PlacingLayersAndChoosingTheActiveOne) {
    vcCadLayerManager m;
    m.AddLayer(new vcCadLayer("a"), -1);
    m.AddLayer(new vcCadLayer("b"), -1);
    auto* bitmap = new vcCadLayer("bmp");
    bitmap->SetBitmapLayer(true);
    ASSERT_TRUE(m.AddLayer(bitmap, -1));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"bmp", "a", "b"}));
    EXPECT_EQ(m.GetActiveLayer()->GetName(), "b");
    EXPECT_FALSE(m.AddLayer(bitmap, 0));  // already held
    EXPECT_FALSE(m.AddLayer(nullptr, 0));

    m.AddLayer(new vcCadLayer("first"), 0);
    m.AddLayer(new vcCadLayer("last"), 99);
    m.AddLayer(new vcCadLayer("third"), 2);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"first", "bmp", "third", "a", "b", "last"}));
    EXPECT_EQ(m.IndexOfLayer(m.LookupLayerByName("third")->GetId()), 2);
    EXPECT_EQ(m.CountUserLayers(), 5);
    EXPECT_EQ(m.GetUserLayerAt(1)->GetName(), "bmp");  // only system layers are skipped
    EXPECT_EQ(m.GetUserLayerAt(6), nullptr);

    // Names match without regard to case; the named getter never duplicates.
    EXPECT_EQ(m.LookupLayerByName("THIRD"), m.GetLayerAt(2));
    EXPECT_EQ(m.LookupLayerByName(""), nullptr);
    EXPECT_EQ(m.GetLayerWithName("Last"), m.GetLayerAt(5));
    EXPECT_EQ(m.GetCount(), 6);
    EXPECT_EQ(m.GetLayerWithName("new")->GetName(), "new");
    EXPECT_EQ(m.GetCount(), 7);

    // Removing the active layer chooses the first suitable one.
    vcCadLayer* active = m.GetActiveLayer();
    EXPECT_EQ(active->GetName(), "new");
    std::unique_ptr<vcCadLayer> removed(m.RemoveLayer(active));
    EXPECT_EQ(removed.get(), active);
    EXPECT_EQ(removed->GetOwner(), nullptr);
    EXPECT_EQ(m.GetActiveLayer()->GetName(), "first");
    EXPECT_EQ(m.RemoveLayer(removed.get()), nullptr);
}

// The manager keeps pointers to its own layers only: a removed layer, one of
// another manager or one never added cannot become active (its deletion would
// leave the manager pointing at freed memory), nor be listed twice, and a
// listed layer deleted as it is leaves the list and the active layer.
TEST(vcCadLayerManager, OnlyItsOwnLayersAreActiveAndADeletedLayerLeaves) {
    vcCadLayerManager m, other;
    vcCadLayer* kept = m.GetLayerWithName("kept");
    vcCadLayer* doomed = m.GetLayerWithName("doomed");
    vcCadLayer* foreign = other.GetLayerWithName("foreign");
    std::unique_ptr<vcCadLayer> removed(m.RemoveLayer(m.GetLayerWithName("removed")));
    auto loose = std::make_unique<vcCadLayer>("loose");
    ASSERT_TRUE(m.SetActiveLayer(kept));
    for (vcCadLayer* stranger : {removed.get(), loose.get(), foreign}) {
        SCOPED_TRACE(stranger->GetName());
        EXPECT_FALSE(m.SetActiveLayer(stranger));
        EXPECT_EQ(m.GetActiveLayer(), kept);
    }
    EXPECT_FALSE(m.AddLayer(foreign, -1));
    EXPECT_EQ(foreign->GetOwner(), &other);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"kept", "doomed"}));

    ASSERT_TRUE(m.SetActiveLayer(doomed));
    delete doomed;
    EXPECT_EQ(Names(m), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(m.GetActiveLayer(), kept);
    delete foreign;
    EXPECT_EQ(other.GetCount(), 0);
}

// HoldsObject answers from a list it keeps between changes: each change of
// what the layers list (an object added, removed, deleted, a layer removed or
// added back) is seen at the next question, and a group's member is not one of
// the layers' objects.
TEST(vcCadLayerManager, HoldsObjectFollowsEveryChangeOfTheLayers) {
    vcCadLayerManager m;
    vcCadLayer* a = m.GetLayerWithName("a");
    vcCadLayer* b = m.GetLayerWithName("b");
    auto* one = new vcCadContour(vcTest::Square(0, 0, 1));
    auto* two = new vcCadContour(vcTest::Square(5, 0, 1));
    auto group = std::make_unique<vcCadObjectGroup>();
    auto* member = new vcCadContour(vcTest::Square(9, 0, 1));
    group->AddObject(std::unique_ptr<vcCadObject>(member));
    vcCadObjectGroup* grouped = group.get();
    EXPECT_FALSE(m.HoldsObject(one));
    a->AddObject(one, false);
    EXPECT_TRUE(m.HoldsObject(one));
    EXPECT_FALSE(m.HoldsObject(two));
    b->AddObject(two, false);
    b->AddObject(group.release(), false);
    EXPECT_TRUE(m.HoldsObject(two) && m.HoldsObject(one) && m.HoldsObject(grouped));
    EXPECT_FALSE(m.HoldsObject(member));
    EXPECT_FALSE(m.HoldsObject(nullptr));
    std::unique_ptr<vcCadObject> out(a->RemoveObject(one));
    EXPECT_FALSE(m.HoldsObject(one));
    std::unique_ptr<vcCadLayer> removed(m.RemoveLayer(b));
    EXPECT_FALSE(m.HoldsObject(two));
    ASSERT_TRUE(m.AddLayer(removed.release(), -1));
    EXPECT_TRUE(m.HoldsObject(two));
    a->AddObject(out.release(), false);
    EXPECT_TRUE(m.HoldsObject(one));
    // A new object where a deleted one was is not taken for it.
    delete a->RemoveObject(one);
    auto* later = new vcCadContour(vcTest::Square(0, 0, 1));
    EXPECT_FALSE(m.HoldsObject(later));
    delete later;
}

// What HoldsObject lists is made again only when what the layers list may have
// changed: a script that selects each object as it makes or changes others
// (a clone a step, bounds moved) listed the whole design at every question
// while the design-wide change stamp moved (20,000 objects: 5 s, not 30 ms).
TEST(vcCadLayerManager, HoldsObjectListsAfreshOnlyWhenALayersListChanged) {
    vcCadLayerManager m;
    vcCadLayer* a = m.GetLayerWithName("a");
    auto* one = new vcCadContour(vcTest::Square(0, 0, 1));
    auto group = std::make_unique<vcCadObjectGroup>();
    group->AddObject(std::make_unique<vcCadContour>(vcTest::Square(9, 0, 1)));
    vcCadObjectGroup* grouped = group.get();
    a->AddObject(one, false);
    a->AddObject(group.release(), false);
    ASSERT_TRUE(m.HoldsObject(one));
    const std::uint64_t listed = m.GetHeldListings();
    const struct {
        const char* change;
        std::function<void()> make;
    } unrelated[] = {
        {"a listed object's bounds", [&] { one->InvalidateBounds(); }},
        {"an object made and deleted outside", [] { vcCadContour(vcTest::Square(0, 0, 2)).InvalidateBounds(); }},
        {"an owning list outside", [] { vcCadObjectList(true).AddTail(new vcCadContour(vcTest::Square(0, 0, 3))); }},
        {"a listed group's members",
         [&] { grouped->AddObject(std::make_unique<vcCadContour>(vcTest::Square(7, 0, 1))); }},
    };
    for (const auto& u : unrelated) {
        SCOPED_TRACE(u.change);
        u.make();
        EXPECT_TRUE(m.HoldsObject(one) && m.HoldsObject(grouped));
        EXPECT_EQ(m.GetHeldListings(), listed);
    }
    auto* two = new vcCadContour(vcTest::Square(5, 0, 1));
    a->AddObject(two, false);
    EXPECT_TRUE(m.HoldsObject(two));
    EXPECT_EQ(m.GetHeldListings(), listed + 1);
}

TEST(vcCadLayerManager, SystemLayersNeverBecomeActive) {
    vcCadLayerManager m;
    vcCadLayer* reserved = m.GetReservedLayer(true);
    ASSERT_NE(reserved, nullptr);
    EXPECT_TRUE(reserved->IsSystemLayer());
    EXPECT_EQ(UuidToText(reserved->GetId()), "85667243-1302-4a85-b3ac-c7bf39b332ec");
    EXPECT_EQ(reserved->GetName(), "Toolpath Previews");
    EXPECT_EQ(m.GetReservedLayer(false), reserved);

    auto* only = new vcCadLayer("only");
    m.AddLayer(only, -1);
    m.SetActiveLayer(reserved);
    EXPECT_EQ(m.GetActiveLayer(), only);

    // Removing the last ordinary layer leaves a new default layer active.
    std::unique_ptr<vcCadLayer> gone(m.RemoveLayer(only));
    vcCadLayer* active = m.GetActiveLayer();
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active, reserved);
    EXPECT_EQ(active->GetName(), "Layer 1");
    EXPECT_EQ(m.GetCount(), 2);
}

TEST(vcCadLayerManager, AnInvisibleOnlyLayerIsShownAndMadeActive) {
    vcCadLayerManager m;
    auto* hidden = new vcCadLayer("hidden");
    hidden->SetVisible(false);
    m.AddLayer(hidden, -1);  // an invisible layer does not become active on adding
    Recorder rec(&m);
    EXPECT_EQ(m.GetActiveLayer(), hidden);
    EXPECT_TRUE(hidden->IsVisible());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"changed hidden", "active hidden"}));
}

TEST(vcCadLayerManager, MovingLayersStepsOverSystemLayers) {
    vcCadLayerManager m;
    m.AddLayer(new vcCadLayer("a"), -1);
    m.GetReservedLayer(true);  // at the head
    m.AddLayer(new vcCadLayer("b"), -1);
    auto* sys = new vcCadLayer(vcTest::FixedId(0x40));
    sys->SetName("s");
    m.AddLayer(sys, 2);
    ASSERT_EQ(Names(m), (std::vector<std::string>{"Toolpath Previews", "a", "s", "b"}));
    vcCadLayer* b = m.LookupLayerByName("b");
    EXPECT_TRUE(m.MoveLayerBackward(b));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Toolpath Previews", "b", "a", "s"}));
    EXPECT_FALSE(m.MoveLayerBackward(b));  // only a system layer ahead
    EXPECT_FALSE(m.MoveLayerForward(sys));
    EXPECT_TRUE(m.MoveLayerForward(b));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Toolpath Previews", "a", "b", "s"}));
    EXPECT_FALSE(m.MoveLayerForward(b));
}

TEST(vcCadLayerManager, HitsTakeTheTopmostEditableLayerAndTheBitmapLayerLast) {
    vcCadLayerManager m;
    auto* lower = new vcCadLayer("lower");
    auto* upper = new vcCadLayer("upper");
    m.AddLayer(lower, -1);
    m.AddLayer(upper, -1);
    vcCadLayer* bitmaps = m.GetBitmapLayer();
    EXPECT_EQ(m.GetLayerAt(0), bitmaps);
    BoxObject* low = Box(0, 0);
    BoxObject* high = Box(0, 0);
    BoxObject* image = Box(0, 0, true);
    BoxObject* otherSheet = Box(50, 0);
    lower->AddObject(low, true);
    upper->AddObject(high, true);
    bitmaps->AddObject(image, true);
    upper->AddObject(otherSheet, false);
    otherSheet->SetSheetIndex(1);
    BoxObject* below = Box(50, 0);
    lower->AddObject(below, true);

    struct Case {
        const char* what;
        bool upperLocked, upperVisible, lowerVisible;
        double x;
        bool hit;
    } cases[] = {
        {"topmost layer first", false, true, true, 5, true},
        {"locked and hidden layers skipped, bitmap still found", true, true, false, 5, true},
        {"objects of other sheets never found", false, true, false, 55, false},
        {"lower layer under another sheet's object", false, true, true, 55, true},
        {"nothing there", false, true, true, 200, false},
    };
    for (const Case& c : cases) {
        upper->SetLocked(c.upperLocked);
        upper->SetVisible(c.upperVisible);
        lower->SetVisible(c.lowerVisible);
        vcHitTestRequest r(gePoint2{c.x, 5}, 0.1, 0);
        EXPECT_EQ(m.HitTestEditableLayers(r), c.hit) << c.what;
    }
    // Which object answers: hide objects one at a time from the top.
    upper->SetLocked(false);
    upper->SetVisible(true);
    lower->SetVisible(true);
    vcHitTestRequest r(gePoint2{5, 5}, 0.1, 0);
    high->SetFlag(vcCadObject::kVisible, false);
    low->SetFlag(vcCadObject::kVisible, false);
    EXPECT_TRUE(m.HitTestEditableLayers(r));  // only the bitmap is left
    image->SetFlag(vcCadObject::kVisible, false);
    EXPECT_FALSE(m.HitTestEditableLayers(r));
    bitmaps->SetLocked(true);
    image->SetFlag(vcCadObject::kVisible, true);
    EXPECT_FALSE(m.HitTestEditableLayers(r));
}

TEST(vcCadLayer, ComponentPreviewsKeepTogetherInOneBlock) {
    vcCadLayer layer("l");
    BoxObject* a = Box(0, 0);
    BoxObject* p1 = Box(0, 0, false, true);
    BoxObject* b = Box(0, 0);
    BoxObject* p2 = Box(0, 0, false, true);
    layer.AddObject(a, false);
    layer.AddObject(p1, false);  // no preview yet: to the head
    layer.AddObject(b, false);
    layer.AddObject(p2, false);  // after the last preview
    std::vector<vcCadObject*> order;
    layer.GetObjects().ForEach([&](vcCadObject* o) { order.push_back(o); });
    EXPECT_EQ(order, (std::vector<vcCadObject*>{p1, p2, a, b}));
    EXPECT_TRUE(layer.ReorderObject(b, true));   // right after the previews
    EXPECT_TRUE(layer.ReorderObject(p2, true));  // before the first preview
    order.clear();
    layer.GetObjects().ForEach([&](vcCadObject* o) { order.push_back(o); });
    EXPECT_EQ(order, (std::vector<vcCadObject*>{p2, p1, b, a}));
    EXPECT_EQ(a->GetLayerId(), layer.GetId());
    EXPECT_EQ(p2->GetLayerId(), layer.GetId());
}

TEST(vcCadLayerManager, ObjectsAcrossLayersAndTheSortedIndex) {
    vcCadLayerManager m;
    auto* l1 = new vcCadLayer("one");
    auto* l2 = new vcCadLayer("two");
    m.AddLayer(l1, -1);
    m.AddLayer(l2, -1);
    std::vector<vcCadObject*> all;
    for (int i = 0; i < 101; ++i) {
        BoxObject* o = Box(i, 0);
        o->SetEntityNumber(i == 7 ? 70 : -1);
        (i % 2 ? l1 : l2)->AddObject(o, true);
        all.push_back(o);
    }
    // Two ids differing only in the last byte.
    utUuid a = vcTest::FixedId(1), b = vcTest::FixedId(1);
    b.bytes[15] ^= 1;
    all[0]->SetId(a);
    all[1]->SetId(b);
    EXPECT_EQ(m.GetObjectCount(), 101);
    const veLayerManager& services = m;
    EXPECT_EQ(services.FindObjectById(70), all[7]);
    EXPECT_EQ(services.FindObjectById(-1), nullptr);

    ASSERT_TRUE(m.BuildSortedObjectIndex());
    EXPECT_EQ(m.GetSortedIndexCount(), 101);
    for (vcCadObject* o : all) EXPECT_EQ(m.FindInSortedObjectIndex(o->GetId()), o);
    EXPECT_EQ(m.FindInSortedObjectIndex(a), all[0]);
    EXPECT_EQ(m.FindInSortedObjectIndex(b), all[1]);
    utUuid absent = vcTest::FixedId(0xF0);
    EXPECT_EQ(m.FindInSortedObjectIndex(absent), nullptr);
    EXPECT_LE(m.GetLastProbeCount(), 7);  // ceil(log2(102))
    m.FreeSortedObjectIndex();
    EXPECT_EQ(m.FindInSortedObjectIndex(a), nullptr);

    // Removing by ids keeps the order of the ids; unknown ids are skipped.
    auto removed = m.RemoveObjectsWithIds({b, absent, a});
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->GetCount(), 2);
    EXPECT_EQ(removed->GetHead(), all[1]);
    EXPECT_EQ(m.GetObjectCount(), 99);
    EXPECT_EQ(m.RemoveObjectsWithIds({absent}), nullptr);
    // Putting them back into their own layers.
    EXPECT_TRUE(m.AddObjects(removed.get(), true, true));
    EXPECT_TRUE(removed->IsEmpty());
    EXPECT_EQ(l1->FindObjectDeep(b), all[1]);
    EXPECT_EQ(l2->FindObjectDeep(a), all[0]);
    vcCadObjectList referring(false);
    referring.AddTail(all[3]);
    EXPECT_FALSE(m.AddObjects(&referring, true, true));  // would own objects twice
}

TEST(vcCadLayerManager, EmptyIndexFindsNothing) {
    vcCadLayerManager m;
    ASSERT_TRUE(m.BuildSortedObjectIndex());
    EXPECT_EQ(m.GetSortedIndexCount(), 0);
    EXPECT_EQ(m.FindInSortedObjectIndex(vcTest::FixedId(3)), nullptr);
}

TEST(vcCadLayerMonitor, NotificationsAttachingAndDeletingThroughTheBase) {
    std::unique_ptr<vcCadLayerMonitor> early = std::make_unique<Recorder>();
    auto* rec = static_cast<Recorder*>(early.get());
    {
        vcCadLayerManager m;
        vcCadLayerMonitor::AttachAllMonitors(&m);
        EXPECT_EQ(rec->GetManager(), &m);
        auto* l = new vcCadLayer("a");
        m.AddLayer(l, -1);
        l->SetName("b");
        l->SetColour(2.0, 0.5, -1.0);
        EXPECT_EQ(l->GetColour(), 0x00007FFFu);
        l->SetLocked(true);  // a lock set anywhere shows in every layer window
        EXPECT_EQ(rec->events, (std::vector<std::string>{"layers", "added a", "layers", "active a", "changed b",
                                                          "changed b", "changed b"}));
    }
    EXPECT_EQ(rec->GetManager(), nullptr);  // the manager detached it
    const std::size_t listed = vcCadLayerMonitor::GetMonitorListSize();
    early.reset();  // a derived monitor deleted through the base
    EXPECT_EQ(vcCadLayerMonitor::GetMonitorListSize(), listed - 1);
}

// Many changes in a batch reach the monitors as one: the added and removed
// layers at once (a removed layer may be deleted before the end), the rest
// (changed, layers changed, active layer) folded into one LayersChanged and one
// ActiveLayerChanged when the outermost batch ends.
TEST(vcCadLayerManager, ABatchTellsItsChangesOnceWhenTheOutermostEnds) {
    vcCadLayerManager m;
    Recorder rec(&m);
    {
        const vcCadLayerManager::Batch outer(&m);
        {
            const vcCadLayerManager::Batch inner(&m);
            auto* a = new vcCadLayer("a");
            m.AddLayer(a, -1);
            m.AddLayer(new vcCadLayer("b"), -1);
            a->SetLocked(true);
            delete m.RemoveLayer(a);
            m.SetActiveSheet(0);  // no change: nothing held for it
        }
        EXPECT_EQ(rec.events, (std::vector<std::string>{"added a", "added b", "removed a"})) << "the inner end";
        EXPECT_TRUE(m.IsInBatch());
    }
    EXPECT_FALSE(m.IsInBatch());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"added a", "added b", "removed a", "layers", "active b"}));

    // Nothing held, nothing told; a changed layer alone is told as the layers.
    rec.events.clear();
    { const vcCadLayerManager::Batch nothing(&m); }
    EXPECT_TRUE(rec.events.empty());
    {
        const vcCadLayerManager::Batch batch(&m);
        m.GetLayerAt(0)->SetColour(1.0, 0.0, 0.0);
    }
    EXPECT_EQ(rec.events, (std::vector<std::string>{"layers"}));

    // A batch that outlives its manager, and one of none, end quietly.
    auto gone = std::make_unique<vcCadLayerManager>();
    auto held = std::make_unique<vcCadLayerManager::Batch>(gone.get());
    gone->AddLayer(new vcCadLayer("c"), -1);
    gone.reset();
    held.reset();
    const vcCadLayerManager::Batch none(nullptr);
}

// Every layer handed over in order, the manager left without an active layer
// and without making a default one (removing them one by one made a default
// layer each time only the system layers were left).
TEST(vcCadLayerManager, TakeAllLayersHandsThemOverInOrderAndMakesNone) {
    vcCadLayerManager m;
    m.GetReservedLayer(true);
    m.AddLayer(new vcCadLayer("a"), -1);
    m.AddLayer(new vcCadLayer("b"), -1);
    Recorder rec(&m);
    std::vector<std::unique_ptr<vcCadLayer>> taken = m.TakeAllLayers();
    EXPECT_EQ(m.GetCount(), 0);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(taken[0]->IsSystemLayer());
    EXPECT_EQ(taken[1]->GetName(), "a");
    EXPECT_EQ(taken[2]->GetOwner(), nullptr);
    EXPECT_EQ(m.LookupLayerByName("a"), nullptr);
    EXPECT_EQ(rec.events.size(), 5u);
    EXPECT_EQ(rec.events.back(), "active -");
    // Theirs to give to another manager.
    vcCadLayerManager other;
    for (auto& l : taken)
        if (other.AddLayer(l.get(), -1)) l.release();
    EXPECT_EQ(other.GetCount(), 3);
    EXPECT_EQ(other.LookupLayerByName("B"), other.GetLayerAt(2));
}

namespace {
// A layer's record after its class tag.
std::vector<std::uint8_t> LayerRecord(const std::vector<std::uint8_t>& bytes) {
    const std::size_t at = vcTest::FindClassTag(bytes, "vcCadLayer") + 6 + 10;
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()};
}
}  // namespace

// The tables by name and by id answer as a walk of the list does (by name the
// first, by id the last), whatever the layers went through: added anywhere,
// removed, moved, renamed, read over while listed, with names shared and
// differing only in letter case, and ids shared as a damaged file shares them.
// A fixed-seed random sequence, checked after every step against the walks.
TEST(vcCadLayerManager, LookupByNameAndByIdAnswerAsAWalkOfTheListAfterEveryChange) {
    vcCadLayerManager m;
    const std::vector<utUuid> sharedIds = {vcTest::FixedId(0x10), vcTest::FixedId(0x20)};
    std::vector<std::vector<std::uint8_t>> records;  // a layer of each shared id, as stored
    for (const utUuid& id : sharedIds) {
        vcCadLayer stored(id);
        stored.SetName("stored");
        records.push_back(LayerRecord(vcTest::Write(&stored)));
    }
    auto walkById = [&m](const utUuid& id) -> vcCadLayer* {
        for (int i = m.GetCount(); i-- > 0;)
            if (m.GetLayerAt(i)->GetId() == id) return m.GetLayerAt(i);
        return nullptr;
    };
    const std::vector<std::string> names = {"a", "A", "b", "cuts", "CUTS", "Cuts", "d", ""};
    auto walk = [&m](const std::string& name) -> vcCadLayer* {
        if (name.empty()) return nullptr;
        for (int i = 0; i < m.GetCount(); ++i)
            if (LayerNamesEqual(m.GetLayerAt(i)->GetName(), name)) return m.GetLayerAt(i);
        return nullptr;
    };
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        const std::string& name = names[next(static_cast<std::uint32_t>(names.size()))];
        const int count = m.GetCount();
        vcCadLayer* some = count > 0 ? m.GetLayerAt(static_cast<int>(next(static_cast<std::uint32_t>(count)))) : nullptr;
        switch (next(9)) {
            case 0: m.AddLayer(new vcCadLayer(name), -1); break;
            case 1: m.AddLayer(new vcCadLayer(name), static_cast<int>(next(static_cast<std::uint32_t>(count + 1)))); break;
            case 2: {
                auto* special = new vcCadLayer(name);
                special->SetBitmapLayer(true);
                m.AddLayer(special, -1);
                break;
            }
            case 3: if (some) delete m.RemoveLayer(some); break;
            case 4: if (some) m.MoveLayerBackward(some); break;
            case 5: if (some) m.MoveLayerForward(some); break;
            case 6: if (some) some->SetName(name); break;
            case 7:
                m.AddLayer(new vcCadLayer(sharedIds[next(2)]), static_cast<int>(next(static_cast<std::uint32_t>(count + 1))));
                break;
            case 8:
                if (some) {
                    // Its id and name as the record has them, while listed.
                    arArchive ar{std::span<const std::uint8_t>(records[next(2)])};
                    some->Serialize(ar);
                }
                break;
        }
        if (count > 40) delete m.RemoveLayer(m.GetLayerAt(0));
        for (const std::string& asked : names)
            ASSERT_EQ(m.LookupLayerByName(asked), walk(asked)) << "step " << step << ", asked \"" << asked << '"';
        for (const utUuid& id : sharedIds) ASSERT_EQ(m.GetLayerWithId(id), walkById(id)) << "step " << step;
        for (int i = 0; i < m.GetCount(); ++i) {
            const utUuid& id = m.GetLayerAt(i)->GetId();
            ASSERT_EQ(m.GetLayerWithId(id), walkById(id)) << "step " << step << ", layer " << i;
        }
        // The lookup or a new layer at the tail, found the same way next time.
        vcCadLayer* got = m.GetLayerWithName(name.empty() ? "d" : name);
        ASSERT_EQ(got, walk(name.empty() ? "d" : name)) << "step " << step;
    }
}

// Objects unlinked from their layers in one walk of each: in the order asked,
// each once, whatever order the layers list them; what no layer of the manager
// lists (a group's member, another manager's, null) is left where it is.
TEST(vcCadLayerManager, RemoveObjectsUnlinksWhatTheLayersListInTheOrderAsked) {
    vcCadLayerManager m;
    auto* a = new vcCadLayer("a");
    auto* b = new vcCadLayer("b");
    m.AddLayer(a, -1);
    m.AddLayer(b, -1);
    std::vector<vcCadObject*> onA, onB;
    for (int i = 0; i < 5; ++i) {
        onA.push_back(Box(i, 0));
        a->AddObject(onA.back(), true);
        onB.push_back(Box(i, 20));
        b->AddObject(onB.back(), true);
    }
    auto group = std::make_unique<vcCadObjectGroup>();
    vcCadObject* member = Box(0, 40);
    group->AddObject(std::unique_ptr<vcCadObject>(member));
    a->AddObject(group.release(), true);
    vcCadLayerManager other;
    auto* elsewhere = new vcCadLayer("c");
    other.AddLayer(elsewhere, -1);
    vcCadObject* theirs = Box(0, 60);
    elsewhere->AddObject(theirs, true);

    const std::vector<vcCadObject*> asked = {onA[4], onB[0], member, onA[1], nullptr, theirs, onA[4], onB[3], onA[0]};
    const std::vector<vcCadObject*> removed = m.RemoveObjects(asked);
    EXPECT_EQ(removed, (std::vector<vcCadObject*>{onA[4], onB[0], onA[1], onB[3], onA[0]}));
    EXPECT_EQ(a->GetCount(), 3);  // onA[2], onA[3] and the group
    EXPECT_EQ(a->GetObjects().GetHead(), onA[2]);
    EXPECT_EQ(b->GetCount(), 3);
    EXPECT_EQ(b->GetObjects().GetHead(), onB[1]);
    EXPECT_EQ(elsewhere->GetCount(), 1);
    EXPECT_FALSE(m.HoldsObject(onA[4]));
    for (vcCadObject* o : removed) delete o;
    EXPECT_TRUE(m.RemoveObjects({}).empty());
}

TEST(vcCadObject, LayerColourWhenTheObjectFollowsItsLayer) {
    vcCadLayerManager m;
    auto* layer = new vcCadLayer("l");
    m.AddLayer(layer, -1);
    layer->SetColour(0x00123456);

    BoxObject* follows = Box(0, 0);
    BoxObject* own = Box(0, 0);
    own->SetAttributeFlag(vcCadObject::kUseLayerColour, false);
    own->SetColour(0x00ABCDEF);
    layer->AddObject(follows, true);
    layer->AddObject(own, true);
    vcRecordingView view;
    layer->DrawObjects(&view, false);
    EXPECT_EQ(view.colours, (std::vector<std::uint32_t>{0x00123456, 0x00ABCDEF}));
    own->SetSelected(true);
    vcRecordingView selected;
    layer->DrawObjects(&selected, true);
    EXPECT_EQ(selected.colours, (std::vector<std::uint32_t>{0x0000FF}));
}

TEST(vcCadLayerStore, VersionFourRecordByHandAndOlderVersions) {
    vcCadLayer layer(vcTest::FixedId(0x10));
    layer.SetName("A");
    layer.SetColour(0x00010203u);
    layer.SetLocked(true);
    layer.SetSnapEnabled(false);
    layer.SetVisible(false);
    layer.SetBitmapLayer(true);
    const std::vector<std::uint8_t> bytes = vcTest::Write(&layer);
    std::vector<std::uint8_t> expected = {4, 0, 0, 0};
    for (int i = 0; i < 16; ++i) expected.push_back(static_cast<std::uint8_t>(0x10 + i));
    for (int b : {0xFF, 0xFE, 0xFF, 0x01, 0x41, 0}) expected.push_back(static_cast<std::uint8_t>(b));
    for (int b : {3, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1}) expected.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(LayerRecord(bytes), expected);

    auto back = vcTest::Read<vcCadLayer>(bytes);
    EXPECT_EQ(back->GetName(), "A");
    EXPECT_TRUE(back->IsLocked() && back->IsBitmapLayer() && back->IsSystemLayer());
    EXPECT_FALSE(back->IsVisible() || back->IsSnapEnabled());

    // Version 1: no visible, bitmap or system flag; those take their defaults.
    std::vector<std::uint8_t> v1(bytes.begin(), bytes.end() - 3);
    vcTest::PatchU32(v1, vcTest::FindClassTag(v1, "vcCadLayer") + 16, 1);
    auto old = vcTest::Read<vcCadLayer>(v1);
    EXPECT_TRUE(old->IsVisible());
    EXPECT_FALSE(old->IsBitmapLayer() || old->IsSystemLayer());

    std::vector<std::uint8_t> v5 = bytes;
    vcTest::PatchU32(v5, vcTest::FindClassTag(v5, "vcCadLayer") + 16, 5);
    EXPECT_EQ(vcTest::ReadError<vcCadLayer>(v5), "vcCadLayer::Serialize - wrong version");
}

TEST(vcCadLayerStore, ManagerRoundTripWithObjectsAndSheets) {
    vcCadLayerManager m;
    auto* l1 = new vcCadLayer("one");
    auto* l2 = new vcCadLayer("two");
    m.AddLayer(l1, -1);
    m.AddLayer(l2, -1);
    auto contour = std::make_unique<vcCadContour>(vcTest::Square(0, 0, 5));
    const utUuid contourId = contour->GetId();
    l2->AddObject(contour.release(), true);
    m.SetupSheets(3, geBox2{gePoint2{0, 0}, gePoint2{100, 50}}, false);
    const std::vector<std::uint8_t> bytes = vcTest::Write(&m);

    auto back = vcTest::Read<vcCadLayerManager>(bytes);
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(Names(*back), (std::vector<std::string>{"one", "two"}));
    vcCadObject* found = back->FindObject(contourId);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetLayerId(), back->GetLayerAt(1)->GetId());
    EXPECT_EQ(back->GetSheetCount(), 3u);
    EXPECT_EQ(back->GetSheetManager().GetWidth(), 100.0);
    EXPECT_EQ(back->GetSheetManager().GetSheet(2)->GetPlacement(), m.GetSheetManager().GetSheet(2)->GetPlacement());

    std::vector<std::uint8_t> v3 = bytes;
    vcTest::PatchU32(v3, vcTest::FindClassTag(v3, "vcCadLayerManager") + 6 + 17, 3);
    EXPECT_EQ(vcTest::ReadError<vcCadLayerManager>(v3), "vcCadLayerManager::Serialize - wrong version");
    // A layer count far beyond the bytes is refused before anything is made.
    std::vector<std::uint8_t> huge = bytes;
    vcTest::PatchU32(huge, vcTest::FindClassTag(huge, "vcCadLayerManager") + 6 + 17 + 4, 0x7FFFFFFF);
    EXPECT_FALSE(vcTest::ReadError<vcCadLayerManager>(huge).empty());
}

TEST(vcCadSheet, LayoutOfPreviewCells) {
    vcCadSheetManager sheets(100, 50);
    sheets.SetLayout(gePoint2{0, 0}, 100, 50, 0);
    auto offset = [&](std::uint32_t i) {
        const geMatrix3& p = sheets.GetSheet(i)->GetPlacement();
        return gePoint2{p[0].z, p[1].z};
    };
    EXPECT_EQ(offset(0), (gePoint2{105, 0}));
    EXPECT_EQ(sheets.GetSheet(0)->GetLabelPosition(), (gePoint2{155, -2.5}));
    sheets.SetSheetCount(3);  // two previews above the job area: two columns
    EXPECT_EQ(offset(1), (gePoint2{0, 55}));
    EXPECT_EQ(offset(2), (gePoint2{105, 55}));
    sheets.SetSheetCount(5);  // 2 x 2
    EXPECT_EQ(offset(3), (gePoint2{0, 110}));
    EXPECT_EQ(offset(4), (gePoint2{105, 110}));
    EXPECT_EQ(sheets.SheetAtPoint(gePoint2{150, 10}, true), 0);
    EXPECT_EQ(sheets.SheetAtPoint(gePoint2{150, 10}, false), -1);
    EXPECT_EQ(sheets.SheetAtPoint(gePoint2{105, 10}, true), -1);  // on the edge: not inside
    EXPECT_FALSE(sheets.SetSheetCount(0));

    // A sheet whose index is not below the count is laid out alone instead of
    // dividing by an empty column count.
    vcCadSheet stray(3);
    stray.UpdateLayout(gePoint2{0, 0}, 100, 50, 0, 2);
    EXPECT_EQ(stray.GetPlacement()[0].z, 0.0);
    EXPECT_EQ(stray.GetPlacement()[1].z, 165.0);
}

TEST(vcCadSheetStore, SheetsReadWithIndexesOutsideTheListTakeTheirPlace) {
    vcCadSheetManager sheets(100, 50);
    sheets.SetSheetCount(2);
    std::vector<std::uint8_t> bytes = vcTest::Write(&sheets);
    // The second sheet claims index 9.
    const std::uint8_t record[] = {2, 0, 0, 0, 1, 0, 0, 0};  // version 2, index 1
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(record), std::end(record));
    ASSERT_NE(at, bytes.end());
    vcTest::PatchU32(bytes, static_cast<std::size_t>(at - bytes.begin()) + 4, 9);
    auto back = vcTest::Read<vcCadSheetManager>(bytes);
    ASSERT_EQ(back->GetSheetCount(), 2u);
    EXPECT_EQ(back->GetSheet(1)->GetIndex(), 1);
    back->SetLayout(gePoint2{0, 0}, 100, 50, 0);
    EXPECT_EQ(back->GetSheet(1)->GetPlacement()[1].z, 55.0);
}

TEST(vcCadLayerManager, ObjectsOnOtherSheetsGoToTheCallersList) {
    vcCadLayerManager m;
    auto* l = new vcCadLayer("l");
    m.AddLayer(l, -1);
    m.SetupSheets(2, geBox2{gePoint2{0, 0}, gePoint2{10, 10}}, false);
    BoxObject* first = Box(0, 0);
    BoxObject* second = Box(0, 0);
    l->AddObject(first, true);
    ASSERT_TRUE(m.SetActiveSheet(1));
    EXPECT_FALSE(m.SetActiveSheet(2));
    l->AddObject(second, true);
    EXPECT_EQ(second->GetSheetIndex(), 1);
    EXPECT_TRUE(m.HasObjectsOnOtherSheets());
    vcCadObjectList removed(true);
    EXPECT_TRUE(m.SetupSheets(1, geBox2{}, true, &removed));
    EXPECT_EQ(removed.GetCount(), 1);
    EXPECT_EQ(removed.GetHead(), second);
    EXPECT_EQ(m.GetActiveSheet(), 0u);
    EXPECT_FALSE(m.HasObjectsOnOtherSheets());
}

namespace {
vdSpan* SpanAt(vcCadContour& c, int index) {
    auto p = c.GetContour()->GetHeadPosition();
    vdSpan* s = nullptr;
    for (int i = 0; i <= index; ++i) s = c.GetContour()->GetNext(p);
    return s;
}
}  // namespace

TEST(vcCadContour, BreakAtSpanSplitsIntoTheObjectsLayer) {
    vcCadLayerManager m;
    auto* home = new vcCadLayer("home");
    auto* other = new vcCadLayer("other");
    m.AddLayer(home, -1);
    m.AddLayer(other, -1);  // active
    auto* c = new vcCadContour(vcTest::Open({{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    c->SetColour(0x00FF00);
    home->AddObject(c, true);

    // Breaking at the second span keeps it with the part split off.
    vcCadContour* piece = c->BreakAtSpan(SpanAt(*c, 1), true, &m);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(c->GetSpanCount(), 1);
    EXPECT_EQ(piece->GetSpanCount(), 2);
    EXPECT_EQ(piece->GetColour(), 0x00FF00u);
    EXPECT_EQ(piece->GetLayerId(), home->GetId());
    EXPECT_EQ(home->GetCount(), 2);
    EXPECT_NE(piece->GetId(), c->GetId());
    // The first span of an open contour is dropped without a new object.
    EXPECT_EQ(piece->BreakAtSpan(SpanAt(*piece, 0), false, &m), nullptr);
    EXPECT_EQ(piece->GetSpanCount(), 1);
    EXPECT_EQ(home->GetCount(), 2);

    // A closed contour is opened at the span, which is dropped.
    auto* sq = new vcCadContour(vcTest::Square(0, 0, 10));
    home->AddObject(sq, true);
    EXPECT_EQ(sq->BreakAtSpan(SpanAt(*sq, 2), false, &m), nullptr);
    EXPECT_FALSE(sq->IsClosed());
    EXPECT_EQ(sq->GetSpanCount(), 3);
    EXPECT_EQ(sq->GetContour()->GetFirstSpan()->StartPoint2D(), (gePoint2{0, 10}));
}

TEST(vcCadObjectGroup, UngroupToLayerFlattensAndCollects) {
    vcCadLayerManager m;
    auto* target = new vcCadLayer("target");
    auto* own = new vcCadLayer("own");
    m.AddLayer(own, -1);
    m.AddLayer(target, -1);
    auto inner = std::make_unique<vcCadObjectGroup>();
    std::unique_ptr<vcCadObject> deep = std::make_unique<vcCadContour>(vcTest::Square(0, 0, 1));
    deep->SetLayerId(own->GetId());
    vcCadObject* deepRaw = deep.get();
    inner->AddObject(deep);
    auto group = std::make_unique<vcCadObjectGroup>();
    std::unique_ptr<vcCadObject> flat = std::make_unique<vcCadContour>(vcTest::Square(5, 0, 1));
    vcCadObject* flatRaw = flat.get();
    group->AddObject(flat);
    std::unique_ptr<vcCadObject> innerObj = std::move(inner);
    group->AddObject(innerObj);

    Recorder rec(&m);
    vcCadObjectList released(false);
    ASSERT_TRUE(group->UngroupToLayer(target, true, true, &released));
    EXPECT_EQ(group->GetCount(), 0);
    EXPECT_EQ(target->GetCount(), 1);
    EXPECT_EQ(own->GetCount(), 1);
    EXPECT_EQ(own->GetObjects().GetHead(), deepRaw);
    EXPECT_EQ(target->GetObjects().GetHead(), flatRaw);
    EXPECT_EQ(released.GetCount(), 2);
    EXPECT_EQ(rec.events.front(), "changed target");
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "changed own"), 1);
}

}  // namespace unity_vcCadLayerTest
