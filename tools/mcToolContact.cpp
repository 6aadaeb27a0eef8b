// Cutting tools into height grids and finding where they touch them: the base
// loops over the tabulated profile, each kind's closed-form overrides, and the
// placement of cuts along moves.
//
// The loops run for every cell under the tool at every placement of a
// simulation, so they work in single precision, take square roots through the
// table (FastSqrt), skip cells beyond the reach before any square root, and are
// written once as templates over the kind's profile formula.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cmMeshModel.h"
#include "mcToolCutListener.h"
#include "mcToolKinds.h"
#include "mcToolProbeRings.h"
#include "utCurveInterpolator.h"
#include "utSysUtil.h"

namespace {

// The running contact height before any cell has answered.
constexpr float kNoContact = -99999.0f;

// ---- the kinds' profiles: the height of the tool's bottom above its tip at a
// squared distance d2 from the axis ----

// The tabulated profile. Index and fraction as the table's own Evaluate: a
// distance beyond the table is held to its last entry, so a cell past the
// profile's edge never reads beyond the samples.
struct TableProfile {
    float Floor(float) const { return 0.0f; }  // no cheaper bound than the tip
    const float* table;
    float invStep;
    float lastIndex;
    explicit TableProfile(const utCurveInterpolator& curve)
        : table(curve.Table()), invStep(1.0f / curve.Step()), lastIndex(static_cast<float>(curve.Count())) {}
    float operator()(float d2) const {
        float t = FastSqrt(d2) * invStep;
        if (!(t > 0.0f)) t = 0.0f;  // negative or NaN (a damaged step)
        if (t > lastIndex) t = lastIndex;
        const auto i = static_cast<std::int32_t>(t);
        return table[i] + (table[i + 1] - table[i]) * (t - static_cast<float>(i));
    }
};

// Each profile also gives Floor(d2), a cheap value never above its height at d2
// (0 for all: no profile dips below the tip), so that a cell already at or below
// it is passed without a square root: in a raster most cells under the tool
// were cut deeper by the placements before.

// R - sqrt(R^2 - d^2): the sphere; beyond R the side of the ball.
// R - sqrt(R^2 - d^2) = d^2 / (R + sqrt(R^2 - d^2)) >= d^2 / 2R.
struct BallProfile {
    float radius, radiusSquared, halfInverse;
    BallProfile(float r, float r2) : radius(r), radiusSquared(r2), halfInverse(r > 0 ? 0.5f / r : 0.0f) {}
    float operator()(float d2) const { return radius - FastSqrt(std::max(0.0f, radiusSquared - d2)); }
    float Floor(float d2) const { return d2 * halfInverse * kFloorMargin; }
    // The floor is held a little under the exact bound: a cell it passes lies at
    // most the table square root's error above what the profile would give.
    static constexpr float kFloorMargin = 0.999f;
};

struct FlatProfile {
    float Floor(float) const { return 0.0f; }  // no cheaper bound than the tip
    float operator()(float) const { return 0.0f; }
};

struct ConeProfile {
    float Floor(float) const { return 0.0f; }  // no cheaper bound than the tip
    float slope;
    float operator()(float d2) const { return slope * FastSqrt(d2); }
};

struct FlatConeProfile {
    float Floor(float) const { return 0.0f; }  // no cheaper bound than the tip
    float flatRadius, slope;
    float operator()(float d2) const {
        const float d = FastSqrt(d2);
        return d <= flatRadius ? 0.0f : (d - flatRadius) * slope;
    }
};

// The ball tip up to the tangent radius, the cone beyond it.
struct BallConeProfile {
    float Floor(float) const { return 0.0f; }  // no cheaper bound than the tip
    float tip, tipSquared, tangentRadius, tangentRadiusSquared, tangentHeight, slope;
    float operator()(float d2) const {
        const float d = FastSqrt(d2);
        if (d2 < tangentRadiusSquared) return tip - FastSqrt(std::max(0.0f, tipSquared - d2));
        return (d - tangentRadius) * slope + tangentHeight;
    }
};

// ---- the loops ----

// What a loop needs of the grid, read once.
struct GridFrame {
    std::int32_t columns;
    float originX, originY, cellX, cellY;
    explicit GridFrame(const cmMeshModel& g)
        : columns(g.GetColumns()), originX(g.GetOriginX()), originY(g.GetOriginY()), cellX(g.GetCellX()),
          cellY(g.GetCellY()) {}
    float X(std::int32_t column) const { return originX + static_cast<float>(column) * cellX; }
    float Y(std::int32_t row) const { return originY + static_cast<float>(row) * cellY; }
    // Narrows [first, last] to the columns within sqrt(halfWidth2) of x, one
    // column to spare on each side: the cells' own test decides at the rim.
    void ColumnsWithin(float x, float halfWidth2, std::int32_t& first, std::int32_t& last) const {
        const float halfWidth = std::sqrt(std::max(0.0f, halfWidth2));
        const float lo = std::floor((x - halfWidth - originX) / cellX) - 1;
        const float hi = std::floor((x + halfWidth - originX) / cellX) + 2;
        if (lo > static_cast<float>(first) && lo < static_cast<float>(last)) first = static_cast<std::int32_t>(lo);
        if (hi < static_cast<float>(last) && hi > static_cast<float>(first)) last = static_cast<std::int32_t>(hi);
    }
};

// Lowers a cell to `bottom`; the first change of a cut tells the grid.
inline void Lower(float& cell, float bottom, bool& changed, cmMeshModel& grid) {
    // A NaN cell fails the comparison: only the marker needs its own test.
    if (cell == cmNoDataHeight || !(cell > bottom)) return;  // exact: the stored marker
    if (!changed) {
        grid.InvalidateHeightRange();
        changed = true;
    }
    cell = bottom;
}

template <class Profile>
bool CutCells(const mcFloatPoint3& p, const mcCellWindow& w, float reachSquared, cmMeshModel& grid,
              const Profile& profile) {
    if (grid.IsEmpty()) return false;
    const GridFrame f(grid);
    float* heights = grid.GetHeights();
    bool changed = false;
    for (std::int32_t row = w.firstRow; row <= w.lastRow; ++row) {
        const float dy = f.Y(row) - p.y;
        const float dy2 = dy * dy;
        if (dy2 > reachSquared) continue;
        float* line = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(f.columns);
        std::int32_t first = w.firstColumn, last = w.lastColumn;
        f.ColumnsWithin(p.x, reachSquared - dy2, first, last);
        for (std::int32_t column = first; column <= last; ++column) {
            const float dx = f.X(column) - p.x;
            const float d2 = dx * dx + dy2;
            if (d2 > reachSquared || !(line[column] > p.z + profile.Floor(d2))) continue;
            Lower(line[column], p.z + profile(d2), changed, grid);
        }
    }
    return changed;
}

template <class Profile>
bool SweepCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius, const mcCellWindow& w,
                cmMeshModel& grid, const Profile& profile) {
    if (grid.IsEmpty()) return false;
    const float vx = to.x - from.x, vy = to.y - from.y;
    const float length2 = vx * vx + vy * vy;
    if (!(length2 > 0.0f)) return false;
    const float invLength2 = 1.0f / length2;
    const float radiusSquared = radius * radius;
    const GridFrame f(grid);
    float* heights = grid.GetHeights();
    bool changed = false;
    for (std::int32_t row = w.firstRow; row <= w.lastRow; ++row) {
        const float cy = f.Y(row) - from.y;
        float* line = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(f.columns);
        for (std::int32_t column = w.firstColumn; column <= w.lastColumn; ++column) {
            const float cx = f.X(column) - from.x;
            // Only where the foot of the perpendicular lies strictly inside the
            // move: the ends are the two placed cuts'.
            const float along = cx * vx + cy * vy;
            if (!(along > 0.0f) || !(along < length2)) continue;
            const float across = cx * vy - cy * vx;
            const float d2 = across * across * invLength2;
            if (d2 > radiusSquared || !(line[column] > from.z + profile.Floor(d2))) continue;
            Lower(line[column], from.z + profile(d2), changed, grid);
        }
    }
    return changed;
}

