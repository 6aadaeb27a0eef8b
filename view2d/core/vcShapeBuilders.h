#pragma once
// The shapes the drawing forms and tools build, and the tests that tell
// whether a drawn object is one of them (so that a form can edit it in place).
//
//     auto c = CreateCircleContour(10.0, {0, 0});                     // radius 5, four quarter arcs
//     auto r = CreateRectanglePolyline(100, 50, {-50, -25}, 10.0);   // rounded corners
//     gePoint2 centre;  double radius;  int sides;
//     if (IsPolygonObject(obj, &centre, &radius, &sides)) ...
//
// Lengths are in the job's units. Contours get the units tolerance
// (GetUnitsTolerance: 0.001 mm, 0.00004 in). Every builder refuses (null, and
// builds nothing) a size or radius that is not finite or not positive, a centre
// or corner that is invalid (DBL_MAX) or not finite, and a count outside
// 3..kMaxShapeCount. All shapes run anticlockwise.
//
// The recognisers read the contour's own tolerance; those of the polygon and
// the star compare with an absolute 0.0001 whatever the units.
// User-interface thread only (they read the job's units).
#include <memory>

#include "geBox.h"
#include "gePoint.h"

class vcCadContour;
class vcCadObject;
class vcCadPolyline;
class vdContour;

// More sides or points than this are refused: a typed 1e9 would otherwise
// build a billion spans, and no drawing needs a polygon this fine.
inline constexpr int kMaxShapeCount = 10000;

// Half the cubic circle constant 0.5522847498: a quarter ellipse's handle over its full axis.
inline constexpr double kEllipseHandleFactor = 0.2761423749154;
// tan(22.5 degrees): the bulge of a quarter circle.
inline constexpr double kQuarterArcBulge = 0.41421356237309515;

// A circle of diameter × 0.5 at the centre: four quarter arcs from the top.
std::unique_ptr<vcCadContour> CreateCircleContour(double diameter, const gePoint2& centre);
// A w × h rectangle from its lower-left corner. signedRadius > 0 rounds the
// corners, < 0 notches them with inward quarter arcs (eight spans from
// (x0, y0 + |r|)); 0, or |r| above half the width or half the height, gives four
// lines from the lower-left corner.
std::unique_ptr<vcCadPolyline> CreateRectanglePolyline(double width, double height, const gePoint2& lowerLeft,
                                                       double signedRadius);
// The ellipse inscribed in the box: four Bézier spans from its top point.
std::unique_ptr<vcCadContour> CreateEllipseContour(double width, double height, const gePoint2& lowerLeft);
// A regular polygon, vertex i at s/2 − 90 + i·s degrees (s = 360/sides), so the
// bottom edge is horizontal. Not added to any layer.
std::unique_ptr<vcCadContour> CreatePolygonObject(const gePoint2& centre, double radius, int sides);
// A star of 2·points lines starting at the inner point at 90 − 180/points
// degrees, an outer point at the top. Null unless 0 < innerRadius < outerRadius.
std::unique_ptr<vcCadContour> CreateStarObject(const gePoint2& centre, double outerRadius, double innerRadius,
                                               int points);

// ---- recognisers ---------------------------------------------------------------------------
// Four quarter arcs (bulge within 0.001) whose start points form a square within 2t.
bool IsCircleContour(const vdContour& contour);
// A circle, or an ellipse whose box sides differ by less than the units tolerance.
bool IsCircleObject(const vcCadObject* object);
// Four Bézier spans as CreateEllipseContour makes them (axis-parallel, within t).
bool IsEllipseContour(const vdContour& contour);
// Four lines with equal diagonals and a horizontal first or last side, or the
// rounded/inverted eight-span form; signedRadius gets the corner radius (0 square).
bool IsRectangleContour(const vdContour& contour, double* signedRadius);
// Equal line spans with every vertex on a circle round the centre of gravity.
// Every out argument may be null.
bool IsPolygonObject(const vcCadObject* object, gePoint2* centre, double* radius, int* sides);
bool IsStarObject(const vcCadObject* object, gePoint2* centre, double* outerRadius, double* innerRadius,
                  int* points);

// ---- anchors -------------------------------------------------------------------------------
// Index 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre.
inline constexpr int kAnchorCount = 5;
// The anchor's point of the box; invalid for another index.
gePoint2 AnchorPoint(const geBox2& box, int anchorIndex);
// The lower-left corner of a w × h box whose anchor point is `anchor`; (0, 0)
// for an index outside 0..4.
gePoint2 LowerLeftFromAnchor(int anchorIndex, const gePoint2& anchor, double width, double height);
// Whether the form's point is more than 2t from the box's point put on the grid
// of t (rounded half up in double, so negative and large coordinates round
// like the others). True for an invalid box or t <= 0.
bool AnchorDiffers(const geBox2& box, double tolerance, int anchorIndex, const gePoint2& anchor);
bool CentreDiffers(const geBox2& box, double tolerance, const gePoint2& centre);
