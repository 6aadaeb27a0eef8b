#pragma once
// The nesting tree: the contours of a group arranged by containment.
//
// Each contour becomes a node whose parent is the smallest closed contour around
// it, so outer boundaries, their holes, islands inside the holes and so on form
// the levels of a tree under one root (depth 0; the outermost contours are at
// depth 1). The toolpath calculations, offsetting and arc fitting use it to
// normalise the direction of boundaries (anticlockwise) and holes (clockwise), to
// group an outer contour with its holes, to order contours for cutting, to link
// nested offset rings into continuous paths and to carry identities from source
// contours to generated ones.
//
// Containment is decided on polygon samples of the contours (vdContourSample)
// with the even-odd rule. An open contour is judged at the point halfway along
// it. A closed contour is judged as a whole, so that where it starts never
// matters: clear of the candidate's outline, at its start point; where the
// outline comes near it (a vertex snapped onto an edge or a vertex, an edge laid
// along an edge, a vertex poking a hair past an edge), by most of its length,
// points within the sampling tolerance of the outline counting for neither. The
// optional overlap pass puts an outermost contour that crosses a larger one under
// it.
//
// The tree's nodes point into the group's contours without owning them, so the
// group must outlive the tree unless the tree owns it. A tree is built completely
// in its constructor; a failed or cancelled build sets BuildFailed(), and callers
// then discard the tree.
//
// Walking goes through vdContourTreeVisitor. The walks are iterative, so a deep
// nesting (thousands of offset rings) cannot exhaust the stack.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geBox.h"
#include "gePoint.h"

class mcSequencingData;
class vdContour;
class vdContourGroup;
class vdContourGroupList;
class utProgressBar;

class vdContourSampleEdges;

// A polygon of one contour for containment tests.
//
// A sample asked about many points (an outline against the probes of every
// island near it) indexes its edges in horizontal slabs on the third query, so
// each query reads only the edges at its height instead of all of them; the
// answers are exactly those of testing every edge. The points and the box must
// not change once the sample has been asked anything. Queries may run on
// several threads at once.
struct vdContourSample {
    vdContourSample();
    ~vdContourSample();
    vdContourSample(const vdContourSample&) = delete;
    vdContourSample& operator=(const vdContourSample&) = delete;

    double tolerance = 0.0;          // the sampling tolerance (the contour's own when none was given)
    std::vector<gePoint2> points;    // the polygon points, the last repeating the first when closed
    double maxSpacingSq = 0.0;       // the square of the maximum spacing (0: none)
    geBox2 box;                      // box of the points

    int Count() const { return static_cast<int>(points.size()); }
    bool IsEmpty() const { return points.empty(); }
    // Even-odd rule with a ray towards +x; an edge counts when p.y lies in its
    // half-open y range and it crosses the ray right of p. False for an invalid
    // point, a sample of fewer than 2 points, or a point not strictly inside the box.
    bool ContainsPoint(const gePoint2& p) const;
    // Where p lies: within tol of an edge, else inside or outside by the even-odd
    // rule. Outside for an invalid point or a sample of fewer than 2 points.
    enum class Side { Inside, Outside, OnOutline };
    Side SideOf(const gePoint2& p, double tol) const;
    // Whether the box of an edge comes within tol of `area` (touching counts).
    bool OutlineNearBox(const geBox2& area, double tol) const;
    // True when this sample's points are not all on the same side of `other`
    // (other's ContainsPoint differs between two of them); false when either
    // sample has 2 points or fewer.
    bool Crosses(const vdContourSample& other) const;

private:
    // The slab index once made (owned; see the opening comment), and the
    // queries answered before it.
    const vdContourSampleEdges* Edges() const;
    mutable std::atomic<const vdContourSampleEdges*> edges_{nullptr};
    mutable std::atomic<int> unindexedQueries_{0};
};

// The edges of samples this thread has read to answer the queries above, plus
// those it has placed in slab indexes: the work of the containment tests,
// counted, for tests and benchmarks. Only ever grows; take differences.
std::uint64_t vdContourSampleEdgeWork();

// The contour's polygon points at tol (the contour's own when tol <= 0). With
// maxSpacing > 0, longer edges are divided evenly so that no two consecutive
// points are further apart than that. Empty for a null contour or when the
// tolerance stays <= 0.
std::unique_ptr<vdContourSample> SampleContourPoints(const vdContour* contour, double tol, double maxSpacing);

