#include "mcDropCutter.h"

#include <algorithm>
#include <cmath>

#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcMaterialBlock.h"
#include "mcRampingData.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "utParallelRows.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace {

// A segment shorter than this in plan is vertical: sampled once, at its end.
constexpr double kVerticalLength = 1e-8;
// Squared lengths below this give no direction for the turn test of a run.
constexpr double kNoDirection2 = 1e-10;
// |u + v|^2 of two unit vectors at the largest turn a run may make: 2 + 2 cos θ,
// cos θ = 0.74, about 42.3 degrees.
constexpr double kMaxTurnSum2 = 3.48;
// A straight move between two drop-cutter points is halved while the tool at its
// midpoint would come more than the tolerance into the model, at most this many
// times: 2^-14 of a cell, enough for the steepest rise of a ball's rim at a wall
// (the gap of a chord under sqrt(2 R s) shrinks with the root of its length).
constexpr int kMaxSplitDepth = 14;
// With the tool, the tolerance is shared: the samples' own moves are split at this
// part of it and the simplification keeps the rest, so that the chords that
// replace runs of samples stay within the whole tolerance of the model.
constexpr double kSampleSplitShare = 0.25;
// A move's midpoint is tested where the samples' second difference at either end
// exceeds this many times the split tolerance (a smooth bend's second difference
// is eight times its midpoint gap: half of that, for safety).
constexpr double kBendShare = 4.0;
// A move is split for the cells it comes into at most this many times over, and
// gains at most this many points.
constexpr int kMaxKeepOutDepth = 24;
constexpr int kKeepOutPoints = 1024;
// The search along a move for a cell's deepest place, for tools other than the
// ball and the end mill (whose deepest places have closed forms): golden-section
// steps, each shrinking the interval to 0.618 of itself.
constexpr int kGoldenSteps = 40;
constexpr double kGoldenRatio = 0.6180339887498949;
// A cell that the tool's rim would graze by less than this part of the reach is
// beside the tool: the drop heights' own float distances decide it either way.
constexpr double kRimGraze = 1e-6;
// A first span level within this at lift height is the lift itself.
constexpr double kLevelTolerance = 0.0001;
// Contour tolerances of projected paths, by the document's units.
constexpr double kContourToleranceMM = 0.001;
constexpr double kContourToleranceInch = 0.00004;
// Simplifying more points than this reports progress every hundredth of them.
constexpr std::size_t kSimplifyProgressPoints = 100000;
constexpr const char* kToleranceParameter = "_3dToolpathTolerance";

double ContourTolerance() {
    return GetAppMaterialBlock().InMM ? kContourToleranceMM : kContourToleranceInch;
}

