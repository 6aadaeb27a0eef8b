#include "tpClipPolygon.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

namespace cl = ClipperLib;

// Set once by the caller that owns the storage policy; null means malloc and free.
tpClipMallocFn g_malloc = nullptr;
tpClipFreeFn g_free = nullptr;

void* Allocate(std::size_t bytes) { return g_malloc ? g_malloc(bytes) : std::malloc(bytes); }

void Release(void* p) {
    if (!p) return;
    if (g_free)
        g_free(p);
    else
        std::free(p);
}

// Storage that goes back through the hook unless released to a record. A hook
// that throws while unwinding would end the program, so a failure here leaves the
// block to whatever owns the hook's storage.
class HookBlock {
public:
    // No storage is asked for 0 bytes.
    explicit HookBlock(std::size_t bytes) : p_(bytes ? Allocate(bytes) : nullptr) {}
    HookBlock(const HookBlock&) = delete;
    HookBlock& operator=(const HookBlock&) = delete;
    ~HookBlock() {
        try {
            Release(p_);
        } catch (...) {
        }
    }
    void* get() const { return p_; }
    void* release() { return std::exchange(p_, nullptr); }

private:
    void* p_ = nullptr;
};

// Half the extent of the operands fits in 2^29 after scaling: inside the range in
// which the engine multiplies in 64 bits (it switches to slower 128-bit products
// above 2^30), with room to spare for rounding. The scale is a power of two, so
// scaling is exact and only the rounding to integers moves a vertex.
constexpr int kGridBits = 29;

struct Grid {
    double cx = 0.0, cy = 0.0;
    double scale = 1.0;   // drawing units -> grid units
    double unit = 1.0;    // grid units -> drawing units
};

Grid MakeGrid(double minX, double minY, double maxX, double maxY) {
    Grid g;
    g.cx = minX * 0.5 + maxX * 0.5;
    g.cy = minY * 0.5 + maxY * 0.5;
    const double half = std::max({maxX - g.cx, g.cx - minX, maxY - g.cy, g.cy - minY});
    int e = 0;
    if (half > 0.0 && std::isfinite(half)) {
        int k = 0;
        std::frexp(half, &k);  // half < 2^k
        e = std::clamp(kGridBits - k, -1000, 1000);
    }
    g.scale = std::ldexp(1.0, e);
    g.unit = std::ldexp(1.0, -e);
    return g;
}

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool any = false;
};

// Merges the polygon's vertices into the box; false when one is not finite.
bool MergeVertices(const tpClipPolygon& polygon, Box& box) {
    for (int i = 0; i < polygon.numContours; ++i) {
        const tpClipContour& c = polygon.contours[i];
        for (int j = 0; j < c.numVertices; ++j) {
            const tpClipVertex& v = c.vertices[j];
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
            box.minX = std::min(box.minX, v.x);
            box.maxX = std::max(box.maxX, v.x);
            box.minY = std::min(box.minY, v.y);
            box.maxY = std::max(box.maxY, v.y);
            box.any = true;
        }
    }
    return true;
}

cl::Paths ToPaths(const tpClipPolygon& polygon, const Grid& g) {
    cl::Paths paths;
    paths.reserve(static_cast<std::size_t>(polygon.numContours));
    for (int i = 0; i < polygon.numContours; ++i) {
        const tpClipContour& c = polygon.contours[i];
        if (c.numVertices < 3) continue;  // encloses nothing
        cl::Path path;
        path.reserve(static_cast<std::size_t>(c.numVertices));
        for (int j = 0; j < c.numVertices; ++j) {
            const cl::IntPoint p(std::llround((c.vertices[j].x - g.cx) * g.scale),
                                 std::llround((c.vertices[j].y - g.cy) * g.scale));
            // Runs of one grid point (a closing vertex, points closer than a grid
            // step) are one vertex to the engine.
            if (path.empty() || path.back() != p) path.push_back(p);
        }
        while (path.size() > 1 && path.back() == path.front()) path.pop_back();
        if (path.size() >= 3) paths.push_back(std::move(path));
    }
    return paths;
}

cl::ClipType ClipTypeOf(int operation) {
    switch (operation) {
        case tpClipDifference: return cl::ctDifference;
        case tpClipIntersection: return cl::ctIntersection;
        case tpClipExclusiveOr: return cl::ctXor;
        default: return cl::ctUnion;
    }
}

