// The contour sorter and the group list: cutting order, ring chains, ring linking
// (including a cancel part way, which must not lose contours) and ordering groups.
#include "vdContourGroupSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "geTestShapes.h"
#include "mcSequencingData.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace unity_vdContourGroupSorterTest {

namespace {

using tp::testing::GroupMembers;
using tp::testing::MakeSquare;

constexpr double kTol = 0.001;

// An anticlockwise circle of four quarter arcs, starting at angle 0.
std::unique_ptr<vdContour> Circle(double r, bool clockwise = false) {
    auto c = std::make_unique<vdContour>(kTol);
    // Each arc sweeps 90 degrees, and its bulge is the tangent of a quarter of that, 22.5 degrees
    // or pi / 8.
    const double b = std::tan(std::numbers::pi / 8.0);
    // The first point is repeated at the end so that the fourth arc closes the circle.
    const gePoint2 q[5] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}, {r, 0}};
    for (int i = 0; i < 4; ++i) c->AppendArc(q[i], q[i + 1], b);
    if (clockwise) c->Reverse();
    return c;
}

// Answers Cancel from the given step on.
class CancelAt : public utProgressBar {
public:
    explicit CancelAt(int step) : step_(step) {}
    bool SetPercent(int) override { return true; }
    // With step_ = 4 the first three calls return true and the fourth returns false. With step_ =
    // 1 the very first call cancels.
    bool Step() override { return ++steps_ < step_; }
    // Asking does not advance the count, and once the limit is reached the answer stays true.
    bool IsCancelled() override { return steps_ >= step_; }
    bool SetText(const std::string&, bool) override { return false; }

private:
    int step_;
    // Counts calls to Step and is not reset, so each run needs a new object.
    int steps_ = 0;
};

// Switches on just the listed sequence types; an empty list leaves the options as constructed.
mcSequencingData Options(std::initializer_list<int> values) {
    mcSequencingData s;
    for (int v : values) s.SetSequenceType(v, true);
    return s;
}

TEST(vdContourGroupSorter, KeepingTheTreeOrderPutsInnerContoursFirst) {
    vdContourGroup g(true);
    g.AddTail(MakeSquare(0, 0, 10));
    vdContour* outer = g.GetTail();
    g.AddTail(MakeSquare(4, 4, 2));
    vdContour* inner = g.GetTail();
    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.Sort(&g, true, Options({}), kTol, 1.0, nullptr));
    // Sorting reorders the existing contours, so the pointers taken before the call still identify
    // them.
    EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{inner, outer}));
    EXPECT_FALSE(sorter.Sort(nullptr, true, Options({}), kTol, 1.0, nullptr));
}

TEST(vdContourGroupSorter, RingsOneStepApartFormOneChainInnermostFirst) {
    // The sort is given a step of 1.0. Rings 1.0 apart match it and may join; rings 2.0 apart are
    // nested just the same but too far from their parents.
    for (double spacing : {1.0, 2.0}) {
        SCOPED_TRACE(spacing);
        vdContourGroup g(true);
        std::vector<vdContour*> rings;
        for (int k = 3; k >= 1; --k) {  // outermost first
            g.AddTail(Circle(spacing * k));
            rings.push_back(g.GetTail());
        }
        vdContourGroupSorter sorter;
        ASSERT_TRUE(sorter.Sort(&g, false, Options({}), kTol, 1.0, nullptr));
        // The innermost-first order is expected at both spacings; only the join flags depend on
        // the distance.
        EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{rings[2], rings[1], rings[0]}));
        const bool joined = spacing == 1.0;
        // The outermost ring has no parent to join, whatever the spacing.
        EXPECT_FALSE(rings[0]->CanJoinToParent());
        EXPECT_EQ(rings[1]->CanJoinToParent(), joined);
        EXPECT_EQ(rings[2]->CanJoinToParent(), joined);
    }
}