bool IsFinite(const gePoint3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Dot(const gePoint3& a, const gePoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
gePoint3 Minus(const gePoint3& a, const gePoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Squared distance from p to the segment a-b, the parameter clamped.
double SegmentDistance2(const gePoint3& p, const gePoint3& a, const gePoint3& b) {
    const gePoint3 d = Minus(b, a), ap = Minus(p, a);
    const double len2 = Dot(d, d);
    double t = len2 > 0.0 ? Dot(ap, d) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const gePoint3 e{ap.x - t * d.x, ap.y - t * d.y, ap.z - t * d.z};
    return Dot(e, e);
}

// The output of one projection as it is built: samples with a Z, lifts around
// samples without one.
struct RunBuilder {
    std::vector<gePoint3>& out;
    double liftZ;
    bool previousHasZ = false;
    gePoint3 lastGood;  // the last sample that had a Z

    void Sample(const gePoint3& q, bool hasZ, double z) {
        if (hasZ) {
            if (!previousHasZ) out.emplace_back(q.x, q.y, liftZ);
            out.emplace_back(q.x, q.y, z);
            lastGood = q;
        } else if (previousHasZ) {
            out.emplace_back(lastGood.x, lastGood.y, liftZ);
        }
        previousHasZ = hasZ;
    }
};

// The number of samples of a segment of plan length `length` at cell size c.
long long SampleCount(double length, double cell) {
    if (length <= kVerticalLength) return 1;
    auto m = static_cast<long long>(length / cell);
    if (length - static_cast<double>(m) * cell > cell / 2.0) ++m;
    return m < 1 ? 1 : m;
}

std::unique_ptr<vdContour> BuildContour(const std::vector<gePoint3>& points, double liftZ) {
    auto contour = std::make_unique<vdContour>(-1, ContourTolerance());
    if (!contour->StartAt(points.front())) return nullptr;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!contour->LineTo(points[i])) return nullptr;
    // A path that starts off the model begins with its lift: drop that span.
    const vdSpan* first = contour->GetFirstSpan();
    if (first) {
        const gePoint3 a = first->StartPoint3D(), b = first->EndPoint3D();
        if (std::fabs(a.z - b.z) <= kLevelTolerance && std::fabs(a.z - liftZ) <= kLevelTolerance) {
            contour->DeleteHead();
            if (contour->IsEmpty()) return nullptr;
        }
    }
    return contour;
}

}  // namespace

// ---- set-up --------------------------------------------------------------------

mcDropCutter::mcDropCutter() = default;
mcDropCutter::~mcDropCutter() { ReleaseDropCutter(*this); }

void SetupDropCutter(mcDropCutter& sampler, const mcTool* tool, cmMeshModel* grid, bool keepNoData,
                     bool projectOutside, float baseHeight, bool inMM, utProgressBar* progress) {
    sampler.Box = geBox2();
    sampler.InMM = inMM;
    sampler.KeepNoData = keepNoData;
    sampler.ProjectOutside = projectOutside;
    sampler.Progress = progress;
    sampler.Tool.reset();
    sampler.Grid = nullptr;
    if (!tool || !tool->HasProfile() || !grid || grid->IsEmpty()) return;
    sampler.Grid = grid;
    grid->GetBoundingBox2D(sampler.Box);
    std::unique_ptr<mcTool> clone = tool->Clone(inMM);
    if (clone && clone->HasProfile() && clone->PrepareCutting(grid, nullptr, inMM, baseHeight))
        sampler.Tool = std::move(clone);
    sampler.ZOrigin = grid->GetOriginZ();
    sampler.SetProgressLength(0.0);
}

void ReleaseDropCutter(mcDropCutter& sampler) {
    if (!sampler.Tool) return;
    sampler.Tool->FreeCachedGeometry();
    sampler.Tool.reset();
}

// ---- heights -------------------------------------------------------------------

float mcDropCutter::GetCellHeight(const gePoint2& point) const {
    if (!Grid) return cmNoDataHeight;
    std::int32_t column = 0, row = 0;
    mcTool::PointCell(*Grid, point.x, point.y, column, row);
    if (!Grid->IsValidCell(column, row)) return KeepNoData ? cmNoDataHeight : -Grid->GetOriginZ();
    const float h = Grid->GetHeight(column, row);
    return !cmHasData(h) && !KeepNoData ? 0.0f : h;
}

float mcDropCutter::GetHeight(const gePoint2& point, bool useTool) const {
    if (!useTool) return GetCellHeight(point);
    if (!Tool || !Grid) return cmNoDataHeight;
    return Tool->GetDropHeight(point, !KeepNoData, *Grid);
}

bool mcDropCutter::ProjectedZ(const gePoint2& q, double z, bool useTool, double offsetZ, double minZ,
                              double& out) const {
    if (!ProjectOutside && !Box.IsInsideOrOn(q, 0.0)) return false;
    const float h = GetHeight(q, useTool);
    if (!cmHasData(h)) return false;
    out = std::max(static_cast<double>(h) + ZOrigin + offsetZ + z, minZ);
    return true;
}

// ---- progress ------------------------------------------------------------------

void mcDropCutter::SetProgressLength(double total) {
    ProgressDone = 0.0;
    if (!(total > 0.0) || !Progress) {
        ProgressTotal = ProgressNext = 0.0;
        return;
    }
    ProgressTotal = total;
    ProgressNext = total / 100.0;
}

bool mcDropCutter::AdvanceProgress(const gePoint2& from, const gePoint2& to) {
    if (!Progress || ProgressTotal <= 0.0) return true;
    ProgressDone += std::hypot(to.x - from.x, to.y - from.y);
    if (ProgressDone < ProgressNext) return true;
    const double p = std::floor(ProgressDone / ProgressTotal * 100.0);
    const bool goOn = Progress->SetPercent(static_cast<int>(p));
    ProgressNext = ProgressTotal * (p + 1.0) / 100.0;
    return goOn && !Progress->IsCancelled();
}

// ---- projecting points ---------------------------------------------------------

std::unique_ptr<vdContour> mcDropCutter::ProjectPoints(const std::vector<gePoint3>& points, bool useTool,
                                                       double tolerance, float liftZ, float offsetZ, float minZ) {
    if (points.empty() || !Grid || (useTool && !Tool)) return nullptr;
    for (const gePoint3& p : points)
        if (!IsFinite(p)) return nullptr;
    if (points.size() == 1) {
        double z = liftZ;
        if (!ProjectedZ(points[0].XY(), points[0].z, useTool, offsetZ, minZ, z)) z = liftZ;
        auto single = std::make_unique<vdContour>(-1, ContourTolerance());
        if (!single->StartAt({points[0].x, points[0].y, z})) return nullptr;
        return single;
    }
    return ProjectSamples(points, useTool, tolerance, liftZ, offsetZ, minZ);
}

std::unique_ptr<vdContour> mcDropCutter::ProjectPoints2d(const std::vector<gePoint2>& points, bool useTool,
                                                         double tolerance, float liftZ, float offsetZ, float minZ) {
    if (points.size() < 2 || !Grid || (useTool && !Tool)) return nullptr;
    std::vector<gePoint3> flat;
    flat.reserve(points.size());
    for (const gePoint2& p : points) {
        flat.emplace_back(p.x, p.y, 0.0);
        if (!IsFinite(flat.back())) return nullptr;
    }
    return ProjectSamples(flat, useTool, tolerance, liftZ, offsetZ, minZ);
}

bool mcDropCutter::ProjectedZAbove(const gePoint2& q, double z, double offsetZ, double minZ, double atLeast,
                                   double& out) const {
    if (!Tool || !Grid || (!ProjectOutside && !Box.IsInsideOrOn(q, 0.0))) return false;
    const double shift = ZOrigin + offsetZ + z;
    const auto floor = static_cast<float>(atLeast - shift);
    const float h = Tool->GetDropHeightAbove(q, !KeepNoData, floor, *Grid);
    // The floor itself comes back where nothing stands above it (compared as the
    // float it was passed as).
    if (!cmHasData(h) || !(h > floor)) return false;
    out = std::max(static_cast<double>(h) + shift, minZ);
    return out > atLeast;
}

void mcDropCutter::SplitMove(const Placed& a, const Placed& b, double tolerance, double offsetZ, double minZ,
                             int depth, std::vector<gePoint3>& out) const {
    if (depth >= kMaxSplitDepth || std::hypot(b.at.x - a.at.x, b.at.y - a.at.y) <= kVerticalLength) return;
    const Placed mid{{(a.at.x + b.at.x) / 2, (a.at.y + b.at.y) / 2, (a.at.z + b.at.z) / 2}, (a.carried + b.carried) / 2};
    // Above the move the tool would cut; below it, the move is not a piece of the
    // surface (the foot of a wall that rises between the ends), and the cut lies
    // on one side of the midpoint. Either way the midpoint goes in. The test
    // starts from the move's height less the tolerance as a floor, so that the
    // cells below it cost next to nothing.
    const double low = mid.at.z - tolerance;
    double z = 0.0;
    if (!ProjectedZAbove(mid.at.XY(), mid.carried, offsetZ, minZ, low, z)) {
        if (!ProjectedZ(mid.at.XY(), mid.carried, true, offsetZ, minZ, z)) return;
        // The tool rests at the floor (minZ) or lower than the move's height by
        // more than the tolerance.
        if (!(z < low)) return;
    } else if (!(z > mid.at.z + tolerance)) {
        return;
    }
    const Placed placed{{mid.at.x, mid.at.y, z}, mid.carried};
    SplitMove(a, placed, tolerance, offsetZ, minZ, depth + 1, out);
    out.push_back(placed.at);
    SplitMove(placed, b, tolerance, offsetZ, minZ, depth + 1, out);
}

bool mcDropCutter::DeepestCellOnMove(const gePoint3& a, const gePoint3& b, double tolerance, double offsetZ,
                                     double& bestS, double& bestNeed) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (!(length > kVerticalLength) || !Tool || !Grid) return false;
    const double ux = dx / length, uy = dy / length;
    const double slope = (b.z - a.z) / length;
    const mcToolType kind = Tool->GetType();
    const bool ball = kind == mcToolType::BALL_NOSE, flat = kind == mcToolType::END_MILL;
    const double radius = Tool->GetRadius(InMM);
    const double halfInverse = radius > 0.0 ? 0.5 / radius : 0.0;
    // The reach the drop heights use: the sphere's radius for a ball.
    const double fullReach2 = ball ? radius * radius : static_cast<double>(Tool->GetCache().reachSquared);
    if (!(fullReach2 > 0.0)) return false;
    const double reach = std::sqrt(fullReach2) * (1.0 - kRimGraze), reach2 = reach * reach;
    // The profile as the drop heights take it: closed forms for the ball and the
    // end mill, the tool's table for the others.
    const auto profile = [&](double d2) {
        if (ball) return radius - std::sqrt(std::max(0.0, radius * radius - d2));
        if (flat) return 0.0;
        return Tool->GetProfileHeight(static_cast<float>(std::sqrt(d2)), InMM);
    };
    const double shift = ZOrigin + offsetZ;
    // A cell no higher than this (a grid height) asks nothing of the move: along
    // it the tip never stands lower than at its lower end.
    const double low = std::min(a.z, b.z) + tolerance - shift;
    const double x0 = Grid->GetOriginX(), y0 = Grid->GetOriginY();
    const double cx = Grid->GetCellX(), cy = Grid->GetCellY();
    const std::int32_t columns = Grid->GetColumns(), rows = Grid->GetRows();
    const float* heights = Grid->GetHeights();
    // The tool's maxima of runs of columns, when it holds them for this grid.
    const mcToolCutCache& cache = Tool->GetCache();
    const mcToolCutCache* blocks = cache.blockGrid == Grid ? &cache : nullptr;
    constexpr std::int32_t kBlock = mcToolCutCache::kContactBlock;
    // Cell indices clamped to one beyond the grid before they become integers.
    const auto index = [](double v, std::int32_t count) {
        return static_cast<std::int32_t>(std::clamp(v, -1.0, static_cast<double>(count)));
    };
    const std::int32_t firstRow = std::max(0, index(std::ceil((std::min(a.y, b.y) - reach - y0) / cy), rows));
    const std::int32_t lastRow = std::min(rows - 1, index(std::floor((std::max(a.y, b.y) + reach - y0) / cy), rows));
    double worst = tolerance;
    bool found = false;
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const double y = y0 + row * cy;
        // The part of the move within reach of the row, across it.
        double t0 = 0.0, t1 = 1.0;
        if (dy != 0.0) {
            double ta = (y - reach - a.y) / dy, tb = (y + reach - a.y) / dy;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) continue;
        } else if (std::fabs(a.y - y) > reach) {
            continue;
        }
        // No cell of the row lies nearer the move than the row's distance from the
        // move's span of y: the row's cells reach no further along x than that
        // leaves of the reach, and a ball's profile lifts them by at least it.
        const double apart = y < std::min(a.y, b.y) ? std::min(a.y, b.y) - y
                             : y > std::max(a.y, b.y) ? y - std::max(a.y, b.y)
                                                      : 0.0;
        if (!(apart < reach)) continue;
        const double width = std::sqrt(reach2 - apart * apart);
        const double rowLow = ball ? low + apart * apart * halfInverse : low;
        const double xa = a.x + t0 * dx, xb = a.x + t1 * dx;
        const std::int32_t firstColumn =
            std::max(0, index(std::ceil((std::min(xa, xb) - width - x0) / cx), columns));
        const std::int32_t lastColumn =
            std::min(columns - 1, index(std::floor((std::max(xa, xb) + width - x0) / cx), columns));
        const float* line = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        const float* maxima = blocks ? blocks->blockMaxima.data() + static_cast<std::size_t>(row) * blocks->blocksPerRow
                                     : nullptr;
        for (std::int32_t column = firstColumn; column <= lastColumn; ++column) {
            // A run of columns none of which stands above the row's threshold is
            // passed whole.
            if (maxima && column % kBlock == 0 && !(maxima[column / kBlock] > rowLow)) {
                column += kBlock - 1;
                continue;
            }
            const float h = line[column];
            if (!(h > rowLow) || !cmHasData(h)) continue;
            const double px = x0 + column * cx - a.x, py = y - a.y;
            const double along = px * ux + py * uy;
            const double e2 = std::max(0.0, px * px + py * py - along * along);
            if (!(e2 < reach2)) continue;
            // A ball's profile is at least d^2 / 2R: a cell that stands no higher
            // than `low` by that much at its nearest to the move asks nothing.
            if (ball) {
                const double off = along < 0.0 ? -along : (along > length ? along - length : 0.0);
                if (!(h - (e2 + off * off) * halfInverse > low)) continue;
            }
            const double half = std::sqrt(reach2 - e2);
            const double lo = std::max(0.0, along - half), hi = std::min(length, along + half);
            if (lo > hi) continue;
            // How far the tip at s lies below the height the cell asks there.
            const auto deficit = [&](double at) {
                const double w = at - along;
                return h - profile(e2 + w * w) + shift - (a.z + slope * at);
            };
            double s = lo, f = deficit(lo);
            if (const double g = deficit(hi); g > f) s = hi, f = g;
            if (ball) {
                // The sphere's deficit is concave along the move: its top.
                const double rho = std::sqrt(std::max(0.0, radius * radius - e2));
                const double top = std::clamp(along - slope * rho / std::sqrt(1.0 + slope * slope), lo, hi);
                if (const double g = deficit(top); g > f) s = top, f = g;
            } else if (!flat) {
                double l = lo, r = hi;
                for (int k = 0; k < kGoldenSteps && r - l > kVerticalLength; ++k) {
                    const double m1 = r - kGoldenRatio * (r - l), m2 = l + kGoldenRatio * (r - l);
                    if (deficit(m1) < deficit(m2))
                        l = m1;
                    else
                        r = m2;
                }
                if (const double g = deficit((l + r) / 2); g > f) s = (l + r) / 2, f = g;
            }
            if (f > worst) {
                worst = f;
                bestS = s;
                bestNeed = a.z + slope * s + f;
                found = true;
            }
        }
    }
    return found;
}

