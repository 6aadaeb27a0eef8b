#include "mcTapercutCalculation.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <vector>

#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcOperationParameterData.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcRampingData.h"
#include "mcSequencingData.h"
#include "mcTapercutLevelPlanner.h"
#include "mcTool.h"
#include "mcToolpathDepths.h"
#include "mcToolpathOrderer.h"
#include "mcToolpathPosData.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourGroupSorter.h"
#include "vdContourTree.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"
#include "veEntityGroup.h"
#include "vrVoronoiEngine.h"

namespace {

constexpr int kCutConventional = 1;
constexpr std::int32_t kSequenceGivenOrder = 10;  // carve the groups as given, one diagram each
// No tool record asks for more remainder passes than this; more means a damaged stepover.
constexpr int kMaxRemainderPasses = ToolProfilePassSchedule::kMaxSidePasses;
// The carving's own chords lie within a quarter of the tolerance of the true
// depth; joining them into longer lines may move a point by this share of the
// tolerance in 3D, which a V-bit turns into as much again sideways (times up to
// 1.4 for 90 degrees): together still within the tolerance of the outline.
constexpr double kCarvingJoinShareOfTolerance = 0.25;
// The flat a pointed tool is given for the clamp of its floor passes: next to
// nothing, so that the medial path runs wherever the next ring would not.
constexpr double kPointedFlatOfStepover = 1e-6;

using GroupPtr = std::unique_ptr<vdContourGroup>;

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool Cancelled(vdProgress* progress, vdVoronoiDiagram& diagram) {
    return (progress != nullptr && progress->IsCancelled()) || diagram.Engine().IsAborted();
}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// What one level asks for (TapercutLevelPlanner::GetLevel).
struct Level {
    double height = 0, offset = 0, stepover = 0, remainder = 0, spare = 0;
    int passes = 0;
    bool last = false;
};

// Everything BuildTapercutLevels hands its phases.
struct LevelBuild {
    vdVoronoiDiagram& diagram;
    const mcTapercutParameterData& record;
    const mcSequencingData& sequencing;
    const mcToolpathPosData& posData;
    const mcTool& carvingTool;
    const mcTool* clearanceTool;
    vdProgress* progress;
    bool reverse;
};

enum class Step { Made, Skip, Cancel };

void SortPasses(vdContourGroup& g, const LevelBuild& b, double stepover, bool& cancelled) {
    vdContourGroupSorter sorter;
    if (!sorter.Sort(&g, false, b.sequencing, b.record.Tolerance, stepover, b.progress) &&
        Cancelled(b.progress, b.diagram))
        cancelled = true;
}

GroupPtr TolerancedOrSelf(GroupPtr g, double tolerance) {
    if (GroupPtr copy = g->CreateTolerancedCopy(tolerance)) return copy;
    return g;
}

// The tool's offset at the level's distance: on the last level the carving
// itself (medial paths where the shape is narrower, heights through the tool's
// profile), on the others the boundary of the level at its height.
Step ToolOffset(const LevelBuild& b, const Level& level, GroupPtr& out) {
    vdOffsetCreator creator(b.posData.InMM, b.record.Tolerance);
    GroupPtr g = creator.CreateToolOffsets(level.offset, level.last, b.diagram, &b.carvingTool);
    if (!g || g->IsEmpty()) return Cancelled(b.progress, b.diagram) ? Step::Cancel : Step::Skip;
    OrderContourListForMachining(*g, b.sequencing, gePoint3{0, 0, 0});
    if (level.last)
        g = TolerancedOrSelf(std::move(g), kCarvingJoinShareOfTolerance * b.record.Tolerance);
    else
        g->SetZHeight(-level.height);
    if (b.reverse) g->Reverse();
    out = std::move(g);
    return Step::Made;
}

Step OffsetPasses(const LevelBuild& b, const Level& level, bool hasToolOffset, GroupPtr& out) {
    if (level.passes < 1) return Step::Made;
    // The clearance tool clears this level's middle only where the planner gave
    // it a reach (the remainder distance); a shape too narrow for it is the
    // carving tool's alone, floor and all.
    const bool cleared = b.clearanceTool != nullptr && level.remainder > 0.0;
    double flatRadius = b.carvingTool.GetFlatRadius(b.posData.InMM);
    if (cleared) {
        flatRadius = b.clearanceTool->GetFlatRadius(b.posData.InMM);
        if (!(flatRadius > 0.0)) flatRadius = b.clearanceTool->GetRadius(b.posData.InMM);
    }
    // Where the rings close in the middle, the passes follow the medial path of
    // what is left (the clamp of the reduced stepover); a pointed tool needs it
    // most, its flat reaching nothing beside the ring it cuts.
    if (!(flatRadius > 0.0)) flatRadius = kPointedFlatOfStepover * level.stepover;
    const double first = level.offset + (level.last ? level.stepover : 0.0);
    vdOffsetCreator creator(b.posData.InMM, b.record.Tolerance);
    GroupPtr g = creator.CreateOffsets(first, level.stepover, level.height, level.passes, flatRadius,
                                       hasToolOffset && !cleared, true, b.diagram);
    if (Cancelled(b.progress, b.diagram)) return Step::Cancel;
    if (!g || g->IsEmpty()) return Step::Made;
    if (b.reverse) g->Reverse();
    bool cancelled = false;
    SortPasses(*g, b, level.stepover, cancelled);
    if (cancelled) return Step::Cancel;
    out = TolerancedOrSelf(std::move(g), b.record.Tolerance);
    return Step::Made;
}

// Between the offset passes and the distance the clearance tool's passes reach:
// single offsets kept where the clearance tool cannot go (corners, channels
// narrower than it).
Step RemainderPasses(const LevelBuild& b, const Level& level, GroupPtr& out) {
    const double limit = level.remainder;
    if (!(limit > 0.0) || !(level.stepover >= b.record.Tolerance)) return Step::Made;
    const double start = level.offset + level.passes * level.stepover + (level.last ? level.stepover : 0.0);
    if ((limit - start) / level.stepover > kMaxRemainderPasses) return Step::Made;
    auto collected = std::make_unique<vdContourGroup>(true);
    double n = limit - start;
    for (int k = 0;; ++k, n += level.stepover) {
        const double o = start + k * level.stepover;
        if (!(o < limit)) break;
        vdOffsetCreator creator(b.posData.InMM, b.record.Tolerance);
        GroupPtr g = creator.CreateSingleOffset(o, o, limit, level.height, b.diagram);
        if (Cancelled(b.progress, b.diagram)) return Step::Cancel;
        if (!g) break;
        g->DropDegenerateContours();
        g->AdjustContours(n);
        if (g->IsEmpty()) continue;
        collected->AppendGroup(TolerancedOrSelf(std::move(g), b.record.Tolerance));
    }
    // Rings beside a corner lie further apart along its bisector than their
    // stepover (1.4 times at a right angle): the medial paths between the level's
    // offset and the clearance tool's reach clear the corners and channels between.
    {
        vdOffsetCreator creator(b.posData.InMM, b.record.Tolerance);
        GroupPtr g = creator.CreateMedialBand(level.offset, limit, level.height, b.diagram);
        if (Cancelled(b.progress, b.diagram)) return Step::Cancel;
        if (g) {
            g->DropDegenerateContours();
            if (!g->IsEmpty()) collected->AppendGroup(TolerancedOrSelf(std::move(g), b.record.Tolerance));
        }
    }
    if (collected->IsEmpty()) return Step::Made;
    bool ignored = false;  // a failed sort keeps the order the offsets came in
    SortPasses(*collected, b, level.stepover, ignored);
    out = std::move(collected);
    return Step::Made;
}

// The last-level mark makes the tool offset carve (medial paths, profile heights);
// a pocket's inlay levels and a round tool with no angle only clear.
bool CarvesOnLastLevel(const mcTool& tool, bool pocketMode) {
    if (pocketMode) return false;
    return !(tool.GetToolAngle() == 0.0 && tool.GetType() != mcToolType::BALL_NOSE);  // exact: no angle stored
}

bool AppendClone(vdContourGroup& preview, const vdContourGroup* g) {
    if (g == nullptr) return true;
    GroupPtr copy = g->Clone();
    if (!copy) return false;
    preview.AppendGroup(std::move(copy));
    return true;
}

}  // namespace

