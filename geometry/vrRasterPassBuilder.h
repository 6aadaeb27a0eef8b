#pragma once
// Raster passes: a region bounded by closed contours filled with parallel passes
// at a chosen angle and spacing, joined at their ends into continuous zig-zag
// contours. Pocket and relief machining clear with them.
//
// How the passes are found: the region's box is covered by strips one spacing
// wide, each about a pass line (BuildRasterLines). Every second strip is clipped
// by the region apart from the others, so that neighbouring strips never merge
// (the polygon clipper of gpcClipRegion.h, in a frame turned so that the strips
// lie along x, which the clipper's sweep handles many times faster); each piece
// of the region inside a strip is a block of its line. The sides of a block
// that lie on a strip side are its raster spans: the passes. A raster span
// shared by the blocks of two neighbouring strips links those blocks
// (partners). Tracing then runs along a raster span, around its block to the
// block's next free raster span, jumps to the partner block there, and so on,
// so that one contour zig-zags through every block it can reach.
//
// Blocks of alternate lines run clockwise, the others anticlockwise; then a
// raster span and its partner run the same way, and the traced contour turns at
// each strip side.
//
// The clipper rounds result vertices to its integer grid, so a vertex on a strip
// side comes back a fraction of a grid step off it. Every block's vertices within
// four grid steps of a side of its strip are put back exactly onto that side
// before the raster spans are looked for.
#include <memory>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "vdSpan.h"

class vdContour;
class vdContourGroup;
class vrRasterBlock;
class vrRasterLineData;
struct tpClipPolygon;

// A block side lying on a strip side. Stored as a line span (its extra fields are
// run-time links only); copies are plain line spans.
class vrRasterSpan : public vdLineSpan {
    AR_DECLARE_SERIAL(vrRasterSpan)
public:
    vrRasterSpan() = default;
    vrRasterSpan(const gePoint3& start, const gePoint3& end) : vdLineSpan(start, end) {}

    vrRasterSpan* partner = nullptr;   // the coincident span of a block of the neighbouring strip
    vrRasterBlock* block = nullptr;    // the block whose contour holds this span
    bool used = false;
};

// One piece of the region inside a strip.
class vrRasterBlock {
public:
    vrRasterBlock(std::unique_ptr<vdContour> contour, vrRasterLineData* line);
    ~vrRasterBlock();
    vrRasterBlock(const vrRasterBlock&) = delete;
    vrRasterBlock& operator=(const vrRasterBlock&) = delete;

    bool HasFreeRasterSpan() const;

    std::unique_ptr<vdContour> contour;
    vrRasterLineData* line;
    // The raster spans of the contour in contour order, so that looking for a free
    // one does not walk the whole outline.
    std::vector<vrRasterSpan*> rasterSpans;
};

// One pass line and its strip.
class vrRasterLineData {
public:
    // direction must be a unit vector.
    vrRasterLineData(const gePoint2& origin, const geVector2& direction, double length, double spacing,
                     bool alternate);
    ~vrRasterLineData();
    vrRasterLineData(const vrRasterLineData&) = delete;
    vrRasterLineData& operator=(const vrRasterLineData&) = delete;

    // The strip as a closed contour of four lines at tol: sideStartA, the end of
    // sideA, the end of sideB, sideStartB.
    std::unique_ptr<vdContour> MakeStrip(double tol) const;

    gePoint2 origin;            // start of the pass line
    gePoint2 sideStartA;        // origin - (spacing / 2) normal
    gePoint2 sideStartB;        // origin + (spacing / 2) normal
    geVector2 direction;        // unit
    geVector2 normal;           // direction turned by +90 degrees
    double length;
    double spacing;
    bool alternate;             // every second line, the first not
    bool done = false;          // no free raster span left on this line
    std::unique_ptr<vdLineSpan> sideA;
    std::unique_ptr<vdLineSpan> sideB;
    std::vector<std::unique_ptr<vrRasterBlock>> blocks;   // ordered along the line
};

// Fills `lines` with pass lines covering the box: about its centre, at angleDegrees,
// spacing apart, each 2f long where f is 1.05 x the distance from the centre to the
// box's minimum corner, the first starting at centre - f (normal + direction).
// False, with `lines` empty, for an invalid box, a spacing that is not a positive
// number, an angle that is not finite, or more than a million lines.
bool BuildRasterLines(std::vector<std::unique_ptr<vrRasterLineData>>& lines, const geBox2& box, double spacing,
                      double angleDegrees);

class vrRasterPassBuilder {
public:
    // With ownsBoundary the builder takes the group over and deletes it.
    vrRasterPassBuilder(const vdContourGroup* boundary, bool ownsBoundary, double tolerance);
    ~vrRasterPassBuilder();
    vrRasterPassBuilder(const vrRasterPassBuilder&) = delete;
    vrRasterPassBuilder& operator=(const vrRasterPassBuilder&) = delete;

    // A new owning group of pass contours (id -1, the builder's tolerance), or null
    // for an empty boundary, a bad spacing or no passes. A failure inside the
    // clipping or tracing shows "Internal Error occurred while creating raster
    // paths" and gives null.
    std::unique_ptr<vdContourGroup> CreateRasterPassContours(double spacing, double angleDegrees);

    // The lines of the last call, with their blocks.
    const std::vector<std::unique_ptr<vrRasterLineData>>& Lines() const { return lines; }
    const geBox2& Box() const { return box; }

private:
    // Turns the polygon's vertices about the box centre by the lines' angle (sense
    // 1) or back (sense -1), merging the new positions into extent.
    void TurnVertices(tpClipPolygon& polygon, double sense, geBox2& extent) const;
    // The pieces of the turned region (whose vertices span extent) inside the
    // strips of one family (alternate lines or the others), turned back, and the
    // clipper's grid step for them.
    std::unique_ptr<vdContourGroup> ClipStrips(const tpClipPolygon& region, geBox2 extent, bool alternate,
                                               double& unit) const;
    void MakeBlocks(vdContourGroup& pieces, double snapDistance);
    void LinkPartners();
    void TraceBlock(vrRasterBlock* block, vrRasterSpan* entry, vdContour& contour);

    const vdContourGroup* boundary;
    std::unique_ptr<const vdContourGroup> ownedBoundary_;
    double tolerance;
    geBox2 box;
    std::vector<std::unique_ptr<vrRasterLineData>> lines;
};
