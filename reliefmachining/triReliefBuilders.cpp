#include "triReliefBuilders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "gpcClipRegion.h"
#include "gpcHeap.h"
#include "imgBoundaryTracer.h"
#include "imgIndexedImage.h"
#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcDropCutter.h"
#include "mcMaterialBlock.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcRampingData.h"
#include "mcSequencingData.h"
#include "mcTool.h"
#include "q3dDrawable.h"
#include "mcToolpathDepths.h"
#include "mcMoveStream.h"
#include "mcToolpathOrder.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "triReliefMachiningData.h"
#include "utMessageBox.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdDrawableContourGroup.h"
#include "vdOffset.h"
#include "vdSpan.h"
#include "vdVoronoiDiagram.h"
#include "vrRasterPassBuilder.h"

namespace {

const char* const kClipError = "Internal Error occurred while creating raster paths";
// The relief's bottom level stays this far above the material's bottom, so that a
// relief resting on the bottom is not cut into the table.
constexpr double kBottomClearance = 0.001;
// The inward offset of a level's area keeps the tool's edge this much inside it.
constexpr double kRadiusPadding = 1e-7;
// The island difference works at ten times the job's working tolerance.
constexpr double kClipToleranceMM = 10 * 0.001;
constexpr double kClipToleranceInch = 10 * 0.00004;
// Every cell above a level makes an island, and every traced outline that
// encloses a cell is kept: a lone cell of the grown relief stands above the
// level by up to the allowance's sag over one cell, and dropping it would let
// the tool come that much nearer than the allowance.
constexpr int kMinIslandCells = 1;
constexpr double kMinIslandArea = 0.5;
// Raster lines: rho's margin beyond the box's half diagonal, and the line count
// above which a stepover is a stray value.
constexpr double kRhoMargin = 1.01;
constexpr double kMaxRasterLines = 1e6;
constexpr double kLineToleranceMM = 0.01;
constexpr double kInchPerMM = 0.03937007874;
// A finishing pass set deeper than this many stepdowns is cut in several depths.
constexpr double kDepthPassFactor = 1.05;
// The most cells the allowance's border may add on each side of a relief: more
// is a stray allowance, cut without the border.
constexpr double kMaxAllowanceBorder = 4096;
// The clipper's heap, as every caller sizes it.
constexpr std::size_t kHeapInitial = 1000000;
constexpr int kHeapBlock = 40, kHeapBlocksPerChunk = 1000;

std::string LoadText(unsigned id) {
    std::string text;
    if (id == 0 || !rsLoadString(id, text)) text.clear();
    return text;
}

bool IsValidPoint(const gePoint3& p) { return p.x != DBL_MAX && std::isfinite(p.x) && std::isfinite(p.y); }

// The depth whose stream Z is 0 for the Z origin kind: the passes carry absolute Z.
double SurfaceDepth(std::int32_t zOrigin, const geBox3& box) {
    const double thickness = box.IsInvalid() ? 0.0 : box.MaxZ - box.MinZ;
    switch (zOrigin) {
        case mcMBZOrigin::Z_CENTRE: return thickness / 2;
        case mcMBZOrigin::Z_BOTTOM: return thickness;
        default: return 0.0;
    }
}

mcToolpathDepths OneDepth(const triMachiningJob& job) {
    mcToolpathDepths depths;
    depths.Depths = {SurfaceDepth(job.zOrigin, job.box)};
    return depths;
}

// One orderable contour.
struct ContourSegment : mcTPO_Segment {
    std::size_t index = 0;
};

mcTPO_Point ToTpo(const gePoint3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 0.0f};
}