// True when a point of either contour's sample at tol lies within tol of the
// other's outline: the two touch (a vertex on an edge or a vertex, an edge along
// an edge) or cross. False for a null or empty contour.
bool ContoursTouch(const vdContour* a, const vdContour* b, double tol);

class vdContourTreeNode {
public:
    explicit vdContourTreeNode(vdContour* c = nullptr) : contour(c) {}
    virtual ~vdContourTreeNode();
    vdContourTreeNode(const vdContourTreeNode&) = delete;
    vdContourTreeNode& operator=(const vdContourTreeNode&) = delete;

    // Appends child at the end of the child list and sets its parent.
    void AddChild(vdContourTreeNode* child);
    // Unlinks child from the child list, wherever it stands; false when it is not there.
    bool RemoveChild(vdContourTreeNode* child);
    int ChildCount() const;
    // Heights of this node and all below it: 0 for a leaf, else 1 + the largest
    // child height.
    void ComputeHeights();

    // The cached sample when its tolerance is within 0.001 of tol (whatever
    // spacing it was made with), else a new one at tol and maxSpacing. Null for a
    // node without contour or when the sample comes out empty.
    const vdContourSample* GetSample(double tol, double maxSpacing);
    void FreeSample() { sample.reset(); }

    vdContour* contour = nullptr;                 // not owned; null for the root
    std::unique_ptr<vdContourSample> sample;      // cached sample, or null
    vdContourTreeNode* parent = nullptr;
    vdContourTreeNode* nextSibling = nullptr;
    vdContourTreeNode* firstChild = nullptr;
    std::int32_t height = -1;
    std::int32_t flags = 0;  // bit 0: a child was marked to join this node (the sorter)
};

// The walking protocol. Depth is 0 for the root, 1 for the outermost contours.
// Returning false stops the walk.
class vdContourTreeVisitor {
public:
    virtual ~vdContourTreeVisitor() = default;
    virtual bool Begin() { return true; }
    virtual bool VisitNode(vdContourTreeNode* node, int depth);
    virtual bool VisitNodeAfter(vdContourTreeNode* node, int depth);
    virtual bool End() { return true; }
};

struct vdContourTreeOptions {
    bool orient = false;             // normalise directions after building
    bool keepOrientation = false;    // suppresses that pass
    bool nestOpenContours = false;   // place open contours inside closed ones (else under the root)
    bool resolveOverlaps = false;    // the overlap pass over the outermost contours
    // The caller knows that no closed contour crosses itself (the crossing
    // search cleared the group, or its contours are the clipper's outlines or an
    // offset's rings), so their signed areas are what they enclose: the even-odd
    // measure of contours that might cross themselves is skipped.
    bool simpleContours = false;
};

class vdContourTree : public vdContourTreeVisitor {
public:
    // The deepest nesting BuildGroupList accepts.
    static constexpr int kMaxNestingLevel = 100;

    // Builds with orient = `orient`, keepOrientation = !`orientToo`; callers pass
    // both equal. With ownsGroup the tree takes the group over.
    vdContourTree(vdContourGroup* group, bool ownsGroup, bool orient, bool orientToo, double tolerance,
                  utProgressBar* progress);
    vdContourTree(vdContourGroup* group, bool ownsGroup, const vdContourTreeOptions& options, double tolerance,
                  utProgressBar* progress);
    ~vdContourTree() override;
    vdContourTree(const vdContourTree&) = delete;
    vdContourTree& operator=(const vdContourTree&) = delete;

    bool BuildFailed() const { return buildFailed_; }
    vdContourTreeNode* Root() const { return root_.get(); }
    vdContourGroup* Group() const { return group_; }
    bool OwnsGroup() const { return ownedGroup_ != nullptr; }
    double Tolerance() const { return tolerance_; }
    int NodeCount() const { return nodeCount_; }
    // The node of the i-th contour of the group as it was when the tree was built.
    vdContourTreeNode* NodeAt(int i) const { return i >= 0 && i < nodeCount_ ? &nodes_[i] : nullptr; }

    // Begin, the nodes from the root down, End. With childrenFirst, VisitNode comes
    // before and VisitNodeAfter after a node's descendants, siblings in list order.
    // Without, a node's two calls come at once, all siblings of a list before any of
    // their subtrees, and the subtrees of later siblings before those of earlier
    // ones. False when the visitor stopped the walk.
    bool Walk(vdContourTreeVisitor& visitor, bool childrenFirst);

