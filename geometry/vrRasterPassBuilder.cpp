#include "vrRasterPassBuilder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geFunctions.h"
#include "gpcClipRegion.h"
#include "gpcHeap.h"
#include "tpClipPolygon.h"
#include "utMessageBox.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

AR_IMPLEMENT_SERIAL(vrRasterSpan, vdLineSpan, 1)

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// A strip count beyond this is a spacing no machine could cut; refusing it keeps a
// mistyped spacing from exhausting memory.
constexpr double kMaxLines = 1000000.0;
// A span end this close to a strip side (squared distance) lies on it.
constexpr double kOnSideSq = 1e-10;
// Raster spans shorter than this (squared) are not passes.
constexpr double kMinRasterSq = 1e-14;
// Raster spans of neighbouring strips are partners when both ends meet within this.
constexpr double kPartnerTol = 0.001;
// Block vertices this many clipper grid steps from a strip side are put on it.
constexpr double kSnapSteps = 4.0;

const char* const kInternalError = "Internal Error occurred while creating raster paths";

// The signed distance of p from the line through a along the unit direction whose
// left normal is n.
double Offset(const gePoint2& p, const gePoint2& a, const geVector2& n) { return (p - a).Dot(n); }

// p moved onto the strip side through a when it lies within snap of it.
gePoint2 SnapToSide(const gePoint2& p, const gePoint2& a, const geVector2& n, double snap) {
    const double d = Offset(p, a, n);
    if (d == 0.0 || std::fabs(d) > snap) return p;
    return p - d * n;
}

// Appends a copy of a block span to the traced contour, joining any gap.
void AppendCopy(vdContour& contour, const vdSpan& span) {
    bool ok;
    if (span.IsLineType()) {
        ok = contour.AppendLine(span.StartPoint3D(), span.EndPoint3D());
    } else {
        std::unique_ptr<vdSpan> copy = span.Clone();
        ok = copy && contour.AppendSpan(copy);
    }
    if (!ok) throw std::runtime_error("raster pass contour refused a span");
}

// Whether the region (the boundary's contours, filled even-odd) lies on the left
// of the contour as it runs: inside an outer contour, outside a hole, as the
// number of other contours around it says, whichever way each one turns.
bool RegionOnLeft(const vdContourGroup& boundary, const vdContour& contour, double tol) {
    const gePoint2 p = contour.StartPoint2D();
    bool hole = false;
    for (auto pos = boundary.GetHeadPosition(); pos;) {
        const vdContour* other = vdContourGroup::GetNext(pos);
        if (!other || other == &contour || !other->IsClosed()) continue;
        const geBox2& box = other->BoundingBox2D();
        if (p.x < box.MinX || p.x > box.MaxX || p.y < box.MinY || p.y > box.MaxY) continue;
        if (other->IsPointInside(p, tol)) hole = !hole;
    }
    return contour.IsAntiClockwise() != hole;
}

// The closed contour's polygon at tol with every arc flattened onto the region's
// side of it (vdArcSide): the passes end and the links run on the polygon, so a
// chord cut into an island or wall would take the tool's centre into it. False
// when an arc cannot be flattened.
bool RegionRing(const vdContour& contour, double tol, vdArcSide inside, std::vector<gePoint2>& points) {
    points.clear();
    for (auto pos = contour.GetHeadPosition(); pos;) {
        const vdSpan* span = contour.GetNext(pos);
        const std::size_t before = points.size();
        const auto* arc = span->IsArcType() ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
        if (arc ? !arc->PolygonizeBeside(points, tol, inside) : span->Polygonize(points, tol, true) == 0) return false;
        // A span's start repeats the previous span's end.
        if (before > 0) points.erase(points.begin() + static_cast<std::ptrdiff_t>(before));
    }
    if (points.size() > 1 && points.back() == points.front()) points.pop_back();
    return true;
}

