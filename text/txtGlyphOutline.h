#pragma once
// Glyph outlines as native outline records, and those records as contours.
//
// A TrueType glyph travels as a buffer of polygon records, each a header
// (u32 byte count of the record, u32 type 24, start point) followed by curve
// records (u16 type, u16 point count, the points); every coordinate is 16.16
// fixed point (i32, design units x 65536), y upwards, origin on the baseline:
//
//     std::vector<std::uint8_t> records;
//     if (txtGlyphToRecords(glyph, records))
//         group = GlyphOutlineToContours(records, 0.001);
//
// Curve types: 1 lines (each point a line from the one before), 2 quadratic
// B-splines (control points; each segment ends halfway to the next control
// point, the last at the record's last point), 3 cubic Béziers as (c1, c2, end)
// triples. Type 3 carries the cubic outlines of CFF faces, which plain
// quadratic records cannot hold.
//
// Records are built from the face's points exactly: a polygon starts at its
// first on-curve point (halfway between the last and first point when it has
// none), and implied on-curve points stay implied, so that the converter finds
// them on the fixed-point values with no rounding (FreeType's own decomposer
// rounds them to whole units).
//
// Failure: both return false/null for anything they cannot take (a coordinate
// beyond 16.16, a damaged record, an unknown type); nothing is thrown.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct fnGlyph;
class vdContourGroup;

inline constexpr std::uint32_t txtTT_POLYGON_TYPE = 24;
inline constexpr std::uint16_t txtTT_PRIM_LINE = 1;
inline constexpr std::uint16_t txtTT_PRIM_QSPLINE = 2;
inline constexpr std::uint16_t txtTT_PRIM_CSPLINE = 3;

// Appends the glyph's polygon records to `out`; false (out as it was) when a
// coordinate does not fit 16.16 fixed point or the point pattern is not one a
// face can have (a lone cubic control point, quadratic and cubic mixed).
bool txtGlyphToRecords(const fnGlyph& glyph, std::vector<std::uint8_t>& out);

// One contour per polygon (closed back to its start), lines for straight
// segments and cubic Béziers for curves (quadratics raised to cubics), in design
// units; null for a damaged buffer or one the contours cannot be built from.
std::unique_ptr<vdContourGroup> GlyphOutlineToContours(std::span<const std::uint8_t> buffer, double tolerance);
