// The contour sorter: tree walks that collect and mark, chain building, sibling
// ordering and ring linking.
#include "vdContourGroupSorter.h"

#include <cmath>

#include "mcSequencingData.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace {

// A ring whose start lies this close to its parent's (in link distances) joins it
// directly; up to kJoinReachInside when the midpoint between them is inside the parent.
constexpr double kJoinReach = 1.001;
constexpr double kJoinReachInside = 1.99;
// Nested rings are linked a little beyond the step between them.
constexpr double kLinkReach = 1.1;

vdContourTreeOptions NoOrientation() { return vdContourTreeOptions{}; }

}  // namespace

bool vdContourGroupSorter::VisitNode(vdContourTreeNode* node, int depth) {
    if (depth > 0 && !collectAfter && collect && node->contour) collected.push_back(node->contour);
    return true;
}

bool vdContourGroupSorter::VisitNodeAfter(vdContourTreeNode* node, int depth) {
    if (depth == 0 || !collectAfter) return true;
    if (collect && node->contour) collected.push_back(node->contour);
    if (markJoins) MarkJoin(node, depth);
    return true;
}

// Runs after the node's descendants, so joins are settled from the innermost ring outwards. Bit 1
// of flags says that a ring's start point has already been fixed by a child. At depth 1 the parent
// is the root, so there is nothing to join.
void vdContourGroupSorter::MarkJoin(vdContourTreeNode* node, int depth) {
    vdContourTreeNode* parent = node->parent;
    if (!parent || (parent->flags & 1) || node->nextSibling || depth < 2) return;
    vdContour* c = node->contour;
    vdContour* p = parent->contour;
    if (!c || !p || c->IsEmpty() || p->IsEmpty() || !p->IsClosed()) return;
    if (c->IsAntiClockwise() != p->IsAntiClockwise()) return;
    // A ring whose own child has already fixed its start must keep it, or that inner join would no
    // longer line up; only an unfixed ring is turned towards its parent.
    if (!(node->flags & 1)) c->ReorderStartNearContour(p);
    parent->flags |= 1;
    p->ReorderStartPoint(c->StartPoint2D());
    const gePoint2 a = p->StartPoint2D(), b = c->StartPoint2D();
    const double d = std::hypot(a.x - b.x, a.y - b.y);
    const gePoint2 mid{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    // With linkDistance 2, a gap below 2.002 joins outright, a gap of 3 joins only if the midpoint
    // lies inside the parent, and 3.98 or more does not join.
    if (d < kJoinReach * linkDistance || (d < kJoinReachInside * linkDistance && p->IsPointInside(mid, 0.0)))
        c->SetCanJoinToParent(true);
}

// The group is touched only if the counts agree: 4 collected out of 5 members leaves the order
// alone and answers false. RemoveAll only unlinks, so the collected pointers stay valid for
// relinking.
bool vdContourGroupSorter::TakeCollected() {
    const bool whole = static_cast<int>(collected.size()) == group->Count();
    if (whole) {
        group->RemoveAll();
        for (vdContour* c : collected) group->AddTail(c);
    }
    collected.clear();
    return whole;
}

bool vdContourGroupSorter::Sort(vdContourGroup* g, bool keepTreeOrder, const mcSequencingData& sequencing,
                                double tolerance, double linkDist, utProgressBar* progress) {
    if (!g) return false;
    group = g;
    linkDistance = linkDist;
    collectAfter = true;
    collected.clear();
    vdContourTree tree(g, false, NoOrientation(), tolerance, progress);
    if (tree.BuildFailed()) return false;
    tree.SortChildrenByHeight(true);
    // Without keepTreeOrder the walk collects nothing and serves only for its join marking; the
    // order is then collected from the chains below.
    collect = keepTreeOrder;
    if (!tree.Walk(*this, true)) {
        collected.clear();
        return false;
    }
    if (!keepTreeOrder) {
        vdContourGroupList chains(true);
        if (!tree.BuildJoinedGroups(chains)) return false;
        // The result can be ignored, since a failure leaves the chains in the order they were
        // built, which is still usable.
        chains.OptimiseOrder(sequencing, gePoint3{0.0, 0.0, 0.0});
        for (vdContourGroup* chain : chains) {
            for (vdContourGroup::Position pos = chain->GetHeadPosition(); pos;)
                collected.push_back(vdContourGroup::GetNext(pos));
            // The contours still belong to the group being sorted, so they are unlinked before
            // chains deletes its groups.
            chain->RemoveAll();
        }
    }
    return TakeCollected();
}

bool vdContourGroupSorter::SortBySiblingOrder(vdContourGroup* g, double tolerance, const gePoint3& start,
                                              const mcSequencingData& sequencing, utProgressBar* progress) {
    if (!g) return false;
    group = g;
    collected.clear();
    vdContourTree tree(g, false, NoOrientation(), tolerance, progress);
    if (tree.BuildFailed()) return false;
    // Has to precede the walk, which picks up the contours in the child order set here.
    tree.OptimiseSiblingOrder(sequencing, start);
    collect = true;
    markJoins = false;
    if (!tree.Walk(*this, true)) {
        collected.clear();
        return false;
    }
    return TakeCollected();
}

bool vdContourGroupSorter::LinkPart(std::unique_ptr<vdContourGroup>& part, double tolerance, bool reverseBefore,
                                    bool reverseAfter, utProgressBar* progress, bool& linked) {
    if (reverseBefore) part->Reverse();
    collectAfter = true;
    collect = true;
    vdContourTree tree(part.release(), true, NoOrientation(), tolerance, progress);
    bool ok = !tree.BuildFailed() && tree.SortChildrenByHeight(true) && tree.Walk(*this, true);
    // Emptied before linking, which deletes rings it merges into others and would leave dangling
    // pointers here.
    collected.clear();
    if (ok) linked = tree.LinkNestedRings(kLinkReach * linkDistance, true);
    // Taken back on success and failure alike, because the tree was given ownership and the
    // contours must return to the group.
    part = tree.DetachGroup();
    if (ok) {
        // Stripping works on the head, so it must come before the reversal, which turns the head
        // into the tail.
        StripLinkSpans(part.get(), true);
        if (reverseAfter) part->Reverse();
    } else if (reverseBefore) {
        part->Reverse();  // back as it came
    }
    group->AppendGroup(std::move(part));
    return ok;
}

// Every contour leaves the group for one of two parts and comes back, whether the
// linking succeeds or not: a failed tree must not strand or delete contours.
bool vdContourGroupSorter::SortAndLinkRings(vdContourGroup* g, double tolerance, double linkDist,
                                            bool keepDirections, utProgressBar* progress) {
    if (!g) return false;
    group = g;
    linkDistance = linkDist;
    auto clockwise = std::make_unique<vdContourGroup>(true);
    auto others = std::make_unique<vdContourGroup>(true);
    while (vdContour* c = g->RemoveHead()) (c->IsClockwise() ? clockwise : others)->AddTail(c);

    bool result = true;
    if (!clockwise->IsEmpty()) {
        // With keepDirections the clockwise rings are reversed twice and leave clockwise; without
        // it, only once, afterwards, and leave anticlockwise. The other part is reversed before
        // linking or not at all, so both parts are linked turning the same way.
        if (!LinkPart(clockwise, tolerance, keepDirections, true, progress, result)) {
            // LinkPart has already returned the clockwise part; the others must follow, or their
            // owning group would delete them on return.
            g->AppendGroup(std::move(others));
            return false;
        }
    }
    if (others->IsEmpty()) return result;
    if (!LinkPart(others, tolerance, !keepDirections, false, progress, result)) return false;
    return result;
}

// The null test in isLink ends the loop when a contour runs out of spans, so one made only of link
// lines ends up empty but stays in the group.
void vdContourGroupSorter::StripLinkSpans(vdContourGroup* g, bool fromHead) {
    if (!g) return;
    auto isLink = [](const vdSpan* s) {
        return s && (s->IsType(vdSpanType::LinkInLine) || s->IsType(vdSpanType::LinkOutLine));
    };
    for (vdContourGroup::Position pos = g->GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (fromHead) {
            while (isLink(c->GetFirstSpan())) c->DeleteHead();
        } else {
            while (isLink(c->GetLastSpan())) c->DeleteTail();
        }
    }
}
