#pragma once
// Toolpath ordering: the order in which a toolpath's independent pieces (contours,
// groups of contours, tree nodes, cut sections) are machined, chosen to keep the
// rapid travel between them short.
//
// Each piece is wrapped in a segment (where the tool enters, where it leaves, its
// plan box); an optimiser reorders the segments, never turning one round; the
// driver runs the optimisers the sequencing options name, measures each result and
// keeps the shortest:
//
//   std::vector<mcTPO_Segment*> segs = ...;       // the caller owns them
//   mcTPO_OptimiseResult result;
//   if (OptimiseToolpathOrder(result, &segs, sequencing, start))
//       auto ordered = result.GetOrderedSegments();  // the same pointers, new order
//
// Options (mcSequencingData.h): 0, 2, 6 the three grid orderings, 8 the
// Lin-Kernighan path, 10 the given order; any other value fails.
//
// Lengths are the 3D travel between pieces plus the return to the start point,
// in doubles in the job's units. The Lin-Kernighan search is seeded with a fixed
// default (mcTPO_OptimiseResult::seed), so running the same ordering twice gives
// the same order: the driver's rerun of the best option reproduces what it
// measured.
//
// Failure is false: an unknown option, segments with no box, a point that is not a
// finite number, a failed optimiser. Callers then leave their order as it was.
// Memory is linear in the number of segments. Any thread, one result per thread.
//
// The toolpath model's types, kept in the geometry library because the contour
// sorter (vdContourGroupSorter.h) orders contours with them.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "geBox.h"

class mcSequencingData;
class vdContourGroup;
class vdContourTreeNode;

struct mcTPO_Point {
    float X = FLT_MAX;
    float Y = FLT_MAX;
    float Z = FLT_MAX;
    float A = FLT_MAX;
};

// One orderable piece. New segments have Start and End at the float maximum and an
// empty box.
class mcTPO_Segment {
public:
    virtual ~mcTPO_Segment();
    mcTPO_Point Start;
    mcTPO_Point End;
    geBox2 Box;
};

// A contour group (not owned).
class mcTPO_SegmentContourGroup : public mcTPO_Segment {
public:
    explicit mcTPO_SegmentContourGroup(vdContourGroup* g = nullptr) : group(g) {}
    vdContourGroup* group;
};

// A node of a nesting tree (not owned) and its contour's position in a source
// group (-1: none).
class mcTPO_SegmentContourTreeNode : public mcTPO_Segment {
public:
    explicit mcTPO_SegmentContourTreeNode(vdContourTreeNode* n = nullptr) : node(n) {}
    vdContourTreeNode* node;
    std::int32_t sourceIndex = -1;
};

using mcTPO_SegmentArray = std::vector<mcTPO_Segment*>;

class mcTPO_Base {
public:
    virtual ~mcTPO_Base();
    virtual bool IsFailed() const = 0;
    virtual bool AddSegment(mcTPO_Segment* segment) = 0;
    virtual bool Optimise(const mcTPO_Point& start) = 0;
    // Appends the segments in the optimised order.
    virtual bool GetResult(mcTPO_SegmentArray& out) const = 0;
    virtual mcTPO_Point GetStartPoint() const = 0;
    virtual mcTPO_Point GetEndPoint() const = 0;
    virtual double GetPathLength(const mcTPO_Point& start) const = 0;
};

// The travel of visiting the segments in order from start and back to it.
double PathLengthOf(const mcTPO_SegmentArray& segments, const mcTPO_Point& start);

struct mcTPO_GridCell {
    geBox2 box;
    std::vector<mcTPO_Segment*> segments;
};

// Cells over the segments' box visited in a serpentine, nearest-neighbour order
// inside each cell. Mode 1: row by row from the bottom; modes 0 and 2: column by
// column from the left; mode 2 then reorders the cells nearest first.
class mcTPO_Grid : public mcTPO_Base {
public:
    mcTPO_Grid(const geBox2& box, int columns, int rows, int mode);
    bool IsFailed() const override { return failed_; }
    // Into the first cell in visiting order that holds its Start (edges included);
    // the first cell when none does. True.
    bool AddSegment(mcTPO_Segment* segment) override;
    bool Optimise(const mcTPO_Point& start) override;
    bool GetResult(mcTPO_SegmentArray& out) const override;
    mcTPO_Point GetStartPoint() const override;
    mcTPO_Point GetEndPoint() const override;
    double GetPathLength(const mcTPO_Point& start) const override;

