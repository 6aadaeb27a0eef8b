// Toolpath ordering: path lengths, the grid and Lin-Kernighan optimisers, grid
// sizing and the driver.
#include "mcToolpathOrder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mcSequencingData.h"
#include "tpPathTsp.h"

namespace {

// Grid limits: enough cells that each holds a few pieces, few enough that the
// pointer arrays stay small.
constexpr int kMaxCellsPerSide = 200;
constexpr int kFlatGridSide = 20;          // for pieces without width or height
constexpr double kFlatSize = 1e-8;         // a typical size below this counts as none
constexpr double kCellsPerPiece = 1.5;     // cell side in typical piece sizes
constexpr double kTrimFraction = 0.1;      // of the smallest and of the largest sizes
constexpr double kGridMargin = 0.01;       // the box grows by this, so edge pieces fall inside
constexpr int kFewSegments = 3;            // no more than this: one cell

// A is left out because no distance here reads it. The float maximum of a new segment's points
// passes as finite, so this test alone does not tell an unset point from a set one.
bool Finite(const mcTPO_Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

// Each coordinate is widened before the subtraction, so the squares are formed in double: even
// coordinates near the float maximum, whose squares would overflow a float, give a finite length.
double Distance3(const mcTPO_Point& a, const mcTPO_Point& b) {
    const double dx = static_cast<double>(a.X) - b.X, dy = static_cast<double>(a.Y) - b.Y,
                 dz = static_cast<double>(a.Z) - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Orders segments[k..] by nearest Start from p (plan, single precision, the first
// of equal distances) and answers the End of the last one; false when empty.
bool OrderNearestNeighbour(std::vector<mcTPO_Segment*>& segments, mcTPO_Point& p) {
    // An empty list leaves p as it was and counts as failure, which is why mcTPO_Grid::Optimise
    // skips empty cells before calling.
    if (segments.empty()) return false;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        std::size_t best = k;
        float bestD = 0.0f;
        for (std::size_t m = k; m < segments.size(); ++m) {
            const float dx = segments[m]->Start.X - p.X, dy = segments[m]->Start.Y - p.Y;
            const float d = dx * dx + dy * dy;
            // The m == k case seeds the minimum, so no sentinel distance is needed. The strict
            // comparison keeps the earliest of equal distances, so running this again over an
            // already ordered list from the same p changes nothing.
            if (m == k || d < bestD) best = m, bestD = d;
        }
        std::swap(segments[k], segments[best]);
        // p is the caller's variable: the next search, and the next cell the caller passes, starts
        // where this piece leaves the tool.
        p = segments[k]->End;
    }
    return true;
}

// Turns a cell count computed in doubles into 1 to kMaxCellsPerSide. The negated test also sends a
// NaN to 1, and the upper limit is tested before the cast because casting a double outside the int
// range is undefined.
int ClampCount(double v) {
    if (!(v >= 1.0)) return 1;
    if (v >= kMaxCellsPerSide) return kMaxCellsPerSide;
    return static_cast<int>(v);
}

}  // namespace

mcTPO_Segment::~mcTPO_Segment() = default;
mcTPO_Base::~mcTPO_Base() = default;

// Only travel between pieces counts, not the cut from a piece's Start to its End. From (0,0), one
// piece with Start (3,4) and End (3,0) gives 5 to reach it and 3 to return, 8 in all. An empty
// array gives 0.
double PathLengthOf(const mcTPO_SegmentArray& segments, const mcTPO_Point& start) {
    double length = 0.0;
    mcTPO_Point p = start;
    for (const mcTPO_Segment* s : segments) {
        length += Distance3(p, s->Start);
        p = s->End;
    }
    return length + Distance3(p, start);
}

// ---- grid ---------------------------------------------------------------------------------------------

mcTPO_Grid::mcTPO_Grid(const geBox2& box, int columns, int rows, int mode)
    : mode_(mode), columns_(columns), rows_(rows), box_(box) {
    // A refused size leaves cellOrder_ empty and cellCount_ at 0; failed_ then makes AddSegment
    // and Optimise return before they touch a cell.
    if (columns < 1 || rows < 1 || columns > kMaxCellsPerSide || rows > kMaxCellsPerSide) {
        failed_ = true;
        return;
    }
    cellCount_ = columns * rows;
    try {
        cells_.resize(static_cast<std::size_t>(cellCount_));
        // Reserving inside the try means the push_back calls of visit below need no further
        // allocation. cells_ must keep its size from here on, because cellOrder_ holds pointers
        // into it.
        cellOrder_.reserve(static_cast<std::size_t>(cellCount_));
        visitIndex_.resize(static_cast<std::size_t>(cellCount_));
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return;
    }
    box_.Expand(kGridMargin);
    cellW_ = box_.XLength() / columns;
    cellH_ = box_.YLength() / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            geBox2& b = cells_[static_cast<std::size_t>(r) * columns + c].box;
            // Without a valid box the cells keep their default boxes, and AddSegment puts each
            // piece into the first cell.
            if (box_.IsInvalid()) continue;
            b.Merge(box_.MinX + c * cellW_, box_.MinY + r * cellH_);
            b.Merge(box_.MinX + (c + 1) * cellW_, box_.MinY + (r + 1) * cellH_);
        }
    auto visit = [&](int c, int r) {
        // The index is the order's size before the push, so cellOrder_[visitIndex_[i]] is the
        // address of cells_[i]. AddSegment relies on that pairing.
        visitIndex_[static_cast<std::size_t>(r) * columns + c] = static_cast<int>(cellOrder_.size());
        cellOrder_.push_back(&cells_[static_cast<std::size_t>(r) * columns + c]);
    };
    // Every second row or column runs backwards, so consecutive cells are always neighbours. With
    // 3 columns and 2 rows, mode 1 visits (0,0), (1,0), (2,0), (2,1), (1,1), (0,1), written as
    // column, row.
    if (mode == 1) {
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < columns; ++k) visit(r % 2 == 0 ? k : columns - 1 - k, r);
    } else {
        for (int c = 0; c < columns; ++c)
            for (int k = 0; k < rows; ++k) visit(c, c % 2 == 0 ? k : rows - 1 - k);
    }
}

