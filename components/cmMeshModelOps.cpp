// Surfaces and images derived from a relief height field: the ball offset, triangle
// rasterisation, region masks and the palette preview image.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "cmMeshModel.h"
#include "cmPaletteImage.h"
#include "gePoint.h"
#include "utFloatGrid.h"
#include "utParallelRows.h"
#include "utProgressBar.h"

namespace {

// One non-empty entry of the ball kernel: its offset from the centre cell and the
// height of the ball's surface above the centre's contact point there.
struct KernelCell {
    std::int32_t dColumn, dRow;
    float height;
};

// The square of 2n + 1 cells around a ball's centre with n = round(radius / cell),
// at least 1. Cells beyond the radius have no surface and are left out.
std::vector<KernelCell> BuildBallKernel(double radius, double cell)
{
    const auto n = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(radius / cell)));
    std::vector<KernelCell> kernel;
    for (std::int32_t i = 0; i <= 2 * n; ++i)
        for (std::int32_t j = 0; j <= 2 * n; ++j) {
            const double dy = (n - i) * cell, dx = (n - j) * cell;
            const double h2 = radius * radius - dx * dx - dy * dy;
            if (h2 < 0.0) continue;
            kernel.push_back({j - n, i - n, static_cast<float>(std::sqrt(h2))});
        }
    return kernel;
}

// The highest point of the ball's surface over the cell, resting on the heights.
float EvaluateBallKernel(const std::vector<KernelCell>& kernel, const float* heights, std::int32_t columns,
                         std::int32_t rows, std::int32_t column, std::int32_t row)
{
    float best = cmNoDataHeight;
    bool found = false;
    for (const KernelCell& k : kernel) {
        const std::int32_t c = column + k.dColumn, r = row + k.dRow;
        if (c < 0 || r < 0 || c >= columns || r >= rows) continue;
        const float h = heights[static_cast<std::size_t>(r) * columns + c];
        if (!cmHasData(h)) continue;
        const float z = h + k.height;
        if (!found || z > best) best = z;
        found = true;
    }
    return best;
}

// Marks the byte grid's border cells that hold `from` and fills their 4-connected
// regions with `to`: the bottom row, the top row, then the left and right columns
// without their corners.
void FloodFromBorder(utByteGrid& mask, std::uint8_t from, std::uint8_t to)
{
    const std::int32_t w = mask.Width(), h = mask.Height();
    auto fill = [&](std::int32_t x, std::int32_t y) {
        if (mask.At(x, y) == from) mask.FloodFillByteGrid(x, y, to);
    };
    for (std::int32_t x = 0; x < w; ++x) fill(x, 0);
    for (std::int32_t x = 0; x < w; ++x) fill(x, h - 1);
    for (std::int32_t y = 1; y < h - 1; ++y) {
        fill(0, y);
        fill(w - 1, y);
    }
}

}  // namespace

std::unique_ptr<cmMeshModel> cmMeshModel::CreateBallOffset(double radius, utProgressBar* progress) const
{
    auto result = Clone(true);
    if (!result || radius <= 0.0) return result;
    const std::vector<KernelCell> kernel = BuildBallKernel(radius, GetAverageCellSize());
    // The clone is written row by row while every row reads its neighbours: read
    // from a copy.
    const std::size_t cells = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    const std::vector<float> heights(GetHeights(), GetHeights() + cells);
    result->InvalidateHeightRange();
    float* out = result->GetHeights();
    const std::int32_t columns = GetColumns(), rows = GetRows();
    auto evaluateRow = [&](std::int32_t row) {
        for (std::int32_t column = 0; column < columns; ++column)
            out[static_cast<std::size_t>(row) * columns + column] =
                EvaluateBallKernel(kernel, heights.data(), columns, rows, column, row);
    };
    if (!utParallelRows(rows, [&](std::int32_t row, std::int32_t) { evaluateRow(row); }, progress)) return nullptr;
    return result;
}