// Orders the group's contours for cutting from the home (sequencing kind 4); the
// order stays as it was when the ordering fails.
void OrderContours(vdContourGroup& group, const gePoint3& home) {
    if (group.Count() < 2) return;
    std::vector<std::unique_ptr<vdContour>> contours;
    while (vdContour* c = group.RemoveHead()) contours.emplace_back(c);
    std::vector<ContourSegment> segments(contours.size());
    mcTPO_SegmentArray array;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        ContourSegment& s = segments[i];
        s.index = i;
        s.Start = ToTpo(contours[i]->StartPoint3D());
        s.End = ToTpo(contours[i]->EndPoint3D());
        s.Box = contours[i]->BoundingBox2D();
        array.push_back(&s);
    }
    mcSequencingData sequencing;
    sequencing.SetDefaults(4);
    mcTPO_OptimiseResult result;
    std::unique_ptr<mcTPO_SegmentArray> ordered;
    if (OptimiseToolpathOrder(result, &array, sequencing, ToTpo(home))) ordered = result.GetOrderedSegments();
    if (ordered && ordered->size() == contours.size()) {
        for (mcTPO_Segment* s : *ordered) group.AddTail(std::move(contours[static_cast<ContourSegment*>(s)->index]));
    } else {
        for (auto& c : contours) group.AddTail(std::move(c));
    }
}

// The toolpath's position data: both gaps |H - top|, the home raised to H at least
// (or (0, 0, H) without one), the side's rotary home.
mcToolpathPosData MakePosData(bool inMM, double clearanceHeight, double top, const gePoint3& home, double homeA) {
    mcToolpathPosData pos;
    pos.InMM = inMM;
    pos.SafeZGap = pos.StartZGap = std::fabs(clearanceHeight - top);
    if (IsValidPoint(home)) {
        pos.HomeX = static_cast<float>(home.x);
        pos.HomeY = static_cast<float>(home.y);
        pos.HomeZ = static_cast<float>(std::isfinite(home.z) ? std::max(home.z, clearanceHeight) : clearanceHeight);
    } else {
        pos.HomeX = pos.HomeY = 0.0f;
        pos.HomeZ = static_cast<float>(clearanceHeight);
    }
    pos.HomeA = static_cast<float>(homeA);
    return pos;
}

gePoint3 HomeOf(const mcToolpathPosData& pos) { return {pos.HomeX, pos.HomeY, pos.HomeZ}; }

// Boundary kind 5 leaves out the boundary contours of this id.
constexpr int kLeftOutBoundaryId = -9;

void DropContoursWithId(vdContourGroup& group, int id) {
    std::vector<std::unique_ptr<vdContour>> kept;
    while (vdContour* c = group.RemoveHead()) {
        std::unique_ptr<vdContour> owned(c);
        if (owned->Id() != id) kept.push_back(std::move(owned));
    }
    for (auto& c : kept) group.AddTail(std::move(c));
}

bool Cancelled(utProgressBar* progress) { return progress && progress->IsCancelled(); }

// The point where the segment a-b crosses Z = limit (a and b on either side).
gePoint3 CrossingAt(const gePoint3& a, const gePoint3& b, double limit) {
    const double t = (limit - a.z) / (b.z - a.z);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), limit};
}

// The contour with every point below the limit raised to it, crossings kept exact.
std::unique_ptr<vdContour> ClipAbove(const vdContour& contour, double limit, double tolerance) {
    auto out = std::make_unique<vdContour>(contour.Id(), tolerance);
    // A point that coincides with the end adds no span and is passed over.
    auto add = [&](const gePoint3& p) {
        if (out->IsEmpty())
            out->AppendPoint(p);
        else
            out->LineTo(p);
    };
    bool first = true;
    for (auto pos = contour.GetHeadPosition(); pos;) {
        const vdSpan* span = contour.GetNext(pos);
        const gePoint3& a = span->StartPoint3D();
        const gePoint3& b = span->EndPoint3D();
        if (first) {
            add({a.x, a.y, std::max(a.z, limit)});
            first = false;
        }
        if ((a.z < limit) != (b.z < limit)) add(CrossingAt(a, b, limit));
        add({b.x, b.y, std::max(b.z, limit)});
    }
    return out;
}

}  // namespace

// ---- texts and settings -------------------------------------------------------------

unsigned triSideProgressTextId(std::int32_t side) {
    static constexpr unsigned kIds[] = {578, 580, 582, 584, 339};
    return side >= 0 && side <= 4 ? kIds[side] : 0;
}

unsigned triSideNameTextId(std::int32_t side) {
    static constexpr unsigned kIds[] = {579, 581, 583, 585, 586};
    return side >= 0 && side <= 4 ? kIds[side] : 0;
}