// The region as the clipper's polygon: ContourGroupToGpc's, but with the arcs
// flattened onto the region's side of the boundary rather than inscribed.
gpcPolygonPtr RegionPolygon(const vdContourGroup& boundary, double tol) {
    gpcPolygonPtr polygon = NewGpcPolygon();
    std::vector<gePoint2> points;
    std::vector<tpClipVertex> vertices;
    for (auto pos = boundary.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c || !c->IsClosed()) continue;
        const vdArcSide inside = RegionOnLeft(boundary, *c, tol) ? vdArcSide::Left : vdArcSide::Right;
        if (!RegionRing(*c, tol, inside, points)) return nullptr;
        if (points.empty()) continue;
        vertices.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) vertices[i] = tpClipVertex{points[i].x, points[i].y};
        if (!tpClipAddContour(*polygon, vertices.data(), static_cast<int>(vertices.size()), false)) return nullptr;
    }
    return polygon;
}

}  // namespace

// ---- blocks and lines ---------------------------------------------------------------------

vrRasterBlock::vrRasterBlock(std::unique_ptr<vdContour> c, vrRasterLineData* l) : contour(std::move(c)), line(l) {}

vrRasterBlock::~vrRasterBlock() = default;

bool vrRasterBlock::HasFreeRasterSpan() const {
    return std::any_of(rasterSpans.begin(), rasterSpans.end(), [](const vrRasterSpan* s) { return !s->used; });
}

vrRasterLineData::vrRasterLineData(const gePoint2& o, const geVector2& d, double len, double space, bool alt)
    : origin(o),
      direction(d),
      normal(-d.y, d.x),
      length(len),
      spacing(space),
      alternate(alt) {
    sideStartA = origin - (spacing * 0.5) * normal;
    sideStartB = origin + (spacing * 0.5) * normal;
    const geVector2 run = length * direction;
    sideA = std::make_unique<vdLineSpan>(gePoint3{sideStartA, 0.0}, gePoint3{sideStartA + run, 0.0});
    sideB = std::make_unique<vdLineSpan>(gePoint3{sideStartB, 0.0}, gePoint3{sideStartB + run, 0.0});
}

vrRasterLineData::~vrRasterLineData() = default;

std::unique_ptr<vdContour> vrRasterLineData::MakeStrip(double tol) const {
    auto strip = std::make_unique<vdContour>(-1, tol);
    const gePoint2 a0 = sideA->StartPoint2D(), a1 = sideA->EndPoint2D();
    const gePoint2 b0 = sideB->StartPoint2D(), b1 = sideB->EndPoint2D();
    if (!strip->AppendLine(a0, a1) || !strip->AppendLine(a1, b1) || !strip->AppendLine(b1, b0) ||
        !strip->AppendLine(b0, a0))
        return nullptr;
    return strip;
}

bool BuildRasterLines(std::vector<std::unique_ptr<vrRasterLineData>>& lines, const geBox2& box, double spacing,
                      double angleDegrees) {
    lines.clear();
    if (box.IsInvalid() || !(spacing > 0.0) || !std::isfinite(spacing) || !std::isfinite(angleDegrees))
        return false;
    const gePoint2 c = box.Centre();
    const double b = angleDegrees * kDegreesToRadians;
    const geVector2 d(std::cos(b), std::sin(b));
    const geVector2 n(-d.y, d.x);
    const double f = 1.05 * std::sqrt(DistBetweenPointsSq(c, box.Min()));
    const double steps = 2.0 * f / spacing;
    if (!(steps < kMaxLines)) return false;
    const int count = static_cast<int>(steps) + 1;
    const gePoint2 first = c - f * n - f * d;
    try {
        lines.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            lines.push_back(std::make_unique<vrRasterLineData>(first + (i * spacing) * n, d, 2.0 * f, spacing,
                                                               (i % 2) == 1));
    } catch (const std::bad_alloc&) {
        lines.clear();
        return false;
    }
    return true;
}

// ---- the pass builder ------------------------------------------------------------------------

vrRasterPassBuilder::vrRasterPassBuilder(const vdContourGroup* b, bool ownsBoundary, double tol)
    : boundary(b), tolerance(tol) {
    if (ownsBoundary) ownedBoundary_.reset(b);
    if (boundary) boundary->MergeBoundingBoxes(box);
}

vrRasterPassBuilder::~vrRasterPassBuilder() = default;

