#include "nsNester.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace {

namespace cl = ClipperLib;

// Grid units over the largest extent, at most. Clipper works fastest below
// 2^30; a no-fit polygon of two sheet-sized shapes, translated onto the sheet,
// stays within three times this. The grid's scale is a power of two, so that
// whole and binary-fraction sizes (10 mm, 2440 mm, a gap of 6.5) land on it
// exactly.
constexpr double kGridExtent = 268435456.0;  // 2^28
// Grid units added to every spacing and border: vertices of a clipped feasible
// region are rounded to the grid and may lie a unit inside a no-fit polygon.
// Not added between two outlines that lie exactly on the grid with only
// horizontal and vertical edges: every vertex of their no-fit polygons and of
// the regions cut from them is then an exact grid point, and a margin there
// would only widen every gap of a row until its last part no longer fits.
constexpr double kMarginUnits = 4.0;
// How far a mitre of that margin may reach, in margins: 64 grid units, and
// only a corner sharper than about 7 degrees is squared off.
constexpr double kMarginMitre = 16.0;
// The inner-fit rectangle is widened by this (grid units) so that a part exactly
// as wide as the sheet keeps a region with area; the margin above covers it.
constexpr cl::cInt kRectSlack = 1;
// Chord tolerance of round joins: a fiftieth of the offset (four chords to a
// quarter turn, which keeps no-fit polygons small), at least a fraction of the
// extent. Offsets are widened by it, since chords cut inside their arcs.
constexpr double kArcOfOffset = 0.02;
constexpr double kArcOfExtent = 4e-6;
// Grid units by which every no-fit polygon is widened to close cracks.
constexpr double kCrackUnits = 2.0;
// Holes of a no-fit polygon smaller than this (grid units squared) are rounding
// slivers, not room for a part: a hole that a part fits has the area of its play.
constexpr double kSliverArea = 256.0;
// A thread is worth waking for this many no-fit polygons.
constexpr int kKeysPerThread = 4;
// Free regions are kept in tiles about this many times the moving part's larger
// side (a no-fit polygon of two like parts spans about twice it, so a new one
// touches a few tiles), at most this many per side, and at most this many per
// copy still to place: tiling only pays where many placements follow.
constexpr double kTileOfPart = 2.0;
constexpr int kMaxTilesPerSide = 64;
constexpr int kTilesPerCopy = 4;
// At most this many angles per part, whatever the step.
constexpr int kMaxAngles = 360;
constexpr double kPi = 3.14159265358979323846;

bool Finite(double v) { return std::isfinite(v); }

struct Variant {
    double angle = 0.0;
    bool mirror = false;
    cl::IntPoint shift;          // grid: subtracted after rotating, so the box starts at 0
    cl::IntPoint size;           // box of the simplified outline after the shift
    cl::Paths outline;           // the simplified outline, turned and shifted, with its holes
    cl::Paths outers;            // its top-level outers only (holes filled)
    cl::Paths cutOuters;         // outline widened by the cutter: what must stay on the sheet
    cl::IntRect cutBox{0, 0, 0, 0};
    // The outline is the part's own, exactly on the grid, every edge horizontal
    // or vertical: no-fit polygons with another such variant need no margin.
    bool exact = false;
    // Quarter turns q (or -1) such that the outline is exactly the unturned variant
    // of the same mirror, turned by q and moved by turnShift: its no-fit
    // polygons are then those of the unturned variant, turned.
    int turns = -1;
    cl::IntPoint turnShift;
};

struct Part {
    double area = 0.0;           // of the even-odd region, world units squared
    nsPoint centre;              // world: subtracted before gridding
    std::vector<Variant> variants;
    // The variants worth trying: a variant whose outline is that of a lower one
    // (a rectangle turned by 180 degrees) finds the same places, and ties go to
    // the lower variant anyway.
    std::vector<int> distinct;
};

struct Sheet {
    bool rect = true;
    cl::IntRect box{0, 0, 0, 0};    // the sheet's box (grid)
    cl::IntRect inner{0, 0, 0, 0};  // rectangular sheet shrunk by the border
    cl::Paths obstacle;              // shaped sheet: its frame minus the sheet shrunk by the border
    cl::IntRect frame{0, 0, 0, 0};
};

struct Placed {
    int part;
    int variant;
    cl::IntPoint at;
};

struct NoFitPolygon {
    cl::Paths paths;
    cl::IntRect box{0, 0, 0, 0};
    bool exact = false;  // of two exact variants: every vertex an exact grid point
};

// Nearest the start corner along the direction, then across it, then the
// pass's tie between variants at one place.
using Key = std::tuple<cl::cInt, cl::cInt, cl::cInt>;

// Which of two variants at one place wins: the lower, the one reaching less far
// along the direction, or the one reaching less far across it.
enum class Tie { lowerVariant = 0, shortestAlong = 1, narrowestAcross = 2 };

// One tile of a free region: the places of the moving variant inside the tile
// that no placed part excludes, and the best of its vertices.
struct Tile {
    cl::IntRect box{0, 0, 0, 0};
    cl::Paths region;
    // Cut only by exact no-fit polygons from a rectangle: no ring of the region
    // is a rounding sliver, however small (the last cell of an exactly fitting
    // grid of plates is a unit square of slack).
    bool exact = false;
    bool found = false;
    Key best;
    cl::IntPoint at;
};

// The feasible region of one variant on one open sheet, kept from copy to copy:
// a placement subtracts its no-fit polygon from the few tiles it reaches instead
// of the whole region being made again from every placed part. The best place on
// the sheet is the best of the tiles' (the closure of a union is the union of the
// closures, so the nearest point of the region is the nearest of its tiles').
struct FreeRegion {
    int variant = 0;
    cl::IntRect box{0, 0, 0, 0};  // of the inner-fit region
    cl::cInt tileWidth = 1, tileHeight = 1;
    int columns = 1, rows = 1;
    std::vector<Tile> tiles;
    std::size_t absorbed = 0;  // placements on the sheet already subtracted
};

// An open sheet, its placements and the free regions of the part being placed.
struct Open {
    int type = 0;
    std::vector<Placed> placed;
    int regionsPart = -1;
    std::vector<FreeRegion> regions;
};