double triBoundaryOffset(std::int32_t kind, bool roughing, double radius, double stepover, double allowance) {
    switch (kind) {
        case 1: case 3: case 5: return allowance + stepover + 2.02 * radius;
        case 4: case 6: return roughing ? radius : 0.0;
        default: return 0.0;  // kind 2: the boundary as drawn
    }
}

// ---- the material block ---------------------------------------------------------------

triScopedMaterialBlock::triScopedMaterialBlock(const geBox3& box)
    : saved_(std::make_unique<mcMaterialBlock>(GetAppMaterialBlock())) {
    mcMaterialBlock& block = GetAppMaterialBlock();
    if (box.IsInvalid()) return;
    block.Setup(block.InMM, box.MaxX - box.MinX, box.MaxY - box.MinY, box.MaxZ - box.MinZ, block.XYOrigin,
                block.IsDefined() ? block.GetXYOrigin() : gePoint2(box.MinX, box.MinY), block.ZOrigin);
}

triScopedMaterialBlock::~triScopedMaterialBlock() { GetAppMaterialBlock() = *saved_; }

// ---- one data -----------------------------------------------------------------------------

std::unique_ptr<mcToolpath> MachineData(triReliefMachiningData& data, const mcTool* tool, double allowance,
                                        double angle, double clearance, double tolerance, bool roughing,
                                        int strategy, int order, const gePoint3& home, utProgressBar* progress) {
    if (!tool || !data.Relief) return nullptr;
    const std::int32_t side = data.SideData.Side;
    if (progress) {
        const unsigned textId = triSideProgressTextId(side);
        progress->SetText(textId ? LoadText(textId) : std::string("*INVALID SIDE*"), true);
        progress->SetPercent(1);
    }
    const triScopedMaterialBlock scopedBlock(data.MaterialBox);
    const mcMaterialBlock& block = GetAppMaterialBlock();

    triMachiningJob job;
    job.tool = tool;
    job.inMM = block.InMM;
    job.stepover = tool->GetStepover(job.inMM);
    job.stepdown = tool->GetStepdown(job.inMM);
    job.radius = tool->GetRadius(job.inMM);
    job.allowance = allowance;
    job.angle = angle;
    job.tolerance = tolerance;
    job.strategy = strategy;
    job.order = order;
    job.zOrigin = block.ZOrigin;
    job.box = data.MaterialBox;
    job.name = LoadText(triSideNameTextId(side));
    job.progress = progress;
    const double top = data.MaterialBox.MaxZ;
    job.clearanceHeight = top + (clearance > allowance ? clearance : clearance + allowance);
    job.posData = MakePosData(job.inMM, job.clearanceHeight, top, home, data.SideData.SideValue2);

    std::unique_ptr<vdContourGroup> boundary;
    if (data.Boundary && data.Boundary->GetGroup() && !data.Boundary->GetGroup()->IsEmpty()) {
        boundary = data.Boundary->GetGroup()->Clone();
        if (data.BoundaryKind == 5) DropContoursWithId(*boundary, kLeftOutBoundaryId);
        const double r = triBoundaryOffset(data.BoundaryKind, roughing, job.radius, job.stepover, allowance);
        if (r > 0.0 && !boundary->IsEmpty()) {
            boundary = Offset(*boundary, r, 0.0, 1, true);
            if (!boundary) return nullptr;
        }
    }

    std::unique_ptr<mcToolpath> result;
    if (roughing)
        result = ZLevelRoughing(*data.Relief, boundary.get(), job);
    else
        result = RasterFinish(*data.Relief, boundary.get(), job);
    if (auto* composite = dynamic_cast<mcCompositeToolpath*>(result.get())) {
        if (composite->HasNoChildren()) result.reset();
    } else if (result && result->IsEmpty()) {
        result.reset();
    }
    return result;
}

