#pragma once
// The grid rule of the reliefs that span the job's material: the composite,
// working and simulation models. A pure function, so that the document's
// GetSimulationResolution forwards to it and tests drive it with any box.
//
//     geBox3 box;  std::int32_t columns = 0, rows = 0;
//     cmSimulationResolution(GetAppMaterialBlock().Box, GetSimulationQuality(),
//                            true, 0, box, columns, rows);
//
// Cells are square. The target cell count N is the requested count when it is
// kMinRequestedCells or more, else set by the quality (1: 2M, 2: 4M, other: 1M).
// With W, H the box's X and Y lengths the column count before rounding is
// sqrt(N / (H / W)) and the cell W divided by it. With a border, b = min(100,
// round(T tan 2deg / cell) + 2) cells (T the material's Z length) are added on
// every side and the box grows by b cells in X and Y. columns = 2b + round(W /
// cell), rows = 2b + round(H / cell), round(x) the integer part of x + 0.5.
//
// Failure: an empty box, a box without width or height (which would divide by
// zero), or a box that is not finite gives a 0 x 0 grid, the material box
// unchanged, and false. Counts are capped (cmMaxSimulationCells in all), so a stray request
// cannot ask for an unbounded grid. Any thread.
#include <cstdint>

#include "geBox.h"

// Requested counts from here on are taken as they are; smaller ones pick the
// quality's count.
inline constexpr std::int32_t cmMinRequestedCells = 50000;
// The largest grid any request gets (a 16k x 16k relief is 1 GiB of heights).
inline constexpr std::int64_t cmMaxSimulationCells = 268435456;
// The widest border on each side, in cells.
inline constexpr std::int32_t cmMaxBorderCells = 100;

// The target cell count of a quality setting (0, 1 or 2; others read as 0).
std::int64_t cmQualityCellCount(int quality);

// See the file comment. True when the grid has cells.
bool cmSimulationResolution(const geBox3& material, int quality, bool withBorder, std::int32_t targetCells,
                            geBox3& box, std::int32_t& columns, std::int32_t& rows);

// The same for the application's material block and simulation quality setting.
bool cmSimulationResolution(geBox3& box, std::int32_t& columns, std::int32_t& rows, bool withBorder,
                            std::int32_t targetCells);
