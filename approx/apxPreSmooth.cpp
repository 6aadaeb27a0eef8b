// Window averaging of noisy curves, the first step of their pre-smoothing (apxRun.h).
//
// Why not only the segment pass: on a zigzag whose teeth are closer together than
// the band is wide, the tolerance parts of one vertex overlap those of vertices a
// few steps on, and the overlap pass shrinks them apart, to a few percent of the
// band on dense noise. Segments in that collapsed band follow the teeth, the chain
// they leave zigzags as well, and its vertex tangents are off by tens of degrees,
// so the final fit breaks into hundreds of pieces. An average over a band's width
// of curve removes the teeth themselves; what it costs is measured, not assumed:
// the curve is only replaced when both directed distances between it and its
// average are bounded within the allowance, and that bound is taken off the band
// the final fit works in, so the result stays within the band of the input.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "apxRun.h"

namespace apx {

namespace {

// The average of a vertex takes in at most this many vertices on either side,
// whatever the window: a bound on the reach, not on the work, which prefix sums
// keep linear in the vertex count.
constexpr std::ptrdiff_t kMaxReach = 4096;
// How far along the other polyline the distance bound looks for the nearest
// segment, in vertices either way; nearer ones are tried first.
constexpr std::ptrdiff_t kSearchReach = 64;
// Most pieces a segment is cut into for the distance bound; a longer one makes the
// bound looser, never wrong.
constexpr int kMaxPieces = 64;
// Box averages applied in a row: three make a smooth bell, so the averaged curve
// has no corners of its own at the vertices where a window starts or ends.
constexpr int kBoxPasses = 3;
// Windows tried, in band widths, the longest first: the longer the window, the
// truer the tangents of the average, which on a large gentle curve must be good to
// a band width over the length of an element; the first whose average stays within
// the allowance is taken.
constexpr double kWindows[] = {256.0, 128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 1.0};
// The averaged curve may lie at most this share of the band's narrower side away
// from the input (and the input from it): the rest, a third at least, is left to
// the final fit. The segment pass never takes more either (its noise length stays
// below a third of the band width).
constexpr double kAllowance = 2.0 / 3.0;

std::size_t Wrap(std::ptrdiff_t i, std::size_t n) {
    const auto m = static_cast<std::ptrdiff_t>(n);
    return static_cast<std::size_t>(((i % m) + m) % m);
}

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double l2 = Norm2(d);
    const double t = l2 > 0.0 ? std::clamp(Dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    return Dist(p, a + t * d);
}

// Every vertex replaced by the mean of the vertices within half a window of curve
// length on either side, the same number on both sides (so an open curve keeps its
// end points). A closed curve is laid out three times over so that windows wrap.
std::vector<Vec2> BoxAverage(const std::vector<Vec2>& p, bool closed, double window) {
    const std::size_t n = p.size();
    const std::size_t copies = closed ? 3 : 1, m = copies * n;
    const std::size_t base = closed ? n : 0;
    // Cumulative length and cumulative sum of positions relative to the first
    // vertex (kept small, so that the differences of sums stay exact enough).
    std::vector<double> along(m);
    std::vector<Vec2> sums(m + 1);
    for (std::size_t j = 0; j < m; ++j) {
        const Vec2 v = p[j % n];
        along[j] = j ? along[j - 1] + Dist(p[(j - 1) % n], v) : 0.0;
        sums[j + 1] = sums[j] + (v - p[0]);
    }
    const auto limit = static_cast<std::ptrdiff_t>(closed ? std::min<std::size_t>(kMaxReach, (n - 1) / 2) : kMaxReach);
    std::vector<Vec2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = base + i;
        const auto back = static_cast<std::ptrdiff_t>(
            c - static_cast<std::size_t>(std::lower_bound(along.begin(), along.begin() + static_cast<std::ptrdiff_t>(c),
                                                          along[c] - window / 2.0) -
                                         along.begin()));
        const auto ahead = static_cast<std::ptrdiff_t>(
            static_cast<std::size_t>(std::upper_bound(along.begin() + static_cast<std::ptrdiff_t>(c), along.end(),
                                                      along[c] + window / 2.0) -
                                     along.begin()) -
            1 - c);
        const std::ptrdiff_t k = std::min({back, ahead, limit});
        const auto lo = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c) - k);
        const auto hi = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c) + k + 1);
        out[i] = p[0] + (1.0 / static_cast<double>(2 * k + 1)) * (sums[hi] - sums[lo]);
    }
    return out;
}