bool triReliefMachiningManager::GenerateToolpaths(const mcTool* tool, double allowance, double angle,
                                                  double clearance, double tolerance, bool roughing, int strategy,
                                                  int order, utProgressBar* progress) {
    if (!tool || !(allowance >= 0.0) || !std::isfinite(allowance) || !(clearance > 0.0) ||
        !std::isfinite(clearance) || !(tolerance > 0.0) || !std::isfinite(tolerance) || !std::isfinite(angle))
        return false;
    ClearToolpaths();
    std::unique_ptr<uiProgressBar> ownBar;
    if (!progress) {
        ownBar = CreateStatusProgressBar(LoadText(339), true);
        progress = ownBar.get();
    }
    int made = 0;
    for (auto& data : Data) {
        if (!data) break;
        std::unique_ptr<mcToolpath> toolpath = MachineData(*data, tool, allowance, angle, clearance, tolerance,
                                                           roughing, strategy, order, Home, progress);
        if (!toolpath) continue;
        ++made;
        DrawableListAdd(SceneList(), toolpath.get(), true, false);
        toolpath->SetVisible(false, false);
        data->SetToolpath(std::move(toolpath));
    }
    return made > 0;
}

// ---- roughing ---------------------------------------------------------------------------------

int CountRoughingLevels(double top, double bottom, double stepdown) {
    if (!(stepdown > 0.0) || !std::isfinite(stepdown) || !std::isfinite(top) || !std::isfinite(bottom)) return -1;
    if ((top - bottom) / stepdown > kMaxRoughingLevels) return -1;
    // The first level is always tried (a stepdown of the whole thickness cuts one
    // level at the bottom); the next ones while they stay above the bottom.
    int count = 1;
    while (top - (count + 1) * stepdown >= bottom) ++count;
    return count;
}

double PocketIslandGrowth(const triMachiningJob& job) {
    if (!job.tool) return 0.0;
    const double cutRadius =
        std::min(static_cast<double>(job.tool->GetRadiusAtHeight(static_cast<float>(job.stepdown / 2), job.inMM)),
                 job.radius);
    const double rest = job.radius - cutRadius;
    return rest > kRadiusPadding ? rest + kRadiusPadding : 0.0;
}

double IslandSamplingMargin(const cmMeshModel& model) {
    return 0.5 * std::hypot(static_cast<double>(model.GetCellX()), static_cast<double>(model.GetCellY()));
}

std::unique_ptr<vdContourGroup> RoughingLevelArea(const vdContourGroup& boundary, const cmMeshModel& model,
                                                  double level, bool inMM, double islandGrowth) {
    std::unique_ptr<vdContourGroup> islands = BoundaryAtLevel(model, level);
    if (!islands) return boundary.Clone();
    if (islandGrowth > 0.0) {
        islands = Offset(*islands, islandGrowth, 0.0, 1, true);
        if (!islands) throw std::runtime_error("the islands of a roughing level could not be offset");
        if (islands->IsEmpty()) return boundary.Clone();
    }
    gpcHeap heap(kHeapInitial, 0, kHeapBlock, kHeapBlocksPerChunk);
    try {
        return ClipContourGroups(&boundary, islands.get(), 1, inMM ? kClipToleranceMM : kClipToleranceInch);
    } catch (const arException& e) {
        throw std::runtime_error(e.what());
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory while clipping a roughing level");
    }
}

namespace {

// The relief with `cells` more cells on every side, those at `fill` (a height of
// the grid); null when memory runs out or the grid would be too large.
std::unique_ptr<cmMeshModel> WithBorder(const cmMeshModel& relief, std::int32_t cells, float fill) {
    const std::int64_t columns = std::int64_t{relief.GetColumns()} + 2 * std::int64_t{cells};
    const std::int64_t rows = std::int64_t{relief.GetRows()} + 2 * std::int64_t{cells};
    if (columns > INT32_MAX || rows > INT32_MAX) return nullptr;
    const float cellX = relief.GetCellX(), cellY = relief.GetCellY();
    std::unique_ptr<cmMeshModel> grown;
    try {
        grown = std::make_unique<cmMeshModel>(static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows),
                                              static_cast<float>(columns) * cellX, static_cast<float>(rows) * cellY);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (grown->IsEmpty()) return nullptr;
    grown->FillAndInvalidate(fill);
    for (std::int32_t r = 0; r < relief.GetRows(); ++r)
        for (std::int32_t c = 0; c < relief.GetColumns(); ++c) grown->SetHeight(c + cells, r + cells, relief.GetHeight(c, r));
    grown->SetOrigin(relief.GetOriginX() - static_cast<float>(cells) * cellX,
                     relief.GetOriginY() - static_cast<float>(cells) * cellY, relief.GetOriginZ());
    return grown;
}

}  // namespace