TEST(vdContourGroupSorter, SiblingsAreOrderedForTravelOrKeptInGroupOrder) {
    vdContourGroup g(true);
    std::vector<vdContour*> squares;
    for (int x : {30, 10, 40, 0, 20}) {
        g.AddTail(MakeSquare(x, 0, 5));
        squares.push_back(g.GetTail());
    }
    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.SortBySiblingOrder(&g, kTol, gePoint3{-5, 0, 0}, Options({8}), nullptr));
    // Starting left of the squares at x = -5, the order by travel is x = 0, 10, 20, 30, 40, which
    // are the squares added at positions 3, 1, 4, 0 and 2.
    EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{squares[3], squares[1], squares[4], squares[0], squares[2]}));
    // Keeping the order: the group's order stands, whatever the travel.
    vdContourGroup kept(true);
    for (int x : {30, 10, 40, 0, 20}) kept.AddTail(MakeSquare(x, 0, 5));
    const auto before = GroupMembers(kept);
    // Start point and squares are the same as above, so the different result comes from the option
    // alone.
    ASSERT_TRUE(vdContourGroupSorter().SortBySiblingOrder(&kept, kTol, gePoint3{-5, 0, 0}, Options({10}), nullptr));
    EXPECT_EQ(GroupMembers(kept), before);
}

TEST(vdContourGroupSorter, ClockwiseRingsAreLinkedAndStayInTheGroup) {
    vdContourGroup g(true);
    for (int k = 3; k >= 1; --k) g.AddTail(Circle(k, true));
    g.AddTail(MakeSquare(20, 0, 2));  // anticlockwise, alone
    vdContour* square = g.GetTail();
    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.SortAndLinkRings(&g, kTol, 1.0, true, nullptr));
    // The three clockwise rings become one contour and the square stays separate.
    ASSERT_EQ(g.Count(), 2);
    EXPECT_TRUE(g.GetHead()->IsClockwise());  // keepDirections
    int links = 0;
    for (auto pos = g.GetHead()->GetHeadPosition(); pos;) {
        const vdSpan* s = g.GetHead()->GetNext(pos);
        // A span counts once if it is either kind of link line.
        links += s->IsType(vdSpanType::LinkInLine) || s->IsType(vdSpanType::LinkOutLine);
    }
    EXPECT_GE(links, 2);  // those at the head are stripped
    EXPECT_EQ(g.GetTail(), square);
    EXPECT_TRUE(square->IsAntiClockwise());
}

// A cancel makes a tree fail: the contours of the part being linked and of the
// part not yet reached must all come back to the group.
TEST(vdContourGroupSorter, ACancelWhileLinkingRingsLeavesEveryContourInTheGroup) {
    // Cancelling at step 1 stops before anything is linked. Step 4 falls after the clockwise rings
    // are done, while the anticlockwise ones are still in progress.
    for (int cancelAt : {1, 4}) {
        SCOPED_TRACE(cancelAt);
        vdContourGroup g(true);
        for (int k = 3; k >= 1; --k) g.AddTail(Circle(k, true));
        // These two rings are entries 3 and 4 of the member list, which the check for the later
        // cancel relies on.
        for (int k = 2; k >= 1; --k) g.AddTail(Circle(k));
        const auto before = GroupMembers(g);
        CancelAt progress(cancelAt);
        vdContourGroupSorter sorter;
        EXPECT_FALSE(sorter.SortAndLinkRings(&g, kTol, 1.0, true, &progress));
        const auto after = GroupMembers(g);
        // Compared as a set because only membership matters after a cancel, not order.
        const std::set<vdContour*> kept(after.begin(), after.end());
        if (cancelAt == 1) {
            EXPECT_EQ(kept, std::set<vdContour*>(before.begin(), before.end()));
        } else {
            // The clockwise rings were linked into one; the anticlockwise ones come back.
            EXPECT_EQ(after.size(), 3u);
            EXPECT_TRUE(kept.count(before[3]) && kept.count(before[4]));
        }
        // A contour could come back by pointer and yet have lost its spans to a half-finished
        // link, so its content is checked too.
        for (vdContour* c : after) EXPECT_FALSE(c->IsEmpty());
    }
}