// The order rows are visited in: the tool's own row first, then outwards
// alternately, so that the nearest cells (which touch highest) raise the running
// contact before the far rows are read and most of those are passed unread.
std::int32_t RowInOrder(std::int32_t centre, std::int32_t k, const mcCellWindow& w) {
    // k-th row of centre, centre + 1, centre - 1, centre + 2, ... within the window.
    const std::int32_t above = w.lastRow - centre, below = centre - w.firstRow;
    const std::int32_t pairs = std::min(above, below);
    if (k <= 2 * pairs) return k == 0 ? centre : (k % 2 == 1 ? centre + (k + 1) / 2 : centre - k / 2);
    const std::int32_t rest = k - 2 * pairs;   // past the shorter side: the longer one in order
    return above > below ? centre + pairs + rest : centre - pairs - rest;
}

// A lift of the ball's bottom over cells at squared distance d2 or more that the
// profile as computed never falls below: d2 / 2r (the sphere lies above that
// parabola) less the square root table's error (relative 2^-14, at most r 2^-14)
// and float rounding, with room to spare. Only while the running height is small
// enough that adding the lift to it rounds finer than that margin; otherwise 0.
// The other profiles have no such bound here: 0.
constexpr float kLiftSlack = 1.0f / 4096.0f;       // of the radius
constexpr float kLiftRunningLimit = 1024.0f;       // radii
template <class Profile>
float ContactLift(const Profile&, float, float) { return 0.0f; }
inline float ContactLift(const BallProfile& p, float d2, float running) {
    if (!(std::fabs(running) < p.radius * kLiftRunningLimit)) return 0.0f;
    return std::max(0.0f, d2 * p.halfInverse * BallProfile::kFloorMargin - p.radius * kLiftSlack);
}