// All segments must be added before Optimise: in mode 2 that reorders cellOrder_, while
// visitIndex_ keeps the serpentine places this lookup uses.
bool mcTPO_Grid::AddSegment(mcTPO_Segment* segment) {
    if (!segment || failed_) return false;
    const gePoint2 p{segment->Start.X, segment->Start.Y};
    mcTPO_GridCell* target = cellOrder_.front();
    if (!box_.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y) && cellW_ > 0.0 && cellH_ > 0.0) {
        // Only the cells around the computed one can hold the point (edges are
        // shared); of those the first in visiting order takes it.
        const double fc = std::clamp(std::floor((p.x - box_.MinX) / cellW_), -1.0, static_cast<double>(columns_));
        // Clamping to one step outside the grid keeps the cast to int in range for far-off points.
        // A point far below the box gives -1, the loop then tries rows -2 to 0, and the bounds
        // test drops the first two.
        const double fr = std::clamp(std::floor((p.y - box_.MinY) / cellH_), -1.0, static_cast<double>(rows_));
        // cellCount_ is one past the last visiting place and stands for no cell found; the target
        // then stays the first cell.
        int bestVisit = cellCount_;
        for (int r = static_cast<int>(fr) - 1; r <= static_cast<int>(fr) + 1; ++r)
            for (int c = static_cast<int>(fc) - 1; c <= static_cast<int>(fc) + 1; ++c) {
                if (c < 0 || r < 0 || c >= columns_ || r >= rows_) continue;
                const std::size_t i = static_cast<std::size_t>(r) * columns_ + c;
                if (cells_[i].box.IsInsideOrOn(p, 0.0) && visitIndex_[i] < bestVisit) bestVisit = visitIndex_[i];
            }
        if (bestVisit < cellCount_) target = cellOrder_[bestVisit];
    }
    target->segments.push_back(segment);
    return true;
}