    int CellCount() const { return cellCount_; }
    int Mode() const { return mode_; }
    // The cells in visiting order.
    const std::vector<mcTPO_GridCell*>& CellOrder() const { return cellOrder_; }
    // The cell of column c, row r.
    const mcTPO_GridCell& CellAt(int c, int r) const { return cells_[static_cast<std::size_t>(r) * columns_ + c]; }

private:
    void ReorderCellsNearestFirst(const mcTPO_Point& start);

    int cellCount_ = 0;
    std::vector<mcTPO_GridCell*> cellOrder_;
    std::vector<mcTPO_GridCell> cells_;   // row-major
    std::vector<int> visitIndex_;         // place in cellOrder_ of each cell of cells_
    int mode_ = 0;
    int columns_ = 0, rows_ = 0;
    double cellW_ = 0.0, cellH_ = 0.0;
    geBox2 box_;
    bool failed_ = false;
};

struct mcTPO_LK_Node {
    mcTPO_Segment* segment;  // null for the start node
    double x, y;             // plan midpoint of the segment's Start and End
};

// A short path through the segments' midpoints from the start point, its far end
// fixed at the segment whose End lies farthest from the start.
class mcTPO_LinKernighan : public mcTPO_Base {
public:
    explicit mcTPO_LinKernighan(std::uint64_t seed);
    bool IsFailed() const override { return failed_; }
    // False for a null segment.
    bool AddSegment(mcTPO_Segment* segment) override;
    // False when a point is not a finite number.
    bool Optimise(const mcTPO_Point& start) override;
    bool GetResult(mcTPO_SegmentArray& out) const override;
    // The Start and the End of the first segment (zeros when there is none).
    mcTPO_Point GetStartPoint() const override;
    mcTPO_Point GetEndPoint() const override;
    double GetPathLength(const mcTPO_Point& start) const override;

private:
    bool failed_ = false;
    std::uint64_t seed_;
    std::vector<mcTPO_LK_Node> nodes_;
};

// The driver's record: the segments being ordered (not owned), their box and the
// optimiser that ran (owned; at most one).
class mcTPO_OptimiseResult {
public:
    mcTPO_OptimiseResult();
    ~mcTPO_OptimiseResult();
    mcTPO_OptimiseResult(const mcTPO_OptimiseResult&) = delete;
    mcTPO_OptimiseResult& operator=(const mcTPO_OptimiseResult&) = delete;

    // The optimiser's path length, or that of the given order when none ran.
    double GetPathLength(const mcTPO_Point& start) const;
    // The segments in the optimised order (the given order when no optimiser ran);
    // null when there are none to give.
    std::unique_ptr<mcTPO_SegmentArray> GetOrderedSegments() const;
    // Deletes the optimisers, forgets the segments, empties Box.
    void Clear();
    // 1 x 1 for up to 3 segments; 20 x 20 when the segments' trimmed mean width or
    // height is below 1e-8; otherwise Box over 1.5 typical segment sizes, each
    // between 1 and 200.
    bool ComputeGridSize(int& columns, int& rows) const;

    const mcTPO_SegmentArray* segments = nullptr;
    geBox2 Box;
    std::unique_ptr<mcTPO_Grid> grid;
    std::unique_ptr<mcTPO_LinKernighan> linKernighan;
    // Seed of the Lin-Kernighan search.
    std::uint64_t seed;
};

// The mean of the sorted values from index floor(n * low) to n - floor(n * high) - 1.
double TrimmedMean(const double* values, int n, double low, double high);

// One ordering with one option (0, 2, 6, 8 or 10).
bool RunOrderingStrategy(mcTPO_OptimiseResult& result, const mcTPO_SegmentArray* segments, int option,
                         const mcTPO_Point& start);

// Runs each option of the sequencing data (0, 2 and 6 when it holds none), keeps
// the shortest (the first of equal lengths) and reruns it unless it ran last.
bool OptimiseToolpathOrder(mcTPO_OptimiseResult& result, const mcTPO_SegmentArray* segments,
                           const mcSequencingData& sequencing, const mcTPO_Point& start);