// Runs fn(0) ... fn(count - 1) on the calling thread and up to threads - 1
// helpers started once for the run; returns when all are done. Each call's work
// must depend on its index alone, so that the outcome does not depend on how
// the indices were shared out.
class WorkerPool {
public:
    explicit WorkerPool(int threads) {
        for (int t = 1; t < threads; ++t) helpers_.emplace_back([this] { Serve(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }
    int Threads() const { return int(helpers_.size()) + 1; }

    void Run(std::size_t count, const std::function<void(std::size_t)>& fn) {
        if (helpers_.empty() || count < 2) {
            for (std::size_t i = 0; i < count; ++i) fn(i);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &fn;
            count_ = count;
            next_ = 0;
            busy_ = helpers_.size();
            ++generation_;
        }
        wake_.notify_all();
        Work(fn, count);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void Work(const std::function<void(std::size_t)>& fn, std::size_t count) {
        for (std::size_t i; (i = next_++) < count;) fn(i);
    }
    void Serve() {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(std::size_t)>* job;
            std::size_t count;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                job = job_;
                count = count_;
            }
            Work(*job, count);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --busy_;
            }
            done_.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

cl::Path Translated(const cl::Path& p, cl::cInt dx, cl::cInt dy) {
    cl::Path out;
    out.reserve(p.size());
    for (const cl::IntPoint& v : p) out.emplace_back(v.X + dx, v.Y + dy);
    return out;
}

// Round joins whose chords cut at most arcTolerance inside their arcs. Clipper
// rounds each arc's number of chords to the nearest whole number, so an arc
// that wants 1.5 chords gets one, 1.5 times as long, cutting 1.5^2 times as deep:
// it is given the tolerance divided by that.
// An offset up to twice the tolerance gets mitred joins instead: a mitre holds
// the round join's arc (an outward offset only grows, an inward one only
// shrinks) and exceeds it by less than the offset, or for the few units of a
// spacing-0 widening by at most as much as the rounding margin's mitres
// (kMarginMitre; squared off at Clipper's usual limit of 2, every sharp corner
// would get two vertices), while arcs would multiply the vertices of every
// no-fit polygon made from it. (Below that Clipper also caps the tolerance at a
// quarter of the offset, deeper than Widened allows.)
constexpr double kChordRounding = 2.25;
cl::Paths Offset(const cl::Paths& in, double delta, double arcTolerance) {
    const bool mitred = std::fabs(delta) <= 2.0 * arcTolerance;
    const double reach = kMarginMitre * kMarginUnits;
    cl::ClipperOffset co(mitred ? std::max(2.0, reach / std::max(std::fabs(delta), 1.0)) : 2.0,
                         arcTolerance / kChordRounding);
    co.AddPaths(in, mitred ? cl::jtMiter : cl::jtRound, cl::etClosedPolygon);
    cl::Paths out;
    co.Execute(out, delta);
    return out;
}

cl::Paths TopOuters(const cl::Paths& region) {
    cl::Clipper c;
    c.AddPaths(region, cl::ptSubject, true);
    cl::PolyTree tree;
    c.Execute(cl::ctUnion, tree, cl::pftNonZero, cl::pftNonZero);
    cl::Paths outers;
    for (const cl::PolyNode* n : tree.Childs) outers.push_back(n->Contour);
    return outers;
}

// Every edge horizontal or vertical.
bool Rectilinear(const cl::Paths& paths) {
    for (const cl::Path& ring : paths)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const cl::IntPoint& a = ring[i];
            const cl::IntPoint& b = ring[(i + 1) % ring.size()];
            if (a.X != b.X && a.Y != b.Y) return false;
        }
    return true;
}

std::size_t VertexCount(const cl::Paths& paths) {
    std::size_t n = 0;
    for (const cl::Path& p : paths) n += p.size();
    return n;
}

cl::IntRect Box(const cl::Paths& paths) {
    cl::IntRect r{0, 0, 0, 0};
    bool first = true;
    for (const cl::Path& p : paths)
        for (const cl::IntPoint& v : p) {
            if (first) {
                r = {v.X, v.Y, v.X, v.Y};
                first = false;
            }
            r.left = std::min(r.left, v.X);
            r.right = std::max(r.right, v.X);
            r.top = std::min(r.top, v.Y);  // Clipper's rect: top is the smaller Y here
            r.bottom = std::max(r.bottom, v.Y);
        }
    return r;
}

double SegmentDistance(const cl::IntPoint& p, const cl::IntPoint& a, const cl::IntPoint& b) {
    const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    const double px = double(p.X - a.X), py = double(p.Y - a.Y);
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? (px * dx + py * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - t * dx, py - t * dy);
}

// Douglas-Peucker on a closed ring, split at vertex 0 and the vertex farthest from it.
cl::Path SimplifyRing(const cl::Path& ring, double tolerance) {
    const std::size_t n = ring.size();
    if (n < 4) return ring;
    std::size_t far = 0;
    double best = -1.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double d = std::hypot(double(ring[i].X - ring[0].X), double(ring[i].Y - ring[0].Y));
        if (d > best) best = d, far = i;
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[far] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack = {{0, far}, {far, n}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        if (j - i < 2) continue;
        std::size_t worst = i;
        double worstDistance = -1.0;
        for (std::size_t k = i + 1; k < j; ++k) {
            const double d = SegmentDistance(ring[k], ring[i], ring[j % n]);
            if (d > worstDistance) worstDistance = d, worst = k;
        }
        if (worstDistance > tolerance) {
            keep[worst] = 1;
            stack.push_back({i, worst});
            stack.push_back({worst, j});
        }
    }
    cl::Path out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(ring[i]);
    return out;
}

// A variant's outline with every ring started at its smallest vertex and the
// rings in order: equal for two variants exactly when their outlines are.
cl::Paths Canonical(const cl::Paths& paths) {
    cl::Paths out = paths;
    for (cl::Path& ring : out) {
        auto less = [](const cl::IntPoint& a, const cl::IntPoint& b) { return std::tie(a.X, a.Y) < std::tie(b.X, b.Y); };
        std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end(), less), ring.end());
    }
    std::sort(out.begin(), out.end(), [](const cl::Path& a, const cl::Path& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](const cl::IntPoint& p, const cl::IntPoint& q) {
                                                return std::tie(p.X, p.Y) < std::tie(q.X, q.Y);
                                            });
    });
    return out;
}

class Nester {
public:
    // exactOutlines: an outline that simplifying leaves with no fewer vertices
    // is kept as it is.
    Nester(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets, const nsParameters& p,
           bool exactOutlines, WorkerPool& pool)
        : partTypes_(parts), sheetTypes_(sheets), params_(p), exactOutlines_(exactOutlines), pool_(pool) {}

    bool Validate(std::string& reason) const;
    // The grid, the parts' variants and the sheets.
    void Prepare();
    // Whether Prepare kept an outline that simplifying would have changed.
    bool KeptAnyOutline() const { return keptOutline_; }
    // One placing of every copy, the part types in the given order, ties
    // between variants at one place settled by tie. tick follows every copy
    // tried; false stops (cancelled). reach: how far the last sheet's parts
    // reach along its direction (world units).
    nsOutcome Place(const std::vector<int>& order, Tie tie, nsNestResult& result, double& reach,
                    const std::function<bool()>& tick);
    // The orders worth placing the part types in, each once: largest area first,
    // then longest side first (equal values in part order).
    std::vector<std::vector<int>> Orders() const;
    // Copies of a single part type in rows and columns of its box, one variant
    // for every copy, the rows filled as the direction has it: the layout a
    // plain shelf packer makes, which a greedy nest of many copies can miss by
    // a part a row. Offered for one placeable part type on rectangular sheets:
    // the variants worth laying out so (one of each box), else none. The last
    // sheet takes variant last where that holds every copy left, the others full.
    std::vector<int> ShelfVariants() const;
    void Shelf(int full, int last, nsNestResult& result, double& reach);

private:
    void ChooseGrid();
    void BuildPart(int index);
    void FindDistinctVariants(Part& part) const;
    void FindQuarterTurns(Part& part) const;
    using NoFitKey = std::tuple<int, int, int, int>;  // placed part, its variant, moving part, its variant
    NoFitKey RootOf(const NoFitKey& key) const;
    NoFitPolygon TurnedNoFit(const NoFitKey& key, const NoFitPolygon& root) const;
    void BuildSheet(int index);
    NoFitPolygon MakeNoFit(int placedPart, int placedVariant, int part, int variant) const;
    const NoFitPolygon& NoFit(int placedPart, int placedVariant, int part, int variant) const;
    void PrepareNoFits(const Open& open, int part);
    // How far a no-fit polygon is widened (grid units) and how: mitres of
    // whole units (exact on horizontal and vertical edges), or round joins
    // whose chords cut at most arcTolerance inside their arcs.
    struct Widening {
        double units = 0.0;
        double arcTolerance = 0.0;
        bool mitred = false;
    };
    cl::Paths NoFitOf(const cl::Paths& fixed, const cl::Paths& moving, const Widening& gap) const;
    const cl::Paths& InnerFit(int sheet, int part, int variant);
    bool FitsEmpty(int sheet, int part);
    FreeRegion MakeFreeRegion(int sheetType, int part, int variant, int copiesLeft);
    void Absorb(Open& open, int part);
    void FindBest(int sheetType, const Variant& v, Tile& tile) const;
    bool TryPlace(Open& open, int part, int copiesLeft);
    Key KeyOf(const Sheet& s, const Variant& v, const cl::IntPoint& at, int sheetType) const;
    nsPlacement Report(const Placed& p) const;
    // The result and reach of a placing, sheets as placed.
    void Finish(const std::vector<Open>& open, nsNestResult& result, double& reach) const;
    // An offset distance (grid) widened by what round joins cut off (never more
    // than the distance itself) and by the rounding margin.
    double ArcTolerance(double units) const { return std::max(arcTolerance_, kArcOfOffset * units); }
    double Widened(double units) const {
        return units + std::min(ArcTolerance(units), units + kMarginUnits) + kMarginUnits;
    }