// The bell average of a curve, with the shrink of its curved stretches mostly
// taken back: an average lies inside a bend (by about window^2 / 24 radius a pass),
// so what the average left out is averaged in turn and added back ("twicing").
// The teeth of the noise, which the first average removed, stay removed; the
// shrink, which is smooth, returns. Longer windows then stay close to the input.
std::vector<Vec2> Smoothed(const std::vector<Vec2>& p, bool closed, double window) {
    std::vector<Vec2> q = p;
    for (int pass = 0; pass < kBoxPasses; ++pass) q = BoxAverage(q, closed, window);
    std::vector<Vec2> rest(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) rest[i] = p[i] - q[i];
    for (int pass = 0; pass < kBoxPasses; ++pass) rest = BoxAverage(rest, closed, window);
    for (std::size_t i = 0; i < p.size(); ++i) q[i] = q[i] + rest[i];
    return q;
}

// An upper bound of the largest distance from a point of polyline `from` to
// polyline `to`, or a value above `stop` once it is certain to exceed it. The
// distance to one segment is convex along a straight piece, so over a piece it is
// at most the larger of its values at the two ends; each segment of `from` is cut
// into pieces no longer than a quarter of `stop`, and each piece takes the segment
// of `to` that does best at both its ends. The two polylines have the same
// vertices in the same order, so that segment lies near the same place: only
// segments within kSearchReach places are looked at, which can only raise the bound.
double DeviationBound(const std::vector<Vec2>& from, const std::vector<Vec2>& to, bool closed, double stop) {
    const std::size_t n = from.size();
    const std::size_t segments = closed ? n : n - 1;
    const auto last = static_cast<std::ptrdiff_t>(n) - 2;   // an open polyline's last segment
    double worst = 0.0;
    for (std::size_t i = 0; i < segments; ++i) {
        const Vec2 a = from[i], b = from[(i + 1) % n];
        const int pieces = static_cast<int>(std::clamp(std::ceil(4.0 * Dist(a, b) / stop), 1.0, double{kMaxPieces}));
        for (int s = 0; s < pieces; ++s) {
            const Vec2 x0 = a + (static_cast<double>(s) / pieces) * (b - a);
            const Vec2 x1 = a + (static_cast<double>(s + 1) / pieces) * (b - a);
            double best = INFINITY;
            for (std::ptrdiff_t d = 0; d <= kSearchReach && best > worst; ++d) {
                for (const std::ptrdiff_t j : {static_cast<std::ptrdiff_t>(i) - d, static_cast<std::ptrdiff_t>(i) + d}) {
                    if (!closed && (j < 0 || j > last)) continue;
                    const Vec2 c0 = to[Wrap(j, n)], c1 = to[Wrap(j + 1, n)];
                    best = std::min(best, std::max(SegmentDistance(x0, c0, c1), SegmentDistance(x1, c0, c1)));
                }
            }
            worst = std::max(worst, best);
            if (worst > stop) return worst;
        }
    }
    return worst;
}

}  // namespace

std::unique_ptr<Curve> AveragedCurve(const Curve& curve) {
    const std::vector<Vec2> p = curve.Positions();
    const bool closed = curve.IsClosed();
    if (p.size() < (closed ? 4u : 3u) || !(curve.m_dl > 0.0 && curve.m_dr < 0.0)) return nullptr;
    const double w = curve.m_dl - curve.m_dr;
    const double allowance = kAllowance * std::min(curve.m_dl, -curve.m_dr);
    for (const double windows : kWindows) {
        const std::vector<Vec2> q = Smoothed(p, closed, windows * w);
        const double d = std::max(DeviationBound(q, p, closed, allowance), DeviationBound(p, q, closed, allowance));
        if (!(d <= allowance)) continue;
        auto out = std::make_unique<Curve>(closed);
        for (Vec2 v : q) out->AppendVertex(v.x, v.y);
        out->Clean();
        if (out->IsTooShort()) return nullptr;
        out->ComputeTangents();
        out->SetTolerances(curve.m_dl - d, curve.m_dr + d);
        return out;
    }
    return nullptr;
}

}  // namespace apx
