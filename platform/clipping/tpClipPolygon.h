#pragma once
// Boolean operations on polygons: union, difference, intersection and
// exclusive-or, for the region clipping of the geometry (gpcClipRegion.h).
//
// A polygon is a plain record: a number of contours, each a vertex count and an
// array of vertices (doubles) with a hole flag. Every contour is read with the
// even-odd rule, on both operands, so nested contours alternate between solid and
// hole whatever their direction and whatever their hole flags say. A result marks
// its holes: outer contours run anticlockwise, holes clockwise.
//
// The records' storage comes from an allocation hook (tpClipSetAllocator), so
// that a caller can give them a private heap it releases in one go; the boolean
// engine's own working memory does not go through the hook.
//
// How the work is done: the vertices of both operands are moved to the centre of
// their common box and scaled by a power of two so that the half extent fits in
// 2^29, then rounded to 64-bit integers. The integer engine works exactly on
// those, but every vertex it reports, intersections included, is rounded to that
// grid: tpClipRoundingUnit tells how far apart the grid lines are in drawing
// units. A caller that relies on result vertices lying exactly on some line of
// its own (a strip side, say) must snap them back onto it. Nearly collinear
// vertices (within about 1.4 grid units of their neighbours' chord) are taken out
// of every result, so that repeated operations on earlier results keep their
// vertex counts down.
#include <cstddef>
#include <memory>

struct tpClipVertex {
    double x;
    double y;
};

struct tpClipContour {
    int numVertices;
    tpClipVertex* vertices;
};

struct tpClipPolygon {
    int numContours = 0;
    int* holes = nullptr;              // per contour: 1 hole, 0 outer boundary
    tpClipContour* contours = nullptr;
    int capacity = 0;                  // room in holes and contours
};

// The operation codes.
enum : int {
    tpClipDifference = 0,     // subject minus clip
    tpClipIntersection = 1,
    tpClipExclusiveOr = 2,
    tpClipUnion = 3,
};

// The hook through which the records' storage is taken and given back. A hook may
// throw; the functions below then leave their records as they were (adding) or
// empty (clipping). Null for either restores malloc and free.
using tpClipMallocFn = void* (*)(std::size_t bytes);
using tpClipFreeFn = void (*)(void* p);
void tpClipSetAllocator(tpClipMallocFn mallocFn, tpClipFreeFn freeFn);

// Appends a copy of the vertices as a new contour. False (polygon unchanged) for a
// negative count or when the hook gives no storage.
bool tpClipAddContour(tpClipPolygon& polygon, const tpClipVertex* vertices, int count, bool hole);

// result = subject <operation> clip. The result's old contents are released first.
// False, with an empty result, for an unknown operation or a vertex that is not a
// finite number; true otherwise, also when the result is empty.
bool tpClipPolygons(int operation, const tpClipPolygon& subject, const tpClipPolygon& clip,
                    tpClipPolygon& result);

// result = the union of count polygons, each read with the even-odd rule on its
// own: where two contours of one polygon overlap it has a hole, which another
// polygon covering the place fills. The same region as uniting them two at a
// time with tpClipPolygons(tpClipUnion), in one pass of the engine on one grid
// over all of them (a pairwise chain rounds every step's intersections and runs
// over the growing union again and again). Null entries count as empty. The
// result's old contents are released first; false, with an empty result, for a
// vertex that is not a finite number.
bool tpClipUniteEach(const tpClipPolygon* const* polygons, int count, tpClipPolygon& result);

// Releases the contours through the hook and leaves the record empty.
void tpClipFreePolygon(tpClipPolygon& polygon);

// The grid step, in drawing units, of an operation whose operands' vertices span
// this box: the largest distance rounding moves a vertex is half of it.
double tpClipRoundingUnit(double minX, double minY, double maxX, double maxY);

// The integer engine's own boolean on two polygons converted once at construction,
// for benchmarks that compare it with the full operation above.
class tpClipBaseline {
public:
    tpClipBaseline(const tpClipPolygon& subject, const tpClipPolygon& clip);
    ~tpClipBaseline();
    tpClipBaseline(const tpClipBaseline&) = delete;
    tpClipBaseline& operator=(const tpClipBaseline&) = delete;

    // Runs the operation (codes above) and returns the number of result vertices.
    std::size_t Run(int operation);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