std::unique_ptr<mcCompositeToolpath> ZLevelRoughing(const cmMeshModel& relief, const vdContourGroup* boundary,
                                                    const triMachiningJob& job) {
    if (!boundary || boundary->IsEmpty() || !job.tool || job.box.IsInvalid()) return nullptr;
    const double top = job.box.MaxZ;
    const double bottom = job.box.MinZ + kBottomClearance;
    std::unique_ptr<cmMeshModel> offsetModel;
    const cmMeshModel* model = &relief;
    // The cells of `model` that are the relief's own (the covered test reads only them).
    std::int32_t border = 0;
    if (job.allowance > 0.0) {
        // The allowance reaches past the relief's last cells: the offset is made on
        // a copy grown by it, whose new cells lie below every level by more than
        // the allowance, so that only the relief's own cells raise them.
        const double cell = std::min(relief.GetCellX(), relief.GetCellY());
        const double cells = std::ceil(job.allowance / cell) + 1;
        const auto fill = static_cast<float>(bottom - relief.GetOriginZ() - 2 * job.allowance - 1.0);
        std::unique_ptr<cmMeshModel> grown;
        if (cell > 0.0 && cells <= kMaxAllowanceBorder && std::isfinite(fill))
            grown = WithBorder(relief, static_cast<std::int32_t>(cells), fill);
        if (grown) border = static_cast<std::int32_t>(cells);
        offsetModel = (grown ? *grown : relief).CreateBallOffset(job.allowance, job.progress);
        if (!offsetModel) return nullptr;
        model = offsetModel.get();
    }
    const double D = job.stepdown;
    const int levels = CountRoughingLevels(top, bottom, D);
    if (levels < 0) return nullptr;
    const double first = top - D;
    const int n = std::max(1, static_cast<int>(std::fabs(bottom - first) / D + 0.5));
    const bool pocket = job.strategy == static_cast<int>(triRoughingStrategy::Pocket);
    // Both strategies grow the islands rather than bring a level's area in: an
    // area of many islands touching at the cells' corners does not survive an
    // inward offset whole. The pocket, which keeps less than R from the area's
    // edge, grows them by what it lacks of R and the sampling margin (bringing
    // the whole area in makes its diagram clear the islands); raster levels cut
    // the area their tool's centre may cover: the boundary brought in by R and
    // the margin, less the islands grown by as much.
    const double margin = IslandSamplingMargin(*model);
    const double rasterKeep = job.radius + margin + kRadiusPadding;
    const double islandGrowth = pocket ? PocketIslandGrowth(job) + margin : rasterKeep;
    std::unique_ptr<vdContourGroup> centreBoundary;
    if (!pocket) {
        centreBoundary = Offset(*boundary, -rasterKeep, 0.0, 1, true);
        if (!centreBoundary || centreBoundary->IsEmpty()) return nullptr;
    }
    const vdContourGroup& levelBoundary = pocket ? *boundary : *centreBoundary;

    auto composite = std::make_unique<mcCompositeToolpath>(job.name, job.tool->Clone(job.inMM), job.posData, nullptr);
    const float originZ = model->GetOriginZ();
    for (int k = 1; k <= levels; ++k) {
        const double w = top - k * D;
        if (job.progress && n > 1) {
            job.progress->SetPercent(50 + static_cast<int>(static_cast<double>(k) / n * 50));
            if (job.progress->IsCancelled()) return nullptr;
        }
        // Every cell of the relief at or above the level: nothing is left to clear
        // below it.
        bool covered = true;
        for (std::int32_t r = border; covered && r < model->GetRows() - border; ++r) {
            const float* row = model->GetHeights() + static_cast<std::size_t>(r) * model->GetColumns();
            covered = std::all_of(row + border, row + model->GetColumns() - border, [&](float h) {
                return cmHasData(h) && static_cast<double>(originZ) + h >= w;
            });
        }
        if (covered) break;
        std::unique_ptr<vdContourGroup> area;
        try {
            area = RoughingLevelArea(levelBoundary, *model, w, job.inMM, islandGrowth);
        } catch (const std::runtime_error&) {
            ShowMessageBox(kClipError, 0x80);
            return nullptr;
        }
        if (!area || area->IsEmpty()) break;
        std::unique_ptr<mcContourGroupToolpath> level =
            pocket ? PocketLevel(*area, w, job)
                   : RasterLevel(*area, w, job.strategy == static_cast<int>(triRoughingStrategy::RasterY) ? 90.0 : 0.0,
                                  job);
        if (!level) {
            if (Cancelled(job.progress)) return nullptr;
            break;
        }
        std::unique_ptr<mcToolpath> child = std::move(level);
        if (!composite->AddToolpath(child)) break;
    }
    if (composite->HasNoChildren()) return nullptr;
    return composite;
}

