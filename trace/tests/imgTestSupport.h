#pragma once
// Shapes shared by the tracing tests.
#include <memory>
#include <vector>

#include "gePoint.h"
#include "vdContour.h"

namespace tp::testing {

// A closed polygon contour through the points (id -1, tolerance 0.001).
inline std::unique_ptr<vdContour> MakePolygonContour(const std::vector<gePoint2>& pts) {
    auto c = std::make_unique<vdContour>(-1, 0.001);
    c->AppendPoint(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) c->LineTo(pts[i]);
    c->LineTo(pts.front());
    return c;
}

}  // namespace tp::testing
