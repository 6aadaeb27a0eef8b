#pragma once
// A toolpath made of other toolpaths, cut one after the other as one entry of the
// toolpath list (several tools, or passes that belong together). It has no moves
// of its own: statistics, transformations, output and simulation go to the
// children in order, and each child starts where the previous one ended.
//
//     mcCompositeToolpath job("Job", nullptr, pos, nullptr);
//     job.AddToolpath(std::move(roughing));   // its home: the composite's
//     job.AddToolpath(std::move(finishing));  // its home: roughing's end
//
// The output cursor keeps one child position per nesting level for ten levels, so
// composites nest at most kMaxNesting deep, counted from the outermost: AddToolpath
// refuses a child that would make the whole tree deeper (levels above this one
// and below the child together), a stored composite that does is refused, and
// Output and Simulate refuse a level of ten or more.
//
// Drawn only when visible (a composite inside another draws with its parent);
// with the second display flag, each child's second layer after the moves.
// Simulated without a consumer, each child is cut with its own tool, one run per
// child in order (RunOwnSimulation, mcSimulationPostProcessor.h).
//
// Stored form (class "mcCompositeToolpath", schema 1): the toolpath's record, int32
// version 1, the child count (the archive's count), each child as an object with
// its class. "mcCompositeToolpath::Serialize - wrong version" for another version.
#include <memory>
#include <vector>

#include "mcTool.h"
#include "mcToolpathOrder.h"
#include "mcToolpath.h"

// An ordering piece that is one child of a composite (not owned).
class mcTPO_SegmentMcCompositeToolpath : public mcTPO_Segment {
public:
    explicit mcTPO_SegmentMcCompositeToolpath(mcToolpath* t = nullptr) : toolpath(t) {}
    mcToolpath* toolpath;
};

class mcCompositeToolpath : public mcToolpath {
    AR_DECLARE_SERIAL(mcCompositeToolpath)
public:
    static constexpr int kMaxNesting = 10;

    mcCompositeToolpath();
    mcCompositeToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& posData,
                        std::unique_ptr<veEntityGroup> sourceVectors);
    ~mcCompositeToolpath() override;

    void Serialize(arArchive& ar) override;

    bool Draw(q3dGraphicsView* view) override;
    void CalculateBoundingBox() override;
    void InvalidateBoundingBox() override;
    bool Edit() override { return false; }
    void Transform(const double m[9]) override;
    void OffsetZ(const mcToolpathPosData& newPosData, double dz) override;
    bool Simulate(mcToolpathOutput* consumer, ToolpathOutputCursor* cursor) override;
    // The walk at nesting `level` (0 for the outermost composite).
    bool SimulateAt(mcToolpathOutput* consumer, ToolpathOutputCursor* cursor, int level);
    void GetMoveStatistics(mcMoveStatistics& stats) override;
    // Never empty as a toolpath (it has no moves of its own); see HasNoChildren.
    bool IsEmpty() const override { return false; }
    const std::uint8_t* GetMoveData() const override { return nullptr; }
    bool SetHomePosition(const mcMovePoint& home) override;
    mcMovePoint GetEndPosition() const override;
    mcMovePoint GetFirstCutPosition() const override;
    bool Output(mcToolpathOutput* consumer, int flags, ToolpathOutputCursor* cursor, int nesting) override;
    void GetCutBounds2d(geBox2& box) const override;
    void Scale(double factor) override;
    void ClampMinZ(double z) override;

    // When set, Draw adds each child's second display layer after the moves.
    // Shown only, never stored.
    void SetSecondDisplay(bool on) { secondDisplay_ = on; }
    bool GetSecondDisplay() const { return secondDisplay_; }

    bool HasNoChildren() const { return children_.empty(); }
    // Appends and owns the child, its home set to the last child's end. False,
    // dropping nothing (the child comes back null only on success), when it would
    // nest composites deeper than kMaxNesting counted from the outermost.
    bool AddToolpath(std::unique_ptr<mcToolpath>& child);
    bool AddToolpath(std::unique_ptr<mcToolpath>&& child) { return AddToolpath(child); }
    // Reorders the children to shorten the travel between them, homes chained
    // again; with `recurse` composite children are ordered the same way. Reordering
    // the moves inside the other children is not available yet: asked for, the
    // answer is false (after the children's order was improved).
    bool OptimiseOrder(const mcSequencingData& sequencing, bool recurse, bool reorderChildMoves);
    // Replaces every composite child by its children, one level per call.
    void Flatten();
    std::size_t GetChildCount() const { return children_.size(); }
    mcToolpath* GetChild(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    // Levels of composites from this one down (1 without composite children).
    int NestingDepth() const;
    // Levels of composites above this one (0 for one that is no child).
    int NestingLevel() const;

private:
    void ChildrenChanged();
    void ChainHomes();
    void Adopt(mcToolpath& child);
    bool SimulateEachChild();

    std::vector<std::unique_ptr<mcToolpath>> children_;
    mcCompositeToolpath* parent_ = nullptr;   // the composite that owns this one
    bool secondDisplay_ = false;
};