std::unique_ptr<vdContourGroup> BoundaryAtLevel(const cmMeshModel& model, double level) {
    const int columns = model.GetColumns(), rows = model.GetRows();
    if (model.IsEmpty() || !std::isfinite(level)) return nullptr;
    imgIndexedImage image(columns, rows, nullptr, 0);
    if (!image.IsUsable()) return nullptr;
    const double originZ = model.GetOriginZ();
    int above = 0;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* row = image.Row(r);
        for (int c = 0; c < columns; ++c) {
            const float h = model.GetHeight(c, r);
            const bool standing = !cmHasData(h) || originZ + h > level;
            row[c] = standing ? 1 : 0;
            above += standing ? 1 : 0;
        }
    }
    if (above < kMinIslandCells) return nullptr;
    std::unique_ptr<ImageBoundaryList> outlines =
        ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, kMinIslandArea, nullptr);
    const double cellX = model.GetCellX(), cellY = model.GetCellY();
    const double x0 = model.GetOriginX(), y0 = model.GetOriginY();
    // Each cell's square is centred on the point its height stands at (the
    // grid's corners), not laid beside it.
    auto world = [&](const imgBoundaryPoint& q) {
        return gePoint2{x0 + (q.x - 0.5) * cellX, y0 + (q.y - 0.5) * cellY};
    };
    auto group = std::make_unique<vdContourGroup>(true);
    // The tracer walks no outline round a cell that stands alone (no neighbour
    // across an edge stands above the level): its square goes in as it is.
    auto standing = [&](int c, int r) { return c >= 0 && c < columns && r >= 0 && r < rows && image.Row(r)[c] == 1; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (!standing(c, r) || standing(c - 1, r) || standing(c + 1, r) || standing(c, r - 1) || standing(c, r + 1))
                continue;
            auto square = std::make_unique<vdContour>(-1, GetStreamTolerance());
            square->AppendPoint(world({c, r}));
            square->LineTo(world({c + 1, r}));
            square->LineTo(world({c + 1, r + 1}));
            square->LineTo(world({c, r + 1}));
            square->LineTo(world({c, r}));
            group->AddTail(std::move(square));
        }
    const ImageBoundaryList none;
    for (const auto& outline : outlines ? *outlines : none) {
        const std::vector<imgBoundaryPoint>& p = outline->points;
        if (p.size() < 4) continue;
        auto contour = std::make_unique<vdContour>(-1, GetStreamTolerance());
        // Only the corners where the unit steps turn: the straight runs between
        // them add nothing but vertices for the clipper.
        const std::size_t n = p.size();
        bool started = false;
        for (std::size_t i = 0; i < n; ++i) {
            const imgBoundaryPoint& a = p[(i + n - 1) % n];
            const imgBoundaryPoint& b = p[i];
            const imgBoundaryPoint& c = p[(i + 1) % n];
            if ((b.x - a.x) == (c.x - b.x) && (b.y - a.y) == (c.y - b.y)) continue;
            if (!started) {
                started = contour->AppendPoint(world(b));
            } else {
                contour->LineTo(world(b));
            }
        }
        if (!started || contour->Count() < 2) continue;
        if (!contour->IsClosed()) contour->LineTo(contour->StartPoint2D());
        if (contour->Area() <= 0.0) continue;
        group->AddTail(std::move(contour));
    }
    if (group->IsEmpty()) return nullptr;
    return group;
}