// Builds the order greedily: the next cell is the one holding the nearest Start in 3D, and its
// pieces are ordered at once because the search for the following cell begins at the End of its
// last piece. Each round scans every piece still waiting, so the time grows with cells times
// pieces.
void mcTPO_Grid::ReorderCellsNearestFirst(const mcTPO_Point& start) {
    std::vector<mcTPO_GridCell*> remaining = cellOrder_;
    std::vector<mcTPO_GridCell*> ordered;
    ordered.reserve(remaining.size());
    mcTPO_Point p = start;
    for (;;) {
        std::size_t best = remaining.size();
        double bestD = 0.0;
        for (std::size_t k = 0; k < remaining.size(); ++k) {
            for (const mcTPO_Segment* s : remaining[k]->segments) {
                const double dx = static_cast<double>(s->Start.X) - p.X, dy = static_cast<double>(s->Start.Y) - p.Y,
                             dz = static_cast<double>(s->Start.Z) - p.Z;
                const double d = dx * dx + dy * dy + dz * dz;
                if (best == remaining.size() || d < bestD) best = k, bestD = d;
            }
        }
        // Only a cell with pieces can become best, so this ends the loop once the remaining cells
        // are all empty. They are appended after the loop so that cellOrder_ still lists each cell
        // once.
        if (best == remaining.size()) break;
        mcTPO_GridCell* cell = remaining[best];
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
        OrderNearestNeighbour(cell->segments, p);
        ordered.push_back(cell);
    }
    ordered.insert(ordered.end(), remaining.begin(), remaining.end());
    cellOrder_ = std::move(ordered);
}

bool mcTPO_Grid::Optimise(const mcTPO_Point& start) {
    if (failed_) return false;
    // Mode 2 has already ordered the pieces inside each cell. The loop below repeats that from the
    // same start over the same cells and arrives at the same order.
    if (mode_ == 2) ReorderCellsNearestFirst(start);
    mcTPO_Point p = start;
    for (mcTPO_GridCell* cell : cellOrder_)
        if (!cell->segments.empty() && !OrderNearestNeighbour(cell->segments, p)) return false;
    return true;
}

bool mcTPO_Grid::GetResult(mcTPO_SegmentArray& out) const {
    for (const mcTPO_GridCell* cell : cellOrder_) out.insert(out.end(), cell->segments.begin(), cell->segments.end());
    return true;
}

// When no cell holds a piece, this returns a default point, whose coordinates are all the float
// maximum; the Lin-Kernighan class returns zeros in that case.
mcTPO_Point mcTPO_Grid::GetStartPoint() const {
    for (const mcTPO_GridCell* cell : cellOrder_)
        if (!cell->segments.empty()) return cell->segments.front()->Start;
    return {};
}

mcTPO_Point mcTPO_Grid::GetEndPoint() const {
    for (auto it = cellOrder_.rbegin(); it != cellOrder_.rend(); ++it)
        if (!(*it)->segments.empty()) return (*it)->segments.back()->End;
    return {};
}

double mcTPO_Grid::GetPathLength(const mcTPO_Point& start) const {
    mcTPO_SegmentArray ordered;
    GetResult(ordered);
    return PathLengthOf(ordered, start);
}

// ---- Lin-Kernighan ----------------------------------------------------------------------------------

mcTPO_LinKernighan::mcTPO_LinKernighan(std::uint64_t seed) : seed_(seed) {}

bool mcTPO_LinKernighan::AddSegment(mcTPO_Segment* segment) {
    if (!segment) return false;
    nodes_.push_back({segment, (static_cast<double>(segment->Start.X) + segment->End.X) * 0.5,
                      (static_cast<double>(segment->Start.Y) + segment->End.Y) * 0.5});
    return true;
}

bool mcTPO_LinKernighan::Optimise(const mcTPO_Point& start) {
    if (failed_) return false;
    // Up to two pieces stay in the order they were added, and the solver is not called.
    if (nodes_.size() < 3) return true;
    if (!std::isfinite(start.X) || !std::isfinite(start.Y)) return false;
    // The far end of the path: the piece that leaves the tool farthest from the start.
    std::size_t far = 0;
    // Starting below zero lets the first piece always win, even when its End lies on the start
    // point; of equal distances the earliest is kept.
    double farD = -1.0;
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        const mcTPO_Point& e = nodes_[k].segment->End;
        const double dx = static_cast<double>(e.X) - start.X, dy = static_cast<double>(e.Y) - start.Y;
        const double d = dx * dx + dy * dy;
        if (d > farD) far = k, farD = d;
    }
    // Moves the chosen piece to the back and keeps the others in order: with the second of A B C D
    // chosen, the result is A C D B. It thereby becomes the last point given to the solver.
    std::rotate(nodes_.begin() + static_cast<std::ptrdiff_t>(far), nodes_.begin() + static_cast<std::ptrdiff_t>(far) + 1,
                nodes_.end());

    std::vector<tpPathPoint> points;
    points.reserve(nodes_.size() + 1);
    // The start point takes index 0, so the piece nodes_[i] is point i + 1. The loop that reads
    // the answer undoes this shift.
    points.push_back({start.X, start.Y});
    for (const mcTPO_LK_Node& n : nodes_) points.push_back({n.x, n.y});
    tpPathOptions options;
    options.seed = seed_;
    std::vector<int> order;
    // On failure nodes_ keeps the rotated order, not the order of adding; RunOrderingStrategy
    // discards the optimiser in that case.
    if (!tpSolvePath(points, options, order)) return false;
    std::vector<mcTPO_LK_Node> ordered;
    ordered.reserve(nodes_.size());
    // Begins at 1 because the path's first entry is the start point, which is no piece. An entry
    // of 3 then selects nodes_[2].
    for (std::size_t k = 1; k < order.size(); ++k) ordered.push_back(nodes_[static_cast<std::size_t>(order[k]) - 1]);
    nodes_ = std::move(ordered);
    return true;
}