    const std::vector<nsPartType>& partTypes_;
    const std::vector<nsSheetType>& sheetTypes_;
    nsParameters params_;
    double scale_ = 1.0;
    double arcTolerance_ = 1.0;  // grid units
    std::vector<Part> parts_;
    std::vector<Sheet> sheets_;
    bool exactOutlines_ = false;
    bool keptOutline_ = false;
    // The part spacing as no-fit polygons are widened by: between two exact
    // variants, and between any others (with the margins and the chords' depth).
    Widening exactGap_, gap_;
    Tie tie_ = Tie::lowerVariant;
    WorkerPool& pool_;
    std::map<std::tuple<int, int, int, int>, NoFitPolygon> noFit_;
    std::map<std::tuple<int, int, int>, cl::Paths> innerFit_;
    std::map<std::pair<int, int>, bool> fitsEmpty_;
};

bool Nester::Validate(std::string& reason) const {
    auto fail = [&](const std::string& why) {
        reason = why;
        return false;
    };
    if (!Finite(params_.cutter) || params_.cutter < 0.0) return fail("the cutter is not a finite size of 0 or more");
    if (!Finite(params_.clearance) || params_.clearance < 0.0)
        return fail("the clearance is not a finite gap of 0 or more");
    if (!Finite(params_.resolution) || params_.resolution < 0.0)
        return fail("the resolution is not a finite size of 0 or more");
    for (const nsPartType& part : partTypes_) {
        if (part.quantity < 1) return fail("part '" + part.name + "' asks for fewer than one copy");
        if (!Finite(part.rotationStep)) return fail("part '" + part.name + "' has a rotation step that is not finite");
        for (const nsRing& ring : part.rings)
            for (const nsPoint& v : ring)
                if (!Finite(v.x) || !Finite(v.y)) return fail("part '" + part.name + "' has a point that is not finite");
    }
    if (sheetTypes_.empty()) return fail("there is no sheet");
    for (const nsSheetType& sheet : sheetTypes_) {
        if (sheet.quantity < 1) return fail("sheet '" + sheet.name + "' has a quantity below one");
        if (!Finite(sheet.borderGap) || sheet.borderGap < 0.0)
            return fail("sheet '" + sheet.name + "' has a border gap that is not a finite gap of 0 or more");
        if (sheet.startCorner < 1 || sheet.startCorner > 4)
            return fail("sheet '" + sheet.name + "' has a start corner outside 1 to 4");
        if (sheet.direction != 'X' && sheet.direction != 'Y')
            return fail("sheet '" + sheet.name + "' has a direction other than X or Y");
        if (sheet.rings.empty()) {
            if (!Finite(sheet.width) || !Finite(sheet.height) || !(sheet.width > 0.0) || !(sheet.height > 0.0))
                return fail("sheet '" + sheet.name + "' is empty or its size is not finite");
        } else {
            double area = 0.0;
            for (const nsRing& ring : sheet.rings) {
                for (const nsPoint& v : ring)
                    if (!Finite(v.x) || !Finite(v.y))
                        return fail("sheet '" + sheet.name + "' has a point that is not finite");
                for (std::size_t i = 0; i < ring.size(); ++i) {
                    const nsPoint& a = ring[i];
                    const nsPoint& b = ring[(i + 1) % ring.size()];
                    area += a.x * b.y - b.x * a.y;
                }
            }
            if (!(std::fabs(area) > 0.0)) return fail("sheet '" + sheet.name + "' has an empty outline");
        }
    }
    return true;
}

void Nester::ChooseGrid() {
    double extent = 0.0;
    for (const nsPartType& part : partTypes_) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool first = true;
        for (const nsRing& ring : part.rings)
            for (const nsPoint& v : ring) {
                if (first) x0 = x1 = v.x, y0 = y1 = v.y, first = false;
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            }
        extent = std::max(extent, std::hypot(x1 - x0, y1 - y0));
    }
    for (const nsSheetType& sheet : sheetTypes_) {
        extent = std::max({extent, sheet.width, sheet.height});
        for (const nsRing& ring : sheet.rings)
            for (const nsPoint& v : ring) extent = std::max({extent, std::fabs(v.x), std::fabs(v.y)});
    }
    extent += 2.0 * params_.cutter + params_.clearance + params_.resolution;
    for (const nsSheetType& sheet : sheetTypes_) extent = std::max(extent, sheet.borderGap);
    if (!(extent > 0.0)) extent = 1.0;
    scale_ = std::exp2(std::floor(std::log2(kGridExtent / extent)));
    arcTolerance_ = extent * kArcOfExtent * scale_;
    // Two sides' spacing, their rounding margins and the crack closing, as
    // widened outlines would have had them.
    const double spacing = (2.0 * params_.cutter + params_.clearance) * scale_;
    gap_.arcTolerance = ArcTolerance(spacing);
    gap_.units =
        spacing + std::min(gap_.arcTolerance, spacing + 2.0 * kMarginUnits) + 2.0 * kMarginUnits + kCrackUnits;
    exactGap_.units = std::ceil(spacing);
    exactGap_.mitred = true;
}