std::unique_ptr<mcContourGroupToolpath> RasterLevel(const vdContourGroup& centreArea, double level, double angle,
                                                     const triMachiningJob& job) {
    std::unique_ptr<vdContourGroup> outline = centreArea.Clone();
    if (!outline || outline->IsEmpty()) return nullptr;
    std::unique_ptr<vdContourGroup> passes =
        vrRasterPassBuilder(outline.get(), false, 10 * job.tolerance).CreateRasterPassContours(job.stepover, angle);
    const gePoint3 home = HomeOf(job.posData);
    if (passes) OrderContours(*passes, home);
    OrderContours(*outline, home);
    auto group = std::make_unique<vdContourGroup>(true);
    switch (static_cast<triRoughingOrder>(job.order)) {
        case triRoughingOrder::PassesFirst:
            if (passes) group->AppendGroup(std::move(passes));
            group->AppendGroup(std::move(outline));
            break;
        case triRoughingOrder::PassesOnly:
            if (passes) group->AppendGroup(std::move(passes));
            break;
        default:
            group->AppendGroup(std::move(outline));
            if (passes) group->AppendGroup(std::move(passes));
            break;
    }
    if (group->IsEmpty()) return nullptr;
    group->OffsetInZ(level);
    auto toolpath = std::make_unique<mcContourGroupToolpath>(job.name, job.tool->Clone(job.inMM), OneDepth(job),
                                                             true, true, job.posData, mcRampingData(), group.get(),
                                                             nullptr);
    if (toolpath->IsEmpty()) return nullptr;
    return toolpath;
}

std::unique_ptr<mcContourGroupToolpath> PocketLevel(const vdContourGroup& area, double level,
                                                    const triMachiningJob& job) {
    std::unique_ptr<vdContourGroup> copy = area.Clone();
    vdVoronoiDiagram diagram;
    diagram.ComputeVoronoiDiagramForContours(copy.get(), job.inMM, true, false, nullptr);
    if (diagram.failed) {
        diagram.DestroyVoronoiDiagram();
        return nullptr;
    }
    mcPocketParameterData settings;
    settings.ToolpathName = job.name;
    settings.StartDepth = GetAppMaterialBlock().GetDepthBelowSurface(level) - job.stepdown / 2;
    settings.CutDepth = job.stepdown / 2;
    settings.Tolerance = job.tolerance;
    mcSequencingData sequencing;
    sequencing.SetDefaults(4);
    std::unique_ptr<mcContourGroupToolpath> toolpath = CalculatePocketToolpath(
        &diagram, job.tool, nullptr, settings, mcRampingData(), sequencing, job.posData, nullptr, nullptr);
    diagram.DestroyVoronoiDiagram();
    if (toolpath && toolpath->IsEmpty()) return nullptr;
    return toolpath;
}

// ---- finishing --------------------------------------------------------------------------

