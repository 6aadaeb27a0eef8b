#pragma once
// A short Hamiltonian path through points in the plane with both ends fixed: the
// chained Lin-Kernighan search that orders toolpath pieces to keep rapid travel
// short.
//
//   std::vector<tpPathPoint> pts = {start, a, b, c, end};
//   std::vector<int> order;
//   if (tpSolvePath(pts, tpPathOptions{}, order)) ... // order[0] == 0, order.back() == 4
//
// Distances are Euclidean in doubles, in whatever units the caller's points are.
// The first point is the path's start and the last its end; every point is
// visited once.
//
// The search: an initial path along a space-filling curve; then local search by
// Lin-Kernighan moves (sequences of segment reversals up to kMaxDepth deep, with
// backtracking on the first two levels) and Or-opt moves (segments of one to three
// points moved elsewhere, either way round), both over candidate neighbour lists
// (the nearest points in each quadrant plus the nearest overall); then double-bridge
// kicks among nearby points, each kept only when the local search after it ends
// shorter. The path is held as a tour whose closing edge end-start is never broken.
//
// Deterministic: the same points, options and seed give the same order on every
// run and machine (own random generator, no time, no threads).
//
// Memory is linear in the number of points: no distance matrix.
//
// Failure: false (with a reason) for a non-finite coordinate or an allocation
// failure; nothing is thrown. Any thread; no shared state.
#include <cstdint>
#include <string>
#include <vector>

struct tpPathPoint {
    double x = 0.0;
    double y = 0.0;
};

struct tpPathOptions {
    // The fixed default makes an order repeat from run to run, so that a caller that
    // measures a path and later recomputes it gets the path it measured.
    static constexpr std::uint64_t kDefaultSeed = 0x5eed0f7a9c3d2b11ULL;
    std::uint64_t seed = kDefaultSeed;
    // Number of kicks; below 0 the default: 2n for up to 10,000 points, fewer
    // beyond (the work of a kick grows with n). Never fewer than (n + 1) / 10.
    int kicks = -1;
    int quadrantNeighbours = 2;  // candidates per quadrant
    int nearestNeighbours = 6;   // candidates regardless of direction
};

// Fills `order` with a permutation of 0 .. points.size() - 1 that starts with 0
// and ends with the last index. False for a non-finite coordinate (with `reason`).
bool tpSolvePath(const std::vector<tpPathPoint>& points, const tpPathOptions& options, std::vector<int>& order,
                 std::string* reason = nullptr);

// The length of the path through points in `order` (no closing edge).
double tpPathLength(const std::vector<tpPathPoint>& points, const std::vector<int>& order);
