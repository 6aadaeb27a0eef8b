/*
 * Builds the records a hit test hands back, fixing the squared cursor distance at construction, so
 * later distance comparisons need no square root.
 */
#include "vcHitTest.h"

#include "vcCadContour.h"

vCursorHitInfo::vCursorHitInfo(int kind, vcCadObject* object, const gePoint2& hitPoint, const gePoint2& cursor)
    : kind_(kind), object_(object), hitPoint_(hitPoint) {
    const double dx = hitPoint.x - cursor.x, dy = hitPoint.y - cursor.y;
    distanceSq_ = dx * dx + dy * dy;
}

vcCadContourHitInfo::vcCadContourHitInfo(int kind, vcCadContour* contour, const gePoint2& hitPoint,
                                         const gePoint2& cursor, double parameter, vdContour::Position position)
    : vCursorHitInfo(kind, contour, hitPoint, cursor),
      contour_(contour), parameter_(parameter), position_(position) {}

void vcCadContourHitInfo::ClearObject() {
    // The base's object may be a group instead of contour_, so both pointers have to be dropped.
    vCursorHitInfo::ClearObject();
    contour_ = nullptr;
}
