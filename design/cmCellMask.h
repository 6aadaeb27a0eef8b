#pragma once
// The cell mask that splitting a component fills, and the side test that fills
// it from one open vector: which cells of a height field's grid lie to the left
// of the vector.
//
//     cmCellMask mask;
//     mask.Create(columns, rows);
//     cmCellGrid grid{columns, rows, originX, originY, cellX, cellY};
//     if (BuildOpenContourSideMask(vector, grid, mask, progress)) ... mask.Test(c, r) ...
//
// The mask: rows x bytesPerRow bytes, row-major, the most significant bit first
// (cell c of row r is bit 7 - c % 8 of byte r * bytesPerRow + c / 8); bytesPerRow
// is ceil(columns / 8) rounded up to an even number. Created cleared.
//
// The side test: the vector is polygonised at 10 x the units tolerance (0.01 mm,
// 0.0004 in). Each cell centre (column * cellX + originX, row * cellY + originY)
// takes the nearest span of that polygon (of spans equally near, the first) and
// the parameter t of its nearest point:
//   - 1e-9 < t < 1 - 1e-9: set when the centre lies to the left of the span (a
//     positive cross product of its direction and the vector from its start);
//   - t at a joint of two spans: set when the unit vector from the joint to the
//     centre has a negative dot product with the right-hand perpendicular of the
//     mean of the two spans' unit directions, which is the left-side rule along
//     the bisector, so that cells round the outside of a bend fall to the side the
//     bend turns away from;
//   - t at either end of the vector: the left-side rule of the end span.
// Spans of no length are dropped first.
//
// Speed: the nearest span comes from a box tree over the spans (apxBoxTree.h),
// seeded with the previous cell's span, so a cell looks at a few leaves rather than
// every span; the answer is the same as a search over all spans. Rows run in
// parallel (utParallelRows, dynamic schedule), each writing its own bytes.
//
// This lives in design/ although components use it: the box tree is approx's,
// which the component library does not link.
//
// Failure: BuildOpenContourSideMask answers false, the mask untouched, for an
// empty or closed vector, a polygon that cannot be made, or a grid whose size is
// not the mask's or whose origin and cell sizes are not finite; and false after
// a cancel, with the rows done so far written. Each row it writes is cleared
// first. Any thread; one mask per call.
#include <cstdint>
#include <vector>

#include "gePoint.h"

class utProgressBar;
class vdContour;

class cmCellMask {
public:
    // A mask bigger than this many bytes is refused (a stray size must not
    // allocate gigabytes); 256 MiB holds 2^31 cells.
    static constexpr std::int64_t kMaxBytes = std::int64_t{1} << 28;

    // Sizes the mask and clears it; false (and an empty mask) for a negative size
    // or one above kMaxBytes.
    bool Create(std::int32_t columns, std::int32_t rows);
    std::int32_t Columns() const { return columns_; }
    std::int32_t Rows() const { return rows_; }
    std::int32_t BytesPerRow() const { return bytesPerRow_; }
    const std::vector<std::uint8_t>& Bits() const { return bits_; }
    std::uint8_t* Row(std::int32_t row) { return bits_.data() + static_cast<std::size_t>(row) * bytesPerRow_; }

    bool Test(std::int32_t column, std::int32_t row) const {
        return (bits_[Byte(column, row)] >> (7 - column % 8) & 1) != 0;
    }
    void Set(std::int32_t column, std::int32_t row) {
        bits_[Byte(column, row)] |= static_cast<std::uint8_t>(0x80 >> (column % 8));
    }

private:
    std::size_t Byte(std::int32_t column, std::int32_t row) const {
        return static_cast<std::size_t>(row) * bytesPerRow_ + static_cast<std::size_t>(column / 8);
    }

    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t bytesPerRow_ = 0;
    std::vector<std::uint8_t> bits_;
};

// Where the cells of a height field lie: cell (c, r) is centred at
// (c * cellX + originX, r * cellY + originY).
struct cmCellGrid {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    double originX = 0.0, originY = 0.0;
    double cellX = 1.0, cellY = 1.0;

    gePoint2 Centre(std::int32_t column, std::int32_t row) const {
        return {column * cellX + originX, row * cellY + originY};
    }
};

// The polygon of an open vector and the side rule of the side test; the nearest
// span is found by the caller (BuildOpenContourSideMask with a box tree, a
// reference over every span).
class cmOpenContourSide {
public:
    // The polygon at `tolerance`; false for an empty or closed vector or no polygon.
    bool Build(const vdContour& contour, double tolerance);
    // Spans i = 0 .. SpanCount() - 1 run from Node(i) to Node(i + 1).
    int SpanCount() const { return static_cast<int>(nodes_.size()) - 1; }
    const gePoint2& Node(int i) const { return nodes_[static_cast<std::size_t>(i)]; }
    // The squared distance from p to span i, and the parameter of the nearest point.
    double DistanceSq(int span, const gePoint2& p, double& t) const;
    // The side rule for p whose nearest span is `span` at parameter t: true on the left.
    bool IsLeft(int span, double t, const gePoint2& p) const;
    // The nearest span to p (the first of equally near ones) and its parameter, by
    // looking at every span: the reference that the box tree's search must match.
    int NearestSpanByWalk(const gePoint2& p, double& t) const;

private:
    std::vector<gePoint2> nodes_;
};

// Sets the mask's cells that lie to the left of the open vector (see above).
bool BuildOpenContourSideMask(const vdContour& contour, const cmCellGrid& grid, cmCellMask& mask,
                              utProgressBar* progress = nullptr);