void Nester::BuildPart(int index) {
    const nsPartType& type = partTypes_[std::size_t(index)];
    Part& part = parts_[std::size_t(index)];
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (const nsRing& ring : type.rings)
        for (const nsPoint& v : ring) {
            if (first) x0 = x1 = v.x, y0 = y1 = v.y, first = false;
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
    part.centre = {0.5 * (x0 + x1), 0.5 * (y0 + y1)};

    cl::Paths rings;
    bool onGrid = true;  // every vertex lands exactly on a grid point
    for (const nsRing& ring : type.rings) {
        cl::Path p;
        for (const nsPoint& v : ring) {
            const double x = (v.x - part.centre.x) * scale_, y = (v.y - part.centre.y) * scale_;
            onGrid = onGrid && x == std::nearbyint(x) && y == std::nearbyint(y);  // exact comparison meant
            p.emplace_back(cl::cInt(std::llround(x)), cl::cInt(std::llround(y)));
        }
        if (p.size() >= 3) rings.push_back(std::move(p));
    }
    cl::Paths region;
    cl::SimplifyPolygons(rings, region, cl::pftEvenOdd);
    double area = 0.0;
    for (const cl::Path& p : region) area += cl::Area(p);
    part.area = area / (scale_ * scale_);
    if (!(area > 0.0)) return;  // zero area: no part

    // Outward simplification: widen by half the resolution, then drop vertices
    // within what the widening left (every ring lies at least that far outside).
    // An outline that this leaves with no fewer vertices (a plate, a polygon of
    // straight sides) stays as it is: the widening would only cost sheet.
    cl::Paths simplified = region;
    bool own = true;  // simplified is the part's own outline, not widened
    const double halfResolution = 0.5 * params_.resolution * scale_;
    if (halfResolution > 2.0 * ArcTolerance(halfResolution)) {
        const double arc = ArcTolerance(halfResolution);
        const cl::Paths widened = Offset(region, halfResolution, arc);
        cl::Paths rough;
        for (const cl::Path& p : widened) {
            cl::Path s = SimplifyRing(p, halfResolution - arc);
            if (s.size() >= 3) rough.push_back(std::move(s));
        }
        cl::SimplifyPolygons(rough, simplified, cl::pftNonZero);
        own = false;
        if (exactOutlines_ && VertexCount(simplified) >= VertexCount(region)) {
            // Widened by the rounding margin all the same where the outline's
            // vertices were rounded to the grid: its part must not reach past
            // the sheet's edge by that.
            simplified = region;
            own = onGrid;
            if (!onGrid) {
                // Mitres up to kMarginMitre times the margin: a mitre squared off
                // at Clipper's usual limit of 2 puts two vertices at every sharp
                // corner, and the sweeps of no-fit polygons grow with the square
                // of the vertices.
                cl::ClipperOffset co(kMarginMitre);
                co.AddPaths(region, cl::jtMiter, cl::etClosedPolygon);
                co.Execute(simplified, kMarginUnits);
            }
            keptOutline_ = true;
        }
    }

    const double step = type.rotationStep;
    int angles = 1;
    if (step > 0.0 && step < 360.0) angles = std::min(kMaxAngles, int(std::ceil(360.0 / step - 1e-9)));
    const double cut = Widened(params_.cutter * scale_);
    const cl::cInt cutterUnits = cl::cInt(std::ceil(params_.cutter * scale_));
    for (int m = 0; m < (type.mirror ? 2 : 1); ++m)
        for (int a = 0; a < angles; ++a) {
            Variant v;
            v.mirror = m == 1;
            v.angle = angles == 1 ? 0.0 : a * step;
            const double c = std::cos(v.angle * kPi / 180.0), s = std::sin(v.angle * kPi / 180.0);
            cl::Paths turned;
            for (const cl::Path& p : simplified) {
                cl::Path q;
                for (const cl::IntPoint& pt : p) {
                    const double x = v.mirror ? -double(pt.X) : double(pt.X), y = double(pt.Y);
                    q.emplace_back(cl::cInt(std::llround(c * x - s * y)), cl::cInt(std::llround(s * x + c * y)));
                }
                // A mirror turns the ring's direction: put it back so outers stay positive.
                if (v.mirror) std::reverse(q.begin(), q.end());
                turned.push_back(std::move(q));
            }
            const cl::IntRect box = Box(turned);
            v.shift = {box.left, box.top};
            v.size = {box.right - box.left, box.bottom - box.top};
            for (cl::Path& p : turned) p = Translated(p, -box.left, -box.top);
            // Quarter turns of grid points stay grid points (the sine and
            // cosine's rounding is far below half a unit).
            v.exact = own && onGrid && v.angle == 90.0 * std::floor(v.angle / 90.0) && Rectilinear(turned);
            v.outline = turned;
            v.outers = TopOuters(turned);
            v.cutOuters = TopOuters(Offset(TopOuters(turned), cut, ArcTolerance(cut)));
            // The box of a true offset is the box widened by the offset: exact, so
            // that a part as wide as a rectangular sheet still fits it.
            v.cutBox = {-cutterUnits, -cutterUnits, v.size.X + cutterUnits, v.size.Y + cutterUnits};
            part.variants.push_back(std::move(v));
        }
    FindQuarterTurns(part);
    FindDistinctVariants(part);
}

// The point turned by q quarter turns anticlockwise: exact on the grid.
cl::IntPoint Turned(const cl::IntPoint& p, int q) {
    switch (q & 3) {
    case 1: return {-p.Y, p.X};
    case 2: return {-p.X, -p.Y};
    case 3: return {p.Y, -p.X};
    default: return p;
    }
}

cl::Paths Turned(const cl::Paths& paths, int q, const cl::IntPoint& by) {
    cl::Paths out;
    out.reserve(paths.size());
    for (const cl::Path& ring : paths) {
        cl::Path t;
        t.reserve(ring.size());
        for (const cl::IntPoint& v : ring) {
            const cl::IntPoint r = Turned(v, q);
            t.emplace_back(r.X + by.X, r.Y + by.Y);
        }
        out.push_back(std::move(t));
    }
    return out;
}

void Nester::FindQuarterTurns(Part& part) const {
    for (std::size_t i = 0; i < part.variants.size(); ++i) {
        Variant& v = part.variants[i];
        const double quarters = v.angle / 90.0;
        if (quarters != std::floor(quarters)) continue;  // exact: the angles are multiples of the step
        const Variant* first = nullptr;
        for (const Variant& w : part.variants)
            if (w.mirror == v.mirror && w.angle == 0.0) first = &w;
        if (!first) continue;
        const int q = int(quarters) & 3;
        // turned_q = R_q(turned_0 + shift_0) - shift_q.
        const cl::IntPoint r = Turned(first->shift, q);
        const cl::IntPoint by{r.X - v.shift.X, r.Y - v.shift.Y};
        if (&v == first || (Canonical(Turned(first->outline, q, by)) == Canonical(v.outline) &&
                            Canonical(Turned(first->outers, q, by)) == Canonical(v.outers))) {
            v.turns = q;
            v.turnShift = by;
        }
    }
}

void Nester::FindDistinctVariants(Part& part) const {
    std::vector<std::pair<cl::Paths, cl::Paths>> kept;  // of the distinct variants so far
    for (std::size_t i = 0; i < part.variants.size(); ++i) {
        const Variant& v = part.variants[i];
        std::pair<cl::Paths, cl::Paths> shape{Canonical(v.outline), Canonical(v.cutOuters)};
        bool same = false;
        for (std::size_t k = 0; k < kept.size() && !same; ++k)
            same = part.variants[std::size_t(part.distinct[k])].size == v.size && kept[k] == shape;
        if (same) continue;
        part.distinct.push_back(int(i));
        kept.push_back(std::move(shape));
    }
}

void Nester::BuildSheet(int index) {
    const nsSheetType& type = sheetTypes_[std::size_t(index)];
    Sheet& sheet = sheets_[std::size_t(index)];
    const double border = type.borderGap * scale_;
    if (type.rings.empty()) {
        sheet.rect = true;
        sheet.box = {0, 0, cl::cInt(std::llround(type.width * scale_)), cl::cInt(std::llround(type.height * scale_))};
        const cl::cInt b = cl::cInt(std::ceil(border));
        sheet.inner = {b, b, sheet.box.right - b, sheet.box.bottom - b};
        return;
    }
    sheet.rect = false;
    cl::Paths rings;
    for (const nsRing& ring : type.rings) {
        cl::Path p;
        for (const nsPoint& v : ring)
            p.emplace_back(cl::cInt(std::llround(v.x * scale_)), cl::cInt(std::llround(v.y * scale_)));
        if (p.size() >= 3) rings.push_back(std::move(p));
    }
    cl::Paths region;
    cl::SimplifyPolygons(rings, region, cl::pftEvenOdd);
    sheet.box = Box(region);
    // Inward round joins cut chords inside their arcs, closer to the edge: shrink by that much more.
    const cl::Paths inside = Offset(region, -Widened(border), ArcTolerance(border));
    const cl::cInt pad = 2;
    sheet.frame = {sheet.box.left - pad, sheet.box.top - pad, sheet.box.right + pad, sheet.box.bottom + pad};
    const cl::Path frame = {{sheet.frame.left, sheet.frame.top},
                            {sheet.frame.right, sheet.frame.top},
                            {sheet.frame.right, sheet.frame.bottom},
                            {sheet.frame.left, sheet.frame.bottom}};
    cl::Clipper c;
    c.AddPath(frame, cl::ptSubject, true);
    c.AddPaths(inside, cl::ptClip, true);
    c.Execute(cl::ctDifference, sheet.obstacle, cl::pftNonZero, cl::pftNonZero);
}

// The no-fit polygon of a moving shape against a fixed one, both in their own
// frames, widened by a gap: the placements of the moving shape's origin at
// which the two come closer than the gap. For each top-level piece P of the
// moving shape it is fixed (+) -P (+) disc(gap): the sweep of -P along every
// ring of the fixed shape, filled by the fixed shape itself (translated by a
// point of -P) and by -P translated by a point of each fixed outer, then
// offset by the gap. The fixed shape's holes stay open where the moving piece
// fits into them with the gap all round, which is the inner-fit region of that
// hole.
// Sweeping the bare outlines and widening the sum once costs far less than
// sweeping outlines widened beforehand: their round corners multiply the
// quads of the sweep, and (A (+) disc r) (+) -(B (+) disc r) is A (+) -B (+) disc 2r.
cl::Paths Nester::NoFitOf(const cl::Paths& fixed, const cl::Paths& moving, const Widening& gap) const {
    cl::Paths all;
    const cl::Paths fixedOuters = TopOuters(fixed);
    for (const cl::Path& piece : moving) {
        cl::Path pattern;
        pattern.reserve(piece.size());
        for (const cl::IntPoint& v : piece) pattern.emplace_back(-v.X, -v.Y);
        if (pattern.empty()) continue;
        cl::Clipper c;
        for (const cl::Path& ring : fixed) {
            cl::Paths sweep;
            cl::MinkowskiSum(pattern, ring, sweep, true);
            c.AddPaths(sweep, cl::ptSubject, true);
            c.AddPath(Translated(ring, pattern[0].X, pattern[0].Y), cl::ptClip, true);
        }
        for (const cl::Path& outer : fixedOuters)
            if (!outer.empty()) c.AddPath(Translated(pattern, outer[0].X, outer[0].Y), cl::ptSubject, true);
        cl::Paths part;
        c.Execute(cl::ctUnion, part, cl::pftNonZero, cl::pftNonZero);
        // The union of the sweep's quads leaves zero-width cracks and slivers of
        // hole where edges meet: they would read as places where the part fits.
        // Widening by a few grid units closes them; the gap's widening does.
        if (gap.mitred) {
            // Exact on the grid for outlines of horizontal and vertical edges:
            // mitres of whole units. A gap too narrow to close the cracks is
            // reached by widening past it and back.
            const double close = std::max(gap.units, kCrackUnits);
            cl::ClipperOffset co(2.0);
            co.AddPaths(part, cl::jtMiter, cl::etClosedPolygon);
            co.Execute(part, close);
            if (close > gap.units) {
                cl::ClipperOffset back(2.0);
                back.AddPaths(part, cl::jtMiter, cl::etClosedPolygon);
                back.Execute(part, gap.units - close);
            }
        } else {
            part = Offset(part, gap.units, gap.arcTolerance);
        }
        for (cl::Path& ring : part)
            if (cl::Area(ring) >= 0.0 || -cl::Area(ring) > kSliverArea) all.push_back(std::move(ring));
    }
    return all;
}

NoFitPolygon Nester::MakeNoFit(int placedPart, int placedVariant, int part, int variant) const {
    const Variant& fixed = parts_[std::size_t(placedPart)].variants[std::size_t(placedVariant)];
    const Variant& moving = parts_[std::size_t(part)].variants[std::size_t(variant)];
    NoFitPolygon nfp;
    nfp.exact = fixed.exact && moving.exact;
    nfp.paths = NoFitOf(params_.partInPart ? fixed.outline : fixed.outers, moving.outers, nfp.exact ? exactGap_ : gap_);
    nfp.box = Box(nfp.paths);
    return nfp;
}

// Only after PrepareNoFits has made it: safe to call from several threads.
const NoFitPolygon& Nester::NoFit(int placedPart, int placedVariant, int part, int variant) const {
    return noFit_.at(std::make_tuple(placedPart, placedVariant, part, variant));
}

const cl::Paths& Nester::InnerFit(int sheetType, int part, int variant) {
    const auto key = std::make_tuple(sheetType, part, variant);
    auto it = innerFit_.find(key);
    if (it != innerFit_.end()) return it->second;
    const Sheet& sheet = sheets_[std::size_t(sheetType)];
    const Variant& v = parts_[std::size_t(part)].variants[std::size_t(variant)];
    const cl::IntRect& area = sheet.rect ? sheet.inner : sheet.frame;
    const cl::cInt x0 = area.left - v.cutBox.left - kRectSlack, x1 = area.right - v.cutBox.right + kRectSlack;
    const cl::cInt y0 = area.top - v.cutBox.top - kRectSlack, y1 = area.bottom - v.cutBox.bottom + kRectSlack;
    cl::Paths fit;
    if (x0 < x1 && y0 < y1) {
        fit.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        if (!sheet.rect) {
            cl::Clipper c;
            c.AddPaths(fit, cl::ptSubject, true);
            c.AddPaths(NoFitOf(sheet.obstacle, v.cutOuters, Widening{kCrackUnits, 0.0, true}), cl::ptClip, true);
            fit.clear();
            c.Execute(cl::ctDifference, fit, cl::pftNonZero, cl::pftNonZero);
        }
    }
    return innerFit_.emplace(key, std::move(fit)).first->second;
}

bool Nester::FitsEmpty(int sheetType, int part) {
    const auto key = std::make_pair(sheetType, part);
    auto it = fitsEmpty_.find(key);
    if (it != fitsEmpty_.end()) return it->second;
    bool fits = false;
    for (std::size_t v = 0; v < parts_[std::size_t(part)].variants.size() && !fits; ++v)
        fits = !InnerFit(sheetType, part, int(v)).empty();
    fitsEmpty_[key] = fits;
    return fits;
}

Key Nester::KeyOf(const Sheet& s, const Variant& v, const cl::IntPoint& at, int sheetType) const {
    const nsSheetType& type = sheetTypes_[std::size_t(sheetType)];
    const int corner = type.startCorner;
    const cl::cInt dx = (corner == 1 || corner == 4) ? at.X - s.box.left : s.box.right - (at.X + v.size.X);
    const cl::cInt dy = (corner == 1 || corner == 2) ? at.Y - s.box.top : s.box.bottom - (at.Y + v.size.Y);
    const cl::cInt reachX = dx + v.size.X, reachY = dy + v.size.Y;
    const bool alongY = type.direction == 'Y';
    cl::cInt tie = 0;
    if (tie_ == Tie::shortestAlong) tie = alongY ? reachY : reachX;
    if (tie_ == Tie::narrowestAcross) tie = alongY ? reachX : reachY;
    return alongY ? Key{dy, dx, tie} : Key{dx, dy, tie};
}

// The no-fit polygons that the placements not yet subtracted from the free
// regions ask for, made on the pool. Each is a function of its key alone and
// goes into the cache under it, so the placements are the same whatever the
// number of threads.
void Nester::PrepareNoFits(const Open& open, int part) {
    std::vector<NoFitKey> keys, roots;
    for (const FreeRegion& r : open.regions)
        for (std::size_t i = r.absorbed; i < open.placed.size(); ++i) {
            const Placed& q = open.placed[i];
            const NoFitKey key = std::make_tuple(q.part, q.variant, part, r.variant);
            if (noFit_.count(key) || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(key);
            const NoFitKey root = RootOf(key);
            if (!noFit_.count(root) && std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
        }
    std::vector<NoFitPolygon> made(roots.size());
    auto make = [&](std::size_t i) {
        const auto [pp, pv, mp, mv] = roots[i];
        made[i] = MakeNoFit(pp, pv, mp, mv);
    };
    if (int(roots.size()) < 2 * kKeysPerThread)
        for (std::size_t i = 0; i < roots.size(); ++i) make(i);
    else
        pool_.Run(roots.size(), make);
    for (std::size_t i = 0; i < roots.size(); ++i) noFit_.emplace(roots[i], std::move(made[i]));
    for (const NoFitKey& key : keys)
        if (!noFit_.count(key)) noFit_.emplace(key, TurnedNoFit(key, noFit_.at(RootOf(key))));
}

// The key whose no-fit polygon, turned, gives this one's: the placed variant
// unturned, the moving one turned back by as much. With both parts turned
// alike the no-fit polygon turns with them, so a quarter of the pairs of
// variants need Minkowski sums.
Nester::NoFitKey Nester::RootOf(const NoFitKey& key) const {
    const auto [pp, pv, mp, mv] = key;
    const Part& fixedPart = parts_[std::size_t(pp)];
    const Part& movingPart = parts_[std::size_t(mp)];
    const Variant& fixed = fixedPart.variants[std::size_t(pv)];
    const Variant& moving = movingPart.variants[std::size_t(mv)];
    if (fixed.turns <= 0 || moving.turns < 0) return key;
    int fixedRoot = -1, movingRoot = -1;
    for (std::size_t i = 0; i < fixedPart.variants.size(); ++i)
        if (fixedPart.variants[i].mirror == fixed.mirror && fixedPart.variants[i].turns == 0) fixedRoot = int(i);
    const int back = (moving.turns - fixed.turns) & 3;
    for (std::size_t i = 0; i < movingPart.variants.size(); ++i)
        if (movingPart.variants[i].mirror == moving.mirror && movingPart.variants[i].turns == back) movingRoot = int(i);
    if (fixedRoot < 0 || movingRoot < 0) return key;
    return std::make_tuple(pp, fixedRoot, mp, movingRoot);
}

// NFP(F_q, M_k) = R_q(NFP(F_0, M_j) + d_j) + dF_q - d_k, where a variant turned
// by q is R_q(unturned) + its turn shift d, and j = k - q: a no-fit polygon
// moves with the fixed shape and against the moving one.
NoFitPolygon Nester::TurnedNoFit(const NoFitKey& key, const NoFitPolygon& root) const {
    const auto [pp, pv, mp, mv] = key;
    const Variant& fixed = parts_[std::size_t(pp)].variants[std::size_t(pv)];
    const std::vector<Variant>& movingVariants = parts_[std::size_t(mp)].variants;
    const Variant& moving = movingVariants[std::size_t(mv)];
    const Variant& movingRoot = movingVariants[std::size_t(std::get<3>(RootOf(key)))];
    const cl::IntPoint r = Turned(movingRoot.turnShift, fixed.turns);
    const cl::IntPoint by{r.X + fixed.turnShift.X - moving.turnShift.X, r.Y + fixed.turnShift.Y - moving.turnShift.Y};
    NoFitPolygon nfp;
    nfp.paths = Turned(root.paths, fixed.turns, by);
    nfp.box = Box(nfp.paths);
    nfp.exact = root.exact;
    return nfp;
}

FreeRegion Nester::MakeFreeRegion(int sheetType, int part, int variant, int copiesLeft) {
    const Sheet& sheet = sheets_[std::size_t(sheetType)];
    const Variant& v = parts_[std::size_t(part)].variants[std::size_t(variant)];
    const cl::Paths& fit = InnerFit(sheetType, part, variant);
    FreeRegion r;
    r.variant = variant;
    r.box = Box(fit);
    const double width = double(r.box.right - r.box.left), height = double(r.box.bottom - r.box.top);
    const double side = std::max(1.0, kTileOfPart * double(std::max(v.size.X, v.size.Y)));
    double columns = std::clamp(std::ceil(width / side), 1.0, double(kMaxTilesPerSide));
    double rows = std::clamp(std::ceil(height / side), 1.0, double(kMaxTilesPerSide));
    const double most = std::max(1.0, double(kTilesPerCopy) * copiesLeft);
    if (columns * rows > most) {
        const double shrink = std::sqrt(most / (columns * rows));
        columns = std::max(1.0, std::floor(columns * shrink));
        rows = std::max(1.0, std::floor(rows * shrink));
    }
    r.columns = int(columns);
    r.rows = int(rows);
    r.tileWidth = std::max<cl::cInt>(1, cl::cInt(std::ceil(width / columns)));
    r.tileHeight = std::max<cl::cInt>(1, cl::cInt(std::ceil(height / rows)));
    r.tiles.resize(std::size_t(r.columns * r.rows));
    const bool whole = r.tiles.size() == 1;
    for (int row = 0; row < r.rows; ++row)
        for (int column = 0; column < r.columns; ++column) {
            Tile& t = r.tiles[std::size_t(row * r.columns + column)];
            t.box.left = r.box.left + column * r.tileWidth;
            t.box.top = r.box.top + row * r.tileHeight;
            t.box.right = column + 1 == r.columns ? r.box.right : t.box.left + r.tileWidth;
            t.box.bottom = row + 1 == r.rows ? r.box.bottom : t.box.top + r.tileHeight;
            const cl::Path rect = {{t.box.left, t.box.top},
                                   {t.box.right, t.box.top},
                                   {t.box.right, t.box.bottom},
                                   {t.box.left, t.box.bottom}};
            t.exact = sheet.rect;
            if (whole || sheet.rect) {
                t.region = whole ? fit : cl::Paths{rect};
            } else {
                cl::Clipper c;
                c.AddPaths(fit, cl::ptSubject, true);
                c.AddPath(rect, cl::ptClip, true);
                c.Execute(cl::ctIntersection, t.region, cl::pftNonZero, cl::pftNonZero);
            }
        }
    return r;
}

// The tile's vertex nearest the start corner; rounding slivers are no places.
void Nester::FindBest(int sheetType, const Variant& v, Tile& tile) const {
    const Sheet& sheet = sheets_[std::size_t(sheetType)];
    tile.found = false;
    for (const cl::Path& ring : tile.region) {
        if (!tile.exact && std::fabs(cl::Area(ring)) < kSliverArea) continue;
        for (const cl::IntPoint& at : ring) {
            const Key key = KeyOf(sheet, v, at, sheetType);
            if (!tile.found || key < tile.best) {
                tile.found = true;
                tile.best = key;
                tile.at = at;
            }
        }
    }
}

// Subtracts the no-fit polygons of the placements made since the last call from
// the tiles they reach, the tiles on the pool.
void Nester::Absorb(Open& open, int part) {
    struct Cut {
        std::size_t region, tile, placement;
    };
    std::vector<Cut> cuts;
    for (std::size_t ri = 0; ri < open.regions.size(); ++ri) {
        FreeRegion& r = open.regions[ri];
        for (std::size_t i = r.absorbed; i < open.placed.size(); ++i) {
            const Placed& q = open.placed[i];
            const cl::IntRect& b = NoFit(q.part, q.variant, part, r.variant).box;
            const cl::cInt left = b.left + q.at.X, right = b.right + q.at.X;
            const cl::cInt top = b.top + q.at.Y, bottom = b.bottom + q.at.Y;
            if (right < r.box.left || left > r.box.right || bottom < r.box.top || top > r.box.bottom) continue;
            auto cell = [](cl::cInt v, cl::cInt origin, cl::cInt size, int count) {
                return int(std::clamp<cl::cInt>((v - origin) / size, 0, count - 1));
            };
            const int c0 = cell(left, r.box.left, r.tileWidth, r.columns);
            const int c1 = cell(right, r.box.left, r.tileWidth, r.columns);
            const int r0 = cell(top, r.box.top, r.tileHeight, r.rows);
            const int r1 = cell(bottom, r.box.top, r.tileHeight, r.rows);
            for (int row = r0; row <= r1; ++row)
                for (int column = c0; column <= c1; ++column) {
                    const std::size_t t = std::size_t(row * r.columns + column);
                    if (!r.tiles[t].region.empty()) cuts.push_back({ri, t, i});
                }
        }
        r.absorbed = open.placed.size();
    }
    if (cuts.empty()) return;
    // One job per tile, its cuts in placement order.
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
        return std::tie(a.region, a.tile) < std::tie(b.region, b.tile);
    });
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < cuts.size(); ++k)
        if (k == 0 || cuts[k].region != cuts[k - 1].region || cuts[k].tile != cuts[k - 1].tile) starts.push_back(k);
    starts.push_back(cuts.size());
    pool_.Run(starts.size() - 1, [&](std::size_t job) {
        FreeRegion& r = open.regions[cuts[starts[job]].region];
        Tile& tile = r.tiles[cuts[starts[job]].tile];
        cl::Clipper c;
        c.AddPaths(tile.region, cl::ptSubject, true);
        for (std::size_t k = starts[job]; k < starts[job + 1]; ++k) {
            const Placed& q = open.placed[cuts[k].placement];
            const NoFitPolygon& nfp = NoFit(q.part, q.variant, part, r.variant);
            tile.exact = tile.exact && nfp.exact;
            for (const cl::Path& ring : nfp.paths) c.AddPath(Translated(ring, q.at.X, q.at.Y), cl::ptClip, true);
        }
        c.Execute(cl::ctDifference, tile.region, cl::pftNonZero, cl::pftNonZero);
        FindBest(open.type, parts_[std::size_t(part)].variants[std::size_t(r.variant)], tile);
    });
}

