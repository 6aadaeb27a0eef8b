#pragma once
// The small-tool cutter grid: for a tool narrower than eight cells of the grid it
// is bound to, the drop height is sampled at 61 fixed points under the tool (the
// axis and five staggered rings) instead of at the cells of a window, which would
// hold too few cells to follow the tool's shape.
//
// Built by mcTool::PrepareCutting and owned by the tool's cache; it holds no
// reference to the grid. Lengths are in the units the tool was bound in.
#include <cstdint>
#include <vector>

#include "gePoint.h"

class cmMeshModel;
class mcTool;

class mcToolProbeRings {
public:
    // The axis, then rings at 0.999 R - k R / 6 (k = 0 ... 4) with 16, 14, 12, 10
    // and 8 points, each ring turned by half a step of the one before; every
    // point's z is the tool's profile height there.
    mcToolProbeRings(const mcTool& tool, bool inMM);

    // Appends `count` (at least 4) points at `radius`, starting at `startAngle`,
    // which then advances by half a step. False (nothing added) when memory runs out.
    bool AddRing(float radius, std::int32_t count, double& startAngle, const mcTool& tool);

    // The highest tip height at which the sample points touch the grid's
    // interpolated surface under (x, y), at least `start`; 9999999 when neither
    // `start` nor any sample has data.
    float GetDropHeight(const gePoint2& point, float start, const cmMeshModel& grid) const;

    float Radius = 0;
    bool InMM = true;
    std::vector<gePoint3> Points;  // offsets from the axis; z the profile height there
};