std::unique_ptr<vdContourGroup> vrRasterPassBuilder::CreateRasterPassContours(double spacing, double angleDegrees) {
    lines.clear();
    if (!boundary || boundary->IsEmpty() || !(tolerance > 0.0)) return nullptr;
    if (!BuildRasterLines(lines, box, spacing, angleDegrees)) return nullptr;

    try {
        gpcHeap heap(1000000, 0, 40, 1000);
        {
            // The clipper sweeps a line across the plane, and every edge the sweep
            // line crosses is touched at every vertex it passes: strips across the
            // sweep would be touched at every vertex of the region. So the region
            // goes into a frame turned by -angle about the box centre, where the
            // strips lie along x and their long sides are met once.
            gpcPolygonPtr region = RegionPolygon(*boundary, tolerance);
            if (!region) return nullptr;
            geBox2 extent;
            TurnVertices(*region, -1.0, extent);
            // Two families of strips: clipped together, touching strips would merge.
            double unit = 0.0;
            std::unique_ptr<vdContourGroup> alternatePieces = ClipStrips(*region, extent, true, unit);
            const double alternateUnit = unit;
            std::unique_ptr<vdContourGroup> otherPieces = ClipStrips(*region, extent, false, unit);
            if (alternatePieces) MakeBlocks(*alternatePieces, kSnapSteps * alternateUnit);
            if (otherPieces) MakeBlocks(*otherPieces, kSnapSteps * unit);
        }
        LinkPartners();

        auto result = std::make_unique<vdContourGroup>(true);
        for (;;) {
            vrRasterBlock* start = nullptr;
            for (const auto& line : lines) {
                if (line->done) continue;
                for (const auto& block : line->blocks) {
                    if (block->HasFreeRasterSpan()) {
                        start = block.get();
                        break;
                    }
                }
                if (start) break;
                line->done = true;
            }
            if (!start) break;
            auto contour = std::make_unique<vdContour>(-1, tolerance);
            TraceBlock(start, nullptr, *contour);
            if (contour->IsEmpty()) break;
            result->AddTail(std::move(contour));
        }
        if (result->IsEmpty()) return nullptr;
        return result;
    } catch (...) {
        ShowMessageBox(kInternalError, 0x80);
        return nullptr;
    }
}

void vrRasterPassBuilder::TurnVertices(tpClipPolygon& polygon, double sense, geBox2& extent) const {
    const vrRasterLineData& first = *lines.front();
    const gePoint2 c = box.Centre();
    const double cosB = first.direction.x, sinB = sense * first.direction.y;
    for (int i = 0; i < polygon.numContours; ++i) {
        tpClipContour& k = polygon.contours[i];
        for (int j = 0; j < k.numVertices; ++j) {
            tpClipVertex& v = k.vertices[j];
            const double dx = v.x - c.x, dy = v.y - c.y;
            v = tpClipVertex{c.x + dx * cosB - dy * sinB, c.y + dx * sinB + dy * cosB};
            extent.Merge(v.x, v.y);
        }
    }
}

std::unique_ptr<vdContourGroup> vrRasterPassBuilder::ClipStrips(const tpClipPolygon& region, geBox2 extent,
                                                                bool alternate, double& unit) const {
    // In the turned frame line i runs along y = c.y - f + i a from x = c.x - f to
    // c.x + f.
    const vrRasterLineData& first = *lines.front();
    const gePoint2 c = box.Centre();
    const double f = first.length * 0.5;
    const double a = first.spacing;
    gpcPolygonPtr family = NewGpcPolygon();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]->alternate != alternate) continue;
        const double y = c.y - f + static_cast<double>(i) * a;
        const tpClipVertex strip[4] = {
            {c.x - f, y - 0.5 * a}, {c.x + f, y - 0.5 * a}, {c.x + f, y + 0.5 * a}, {c.x - f, y + 0.5 * a}};
        if (!tpClipAddContour(*family, strip, 4, false)) throw std::runtime_error("strip not built");
        for (const tpClipVertex& v : strip) extent.Merge(v.x, v.y);
    }
    if (family->numContours == 0) return nullptr;
    unit = gpcRoundingUnit(extent);

    gpcPolygonPtr pieces = NewGpcPolygon();
    if (!tpClipPolygons(tpClipIntersection, region, *family, *pieces)) return nullptr;
    geBox2 unused;
    TurnVertices(*pieces, 1.0, unused);
    return GpcToContourGroup(pieces.get(), tolerance);
}

