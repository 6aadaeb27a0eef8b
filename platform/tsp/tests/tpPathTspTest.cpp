// The path search against exact optima (Held-Karp dynamic programming on small
// instances) and against networkx's tour heuristics and a Held-Karp lower bound
// computed in Python on a larger one.
#include "tpPathTsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <cstdio>
#include <sstream>

#include "tpTestSupport.h"
#include "tpTestRun.h"

namespace unity_tpPathTspTest {

namespace {

// Draws from the caller's generator, so successive calls give different points while a fixed seed
// repeats the sequence. Braced initialisation evaluates left to right, which fixes x as the first
// draw.
std::vector<tpPathPoint> RandomPoints(std::mt19937& rng, int n, double side) {
    std::uniform_real_distribution<double> u(0.0, side);
    std::vector<tpPathPoint> pts(static_cast<std::size_t>(n));
    for (tpPathPoint& p : pts) p = {u(rng), u(rng)};
    return pts;
}

// The shortest path from the first point to the last through all others, by
// dynamic programming over subsets of the inner points.
double ExactPathLength(const std::vector<tpPathPoint>& pts) {
    const int n = static_cast<int>(pts.size());
    auto d = [&](int a, int b) { return std::hypot(pts[a].x - pts[b].x, pts[a].y - pts[b].y); };
    if (n <= 2) return n == 2 ? d(0, 1) : 0.0;
    const int m = n - 2;  // inner points 1 .. n - 2 as bits 0 .. m - 1
    const double inf = std::numeric_limits<double>::infinity();
    // best[set * m + j] is the shortest way from point 0 through exactly the inner points in
    // `set`, ending at inner point j + 1. With 10 points m is 8 and the table has 256 * 8 = 2048
    // cells; memory and time double with each further point, so this suits small inputs only.
    std::vector<double> best(static_cast<std::size_t>(1 << m) * m, inf);
    for (int j = 0; j < m; ++j) best[(1u << j) * m + j] = d(0, j + 1);
    // Adding a point to a set gives a larger number, so when the sets are taken in ascending order
    // each row is final before it is read.
    for (unsigned set = 1; set < (1u << m); ++set)
        for (int j = 0; j < m; ++j) {
            const double here = best[set * m + j];
            // An end point outside its own set is no path.
            if (!(set & (1u << j)) || here == inf) continue;
            for (int k = 0; k < m; ++k) {
                if (set & (1u << k)) continue;
                // From set 01 ending at point 1 (j = 0), k = 1 leads to set 11 ending at point 2,
                // at the extra cost d(1, 2).
                double& next = best[(set | (1u << k)) * m + k];
                next = std::min(next, here + d(j + 1, k + 1));
            }
        }
    double result = inf;
    // The full set has all m bits on; the last leg to the fixed end point is added only here.
    for (int j = 0; j < m; ++j) result = std::min(result, best[((1u << m) - 1) * m + j] + d(j + 1, n - 1));
    return result;
}

// Checks that the order is a permutation of 0 to n - 1 with both ends in place. Sorted, it must
// equal 0, 1, 2 and so on, which rules out repeated and left-out points at once. The empty order
// returns early because front() needs an element.
void ExpectPathOrder(const std::vector<int>& order, int n) {
    ASSERT_EQ(static_cast<int>(order.size()), n);
    if (n == 0) return;
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), n - 1);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i);
}

TEST(tpPathTsp, FindsTheOptimumOfSmallSeededInstances) {
    std::mt19937 rng(20240917);
    for (int instance = 0; instance < 200; ++instance) {
        // Four points leave 2! = 2 possible orders, ten leave 8! = 40320.
        const int n = 4 + instance % 7;  // 4 .. 10 points
        const auto pts = RandomPoints(rng, n, 100.0);
        std::vector<int> order;
        ASSERT_TRUE(tpSolvePath(pts, tpPathOptions{}, order));
        SCOPED_TRACE(instance);
        ExpectPathOrder(order, n);
        // The tolerance covers rounding only, since the two sums may add the legs in a different
        // order. A path shorter than the optimum fails as well.
        EXPECT_NEAR(tpPathLength(pts, order), ExactPathLength(pts), 1e-9);
    }
}

