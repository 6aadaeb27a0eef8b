#pragma once
// Shapes for the Voronoi engine's oracle tests: random polygons with holes,
// squares whose sides run through collinear points, circles.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "vrVoronoiEngine.h"

namespace vrtest {

struct XY {
    double x, y;
};
using Ring = std::vector<XY>;

// A star-shaped ring about (cx, cy) with radii in [rMin, rMax], anticlockwise
// unless `clockwise`.
inline Ring StarRing(std::mt19937& rng, double cx, double cy, double rMin, double rMax, int n, bool clockwise) {
    std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi), radius(rMin, rMax);
    std::vector<double> angles(n);
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end());
    Ring ring;
    for (double a : angles) {
        const double r = radius(rng);
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    if (clockwise) std::reverse(ring.begin(), ring.end());
    return ring;
}

// An outer boundary with holes that keep clear of it and of each other.
inline std::vector<Ring> PolygonWithHoles(std::mt19937& rng) {
    std::vector<Ring> rings{StarRing(rng, 0, 0, 60, 100, 60, false)};
    std::uniform_real_distribution<double> pos(-35, 35);
    std::vector<XY> centres;
    for (int tries = 0; tries < 200 && centres.size() < 5; ++tries) {
        const XY c{pos(rng), pos(rng)};
        if (std::hypot(c.x, c.y) > 40) continue;
        bool clear = true;
        for (const XY& o : centres) clear = clear && std::hypot(c.x - o.x, c.y - o.y) > 23;
        if (!clear) continue;
        centres.push_back(c);
        rings.push_back(StarRing(rng, c.x, c.y, 4, 10, 12, true));
    }
    return rings;
}

// The quadrilateral through `corners`, `perSide` evenly spaced points a side:
// every point but the corners lies between two collinear segments (within the
// grid's rounding on slanted sides).
inline Ring QuadWithCollinearPoints(const double (&corners)[4][2], int perSide) {
    Ring quad;
    for (int k = 0; k < 4; ++k) {
        const double* a = corners[k];
        const double* b = corners[(k + 1) % 4];
        for (int i = 0; i < perSide; ++i) {
            const double t = static_cast<double>(i) / perSide;
            quad.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
        }
    }
    return quad;
}

// The square from 0.1 to 0.5, anticlockwise.
inline Ring SquareWithCollinearPoints(int perSide) {
    const double corners[4][2] = {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}, {0.1, 0.5}};
    return QuadWithCollinearPoints(corners, perSide);
}

// A star of `corners` lattice points about the origin (radii 40 to 100),
// anticlockwise, whose edges run through about half of the lattice points on
// them: runs of exactly collinear points on slanted lines (integers stay exact on
// the engine's grid, whose scale is a power of two).
inline Ring LatticeStarWithRuns(std::mt19937& rng, int corners) {
    std::uniform_real_distribution<double> wobble(0.0, 0.3);
    std::uniform_int_distribution<int> radius(40, 100), coin(0, 1);
    std::vector<std::pair<long, long>> v;
    for (int i = 0; i < corners; ++i) {
        const double a = 2.0 * std::numbers::pi * (i + wobble(rng)) / corners;
        const int r = radius(rng);
        v.emplace_back(std::lround(r * std::cos(a)), std::lround(r * std::sin(a)));
    }
    Ring ring;
    for (int i = 0; i < corners; ++i) {
        const auto [x0, y0] = v[i];
        const auto [x1, y1] = v[(i + 1) % corners];
        const long g = std::gcd(std::labs(x1 - x0), std::labs(y1 - y0));
        ring.push_back({static_cast<double>(x0), static_cast<double>(y0)});
        for (long k = 1; k < g; ++k) {
            if (coin(rng))
                ring.push_back({static_cast<double>(x0 + k * (x1 - x0) / g), static_cast<double>(y0 + k * (y1 - y0) / g)});
        }
    }
    return ring;
}

// A circle through n points, anticlockwise.
inline Ring Circle(double cx, double cy, double r, int n) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        ring.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return ring;
}

inline bool InMaterial(const std::vector<Ring>& rings, double x, double y) {
    bool inside = false;
    for (const Ring& r : rings) {
        for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            if ((r[i].y > y) != (r[j].y > y) && x < (r[j].x - r[i].x) * (y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
                inside = !inside;
        }
    }
    return inside;
}

inline double DistanceToRings(const std::vector<Ring>& rings, double x, double y) {
    double best = HUGE_VAL;
    for (const Ring& r : rings) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const XY& p = r[i];
            const XY& q = r[(i + 1) % r.size()];
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double t = std::clamp(((x - p.x) * dx + (y - p.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(x - p.x - t * dx, y - p.y - t * dy));
        }
    }
    return best;
}

// The diagram of the rings (anticlockwise puts the inside on the left); the
// rings are rewritten with the engine's rounded coordinates, which are the
// input the diagram is exactly of. False when the computation fails.
inline bool ComputeRings(vrVoronoiEngine& e, std::vector<Ring>& rings) {
    std::vector<std::vector<int>> ids;
    for (const Ring& r : rings) {
        std::vector<int> idx;
        for (const XY& p : r) idx.push_back(e.AddPoint(p.x, p.y));
        for (std::size_t i = 0; i < idx.size(); ++i) e.AddSegment(idx[i], idx[(i + 1) % idx.size()]);
        ids.push_back(idx);
    }
    if (!e.ComputeVD(true, 1.0, false, 0.0)) return false;
    for (std::size_t k = 0; k < rings.size(); ++k) {
        for (std::size_t i = 0; i < rings[k].size(); ++i) {
            const vrPoint& p = e.Points()[ids[k][i]];
            rings[k][i] = {e.WorldX(p.x), e.WorldY(p.y)};
        }
    }
    return true;
}

}  // namespace vrtest