void mcDropCutter::KeepMoveOut(const gePoint3& a, const gePoint3& b, double tolerance, double offsetZ, double minZ,
                               int depth, int& budget, std::vector<gePoint3>& out) const {
    if (depth >= kMaxKeepOutDepth || budget <= 0) return;
    double s = 0.0, need = 0.0;
    if (!DeepestCellOnMove(a, b, tolerance, offsetZ, s, need)) return;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // At an end the point itself stands at its drop height: nothing to insert.
    if (!(s > kVerticalLength && s < length - kVerticalLength)) return;
    const double t = s / length;
    const gePoint2 q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    // The drop height there, and never below what the cell asks (a cell at the
    // rim's reach may fall either side of the drop heights' float distances): the
    // cells below that cost next to nothing.
    double z = need, drop = 0.0;
    if (ProjectedZAbove(q, 0.0, offsetZ, minZ, need, drop)) z = drop;
    const gePoint3 placed{q.x, q.y, std::max(z, minZ)};
    --budget;
    KeepMoveOut(a, placed, tolerance, offsetZ, minZ, depth + 1, budget, out);
    out.push_back(placed);
    KeepMoveOut(placed, b, tolerance, offsetZ, minZ, depth + 1, budget, out);
}

std::unique_ptr<vdContour> mcDropCutter::ProjectSamples(const std::vector<gePoint3>& points, bool useTool,
                                                        double tolerance, float liftZ, float offsetZ, float minZ) {
    const double cell = Grid->GetAverageCellSize();
    // Between two samples on the model the straight move may pass through it (a
    // wall's edge, a spike between the cells): split where it would, so that the
    // tool stays within the tolerance along the move and not only at its ends.
    const bool split = useTool && tolerance > 0.0;
    const double splitTolerance = kSampleSplitShare * tolerance;
    std::vector<Sampled> samples;
    double z = liftZ;
    const bool firstHasZ = ProjectedZ(points[0].XY(), points[0].z, useTool, offsetZ, minZ, z);
    samples.push_back({{{points[0].x, points[0].y, firstHasZ ? z : static_cast<double>(liftZ)}, points[0].z},
                       firstHasZ});
    for (std::size_t k = 1; k < points.size(); ++k) {
        const gePoint3& a = points[k - 1];
        const gePoint3& b = points[k];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const long long m = SampleCount(length, cell);
        const double sx = (b.x - a.x) / static_cast<double>(m), sy = (b.y - a.y) / static_cast<double>(m);
        const double sz = (b.z - a.z) / static_cast<double>(m);
        gePoint3 q = a;
        for (long long j = 1; j <= m; ++j) {
            q = j == m ? b : gePoint3{q.x + sx, q.y + sy, q.z + sz};
            const bool hasZ = ProjectedZ(q.XY(), q.z, useTool, offsetZ, minZ, z);
            samples.push_back({{{q.x, q.y, z}, q.z}, hasZ});
        }
        if (!AdvanceProgress(a.XY(), b.XY())) return nullptr;
    }

    std::vector<gePoint3> out;
    out.reserve(samples.size() + samples.size() / 8);
    out.emplace_back(samples[0].placed.at);
    RunBuilder run{out, liftZ, firstHasZ, points[0]};
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Sampled& s = samples[i];
        if (split && s.hasZ && samples[i - 1].hasZ && MaySplit(samples, i, splitTolerance, offsetZ))
            SplitMove(samples[i - 1].placed, s.placed, splitTolerance, offsetZ, minZ, 0, out);
        const gePoint3 q{s.placed.at.x, s.placed.at.y, s.placed.carried};
        run.Sample(q, s.hasZ, s.placed.at.z);
    }
    if (out.size() < 2) return nullptr;
    std::vector<gePoint3> simplified;
    // A tolerance <= 0 copies the points (and answers 0): count what came back.
    SimplifyPolyline(out, split ? tolerance - splitTolerance : tolerance, simplified, Progress);
    if (simplified.size() < 2) return nullptr;
    // Paths laid on the drop heights (no z of their own carried below them) keep
    // the tolerance along every move that is left, against every cell.
    const bool onSurface = std::all_of(points.begin(), points.end(), [](const gePoint3& p) { return p.z == 0.0; });
    if (split && onSurface) {
        std::vector<gePoint3> kept;
        kept.reserve(simplified.size() + simplified.size() / 8);
        kept.push_back(simplified[0]);
        for (std::size_t i = 1; i < simplified.size(); ++i) {
            int budget = kKeepOutPoints;
            KeepMoveOut(simplified[i - 1], simplified[i], tolerance, offsetZ, minZ, 0, budget, kept);
            kept.push_back(simplified[i]);
        }
        simplified.swap(kept);
    }
    return BuildContour(simplified, liftZ);
}