bool Nester::TryPlace(Open& open, int part, int copiesLeft) {
    const Sheet& sheet = sheets_[std::size_t(open.type)];
    const Part& p = parts_[std::size_t(part)];
    if (open.regionsPart != part) {
        // A new part type: its regions start from the inner-fit regions, and
        // every placement on the sheet is still to be subtracted.
        open.regions.clear();
        open.regionsPart = part;
        std::vector<int> variants;
        for (const int vi : p.distinct)
            if (!InnerFit(open.type, part, vi).empty()) variants.push_back(vi);
        for (const int vi : variants) open.regions.push_back(MakeFreeRegion(open.type, part, vi, copiesLeft));
        for (FreeRegion& r : open.regions)
            for (Tile& t : r.tiles) FindBest(open.type, p.variants[std::size_t(r.variant)], t);
    }
    PrepareNoFits(open, part);
    Absorb(open, part);
    const Tile* best = nullptr;
    int bestVariant = 0;
    for (const FreeRegion& r : open.regions)
        for (const Tile& t : r.tiles)
            if (t.found && (!best || t.best < best->best)) best = &t, bestVariant = r.variant;
    if (!best) return false;
    Placed choice{part, bestVariant, best->at};
    if (sheet.rect) {
        // The inner-fit rectangle was widened by the slack: clamp back onto the exact
        // one (the spacing margin covers the unit this may move).
        const Variant& v = p.variants[std::size_t(choice.variant)];
        choice.at.X = std::clamp(choice.at.X, sheet.inner.left - v.cutBox.left,
                                 std::max(sheet.inner.left - v.cutBox.left, sheet.inner.right - v.cutBox.right));
        choice.at.Y = std::clamp(choice.at.Y, sheet.inner.top - v.cutBox.top,
                                 std::max(sheet.inner.top - v.cutBox.top, sheet.inner.bottom - v.cutBox.bottom));
    }
    open.placed.push_back(choice);
    return true;
}