TEST(vdContourGroupSorter, LinkLinesAreStrippedFromTheHead) {
    vdContourGroup g(true);
    auto c = std::make_unique<vdContour>(kTol);
    c->AppendLine(gePoint2{0, 0}, gePoint2{1, 0}, +vdSpanType::LinkInLine);
    c->AppendLine(gePoint2{1, 0}, gePoint2{0, 0}, +vdSpanType::LinkOutLine);
    c->AppendLine(gePoint2{0, 0}, gePoint2{0, 5});
    c->AppendLine(gePoint2{0, 5}, gePoint2{1, 5}, +vdSpanType::LinkInLine);
    g.AddTail(std::move(c));
    // Removal from the head stops at the first span that is not a link, so the normal line and the
    // link behind it remain.
    vdContourGroupSorter::StripLinkSpans(&g, true);
    ASSERT_EQ(g.GetHead()->Count(), 2);
    EXPECT_TRUE(g.GetHead()->GetFirstSpan()->IsType(vdSpanType::NormalLine));
    // With false the link behind the normal line goes as well.
    vdContourGroupSorter::StripLinkSpans(&g, false);
    EXPECT_EQ(g.GetHead()->Count(), 1);
}

TEST(vdContourGroupList, SortIsByFirstIndexAndKeepsTiesInListOrder) {
    vdContourGroupList list(true);
    std::vector<vdContourGroup*> groups;
    for (int index : {2, 1, 3, 1, 1}) {
        auto g = std::make_unique<vdContourGroup>(true);
        g->AddTail(MakeSquare(0, 0, 1));
        g->GetHead()->SetIndex(index);
        // The address is noted before the move, which leaves g empty.
        groups.push_back(g.get());
        list.AddTail(std::move(g));
    }
    list.AddTail(std::make_unique<vdContourGroup>(true));  // empty: key -1
    vdContourGroup* empty = list.GetAt(5);
    list.Sort();
    // The keys in list order are 2, 1, 3, 1, 1 and -1. The empty group comes first, then the three
    // groups with key 1 in their original order, then 2 and 3.
    const std::vector<vdContourGroup*> expected{empty, groups[1], groups[3], groups[4], groups[0], groups[2]};
    EXPECT_EQ(std::vector<vdContourGroup*>(list.begin(), list.end()), expected);
}

TEST(vdContourGroupList, OptimiseOrderNeedsTwoGroupsWithContours) {
    const mcSequencingData refused = Options({3});  // an option the ordering refuses
    vdContourGroupList list(true);
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(MakeSquare(50, 0, 1));
    list.AddTail(std::move(g));
    // The refused option does no harm here, because a single group needs no ordering and the call
    // succeeds.
    EXPECT_TRUE(list.OptimiseOrder(refused, gePoint3{0, 0, 0}));  // one group: no ordering at all
    g = std::make_unique<vdContourGroup>(true);
    g->AddTail(MakeSquare(0, 0, 1));
    list.AddTail(std::move(g));
    // With two groups the ordering really runs, so the same option now makes the call fail.
    EXPECT_FALSE(list.OptimiseOrder(refused, gePoint3{0, 0, 0}));
    vdContourGroup* far = list.GetAt(0);
    ASSERT_TRUE(list.OptimiseOrder(Options({0}), gePoint3{0, 0, 0}));
    // From the origin the group at x = 50 is the farther one and moves behind the group at x = 0.
    EXPECT_EQ(list.GetAt(1), far);
    list.AddTail(std::make_unique<vdContourGroup>(true));
    // One group without contours makes the whole call fail, and the order reached before is kept.
    EXPECT_FALSE(list.OptimiseOrder(Options({0}), gePoint3{0, 0, 0}));
    EXPECT_EQ(list.GetAt(1), far);
}

}  // namespace

}  // namespace unity_vdContourGroupSorterTest
