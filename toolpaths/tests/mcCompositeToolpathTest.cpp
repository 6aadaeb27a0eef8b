// Composite toolpaths: chained homes, the empty composite, nested output with
// per-level resume, flattening, the nesting limit and the stored form.
#include "mcCompositeToolpath.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cfloat>
#include <cmath>

#include "../../geometry/tests/q3dRecordingView.h"
#include "arArchive.h"
#include "mcDrillingToolpath.h"
#include "mcSequencingData.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"

namespace unity_mcCompositeToolpathTest {

using namespace mctest;
using tp::testing::StoreBytes;

namespace {

// Builds small trees of drilling toolpaths that share one tool shape and one set of position data,
// so differences between children come from their X and their place in the tree.
class CompositeTest : public ::testing::Test {
protected:
    mcTestJob job;
    mcToolpathPosData pos;

    // Two holes in a column, at Y 10 and Y 30, both down to Z -5. Only X varies, so every drill
    // made here has the same depth and number of holes, and X tells the children apart.
    std::unique_ptr<mcToolpath> Drill(const std::string& name, double x) {
        return std::make_unique<mcDrillingToolpath>(name, EndMill(),
                                                    std::vector<gePoint3>{gePoint3(x, 10, -5), gePoint3(x, 30, -5)},
                                                    pos, 0.0, 0.0, 2.0, nullptr);
    }
    std::unique_ptr<mcCompositeToolpath> Composite(const std::string& name) {
        return std::make_unique<mcCompositeToolpath>(name, EndMill(), pos, nullptr);
    }
    // [A, C1[B, C2[D]], E]
    std::unique_ptr<mcCompositeToolpath> Tree() {
        // Built from the inside out, because each composite is moved into its parent and its local
        // pointer is empty afterwards.
        auto c2 = Composite("C2");
        c2->AddToolpath(Drill("D", 40));
        auto c1 = Composite("C1");
        c1->AddToolpath(Drill("B", 30));
        c1->AddToolpath(std::unique_ptr<mcToolpath>(std::move(c2)));
        auto top = Composite("top");
        top->AddToolpath(Drill("A", 20));
        top->AddToolpath(std::unique_ptr<mcToolpath>(std::move(c1)));
        top->AddToolpath(Drill("E", 50));
        return top;
    }
    // Lists direct children only; a nested composite appears under its own name, not through its
    // leaves.
    static std::vector<std::string> Names(const mcCompositeToolpath& c) {
        std::vector<std::string> n;
        for (std::size_t i = 0; i < c.GetChildCount(); ++i) n.push_back(c.GetChild(i)->GetName());
        return n;
    }
};

// Compares exactly and without tolerance, and leaves out the fourth member of the point.
bool SamePoint(const mcMovePoint& a, const mcMovePoint& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

TEST_F(CompositeTest, ChildrenChainHomes) {
    auto c = Composite("C");
    for (double x : {10.0, 50.0, 90.0}) ASSERT_TRUE(c->AddToolpath(Drill("d", x)));
    // Starts at 1, as the first child has no predecessor whose end could be its home.
    for (std::size_t i = 1; i < 3; ++i) {
        const mcMovePoint home{c->GetChild(i)->GetPosData().HomeX, c->GetChild(i)->GetPosData().HomeY,
                               c->GetChild(i)->GetPosData().HomeZ, 0};
        EXPECT_TRUE(SamePoint(home, c->GetChild(i - 1)->GetEndPosition())) << i;
    }
    // Seen from outside the composite acts as one toolpath: it starts cutting where its first
    // child does and ends where its last child ends.
    EXPECT_TRUE(SamePoint(c->GetFirstCutPosition(), c->GetChild(0)->GetFirstCutPosition()));
    EXPECT_TRUE(SamePoint(c->GetEndPosition(), c->GetChild(2)->GetEndPosition()));
    mcMoveStatistics sum, one;
    c->GetMoveStatistics(sum);
    c->GetChild(0)->GetMoveStatistics(one);
    // The drills differ only in X, so three of them plunge three times as far as one.
    EXPECT_NEAR(sum.PlungeLength, 3 * one.PlungeLength, 1e-9);
}

// The box grows with each child added after it was asked for, and it equals the
// box worked out afresh from every child, as do the statistics.
TEST_F(CompositeTest, BoxAndStatisticsFollowTheChildrenAdded) {
    auto c = Composite("C");
    ASSERT_TRUE(c->AddToolpath(Drill("a", 10)));
    // Asking for the box now is part of the test: the children added later have to extend a box
    // that has already been worked out. The cached statistics are asked for early for the same
    // reason.
    const geBox3 first = c->GetBoundingBox();
    ASSERT_FALSE(first.IsInvalid());
    EXPECT_NEAR(c->GetCachedMoveStatistics().PlungeLength, c->GetChild(0)->GetCachedMoveStatistics().PlungeLength, 1e-9);
    // One child on each side of X 10, so both ends of the box have to move.
    for (double x : {-40.0, 90.0}) ASSERT_TRUE(c->AddToolpath(Drill("d", x)));
    const geBox3 kept = c->GetBoundingBox();
    EXPECT_LT(kept.MinX, -39.0);
    EXPECT_GT(kept.MaxX, 89.0);
    // Drops the kept box, so that the next call works it out from the children again.
    c->InvalidateBoundingBox();
    const geBox3 fresh = c->GetBoundingBox();
    // Exact equality on all six sides: growing the box child by child must give the very numbers
    // of a full calculation.
    for (auto [a, b] : {std::pair{kept.MinX, fresh.MinX}, {kept.MaxX, fresh.MaxX}, {kept.MinY, fresh.MinY},
                        {kept.MaxY, fresh.MaxY}, {kept.MinZ, fresh.MinZ}, {kept.MaxZ, fresh.MaxZ}})
        EXPECT_EQ(a, b);
    EXPECT_NEAR(c->GetCachedMoveStatistics().PlungeLength, 3 * c->GetChild(0)->GetCachedMoveStatistics().PlungeLength, 1e-9);
}

TEST_F(CompositeTest, EmptyCompositeOutputsNothing) {
    auto c = Composite("C");
    // Two different questions: a composite without children answers true to HasNoChildren and
    // still false to IsEmpty.
    EXPECT_TRUE(c->HasNoChildren());
    EXPECT_FALSE(c->IsEmpty());
    // With no child to ask, FLT_MAX stands for "no position"; callers must test for it before
    // using the coordinates.
    EXPECT_EQ(c->GetEndPosition().X, FLT_MAX);
    EXPECT_EQ(c->GetFirstCutPosition().Z, FLT_MAX);
    mcMoveStatistics s;
    c->GetMoveStatistics(s);
    EXPECT_EQ(s.FeedLength + s.PlungeLength + s.RapidLength + s.RetractLength, 0.0);
    RecordingConsumer rec;
    // Having nothing to output counts as success, not as an error.
    EXPECT_TRUE(c->Output(&rec, 0, nullptr, 0));
    EXPECT_TRUE(rec.moves.empty());
}

TEST_F(CompositeTest, NestedOutputIsDepthFirstAndResumesPerLevel) {
    auto top = Tree();

    // The leaves' own walks, one after the other.
    std::vector<double> expected;
    const auto* c1p = static_cast<mcCompositeToolpath*>(top->GetChild(1));
    const auto* c2p = static_cast<mcCompositeToolpath*>(c1p->GetChild(1));
    // A, B, D, E: the order in which a depth-first walk of [A, C1[B, C2[D]], E] reaches the
    // leaves.
    for (mcToolpath* leaf : {top->GetChild(0), c1p->GetChild(0), c2p->GetChild(0), top->GetChild(2)}) {
        RecordingConsumer r;
        ASSERT_TRUE(leaf->Output(&r, 0, nullptr, 0));
        // Folds kind, X and Z into one number, so that two walks can be compared as plain lists. A
        // move of kind 1 at X 20, Z -5 becomes 1000000 + 20000 - 5 = 1019995.
        for (const auto& m : r.moves) expected.push_back(m.X * 1000 + m.Z + m.Kind * 1e6);
    }
    for (mcCursorMode mode : {mcCursorMode::RunToEnd, mcCursorMode::StopPerSection}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RecordingConsumer rec;
        auto cursor = OpenToolpathOutputCursor(top->GetChild(0), &rec, nullptr);
        // The cursor was opened on the first leaf and has to be pointed at the composite before
        // the composite's Output is called with it.
        cursor->Toolpath = top.get();
        cursor->Mode = mode;
        int calls = 0;
        // Each call goes on from where the cursor stopped, and all calls write to the same
        // consumer, so the joined moves must equal the uninterrupted walk. The limit of 100 calls
        // ends the test if the cursor never reaches Finished.
        do {
            ASSERT_TRUE(top->Output(&rec, 0, cursor.get(), 0));
            ASSERT_LT(++calls, 100);
        } while (cursor->Status != mcCursorStatus::Finished);
        std::vector<double> got;
        for (const auto& m : rec.moves) got.push_back(m.X * 1000 + m.Z + m.Kind * 1e6);
        EXPECT_EQ(got, expected);
        // There are four leaves, so more than four calls show that the walk also stops inside a
        // leaf and resumes there.
        if (mode == mcCursorMode::StopPerSection) EXPECT_GT(calls, 4);
        else EXPECT_EQ(calls, 1);
    }
}

TEST_F(CompositeTest, FlattenTakesOneLevel) {
    auto top = Tree();
    top->Flatten();
    // C1 gives way to its own children at the same place in the order. C2 moves up one level but
    // stays a composite and keeps D.
    EXPECT_EQ(Names(*top), (std::vector<std::string>{"A", "B", "C2", "E"}));
    EXPECT_EQ(Names(*static_cast<mcCompositeToolpath*>(top->GetChild(2))), (std::vector<std::string>{"D"}));
}

TEST_F(CompositeTest, OptimiseOrderShortensTravelAndChainsHomes) {
    // Children zig-zag across the plate; the shortest order sweeps it once.
    const std::vector<double> xs = {90, 10, 70, 30, 50};
    // Makes the same unsorted composite each time, as OptimiseOrder changes the one it is called
    // on. Each child is named after its X.
    auto Make = [&] {
        auto c = Composite("C");
        for (double x : xs) c->AddToolpath(Drill(std::to_string(static_cast<int>(x)), x));
        return c;
    };
    // Adds up the XY distance from the end of each child to the first cut of the next. The way
    // from home to the first child is not counted.
    auto Travel = [](mcCompositeToolpath& c) {
        double sum = 0;
        for (std::size_t i = 1; i < c.GetChildCount(); ++i) {
            const mcMovePoint a = c.GetChild(i - 1)->GetEndPosition(), b = c.GetChild(i)->GetFirstCutPosition();
            sum += std::hypot(a.X - b.X, a.Y - b.Y);
        }
        return sum;
    };
    mcSequencingData keep;
    // Sequence type 10 leaves the children in the order they were added, and the call still
    // reports success.
    keep.SetSequenceType(10, true);
    auto kept = Make();
    const auto before = Names(*kept);
    EXPECT_TRUE(kept->OptimiseOrder(keep, false, false));
    EXPECT_EQ(Names(*kept), before);

    mcSequencingData lk;
    // Type 8 reorders. As given, the hole columns lie 80, 60, 40 and 20 apart in X, 200 together;
    // one sweep from 10 to 90 needs only 80.
    lk.SetSequenceType(8, true);
    auto best = Make();
    const double travel = Travel(*best);
    EXPECT_TRUE(best->OptimiseOrder(lk, false, false));
    EXPECT_LT(Travel(*best), travel);
    // A new order gives each child a new predecessor, so the homes have to be chained again after
    // sorting.
    for (std::size_t i = 1; i < best->GetChildCount(); ++i)
        EXPECT_EQ(best->GetChild(i)->GetPosData().HomeX, best->GetChild(i - 1)->GetEndPosition().X) << i;

    // Recursion reaches the nested composites, and with the flag the leaves'
    // own sections: each drill's two holes are visited nearest first.
    auto tree = Tree();
    EXPECT_TRUE(tree->OptimiseOrder(lk, true, false));
    auto far = Composite("far");
    far->AddToolpath(Drill("F1", 10));
    // The holes are given from far to near. Measured from F1's hole at (10, 30), the one at Y 12
    // is 53.1 away, the one at Y 50 is 53.9 and the one at Y 90 is 78.1, so a nearest-first order
    // starts with the last hole given.
    far->AddToolpath(std::make_unique<mcDrillingToolpath>(
        "F2", EndMill(), std::vector<gePoint3>{gePoint3(60, 90, -5), gePoint3(60, 50, -5), gePoint3(60, 12, -5)}, pos, 0.0, 0.0, 2.0,
        nullptr));
    EXPECT_TRUE(far->OptimiseOrder(lk, true, true));
    float firstHoleY = 0;
    // Sorting may have put either child first, so F2 is looked up by name.
    const mcToolpath* f2 = far->GetChild(0)->GetName() == "F2" ? far->GetChild(0) : far->GetChild(1);
    // Returning true goes on to the next record. The walk ends at the first section start, so
    // firstHoleY is the Y of the first hole in the new order, or stays 0 and fails the check if
    // there is no section.
    ForEachMoveRecord(f2->GetMoveData(), f2->GetMoveDataSize(), {}, [&](mcMoveRecord r) {
        if (r.Kind() != mcMoveKind::SectionStart) return true;
        firstHoleY = r.Start().Y;
        return false;
    });
    EXPECT_EQ(firstHoleY, 12.0f);
    EXPECT_TRUE(tree->OptimiseOrder(lk, true, true));
    // A lone child leaves nothing to reorder, which again is success.
    auto single = Composite("one");
    single->AddToolpath(Drill("A", 10));
    EXPECT_TRUE(single->OptimiseOrder(lk, true, true));
}

TEST_F(CompositeTest, NestingIsLimitedToTenLevels) {
    auto inner = Composite("L1");
    inner->AddToolpath(Drill("leaf", 10));
    // L1 holds the leaf; each round wraps the tree in one more composite until L10 is the
    // outermost and ten composites sit inside one another.
    for (int depth = 2; depth <= 10; ++depth) {
        auto outer = Composite("L" + std::to_string(depth));
        ASSERT_TRUE(outer->AddToolpath(std::unique_ptr<mcToolpath>(std::move(inner)))) << depth;
        inner = std::move(outer);
    }
    EXPECT_EQ(inner->NestingDepth(), 10);
    RecordingConsumer rec;
    EXPECT_TRUE(inner->Output(&rec, 0, nullptr, 0));
    EXPECT_FALSE(rec.moves.empty());
    // The same tree with 10 instead of 0 as the last argument is refused: Output enforces the
    // limit itself and does not rely on AddToolpath alone.
    EXPECT_FALSE(inner->Output(&rec, 0, nullptr, 10));

    auto eleventh = Composite("L11");
    // AddToolpath is given a named pointer of the base type, so that the check below can see
    // whether a refusal left it filled.
    std::unique_ptr<mcToolpath> child = std::move(inner);
    EXPECT_FALSE(eleventh->AddToolpath(child));
    EXPECT_NE(child, nullptr);   // refused, not dropped

    // Growing a level inside the tree counts the levels above it too: the
    // innermost of the ten takes no composite, the one above it a flat one only.
    std::vector<mcCompositeToolpath*> levels{static_cast<mcCompositeToolpath*>(child.get())};
    while (auto* next = dynamic_cast<mcCompositeToolpath*>(levels.back()->GetChild(0))) levels.push_back(next);
    // levels[0] is the outermost composite, L10, and levels[9] the innermost, L1, whose first
    // child is the leaf that ended the loop.
    ASSERT_EQ(levels.size(), 10u);
    // NestingLevel counts from 0 at the top down to the composite asked, NestingDepth counts the
    // composites from the one asked downwards; hence 9 here and 10 for the whole tree.
    EXPECT_EQ(levels.back()->NestingLevel(), 9);
    auto flat = Composite("flat");
    flat->AddToolpath(Drill("deep", 20));
    auto twoLevels = Composite("two");
    twoLevels->AddToolpath(Drill("deeper", 25));
    // An empty composite counts as a level too, which makes "two" two levels deep.
    twoLevels->AddToolpath(Composite("inside"));
    std::unique_ptr<mcToolpath> flatChild = std::move(flat), twoChild = std::move(twoLevels);
    // levels[9] already has ten composites on its path, so one more would be the eleventh.
    // levels[8] has nine: the flat one makes ten and fits, the two-level one would make eleven.
    EXPECT_FALSE(levels[9]->AddToolpath(flatChild));
    EXPECT_FALSE(levels[8]->AddToolpath(twoChild));
    // A plain toolpath adds no level and is accepted even at the bottom.
    EXPECT_TRUE(levels[9]->AddToolpath(Drill("leaf2", 30)));
    // flatChild can be offered again because its refusal above left it with the caller.
    EXPECT_TRUE(levels[8]->AddToolpath(flatChild));
    EXPECT_EQ(levels[0]->NestingDepth(), 10);

    // What AddToolpath built the walk takes and the reader reads back.
    RecordingConsumer walked;
    EXPECT_TRUE(child->Output(&walked, 0, nullptr, 0));
    const Bytes ten = StoreBytes([&](arArchive& ar) { ar.WriteObject(child.get()); });
    arArchive in{std::span<const std::uint8_t>(ten)};
    std::unique_ptr<mcToolpath> back = in.ReadObjectAs<mcToolpath>();
    ASSERT_NE(back, nullptr);
    // Read back, the levels know their parents again.
    auto* level = static_cast<mcCompositeToolpath*>(back.get());
    while (auto* next = dynamic_cast<mcCompositeToolpath*>(level->GetChild(0))) level = next;
    EXPECT_EQ(level->NestingLevel(), 9);
    std::unique_ptr<mcToolpath> again = Composite("again");
    // Refusing here depends on the parent links being restored: without them this composite would
    // take itself for a top level with room below it.
    EXPECT_FALSE(level->AddToolpath(again));
}

TEST_F(CompositeTest, DrawsOnlyWhenVisibleAndNestedChildrenWithIt) {
    auto top = Tree();
    // What the four leaves draw on their own.
    q3dRecordingView leaves;
    const auto* c1 = static_cast<mcCompositeToolpath*>(top->GetChild(1));
    const auto* c2 = static_cast<mcCompositeToolpath*>(c1->GetChild(1));
    // Drawing the leaves one by one gives the number of polylines the whole tree has to reach,
    // with no leaf missing or drawn twice.
    for (mcToolpath* leaf : {top->GetChild(0), c1->GetChild(0), c2->GetChild(0), top->GetChild(2)})
        ASSERT_TRUE(leaf->Draw(&leaves));
    ASSERT_FALSE(leaves.polylines3.empty());

    ASSERT_TRUE(DrawableListAdd(SceneList(), top.get(), false, true));
    q3dRecordingView view;
    ASSERT_TRUE(top->Draw(&view));
    EXPECT_EQ(view.polylines3.size(), leaves.polylines3.size());
    top->SetVisible(false, false);
    q3dRecordingView hidden;
    // A hidden composite draws nothing, nested children included, but still returns true.
    EXPECT_TRUE(top->Draw(&hidden));
    EXPECT_TRUE(hidden.polylines3.empty());
    // The test owns the composite, so it has to leave the shared list before it is destroyed at
    // the end of the test.
    DrawableListRemove(SceneList(), top.get(), false);
}

// A toolpath kind with a second display layer: one red polyline.
class SecondLayerToolpath : public mcToolpath {
public:
    // Only the second layer is overridden, and its colour is what the count in the test looks for.
    bool DrawSecondLayer(q3dGraphicsView* view) override {
        view->SetDrawColour(0xFF0000);
        view->DrawPolyline({gePoint3(0, 0, 0), gePoint3(1, 1, 0)}, 0);
        return true;
    }
};

TEST_F(CompositeTest, TheSecondDisplayFlagAddsEachChildsSecondLayer) {
    auto inner = Composite("inner");
    inner->AddToolpath(std::make_unique<SecondLayerToolpath>());
    auto top = Composite("top");
    top->AddToolpath(std::make_unique<SecondLayerToolpath>());
    top->AddToolpath(Drill("A", 20));
    // Taken before the move below empties `inner`; it stays valid because top then owns the
    // composite.
    auto* innerRaw = inner.get();
    top->AddToolpath(std::unique_ptr<mcToolpath>(std::move(inner)));
    // Draws into a new view each time, so the counts do not add up over calls. The count of 0 with
    // the flag off also shows that nothing else here is drawn in this colour.
    const auto secondLayers = [&] {
        q3dRecordingView view;
        EXPECT_TRUE(top->Draw(&view));
        return std::count_if(view.polylines3.begin(), view.polylines3.end(),
                             [](const auto& l) { return l.colour == 0xFF0000u; });
    };
    EXPECT_EQ(secondLayers(), 0);
    top->SetSecondDisplay(true);
    EXPECT_EQ(secondLayers(), 1);  // the nested composite follows its own flag
    innerRaw->SetSecondDisplay(true);
    EXPECT_EQ(secondLayers(), 2);
}

TEST_F(CompositeTest, StoredFormRoundTripsAndRefusesBadRecords) {
    auto c1 = Composite("C1");
    c1->AddToolpath(Drill("B", 30));
    c1->AddToolpath(Drill("C", 40));
    auto top = Composite("top");
    top->AddToolpath(Drill("A", 20));
    top->AddToolpath(std::unique_ptr<mcToolpath>(std::move(c1)));
    const Bytes first = StoreBytes([&](arArchive& ar) { ar.WriteObject(top.get()); });
    arArchive in{std::span<const std::uint8_t>(first)};
    std::unique_ptr<mcToolpath> back = in.ReadObjectAs<mcToolpath>();
    auto* comp = dynamic_cast<mcCompositeToolpath*>(back.get());
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(Names(*comp), (std::vector<std::string>{"A", "C1"}));
    auto* inner = dynamic_cast<mcCompositeToolpath*>(comp->GetChild(1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Names(*inner), (std::vector<std::string>{"B", "C"}));
    // Compares the deepest child, C, to show that move data survives two levels of nesting.
    EXPECT_EQ(inner->GetChild(1)->GetMoveDataSize(),
              static_cast<mcCompositeToolpath*>(top->GetChild(1))->GetChild(1)->GetMoveDataSize());
    // Storing the copy must give the same bytes, which also covers fields that have no check of
    // their own.
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { ar.WriteObject(back.get()); }), first);

    // The version and the child count follow the toolpath's record: find them by
    // storing an empty composite and its base.
    mcCompositeToolpath empty("E", EndMill(), pos, nullptr);
    const Bytes emptyBytes = StoreBytes([&](arArchive& ar) { ar.WriteObject(&empty); });
    const std::size_t versionAt = emptyBytes.size() - 4 - 2;   // i32 version, u16 count 0
    // Each case changes one byte. The low byte comes first, so 2 at versionAt makes the version 2,
    // and 200 four bytes later makes a count of 200 children with no bytes behind it.
    for (const auto& [what, patch, text] :
         std::vector<std::tuple<const char*, std::pair<std::size_t, std::uint8_t>, const char*>>{
             {"version 2", {versionAt, 2}, "wrong version"},
             {"count beyond the bytes", {versionAt + 4, 200}, "bad child count"}}) {
        SCOPED_TRACE(what);
        Bytes bad = emptyBytes;
        bad[patch.first] = patch.second;
        arArchive r{std::span<const std::uint8_t>(bad)};
        try {
            r.ReadObjectAs<mcToolpath>();
            // Reached only if the read did not throw, so a bad record that is accepted fails the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const arException& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

}  // namespace

}  // namespace unity_mcCompositeToolpathTest