bool mcDropCutter::MaySplit(const std::vector<Sampled>& samples, std::size_t i, double tolerance,
                            double offsetZ) const {
    // Where the drop heights bend (a second difference of the samples above a
    // part of the tolerance: eight times the midpoint's gap for a smooth bend),
    // at either end of the move: the foot or the edge of a wall, a spike coming
    // into reach, the steep rim of the tool.
    const auto bend = [&](std::size_t k) {
        if (k == 0 || k + 1 >= samples.size() || !samples[k - 1].hasZ || !samples[k + 1].hasZ) return true;
        const double d2 = samples[k - 1].placed.at.z - 2 * samples[k].placed.at.z + samples[k + 1].placed.at.z;
        return std::fabs(d2) > kBendShare * tolerance;
    };
    if (bend(i - 1) || bend(i)) return true;
    return SliverCellAbove(samples[i - 1].placed, samples[i].placed, tolerance, offsetZ);
}

bool mcDropCutter::SliverCellAbove(const Placed& a, const Placed& b, double tolerance, double offsetZ) const {
    // A cell that the tool reaches at the move's midpoint but at neither end lies
    // in a thin sliver about R off the move, on either side: no sample saw it.
    const double radius = Tool->GetRadius(InMM);
    const double dx = b.at.x - a.at.x, dy = b.at.y - a.at.y;
    const double length = std::hypot(dx, dy);
    if (!(length > kVerticalLength) || !(radius > 0.0)) return false;
    const gePoint2 mid{(a.at.x + b.at.x) / 2, (a.at.y + b.at.y) / 2};
    const double limit = (a.at.z + b.at.z) / 2 + tolerance - ZOrigin - offsetZ - (a.carried + b.carried) / 2;
    const double r2 = radius * radius;
    const double x0 = Grid->GetOriginX(), y0 = Grid->GetOriginY();
    const double cx = Grid->GetCellX(), cy = Grid->GetCellY();
    for (const double side : {-1.0, 1.0}) {
        const gePoint2 edge{mid.x - side * dy / length * radius, mid.y + side * dx / length * radius};
        std::int32_t column = 0, row = 0;
        mcTool::PointCell(*Grid, edge.x, edge.y, column, row);
        for (std::int32_t r = row - 1; r <= row + 2; ++r)
            for (std::int32_t c = column - 1; c <= column + 2; ++c) {
                if (!Grid->IsValidCell(c, r)) continue;
                const float h = Grid->GetHeight(c, r);
                if (!cmHasData(h) || !(h > limit)) continue;
                const double px = x0 + c * cx, py = y0 + r * cy;
                const double dm = (px - mid.x) * (px - mid.x) + (py - mid.y) * (py - mid.y);
                const double da = (px - a.at.x) * (px - a.at.x) + (py - a.at.y) * (py - a.at.y);
                const double db = (px - b.at.x) * (px - b.at.x) + (py - b.at.y) * (py - b.at.y);
                if (!(dm <= r2) || da <= r2 || db <= r2) continue;
                const float profile = Tool->GetHeightAtRadius(static_cast<float>(std::sqrt(dm)), InMM);
                if (!cmHasData(profile) || h - profile > limit) return true;
            }
    }
    return false;
}