// The highest tip at which the profile touches a cell of the window (start when
// none is higher). A cell cannot raise the running contact when it is no higher
// than the running contact plus a lift the profile never falls below at its
// distance, nor can a block of cells whose maximum is no higher than that at the
// block's nearest distance: the blocks, the lifts and the row order only pass such
// cells, so the answer is the same as visiting every cell.
template <class Profile>
float ContactCells(double x, double y, float start, const mcCellWindow& w, float reachSquared,
                   const cmMeshModel& grid, const Profile& profile, const mcToolCutCache* blocks) {
    float running = cmHasData(start) ? start : kNoContact;
    if (grid.IsEmpty() || w.lastRow < w.firstRow) return running == kNoContact ? cmNoDataHeight : running;
    const GridFrame f(grid);
    const float* heights = grid.GetHeights();
    const float rowOfY = std::floor(static_cast<float>((y - f.originY) / f.cellY));
    const std::int32_t centre =
        rowOfY <= static_cast<float>(w.firstRow)  ? w.firstRow
        : rowOfY >= static_cast<float>(w.lastRow) ? w.lastRow
                                                  : static_cast<std::int32_t>(rowOfY);
    const std::int32_t block = mcToolCutCache::kContactBlock;
    auto dxOf = [&](std::int32_t column) { return static_cast<float>(f.X(column) - x); };
    for (std::int32_t k = 0; k <= w.lastRow - w.firstRow; ++k) {
        const std::int32_t row = RowInOrder(centre, k, w);
        const auto dy = static_cast<float>(f.Y(row) - y);
        const float dy2 = dy * dy;
        const float* line = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(f.columns);
        const float* maxima =
            blocks ? blocks->blockMaxima.data() + static_cast<std::size_t>(row) * blocks->blocksPerRow : nullptr;
        for (std::int32_t column = w.firstColumn; column <= w.lastColumn;) {
            std::int32_t end = w.lastColumn;
            if (maxima) {
                end = std::min(end, (column / block + 1) * block - 1);
                // The block's nearest cell to the axis along the row (dx grows with the column).
                const float first = dxOf(column), last = dxOf(end);
                const float nearest = first > 0 ? first : (last < 0 ? -last : 0.0f);
                if (!(maxima[column / block] > running + ContactLift(profile, nearest * nearest + dy2, running))) {
                    column = end + 1;
                    continue;
                }
            }
            for (; column <= end; ++column) {
                if (!(line[column] > running)) continue;
                const float dx = dxOf(column);
                const float d2 = dx * dx + dy2;
                // NaN failed `> running` above: only the marker is left to test.
                if (d2 > reachSquared || line[column] == cmNoDataHeight) continue;  // exact: the marker
                if (!(line[column] > running + ContactLift(profile, d2, running))) continue;
                running = std::max(running, line[column] - profile(d2));
            }
        }
    }
    return running == kNoContact ? cmNoDataHeight : running;
}

