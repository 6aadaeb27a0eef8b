#pragma once
// Python text for oracle programs run with RunPython (tpTestSupport.h) that
// read their cases from standard input:
//
//     const std::string oracle = std::string(tp::testing::kPythonReadCases) + R"PY(...)PY";
//
// The input is "case name v1 v2 ..." lines, each followed by its point lists
// ("tag x y x y ..."). The text leaves `cases`, dicts of 'name', 'values' (the
// numbers) and a list of point lists per tag, and `region(rings)`, the rings
// combined even-odd. Header-only.

namespace tp::testing {

inline constexpr const char* kPythonReadCases = R"PY(
import sys
from shapely.geometry import Polygon, Point
cases = []
for line in sys.stdin:
    p = line.split()
    if not p:
        continue
    if p[0] == 'case':
        cases.append({'name': p[1], 'values': list(map(float, p[2:]))})
    else:
        v = list(map(float, p[1:]))
        cases[-1].setdefault(p[0], []).append(list(zip(v[0::2], v[1::2])))
def region(rings):
    g = Polygon()
    for ring in rings:
        g = g.symmetric_difference(Polygon(ring).buffer(0))
    return g
)PY";

}  // namespace tp::testing
