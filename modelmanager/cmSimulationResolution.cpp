#include "cmSimulationResolution.h"

#include <algorithm>
#include <cmath>

#include "mcMaterialBlock.h"
#include "q3dGraphicsView.h"

namespace {

// The draft angle a simulated cut may lean out by, whose run over the material's
// thickness the border keeps room for.
constexpr double kBorderAngleDegrees = 2.0;
// Border cells on top of that run.
constexpr double kBorderExtraCells = 2.0;

// The integer part of x + 0.5, held inside [0, limit] (x is finite here).
std::int64_t RoundCount(double x, std::int64_t limit)
{
    const double r = std::floor(x + 0.5);
    if (!(r > 0.0)) return 0;
    return r >= static_cast<double>(limit) ? limit : static_cast<std::int64_t>(r);
}

bool IsFiniteBox(const geBox3& b)
{
    return std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MinZ) && std::isfinite(b.MaxX) &&
           std::isfinite(b.MaxY) && std::isfinite(b.MaxZ);
}

}  // namespace

std::int64_t cmQualityCellCount(int quality)
{
    switch (quality) {
    case 1: return 2000000;
    case 2: return 4000000;
    default: return 1000000;
    }
}

bool cmSimulationResolution(const geBox3& material, int quality, bool withBorder, std::int32_t targetCells,
                            geBox3& box, std::int32_t& columns, std::int32_t& rows)
{
    box = material;
    columns = rows = 0;
    if (material.IsInvalid() || !IsFiniteBox(material)) return false;
    const double width = material.XLength();
    const double height = material.YLength();
    // A flat box (no width or no height) has no aspect ratio: H / W would divide
    // by zero or give a zero cell. It has no cells, like an empty box.
    if (!(width > 0.0) || !(height > 0.0)) return false;

    const std::int64_t target = targetCells >= cmMinRequestedCells
                                    ? std::min<std::int64_t>(targetCells, cmMaxSimulationCells)
                                    : cmQualityCellCount(quality);
    const double across = std::sqrt(static_cast<double>(target) / (height / width));
    const double cell = width / across;
    if (!(cell > 0.0) || !std::isfinite(cell)) return false;

    std::int64_t border = 0;
    if (withBorder) {
        const double thickness = std::max(0.0, material.ZLength());
        const double run = thickness * std::tan(kBorderAngleDegrees * M_PI / 180.0) / cell;
        border = std::min<std::int64_t>(cmMaxBorderCells, RoundCount(run, cmMaxBorderCells) +
                                                              static_cast<std::int64_t>(kBorderExtraCells));
    }
    // The counts follow the target, so they stay near sqrt(target) times the
    // aspect ratio; a needle-thin box is held to the overall cap instead.
    const std::int64_t innerColumns = RoundCount(width / cell, cmMaxSimulationCells);
    const std::int64_t innerRows = RoundCount(height / cell, cmMaxSimulationCells);
    const std::int64_t c = 2 * border + innerColumns;
    const std::int64_t r = 2 * border + innerRows;
    if (innerColumns <= 0 || innerRows <= 0 || c > INT32_MAX || r > INT32_MAX || c * r > cmMaxSimulationCells)
        return false;

    const double grow = static_cast<double>(border) * cell;
    box.MinX -= grow;
    box.MinY -= grow;
    box.MaxX += grow;
    box.MaxY += grow;
    columns = static_cast<std::int32_t>(c);
    rows = static_cast<std::int32_t>(r);
    return true;
}

bool cmSimulationResolution(geBox3& box, std::int32_t& columns, std::int32_t& rows, bool withBorder,
                            std::int32_t targetCells)
{
    return cmSimulationResolution(GetAppMaterialBlock().Box, GetSimulationQuality(), withBorder, targetCells, box,
                                  columns, rows);
}
