#pragma once
// Puts the contours of a group into cutting order, in place, by walking the
// group's nesting tree (vdContourTree.h): inner contours before the contours
// around them, nested rings of one pocket chained so that the tool can step from
// one ring to the next, and groups or sibling contours ordered for short travel by
// the toolpath ordering (mcToolpathOrder.h).
//
//   vdContourGroupSorter sorter;
//   if (!sorter.Sort(&group, false, sequencing, tol, stepover, progress)) ... // order unchanged
//
// `tolerance` is the nesting tree's sampling tolerance; `linkDistance` the step
// between nested rings (a pocket's stepover), in the contours' units; the progress
// object may be null, and a cancel through it makes the operation fail.
//
// Failure: Sort and SortBySiblingOrder answer false and leave the group's order;
// SortAndLinkRings answers false with every contour back in the group. Start
// points changed and join marks set during a walk stay. Nothing throws.
// User-interface thread (the progress object).
#include <memory>
#include <vector>

#include "gePoint.h"
#include "vdContourTree.h"

class mcSequencingData;
class vdContour;
class vdContourGroup;
class utProgressBar;

class vdContourGroupSorter : public vdContourTreeVisitor {
public:
    vdContourGroupSorter() = default;
    ~vdContourGroupSorter() override = default;

    // Inner contours before outer ones. keepTreeOrder: the tree's walk order (each
    // contour after its descendants, tallest subtrees first); otherwise chains of
    // joinable rings, innermost first, ordered for travel from the origin.
    bool Sort(vdContourGroup* group, bool keepTreeOrder, const mcSequencingData& sequencing, double tolerance,
              double linkDistance, utProgressBar* progress);
    // Each child list ordered for travel (vdContourTree::OptimiseSiblingOrder), then
    // every contour after its descendants.
    bool SortBySiblingOrder(vdContourGroup* group, double tolerance, const gePoint3& start,
                            const mcSequencingData& sequencing, utProgressBar* progress);
    // Links nested rings that turn the same way into single contours with link
    // lines (kinds 14 and 15) at 1.1 x linkDistance, clockwise contours first. With
    // keepDirections every contour leaves with the direction it came with; without,
    // reversed. Answers the linking's result; false, with every contour put back,
    // when a tree cannot be built or walked (a cancel among them). Linking deletes
    // the rings it takes into others, so the group should own its contours.
    bool SortAndLinkRings(vdContourGroup* group, double tolerance, double linkDistance, bool keepDirections,
                          utProgressBar* progress);
    // Removes the link lines (kinds 14 and 15) at the head (or the tail) of each
    // contour, up to the first span of another kind.
    static void StripLinkSpans(vdContourGroup* group, bool fromHead);

    bool VisitNode(vdContourTreeNode* node, int depth) override;
    // Collects the contour, then marks it joinable to its parent when it is the
    // parent's last child, turns the same way and starts within reach of it.
    bool VisitNodeAfter(vdContourTreeNode* node, int depth) override;

    vdContourGroup* group = nullptr;           // the group being sorted (not owned)
    bool collectAfter = true;                  // collect after a node's descendants
    bool markJoins = true;                     // mark rings that may join their parent
    double linkDistance = 0.0;
    std::vector<vdContour*> collected;         // the new order (not owned)
    bool collect = true;

private:
    void MarkJoin(vdContourTreeNode* node, int depth);
    // Replaces the group's order by `collected` when it holds every contour.
    bool TakeCollected();
    // One part of SortAndLinkRings: tree, walk, link, strip, back into the group.
    bool LinkPart(std::unique_ptr<vdContourGroup>& part, double tolerance, bool reverseBefore,
                  bool reverseAfter, utProgressBar* progress, bool& linked);
};
