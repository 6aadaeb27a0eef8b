#pragma once
// Python text for oracle programs run with RunPython (tpTestSupport.h): which
// side of an open vector a point lies on, by shapely's nearest segment.
//
//     const std::string check = std::string(tp::testing::kPythonLeftOfNearest) + R"PY(...)PY";
//
// left_of_nearest(segs, p), segs a list of shapely LineStrings of two points and
// p a Point: True left (positive cross product), False right, None where the
// nearest segment is not clear (a tie within 1e-6) or p is nearest to one of its
// ends, where the joint and end rules decide instead. Header-only.

namespace tp::testing {

inline constexpr const char* kPythonLeftOfNearest = R"PY(
def left_of_nearest(segs, p):
    d = sorted((s.distance(p), j) for j, s in enumerate(segs))
    if len(d) > 1 and d[1][0] - d[0][0] < 1e-6:
        return None
    s = segs[d[0][1]]
    t = s.project(p, normalized=True)
    if t < 1e-6 or t > 1 - 1e-6:
        return None
    (ax, ay), (bx, by) = s.coords
    return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax) > 0
)PY";

}  // namespace tp::testing