nsPlacement Nester::Report(const Placed& p) const {
    const Part& part = parts_[std::size_t(p.part)];
    const Variant& v = part.variants[std::size_t(p.variant)];
    // World: q -> R(M(q - centre)) + (at - shift) / scale = R(M(q)) + translation.
    const double c = std::cos(v.angle * kPi / 180.0), s = std::sin(v.angle * kPi / 180.0);
    const double mx = v.mirror ? -part.centre.x : part.centre.x, my = part.centre.y;
    nsPlacement r;
    r.part = p.part;
    r.angle = v.angle;
    r.mirrored = v.mirror;
    r.x = double(p.at.X - v.shift.X) / scale_ - (c * mx - s * my);
    r.y = double(p.at.Y - v.shift.Y) / scale_ - (s * mx + c * my);
    return r;
}

bool SameLayout(const nsSheetLayout& a, const nsSheetLayout& b) {
    if (a.sheet != b.sheet || a.placements.size() != b.placements.size()) return false;
    for (std::size_t i = 0; i < a.placements.size(); ++i) {
        const nsPlacement& p = a.placements[i];
        const nsPlacement& q = b.placements[i];
        // Exact comparison meant: identical sheets come from identical grid positions.
        if (p.part != q.part || p.x != q.x || p.y != q.y || p.angle != q.angle || p.mirrored != q.mirrored)
            return false;
    }
    return true;
}