void vrRasterPassBuilder::MakeBlocks(vdContourGroup& pieces, double snap) {
    const vrRasterLineData& first = *lines.front();
    const double a = first.spacing;
    while (vdContour* raw = pieces.RemoveHead()) {
        std::unique_ptr<vdContour> contour(raw);
        // The strip that strictly holds the centroid: strips are a spacing apart, so
        // the offset from the first side names it, give or take one either way.
        const gePoint2 centre = contour->CentreOfGravity();
        const long long guess = static_cast<long long>(std::floor(Offset(centre, first.sideStartA, first.normal) / a));
        vrRasterLineData* line = nullptr;
        for (long long k = std::max(0LL, guess - 1); k <= guess + 1 && k < static_cast<long long>(lines.size()); ++k) {
            vrRasterLineData* l = lines[static_cast<std::size_t>(k)].get();
            const int sa = SideOfPointOnLine(centre, l->sideA->StartPoint2D(), l->sideA->EndPoint2D());
            const int sb = SideOfPointOnLine(centre, l->sideB->StartPoint2D(), l->sideB->EndPoint2D());
            if (sa != 0 && sb != 0 && sa != sb) {
                line = l;
                break;
            }
        }
        if (!line) continue;  // deleted with `contour`

        // Vertices the clipper's rounding took off a strip side go back onto it.
        if (snap > 0.0) {
            for (auto pos = contour->GetHeadPosition(); pos;) {
                vdSpan* s = contour->GetNext(pos);
                gePoint2 p = SnapToSide(s->StartPoint2D(), line->sideStartA, line->normal, snap);
                s->SetStartPoint2D(SnapToSide(p, line->sideStartB, line->normal, snap));
                p = SnapToSide(s->EndPoint2D(), line->sideStartA, line->normal, snap);
                s->SetEndPoint2D(SnapToSide(p, line->sideStartB, line->normal, snap));
            }
            contour->InvalidateBoundingBox();
        }

        if (contour->IsClockwise() != line->alternate && !contour->Reverse())
            throw std::runtime_error("block not reversed");
        // Start at the lowest span start (then the leftmost), so that a block always
        // begins at the same place whatever the clipper handed out.
        vdSpan* lowest = nullptr;
        for (auto pos = contour->GetHeadPosition(); pos;) {
            vdSpan* s = contour->GetNext(pos);
            const gePoint2 p = s->StartPoint2D();
            if (!lowest || p.y < lowest->StartPoint2D().y ||
                (p.y == lowest->StartPoint2D().y && p.x < lowest->StartPoint2D().x))
                lowest = s;
        }
        if (lowest) contour->SetStartSpan(lowest);

        auto block = std::make_unique<vrRasterBlock>(std::move(contour), line);
        vdContour& c = *block->contour;
        for (auto pos = c.GetHeadPosition(); pos;) {
            const auto here = pos;
            vdSpan* s = c.GetNext(pos);
            const gePoint2 p0 = s->StartPoint2D(), p1 = s->EndPoint2D();
            const bool onA = line->sideA->ClosestDistSq(p0, nullptr, nullptr, tolerance) < kOnSideSq &&
                             line->sideA->ClosestDistSq(p1, nullptr, nullptr, tolerance) < kOnSideSq;
            const bool onB = line->sideB->ClosestDistSq(p0, nullptr, nullptr, tolerance) < kOnSideSq &&
                             line->sideB->ClosestDistSq(p1, nullptr, nullptr, tolerance) < kOnSideSq;
            if ((!onA && !onB) || !(DistBetweenPointsSq(p0, p1) > kMinRasterSq)) continue;
            auto raster = std::make_unique<vrRasterSpan>(s->StartPoint3D(), s->EndPoint3D());
            raster->block = block.get();
            c.SetSpanAt(here, raster.get());
            delete s;
            block->rasterSpans.push_back(raster.release());
        }
        c.InvalidateBoundingBox();

        // Blocks run along the line in order of their centroids' distance from its
        // origin.
        const double distSq = DistBetweenPointsSq(c.CentreOfGravity(), line->origin);
        auto at = std::find_if(line->blocks.begin(), line->blocks.end(), [&](const auto& other) {
            return DistBetweenPointsSq(other->contour->CentreOfGravity(), line->origin) > distSq;
        });
        line->blocks.insert(at, std::move(block));
    }
}