std::unique_ptr<vdContourGroup> RasterLines(const geBox2& box, double stepover, double angle, bool zigzag,
                                            bool inMM) {
    if (box.IsInvalid() || !(stepover > 0.0) || !std::isfinite(stepover) || !std::isfinite(angle)) return nullptr;
    const double width = box.MaxX - box.MinX, height = box.MaxY - box.MinY;
    if (!std::isfinite(width) || !std::isfinite(height) || std::max(width, height) < stepover) return nullptr;
    const gePoint2 c{(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2};
    const double rho = kRhoMargin * std::hypot(c.x - box.MinX, c.y - box.MinY);
    const double count = std::floor(2 * rho / stepover) + 1;
    if (count > kMaxRasterLines) return nullptr;
    const double a = angle * M_PI / 180.0;
    const geVector2 d{std::cos(a), std::sin(a)};
    const geVector2 n{-d.y, d.x};
    const double tolerance = inMM ? kLineToleranceMM : kLineToleranceMM * kInchPerMM;
    auto group = std::make_unique<vdContourGroup>(true);
    const gePoint2 start{c.x - rho * n.x - rho * d.x, c.y - rho * n.y - rho * d.y};
    for (int i = 0; i < static_cast<int>(count); ++i) {
        const gePoint2 p{start.x + i * stepover * n.x, start.y + i * stepover * n.y};
        const gePoint2 q{p.x + 2 * rho * d.x, p.y + 2 * rho * d.y};
        auto line = std::make_unique<vdContour>(-1, tolerance);
        if (zigzag && i % 2 == 1)
            line->AppendLine(q, p);
        else
            line->AppendLine(p, q);
        group->AddTail(std::move(line));
    }
    return group;
}

std::unique_ptr<vdContourGroup> DepthPasses(const vdContourGroup& passes, double stepdown, double depth,
                                            double tolerance, const geBox3& box) {
    auto result = std::make_unique<vdContourGroup>(true);
    if (stepdown > 0.0 && std::isfinite(stepdown) && std::isfinite(depth) && stepdown < depth && !box.IsInvalid() &&
        depth / stepdown <= kMaxRoughingLevels) {
        for (int k = 1; k * stepdown < depth; ++k) {
            const double limit = box.MaxZ - k * stepdown;
            for (auto pos = passes.GetHeadPosition(); pos;)
                if (const vdContour* c = vdContourGroup::GetNext(pos); c && !c->IsEmpty())
                    result->AddTail(ClipAbove(*c, limit, tolerance));
        }
    }
    result->AppendGroup(passes.Clone());
    return result;
}

std::unique_ptr<mcContourGroupToolpath> RasterFinish(cmMeshModel& relief, const vdContourGroup* boundary,
                                                     const triMachiningJob& job) {
    if (!job.tool || job.box.IsInvalid()) return nullptr;
    std::unique_ptr<vdContourGroup> passes;
    if (boundary && !boundary->IsEmpty()) {
        passes = vrRasterPassBuilder(boundary, false, 10 * job.tolerance)
                     .CreateRasterPassContours(job.stepover, job.angle);
        if (job.progress) job.progress->SetPercent(5);
    } else {
        geBox2 box;
        relief.GetBoundingBox2D(box);
        passes = RasterLines(box, job.stepover, job.angle, true, job.inMM);
    }
    if (!passes) return nullptr;

    const std::unique_ptr<mcTool> grown = job.tool->CreateOffsetTool(job.allowance, job.inMM);
    if (!grown || !grown->HasProfile()) return nullptr;
    mcDropCutter sampler;
    SetupDropCutter(sampler, grown.get(), &relief, true, false, 0.0f, job.inMM, job.progress);
    if (!sampler.Tool) return nullptr;
    // The projection lays the grown tool's tip on the relief (the grid's Z origin
    // included); the real tool's tip stands the allowance above it.
    std::unique_ptr<vdContourGroup> projected =
        sampler.ProjectContourGroup(passes.get(), true, job.tolerance, static_cast<float>(job.clearanceHeight),
                                    static_cast<float>(job.allowance), static_cast<float>(job.box.MinZ));
    ReleaseDropCutter(sampler);
    if (!projected) return nullptr;

    double minZ = 0.0, maxZ = 0.0;
    if (!projected->GetZRange(minZ, maxZ)) return nullptr;
    const double depth = job.box.MaxZ - minZ;
    if (depth > kDepthPassFactor * job.stepdown)
        projected = DepthPasses(*projected, job.stepdown, depth, 0.1 * job.tolerance, job.box);

    auto toolpath = std::make_unique<mcContourGroupToolpath>(job.name, job.tool->Clone(job.inMM), OneDepth(job),
                                                             true, false, job.posData, mcRampingData(),
                                                             projected.get(), nullptr);
    if (toolpath->IsEmpty()) return nullptr;
    toolpath->SetDouble("_3dToolpathTolerance", job.tolerance);
    return toolpath;
}
