// Ordering random uniform points with both ends fixed: our chained Lin-Kernighan
// path search against a Held-Karp lower bound computed in the same run, beside a
// nearest-neighbour + 2-opt baseline written here.
//
// Counters: excess_pct, how far our path lies above the bound; baseline_excess_pct,
// the same for the baseline; bound_gap_pct, how far the baseline lies above ours.
// The bound: the best of subgradient steps over 1-trees (Prim on the complete
// graph) with d(start, end) = 0, since the path plus that edge is a tour; any
// multipliers give a valid bound, so fewer steps (as at 10,000 points) only make
// it looser.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "tpPathTsp.h"

namespace {

using Points = std::vector<tpPathPoint>;

Points RandomPoints(int n) {
    std::mt19937_64 rng(20250101u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    Points pts(static_cast<std::size_t>(n));
    for (tpPathPoint& p : pts) p = {u(rng), u(rng)};
    return pts;
}

double Dist(const Points& pts, int a, int b) { return std::hypot(pts[a].x - pts[b].x, pts[a].y - pts[b].y); }

// ---- Held-Karp bound -------------------------------------------------------------------------

// The 1-tree with the end point special: a minimum spanning tree of the others
// under the weights d(i, j) + pi[i] + pi[j], plus the end's two cheapest edges.
double OneTree(const Points& pts, const std::vector<double>& pi, std::vector<int>& degree) {
    const int n = static_cast<int>(pts.size());
    const int t = n - 1;
    auto w = [&](int a, int b) { return ((a == 0 && b == t) || (a == t && b == 0) ? 0.0 : Dist(pts, a, b)) + pi[a] + pi[b]; };
    std::fill(degree.begin(), degree.end(), 0);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> key(static_cast<std::size_t>(t), inf);
    std::vector<int> from(static_cast<std::size_t>(t), -1);
    std::vector<char> in(static_cast<std::size_t>(t), 0);
    double total = 0.0;
    key[0] = 0.0;
    for (int step = 0; step < t; ++step) {
        int u = -1;
        for (int v = 0; v < t; ++v)
            if (!in[v] && (u < 0 || key[v] < key[u])) u = v;
        in[u] = 1;
        if (from[u] >= 0) {
            total += key[u];
            ++degree[u];
            ++degree[from[u]];
        }
        for (int v = 0; v < t; ++v) {
            if (in[v]) continue;
            const double c = w(u, v);
            if (c < key[v]) key[v] = c, from[v] = u;
        }
    }
    int a = -1, b = -1;
    for (int v = 0; v < t; ++v) {
        const double c = w(t, v);
        if (a < 0 || c < w(t, a)) b = a, a = v;
        else if (b < 0 || c < w(t, b)) b = v;
    }
    total += w(t, a) + w(t, b);
    ++degree[a], ++degree[b], degree[t] += 2;
    return total;
}

double HeldKarpBound(const Points& pts, double upper, int steps) {
    const int n = static_cast<int>(pts.size());
    std::vector<double> pi(static_cast<std::size_t>(n), 0.0);
    std::vector<int> degree(static_cast<std::size_t>(n));
    double best = -std::numeric_limits<double>::infinity();
    double lambda = 2.0;
    int stale = 0;
    for (int k = 0; k < steps; ++k) {
        double bound = OneTree(pts, pi, degree);
        for (double p : pi) bound -= 2.0 * p;
        if (bound > best + 1e-9) best = bound, stale = 0;
        else if (++stale >= 5) lambda *= 0.5, stale = 0;
        double norm = 0.0;
        for (int i = 0; i < n; ++i) norm += (degree[i] - 2.0) * (degree[i] - 2.0);
        if (norm == 0.0) break;  // a tour: the bound is exact
        const double t = lambda * (upper - bound) / norm;
        for (int i = 0; i < n; ++i) pi[i] += t * (degree[i] - 2);
    }
    return best;
}

// ---- baseline ------------------------------------------------------------------------------------

std::vector<int> NearestNeighbourPath(const Points& pts) {
    const int n = static_cast<int>(pts.size());
    std::vector<char> used(static_cast<std::size_t>(n), 0);
    std::vector<int> path{0};
    used[0] = used[n - 1] = 1;
    for (int k = 1; k < n - 1; ++k) {
        const int a = path.back();
        int best = -1;
        for (int v = 0; v < n; ++v)
            if (!used[v] && (best < 0 || Dist(pts, a, v) < Dist(pts, a, best))) best = v;
        used[best] = 1;
        path.push_back(best);
    }
    path.push_back(n - 1);
    return path;
}

// 2-opt over the 10 nearest points of each, ends fixed, until no move gains.
void TwoOpt(const Points& pts, std::vector<int>& path) {
    const int n = static_cast<int>(pts.size());
    constexpr int kNear = 10;
    std::vector<std::vector<int>> near(static_cast<std::size_t>(n));
    std::vector<std::pair<double, int>> all;
    for (int a = 0; a < n; ++a) {
        all.clear();
        for (int v = 0; v < n; ++v)
            if (v != a) all.emplace_back(Dist(pts, a, v), v);
        std::partial_sort(all.begin(), all.begin() + std::min(kNear, n - 1), all.end());
        for (int k = 0; k < std::min(kNear, n - 1); ++k) near[a].push_back(all[k].second);
    }
    std::vector<int> pos(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) pos[path[i]] = i;
    auto reverse = [&](int i, int j) {
        for (; i < j; ++i, --j) {
            std::swap(path[i], path[j]);
            pos[path[i]] = i;
            pos[path[j]] = j;
        }
    };
    for (bool improved = true; improved;) {
        improved = false;
        for (int i = 0; i + 1 < n; ++i) {
            const int a = path[i], b = path[i + 1];
            for (int c : near[a]) {
                const int j = pos[c];
                if (j > i + 1 && j + 1 < n) {  // a b ... c d -> a c ... b d
                    const int d = path[j + 1];
                    if (Dist(pts, a, c) + Dist(pts, b, d) < Dist(pts, a, b) + Dist(pts, c, d) - 1e-9) {
                        reverse(i + 1, j);
                        improved = true;
                        break;
                    }
                } else if (j + 1 < i && j >= 0) {  // c d ... a b -> c a ... d b
                    const int d = path[j + 1];
                    if (Dist(pts, c, a) + Dist(pts, d, b) < Dist(pts, c, d) + Dist(pts, a, b) - 1e-9) {
                        reverse(j + 1, i);
                        improved = true;
                        break;
                    }
                }
            }
        }
    }
}

struct Reference {
    double bound = 0.0;
    double baseline = 0.0;
};

const Reference& ReferenceFor(const Points& pts, double ours) {
    static std::map<std::size_t, Reference> cache;
    auto it = cache.find(pts.size());
    if (it != cache.end()) return it->second;
    Reference r;
    std::vector<int> path = NearestNeighbourPath(pts);
    TwoOpt(pts, path);
    r.baseline = tpPathLength(pts, path);
    const int steps = pts.size() <= 2000 ? 300 : 30;
    r.bound = HeldKarpBound(pts, std::min(ours, r.baseline), steps);
    return cache.emplace(pts.size(), r).first->second;
}

void BM_OrderRandomPoints(benchmark::State& state) {
    const Points pts = RandomPoints(static_cast<int>(state.range(0)));
    std::vector<int> order;
    for (auto _ : state) {
        tpSolvePath(pts, tpPathOptions{}, order);
        benchmark::DoNotOptimize(order.data());
    }
    const double ours = tpPathLength(pts, order);
    const Reference& ref = ReferenceFor(pts, ours);
    state.counters["excess_pct"] = 100.0 * (ours / ref.bound - 1.0);
    state.counters["baseline_excess_pct"] = 100.0 * (ref.baseline / ref.bound - 1.0);
    state.counters["length"] = ours;
    state.counters["bound"] = ref.bound;
}

BENCHMARK(BM_OrderRandomPoints)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