// The block maxima of the grid (mcToolCutCache); cells without data take no part.
void BuildContactBlocks(mcToolCutCache& cache, const cmMeshModel& grid) {
    const std::int32_t columns = grid.GetColumns(), rows = grid.GetRows();
    const std::int32_t block = mcToolCutCache::kContactBlock;
    cache.blocksPerRow = (columns + block - 1) / block;
    cache.blockMaxima.assign(static_cast<std::size_t>(cache.blocksPerRow) * static_cast<std::size_t>(rows),
                             kNoContact);
    const float* heights = grid.GetHeights();
    for (std::int32_t row = 0; row < rows; ++row) {
        const float* line = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        float* maxima = cache.blockMaxima.data() + static_cast<std::size_t>(row) * cache.blocksPerRow;
        for (std::int32_t column = 0; column < columns; ++column)
            if (cmHasData(line[column]) && line[column] > maxima[column / block]) maxima[column / block] = line[column];
    }
    cache.blockGrid = &grid;
}

// The cache when it holds block maxima of this grid.
const mcToolCutCache* BlocksFor(const mcToolCutCache& cache, const cmMeshModel& grid) {
    return cache.blockGrid == &grid ? &cache : nullptr;
}

void DropContactBlocks(mcToolCutCache& cache) {
    cache.blockGrid = nullptr;
    cache.blocksPerRow = 0;
    cache.blockMaxima.clear();
}

// A cell coordinate: the quotient rounded to 1/65536 (16.16 fixed point), then
// floored; far outside values are held well outside any grid.
std::int32_t CellCoordinate(double offset, double cell) {
    constexpr double kFar = 1 << 30;
    double q = offset / cell;
    q = std::floor(std::nearbyint(q * 65536.0) / 65536.0);
    if (!(q > -kFar)) return -(1 << 30);  // NaN too
    if (q > kFar) return 1 << 30;
    return static_cast<std::int32_t>(q);
}

void PointCell(const cmMeshModel& grid, double x, double y, std::int32_t& column, std::int32_t& row) {
    column = CellCoordinate(x - grid.GetOriginX(), grid.GetCellX());
    row = CellCoordinate(y - grid.GetOriginY(), grid.GetCellY());
}

// A length in whole cells, rounded, held to a sane range (a size from a file may be anything).
std::int32_t RoundToCells(double length, double cell) {
    const double n = std::nearbyint(length / cell);
    if (!(n > 0.0)) return 0;
    return n > (1 << 30) ? (1 << 30) : static_cast<std::int32_t>(n);
}

// The half width in whole cells of a window that holds every cell within `length`
// of any point of the centre cell: the point lies in [c, c + 1), so cell c + k lies
// more than k - 1 cells off and ceil(length / cell) columns are enough (rounding
// would drop the rim cells on the far side, where a wall's edge meets the tool).
std::int32_t CoverCells(double length, double cell) {
    const double n = std::ceil(length / cell);
    if (!(n > 0.0)) return 0;
    return n > (1 << 30) ? (1 << 30) : static_cast<std::int32_t>(n);
}

// Narrows [t0, t1] to the part of start + t d that lies within [low, high];
// false when none does.
bool ClipToSlab(double start, double d, double low, double high, double& t0, double& t1) {
    if (d == 0) return start >= low && start <= high;  // exact: a move along the other axis
    double a = (low - start) / d, b = (high - start) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}

