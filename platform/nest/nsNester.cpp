#include "nsNester.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <atomic>
#include <thread>
#include <utility>

namespace {

namespace cl = ClipperLib;

// Grid units over the largest extent. Clipper works fastest below 2^30; a
// no-fit polygon of two sheet-sized shapes, translated onto the sheet, stays
// within three times this.
constexpr double kGridExtent = 268435456.0;  // 2^28
// Grid units added to every spacing and border: vertices of a clipped feasible
// region are rounded to the grid and may lie a unit inside a no-fit polygon.
constexpr double kMarginUnits = 4.0;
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
// A thread is worth starting for this many no-fit polygons.
constexpr int kKeysPerThread = 4;
// At most this many angles per part, whatever the step.
constexpr int kMaxAngles = 360;
constexpr double kPi = 3.14159265358979323846;

bool Finite(double v) { return std::isfinite(v); }

struct Variant {
    double angle = 0.0;
    bool mirror = false;
    cl::IntPoint shift;          // grid: subtracted after rotating, so the box starts at 0
    cl::IntPoint size;           // box of the simplified outline after the shift
    cl::Paths spacing;           // outline widened by half the part spacing, holes shrunk
    cl::Paths spacingOuters;     // its top-level outers only (holes filled)
    cl::Paths cutOuters;         // outline widened by the cutter: what must stay on the sheet
    cl::IntRect cutBox{0, 0, 0, 0};
};

struct Part {
    double area = 0.0;           // of the even-odd region, world units squared
    nsPoint centre;              // world: subtracted before gridding
    std::vector<Variant> variants;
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

cl::Path Translated(const cl::Path& p, cl::cInt dx, cl::cInt dy) {
    cl::Path out;
    out.reserve(p.size());
    for (const cl::IntPoint& v : p) out.emplace_back(v.X + dx, v.Y + dy);
    return out;
}

cl::Paths Offset(const cl::Paths& in, double delta, double arcTolerance) {
    cl::ClipperOffset co(2.0, arcTolerance);
    co.AddPaths(in, cl::jtRound, cl::etClosedPolygon);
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

class Nester {
public:
    Nester(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets, const nsParameters& p)
        : partTypes_(parts), sheetTypes_(sheets), params_(p) {}

    bool Validate(std::string& reason) const;
    nsOutcome Run(nsNestResult& result, const nsProgressFn& progress);

private:
    void ChooseGrid();
    void BuildPart(int index);
    void BuildSheet(int index);
    const cl::Paths& NoFit(int placedPart, int placedVariant, int part, int variant);
    void PrepareNoFits(const std::vector<Placed>& placed, int part);
    cl::Paths NoFitOf(const cl::Paths& fixed, const cl::Paths& moving) const;
    const cl::Paths& InnerFit(int sheet, int part, int variant);
    bool FitsEmpty(int sheet, int part);
    bool TryPlace(int sheetType, std::vector<Placed>& placed, int part);
    std::pair<cl::cInt, cl::cInt> Key(const Sheet& s, const Variant& v, const cl::IntPoint& at, int sheetType) const;
    nsPlacement Report(const Placed& p) const;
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
    std::map<std::tuple<int, int, int, int>, cl::Paths> noFit_;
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
    scale_ = kGridExtent / extent;
    arcTolerance_ = extent * kArcOfExtent * scale_;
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
    for (const nsRing& ring : type.rings) {
        cl::Path p;
        for (const nsPoint& v : ring)
            p.emplace_back(cl::cInt(std::llround((v.x - part.centre.x) * scale_)),
                           cl::cInt(std::llround((v.y - part.centre.y) * scale_)));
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
    cl::Paths simplified = region;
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
    }

    const double step = type.rotationStep;
    int angles = 1;
    if (step > 0.0 && step < 360.0) angles = std::min(kMaxAngles, int(std::ceil(360.0 / step - 1e-9)));
    const double spacing = Widened((params_.cutter + 0.5 * params_.clearance) * scale_);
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
            v.spacing = Offset(turned, spacing, ArcTolerance(spacing));
            v.spacingOuters = TopOuters(v.spacing);
            v.cutOuters = TopOuters(Offset(TopOuters(turned), cut, ArcTolerance(cut)));
            // The box of a true offset is the box widened by the offset: exact, so
            // that a part as wide as a rectangular sheet still fits it.
            v.cutBox = {-cutterUnits, -cutterUnits, v.size.X + cutterUnits, v.size.Y + cutterUnits};
            part.variants.push_back(std::move(v));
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
// frames: the placements of the moving shape's origin at which the two overlap.
// For each top-level piece P of the moving shape it is fixed (+) -P: the sweep
// of -P along every ring of the fixed shape, filled by the fixed shape itself
// (translated by a point of -P) and by -P translated by a point of each fixed
// outer. The fixed shape's holes stay open where the moving piece fits into
// them without touching, which is the inner-fit region of that hole.
cl::Paths Nester::NoFitOf(const cl::Paths& fixed, const cl::Paths& moving) const {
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
        // hole where rounded edges meet: they would read as places where the part
        // fits. Widening by a few grid units closes them.
        cl::ClipperOffset close(2.0);
        close.AddPaths(part, cl::jtMiter, cl::etClosedPolygon);
        close.Execute(part, kCrackUnits);
        for (cl::Path& ring : part)
            if (cl::Area(ring) >= 0.0 || -cl::Area(ring) > kSliverArea) all.push_back(std::move(ring));
    }
    return all;
}

const cl::Paths& Nester::NoFit(int placedPart, int placedVariant, int part, int variant) {
    const auto key = std::make_tuple(placedPart, placedVariant, part, variant);
    auto it = noFit_.find(key);
    if (it != noFit_.end()) return it->second;
    const Variant& fixed = parts_[std::size_t(placedPart)].variants[std::size_t(placedVariant)];
    const Variant& moving = parts_[std::size_t(part)].variants[std::size_t(variant)];
    cl::Paths nfp = NoFitOf(params_.partInPart ? fixed.spacing : fixed.spacingOuters, moving.spacingOuters);
    return noFit_.emplace(key, std::move(nfp)).first->second;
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
            c.AddPaths(NoFitOf(sheet.obstacle, v.cutOuters), cl::ptClip, true);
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

std::pair<cl::cInt, cl::cInt> Nester::Key(const Sheet& s, const Variant& v, const cl::IntPoint& at,
                                          int sheetType) const {
    const nsSheetType& type = sheetTypes_[std::size_t(sheetType)];
    const int corner = type.startCorner;
    const cl::cInt dx = (corner == 1 || corner == 4) ? at.X - s.box.left : s.box.right - (at.X + v.size.X);
    const cl::cInt dy = (corner == 1 || corner == 2) ? at.Y - s.box.top : s.box.bottom - (at.Y + v.size.Y);
    return type.direction == 'Y' ? std::make_pair(dy, dx) : std::make_pair(dx, dy);
}

// The no-fit polygons a placement will ask for, computed on several threads.
// Each is a function of its key alone and goes into the cache under it, so the
// placements are the same whatever the number of threads.
void Nester::PrepareNoFits(const std::vector<Placed>& placed, int part) {
    std::vector<std::tuple<int, int, int, int>> keys;
    const std::size_t variants = parts_[std::size_t(part)].variants.size();
    for (const Placed& q : placed)
        for (std::size_t vi = 0; vi < variants; ++vi) {
            const auto key = std::make_tuple(q.part, q.variant, part, int(vi));
            if (!noFit_.count(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
    const int threads = std::min<int>(params_.threads > 0 ? params_.threads : int(std::thread::hardware_concurrency()),
                                      int(keys.size()) / kKeysPerThread);
    if (threads < 2) return;  // NoFit computes them one by one
    std::vector<cl::Paths> made(keys.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < keys.size();) {
            const auto [pp, pv, mp, mv] = keys[i];
            const Variant& fixed = parts_[std::size_t(pp)].variants[std::size_t(pv)];
            const Variant& moving = parts_[std::size_t(mp)].variants[std::size_t(mv)];
            made[i] = NoFitOf(params_.partInPart ? fixed.spacing : fixed.spacingOuters, moving.spacingOuters);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < keys.size(); ++i) noFit_.emplace(keys[i], std::move(made[i]));
}

bool Nester::TryPlace(int sheetType, std::vector<Placed>& placed, int part) {
    const Sheet& sheet = sheets_[std::size_t(sheetType)];
    PrepareNoFits(placed, part);
    bool found = false;
    std::pair<cl::cInt, cl::cInt> best;
    Placed choice{part, 0, {0, 0}};
    const Part& p = parts_[std::size_t(part)];
    for (std::size_t vi = 0; vi < p.variants.size(); ++vi) {
        const cl::Paths& fit = InnerFit(sheetType, part, int(vi));
        if (fit.empty()) continue;
        cl::Clipper c;
        c.AddPaths(fit, cl::ptSubject, true);
        for (const Placed& q : placed) {
            const cl::Paths& nfp = NoFit(q.part, q.variant, part, int(vi));
            for (const cl::Path& ring : nfp) c.AddPath(Translated(ring, q.at.X, q.at.Y), cl::ptClip, true);
        }
        cl::Paths feasible;
        c.Execute(cl::ctDifference, feasible, cl::pftNonZero, cl::pftNonZero);
        for (const cl::Path& ring : feasible) {
            if (std::fabs(cl::Area(ring)) < kSliverArea) continue;  // a rounding sliver, not a place
            for (const cl::IntPoint& at : ring) {
                const auto key = Key(sheet, p.variants[vi], at, sheetType);
                if (!found || key < best) {
                    found = true;
                    best = key;
                    choice = {part, int(vi), at};
                }
            }
        }
    }
    if (!found) return false;
    if (sheet.rect) {
        // The inner-fit rectangle was widened by the slack: clamp back onto the exact
        // one (the spacing margin covers the unit this may move).
        const Variant& v = p.variants[std::size_t(choice.variant)];
        choice.at.X = std::clamp(choice.at.X, sheet.inner.left - v.cutBox.left,
                                 std::max(sheet.inner.left - v.cutBox.left, sheet.inner.right - v.cutBox.right));
        choice.at.Y = std::clamp(choice.at.Y, sheet.inner.top - v.cutBox.top,
                                 std::max(sheet.inner.top - v.cutBox.top, sheet.inner.bottom - v.cutBox.bottom));
    }
    placed.push_back(choice);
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

nsOutcome Nester::Run(nsNestResult& result, const nsProgressFn& progress) {
    ChooseGrid();
    parts_.assign(partTypes_.size(), Part{});
    for (std::size_t i = 0; i < partTypes_.size(); ++i) BuildPart(int(i));
    sheets_.assign(sheetTypes_.size(), Sheet{});
    for (std::size_t i = 0; i < sheetTypes_.size(); ++i) BuildSheet(int(i));

    std::vector<int> order(partTypes_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return parts_[std::size_t(a)].area > parts_[std::size_t(b)].area; });

    struct Open {
        int type;
        std::vector<Placed> placed;
    };
    std::vector<Open> open;
    std::vector<int> opened(sheetTypes_.size(), 0);
    result.layouts.clear();
    result.unplaced.assign(partTypes_.size(), 0);
    int tried = 0;
    for (const int part : order) {
        for (int copy = 0; copy < partTypes_[std::size_t(part)].quantity; ++copy) {
            bool placed = false;
            if (!parts_[std::size_t(part)].variants.empty()) {
                for (Open& sheet : open)
                    if ((placed = TryPlace(sheet.type, sheet.placed, part))) break;
                for (std::size_t t = 0; !placed && t < sheetTypes_.size(); ++t) {
                    if (opened[t] >= sheetTypes_[t].quantity || !FitsEmpty(int(t), part)) continue;
                    Open fresh{int(t), {}};
                    if (TryPlace(int(t), fresh.placed, part)) {
                        ++opened[t];
                        open.push_back(std::move(fresh));
                        placed = true;
                    }
                }
            }
            if (!placed) ++result.unplaced[std::size_t(part)];
            ++tried;
            if (progress && !progress(tried)) {
                result.layouts.clear();
                result.unplaced.assign(partTypes_.size(), 0);
                return nsOutcome::cancelled;
            }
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
    return nsOutcome::done;
}

}  // namespace

nsOutcome nsNest(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets,
                 const nsParameters& parameters, nsNestResult& result, std::string* reason,
                 const nsProgressFn& progress) {
    result = nsNestResult{};
    Nester nester(parts, sheets, parameters);
    std::string why;
    if (!nester.Validate(why)) {
        if (reason) *reason = why;
        return nsOutcome::refused;
    }
    return nester.Run(result, progress);
}
