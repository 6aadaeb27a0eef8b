#pragma once
// Small shapes the geometry tests build their contours and groups from, so that
// every test draws a square or a ring the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "gePoint.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace tp::testing {

// The tolerance test contours are made at unless a case needs another.
inline constexpr double kShapeTol = 0.001;

// A closed polyline through the points: the first is repeated at the end.
inline std::unique_ptr<vdContour> MakeRing(const std::vector<gePoint2>& pts, double tol = kShapeTol) {
    auto c = std::make_unique<vdContour>(tol);
    c->AppendPoint(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) c->LineTo(pts[i]);
    c->LineTo(pts[0]);
    return c;
}

// An open polyline through the points, every append expected to succeed.
inline std::unique_ptr<vdContour> MakeCheckedPolyline(std::initializer_list<gePoint2> pts, double tol = kShapeTol) {
    auto c = std::make_unique<vdContour>(tol);
    auto it = pts.begin();
    EXPECT_TRUE(c->AppendPoint(*it));
    for (++it; it != pts.end(); ++it) EXPECT_TRUE(c->LineTo(*it));
    return c;
}

// The corners of the axis-aligned rectangle, anticlockwise from (x0, y0).
inline std::vector<gePoint2> MakeRect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The closed anticlockwise square with its lower-left corner at (x, y).
inline std::unique_ptr<vdContour> MakeSquare(double x, double y, double side, double tol = kShapeTol) {
    return MakeRing(MakeRect(x, y, x + side, y + side), tol);
}

// The closed circle as two half-circle arcs from (cx + r, cy), anticlockwise
// unless asked otherwise.
inline std::unique_ptr<vdContour> MakeCircle(double cx, double cy, double r, bool clockwise = false,
                                             double tol = kShapeTol) {
    auto c = std::make_unique<vdContour>(tol);
    const double b = clockwise ? -1.0 : 1.0;
    c->AppendArc(gePoint2{cx + r, cy}, gePoint2{cx - r, cy}, b);
    c->AppendArc(gePoint2{cx - r, cy}, gePoint2{cx + r, cy}, b);
    return c;
}

// An owning group of the contours, in order.
inline std::unique_ptr<vdContourGroup> MakeGroup(std::vector<std::unique_ptr<vdContour>> contours) {
    auto g = std::make_unique<vdContourGroup>(true);
    for (auto& c : contours) g->AddTail(std::move(c));
    return g;
}

inline std::unique_ptr<vdContourGroup> MakeGroup(std::unique_ptr<vdContour> c) {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(std::move(c));
    return MakeGroup(std::move(v));
}

// An owning group of closed rings, one per point list.
inline std::unique_ptr<vdContourGroup> MakeRingGroup(const std::vector<std::vector<gePoint2>>& rings) {
    auto g = std::make_unique<vdContourGroup>(true);
    for (const std::vector<gePoint2>& r : rings) g->AddTail(MakeRing(r));
    return g;
}

// The group's contours, in order.
inline std::vector<vdContour*> GroupMembers(const vdContourGroup& g) {
    std::vector<vdContour*> out;
    for (auto pos = g.GetHeadPosition(); pos;) out.push_back(vdContourGroup::GetNext(pos));
    return out;
}

// The spans of a contour in order.
inline std::vector<vdSpan*> ContourSpans(const vdContour& c) {
    std::vector<vdSpan*> out;
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos));
    return out;
}

// Two points equal within eps on every axis, with both printed when not.
inline ::testing::AssertionResult NearPoint3(const gePoint3& a, const gePoint3& b, double eps) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// A star-shaped ring about c with n points between radii r0 and r1, each point
// at a random angle within its share of the turn: random polygons for oracles.
inline std::vector<gePoint2> MakeRandomStar(std::mt19937& rng, gePoint2 c, int n, double r0, double r1) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<gePoint2> out;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * std::numbers::pi * (k + 0.8 * unit(rng)) / n;
        const double r = r0 + (r1 - r0) * unit(rng);
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

// A regular star of n points about c, its tips at radius outer (the first
// straight up) and its notches at radius inner, anticlockwise.
inline std::vector<gePoint2> MakeRegularStar(gePoint2 c, int n, double outer, double inner) {
    std::vector<gePoint2> out;
    for (int k = 0; k < 2 * n; ++k) {
        const double a = std::numbers::pi / 2 + std::numbers::pi * k / n;
        const double r = k % 2 ? inner : outer;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

// A comb along the x axis from x0: a base `base` high with `teeth` teeth on
// it, each `tip` wide at its top (y = base + height), parted by V notches of
// `notch` degrees cut down to the base, anticlockwise.
inline std::vector<gePoint2> MakeComb(double x0, int teeth, double base, double height, double tip,
                                      double notch) {
    const double half = height * std::tan(notch * std::numbers::pi / 360.0);  // a notch's half width at the top
    const double pitch = tip + 2.0 * half;
    const double right = x0 + teeth * pitch - 2.0 * half;
    std::vector<gePoint2> out = {{x0, 0}, {right, 0}};
    for (int t = 0; t < teeth; ++t) {
        const double x = right - t * pitch;
        out.push_back({x, base + height});
        out.push_back({x - tip, base + height});
        if (t + 1 < teeth) out.push_back({x - tip - half, base});
    }
    return out;
}

// A letter M 20 wide and 24 high from (x0, 0) with sharp corners: notches of
// 46 degrees from the top and 53 from the bottom, and diagonal strokes that
// narrow to 2.7 where they meet, anticlockwise.
inline std::vector<gePoint2> MakeSharpM(double x0) {
    return {{x0, 0},       {x0 + 4, 0},  {x0 + 4, 16},  {x0 + 10, 4},  {x0 + 16, 16}, {x0 + 16, 0},
            {x0 + 20, 0},  {x0 + 20, 24}, {x0 + 16, 24}, {x0 + 10, 10}, {x0 + 4, 24},  {x0, 24}};
}

}  // namespace tp::testing