// Narrows the window's rows to the tool's band; false when none is left.
bool ClipToBand(const mcToolCutCache& c, mcCellWindow& w) {
    w.firstRow = std::max(w.firstRow, c.bandFirstRow);
    w.lastRow = std::min(w.lastRow, c.bandLastRow);
    return w.firstRow <= w.lastRow;
}

mcFloatPoint3 ToFloat(const gePoint3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Windows

bool mcTool::ClipCellWindow(const cmMeshModel& grid, std::int32_t column, std::int32_t row, std::int32_t n,
                            mcCellWindow& window) {
    const std::int64_t c = column, r = row, reach = std::max<std::int32_t>(n, 0);
    const std::int64_t lastColumn = grid.GetColumns() - 1, lastRow = grid.GetRows() - 1;
    if (c - reach > lastColumn || c + reach < 0 || r - reach > lastRow || r + reach < 0) return false;
    window.firstColumn = static_cast<std::int32_t>(std::max<std::int64_t>(c - reach, 0));
    window.lastColumn = static_cast<std::int32_t>(std::min(c + reach, lastColumn));
    window.firstRow = static_cast<std::int32_t>(std::max<std::int64_t>(r - reach, 0));
    window.lastRow = static_cast<std::int32_t>(std::min(r + reach, lastRow));
    return true;
}

// ---------------------------------------------------------------------------
// Base: the tabulated profile

bool mcTool::CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                           cmMeshModel& grid) const {
    if (!HeightAtRadius || HeightAtRadius->IsEmpty()) return false;
    return CutCells(point, window, reachSquared, grid, TableProfile(*HeightAtRadius));
}

bool mcTool::CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                           const mcCellWindow& window, cmMeshModel& grid) const {
    if (!HeightAtRadius || HeightAtRadius->IsEmpty()) return false;
    return SweepCells(from, to, radius, window, grid, TableProfile(*HeightAtRadius));
}

float mcTool::GetContactHeight(double x, double y, float start, const mcCellWindow& window, float reachSquared,
                               const cmMeshModel& grid) const {
    if (!HeightAtRadius || HeightAtRadius->IsEmpty()) return start;
    return ContactCells(x, y, start, window, reachSquared, grid, TableProfile(*HeightAtRadius), BlocksFor(*Cache, grid));
}

// ---------------------------------------------------------------------------
// Kinds: closed forms

bool mcBallNoseTool::CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                                   cmMeshModel& grid) const {
    return CutCells(point, window, reachSquared, grid, BallProfile{Radius, Radius * Radius});
}
bool mcBallNoseTool::CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                                   const mcCellWindow& window, cmMeshModel& grid) const {
    return SweepCells(from, to, radius, window, grid, BallProfile{Radius, Radius * Radius});
}
float mcBallNoseTool::GetContactHeight(double x, double y, float start, const mcCellWindow& window, float,
                                       const cmMeshModel& grid) const {
    // Only the sphere touches: the reach is the ball's own radius.
    return ContactCells(x, y, start, window, Radius * Radius, grid, BallProfile{Radius, Radius * Radius},
                        BlocksFor(*Cache, grid));
}

bool mcEndMillTool::CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                                  cmMeshModel& grid) const {
    return CutCells(point, window, reachSquared, grid, FlatProfile{});
}
float mcEndMillTool::GetContactHeight(double x, double y, float start, const mcCellWindow& window,
                                      float reachSquared, const cmMeshModel& grid) const {
    return ContactCells(x, y, start, window, reachSquared, grid, FlatProfile{}, BlocksFor(*Cache, grid));
}
bool mcEndMillTool::CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                                  const mcCellWindow& window, cmMeshModel& grid) const {
    return SweepCells(from, to, radius, window, grid, FlatProfile{});
}

bool mcVBitTool::CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                               cmMeshModel& grid) const {
    return CutCells(point, window, reachSquared, grid, ConeProfile{Slope});
}
bool mcVBitTool::CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                               const mcCellWindow& window, cmMeshModel& grid) const {
    return SweepCells(from, to, radius, window, grid, ConeProfile{Slope});
}