// Puts the engine's solution into the (empty) result record in drawing units.
bool StoreSolution(cl::Paths& solution, const Grid& g, tpClipPolygon& result) {
    // Intersections rounded to the grid leave vertices a fraction of a step off
    // the straight line through their neighbours; fed back in, each such vertex
    // splits edges again, and chains of operations grow without end.
    cl::CleanPolygons(solution);

    std::vector<tpClipVertex> vertices;
    try {
        for (const cl::Path& path : solution) {
            if (path.size() < 3) continue;
            vertices.resize(path.size());
            for (std::size_t i = 0; i < path.size(); ++i)
                vertices[i] = tpClipVertex{static_cast<double>(path[i].X) * g.unit + g.cx,
                                           static_cast<double>(path[i].Y) * g.unit + g.cy};
            if (!tpClipAddContour(result, vertices.data(), static_cast<int>(vertices.size()),
                                  !cl::Orientation(path))) {
                tpClipFreePolygon(result);
                return false;
            }
        }
    } catch (...) {
        try {
            tpClipFreePolygon(result);
        } catch (...) {
        }
        throw;
    }
    return true;
}

// Whether the closed path (no repeated neighbours) is convex: every turn the same
// way, straight runs going on forwards, and the edges' direction going round
// once (so the x component changes sign exactly twice; a star that turns one way
// goes round twice or more). Such a contour is simple and its even-odd region is
// its inside; positive tells it runs anticlockwise. Grid coordinates are within
// 2^29 (plus rounding), so edge components stay below 2^31 and cross products
// below 2^62: 64-bit integers are exact.
bool IsConvex(const cl::Path& path, bool& positive) {
    const std::size_t n = path.size();
    if (n < 3) return false;
    int turn = 0, xChanges = 0, lastX = 0;
    int firstX = 0;
    cl::cInt ex = path[0].X - path[n - 1].X, ey = path[0].Y - path[n - 1].Y;
    for (std::size_t i = 0; i < n; ++i) {
        const cl::IntPoint& next = path[i + 1 < n ? i + 1 : 0];
        const cl::cInt fx = next.X - path[i].X, fy = next.Y - path[i].Y;
        const cl::cInt cross = ex * fy - ey * fx;
        if (cross == 0) {
            if (ex * fx + ey * fy <= 0) return false;   // doubles back on itself
        } else {
            const int s = cross > 0 ? 1 : -1;
            if (turn == 0) turn = s;
            else if (s != turn) return false;
        }
        const int sx = fx > 0 ? 1 : (fx < 0 ? -1 : 0);
        if (sx != 0) {
            if (firstX == 0) firstX = sx;
            else if (sx != lastX) ++xChanges;
            lastX = sx;
        }
        ex = fx;
        ey = fy;
    }
    if (lastX != firstX) ++xChanges;   // the change from the last edge round to the first
    if (turn == 0 || xChanges != 2) return false;
    positive = turn > 0;
    return true;
}

}  // namespace

void tpClipSetAllocator(tpClipMallocFn mallocFn, tpClipFreeFn freeFn) {
    if (!mallocFn || !freeFn) {
        mallocFn = nullptr;
        freeFn = nullptr;
    }
    g_malloc = mallocFn;
    g_free = freeFn;
}

bool tpClipAddContour(tpClipPolygon& polygon, const tpClipVertex* vertices, int count, bool hole) {
    if (count < 0 || (count > 0 && !vertices)) return false;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(tpClipVertex);
    HookBlock copy(bytes);
    if (count > 0) {
        if (!copy.get()) return false;
        std::memcpy(copy.get(), vertices, bytes);
    }
    if (polygon.numContours == polygon.capacity) {
        if (polygon.capacity > INT_MAX / 2) return false;
        const int capacity = polygon.capacity ? polygon.capacity * 2 : 4;
        HookBlock holes(static_cast<std::size_t>(capacity) * sizeof(int));
        HookBlock contours(static_cast<std::size_t>(capacity) * sizeof(tpClipContour));
        if (!holes.get() || !contours.get()) return false;
        if (polygon.numContours > 0) {
            std::memcpy(holes.get(), polygon.holes, static_cast<std::size_t>(polygon.numContours) * sizeof(int));
            std::memcpy(contours.get(), polygon.contours,
                        static_cast<std::size_t>(polygon.numContours) * sizeof(tpClipContour));
        }
        // The record takes the new arrays before the old ones go, so that it stays
        // whole should the hook refuse the release.
        int* oldHoles = std::exchange(polygon.holes, static_cast<int*>(holes.release()));
        tpClipContour* oldContours =
            std::exchange(polygon.contours, static_cast<tpClipContour*>(contours.release()));
        polygon.capacity = capacity;
        Release(oldHoles);
        Release(oldContours);
    }
    polygon.contours[polygon.numContours] = tpClipContour{count, static_cast<tpClipVertex*>(copy.release())};
    polygon.holes[polygon.numContours] = hole ? 1 : 0;
    ++polygon.numContours;
    return true;
}