std::unique_ptr<vdContourGroup> mcDropCutter::ProjectContourGroup(const vdContourGroup* group, bool useTool,
                                                                  double tolerance, float liftZ, float offsetZ,
                                                                  float minZ) {
    if (!group || group->IsEmpty() || !(tolerance > 0.0)) return nullptr;
    if (utParallelThreadCount() > 1 && group->Count() > 1)
        return ProjectContoursAtOnce(*group, useTool, tolerance, liftZ, offsetZ, minZ);
    if (Progress) SetProgressLength(group->GetLength());
    auto result = std::make_unique<vdContourGroup>(true);
    std::vector<gePoint2> polygon;
    for (auto pos = group->GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        polygon.clear();
        std::unique_ptr<vdContour> projected;
        if (contour && !contour->IsEmpty() && contour->Polygonize(polygon, tolerance) >= 2)
            projected = ProjectPoints2d(polygon, useTool, tolerance, liftZ, offsetZ, minZ);
        if (projected) {
            result->AddTail(std::move(projected));
        } else if (Progress && Progress->IsCancelled()) {
            return nullptr;
        }
    }
    if (result->IsEmpty()) return nullptr;
    return result;
}

// Each contour is projected on its own, so threads take whole contours: the
// polygons are made first (the contours' caches are theirs), the tool's shared
// contact blocks before the threads read them, and the results kept in order.
// Progress counts contours; a cancel answers null as on one thread.
std::unique_ptr<vdContourGroup> mcDropCutter::ProjectContoursAtOnce(const vdContourGroup& group, bool useTool,
                                                                    double tolerance, float liftZ, float offsetZ,
                                                                    float minZ) {
    std::vector<std::vector<gePoint2>> polygons;
    for (auto pos = group.GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        std::vector<gePoint2> polygon;
        if (contour && !contour->IsEmpty() && contour->Polygonize(polygon, tolerance) >= 2)
            polygons.push_back(std::move(polygon));
    }
    if (useTool && Tool && Grid && !Grid->IsEmpty())
        Tool->GetDropHeight(gePoint2(Grid->GetOriginX() + Grid->GetSizeX() / 2, Grid->GetOriginY() + Grid->GetSizeY() / 2),
                            true, *Grid);
    std::vector<std::unique_ptr<vdContour>> projected(polygons.size());
    struct Quiet {  // the threads report nothing themselves: the loop does
        mcDropCutter& sampler;
        utProgressBar* progress;
        ~Quiet() { sampler.Progress = progress; }
    } quiet{*this, Progress};
    Progress = nullptr;
    SetProgressLength(0.0);
    const bool finished = utParallelRows(
        static_cast<std::int32_t>(polygons.size()),
        [&](std::int32_t i, std::int32_t) {
            const auto k = static_cast<std::size_t>(i);
            projected[k] = ProjectPoints2d(polygons[k], useTool, tolerance, liftZ, offsetZ, minZ);
        },
        quiet.progress);
    if (!finished) return nullptr;
    auto result = std::make_unique<vdContourGroup>(true);
    for (auto& c : projected)
        if (c) result->AddTail(std::move(c));
    if (result->IsEmpty()) return nullptr;
    return result;
}

