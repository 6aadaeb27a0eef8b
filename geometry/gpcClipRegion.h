#pragma once
// Boolean operations on regions bounded by closed contours, and the clipping of a
// straight segment by a region.
//
// The regions go to the polygon clipper (tpClipPolygon.h) as polygons: every
// closed contour polygonised at the operation's tolerance becomes one contour of
// the polygon (open contours take no part), and the clipper reads each operand by
// the even-odd rule, so contours inside contours are holes whatever their
// direction. Results come back as contours of straight spans, outer boundaries
// and holes alike, at Z 0, with id -1 and the operation's tolerance.
//
// Operation kinds: 0 union, 1 difference (subject minus clip), 2 intersection,
// 3 exclusive-or. Any other kind gives null, as do empty operands, a tolerance of
// 0 or less and an empty result.
//
// Every operation allocates the polygons through the gpcHeap in force
// (gpcHeap.h) and throws its texts when there is none; make a gpcHeap first. A
// polygon or region that outlives its heap leaves its storage to it.
//
// The clipper rounds every result vertex to its integer grid: a vertex the exact
// answer puts on an edge of an operand can be off that edge by up to half of
// gpcRoundingUnit (a little more for intersections). Callers that test result
// vertices against lines of their own snap them back first (vrRasterPassBuilder).
#include <memory>
#include <vector>

#include "gePoint.h"

class geBox2;
class vdContour;
class vdContourGroup;
struct tpClipPolygon;

// Frees a polygon made here (its contours and the record) when the gpcHeap it
// came from is in force. Otherwise nothing is done: the storage went with that
// heap, or goes with it when it is destroyed.
struct gpcPolygonDeleter {
    unsigned long long heapSerial = 0;   // gpcHeap::Serial() of the heap it came from
    void operator()(tpClipPolygon* polygon) const;
};
using gpcPolygonPtr = std::unique_ptr<tpClipPolygon, gpcPolygonDeleter>;

// An empty polygon on the gpcHeap in force (throws without one).
gpcPolygonPtr NewGpcPolygon();

// The closed contours of the group polygonised at tol, each a non-hole contour.
// Null for a null or empty group or when storage runs out; a group with no
// closed contour gives a polygon without contours.
gpcPolygonPtr ContourGroupToGpc(const vdContourGroup* group, double tolerance);

// A new owning group with one closed contour of straight spans per polygon
// contour; hole flags are not carried over. Null when nothing results or a
// contour cannot be built.
std::unique_ptr<vdContourGroup> GpcToContourGroup(const tpClipPolygon* polygon, double tolerance);

// subject <kind> clip as a new owning group, or null.
std::unique_ptr<vdContourGroup> ClipContourGroups(const vdContourGroup* subject, const vdContourGroup* clip,
                                                  int kind, double tolerance);

// The union of the closed contours' areas, each contour read on its own (so
// that where two overlap their overlap is kept, where one group read even-odd
// would leave it out), as simple outlines; null when there are none or the
// clipping fails. A gpcHeap must be in force.
std::unique_ptr<vdContourGroup> UniteContours(const std::vector<vdContour*>& contours, double tolerance);

// The clipper's grid step for operands whose vertices lie within the box.
double gpcRoundingUnit(const geBox2& extent);

// A region held as a clipper polygon for repeated operations against it.
class gpcClipRegion {
public:
    // Builds the polygon only when a gpcHeap is in force, the group is not empty
    // and the tolerance is above 0; a polygon without contours is not kept.
    gpcClipRegion(const vdContourGroup* group, double tolerance);
    ~gpcClipRegion();
    gpcClipRegion(const gpcClipRegion&) = delete;
    gpcClipRegion& operator=(const gpcClipRegion&) = delete;

    bool HasPolygon() const { return polygon != nullptr; }
    double Tolerance() const { return tolerance; }

    // group <kind> region (the group is the subject); null without a polygon, for
    // an empty group or an empty result.
    std::unique_ptr<vdContourGroup> Clip(const vdContourGroup* group, int kind);
    // The same for one closed contour; null for an open one.
    std::unique_ptr<vdContourGroup> ClipContour(const vdContour* contour, int kind);
    // The pieces of the segment start-end that the kind keeps (2: inside the
    // region, 1: outside), as one-line contours in no particular order. Works on a
    // thin rectangle of half width 5 x tolerance around the segment; null for
    // invalid points, points not more than the tolerance apart, or no pieces.
    std::unique_ptr<vdContourGroup> ClipSegmentToRegion(const gePoint2& start, const gePoint2& end, int kind);

private:
    gpcPolygonPtr polygon;
    double tolerance = 0.0;
};
