/*
 * Holds a rectangular grid of float heights placed in the world by an origin and a cell size, and
 * samples, measures, edits, crops and combines it. Initialise allocates the cells and derives the
 * cell size from the world size, and the coordinate routines then divide by that cell size.
 * Heights are stored relative to the Z origin, and cells without data carry a marker value that
 * the edits test before doing arithmetic. The lowest and highest height are cached in two atomics:
 * the bulk edits reset them, and GetHeightRange scans again when it finds them unset. Large grids
 * are scanned and combined row by row through utParallelRows.
 */
#include "cmMeshModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "utAppShell.h"
#include "utParallelRows.h"

namespace {

// Cell counts come from world sizes divided by a cell size; anything outside the
// int range cannot be a grid and is treated as "outside".
std::int32_t FloorToInt(double v)
{
    const double f = std::floor(v);
    // Written as a negated comparison so that NaN, which fails every comparison, also lands here.
    // Both limits must be tested before the cast, because casting a double outside the int range
    // is undefined.
    if (!(f >= -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (f > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

// NaN needs its own test: std::min and std::max would pass over it, yet ScanRange would count it
// as found and answer with its untouched start limits.
bool IsUsable(float h) { return cmHasData(h) && !std::isnan(h); }

// Grids of at least this many cells are scanned and combined on several threads.
constexpr std::size_t kParallelCells = std::size_t{1} << 18;

// The range rule of every scan: lowest and highest height with data; the lowest
// never above 0, so the range always includes the material's zero.
template <class Visit>
bool ScanRange(Visit&& visit, float& minHeight, float& maxHeight)
{
    float lo = std::numeric_limits<float>::max();
    float hi = std::numeric_limits<float>::lowest();
    bool found = false;
    // The caller supplies the walk and this supplies the per-height step, so whole grid,
    // rectangle, single row and merged rows all share one rule.
    visit([&](float h) {
        if (!IsUsable(h)) return;
        found = true;
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    });
    // With no usable height both outputs become the no-data marker, which GetHeightRange also
    // reads as "not known".
    if (!found) {
        minHeight = maxHeight = cmNoDataHeight;
        return false;
    }
    // Heights from 2 to 5 give the range 0 to 5; heights from -3 to 5 keep -3 as the lowest.
    minHeight = std::min(lo, 0.0f);
    maxHeight = hi;
    return true;
}

}  // namespace

cmMeshModel::cmMeshModel() = default;

cmMeshModel::cmMeshModel(std::int32_t columns, std::int32_t rows, float sizeX, float sizeY)
{
    Initialise(columns, rows, sizeX, sizeY);
}

// Builds a grid of about cellSize over the box. The count is rounded and the size kept, so the
// real cell size can differ slightly: a width of 10 with cells of 0.3 gives 33 columns of about
// 0.303. An invalid box, a cell size that is too small or NaN, or a count beyond the int range
// returns before anything is allocated, so callers need to check IsEmpty.
cmMeshModel::cmMeshModel(const geBox2& box, double cellSize)
{
    constexpr double kMinCellSize = 1e-10;   // world units: below this no grid makes sense
    constexpr std::int32_t kMinCount = 10;   // a working model is never thinner than this
    if (box.IsInvalid() || !(cellSize >= kMinCellSize)) return;
    const double cx = std::round((box.MaxX - box.MinX) / cellSize);
    const double cy = std::round((box.MaxY - box.MinY) / cellSize);
    if (!(cx < 2147483647.0) || !(cy < 2147483647.0)) return;
    std::int32_t columns = static_cast<std::int32_t>(std::max(cx, 0.0));
    std::int32_t rows = static_cast<std::int32_t>(std::max(cy, 0.0));
    double sizeX = box.MaxX - box.MinX, sizeY = box.MaxY - box.MinY;
    // A raised count also raises the world size, so cells keep the requested size: a box 3 wide
    // with cells of 1 becomes 10 columns over a width of 10, reaching past the box on its upper
    // side.
    if (columns < kMinCount) {
        columns = kMinCount;
        sizeX = kMinCount * cellSize;
    }
    if (rows < kMinCount) {
        rows = kMinCount;
        sizeY = kMinCount * cellSize;
    }
    if (!Initialise(columns, rows, static_cast<float>(sizeX), static_cast<float>(sizeY))) return;
    // Set only now because Initialise resets the X and Y origin to zero.
    originX_ = static_cast<float>(box.MinX);
    originY_ = static_cast<float>(box.MinY);
}

cmMeshModel::~cmMeshModel() = default;

// Replaces the grid with one of the given counts, every cell without data and the X and Y origin
// at zero. When allocation fails, sizes and cell sizes become zero and the result is false.
bool cmMeshModel::Initialise(std::int32_t columns, std::int32_t rows, float sizeX, float sizeY)
{
    InvalidateHeightRange();
    originX_ = originY_ = 0.0f;
    if (!Allocate(columns, rows)) {
        sizeX_ = sizeY_ = cellX_ = cellY_ = 0.0f;
        return false;
    }
    // A size that is not positive falls back to one world unit per cell: 200 columns with sizeX 0
    // become 200 wide with cells of 1.
    sizeX_ = sizeX > 0.0f ? sizeX : static_cast<float>(columns);
    sizeY_ = sizeY > 0.0f ? sizeY : static_cast<float>(rows);
    cellX_ = sizeX_ / static_cast<float>(columns);
    cellY_ = sizeY_ / static_cast<float>(rows);
    Fill(cmNoDataHeight);
    return true;
}

// --- Virtual operations --------------------------------------------------------

std::unique_ptr<cmMeshModel> cmMeshModel::Clone(bool withHeights) const
{
    auto copy = std::make_unique<cmMeshModel>(GetColumns(), GetRows(), sizeX_, sizeY_);
    // Empty means that the cells could not be allocated or that this model has none to copy;
    // either way the caller gets null.
    if (copy->IsEmpty()) return nullptr;
    CopyGridTo(*copy, withHeights);
    return copy;
}

// The copy must already have this model's column and row counts, since the memory copy is sized
// from this grid. The cell sizes are copied rather than left as Initialise derived them, so both
// models map world points to cells identically. The cached height range is neither copied nor
// cleared, which suits a freshly initialised copy.
void cmMeshModel::CopyGridTo(cmMeshModel& copy, bool withHeights) const
{
    copy.cellX_ = cellX_;
    copy.cellY_ = cellY_;
    copy.originX_ = originX_;
    copy.originY_ = originY_;
    copy.originZ_ = originZ_;
    copy.OnHeightsChanged(false);
    if (withHeights)
        std::memcpy(copy.GetHeights(), GetHeights(),
                    sizeof(float) * static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows()));
}

std::unique_ptr<cmMeshModel> cmMeshModel::CreateNew(std::int32_t columns, std::int32_t rows, float sizeX,
                                                    float sizeY) const
{
    auto model = std::make_unique<cmMeshModel>(columns, rows, sizeX, sizeY);
    if (model->IsEmpty()) return nullptr;
    return model;
}

// Stretches the same cells over a new world size. Heights and origin stay, so the cached height
// range remains valid; a grid without columns or rows gets a cell size of 0 instead of a division
// by zero.
void cmMeshModel::SetSize(float sizeX, float sizeY)
{
    sizeX_ = sizeX;
    sizeY_ = sizeY;
    cellX_ = GetColumns() > 0 ? sizeX_ / static_cast<float>(GetColumns()) : 0.0f;
    cellY_ = GetRows() > 0 ? sizeY_ / static_cast<float>(GetRows()) : 0.0f;
}

// Answers from the cache when both halves hold data, else scans and stores the result. A scan that
// finds no data stores nothing, so a blank grid is scanned again at each call.
bool cmMeshModel::GetHeightRange(float& minHeight, float& maxHeight)
{
    const float lo = rangeMin_.load(std::memory_order_relaxed);
    const float hi = rangeMax_.load(std::memory_order_relaxed);
    if (cmHasData(lo) && cmHasData(hi) && !std::isnan(lo) && !std::isnan(hi)) {
        minHeight = lo;
        maxHeight = hi;
        return true;
    }
    if (!ComputeHeightRange(minHeight, maxHeight)) return false;
    rangeMin_.store(minHeight, std::memory_order_relaxed);
    rangeMax_.store(maxHeight, std::memory_order_relaxed);
    return true;
}

// All four bounds are inclusive, and rows run upwards from bottom to top, so bottom must not
// exceed top. Left 2, right 4 with bottom and top both 1 visits three cells. A rectangle reaching
// outside the grid is refused, not clipped. The cached range is neither used nor changed.
bool cmMeshModel::GetHeightRangeInRect(float& minHeight, float& maxHeight, std::int32_t left, std::int32_t top,
                                       std::int32_t right, std::int32_t bottom) const
{
    if (IsEmpty() || left < 0 || left > right || right >= GetColumns() || bottom < 0 || bottom > top ||
        top >= GetRows()) {
        minHeight = maxHeight = cmNoDataHeight;
        return false;
    }
    return ScanRange(
        [&](auto&& take) {
            for (std::int32_t r = bottom; r <= top; ++r)
                for (std::int32_t c = left; c <= right; ++c) take(At(c, r));
        },
        minHeight, maxHeight);
}

bool cmMeshModel::ComputeHeightRange(float& minHeight, float& maxHeight) const
{
    const float* h = GetHeights();
    const std::size_t n = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    // The limit is 262144 cells, so a 512 by 512 grid just takes the threaded path. A single row
    // cannot be divided and stays on this thread whatever its length.
    if (n < kParallelCells || GetRows() < 2) {
        return ScanRange(
            [&](auto&& take) {
                for (std::size_t i = 0; i < n; ++i) take(h[i]);
            },
            minHeight, maxHeight);
    }
    // Rows go to whichever thread is free (a thread another process holds up
    // then delays one row, not a band) and each row keeps its own range; the rows
    // are merged in order afterwards. std::min and std::max keep the first of
    // equal values (0 and -0), and keeping the first is the same over rows taken
    // one by one as over bands of them: the answer is that of any split.
    struct Range {
        float lo = cmNoDataHeight, hi = cmNoDataHeight;
        bool found = false;
    };
    // One slot per row, allocated before the threads start, so each thread writes only to slots of
    // rows it was given and no lock is needed.
    std::vector<Range> rows(static_cast<std::size_t>(GetRows()));
    const auto columns = static_cast<std::size_t>(GetColumns());
    utParallelRows(GetRows(), [&](std::int32_t row, std::int32_t) {
        const float* line = h + static_cast<std::size_t>(row) * columns;
        Range& band = rows[static_cast<std::size_t>(row)];
        band.found = ScanRange(
            [&](auto&& take) {
                for (std::size_t i = 0; i < columns; ++i) take(line[i]);
            },
            band.lo, band.hi);
    });
    Range r;
    for (const Range& band : rows) {
        // A row without data still holds markers in lo and hi, which must not enter the
        // comparison.
        if (!band.found) continue;
        r.lo = r.found ? std::min(r.lo, band.lo) : band.lo;
        r.hi = r.found ? std::max(r.hi, band.hi) : band.hi;
        r.found = true;
    }
    // Passing the merged pair through ScanRange again yields the no-data answer when no row had
    // data. Otherwise it changes nothing, as the row minima were already capped at 0.
    return ScanRange(
        [&](auto&& take) {
            if (r.found) {
                take(r.lo);
                take(r.hi);
            }
        },
        minHeight, maxHeight);
}

// Sets both halves to the no-data marker; GetHeightRange rescans when it finds either of them
// unset.
void cmMeshModel::InvalidateHeightRange()
{
    // Threads cutting bands of one grid call this for every cut that lowers a
    // cell: reading first leaves the shared line unwritten once it is invalid.
    if (rangeMin_.load(std::memory_order_relaxed) != cmNoDataHeight)   // exact: the stored marker
        rangeMin_.store(cmNoDataHeight, std::memory_order_relaxed);
    if (rangeMax_.load(std::memory_order_relaxed) != cmNoDataHeight)   // exact: the stored marker
        rangeMax_.store(cmNoDataHeight, std::memory_order_relaxed);
}

double cmMeshModel::GetDepthLimit() const { return 0.0; }

double cmMeshModel::GetTopLimit() const { return 0.0; }

// Does nothing at this level. SetOrigin, CopyGridTo, ConvertUnits and Combine call it with false
// and Crop with true, while the simple edits from FillAndInvalidate to RaiseToLevel do not call
// it.
void cmMeshModel::OnHeightsChanged(bool /*refitTexture*/) {}

// Exchanges cells, placement and cached range with the other model. The range has to travel with
// the cells it describes, or each model would answer with the other's extremes. OnHeightsChanged
// is left to the caller, as Crop does.
bool cmMeshModel::Swap(cmMeshModel* other)
{
    if (!other) return false;
    SwapCells(*other);
    std::swap(sizeX_, other->sizeX_);
    std::swap(sizeY_, other->sizeY_);
    std::swap(cellX_, other->cellX_);
    std::swap(cellY_, other->cellY_);
    std::swap(originX_, other->originX_);
    std::swap(originY_, other->originY_);
    std::swap(originZ_, other->originZ_);
    const float lo = rangeMin_.load(std::memory_order_relaxed), hi = rangeMax_.load(std::memory_order_relaxed);
    rangeMin_.store(other->rangeMin_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    rangeMax_.store(other->rangeMax_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other->rangeMin_.store(lo, std::memory_order_relaxed);
    other->rangeMax_.store(hi, std::memory_order_relaxed);
    return true;
}

// --- Cells and origin -------------------------------------------------------------

void cmMeshModel::WorldToCell(double x, double y, std::int32_t& column, std::int32_t& row, double& fx,
                              double& fy) const
{
    // With origin 10 and a cell size of 0.5, x = 11.3 gives u = 2.6, hence column 2 and fraction
    // 0.6. Left of the origin x = 9.8 gives u = -0.4, hence column -1 and again fraction 0.6. The
    // result is not limited to the grid, so check the cell before using it.
    const double u = (x - originX_) / cellX_;
    const double v = (y - originY_) / cellY_;
    column = FloorToInt(u);
    row = FloorToInt(v);
    fx = u - std::floor(u);
    fy = v - std::floor(v);
}

// Moves the model without touching a cell. Heights are relative to originZ_, so the cached range
// stays valid too.
void cmMeshModel::SetOrigin(float x, float y, float z)
{
    originX_ = x;
    originY_ = y;
    originZ_ = z;
    OnHeightsChanged(false);
}

// --- Queries ------------------------------------------------------------------------

bool cmMeshModel::IsBlank() const
{
    const float* h = GetHeights();
    const std::size_t n = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    // A grid without cells counts as blank, because all_of is true for an empty range.
    return std::all_of(h, h + n, [](float v) { return !cmHasData(v); });
}

// Blends from a at t = 0 to b at t = 1. When only one end has data, the surface fades towards 0
// within the last twentieth of a cell next to that end and is missing elsewhere: no data in a, b =
// 2 and t = 0.97 give 1.94, while t = 0.5 gives no data. With both ends missing there is no data.
float cmMeshModel::InterpolateHeight(float a, float b, float t)
{
    constexpr float kSurfaceEpsilon = 0.00001f;  // heights at or below count as no surface to fade from
    constexpr float kNearEnd = 0.05f;            // within this fraction of a cell a lone surface extends
    if (!cmHasData(a)) {
        if (cmHasData(b) && b > kSurfaceEpsilon && t > 1.0f - kNearEnd)
            a = 0.0f;
        else
            return cmNoDataHeight;
    } else if (!cmHasData(b)) {
        if (a > kSurfaceEpsilon && t < kNearEnd)
            b = 0.0f;
        else
            return cmNoDataHeight;
    }
    return a + t * (b - a);
}

float cmMeshModel::GetHeightAt(double x, double y) const
{
    if (IsEmpty()) return cmNoDataHeight;
    const double u = (x - originX_) / cellX_;
    const double v = (y - originY_) / cellY_;
    // The negated tests also refuse NaN. The upper bound is exclusive, which keeps the floored
    // column and row inside the grid for the At calls below.
    if (!(u >= 0.0) || !(v >= 0.0) || u >= GetColumns() || v >= GetRows()) return cmNoDataHeight;
    const auto column = static_cast<std::int32_t>(std::floor(u));
    const auto row = static_cast<std::int32_t>(std::floor(v));
    // In the last column or row there is no further neighbour, so the cell is paired with itself
    // and the height stays constant across it.
    const std::int32_t column2 = column + 1 < GetColumns() ? column + 1 : column;
    const std::int32_t row2 = row + 1 < GetRows() ? row + 1 : row;
    const auto fx = static_cast<float>(u - column);
    const auto fy = static_cast<float>(v - row);
    const float h00 = At(column, row), h10 = At(column2, row), h01 = At(column, row2), h11 = At(column2, row2);
    // Two orders of interpolation: where one meets a missing cell the other may
    // still find a surface.
    const float r1 = InterpolateHeight(InterpolateHeight(h00, h10, fx), InterpolateHeight(h01, h11, fx), fy);
    const float r2 = InterpolateHeight(InterpolateHeight(h00, h01, fy), InterpolateHeight(h10, h11, fy), fx);
    // If both orders fail, this returns the second one's no-data answer.
    if (!cmHasData(r1)) return r2;
    if (!cmHasData(r2)) return r1;
    return (r1 + r2) / 2.0f;
}

void cmMeshModel::GetBoundingBox2D(geBox2& box) const
{
    // The sum is made in double, so a small size is not rounded away beside a large float origin.
    box = geBox2(gePoint2(originX_, originY_),
                 gePoint2(static_cast<double>(originX_) + sizeX_, static_cast<double>(originY_) + sizeY_));
}

// Adds cell area times stored height, measured from the model's own zero without originZ_. Cells
// of 2 by 3 with heights 1 and 2 give 18; negative heights reduce the total.
double cmMeshModel::GetVolume() const
{
    const float* h = GetHeights();
    const std::size_t n = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    const double area = static_cast<double>(cellX_) * cellY_;
    double volume = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        if (cmHasData(h[i])) volume += area * h[i];
    return volume;
}

void cmMeshModel::GetCellsPerInch(std::int32_t* perX, std::int32_t* perY) const
{
    // Sizes are in the application's unit, so millimetres are converted first: 254 columns over
    // 50.8 mm are 2 inches, hence 127 per inch. A size that is not positive answers 0, and either
    // output pointer may be null.
    const double toInches = IsAppInMM() ? 1.0 / 25.4 : 1.0;
    auto perInch = [&](std::int32_t count, float size) {
        const double inches = size * toInches;
        return inches > 0.0 ? static_cast<std::int32_t>(std::lround(count / inches)) : 0;
    };
    if (perX) *perX = perInch(GetColumns(), sizeX_);
    if (perY) *perY = perInch(GetRows(), sizeY_);
}

// Takes the slope from the four direct neighbours, so border cells and cells without data are
// refused and leave normal untouched. With cells of 1, left 2, right 4 and no slope in Y, the
// tangents are (2, 0, 2) and (0, 1, 0) and the normal is (-2, 0, 2) before normalising.
bool cmMeshModel::GetSurfaceNormal(std::int32_t column, std::int32_t row, geVector3& normal, bool normalise) const
{
    if (column < 1 || row < 1 || column > GetColumns() - 2 || row > GetRows() - 2) return false;
    const float centre = At(column, row);
    if (!cmHasData(centre)) return false;
    // Reads the cache directly and starts no scan, so the treatment of missing neighbours depends
    // on whether GetHeightRange has stored a range since the last change.
    const float lowest = rangeMin_.load(std::memory_order_relaxed);
    // A missing neighbour takes the lowest height when known; otherwise the centre
    // stands in and the span shrinks to the one real neighbour's cell.
    auto neighbour = [&](float h, double& span, double cell) {
        if (cmHasData(h)) return static_cast<double>(h);
        if (cmHasData(lowest)) return static_cast<double>(lowest);
        span -= cell;
        return static_cast<double>(centre);
    };
    double spanX = 2.0 * cellX_, spanY = 2.0 * cellY_;
    const double left = neighbour(At(column - 1, row), spanX, cellX_);
    const double right = neighbour(At(column + 1, row), spanX, cellX_);
    const double lower = neighbour(At(column, row - 1), spanY, cellY_);
    const double upper = neighbour(At(column, row + 1), spanY, cellY_);
    const double dzx = right - left, dzy = upper - lower;
    // The exact zero test also covers both neighbours standing in as the centre: the span has then
    // shrunk to 0, and without the fixed axis the tangent would be a zero vector.
    const geVector3 tx = dzx == 0.0 ? geVector3(1, 0, 0) : geVector3(spanX, 0, dzx);  // exact: flat
    const geVector3 ty = dzy == 0.0 ? geVector3(0, 1, 0) : geVector3(0, spanY, dzy);
    normal = tx.Cross(ty);
    if (normalise) normal.Normalize();
    return true;
}

// Finds the smallest block of cells that differ from background, widened by margin and clipped to
// the grid. In 100 columns with differing cells in 10 to 19, a margin of 5 gives 5 to 24 and a
// width of 20. The result is true only when the block is smaller than the grid, that is, when
// cropping to it would remove something.
bool cmMeshModel::FindDataExtents(float background, std::int32_t& firstColumn, std::int32_t& lastColumn,
                                  std::int32_t& firstRow, std::int32_t& lastRow, std::int32_t& width,
                                  std::int32_t& height, std::int32_t margin) const
{
    constexpr float kDifferent = 1e-6f;  // heights closer than this to the background count as background
    const std::int32_t columns = GetColumns(), rows = GetRows();
    std::int32_t c0 = columns, c1 = -1, r0 = rows, r1 = -1;
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c)
            if (std::fabs(At(c, r) - background) > kDifferent) {
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
            }
    // Nothing differs from the background: the whole grid is reported, so the function answers
    // false.
    if (c1 < 0) {
        c0 = 0;
        c1 = columns - 1;
        r0 = 0;
        r1 = rows - 1;
    } else {
        c0 = std::max(0, c0 - margin);
        r0 = std::max(0, r0 - margin);
        c1 = std::min(columns - 1, c1 + margin);
        r1 = std::min(rows - 1, r1 + margin);
    }
    firstColumn = c0;
    lastColumn = c1;
    firstRow = r0;
    lastRow = r1;
    width = c1 - c0 + 1;
    height = r1 - r0 + 1;
    return width < columns || height < rows;
}

std::size_t cmMeshModel::GetMemorySize() const
{
    return sizeof(float) * static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows()) +
           sizeof(*this);
}

// --- Bulk edits ----------------------------------------------------------------------

namespace {

// Visits every cell in storage order on the calling thread, including those without data, so the
// edit itself has to test for the marker. The cached range is not touched here; each caller resets
// or rescales it.
template <class Edit>
void ForEachCell(cmMeshModel& model, Edit&& edit)
{
    float* h = model.GetHeights();
    const std::size_t n = static_cast<std::size_t>(model.GetColumns()) * static_cast<std::size_t>(model.GetRows());
    for (std::size_t i = 0; i < n; ++i) edit(h[i]);
}

}  // namespace

void cmMeshModel::FillAndInvalidate(float value)
{
    InvalidateHeightRange();
    Fill(value);
}

// Gives every cell without data the value and leaves the others alone.
void cmMeshModel::ReplaceNoData(float value)
{
    InvalidateHeightRange();
    ForEachCell(*this, [&](float& h) {
        if (!cmHasData(h)) h = value;
    });
}

void cmMeshModel::AddToHeights(float d)
{
    InvalidateHeightRange();
    ForEachCell(*this, [&](float& h) {
        // Cells without data are skipped, since adding to the marker could turn it into an
        // ordinary height.
        if (cmHasData(h)) h += d;
    });
}

void cmMeshModel::ScaleHeights(float f)
{
    InvalidateHeightRange();
    ForEachCell(*this, [&](float& h) {
        if (cmHasData(h)) h *= f;
    });
}

// Sets cells with data below the threshold to value and tells whether there were any. The
// comparison is strict, so a height equal to the threshold stays. The cached range is reset even
// when nothing changes.
bool cmMeshModel::ReplaceBelow(float threshold, float value)
{
    InvalidateHeightRange();
    bool changed = false;
    ForEachCell(*this, [&](float& h) {
        if (cmHasData(h) && h < threshold) {
            h = value;
            changed = true;
        }
    });
    return changed;
}

void cmMeshModel::RaiseToLevel(float level, bool relativeToOrigin, bool keepNoData)
{
    // Converts an absolute level to a stored height: level 5 with a Z origin of 2 is compared and
    // written as 3.
    if (relativeToOrigin) level -= originZ_;
    InvalidateHeightRange();
    ForEachCell(*this, [&](float& h) {
        // Cells with data are only ever raised; cells without data take the level unless
        // keepNoData is set.
        if (cmHasData(h) ? h < level : !keepNoData) h = level;
    });
}

// Scales sizes, cell sizes, origin and heights by one factor, so every point keeps its cell.
// Counts do not change.
void cmMeshModel::ConvertUnits(bool toMillimetres)
{
    const float f = toMillimetres ? 25.4f : 0.03937008f;
    sizeX_ *= f;
    sizeY_ *= f;
    cellX_ *= f;
    cellY_ *= f;
    originX_ *= f;
    originY_ *= f;
    originZ_ *= f;
    const float lo = rangeMin_.load(std::memory_order_relaxed), hi = rangeMax_.load(std::memory_order_relaxed);
    const bool rangeKnown = cmHasData(lo) && cmHasData(hi);
    ForEachCell(*this, [&](float& h) {
        if (cmHasData(h)) h *= f;
    });
    // A positive factor keeps the order of heights, so a known range is scaled instead of being
    // scanned again; an unknown one stays unknown.
    if (rangeKnown) {
        rangeMin_.store(lo * f, std::memory_order_relaxed);
        rangeMax_.store(hi * f, std::memory_order_relaxed);
    }
    OnHeightsChanged(false);
}

// Combines two grids of equal size cell by cell into this one. Cells are paired by index, so X and
// Y origins and cell sizes play no part. A null or differently sized other, or a mode outside the
// range, returns false with no height changed.
bool cmMeshModel::Combine(const cmMeshModel* other, cmCombineMode mode)
{
    if (!other || !HasSameGridSize(*other)) return false;
    InvalidateHeightRange();
    float* mine = GetHeights();
    const float* theirs = other->GetHeights();
    const std::size_t n = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    const float oz = originZ_, otherZ = other->originZ_;
    if (mode < cmCombineMode::Add || mode > cmCombineMode::Replace) return false;
    const auto columns = static_cast<std::size_t>(GetColumns());
    // Every cell on its own: rows go to threads when the grid is large. The mode
    // is chosen once, outside the loops, so that each mode's loop is a plain one
    // the compiler can unroll; a cell the formula leaves unchanged answers false.
    const std::int32_t bands = n >= kParallelCells ? GetRows() : 1;
    // A small grid is a single band of all n cells; a large one has one band per row. Bands never
    // overlap, so the threads write to separate cells.
    const std::size_t perBand = bands == 1 ? n : columns;
    auto run = [&](auto formula) {
        utParallelRows(bands, [&](std::int32_t band, std::int32_t) {
            const std::size_t begin = static_cast<std::size_t>(band) * perBand, end = begin + perBand;
            for (std::size_t i = begin; i < end; ++i) {
                const bool hasD = cmHasData(mine[i]), hasE = cmHasData(theirs[i]);
                // The formulas work on heights with the Z origin added, and the result has it
                // taken off again. Stored 1 at origin 2 added to stored 4 at origin 1 is 3 + 5 =
                // 8, stored as 6. A missing height enters as 0, without any origin.
                const float d = hasD ? mine[i] + oz : 0.0f;
                const float e = hasE ? theirs[i] + otherZ : 0.0f;
                bool hasResult = true;
                float result = 0.0f;
                // False from the formula leaves the cell as it is; true with hasResult cleared
                // removes its data.
                if (!formula(hasD, hasE, d, e, hasResult, result)) continue;
                mine[i] = hasResult ? result - oz : cmNoDataHeight;
            }
        });
    };
    switch (mode) {
    case cmCombineMode::Add:
        run([](bool hasD, bool hasE, float d, float e, bool& has, float& r) {
            has = hasD || hasE;
            r = d + e;
            return true;
        });
        break;
    case cmCombineMode::Subtract:
        // Where only the other model has data, the missing side counts as 0 and the result is the
        // other's height negated.
        run([](bool hasD, bool hasE, float d, float e, bool& has, float& r) {
            has = hasD || hasE;
            r = d - e;
            return true;
        });
        break;
    case cmCombineMode::Highest:
        run([](bool hasD, bool hasE, float d, float e, bool& has, float& r) {
            has = hasD || hasE;
            // A missing height must not compete as 0, or it would win over a negative one; the
            // side that has data is taken alone.
            r = !hasD ? e : !hasE ? d : std::max(d, e);
            return true;
        });
        break;
    case cmCombineMode::Lowest:
        run([](bool hasD, bool hasE, float d, float e, bool& has, float& r) {
            has = hasD || hasE;
            r = !hasD ? e : !hasE ? d : std::min(d, e);
            return true;
        });
        break;
    case cmCombineMode::Multiply:
        run([](bool hasD, bool hasE, float d, float e, bool&, float& r) {
            if (!hasD || !hasE) return false;   // unchanged
            r = d * e;
            return true;
        });
        break;
    case cmCombineMode::Replace:
        // Takes the other's state completely: where it has no data, this cell loses its own.
        run([](bool, bool hasE, float, float e, bool& has, float& r) {
            has = hasE;
            r = e;
            return true;
        });
        break;
    default:
        break;  // refused above
    }
    // Drops any range that a GetHeightRange call on another thread may have stored from
    // half-combined cells.
    InvalidateHeightRange();
    OnHeightsChanged(false);
    return true;
}

namespace {

// Copies the inclusive cell range of `from` into `to`, which has its size.
void CopyCells(const cmMeshModel& from, cmMeshModel& to, std::int32_t firstColumn, std::int32_t firstRow)
{
    // Rows are copied one by one because the two grids have different row lengths. The range is
    // not checked here; Crop and CopyRegion do so beforehand.
    const auto width = static_cast<std::size_t>(to.GetColumns());
    for (std::int32_t r = 0; r < to.GetRows(); ++r)
        std::memcpy(to.GetHeights() + static_cast<std::size_t>(r) * width,
                    from.GetHeights() + static_cast<std::size_t>(firstRow + r) * from.GetColumns() + firstColumn,
                    width * sizeof(float));
}

}  // namespace

// Keeps the inclusive cell range and drops the rest, building the smaller grid aside and swapping
// it in. A bad range or a failed allocation therefore returns false with this model unchanged.
bool cmMeshModel::Crop(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t lastColumn,
                       std::int32_t lastRow)
{
    if (!IsValidCell(firstColumn, firstRow) || !IsValidCell(lastColumn, lastRow) || firstColumn > lastColumn ||
        firstRow > lastRow)
        return false;
    const std::int32_t columns = lastColumn - firstColumn + 1, rows = lastRow - firstRow + 1;
    cmMeshModel cropped(columns, rows, cellX_ * static_cast<float>(columns), cellY_ * static_cast<float>(rows));
    if (cropped.IsEmpty()) return false;
    // Restores the exact cell size, as multiplying by the count and dividing again may round.
    cropped.cellX_ = cellX_;
    cropped.cellY_ = cellY_;
    // Moves the origin to the first kept cell so the remaining heights stay where they were:
    // origin 10, cells of 0.5 and first column 4 give 12.
    cropped.originX_ = originX_ + static_cast<float>(firstColumn) * cellX_;
    cropped.originY_ = originY_ + static_cast<float>(firstRow) * cellY_;
    cropped.originZ_ = originZ_;
    CopyCells(*this, cropped, firstColumn, firstRow);
    Swap(&cropped);
    InvalidateHeightRange();
    OnHeightsChanged(true);
    return true;
}

std::unique_ptr<cmMeshModel> cmMeshModel::CopyRegion(std::int32_t firstColumn, std::int32_t firstRow,
                                                     std::int32_t lastColumn, std::int32_t lastRow) const
{
    if (!IsValidCell(firstColumn, firstRow) || !IsValidCell(lastColumn, lastRow) || firstColumn > lastColumn ||
        firstRow > lastRow)
        return nullptr;
    const std::int32_t columns = lastColumn - firstColumn + 1, rows = lastRow - firstRow + 1;
    // Made through CreateNew rather than as a local model, so the result is whatever kind of model
    // CreateNew returns. Null comes back for a bad range or when no grid could be made.
    auto region = CreateNew(columns, rows, cellX_ * static_cast<float>(columns), cellY_ * static_cast<float>(rows));
    if (!region) return nullptr;
    CopyCells(*this, *region, firstColumn, firstRow);
    // Only the Z origin travels: the copy is placed by whoever asked for it.
    region->originZ_ = originZ_;
    return region;
}