// ---- simplification ------------------------------------------------------------

bool CanMergeRun(const std::vector<gePoint3>& points, int first, int last, double tolerance2) {
    if (last - first + 1 <= 2) return true;
    const gePoint3& a = points[static_cast<std::size_t>(first)];
    const gePoint3& corner = points[static_cast<std::size_t>(last - 1)];
    const gePoint3& b = points[static_cast<std::size_t>(last)];
    const gePoint3 u = Minus(corner, a), v = Minus(b, corner);
    const double uu = Dot(u, u), vv = Dot(v, v);
    if (uu > kNoDirection2 && vv > kNoDirection2) {
        const double su = 1.0 / std::sqrt(uu), sv = 1.0 / std::sqrt(vv);
        const gePoint3 sum{u.x * su + v.x * sv, u.y * su + v.y * sv, u.z * su + v.z * sv};
        if (Dot(sum, sum) < kMaxTurnSum2) return false;
    }
    for (int i = first + 1; i < last; ++i)
        if (SegmentDistance2(points[static_cast<std::size_t>(i)], a, b) > tolerance2) return false;
    return true;
}

int SimplifyPolyline(const std::vector<gePoint3>& points, double tolerance, std::vector<gePoint3>& out,
                     utProgressBar* progress) {
    const std::size_t n = points.size();
    if (n < 2 || !(tolerance > 0.0)) {
        out = points;
        return 0;
    }
    out.clear();
    out.push_back(points[0]);
    const double tolerance2 = tolerance * tolerance;
    const std::size_t every = n / 100;
    const bool report = n > kSimplifyProgressPoints && progress;
    int start = 0;
    for (std::size_t j = 1; j < n; ++j) {
        if (!CanMergeRun(points, start, static_cast<int>(j), tolerance2)) {
            out.push_back(points[j - 1]);
            start = static_cast<int>(j - 1);
        }
        if (report && j % every == 0) progress->SetPercent(static_cast<int>(static_cast<double>(j) / n * 100.0));
    }
    out.push_back(points[n - 1]);
    return static_cast<int>(out.size());
}