TEST(tpPathTsp, AwkwardInputsGiveValidPathsWithTheEndsInPlace) {
    struct Case {
        const char* name;
        std::vector<tpPathPoint> pts;
    };
    // In the last case each coordinate is finite but 1e308 - (-1e308) overflows to infinity, so
    // the solver has to cope with infinite distances without refusing the input.
    std::vector<Case> cases = {
        {"none", {}},
        {"one", {{1, 1}}},
        {"two", {{1, 1}, {0, 0}}},
        {"three", {{0, 0}, {5, 5}, {1, 0}}},
        {"all in one place", std::vector<tpPathPoint>(40, tpPathPoint{3, 3})},
        {"start and end in one place", {{0, 0}, {4, 0}, {2, 0}, {6, 1}, {1, 3}, {0, 0}}},
        {"distances beyond the doubles", {{-1e308, 0}, {1e308, 0}, {0, 1e308}, {0, -1e308}, {5, 5}, {7, 1}}},
    };
    Case line{"on one line", {}};
    // 37 and 60 have no common factor, so the x values are 0 to 59 once each in scattered order:
    // 0, 37, 14, 51 and so on, ending at 23.
    for (int i = 0; i < 60; ++i) line.pts.push_back({static_cast<double>((i * 37) % 60), 2.0});
    cases.push_back(line);
    Case grid{"grid with repeats", {}};
    // Only 7 * 5 = 35 places exist for 150 points, so each place occurs at least four times; point
    // 35 falls on point 0 again.
    for (int i = 0; i < 150; ++i) grid.pts.push_back({static_cast<double>(i % 7), static_cast<double>((i / 7) % 5)});
    cases.push_back(grid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> order;
        ASSERT_TRUE(tpSolvePath(c.pts, tpPathOptions{}, order));
        ExpectPathOrder(order, static_cast<int>(c.pts.size()));
    }
    // On a line the shortest path from the left end to the right end is the sorted one.
    std::vector<tpPathPoint> sortedLine = line.pts;
    std::sort(sortedLine.begin() + 1, sortedLine.end() - 1, [](auto a, auto b) { return a.x < b.x; });
    // The sort leaves both ends alone, and the last point is still x = 23. Moving it to 59 makes
    // 59 occur twice and 23 not at all, which leaves the shortest length at 59 - 0 = 59.
    sortedLine.front() = {0, 2};
    sortedLine.back() = {59, 2};
    std::vector<int> order;
    ASSERT_TRUE(tpSolvePath(sortedLine, tpPathOptions{}, order));
    EXPECT_NEAR(tpPathLength(sortedLine, order), 59.0, 1e-9);
}

TEST(tpPathTsp, NonFinitePointsAreRefused) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        std::vector<tpPathPoint> pts = {{0, 0}, {1, bad}, {2, 2}, {3, 0}, {4, 4}};
        // The order starts non-empty, so finding it empty proves that a refusal clears it.
        std::vector<int> order{7};
        std::string reason;
        EXPECT_FALSE(tpSolvePath(pts, tpPathOptions{}, order, &reason));
        EXPECT_TRUE(order.empty());
        EXPECT_EQ(reason, "a point is not a finite number");
    }
}

TEST(tpPathTsp, TheSameSeedGivesTheSameOrder) {
    std::mt19937 rng(7);
    const auto pts = RandomPoints(rng, 300, 1000.0);
    std::vector<int> a, b, c;
    tpPathOptions o;
    ASSERT_TRUE(tpSolvePath(pts, o, a));
    ASSERT_TRUE(tpSolvePath(pts, o, b));
    EXPECT_EQ(a, b);
    // Another seed may or may not give another order, so only the validity of the path is checked.
    o.seed = 99;
    ASSERT_TRUE(tpSolvePath(pts, o, c));
    ExpectPathOrder(c, 300);
}