void Nester::Prepare() {
    ChooseGrid();
    parts_.assign(partTypes_.size(), Part{});
    for (std::size_t i = 0; i < partTypes_.size(); ++i) BuildPart(int(i));
    sheets_.assign(sheetTypes_.size(), Sheet{});
    for (std::size_t i = 0; i < sheetTypes_.size(); ++i) BuildSheet(int(i));
}

std::vector<std::vector<int>> Nester::Orders() const {
    std::vector<int> byArea(partTypes_.size());
    for (std::size_t i = 0; i < byArea.size(); ++i) byArea[i] = int(i);
    std::vector<int> bySide = byArea;
    std::stable_sort(byArea.begin(), byArea.end(),
                     [&](int a, int b) { return parts_[std::size_t(a)].area > parts_[std::size_t(b)].area; });
    auto side = [&](int i) {
        const Part& p = parts_[std::size_t(i)];
        return p.variants.empty() ? 0 : std::max(p.variants[0].size.X, p.variants[0].size.Y);
    };
    std::stable_sort(bySide.begin(), bySide.end(), [&](int a, int b) { return side(a) > side(b); });
    std::vector<std::vector<int>> orders = {byArea};
    if (bySide != byArea) orders.push_back(bySide);
    return orders;
}

nsOutcome Nester::Place(const std::vector<int>& order, Tie tie, nsNestResult& result, double& reach,
                        const std::function<bool()>& tick) {
    tie_ = tie;

    std::vector<Open> open;
    std::vector<int> opened(sheetTypes_.size(), 0);
    result.layouts.clear();
    result.unplaced.assign(partTypes_.size(), 0);
    for (const int part : order) {
        const int quantity = partTypes_[std::size_t(part)].quantity;
        for (int copy = 0; copy < quantity; ++copy) {
            bool placed = false;
            if (!parts_[std::size_t(part)].variants.empty()) {
                for (Open& sheet : open)
                    if ((placed = TryPlace(sheet, part, quantity - copy))) break;
                for (std::size_t t = 0; !placed && t < sheetTypes_.size(); ++t) {
                    if (opened[t] >= sheetTypes_[t].quantity || !FitsEmpty(int(t), part)) continue;
                    Open fresh;
                    fresh.type = int(t);
                    if (TryPlace(fresh, part, quantity - copy)) {
                        ++opened[t];
                        open.push_back(std::move(fresh));
                        placed = true;
                    }
                }
            }
            if (!placed) ++result.unplaced[std::size_t(part)];
            if (!tick()) {
                result.layouts.clear();
                result.unplaced.assign(partTypes_.size(), 0);
                return nsOutcome::cancelled;
            }
        }
    }
    Finish(open, result, reach);
    return nsOutcome::done;
}

void Nester::Finish(const std::vector<Open>& open, nsNestResult& result, double& reach) const {
    reach = 0.0;
    if (!open.empty()) {
        const Open& last = open.back();
        const Sheet& sheet = sheets_[std::size_t(last.type)];
        const bool alongY = sheetTypes_[std::size_t(last.type)].direction == 'Y';
        for (const Placed& q : last.placed) {
            const Variant& v = parts_[std::size_t(q.part)].variants[std::size_t(q.variant)];
            const Key key = KeyOf(sheet, v, q.at, last.type);
            reach = std::max(reach, double(std::get<0>(key) + (alongY ? v.size.Y : v.size.X)) / scale_);
        }
    }
    for (const Open& sheet : open) {
        nsSheetLayout layout;
        layout.sheet = sheet.type;
        for (const Placed& p : sheet.placed) layout.placements.push_back(Report(p));
        if (!result.layouts.empty() && SameLayout(result.layouts.back(), layout))
            ++result.layouts.back().count;
        else
            result.layouts.push_back(std::move(layout));
    }
}

std::vector<int> Nester::ShelfVariants() const {
    std::vector<int> variants;
    int placeable = -1;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].variants.empty()) continue;
        if (placeable >= 0) return {};
        placeable = int(i);
    }
    if (placeable < 0) return {};
    for (const Sheet& sheet : sheets_)
        if (!sheet.rect) return {};
    const Part& part = parts_[std::size_t(placeable)];
    for (const int vi : part.distinct) {
        const cl::IntPoint& size = part.variants[std::size_t(vi)].size;
        bool seen = false;
        for (const int w : variants) seen = seen || part.variants[std::size_t(w)].size == size;
        if (!seen) variants.push_back(vi);
    }
    return variants;
}