// ---- toolpaths -----------------------------------------------------------------

namespace {

// The contour-group toolpath of projected contours, cut at their own Z.
std::unique_ptr<mcContourGroupToolpath> ProjectedToolpath(const vdContourGroup& group, const mcToolpath& source,
                                                          double tolerance, const mcMaterialBlock& block) {
    const double depth = block.ZOrigin == mcMBZOrigin::Z_BOTTOM ? block.GetThickness() : 0.0;
    std::unique_ptr<mcContourGroupToolpath> toolpath = CreateContourGroupToolpathAtDepth(
        &group, source.GetName(), source.GetTool(), depth, mcRampingData(), source.GetPosData(), nullptr, nullptr,
        false);
    if (toolpath) toolpath->SetDouble(kToleranceParameter, tolerance);
    return toolpath;
}

}  // namespace

std::unique_ptr<mcContourGroupToolpath> ProjectToolpathToModel(mcDropCutter& sampler, mcToolpath* toolpath,
                                                               double tolerance, bool useTool,
                                                               const mcMaterialBlock& block) {
    if (!toolpath || !sampler.Grid) return nullptr;
    mcToolpathProjectorPostProcessor projector(toolpath, &sampler, useTool, tolerance, block);
    std::unique_ptr<ToolpathOutputCursor> cursor = OpenToolpathOutputCursor(toolpath, &projector, nullptr);
    if (!cursor || !projector.Begin(&cursor->Info, toolpath, nullptr)) return nullptr;
    if (!toolpath->Output(&projector, 0, cursor.get(), 0)) return nullptr;
    projector.End();
    std::unique_ptr<vdContourGroup> group = projector.TakeResult();
    if (!group) return nullptr;
    return ProjectedToolpath(*group, *toolpath, tolerance, block);
}