    // descending: recomputes heights and sorts every child list tallest first;
    // otherwise sorts by the stored heights, smallest first. Stable: equal heights
    // keep their order. False without a root.
    bool SortChildrenByHeight(bool descending);
    int CountOuterContours() const;
    bool IsOuterContour(const vdContour* contour) const;

    // One non-owning group per contour at an odd depth: that contour, then its
    // direct children (its holes) in child order. Groups of a node's descendants
    // come before its own, then those of its later siblings; empty groups are
    // dropped. An owning list; null when there is no root, when no group results,
    // or when the nesting is deeper than kMaxNestingLevel, which is also reported to
    // the user ("Maximum level of vector nesting exceeded - check vectors for
    // overlaps").
    std::unique_ptr<vdContourGroupList> BuildGroupList();

    // Orders every child list with more than one child for short travel
    // (OptimiseToolpathOrder with the sequencing options): the children of a node
    // from the point the node was reached at, which for the node's own children is
    // its contour's start (z kept). With no options, or option 10, a list whose
    // ordering fails falls back to the contours' order in the group. False without
    // a root.
    bool OptimiseSiblingOrder(const mcSequencingData& sequencing, const gePoint3& start);
    // One group per chain of rings marked joinable (vdContour::CanJoinToParent),
    // innermost first, walking each node, then its children, then its later
    // siblings. A chain runs through the first joinable child, which is moved to the
    // front of its list; further joinable children lose their mark. The groups do not
    // own their contours (the tree's group does). False without a root.
    bool BuildJoinedGroups(vdContourGroupList& list);

    // An owning group with a clone of each outermost contour; null when none.
    std::unique_ptr<vdContourGroup> CloneOuterContours() const;
    // Cuts the outermost nodes' child lists and removes every other contour from
    // the group (deleting it when the group owns its contours). False without
    // outermost contours.
    bool KeepOuterContoursOnly();
    // Replaces each outermost contour that a child of it crosses by the rectangle
    // of its box merged with the boxes of the crossing children. True.
    bool BoxOverlappingOuterContours();
    // Joins nested rings of the same direction into one contour each with link
    // lines, then refills the group children before parents. Needs ownsGroup; false
    // without it or without a root.
    bool LinkNestedRings(double linkDistance, bool anySpan);
    // With ownsGroup: hands the group to the caller and releases every node.
    // Otherwise null.
    std::unique_ptr<vdContourGroup> DetachGroup();

    // As a visitor the tree refills its emptied group in walk order.
    bool Begin() override;
    bool VisitNodeAfter(vdContourTreeNode* node, int depth) override;

private:
    void Build(const vdContourTreeOptions& options, utProgressBar* progress);
    bool Nest(const vdContourTreeOptions& options, utProgressBar* progress);
    bool RaiseSelfCrossingAreas(const vdContourTreeOptions& options, const std::vector<int>& order,
                                const std::vector<geBox2>& boxes, std::vector<double>& area);
    void ResolveOverlaps();
    void Orient();
    bool MergeIntoContour(vdContourTreeNode* node, vdContour* into, double linkDistance, bool anySpan);

    vdContourGroup* group_ = nullptr;
    std::unique_ptr<vdContourGroup> ownedGroup_;  // set when the tree owns the group
    double tolerance_ = 0.0;
    bool buildFailed_ = false;
    std::unique_ptr<vdContourTreeNode> root_;
    int nodeCount_ = 0;
    std::unique_ptr<vdContourTreeNode[]> nodes_;
};

// Gives generated contours (those whose id is linkId) the identity (UUID and
// index) of a neighbouring source contour: for a contour turning the other way
// than clockwiseUp, its first child without linkId; otherwise its parent when the
// parent lacks linkId, else the parent's first such child. Never stops a walk;
// contours without a source set missedSource.
class vdContourTreeLinker : public vdContourTreeVisitor {
public:
    vdContourTreeLinker(bool clockwiseUp, int linkId, bool restartAtSource)
        : linkId(linkId), clockwiseUp(clockwiseUp), restartAtSource(restartAtSource) {}

    bool VisitNode(vdContourTreeNode* node, int depth) override;

    std::int32_t linkId;
    bool clockwiseUp;
    std::int32_t linkedCount = 0;
    bool restartAtSource;
    bool missedSource = false;
};