bool mcTPO_LinKernighan::GetResult(mcTPO_SegmentArray& out) const {
    // Unlike the grid, an empty optimiser reports failure here, which GetOrderedSegments turns
    // into null.
    if (nodes_.empty()) return false;
    for (const mcTPO_LK_Node& n : nodes_) out.push_back(n.segment);
    return true;
}

mcTPO_Point mcTPO_LinKernighan::GetStartPoint() const {
    return nodes_.empty() ? mcTPO_Point{0, 0, 0, 0} : nodes_.front().segment->Start;
}

mcTPO_Point mcTPO_LinKernighan::GetEndPoint() const {
    return nodes_.empty() ? mcTPO_Point{0, 0, 0, 0} : nodes_.front().segment->End;
}

// Measures the real entry and exit points in 3D, not the midpoint path the solver worked on, so
// the driver compares this option with the grids on equal terms.
double mcTPO_LinKernighan::GetPathLength(const mcTPO_Point& start) const {
    mcTPO_SegmentArray ordered;
    GetResult(ordered);
    return PathLengthOf(ordered, start);
}

// ---- the driver -------------------------------------------------------------------------------------------

mcTPO_OptimiseResult::mcTPO_OptimiseResult() : seed(tpPathOptions::kDefaultSeed) {}
mcTPO_OptimiseResult::~mcTPO_OptimiseResult() = default;

double mcTPO_OptimiseResult::GetPathLength(const mcTPO_Point& start) const {
    if (grid) return grid->GetPathLength(start);
    if (linKernighan) return linKernighan->GetPathLength(start);
    return segments ? PathLengthOf(*segments, start) : 0.0;
}

// The caller owns the returned array but not the pieces it points to. When no optimiser ran, the
// array given to RunOrderingStrategy is read here, so it must still exist.
std::unique_ptr<mcTPO_SegmentArray> mcTPO_OptimiseResult::GetOrderedSegments() const {
    auto out = std::make_unique<mcTPO_SegmentArray>();
    if (grid) {
        if (!grid->GetResult(*out)) return nullptr;
    } else if (linKernighan) {
        if (!linKernighan->GetResult(*out)) return nullptr;
    } else if (segments) {
        *out = *segments;
    } else {
        return nullptr;
    }
    return out;
}

// The seed is kept, so a rerun after Clear searches with the same one.
void mcTPO_OptimiseResult::Clear() {
    grid.reset();
    linKernighan.reset();
    segments = nullptr;
    Box.SetInvalid();
}

bool mcTPO_OptimiseResult::ComputeGridSize(int& columns, int& rows) const {
    if (!segments) return false;
    const int n = static_cast<int>(segments->size());
    if (n <= kFewSegments) {
        columns = rows = 1;
        return true;
    }
    std::vector<double> widths, heights;
    widths.reserve(static_cast<std::size_t>(n));
    heights.reserve(static_cast<std::size_t>(n));
    for (const mcTPO_Segment* s : *segments) {
        widths.push_back(s->Box.XLength());
        heights.push_back(s->Box.YLength());
    }
    // Trimming keeps a few tiny or huge pieces from setting the cell size. With 25 pieces, two are
    // dropped at each end; with fewer than 10, none are.
    const double w = TrimmedMean(widths.data(), n, kTrimFraction, kTrimFraction);
    const double h = TrimmedMean(heights.data(), n, kTrimFraction, kTrimFraction);
    // One flat direction is enough for the fixed grid: the division below would otherwise be by a
    // size near zero.
    if (w < kFlatSize || h < kFlatSize) {
        columns = rows = kFlatGridSide;
        return true;
    }
    // Adding 0.5 before the truncating cast rounds to the nearest count. A box 100 wide with
    // typical pieces 10 wide gives 100 / 15 + 0.5 = 7.17, hence 7 columns.
    columns = ClampCount(Box.XLength() / (kCellsPerPiece * w) + 0.5);
    rows = ClampCount(Box.YLength() / (kCellsPerPiece * h) + 0.5);
    return true;
}