std::unique_ptr<mcContourGroupToolpath> mcDropCutter::ProjectToolpathMoves(mcToolpath* toolpath, double tolerance,
                                                                         bool useTool, const mcMaterialBlock& block) {
    if (!toolpath || !Grid) return nullptr;
    auto group = std::make_unique<vdContourGroup>(true);
    const auto liftZ = static_cast<float>(toolpath->GetPosData().GetSafeZ());
    const auto minZ = static_cast<float>(block.Box.MinZ);
    mcMoveStatistics stats;
    toolpath->GetMoveStatistics(stats);
    SetProgressLength(stats.FeedLength);
    const std::uint8_t* data = toolpath->GetMoveData();
    const std::size_t size = toolpath->GetMoveDataSize();
    std::vector<gePoint2> run;
    const std::uint8_t* at = CanBeginWalk(data, size) ? data : nullptr;
    for (; at; at = NextMoveRecord(at, data + size, mcStepOptions{})) {
        const mcMoveRecord record{at};
        const mcMovePoint end = record.End();
        switch (record.Kind()) {
        case mcMoveKind::Feed:
            run.emplace_back(end.X, end.Y);
            break;
        case mcMoveKind::Plunge:
            run.assign(1, gePoint2(end.X, end.Y));
            break;
        case mcMoveKind::Retract:
            if (run.empty()) break;
            // The run stays: only the next plunge starts a new one.
            if (std::unique_ptr<vdContour> c = ProjectPoints2d(run, useTool, tolerance, liftZ, 0.0f, minZ))
                group->AddTail(std::move(c));
            else if (Progress && Progress->IsCancelled())
                return nullptr;
            break;
        default:
            break;
        }
    }
    return ProjectedToolpath(*group, *toolpath, tolerance, block);
}

// ---- the projector -------------------------------------------------------------

mcToolpathProjectorPostProcessor::mcToolpathProjectorPostProcessor(mcToolpath* toolpath, mcDropCutter* sampler,
                                                                   bool useTool, double tolerance,
                                                                   const mcMaterialBlock& block)
    : Sampler(sampler), UseTool(useTool), MaterialBlock(block), Tolerance(tolerance) {
    if (toolpath) LiftZ = static_cast<float>(toolpath->GetPosData().GetSafeZ());
    MinZ = static_cast<float>(block.Box.MinZ);
}

mcToolpathProjectorPostProcessor::~mcToolpathProjectorPostProcessor() = default;

bool mcToolpathProjectorPostProcessor::QueryCapability(int) { return false; }

bool mcToolpathProjectorPostProcessor::Begin(ToolpathOutputInfo* info, mcToolpath*, utParameterList*) {
    Info = info;
    if (!Sampler) return false;
    Result = std::make_unique<vdContourGroup>(true);
    Points.clear();
    return true;
}

bool mcToolpathProjectorPostProcessor::OutputMove(const mcToolpathMove& move, bool) {
    if (!Result) return false;
    switch (move.Kind) {
    case mcOutputMoveKind::Feed:
    case mcOutputMoveKind::Plunge:
        // Kept as a depth below the material surface, so below the model's.
        Points.emplace_back(move.X, move.Y, -MaterialBlock.GetDepthBelowSurface(move.Z));
        return true;
    case mcOutputMoveKind::Retract:
        ProjectRun();
        return true;
    case mcOutputMoveKind::Rapid:
    case mcOutputMoveKind::StartPosition:
        return true;
    default:
        return false;
    }
}

void mcToolpathProjectorPostProcessor::ProjectRun() {
    if (Points.empty()) return;
    std::unique_ptr<vdContour> contour = Sampler->ProjectPoints(Points, UseTool, Tolerance, LiftZ, 0.0f, MinZ);
    if (contour) Result->AddTail(std::move(contour));
    Points.clear();
}

bool mcToolpathProjectorPostProcessor::End() {
    // A toolpath's last cut need not end with a retract; dropping its run would
    // lose that cut.
    if (Result) ProjectRun();
    if (Result && Result->IsEmpty()) Result.reset();
    return !Result;
}

std::unique_ptr<vdContourGroup> mcToolpathProjectorPostProcessor::TakeResult() { return std::move(Result); }