void DeleteContourGroups(std::vector<std::unique_ptr<vdContourGroup>>& groups) { groups.clear(); }

std::unique_ptr<mcContourGroupToolpath> MakeTapercutPassToolpath(const vdContourGroup& group, const std::string& name,
                                                                 const mcTapercutParameterData& record,
                                                                 const mcRampingData& ramp,
                                                                 const mcToolpathPosData& posData, const mcTool& tool) {
    if (group.IsEmpty() || !std::isfinite(record.StartDepth)) return nullptr;
    mcToolpathDepths depths;
    depths.Depths.push_back(0.0);  // the contours bring their own heights
    if (std::fabs(record.StartDepth) > 0.0) depths.StartDepth = std::fabs(record.StartDepth);
    std::unique_ptr<mcTool> clone = tool.Clone(tool.Data.InMM);
    if (!clone) return nullptr;
    return std::make_unique<mcContourGroupToolpath>(name, std::move(clone), depths, true, false, posData, ramp, &group,
                                                    nullptr);
}

std::unique_ptr<mcContourGroupToolpath> BuildTapercutLevels(
    vdVoronoiDiagram& diagram, const mcTapercutParameterData& record, const mcRampingData& ramp,
    const mcSequencingData& sequencing, const mcToolpathPosData& posData, const mcTool& carvingTool,
    const mcTool* clearanceTool, vdProgress* progress, std::unique_ptr<vdContourGroup>* preview, bool pocketMode,
    bool reverse, const std::string& name) {
    if (diagram.failed) return nullptr;
    if (!AllFinite({record.FlatDepth, record.Tolerance, record.StartDepth}) || !(record.Tolerance > 0.0))
        return nullptr;
    if (preview != nullptr && !*preview) *preview = std::make_unique<vdContourGroup>(true);

    TapercutLevelPlanner planner;
    if (!planner.Init(&diagram, record.DoFlatBottom ? std::max(record.FlatDepth, 0.0) : 0.0, &carvingTool,
                      clearanceTool))
        return nullptr;
    const LevelBuild b{diagram, record, sequencing, posData, carvingTool, clearanceTool, progress, reverse};
    const bool carves = CarvesOnLastLevel(carvingTool, pocketMode);

    // One element per level kept, null where a level has none of a kind.
    std::vector<GroupPtr> toolOffsets, offsetPasses, remainderPasses;
    for (int i = 0; i < planner.GetLevelCount(); ++i) {
        Level level;
        if (!planner.GetLevel(i, level.height, level.offset, level.stepover, level.passes, level.remainder,
                              level.spare, level.last))
            return nullptr;
        level.last = level.last && carves;
        GroupPtr toolOffset, passes, remainder;
        const bool wantsToolOffset = level.last || level.passes < 1;
        if (wantsToolOffset) {
            const Step s = ToolOffset(b, level, toolOffset);
            if (s == Step::Cancel) return nullptr;  // the arrays free their groups
            if (s == Step::Skip) continue;
        }
        if (OffsetPasses(b, level, wantsToolOffset, passes) == Step::Cancel) return nullptr;
        if (RemainderPasses(b, level, remainder) == Step::Cancel) return nullptr;
        toolOffsets.push_back(std::move(toolOffset));
        offsetPasses.push_back(std::move(passes));
        remainderPasses.push_back(std::move(remainder));
    }

    // Joining: per level, the side passes, then the offset, then the remainders.
    auto result = std::make_unique<vdContourGroup>(true);
    for (std::size_t i = 0; i < toolOffsets.size(); ++i) {
        const bool lastRecorded = i + 1 == toolOffsets.size();
        auto levelGroup = std::make_unique<vdContourGroup>(true);
        for (GroupPtr* g : {&offsetPasses[i], &toolOffsets[i], &remainderPasses[i]}) {
            if (!*g) continue;
            if (preview != nullptr && lastRecorded && !AppendClone(**preview, g->get())) return nullptr;
            levelGroup->AppendGroup(std::move(*g));
        }
        if (!levelGroup->IsEmpty()) result->AppendGroup(std::move(levelGroup));
    }
    if (result->IsEmpty()) return nullptr;
    return MakeTapercutPassToolpath(*result, name, record, ramp, posData, carvingTool);
}