double TrimmedMean(const double* values, int n, double low, double high) {
    if (!values || n <= 0) return 0.0;
    std::vector<double> sorted(values, values + n);
    std::sort(sorted.begin(), sorted.end());
    int last = n - static_cast<int>(std::floor(n * high)) - 1;
    const int first = std::clamp(static_cast<int>(std::floor(n * low)), 0, n - 1);
    // Keeps at least one value when the two trims overlap. For n = 4 with both fractions 0.75,
    // first is 3 and last would be 0; it is raised to 3 and the largest value is the answer, so
    // the divisor is never 0.
    last = std::clamp(last, first, n - 1);
    double sum = 0.0;
    for (int k = first; k <= last; ++k) sum += sorted[k];
    return sum / (last - first + 1);
}

bool RunOrderingStrategy(mcTPO_OptimiseResult& result, const mcTPO_SegmentArray* segments, int option,
                         const mcTPO_Point& start) {
    result.Clear();
    if (!segments) return false;
    // Set before the test for an empty array, so that GetOrderedSegments then answers an empty
    // array instead of null.
    result.segments = segments;
    if (segments->empty()) return true;
    for (const mcTPO_Segment* s : *segments) {
        // These checks apply to every option, KeepOrder included. A NaN coordinate would make the
        // path length NaN, and the driver's comparison of lengths would then mean nothing.
        if (!s || !Finite(s->Start) || !Finite(s->End)) return false;
        result.Box.Merge(s->Box);
    }
    if (result.Box.IsInvalid() || !Finite(start)) return false;

    auto addAndOptimise = [&](mcTPO_Base& optimiser) {
        for (mcTPO_Segment* s : *segments)
            if (!optimiser.AddSegment(s)) return false;
        return optimiser.Optimise(start);
    };
    switch (option) {
        // Neither optimiser is created, so the result's methods fall back to the given segments.
        case mcSequenceType::KeepOrder: return true;
        case mcSequenceType::LinKernighan: {
            result.linKernighan = std::make_unique<mcTPO_LinKernighan>(result.seed);
            if (result.linKernighan->IsFailed() || !addAndOptimise(*result.linKernighan)) {
                result.Clear();
                return false;
            }
            return true;
        }
        case mcSequenceType::GridByColumns:
        case mcSequenceType::GridByRows:
        case mcSequenceType::GridNearestCell: {
            int columns = 1, rows = 1;
            result.ComputeGridSize(columns, rows);
            const int mode = option == mcSequenceType::GridByColumns ? 0 : option == mcSequenceType::GridByRows ? 1 : 2;
            result.grid = std::make_unique<mcTPO_Grid>(result.Box, columns, rows, mode);
            if (result.grid->IsFailed() || !addAndOptimise(*result.grid)) {
                result.Clear();
                return false;
            }
            return true;
        }
        // An unknown option also ends OptimiseToolpathOrder with false, even if earlier options
        // gave an order.
        default: return false;
    }
}

bool OptimiseToolpathOrder(mcTPO_OptimiseResult& result, const mcTPO_SegmentArray* segments,
                           const mcSequencingData& sequencing, const mcTPO_Point& start) {
    // A copy, because the default options may replace it below.
    std::vector<std::int32_t> options = sequencing.SequenceTypes();
    if (options.empty())
        options = {mcSequenceType::GridByColumns, mcSequenceType::GridByRows, mcSequenceType::GridNearestCell};
    std::size_t best = 0;
    double bestLength = 0.0;
    for (std::size_t k = 0; k < options.size(); ++k) {
        if (!RunOrderingStrategy(result, segments, options[k], start)) return false;
        const double length = result.GetPathLength(start);
        if (k == 0 || length < bestLength) best = k, bestLength = length;
    }
    // The result holds only the option that ran last. For options 0, 2, 6 with lengths 120, 95,
    // 110, best is 1 and option 2 runs again; had 6 been shortest, its result would already be in
    // place.
    if (best + 1 == options.size()) return true;
    return RunOrderingStrategy(result, segments, options[best], start);
}
