#pragma once
// The V-carving judge shared by the carving's oracle tests: LinuxCNC's canonical
// moves of a carving (and of its clearance toolpath) measured by Shapely against
// the region they were carved from.
//
//     ppTapercutOracle::Judged j = ppTapercutOracle::Judge("region = box(0, 0, 30, 16)", 90, 0.03, 0, 0, 0, canon, "");
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tpTestSupport.h"

namespace ppTapercutOracle {

// The first line defines `region`; the second holds the angle, the tolerance,
// the flat depth, the clearance tool's radius and the floor's allowed cusp; then
// the carving's canonical moves, a line "=== clear" and the clearance's.
// Prints: the worst gouge, the worst mismatch of cone and distance along the
// carving below the surface, the lowest carving z, the share of the region the
// cones leave, the clearance tool's worst intrusion, and the share of the flat
// floor left.
inline const std::string kScript = R"(
import sys, math
from shapely.geometry import Polygon, Point, box
from shapely.ops import unary_union
from shapely.prepared import prep
lines = sys.stdin.read().split('\n')
exec(lines[0])
angle, tol, flat, rmill, cusp = map(float, lines[1].split())
k = math.tan(math.radians(angle) / 2)
split = lines.index('=== clear')
STEP = 0.05

# Feed points as (x, y, z, plan): plan is false on vertical moves (plunges and
# retracts link the carving paths, they do not follow them).
def feeds(block):
    pts = []
    x = y = z = None
    for line in block:
        for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
            at = line.find(kind)
            if at < 0:
                continue
            v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
            if kind == 'STRAIGHT_TRAVERSE(' or x is None:
                x, y, z = v[0], v[1], v[2]
            elif kind == 'STRAIGHT_FEED(':
                n = max(1, int(math.ceil(math.dist((x, y, z), v[:3]) / STEP)))
                plan = math.hypot(v[0] - x, v[1] - y) > 1e-6
                pts += [(x + (v[0] - x) * i / n, y + (v[1] - y) * i / n, z + (v[2] - z) * i / n, plan)
                        for i in range(n + 1)]
                x, y, z = v[0], v[1], v[2]
            else:
                ex, ey, cx, cy, rot, ez = v[:6]
                a0 = math.atan2(y - cy, x - cx)
                sweep = math.atan2(ey - cy, ex - cx) - a0
                if rot > 0 and sweep <= 0: sweep += 2 * math.pi
                if rot < 0 and sweep >= 0: sweep -= 2 * math.pi
                rad = math.hypot(x - cx, y - cy)
                n = max(2, int(math.ceil(rad * abs(sweep) / STEP)))
                pts += [(cx + rad * math.cos(a0 + sweep * i / n), cy + rad * math.sin(a0 + sweep * i / n),
                         z + (ez - z) * i / n, True) for i in range(n + 1)]
                x, y, z = ex, ey, ez
    return pts

inside = prep(region)
edge = region.boundary
def signed(x, y):
    p = Point(x, y)
    d = edge.distance(p)
    return d if inside.contains(p) else -d

carve = feeds(lines[2:split])
clear = feeds(lines[split + 1:])
gouge = mismatch = 0.0
lowest = 0.0
discs = []
for x, y, z, plan in carve:
    lowest = min(lowest, z)
    if z > -1e-6:
        continue
    rc, d = -z * k, signed(x, y)
    gouge = max(gouge, rc - d)
    if plan and z < -tol and (flat <= 0 or z > -flat + tol):
        mismatch = max(mismatch, abs(rc - d))
    discs.append(Point(x, y).buffer(rc, 16))
left = region.difference(unary_union(discs)).area / region.area if discs else 1.0
intrusion = 0.0
floor_left = 0.0
if flat > 0:
    for x, y, z, plan in clear:
        if z < -1e-6:
            intrusion = max(intrusion, rmill + (-z) * k - signed(x, y))
    floor = region.buffer(-flat * k)
    cut = [Point(x, y).buffer(rmill, 16) for x, y, z, plan in clear if z <= -flat + 1e-3]
    cut += [Point(x, y).buffer((-z - flat + cusp) * k, 16) for x, y, z, plan in carve if -z > flat - cusp]
    floor_left = floor.difference(unary_union(cut)).area / floor.area if floor.area > 0 else 0.0
print(gouge, mismatch, lowest, left, intrusion, floor_left, len(carve), len(clear))
)";

struct Judged {
    double gouge = 1, mismatch = 1, lowest = 0, left = 1, intrusion = 1, floorLeft = 1;
    int carvePoints = 0, clearPoints = 0;
};

inline Judged Judge(const std::string& region, double angle, double tol, double flat, double rmill, double cusp,
                    const std::string& carve, const std::string& clear) {
    std::ostringstream input;
    input.precision(17);
    input << region << '\n' << angle << ' ' << tol << ' ' << flat << ' ' << rmill << ' ' << cusp << '\n' << carve
          << "\n=== clear\n" << clear;
    const tp::testing::ProcessResult judged = tp::testing::RunPython(kScript, input.str());
    EXPECT_EQ(judged.exitCode, 0) << judged.out;
    Judged j;
    std::istringstream out(judged.out);
    EXPECT_TRUE(out >> j.gouge >> j.mismatch >> j.lowest >> j.left >> j.intrusion >> j.floorLeft >> j.carvePoints >>
                j.clearPoints)
        << judged.out;
    return j;
}

}  // namespace ppTapercutOracle