void tpClipFreePolygon(tpClipPolygon& polygon) {
    // The record is emptied first: should the hook throw part way, nothing is left
    // that could be released twice.
    const tpClipPolygon old = std::exchange(polygon, tpClipPolygon{});
    for (int i = 0; i < old.numContours; ++i) Release(old.contours[i].vertices);
    Release(old.holes);
    Release(old.contours);
}

bool tpClipPolygons(int operation, const tpClipPolygon& subject, const tpClipPolygon& clip,
                    tpClipPolygon& result) {
    tpClipFreePolygon(result);
    if (operation < tpClipDifference || operation > tpClipUnion) return false;
    Box box;
    if (!MergeVertices(subject, box) || !MergeVertices(clip, box)) return false;
    if (!box.any) return true;
    const Grid g = MakeGrid(box.minX, box.minY, box.maxX, box.maxY);

    cl::Paths solution;
    try {
        cl::Clipper engine;
        engine.AddPaths(ToPaths(subject, g), cl::ptSubject, true);
        engine.AddPaths(ToPaths(clip, g), cl::ptClip, true);
        if (!engine.Execute(ClipTypeOf(operation), solution, cl::pftEvenOdd, cl::pftEvenOdd)) return false;
    } catch (const cl::clipperException&) {
        return false;
    }
    return StoreSolution(solution, g, result);
}

bool tpClipUniteEach(const tpClipPolygon* const* polygons, int count, tpClipPolygon& result) {
    tpClipFreePolygon(result);
    if (count <= 0 || !polygons) return true;
    Box box;
    for (int i = 0; i < count; ++i)
        if (polygons[i] && !MergeVertices(*polygons[i], box)) return false;
    if (!box.any) return true;
    const Grid g = MakeGrid(box.minX, box.minY, box.maxX, box.maxY);

    cl::Paths solution;
    try {
        // Each polygon is brought to contours whose winding is 1 inside its
        // even-odd region and 0 outside: then the region that some polygon covers
        // is where the sum of the windings is not zero, and one pass unites all.
        // A convex contour is that already once it runs anticlockwise; anything
        // else is united with itself even-odd, which gives anticlockwise outer
        // boundaries and clockwise holes.
        cl::Paths all;
        for (int i = 0; i < count; ++i) {
            if (!polygons[i]) continue;
            cl::Paths paths = ToPaths(*polygons[i], g);
            bool positive = false;
            if (paths.size() == 1 && IsConvex(paths.front(), positive)) {
                if (!positive) cl::ReversePath(paths.front());
                all.push_back(std::move(paths.front()));
                continue;
            }
            if (paths.empty()) continue;
            cl::Clipper own;
            own.AddPaths(paths, cl::ptSubject, true);
            cl::Paths region;
            if (!own.Execute(cl::ctUnion, region, cl::pftEvenOdd, cl::pftEvenOdd)) return false;
            for (cl::Path& p : region) all.push_back(std::move(p));
        }
        cl::Clipper engine;
        engine.AddPaths(all, cl::ptSubject, true);
        if (!engine.Execute(cl::ctUnion, solution, cl::pftNonZero, cl::pftNonZero)) return false;
    } catch (const cl::clipperException&) {
        return false;
    }
    return StoreSolution(solution, g, result);
}

double tpClipRoundingUnit(double minX, double minY, double maxX, double maxY) {
    return MakeGrid(minX, minY, maxX, maxY).unit;
}

// ---- baseline ------------------------------------------------------------------------

struct tpClipBaseline::Impl {
    cl::Paths subject;
    cl::Paths clip;
};

tpClipBaseline::tpClipBaseline(const tpClipPolygon& subject, const tpClipPolygon& clip)
    : impl_(std::make_unique<Impl>()) {
    Box box;
    if (!MergeVertices(subject, box) || !MergeVertices(clip, box) || !box.any) return;
    const Grid g = MakeGrid(box.minX, box.minY, box.maxX, box.maxY);
    impl_->subject = ToPaths(subject, g);
    impl_->clip = ToPaths(clip, g);
}

tpClipBaseline::~tpClipBaseline() = default;

std::size_t tpClipBaseline::Run(int operation) {
    cl::Clipper engine;
    engine.AddPaths(impl_->subject, cl::ptSubject, true);
    engine.AddPaths(impl_->clip, cl::ptClip, true);
    cl::Paths solution;
    engine.Execute(ClipTypeOf(operation), solution, cl::pftEvenOdd, cl::pftEvenOdd);
    std::size_t n = 0;
    for (const cl::Path& p : solution) n += p.size();
    return n;
}