bool mcEngravingTool::CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                                    cmMeshModel& grid) const {
    return CutCells(point, window, reachSquared, grid, FlatConeProfile{FlatRadius, Slope});
}
bool mcEngravingTool::CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                                    const mcCellWindow& window, cmMeshModel& grid) const {
    return SweepCells(from, to, radius, window, grid, FlatConeProfile{FlatRadius, Slope});
}

namespace {
BallConeProfile RadiusedEngravingProfile(const mcRadiusedEngravingTool& t) {
    return {t.TipRadius,     t.TipRadius * t.TipRadius, t.TangentRadius, t.TangentRadiusSquared,
            t.TangentHeight, t.Slope};
}
}  // namespace

bool mcRadiusedEngravingTool::CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window,
                                            float reachSquared, cmMeshModel& grid) const {
    return CutCells(point, window, reachSquared, grid, RadiusedEngravingProfile(*this));
}
bool mcRadiusedEngravingTool::CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                                            const mcCellWindow& window, cmMeshModel& grid) const {
    return SweepCells(from, to, radius, window, grid, RadiusedEngravingProfile(*this));
}
float mcRadiusedEngravingTool::GetContactHeight(double x, double y, float start, const mcCellWindow& window,
                                                float reachSquared, const cmMeshModel& grid) const {
    return ContactCells(x, y, start, window, reachSquared, grid, RadiusedEngravingProfile(*this),
                        BlocksFor(*Cache, grid));
}

// ---------------------------------------------------------------------------
// Binding and cutting

bool mcTool::PrepareCutting(cmMeshModel* grid, mcToolCutListener* listener, bool inMM, float baseHeight) {
    mcToolCutCache& c = *Cache;
    c.probeRings.reset();
    DropContactBlocks(c);
    c.baseHeight = baseHeight;
    if (!grid || grid->IsEmpty()) return false;

    const float radius = GetRadius(inMM);
    const auto cell = static_cast<float>(grid->GetAverageCellSize());
    // Drop heights visit every cell within the reach, narrow tools too: fixed
    // sample points pass between the cells of a narrow spike or wall and let the
    // tool down into it.
    const auto finestCell = static_cast<float>(std::min(grid->GetCellX(), grid->GetCellY()));

    c.listener = listener;
    c.grid = grid;
    c.bandFirstRow = 0;
    c.bandLastRow = INT32_MAX;
    c.cellSizeX = c.cellSizeY = cell;
    c.sweptThreshold = (5 * cell) * (5 * cell);

    float lowest = 0, highest = 0;
    grid->GetHeightRange(lowest, highest);
    c.gridLowest = lowest;
    c.reachCells = CoverCells(radius, finestCell);
    c.reachSquared = radius * radius;

    if (!grid->ComputeHeightRange(lowest, highest)) return false;
    lowest += grid->GetOriginZ();
    highest += grid->GetOriginZ();
    c.lowestSurface = std::min(lowest, highest);
    float top = std::max(lowest, highest);
    const auto thickness = static_cast<float>(grid->GetDepthLimit());
    if (thickness > 0) {
        const auto gridTop = static_cast<float>(grid->GetTopLimit());
        top = std::max(top, gridTop);
        c.gridLowest = std::min(c.gridLowest, gridTop - thickness);
    }

    // A tool deeper than the material never touches with more than the radius
    // it has at the material's full depth.
    constexpr float kMinSpan = 0.001f;
    if (top - c.lowestSurface > kMinSpan) {
        const float r = GetRadiusAtHeight(top - c.lowestSurface, inMM);
        if (r > kMinSpan && r < radius) {
            c.reachCells = CoverCells(r, finestCell);
            c.reachSquared = r * r;
        }
    }
    return true;
}