bool cmMeshModel::IsPointInTriangle2D(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                      double py, double tolerance)
{
    constexpr double kMinDoubledArea = 1e-10;  // world units squared: a sliver covers no cell centre
    const double area2 = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(area2) < kMinDoubledArea) return false;
    const double l1 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area2;
    const double l2 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area2;
    const double l3 = 1.0 - l1 - l2;
    if (l1 > 0.0 && l2 > 0.0 && l3 > 0.0) return true;
    // On an edge or a corner: coordinates within the tolerance of 0 count as 0.
    for (double l : {l1, l2, l3})
        if (std::fabs(l) >= tolerance && l < 0.0) return false;
    return true;
}

template <class WriteCell>
void cmMeshModel::ForEachTriangleCell(const gePoint3& a, const gePoint3& b, const gePoint3& c, WriteCell&& write)
{
    const geVector3 p[3] = {{a.x - originX_, a.y - originY_, a.z - originZ_},
                            {b.x - originX_, b.y - originY_, b.z - originZ_},
                            {c.x - originX_, c.y - originY_, c.z - originZ_}};
    const geVector3 e1(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z);
    const geVector3 e2(p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z);
    const geVector3 normal = e1.Cross(e2);
    constexpr double kDegenerate = 1e-99;  // a normal this short gives no plane
    if (normal.Length() <= kDegenerate || normal.z == 0.0) return;  // exact: a vertical plane covers no centre

    const double minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
    const double minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
    const double minZ = std::min({p[0].z, p[1].z, p[2].z}), maxZ = std::max({p[0].z, p[1].z, p[2].z});
    auto clampIndex = [](double v, std::int32_t count) {
        return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(count - 1)));
    };
    const std::int32_t c0 = clampIndex(std::floor(minX / cellX_) - 1, GetColumns());
    const std::int32_t c1 = clampIndex(std::floor(maxX / cellX_) + 1, GetColumns());
    const std::int32_t r0 = clampIndex(std::floor(minY / cellY_) - 1, GetRows());
    const std::int32_t r1 = clampIndex(std::floor(maxY / cellY_) + 1, GetRows());
    const double tolerance = (static_cast<double>(cellX_) + cellY_) * 0.005;

    for (std::int32_t row = r0; row <= r1; ++row)
        for (std::int32_t column = c0; column <= c1; ++column) {
            const double x = (column + 0.5) * cellX_, y = (row + 0.5) * cellY_;
            if (!IsPointInTriangle2D(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, x, y, tolerance)) continue;
            // normal . (q - p0) = 0 solved for q.z on the vertical through the centre.
            const double z = p[0].z - (normal.x * (x - p[0].x) + normal.y * (y - p[0].y)) / normal.z;
            write(At(column, row), static_cast<float>(std::clamp(z, minZ, maxZ)));
        }
}

bool cmMeshModel::RasteriseTriangle(const gePoint3& a, const gePoint3& b, const gePoint3& c, bool keepHigher)
{
    if (IsEmpty()) return true;
    InvalidateHeightRange();
    ForEachTriangleCell(a, b, c, [keepHigher](float& cell, float value) {
        if (!cmHasData(cell) || (keepHigher ? value > cell : value < cell)) cell = value;
    });
    return true;
}