namespace {

// The composites and what both of their children read, per CalculateTapercutToolpath.
struct Calculation {
    const mcTapercutJob& job;
    mcTapercutResult& result;
    mcRampingData clearanceRamp;
    mcPocketParameterData clearanceSettings;
    const mcTool* levelClearanceTool = nullptr;  // withheld unless a clearance toolpath is made
};

mcRampingData ClearanceRamp(const mcPocketParameterData& s) {
    mcRampingData ramp;
    if (s.DoRamping && s.RampDistance > 0.0) {
        ramp.DoRamping = true;
        ramp.RampType = RAMP_ZIG_ZAG;
        ramp.RampConstraint = CONSTRAIN_DISTANCE;
        ramp.RampDistance = s.RampDistance;
    }
    return ramp;
}

std::unique_ptr<mcCompositeToolpath> MakeComposite(const std::string& name, const mcTool& tool,
                                                   const mcTapercutJob& job) {
    std::unique_ptr<mcTool> clone = tool.Clone(tool.Data.InMM);
    if (!clone) return nullptr;
    auto composite = std::make_unique<mcCompositeToolpath>(name, std::move(clone), *job.posData,
                                                           job.selection ? job.selection->Clone() : nullptr);
    if (job.selectionFlag) composite->SetCalcFlag(1);
    return composite;
}

bool BuildComposites(Calculation& c) {
    const mcTapercutJob& job = c.job;
    const mcTapercutParameterData& rec = *job.record;
    c.result.carving = MakeComposite(job.name, *job.carvingTool, job);
    if (!c.result.carving) return false;
    c.result.clearanceAsked = rec.DoFlatBottom && job.clearanceTool != nullptr && rec.FlatDepth > 0.0;
    if (!c.result.clearanceAsked) return true;
    const mcTool& tool = *job.clearanceTool;
    const bool inMM = job.posData->InMM;
    const double atFlat = tool.GetRadiusAtHeight(static_cast<float>(rec.FlatDepth), inMM);
    c.result.clearancePreviewWidth = 2.0 * std::min(atFlat, static_cast<double>(tool.GetRadius(inMM)));
    c.result.clearance = MakeComposite(job.name + job.clearanceSuffix, tool, job);
    if (!c.result.clearance) return false;
    c.levelClearanceTool = job.clearanceTool;
    // The clearance cuts the flat bottom the carving levels were planned for.
    c.clearanceSettings.CutDepth = rec.FlatDepth;
    c.clearanceSettings.StartDepth = rec.StartDepth;
    c.clearanceSettings.ToolpathName = job.name + job.clearanceSuffix;
    return true;
}

// One diagram's children: the carving levels and, with a clearance composite, the
// two-tool pocket. False after a cancel.
bool CarveDiagram(Calculation& c, vdVoronoiDiagram& diagram) {
    const mcTapercutJob& job = c.job;
    const bool reverse = job.clearanceRecord->CutDirection == kCutConventional;
    const mcRampingData carvingRamp;
    std::unique_ptr<vdContourGroup>* carvingPreview = job.previews ? &c.result.carvingPreview : nullptr;
    std::unique_ptr<mcToolpath> child =
        BuildTapercutLevels(diagram, *job.record, carvingRamp, *job.sequencing, *job.posData, *job.carvingTool,
                            c.levelClearanceTool, job.progress, carvingPreview, job.pocketMode, reverse, job.name);
    if (child)
        c.result.carving->AddToolpath(child);
    else if (Cancelled(job.progress, diagram))
        return false;
    if (!c.result.clearance) return true;
    std::unique_ptr<vdContourGroup>* clearPreview = job.previews ? &c.result.clearancePreview : nullptr;
    std::unique_ptr<mcToolpath> clear =
        CalculatePocketToolpath(&diagram, job.clearanceTool, job.carvingTool, c.clearanceSettings, c.clearanceRamp,
                                *job.sequencing, *job.posData, clearPreview, nullptr);
    if (clear)
        c.result.clearance->AddToolpath(clear);
    else if (Cancelled(job.progress, diagram))
        return false;
    return true;
}

// Builds a diagram of `group`, carves it and releases it. Outcome Built on success.
mcTapercutOutcome CarveGroup(Calculation& c, vdContourGroup* group, vdProgress* progress) {
    const bool inMM = c.job.posData->InMM;
    vdVoronoiDiagram diagram;
    const double t0 = ProcessorSeconds();
    // The nesting orients the group for the diagram, which would otherwise nest
    // it again; a failed nesting is left to the diagram to report. Where
    // outlines cross, the diagram carves the simple outlines of their region.
    {
        vdContourTree tree(group, false, true, true, vdVoronoiDiagram::NestingTolerance(inMM), progress);
        diagram.SetInputOriented(!tree.BuildFailed());
    }
    diagram.ComputeVoronoiDiagramForContours(group, inMM, c.job.record->PreserveArcs, false, progress);
    c.result.diagramSeconds += ProcessorSeconds() - t0;
    ++c.result.diagramCount;
    if (diagram.failed) return Cancelled(c.job.progress, diagram) ? mcTapercutOutcome::Cancelled
                                                                  : mcTapercutOutcome::Failed;
    const bool carved = CarveDiagram(c, diagram);
    diagram.DestroyVoronoiDiagram();
    return carved ? mcTapercutOutcome::Built : mcTapercutOutcome::Cancelled;
}

// Records and tool records come from files and scripts: a value that is not a
// finite number would shape the levels (a stepover of NaN, an infinite depth).
bool UsableTool(const mcTool* t) {
    return t == nullptr || AllFinite({t->Data.ToolDia, t->Data.Stepdown, t->Data.Stepover, t->Data.ClearStepover,
                                      static_cast<double>(t->Radius)});
}

bool UsableJob(const mcTapercutJob& job) {
    const mcTapercutParameterData& r = *job.record;
    const mcPocketParameterData& p = *job.clearanceRecord;
    return AllFinite({r.FlatDepth, r.Tolerance, r.StartDepth, p.Tolerance, p.RampDistance}) && r.Tolerance > 0.0 &&
           UsableTool(job.carvingTool) && UsableTool(job.clearanceTool);
}

mcTapercutResult Discard(mcTapercutOutcome outcome) {
    mcTapercutResult r;
    r.outcome = outcome;
    return r;
}

}  // namespace

