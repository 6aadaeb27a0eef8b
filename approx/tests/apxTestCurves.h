#pragma once
// Shapes and a band pipeline shared by the curve-approximation tests. All shapes lie
// in the unit square (the library's normalised units) and are anticlockwise when
// closed, so that "left" is the inside.
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "apxCurve.h"
#include "apxTPart.h"

namespace apx::testing {

// Python for the shapely oracles, put before their own text: bezier(p0, c1, c2,
// p1, n) samples a cubic in Bernstein form at n + 1 points.
inline constexpr const char* kPyBezier = R"(
def bezier(p0, c1, c2, p1, n=2000):
    out = []
    for i in range(n + 1):
        t = i / n; u = 1 - t
        w = (u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t)
        out.append(tuple(w[0] * p0[j] + w[1] * c1[j] + w[2] * c2[j] + w[3] * p1[j] for j in (0, 1)))
    return out
)";

// A smooth closed curve: a circle of radius 0.3 about (0.5, 0.5) with a few random
// harmonics on its radius.
inline std::vector<Vec2> FourierCurve(std::mt19937& rng, int n, int harmonics, double amplitude) {
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi), amp(0.2, 1.0);
    std::vector<double> a(harmonics), p(harmonics);
    for (int k = 0; k < harmonics; ++k) {
        a[k] = amplitude * amp(rng) / (k + 1);
        p[k] = phase(rng);
    }
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        double r = 0.3;
        for (int k = 0; k < harmonics; ++k) r += a[k] * std::cos((k + 2) * t + p[k]);
        out.push_back({0.5 + r * std::cos(t), 0.5 + r * std::sin(t)});
    }
    return out;
}

// A star with sharp corners whose edges carry a few intermediate points.
inline std::vector<Vec2> StarPolygon(std::mt19937& rng, int spikes, double inner, double outer, int perEdge) {
    std::uniform_real_distribution<double> jitter(0.85, 1.0);
    std::vector<Vec2> corners;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double t = std::numbers::pi * i / spikes;
        const double r = (i % 2 ? inner : outer) * jitter(rng);
        corners.push_back({0.5 + r * std::cos(t), 0.5 + r * std::sin(t)});
    }
    std::vector<Vec2> out;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vec2 a = corners[i], b = corners[(i + 1) % corners.size()];
        for (int k = 0; k < perEdge; ++k) out.push_back(a + (static_cast<double>(k) / perEdge) * (b - a));
    }
    return out;
}

// An open zigzag from left to right.
inline std::vector<Vec2> Zigzag(int teeth, double height) {
    std::vector<Vec2> out;
    for (int i = 0; i <= 2 * teeth; ++i) out.push_back({0.05 + 0.9 * i / (2.0 * teeth), 0.5 + (i % 2 ? height : 0.0)});
    return out;
}

// A free-standing break point: a position and a tangent, no boundary places.
inline BreakPoint Bp(Vec2 p, Vec2 t) {
    BreakPoint b;
    b.pos = p;
    b.tangent = t;
    return b;
}

inline std::unique_ptr<Curve> MakeCurve(bool closed, const std::vector<Vec2>& pts) {
    auto c = std::make_unique<Curve>(closed);
    for (Vec2 p : pts) c->AppendVertex(p.x, p.y);
    return c;
}

// The band stages of one run, stopping where a stage fails.
struct BandRun {
    AObject object;
    bool partsBuilt = false;
    bool resolved = false;
};

inline void RunBand(BandRun& run, double dl, double dr, bool clamp = true) {
    AObject& a = run.object;
    a.CleanCurves();
    a.ComputeTangents();
    a.SetTolerances(dl, dr);
    run.partsBuilt = true;
    for (auto& c : a.curves) run.partsBuilt = c->BuildTParts() && run.partsBuilt;
    if (!run.partsBuilt) return;
    for (auto& c : a.curves) c->LinkTrapezoidCorners();
    run.resolved = a.ResolveBandOverlaps();
    if (!run.resolved) return;
    for (auto& c : a.curves) {
        c->BuildBoundaries();
        c->BuildBreakPoints(clamp);
        c->SmoothBreakPointOffsets();
    }
}

inline std::vector<const TPart*> PartsOf(Curve& c) {
    std::vector<const TPart*> out;
    for (CurveVertex* v = c.First(); v && v != c.Head(); v = v->next)
        for (const TPart* p : {static_cast<const TPart*>(v->part.get()), static_cast<const TPart*>(v->left.get()), static_cast<const TPart*>(v->right.get())})
            if (p) out.push_back(p);
    return out;
}

// The outline of a part as a polygon, arcs as fine chords.
inline std::vector<Vec2> Outline(const TPart& p) {
    std::vector<Vec2> out;
    const auto arc = [&](Vec2 c, Vec2 a, Vec2 b, bool ccw) {
        const double r = Dist(c, a);
        double a0 = std::atan2(a.y - c.y, a.x - c.x), a1 = std::atan2(b.y - c.y, b.x - c.x);
        if (ccw && a1 < a0) a1 += 2 * std::numbers::pi;
        if (!ccw && a1 > a0) a1 -= 2 * std::numbers::pi;
        const int n = 64;
        for (int i = 0; i <= n; ++i) {
            const double t = a0 + (a1 - a0) * i / n;
            out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
        }
    };
    switch (p.type) {
    case kDisc: {
        const auto& d = static_cast<const TDisc&>(p);
        out.push_back(d.Centre());
        arc(d.Centre(), d.A, d.B, d.ccw);
        break;
    }
    case kRing: {
        const auto& r = static_cast<const TRing&>(p);
        arc(r.Centre(), r.innerA, r.innerB, r.ccw);
        const std::size_t inner = out.size();
        arc(r.Centre(), r.outerA, r.outerB, r.ccw);
        std::vector<Vec2> outer(out.begin() + static_cast<long>(inner), out.end());
        out.resize(inner);
        out.insert(out.end(), outer.rbegin(), outer.rend());
        break;
    }
    case kTriangle: {
        const auto& t = static_cast<const TTrapez&>(p);
        out = {t.P0, t.P1, t.Q0};
        break;
    }
    default: {
        const auto& t = static_cast<const TTrapez&>(p);
        out = {t.P0, t.P1, t.Q1, t.Q0};
        break;
    }
    }
    return out;
}

}  // namespace apx::testing
