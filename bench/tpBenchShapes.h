#pragma once
// Drawings the benchmark programs share, so that the offset and the Voronoi
// benchmarks measure the same page of text and the same kind of traced artwork.
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "gePoint.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace tp::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The tolerance the drawings' contours are made at.
inline constexpr double kDrawingTol = 0.001;

// A closed polyline through the points: the first is repeated at the end.
inline std::unique_ptr<vdContour> RingOf(const std::vector<gePoint2>& pts) {
    auto c = std::make_unique<vdContour>(kDrawingTol);
    c->AppendPoint(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) c->LineTo(pts[i]);
    c->LineTo(pts[0]);
    return c;
}

// Glyph-like outlines of about 5 mm: rings of arcs (an "O"), bars with round ends
// (an "I"), a "C" of two arcs and two lines, and an "L" of lines; 40 to a line,
// 25 lines. Outlines run anticlockwise, holes clockwise.
inline std::unique_ptr<vdContourGroup> TextPage() {
    auto page = std::make_unique<vdContourGroup>(true);
    const double b90 = std::tan(std::numbers::pi / 8.0);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 40; ++col) {
            const double x = 6.0 * col, y = 8.0 * row;
            const double cx = x + 2.5, cy = y + 3.0;
            switch ((row * 7 + col) % 4) {
            case 0: {  // O
                for (const double r : {2.5, 1.6}) {
                    auto c = std::make_unique<vdContour>(kDrawingTol);
                    const gePoint2 q[5] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}, {cx + r, cy}};
                    for (int i = 0; i < 4; ++i) c->AppendArc(q[i], q[i + 1], b90);
                    if (r < 2.0) c->Reverse();
                    page->AddTail(std::move(c));
                }
                break;
            }
            case 1: {  // I with round ends
                auto c = std::make_unique<vdContour>(kDrawingTol);
                c->AppendPoint(gePoint2{x + 2.0, y + 0.5});
                c->ArcTo(gePoint2{x + 3.0, y + 0.5}, 1.0);
                c->LineTo(gePoint2{x + 3.0, y + 5.5});
                c->ArcTo(gePoint2{x + 2.0, y + 5.5}, 1.0);
                c->LineTo(gePoint2{x + 2.0, y + 0.5});
                page->AddTail(std::move(c));
                break;
            }
            case 2: {  // C: outer arc anticlockwise 270 degrees, inner back
                auto c = std::make_unique<vdContour>(kDrawingTol);
                const double ro = 2.5, ri = 1.6, a = 0.785;
                c->AppendPoint(gePoint2{cx + ro * std::cos(a), cy + ro * std::sin(a)});
                c->ArcTo(gePoint2{cx - ro, cy}, gePoint2{cx, cy}, true);
                c->ArcTo(gePoint2{cx + ro * std::cos(-a), cy + ro * std::sin(-a)}, gePoint2{cx, cy}, true);
                c->LineTo(gePoint2{cx + ri * std::cos(-a), cy + ri * std::sin(-a)});
                c->ArcTo(gePoint2{cx - ri, cy}, gePoint2{cx, cy}, false);
                c->ArcTo(gePoint2{cx + ri * std::cos(a), cy + ri * std::sin(a)}, gePoint2{cx, cy}, false);
                c->LineTo(gePoint2{cx + ro * std::cos(a), cy + ro * std::sin(a)});
                page->AddTail(std::move(c));
                break;
            }
            default:  // L
                page->AddTail(RingOf({{x + 0.5, y + 0.5},
                                      {x + 4.5, y + 0.5},
                                      {x + 4.5, y + 1.4},
                                      {x + 1.4, y + 1.4},
                                      {x + 1.4, y + 5.5},
                                      {x + 0.5, y + 5.5}}));
                break;
            }
        }
    }
    return page;
}

// The corners of a ragged star of n points about (cx, cy), radii between r0 and
// r1, as traced artwork gives; anticlockwise unless asked otherwise. Successive
// calls on one generator give the same drawing on every run.
inline std::vector<gePoint2> StarPoints(std::mt19937& rng, double cx, double cy, int n, double r0, double r1,
                                        bool clockwise = false) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<gePoint2> pts;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * std::numbers::pi * (k + 0.9 * unit(rng)) / n * (clockwise ? -1.0 : 1.0);
        const double r = r0 + (r1 - r0) * unit(rng);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

// Where the islands of IslandsInALargeCircle lie.
enum class IslandPlacement { Far, OnOutline, JustInside };

// A circle of 60,000 points and radius 1000 about the origin (as a traced or
// imported sheet gives) with `islands` diamonds of half-diagonal 2 inside it:
// their outer vertex on the outline (on its vertices and on the middles of its
// edges in turn), or 0.01 inside it, touching nothing; or the diamonds in a
// grid about the centre, far from the outline (up to 1,024 of them). The circle
// is the group's first contour. The nesting tests use it too.
inline std::unique_ptr<vdContourGroup> IslandsInALargeCircle(IslandPlacement placement, int islands) {
    constexpr int kPoints = 60000;
    constexpr double kR = 1000, kHalf = 2;
    auto at = [](int k) {
        const double a = 2 * std::numbers::pi * k / kPoints;
        return gePoint2{kR * std::cos(a), kR * std::sin(a)};
    };
    std::vector<gePoint2> circle;
    for (int k = 0; k < kPoints; ++k) circle.push_back(at(k));
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(RingOf(circle));
    for (int i = 0; i < islands; ++i) {
        gePoint2 tip, out{1, 0};  // out: from the diamond's centre to its tip
        if (placement == IslandPlacement::Far) {
            tip = {-400 + 25.0 * (i % 32) + kHalf, -400 + 25.0 * (i / 32)};
        } else {
            const int k = i * (kPoints / islands);
            const gePoint2 a = at(k), b = at(k + 1);
            tip = i % 2 ? gePoint2{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)} : a;
            const double r = std::hypot(tip.x, tip.y);
            out = {tip.x / r, tip.y / r};
            if (placement == IslandPlacement::JustInside) tip = {tip.x - 0.01 * out.x, tip.y - 0.01 * out.y};
        }
        const gePoint2 c{tip.x - kHalf * out.x, tip.y - kHalf * out.y}, side{-kHalf * out.y, kHalf * out.x};
        g->AddTail(RingOf({tip, {c.x + side.x, c.y + side.y}, {c.x - kHalf * out.x, c.y - kHalf * out.y},
                           {c.x - side.x, c.y - side.y}}));
    }
    return g;
}

}  // namespace tp::bench