bool mcTool::ShareBinding(const mcTool& bound, std::int32_t firstRow, std::int32_t lastRow) {
    const mcToolCutCache& from = *bound.Cache;
    mcToolCutCache& c = *Cache;
    c.probeRings.reset();
    DropContactBlocks(c);
    c.listener = nullptr;
    c.grid = from.grid;
    if (!c.grid) return false;
    c.cellSizeX = from.cellSizeX;
    c.cellSizeY = from.cellSizeY;
    c.sweptThreshold = from.sweptThreshold;
    c.gridLowest = from.gridLowest;
    c.lowestSurface = from.lowestSurface;
    c.reachSquared = from.reachSquared;
    c.reachCells = from.reachCells;
    c.baseHeight = from.baseHeight;
    c.bandFirstRow = firstRow;
    c.bandLastRow = lastRow;
    return true;
}

bool mcTool::FreeCachedGeometry() {
    mcToolCutCache& c = *Cache;
    c.bandFirstRow = 0;
    c.bandLastRow = INT32_MAX;
    c.grid = nullptr;
    c.probeRings.reset();
    DropContactBlocks(c);
    if (c.listener) c.listener->Flush();
    c.listener = nullptr;
    return true;
}

float mcTool::CutAt(const gePoint3& point, float materialTop, bool inMM, cmMeshModel& grid) {
    if (grid.IsEmpty()) return 0;
    std::int32_t column = 0, row = 0;
    PointCell(grid, point.x, point.y, column, row);
    const float depth = materialTop - static_cast<float>(point.z);
    if (depth < 0) return 0;
    // Above the profile the lookup answers 9999999, which the cap also covers.
    const float r = std::min(GetRadiusAtHeight(depth, inMM), GetRadius(inMM));
    const double cell = Cache->cellSizeX > 0 ? Cache->cellSizeX : grid.GetAverageCellSize();
    mcCellWindow window;
    if (ClipCellWindow(grid, column, row, RoundToCells(r, cell), window) && ClipToBand(*Cache, window) &&
        CutHeightGrid(ToFloat(point), window, r * r, grid) && Cache->listener)
        Cache->listener->CutAt(point, r);
    return r;
}

float mcTool::CutAlongSegment(const gePoint3& from, const gePoint3& to, bool cutStart, float materialTop, bool inMM,
                              cmMeshModel& grid) {
    if (grid.IsEmpty()) return 0;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length2 = dx * dx + dy * dy;
    const double levelTolerance = McFlatteningTolerance(inMM);  // a move level within this is swept
    const bool swept = Type != static_cast<std::int32_t>(mcToolType::END_MILL) &&
                       length2 > Cache->sweptThreshold && Cache->sweptThreshold > 0 &&
                       std::fabs(from.z - to.z) <= levelTolerance;
    if (swept) {
        if (cutStart) CutAt(from, materialTop, inMM, grid);
        const float r = CutAt(to, materialTop, inMM, grid);
        // The box of the segment widened by r across it, in cells.
        const double length = std::sqrt(length2);
        const double px = -dy / length * r, py = dx / length * r;
        const double minX = std::min({from.x + px, from.x - px, to.x + px, to.x - px});
        const double maxX = std::max({from.x + px, from.x - px, to.x + px, to.x - px});
        const double minY = std::min({from.y + py, from.y - py, to.y + py, to.y - py});
        const double maxY = std::max({from.y + py, from.y - py, to.y + py, to.y - py});
        std::int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        PointCell(grid, minX, minY, c0, r0);
        PointCell(grid, maxX, maxY, c1, r1);
        mcCellWindow window;
        window.firstColumn = std::max(c0, 0);
        window.lastColumn = std::min(c1, grid.GetColumns() - 1);
        window.firstRow = std::max(r0, 0);
        window.lastRow = std::min(r1, grid.GetRows() - 1);
        if (!ClipToBand(*Cache, window) || window.firstColumn > window.lastColumn) return 0;
        if (!CutSweptCells(ToFloat(from), ToFloat(to), r, window, grid)) return 0;
        if (Cache->listener) Cache->listener->CutAlong(from, to, r);
        return r;
    }

    const double cell = Cache->cellSizeX > 0 ? Cache->cellSizeX : grid.GetAverageCellSize();
    const double steps = std::trunc(std::sqrt(length2) / cell + 0.5);
    // Up to 2^52 placements: counts stay exact in a double; NaN counts as one.
    const auto n = static_cast<std::int64_t>(steps >= 1.0 ? std::min(steps, 4503599627370496.0) : 1.0);
    if (cutStart && from.z < materialTop) CutAt(from, materialTop, inMM, grid);
    const double sx = dx / static_cast<double>(n), sy = dy / static_cast<double>(n),
                 sz = (to.z - from.z) / static_cast<double>(n);
    // Placements whose tool cannot reach the grid cut nothing and are not made,
    // so that a move from far away (a home position, or a damaged file) costs
    // only its steps over the grid.
    double t0 = 0, t1 = 1;
    const double margin = GetRadius(inMM) + 2 * cell;
    const double lowX = grid.GetOriginX() - margin, highX = grid.GetOriginX() + grid.GetSizeX() + margin;
    const double lowY = grid.GetOriginY() - margin, highY = grid.GetOriginY() + grid.GetSizeY() + margin;
    if (ClipToSlab(from.x, dx, lowX, highX, t0, t1) && ClipToSlab(from.y, dy, lowY, highY, t0, t1)) {
        const double nd = static_cast<double>(n);
        const auto firstStep = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(t0 * nd)));
        const auto lastStep = std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(std::floor(t1 * nd)));
        for (std::int64_t k = firstStep; k <= lastStep; ++k) {
            const auto kd = static_cast<double>(k);
            CutAt({from.x + kd * sx, from.y + kd * sy, from.z + kd * sz}, materialTop, inMM, grid);
        }
    }
    return CutAt(to, materialTop, inMM, grid);
}