void Nester::Shelf(int full, int last, nsNestResult& result, double& reach) {
    int part = 0;
    while (parts_[std::size_t(part)].variants.empty()) ++part;
    // The rows and columns of one variant on one sheet type: the first box's
    // corner, how far apart the boxes are, and how many fit.
    struct Grid {
        cl::cInt x0 = 0, x1 = -1, y0 = 0, y1 = -1, pitchX = 1, pitchY = 1;
        long long columns = 0, rows = 0;
    };
    auto grid = [&](int variant, const Sheet& sheet) {
        const Variant& v = parts_[std::size_t(part)].variants[std::size_t(variant)];
        // Boxes this far apart keep their outlines the spacing apart: an outline
        // rounded to the grid may reach past its box by the rounding.
        const cl::cInt gap = cl::cInt(exactGap_.units + (v.exact ? 0.0 : 2.0 * kMarginUnits));
        Grid g;
        // The places of the box's corner that keep the part on the sheet, as
        // the inner-fit rectangle has them.
        g.x0 = sheet.inner.left - v.cutBox.left, g.x1 = sheet.inner.right - v.cutBox.right;
        g.y0 = sheet.inner.top - v.cutBox.top, g.y1 = sheet.inner.bottom - v.cutBox.bottom;
        g.pitchX = v.size.X + gap, g.pitchY = v.size.Y + gap;
        if (g.x1 >= g.x0 && g.y1 >= g.y0) {
            g.columns = (g.x1 - g.x0) / g.pitchX + 1;
            g.rows = (g.y1 - g.y0) / g.pitchY + 1;
        }
        return g;
    };
    result.layouts.clear();
    result.unplaced.assign(partTypes_.size(), 0);
    for (std::size_t i = 0; i < partTypes_.size(); ++i)
        if (int(i) != part) result.unplaced[i] = partTypes_[i].quantity;
    int left = partTypes_[std::size_t(part)].quantity;
    std::vector<Open> open;
    for (std::size_t t = 0; t < sheetTypes_.size() && left > 0; ++t) {
        const nsSheetType& type = sheetTypes_[t];
        const Grid fullGrid = grid(full, sheets_[t]), lastGrid = grid(last, sheets_[t]);
        const bool fromLeft = type.startCorner == 1 || type.startCorner == 4;
        const bool fromBottom = type.startCorner == 1 || type.startCorner == 2;
        for (int s = 0; s < type.quantity && left > 0; ++s) {
            // The copies that are left go in the last variant where it holds them all.
            const bool final = lastGrid.columns * lastGrid.rows >= left;
            const Grid& g = final ? lastGrid : fullGrid;
            const int variant = final ? last : full;
            const long long here = std::min<long long>(g.columns * g.rows, left);
            if (here == 0) break;
            Open sheetLayout;
            sheetLayout.type = int(t);
            for (long long k = 0; k < here; ++k) {
                // Direction X fills a column before moving along X; Y a row.
                const long long column = type.direction == 'Y' ? k % g.columns : k / g.rows;
                const long long row = type.direction == 'Y' ? k / g.columns : k % g.rows;
                const cl::cInt x = fromLeft ? g.x0 + column * g.pitchX : g.x1 - column * g.pitchX;
                const cl::cInt y = fromBottom ? g.y0 + row * g.pitchY : g.y1 - row * g.pitchY;
                sheetLayout.placed.push_back({part, variant, {x, y}});
            }
            left -= int(here);
            open.push_back(std::move(sheetLayout));
        }
    }
    result.unplaced[std::size_t(part)] = left;
    Finish(open, result, reach);
}

// How much sheet a result takes: copies left over, then sheets, then how far the
// last sheet's parts reach. Less is better.
std::tuple<int, int, double> Cost(const nsNestResult& result, double reach) {
    int unplaced = 0, sheets = 0;
    for (const int u : result.unplaced) unplaced += u;
    for (const nsSheetLayout& l : result.layouts) sheets += l.count;
    return {unplaced, sheets, reach};
}

}  // namespace

// Greedy placing is chaotic: a rule that packs one set tighter packs another
// looser. So every copy is placed under each of a few rules (outlines as
// simplified or kept exact, part types by area or by longest side, ties between
// variants to the lower one or to the shorter reach) and the layout taking the
// least sheet is kept, the rules in a fixed order so that ties go to the first.
// Passes under one set of outlines share their no-fit polygons, so a pass costs
// little beside them; the exact outlines and the second order get passes only
// where they differ.
nsOutcome nsNest(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets,
                 const nsParameters& parameters, nsNestResult& result, std::string* reason,
                 const nsProgressFn& progress) {
    result = nsNestResult{};
    WorkerPool pool(std::max(1, parameters.threads > 0 ? parameters.threads
                                                       : int(std::thread::hardware_concurrency())));
    Nester simplified(parts, sheets, parameters, false, pool);
    std::string why;
    if (!simplified.Validate(why)) {
        if (reason) *reason = why;
        return nsOutcome::refused;
    }
    simplified.Prepare();
    Nester exact(parts, sheets, parameters, true, pool);
    exact.Prepare();
    std::vector<Nester*> nesters = {&simplified};
    if (exact.KeptAnyOutline()) nesters.push_back(&exact);
    struct Pass {
        Nester* nester;
        std::vector<int> order;
        Tie tie;
    };
    std::vector<Pass> passes;
    for (Nester* nester : nesters)
        for (const std::vector<int>& order : nester->Orders())
            for (const Tie tie : {Tie::lowerVariant, Tie::shortestAlong, Tie::narrowestAcross})
                passes.push_back({nester, order, tie});
    // The caller hears of every copy once, the calls spread over the passes by
    // their work: a nester's first pass makes the no-fit polygons, the bulk of
    // the work for many different parts, and counts as much as all the others.
    long long copies = 0;
    for (const nsPartType& p : parts) copies += p.quantity;
    const long long heavy = static_cast<long long>(passes.size());
    long long units = 0, done = 0;
    for (std::size_t i = 0; i < passes.size(); ++i)
        units += (i == 0 || passes[i].nester != passes[i - 1].nester ? heavy : 1) * copies;
    long long weight = 1, calls = 0;
    auto tick = [&] {
        done += weight;
        for (const long long due = done * copies / units; calls < due;) {
            ++calls;
            if (progress && !progress(int(calls))) return false;
        }
        return true;
    };
    bool found = false;
    std::tuple<int, int, double> best;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const Pass& pass = passes[i];
        weight = i == 0 || pass.nester != passes[i - 1].nester ? heavy : 1;
        nsNestResult candidate;
        double reach = 0.0;
        if (pass.nester->Place(pass.order, pass.tie, candidate, reach, tick) == nsOutcome::cancelled) {
            result = nsNestResult{};
            result.unplaced.assign(parts.size(), 0);
            return nsOutcome::cancelled;
        }
        const auto cost = Cost(candidate, reach);
        if (!found || cost < best) {
            found = true;
            best = cost;
            result = std::move(candidate);
        }
    }
    // Copies of one plate: a shelf of them where it takes no more sheet (its
    // rows are the plainer cut), the first of the shelves that take least.
    const std::vector<int> shelfVariants = exact.ShelfVariants();
    bool shelf = false;
    for (const int full : shelfVariants)
        for (const int last : shelfVariants) {
            nsNestResult candidate;
            double reach = 0.0;
            exact.Shelf(full, last, candidate, reach);
            const auto cost = Cost(candidate, reach);
            if (cost < best || (cost == best && !shelf)) {
                best = cost;
                shelf = true;
                result = std::move(candidate);
            }
        }
    return nsOutcome::done;
}