namespace {

// Whether `value` takes the place of `cell` under keep-higher. Equal zeros are
// ordered (+0 above -0) so that the result does not depend on which came first.
bool RaisesCell(float value, float cell)
{
    if (!cmHasData(cell) || value > cell) return true;
    return value == cell && std::signbit(cell) && !std::signbit(value);  // exact: only the two zeros tie apart
}

bool IsFinitePoint(const gePoint3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

bool cmMeshModel::RasteriseTriangleConcurrent(const gePoint3& a, const gePoint3& b, const gePoint3& c)
{
    if (IsEmpty() || !IsFinitePoint(a) || !IsFinitePoint(b) || !IsFinitePoint(c)) return true;
    ForEachTriangleCell(a, b, c, [](float& cell, float value) {
        std::atomic_ref<float> shared(cell);
        float seen = shared.load(std::memory_order_relaxed);
        // A failed exchange reloads `seen`; stop once another thread's value is as high.
        while (RaisesCell(value, seen) && !shared.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
        }
    });
    return true;
}

bool cmMeshModel::KeepEnclosedRegions(float level, float value)
{
    constexpr std::int64_t kMinEnclosedCells = 10;  // fewer is noise, not a freed piece
    utByteGrid mask;
    if (!mask.CreateByteGrid(GetColumns(), GetRows())) return false;
    const std::size_t cells = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    const float* h = GetHeights();
    std::uint8_t* m = mask.Cells();
    for (std::size_t i = 0; i < cells; ++i) m[i] = cmHasData(h[i]) && h[i] > level ? 1 : 0;
    FloodFromBorder(mask, 1, 0);
    std::int64_t enclosed = 0;
    for (std::size_t i = 0; i < cells; ++i) enclosed += m[i] == 1 && cmHasData(h[i]);
    if (enclosed < kMinEnclosedCells) return false;
    InvalidateHeightRange();
    float* out = GetHeights();
    for (std::size_t i = 0; i < cells; ++i)
        if (m[i] == 0) out[i] = value;
    return true;
}

bool cmMeshModel::ClearBackgroundFromEdges(float background, float value, float tolerance)
{
    utByteGrid mask;
    if (!mask.CreateByteGrid(GetColumns(), GetRows())) return false;
    const std::size_t cells = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    const float* h = GetHeights();
    std::uint8_t* m = mask.Cells();
    for (std::size_t i = 0; i < cells; ++i) m[i] = !cmHasData(h[i]) || std::fabs(h[i] - background) < tolerance;
    FloodFromBorder(mask, 1, 2);
    InvalidateHeightRange();
    float* out = GetHeights();
    for (std::size_t i = 0; i < cells; ++i)
        if (m[i] == 2) out[i] = value;
    return true;
}

bool cmMeshModel::CreateHeightImage(cmPaletteImage& image, int baseIndex, int topIndex, std::uint32_t colour,
                                    std::uint32_t background)
{
    if (IsEmpty() || image.width != GetColumns() || image.height != GetRows() || image.bitDepth != 8 ||
        image.pixels.size() != static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows()))
        return false;
    float lowest = 0.0f, highest = 0.0f;
    GetHeightRange(lowest, highest);
    if (lowest == highest) {  // exact: a flat or empty model still needs a scale
        lowest = 0.0f;
        highest = 1.0f;
    }
    // Equal indices would divide by zero: every height then takes the base index.
    const float step = topIndex != baseIndex ? (highest - lowest) / static_cast<float>(topIndex - baseIndex) : 0.0f;

    image.palette[0] = {cmRed(background), cmGreen(background), cmBlue(background), 255};
    for (int i = 1; i < 256; ++i)
        image.palette[i] = {static_cast<std::uint8_t>(cmRed(colour) * i / 255),
                            static_cast<std::uint8_t>(cmGreen(colour) * i / 255),
                            static_cast<std::uint8_t>(cmBlue(colour) * i / 255), 255};
    for (std::int32_t row = 0; row < GetRows(); ++row)
        for (std::int32_t column = 0; column < GetColumns(); ++column) {
            const float h = At(column, row);
            int index = 0;
            if (cmHasData(h) && !std::isnan(h)) {
                const float offset = step != 0.0f ? (h - lowest) / step : 0.0f;
                index = std::clamp(baseIndex + static_cast<int>(std::clamp(offset, -512.0f, 512.0f)), 0, 255);
            }
            image.At(column, row) = static_cast<std::uint8_t>(index);
        }
    image.transparentIndex = 0;
    image.transparentColour = background;
    return true;
}