mcTapercutResult CalculateTapercutToolpath(const mcTapercutJob& job) {
    mcTapercutResult result;
    if (job.groups == nullptr || job.groups->Count() == 0 || job.carvingTool == nullptr || job.record == nullptr ||
        job.clearanceRecord == nullptr || job.sequencing == nullptr || job.posData == nullptr)
        return result;
    if (!UsableJob(job)) return Discard(mcTapercutOutcome::Failed);

    Calculation c{job, result, ClearanceRamp(*job.clearanceRecord), *job.clearanceRecord};
    if (!BuildComposites(c)) return Discard(mcTapercutOutcome::Failed);

    if (job.outerGroupCount > 1 || job.sequencing->HasSequenceType(kSequenceGivenOrder)) {
        job.groups->Sort();
        for (int i = 0; i < job.groups->Count(); ++i) {
            // The diagrams of single groups report no progress: the bar moves, and
            // hears a Cancel, once per group.
            if (job.progress != nullptr && !job.progress->SetPercent(100 * i / job.groups->Count()))
                return Discard(mcTapercutOutcome::Cancelled);
            const mcTapercutOutcome o = CarveGroup(c, job.groups->GetAt(i), nullptr);
            if (o != mcTapercutOutcome::Built) return Discard(o);
        }
        if (result.clearance) result.clearance->OptimiseOrder(*job.sequencing, false, false);
    } else {
        vdContourGroup* all = job.allContours != nullptr ? job.allContours : job.groups->GetAt(0);
        const mcTapercutOutcome o = CarveGroup(c, all, job.progress);
        if (o != mcTapercutOutcome::Built) return Discard(o);
    }

    if (result.carving->HasNoChildren()) {
        result.carving.reset();
        result.carvingPreview.reset();
    }
    if (result.clearance && result.clearance->HasNoChildren()) {
        result.clearance.reset();
        result.clearancePreview.reset();
    }
    result.outcome = result.carving ? mcTapercutOutcome::Built : mcTapercutOutcome::Nothing;
    if (!result.carving) result.clearance.reset();
    return result;
}