// ---------------------------------------------------------------------------
// Drop cutter

void mcTool::PointCell(const cmMeshModel& grid, double x, double y, std::int32_t& column, std::int32_t& row) {
    ::PointCell(grid, x, y, column, row);
}

float mcTool::GetDropHeight(const gePoint2& point, bool allowOutside, const cmMeshModel& grid) const {
    return GetDropHeightAbove(point, allowOutside, cmNoDataHeight, grid);
}

float mcTool::GetDropHeightAbove(const gePoint2& point, bool allowOutside, float floor,
                                 const cmMeshModel& grid) const {
    if (grid.IsEmpty()) return allowOutside ? Cache->baseHeight : cmNoDataHeight;
    std::int32_t column = 0, row = 0;
    PointCell(grid, point.x, point.y, column, row);
    float start;
    if (!grid.IsValidCell(column, row)) {
        if (!allowOutside) return cmNoDataHeight;
        start = Cache->baseHeight;
    } else {
        start = grid.GetHeightAt(point.x, point.y);
        if (!cmHasData(start)) {
            if (!allowOutside) return cmNoDataHeight;
            start = 0;
        }
    }
    const float running = cmHasData(floor) && floor > start ? floor : start;
    mcCellWindow window;
    if (!ClipCellWindow(grid, column, row, std::max(Cache->reachCells, 1), window)) return running;
    if (Cache->blockGrid != &grid) BuildContactBlocks(*Cache, grid);
    return GetContactHeight(point.x, point.y, running, window, Cache->reachSquared, grid);
}

float mcTool::ProbeContactHeight(const gePoint2& point, bool allowOutside, const cmMeshModel& grid) const {
    float best = grid.GetHeightAt(point.x, point.y);
    if (!cmHasData(best)) {
        if (!allowOutside) return cmNoDataHeight;
        best = 0;
    }
    const auto edge = static_cast<float>(GetProfileHeight(0.99f * Radius, Data.InMM));
    const double r = Radius;
    const gePoint2 probes[4] = {{point.x, point.y + r}, {point.x + r, point.y}, {point.x, point.y - r},
                                {point.x - r, point.y}};
    for (const gePoint2& p : probes) {
        const float h = grid.GetHeightAt(p.x, p.y);
        if (cmHasData(h)) best = std::max(best, h - edge);
    }
    return best;
}