// networkx's greedy tour improved by threshold accepting is a ceiling (the ends are
// pinned by a dummy point at distance 0 from both and far from the others); a
// subgradient Held-Karp bound over minimum spanning trees, with the edge end-start
// at 0 (the path plus that edge is a tour), is a floor.
TEST(tpPathTsp, StaysWithinThreePercentOfTheHeldKarpBoundAndBelowNetworkx) {
    // The modules the program uses, each found as code (a package folder left
    // empty is missing).
    for (const char* module : {"numpy", "networkx.algorithms.approximation", "scipy.sparse.csgraph"})
        if (!tp::testing::PythonHasModule(module))
            TP_SKIP_MISSING() << "oracle missing: Debian python3 module '" << module
                              << "' (install python3-networkx, python3-scipy)";
    std::mt19937 rng(4242);
    const auto pts = RandomPoints(rng, 200, 500.0);
    std::vector<int> order;
    ASSERT_TRUE(tpSolvePath(pts, tpPathOptions{}, order));
    ExpectPathOrder(order, 200);
    const double ours = tpPathLength(pts, order);

    std::ostringstream input;
    // 17 significant digits carry a double through text unchanged, so Python measures the same
    // points.
    input.precision(17);
    for (const tpPathPoint& p : pts) input << p.x << ' ' << p.y << '\n';
    // Each round of the bound builds a spanning tree over all points but the last and joins that
    // one by its two cheapest edges. `pi` adds a price to each point, raised where more than two
    // edges meet and lowered where only one does; taking off twice the sum of the prices keeps the
    // result a floor for any prices. The best round is kept because the value can fall between
    // rounds. Shifting the weights to be positive adds the same amount to every spanning tree, so
    // the choice of tree stays the same, and lengths are summed from the unshifted weights.
    const char* program = R"PY(
import sys, math, random
import numpy as np
import networkx as nx
from networkx.algorithms import approximation as approx
from scipy.sparse.csgraph import minimum_spanning_tree
pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
n = len(pts)
P = np.array(pts)
d = np.sqrt(((P[:, None, :] - P[None, :, :]) ** 2).sum(-1))
big = 10.0 * d.max() + 1.0
G = nx.Graph()
for i in range(n):
    for j in range(i + 1, n):
        G.add_edge(i, j, weight=d[i, j])
for i in range(n - 1):
    G.add_edge(n, i, weight=big if i else 0.0)
G.add_edge(n, n - 1, weight=0.0)
random.seed(1)
cycle = approx.threshold_accepting_tsp(G, approx.greedy_tsp(G), max_iterations=10, N_inner=100, seed=1)
ceiling = sum(G[a][b]['weight'] for a, b in zip(cycle, cycle[1:]))
# Held-Karp: 1-trees with node n-1 special, d(0, n-1) = 0.
w = d.copy()
w[0, n - 1] = w[n - 1, 0] = 0.0
pi = np.zeros(n)
best = -math.inf
step = 0.01 * w.sum() / (n * n)
for it in range(100):
    wp = w + pi[:, None] + pi[None, :]
    sub = wp[:n - 1, :n - 1] - wp.min() + 1.0  # positive: scipy reads 0 as no edge
    np.fill_diagonal(sub, 0.0)
    t = minimum_spanning_tree(sub).tocoo()
    deg = np.zeros(n)
    np.add.at(deg, t.row, 1)
    np.add.at(deg, t.col, 1)
    two = np.argsort(wp[n - 1, :n - 1])[:2]
    deg[two] += 1
    deg[n - 1] += 2
    best = max(best, wp[t.row, t.col].sum() + wp[n - 1, two].sum() - 2.0 * pi.sum())
    g = deg - 2.0
    if not g.any():
        break
    pi += step * g
    step *= 0.95
print(repr(ceiling), repr(best))
)PY";
    const auto result = tp::testing::RunPython(program, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    double ceiling = 0.0, bound = 0.0;
    ASSERT_TRUE(out >> ceiling >> bound) << result.out;
    EXPECT_LE(ours, ceiling * (1.0 + 1e-9));
    // This tests the oracle: a bound above a path that really exists would be wrong, and the
    // percentage check below would mean nothing.
    EXPECT_LE(bound, ours * (1.0 + 1e-9));  // the floor is a floor
    std::printf("ours %.3f bound %.3f networkx %.3f\n", ours, bound, ceiling);
    // The optimum is not below the bound, so this also keeps the path within 3 percent of the
    // optimum: a bound of 5000 allows up to 5150.
    EXPECT_LE(ours, 1.03 * bound) << "ours " << ours << " bound " << bound << " networkx " << ceiling;
}

}  // namespace

}  // namespace unity_tpPathTspTest
