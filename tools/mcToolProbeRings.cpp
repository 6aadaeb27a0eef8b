/*
 * Samples a tool's underside once and reuses the samples for each drop-height query. The
 * constructor places the axis point and calls AddRing per ring, handing the angle on by reference
 * so that the stagger builds up. GetDropHeight only reads Points.
 */
#include "mcToolProbeRings.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "cmMeshModel.h"
#include "mcTool.h"

mcToolProbeRings::mcToolProbeRings(const mcTool& tool, bool inMM) : Radius(tool.GetRadius(inMM)), InMM(inMM) {
    Points.emplace_back(0.0, 0.0, 0.0);
    constexpr std::int32_t kRingPoints[5] = {16, 14, 12, 10, 8};
    const float ringStep = Radius / 6.0f;
    // With Radius 6 the rings lie at 5.994, 4.994, 3.994, 2.994 and 1.994.
    float radius = 0.999f * Radius;
    double angle = 0.0;
    for (std::int32_t count : kRingPoints) {
        if (!AddRing(radius, count, angle, tool)) {
            // The axis point goes too, so no partial set is used: GetDropHeight then returns
            // `start` unchanged.
            Points.clear();
            return;
        }
        radius -= ringStep;
    }
}

bool mcToolProbeRings::AddRing(float radius, std::int32_t count, double& startAngle, const mcTool& tool) {
    count = std::max<std::int32_t>(count, 4);
    // The profile height rather than the bare table: inside the radius they agree,
    // except where a kind knows better (the end mill's flat bottom has no table
    // entries, the cones are exact).
    const double height = tool.GetProfileHeight(radius, InMM);
    const double step = 2.0 * std::numbers::pi / count;
    try {
        // With the room reserved first, the loop below cannot reallocate, so a failure leaves
        // Points as it was.
        Points.reserve(Points.size() + static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int32_t m = 0; m < count; ++m) {
        const double a = startAngle + m * step;
        Points.emplace_back(radius * std::cos(a), radius * std::sin(a), height);
    }
    startAngle += step / 2;
    return true;
}

float mcToolProbeRings::GetDropHeight(const gePoint2& point, float start, const cmMeshModel& grid) const {
    float running = start;
    for (const gePoint3& p : Points) {
        const float h = grid.GetHeightAt(point.x + p.x, point.y + p.y);
        if (!cmHasData(h)) continue;
        const float candidate = static_cast<float>(h - p.z);
        // The first sample with data replaces a `start` that has none.
        if (!cmHasData(running) || running < candidate) running = candidate;
    }
    return running;
}