void vrRasterPassBuilder::LinkPartners() {
    struct Entry {
        vrRasterSpan* span;
        double along;   // start's position along the lines
        std::size_t order;
    };
    auto collect = [](const vrRasterLineData& line) {
        std::vector<Entry> out;
        for (const auto& block : line.blocks)
            for (vrRasterSpan* s : block->rasterSpans)
                out.push_back({s, geVector2(s->StartPoint2D()).Dot(line.direction), out.size()});
        return out;
    };
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<Entry> here = collect(*lines[i]);
        std::vector<Entry> next = collect(*lines[i + 1]);
        if (here.empty() || next.empty()) continue;
        std::sort(next.begin(), next.end(), [](const Entry& x, const Entry& y) { return x.along < y.along; });
        std::vector<const Entry*> candidates;
        for (const Entry& e : here) {
            // Only spans whose starts lie within the partner tolerance along the line
            // can match; they are tried in line order, as a full pairing would.
            auto lo = std::lower_bound(next.begin(), next.end(), e.along - kPartnerTol,
                                       [](const Entry& x, double v) { return x.along < v; });
            candidates.clear();
            for (auto it = lo; it != next.end() && it->along <= e.along + kPartnerTol; ++it) candidates.push_back(&*it);
            std::sort(candidates.begin(), candidates.end(),
                      [](const Entry* x, const Entry* y) { return x->order < y->order; });
            for (const Entry* c : candidates) {
                if (e.span->StartPoint2D().IsCoincident(c->span->StartPoint2D(), kPartnerTol) &&
                    e.span->EndPoint2D().IsCoincident(c->span->EndPoint2D(), kPartnerTol)) {
                    e.span->partner = c->span;
                    c->span->partner = e.span;
                }
            }
        }
    }
}

void vrRasterPassBuilder::TraceBlock(vrRasterBlock* block, vrRasterSpan* entry, vdContour& contour) {
    auto take = [](vrRasterSpan* s) {
        s->used = true;
        if (s->partner) s->partner->used = true;
    };
    // Walks strip to strip; each step uses up at least one raster span, so the walk
    // ends.
    while (block) {
        vdContour& c = *block->contour;
        if (!entry) {
            auto first = std::find_if(block->rasterSpans.begin(), block->rasterSpans.end(),
                                      [](const vrRasterSpan* s) { return !s->used; });
            if (first == block->rasterSpans.end()) return;
            vrRasterSpan* span = *first;
            take(span);
            AppendCopy(contour, *span);
            if (block->HasFreeRasterSpan()) {
                entry = span;  // on around this block
                continue;
            }
            if (!span->partner) return;
            block = span->partner->block;
            entry = span->partner;
            continue;
        }

        // From the entry, on around the block to its next free raster span.
        auto pos = c.GetSpanPosition(entry);
        if (!pos) return;
        c.GetNextCyclic(pos);  // past the entry
        std::vector<const vdSpan*> run;
        vrRasterSpan* found = nullptr;
        while (true) {
            vdSpan* s = c.GetNextCyclic(pos);
            if (s == entry) break;
            run.push_back(s);
            auto* r = dynamic_cast<vrRasterSpan*>(s);
            if (r && !r->used) {
                found = r;
                break;
            }
        }
        if (!found) return;
        for (const vdSpan* s : run) AppendCopy(contour, *s);
        take(found);
        if (!found->partner) return;
        block = found->partner->block;
        entry = found->partner;
    }
}
