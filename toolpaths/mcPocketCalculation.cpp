/*
 * Turns a pocket's boundary diagram, tools and settings into one contour-group toolpath, and works
 * out the depth and side-offset schedule for finishing a shape with two tools.
 * CalculatePocketToolpath rejects unusable input and picks one of three builders: offset, raster
 * or two-tool. The offset and raster builders make flat passes and pair them with a list of depths
 * from CalculatePocketDepths. The two-tool builder instead asks a ToolProfilePassSchedule for each
 * level's depth, offset and stepover, and gathers the passes of all levels in one group. The
 * builders share the caller's offsetter, whose abort state ends the offset and two-tool walks with
 * null.
 */
#include "mcPocketCalculation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "mcContourGroupToolpath.h"
#include "mcPocketParameterData.h"
#include "mcRampingData.h"
#include "mcTool.h"
#include "mcToolpathDepths.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupSorter.h"
#include "vdOffsetCreator.h"
#include "vdVoronoiDiagram.h"
#include "vrRasterPassBuilder.h"
#include "vrVoronoiEngine.h"

namespace {
constexpr double kDiamondDragStepdown = 9999.99;  // a drag tool scribes in one pass
// Stepover that GetClearancePass hands back together with false, when there is no clearance tool
// or no depth.
constexpr double kNoClearanceStepover = 99999.99;
constexpr double kRasterToleranceFactor = 10.0;   // raster blocks need no finer tolerance than this
constexpr double kFlatStepoverShare = 0.8;        // a flat tool's reach past its profile, as a share of its stepover
constexpr double kDepthRestShare = 0.01;          // a last depth closer than 1 % of a step is merged
constexpr double kSideRestShare = 0.25;           // a side band under a quarter of a stepover needs no pass
// The CutDirection value that reverses the passes; with any other value they run as they were
// made.
constexpr int kCutConventional = 1;

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool IsDiamondDrag(const mcTool& tool) { return tool.GetType() == mcToolType::DIAMOND_DRAG; }

// Everything a pocket reads from its settings and tools is a number from a
// parameter list or a tool record: one that is not finite gives no toolpath.
bool UsableNumbers(const mcPocketParameterData& s, const mcTool& tool, const mcTool* second) {
    // The second tool may be null, which means a pocket cut with one tool, so the loop skips it
    // instead of failing.
    for (const mcTool* t : {&tool, second}) {
        if (t != nullptr && !AllFinite({t->Data.ToolDia, t->Data.Stepdown, t->Data.Stepover, t->Data.ClearStepover,
                                        static_cast<double>(t->Radius)}))
            return false;
    }
    return AllFinite({s.StartDepth, s.CutDepth, s.Tolerance, s.RasterAngle, s.RasterAllowance, s.EngravingStepover,
                      s.NoseConeDepth, s.Allowance});
}

// Offset passes have no pass limit: the walk stops when a pass gives nothing, so a
// stepover far below the tolerance would walk the diagram its safety limit of times.
bool UsableOffsetStepover(double stepover, double tolerance) {
    // The first test also turns away infinity, which would pass the two comparisons. With a
    // tolerance of 0.01, a stepover of 0.005 is refused and one of 0.01 is accepted.
    return std::isfinite(stepover) && stepover > 0.0 && stepover >= tolerance;
}

// The tool's radius at the cut depth, at most its radius (above the profile the
// table answers the no-data height).
double RadiusAtCutDepth(const mcTool& tool, double cutDepth, bool inMM) {
    // The sign of the depth is dropped, so a cut depth of -3 and one of 3 give the same radius.
    const double atDepth = tool.GetRadiusAtHeight(static_cast<float>(std::fabs(cutDepth)), inMM);
    return std::min(atDepth, static_cast<double>(tool.GetRadius(inMM)));
}

// An engraving stepover of 0 or less counts as not set and falls back to the tool's own. The
// result can still be 0, so the offset builder checks it with UsableOffsetStepover before walking
// the diagram.
double PassStepover(const mcTool& tool, const mcPocketParameterData& s, bool inMM) {
    if (s.DoEngraving && s.EngravingStepover > 0.0) return s.EngravingStepover;
    return tool.GetStepover(inMM);
}

// Asked after CreateOffsets, because a cancelled walk may still return passes, and these must not
// become a toolpath that covers only part of the pocket.
bool Cancelled(const vdVoronoiDiagram& offsetter) { return offsetter.Engine().IsAborted(); }

// The offsetter walks with the boundary it follows on its right (vdOffsetCreator.h),
// so every pass and profile ring as made has the pocket's inside, the waste, on
// its left, whether it runs inside the outline or around an island; conventional
// cutting reverses the passes and with them that side.
vdArcSide PassWasteSide(const mcPocketParameterData& s) {
    // This must stay in step with the reversals in PreparePasses and PocketRasterToolpath: if one
    // of them changed its condition alone, the toolpath would be told the wrong side for its
    // waste.
    return s.CutDirection == kCutConventional ? vdArcSide::Right : vdArcSide::Left;
}

// Cutting order, a lighter copy where lines stand for runs of spans, and the
// direction asked.
std::unique_ptr<vdContourGroup> PreparePasses(std::unique_ptr<vdContourGroup> passes, const mcPocketParameterData& s,
                                              const mcSequencingData& sequencing, double stepover) {
    vdContourGroupSorter sorter;
    sorter.Sort(passes.get(), false, sequencing, s.Tolerance, stepover, nullptr);  // false keeps the order
    // A null copy means the sorted passes are kept as they are. The reversal comes last so that it
    // acts on whichever group is returned.
    if (std::unique_ptr<vdContourGroup> copy = passes->CreateTolerancedCopy(s.Tolerance)) passes = std::move(copy);
    if (s.CutDirection == kCutConventional) passes->Reverse();
    return passes;
}

// Shared last step of the offset and raster builders. The toolpath gets its own clone of the tool,
// made in the tool's own units, so the caller's tool stays the caller's; if the clone fails there
// is no toolpath.
std::unique_ptr<mcContourGroupToolpath> MakeToolpath(const vdContourGroup& passes, const mcTool& tool,
                                                     const mcToolpathDepths& depths, const mcPocketParameterData& s,
                                                     const mcRampingData& ramp, const mcToolpathPosData& posData,
                                                     vdArcSide wasteSide) {
    std::unique_ptr<mcTool> clone = tool.Clone(tool.Data.InMM);
    if (!clone) return nullptr;
    return std::make_unique<mcContourGroupToolpath>(s.ToolpathName, std::move(clone), depths, true, true, posData,
                                                    ramp, &passes, nullptr, wasteSide);
}

// Makes a single ring set at one distance from the boundary. An empty result becomes null, so
// callers need only one test for "the tool does not fit". The height is set to 0 because the
// levels come from the depth list, not from the contours.
std::unique_ptr<vdContourGroup> ToolOffsetAtZeroHeight(vdVoronoiDiagram& offsetter, double tolerance,
                                                       double distance) {
    vdOffsetCreator creator(offsetter.inMM, tolerance);
    std::unique_ptr<vdContourGroup> g = creator.CreateToolOffsets(distance, false, offsetter, nullptr);
    if (g && g->IsEmpty()) g.reset();
    if (g) g->SetZHeight(0.0);
    return g;
}

std::unique_ptr<mcContourGroupToolpath> PocketOffsetToolpath(vdVoronoiDiagram& offsetter, const mcTool& tool,
                                                             const mcPocketParameterData& s, const mcRampingData& ramp,
                                                             const mcSequencingData& sequencing,
                                                             const mcToolpathPosData& posData,
                                                             std::unique_ptr<vdContourGroup>* copyGroup,
                                                             const cmMeshModel* model) {
    const bool inMM = posData.InMM;
    // Engraving starts on the boundary itself. Otherwise the first pass lies inside by the tool's
    // radius at the cut depth, so a tapered tool that is 2 wide in radius at that depth starts 2
    // from the edge, even if its full radius is 5.
    const double start = s.DoEngraving ? 0.0 : RadiusAtCutDepth(tool, s.CutDepth, inMM);
    const double stepover = PassStepover(tool, s, inMM);
    if (!UsableOffsetStepover(stepover, s.Tolerance)) return nullptr;
    // The limit for the innermost pass is what the tool's flat can cover. A tool with no flat uses
    // its full radius instead, except a diamond drag, which keeps 0.
    double lastLimit = tool.GetFlatRadius(inMM);
    if (lastLimit <= 0.0 && !IsDiamondDrag(tool)) lastLimit = tool.GetRadius(inMM);

    mcToolpathDepths depths;
    // The depths are worked out before the offset walk, so a stepdown that cannot be used ends the
    // call without walking the diagram.
    if (!CalculatePocketDepths(depths, s, s.CutDepth, &tool, inMM) || depths.Depths.empty()) return nullptr;

    vdOffsetCreator creator(offsetter.inMM, s.Tolerance);
    std::unique_ptr<vdContourGroup> passes =
        creator.CreateOffsets(start, stepover, 0.0, 0, lastLimit, false, true, offsetter);
    if (Cancelled(offsetter) || !passes || passes->IsEmpty()) return nullptr;
    passes = PreparePasses(std::move(passes), s, sequencing, stepover);
    // The copy is taken before the projection below, so the caller receives the flat passes even
    // when a model is given.
    AppendContourGroupCopy(passes.get(), copyGroup, false);
    std::unique_ptr<vdContourGroup> projected;
    if (model != nullptr) projected = ProjectGroupOntoModel(passes.get(), model, posData);
    // If the projection gave no group, the flat passes are used.
    return MakeToolpath(projected ? *projected : *passes, tool, depths, s, ramp, posData, PassWasteSide(s));
}

// Builds raster lines inside an inset boundary, with an optional profile ring. With a radius of 3,
// an allowance of 0.5 and an extra offset of 1, the raster stays 4.5 from the outline and the
// profile ring runs at 4, so the ring removes the 0.5 left by the raster.
std::unique_ptr<mcContourGroupToolpath> PocketRasterToolpath(vdVoronoiDiagram& offsetter, const mcTool& tool,
                                                             const mcPocketParameterData& s, const mcRampingData& ramp,
                                                             const mcToolpathPosData& posData, double extraOffset,
                                                             std::unique_ptr<vdContourGroup>* copyGroup) {
    const bool inMM = posData.InMM;
    const double radius = s.DoEngraving ? 0.0 : RadiusAtCutDepth(tool, s.CutDepth, inMM);
    const bool profile = s.ProfilePassType == PROFILE_FIRST || s.ProfilePassType == PROFILE_LAST;
    // The allowance is material left for the profile pass, so it counts only when there is one;
    // otherwise the raster goes right up to the tool's offset.
    const double allowance = profile ? std::fabs(s.RasterAllowance) : 0.0;

    std::unique_ptr<vdContourGroup> boundary = ToolOffsetAtZeroHeight(offsetter, s.Tolerance,
                                                                      radius + allowance + extraOffset);
    // No room for the raster is not yet the end: with an allowance, the profile ring lies closer
    // to the edge and may still fit. Without one, both offsets are the same and nothing can be
    // cut.
    if (!boundary && !(profile && allowance > 0.0)) return nullptr;

    const double stepover = PassStepover(tool, s, inMM);
    std::unique_ptr<vdContourGroup> raster;
    if (boundary) {
        // The second direction is at right angles to the first, so 30 gives passes at 30 and 120
        // degrees. The break at the end of the body stops after the first angle unless Do2ndRaster
        // is set.
        for (double angle : {s.RasterAngle, s.RasterAngle + 90.0}) {
            vrRasterPassBuilder builder(boundary.get(), false, kRasterToleranceFactor * s.Tolerance);
            std::unique_ptr<vdContourGroup> passes = builder.CreateRasterPassContours(stepover, angle);
            if (passes && !passes->IsEmpty()) {
                if (raster)
                    raster->AppendGroup(std::move(passes));
                else
                    raster = std::move(passes);
            }
            if (!s.Do2ndRaster) break;
        }
    }

    std::unique_ptr<vdContourGroup> profilePass;
    if (profile) {
        // With no allowance the ring would be the same offset as the raster's boundary, so that
        // one is cloned. It is a clone because the builder still needs the boundary if no raster
        // pass fits.
        if (allowance > 0.0)
            profilePass = ToolOffsetAtZeroHeight(offsetter, s.Tolerance, extraOffset + radius);
        else if (boundary)
            profilePass = boundary->Clone();
        if (!profilePass || profilePass->IsEmpty()) return nullptr;
        // Only the ring is reversed; the raster lines keep the direction in which they were built.
        if (s.CutDirection == kCutConventional) profilePass->Reverse();
    }

    // Raster passes are lines: only the profile rings (reversed with the cut
    // direction) and the tool's offset standing in for them carry arcs.
    const vdArcSide wasteSide = profilePass ? PassWasteSide(s) : vdArcSide::Left;
    std::unique_ptr<vdContourGroup> passes;
    if (raster) {
        passes = std::make_unique<vdContourGroup>(true);
        // The group's order is the order of cutting. PROFILE_FIRST moves the ring away here, so
        // the test after the raster finds an empty pointer and adds the ring only for
        // PROFILE_LAST. The waste side had to be chosen earlier for the same reason: it looks at
        // the same pointer.
        if (profilePass && s.ProfilePassType == PROFILE_FIRST) passes->AppendGroup(std::move(profilePass));
        passes->AppendGroup(std::move(raster));
        if (profilePass) passes->AppendGroup(std::move(profilePass));
    } else {
        // No raster pass fits: one pass along the tool's offset still cuts the pocket's edge.
        passes = profilePass ? std::move(profilePass) : std::move(boundary);
    }
    if (!passes || passes->IsEmpty()) return nullptr;

    mcToolpathDepths depths;
    if (!CalculatePocketDepths(depths, s, s.CutDepth, &tool, inMM) || depths.Depths.empty()) return nullptr;
    AppendContourGroupCopy(passes.get(), copyGroup, false);
    return MakeToolpath(*passes, tool, depths, s, ramp, posData, wasteSide);
}

// Clears the inside with the larger job split into levels, each with its own start offset, because
// the profile tool's side takes up a different width at each depth. One level that fails or has no
// passes gives null for the whole pocket, never a toolpath with a level left out.
std::unique_ptr<mcContourGroupToolpath> PocketTwoToolToolpath(vdVoronoiDiagram& offsetter, const mcTool& clearanceTool,
                                                              const mcTool& profileTool, const mcPocketParameterData& s,
                                                              const mcRampingData& ramp,
                                                              const mcSequencingData& sequencing,
                                                              const mcToolpathPosData& posData,
                                                              std::unique_ptr<vdContourGroup>* copyGroup,
                                                              const cmMeshModel* model) {
    const bool inMM = posData.InMM;
    // The schedule may replace the cut depth: with a CutDepth of 0 or less it takes the depth at
    // which the profile tool is as wide as the widest part of the shape.
    const ToolProfilePassSchedule schedule(&offsetter, s.CutDepth, &profileTool, &clearanceTool);
    const int n = schedule.CountClearancePasses();
    if (n <= 0) return nullptr;
    double lastLimit = clearanceTool.GetFlatRadius(inMM);
    if (lastLimit <= 0.0) lastLimit = clearanceTool.GetRadius(inMM);

    auto gathered = std::make_unique<vdContourGroup>(true);
    std::unique_ptr<vdContourGroup> lastPass;
    for (int i = 0; i < n; ++i) {
        double depth = 0, offset = 0, stepover = 0;
        if (!schedule.GetClearancePass(i, depth, offset, stepover)) return nullptr;
        if (!UsableOffsetStepover(stepover, s.Tolerance)) return nullptr;
        vdOffsetCreator creator(offsetter.inMM, s.Tolerance);
        // The level's depth goes into the offsets themselves, since one group holds all levels and
        // no depth list is used for this toolpath.
        std::unique_ptr<vdContourGroup> passes =
            creator.CreateOffsets(offset, stepover, depth, 0, lastLimit, false, true, offsetter);
        if (Cancelled(offsetter) || !passes || passes->IsEmpty()) return nullptr;
        passes = PreparePasses(std::move(passes), s, sequencing, stepover);
        // The caller's copy is of the deepest level alone. It must be cloned before the passes are
        // moved into the gathered group on the next line.
        if (i == n - 1 && copyGroup != nullptr) lastPass = passes->Clone();
        gathered->AppendGroup(std::move(passes));
    }
    if (gathered->IsEmpty()) return nullptr;
    auto toolpath = CreateContourGroupToolpathAtDepth(gathered.get(), s.ToolpathName, &clearanceTool, s.StartDepth,
                                                      ramp, posData, nullptr, model, false, PassWasteSide(s));
    // The copy is handed over only once the toolpath exists, so a failure leaves the caller's
    // group as it was.
    if (toolpath) AppendContourGroupCopy(lastPass.get(), copyGroup, false);
    return toolpath;
}

}  // namespace

// Raster clearance is tested first, so with it a second tool does not start the two-tool way; its
// side reach only widens the inset. Raster passes also take no model and no sequencing. In the
// two-tool way the first tool clears and the second is the profile tool.
std::unique_ptr<mcContourGroupToolpath> CalculatePocketToolpath(
    vdVoronoiDiagram* offsetter, const mcTool* tool, const mcTool* secondTool, const mcPocketParameterData& settings,
    const mcRampingData& ramp, const mcSequencingData& sequencing, const mcToolpathPosData& posData,
    std::unique_ptr<vdContourGroup>* copyGroup, const cmMeshModel* model) {
    if (tool == nullptr || offsetter == nullptr || offsetter->failed) return nullptr;
    if (!UsableNumbers(settings, *tool, secondTool)) return nullptr;
    if (settings.DoRasterClearance) {
        const double extra = ToolOffsetAtDepth(secondTool, settings.CutDepth, posData.InMM);
        return PocketRasterToolpath(*offsetter, *tool, settings, ramp, posData, extra, copyGroup);
    }
    if (secondTool != nullptr)
        return PocketTwoToolToolpath(*offsetter, *tool, *secondTool, settings, ramp, sequencing, posData, copyGroup,
                                     model);
    return PocketOffsetToolpath(*offsetter, *tool, settings, ramp, sequencing, posData, copyGroup, model);
}

bool CalculatePocketDepths(mcToolpathDepths& depths, const mcToolpathParameterData& settings, double cutDepth,
                           const mcTool* tool, bool inMM) {
    if (tool == nullptr || !AllFinite({cutDepth, settings.StartDepth})) return false;
    const double stepdown = IsDiamondDrag(*tool) ? kDiamondDragStepdown : tool->GetStepdown(inMM);
    // Written as a negated test so that a stepdown that is not a number is refused too.
    if (!(stepdown > 0.0)) return false;
    if (settings.DoEngraving && settings.UseNoseCone) {
        // Nose-cone passes share the last part of the depth evenly and end exactly on the cut
        // depth. For a cut depth of 5, a nose-cone depth of 2 and 4 passes, the step is 0.5 and
        // the depths are 3.5, 4, 4.5 and 5. A nose-cone depth greater than the cut depth is held
        // to it, so 5 in 2 passes gives 2.5 and 5.
        const int n = std::clamp(settings.NumNoseConePasses, 1, mcToolpathDepths::kMaxPasses);
        const double o = std::min(cutDepth, settings.NoseConeDepth) / n;
        if (!std::isfinite(o)) return false;
        // Cleared only after the checks, so a refused call leaves the caller's list alone.
        depths.Clear();
        for (int k = n - 1; k >= 0; --k) depths.Depths.push_back(cutDepth - k * o);
    } else if (!depths.CalculateDepths(cutDepth, stepdown, false)) {
        return false;
    }
    depths.StartDepth = settings.StartDepth;
    return true;
}

// A tapered tool with radius 5 at the depth, a flat of 1 and a stepover of 1 gives 5 - 1 + 0.8 =
// 4.8. An end mill with a stepover of 2 gives just 1.6, as its side is straight. A tool without a
// flat gives its profile radius alone.
double ToolOffsetAtDepth(const mcTool* tool, double depth, bool inMM) {
    if (tool == nullptr) return 0.0;
    const double flat = tool->GetFlatRadius(inMM);
    double offset = 0.0;
    if (tool->GetType() != mcToolType::END_MILL)
        offset = tool->GetProfileRadius(static_cast<float>(std::fabs(depth)), inMM) - flat;
    if (flat > 0.0) offset += kFlatStepoverShare * tool->GetStepover(inMM);
    return offset;
}

// ---- ToolProfilePassSchedule ----------------------------------------------------------------

ToolProfilePassSchedule::ToolProfilePassSchedule(vdVoronoiDiagram* offsetter, double depth,
                                                 const mcTool* profileTool, const mcTool* clearanceTool)
    : offsetter_(offsetter),
      inMM_(offsetter != nullptr ? offsetter->inMM : true),
      profileTool_(profileTool),
      clearanceTool_(clearanceTool),
      scheduleDepth_(std::isfinite(depth) ? depth : 0.0),
      hasProfileTool_(profileTool != nullptr) {
    // Runs after the initialisers because it reads the depth and units they set, and it may change
    // the schedule depth that the clearance methods use later.
    if (hasProfileTool_) BuildProfileDepths();
}

// Needs a profile tool. GetClearancePass tests for one, and GetProfilePass gets here only when
// profile depths exist, which also means there is one.
double ToolProfilePassSchedule::ProfileRadius(double height) const {
    return profileTool_->GetProfileRadius(static_cast<float>(height), inMM_);
}

void ToolProfilePassSchedule::BuildProfileDepths() {
    if (offsetter_ != nullptr) largestClearance_ = offsetter_->VoronoiMaxClearance();
    // Without a depth the profile tool goes as deep as it must to be as wide as
    // the widest part of the shape.
    if (scheduleDepth_ <= 0.0)
        scheduleDepth_ = profileTool_->GetProfileHeight(static_cast<float>(largestClearance_), inMM_);
    const double d = scheduleDepth_;
    if (!(d > 0.0) || !std::isfinite(d)) return;
    // A stepdown larger than the depth is cut down to it, giving one pass. The limit on the next
    // line keeps a tiny stepdown from filling the list without end; the list then stays empty and
    // there are no profile passes.
    const double step = std::min(static_cast<double>(profileTool_->GetStepdown(inMM_)), d);
    if (!(step > 0.0) || d / step > kMaxSidePasses) return;
    // A depth of 10 with a step of 3 gives 3, 6, 9 and 10. A depth of 9.02 gives 3, 6 and 9.02: at
    // 9 the rest of 0.02 is below 1 % of the step, so the pass goes to full depth instead of
    // leaving a sliver for another one.
    for (double g = step;; g += step) {
        if (d - g < kDepthRestShare * step) {
            profileDepths_.push_back(d);
            break;
        }
        profileDepths_.push_back(g);
    }
}

// Must agree with ClearancePassDepth. A depth of 10 and a stepdown of 3 give 3 whole steps and a
// rest of 1, so 4 passes; a depth of 9.02 leaves 0.02, under the 0.03 threshold, so 3.
int ToolProfilePassSchedule::CountClearancePasses() const {
    if (clearanceTool_ == nullptr || scheduleDepth_ == 0.0) return 0;  // exact: no depth was given
    const double s = std::min(static_cast<double>(clearanceTool_->GetStepdown(inMM_)), scheduleDepth_);
    if (!(s > 0.0) || scheduleDepth_ / s > kMaxSidePasses) return 0;
    const double whole = std::floor(scheduleDepth_ / s);
    int n = static_cast<int>(whole);
    if (kDepthRestShare * s < scheduleDepth_ - whole * s) ++n;
    return std::max(n, 1);
}

// Depths are multiples of the stepdown, with the last one snapped to the full depth. For 9.02 and
// a stepdown of 3, index 2 gives 9, which is past 8.99 and becomes 9.02. A stepdown beyond the
// depth gives the full depth at index 0.
double ToolProfilePassSchedule::ClearancePassDepth(int index) const {
    if (clearanceTool_ == nullptr) return scheduleDepth_;
    const double s = clearanceTool_->GetStepdown(inMM_);
    const double depth = (index + 1) * s;
    return depth >= scheduleDepth_ - kDepthRestShare * s ? scheduleDepth_ : depth;
}

bool ToolProfilePassSchedule::GetClearancePass(int index, double& depth, double& offset, double& stepover) const {
    if (clearanceTool_ == nullptr || scheduleDepth_ == 0.0) {  // exact: no depth was given
        depth = 0.0;
        offset = 0.0;
        stepover = kNoClearanceStepover;
        return false;
    }
    const mcTool& clear = *clearanceTool_;
    depth = ClearancePassDepth(index);
    const double clearFlat = clear.GetFlatRadius(inMM_);
    if (!hasProfileTool_) {
        offset = clear.GetProfileRadius(static_cast<float>(depth), inMM_) - clearFlat;
    } else if (profileTool_->GetType() == mcToolType::END_MILL) {
        // An end mill has a straight side, so the clearance tool leaves only a tenth of its
        // radius: 0.3 for a radius of 3.
        offset = endMillFactor_ * ProfileRadius(depth);
    } else {
        offset = ProfileRadius(depth);
        const int last = CountClearancePasses() - 1;
        if (index < last) {
            const double profileFlat = profileTool_->GetFlatRadius(inMM_);
            const double widest = ProfileRadius(ClearancePassDepth(last)) - profileFlat;
            // Above the last level the clearance keeps one clear stepover further in, but never
            // further than the profile tool reaches at the deepest level. With no flat, a clear
            // stepover of 2 and radii of 3 and 10 at this and the last level, the offset is 5;
            // where the radius is 9 it is held to 10.
            offset = std::min(profileTool_->GetClearStepover(inMM_) + (offset - profileFlat), widest);
        }
    }
    offset += clearFlat;
    // A ball nose without a flat drops the offset worked out above and starts at its full radius.
    if (clearFlat <= 0.0 && clear.GetType() == mcToolType::BALL_NOSE) offset = clear.GetRadius(inMM_);
    stepover = clear.GetStepover(inMM_);
    return true;
}

// Gives one profile depth with its side passes. Without a clearance tool, or when its reach covers
// the widest part of the shape, the side passes run to the middle. Otherwise they fill only the
// band between this depth's offset and the profile's width at the last depth, and flatOffset and
// flatStep describe the flat left beyond it.
bool ToolProfilePassSchedule::GetProfilePass(int index, double& depth, double& offset, double& stepover, int& count,
                                             double& flatOffset, double& flatStep, bool& isLast) const {
    const int n = CountProfilePasses();
    if (index < 0 || index >= n) return false;
    const mcTool& profile = *profileTool_;
    isLast = index == n - 1;
    depth = profileDepths_[index];
    offset = ProfileRadius(depth) + ExtraOffset;
    const double profileStepover = profile.GetStepover(inMM_);
    const double r = isLast ? profileStepover : profile.GetClearStepover(inMM_);
    // The counts divide by the stepover: a damaged tool record can carry 0.
    if (!(r > 0.0) || !std::isfinite(r)) return false;
    stepover = r;
    // Limits the value before the cast to int, since casting a double outside the int range is
    // undefined.
    auto capped = [](double v) { return v < 0.0 ? 0 : static_cast<int>(std::min<double>(v, kMaxSidePasses)); };
    count = 0;
    flatOffset = 0.0;
    flatStep = 0.0;
    if (clearanceTool_ == nullptr) {
        count = capped((largestClearance_ - offset) / r + 2.0);
        return true;
    }
    double q = clearanceTool_->GetFlatRadius(inMM_);
    if (q <= 0.0) q = clearanceTool_->GetRadius(inMM_);
    double m = ProfileRadius(scheduleDepth_);
    if (profile.GetType() == mcToolType::END_MILL) m *= endMillFactor_;
    if (m + q >= largestClearance_) {
        // With a clearance of 20, an offset of 2 and a stepover of 4 this is 4.5 + 2, so 6 passes.
        count = capped((largestClearance_ - offset) / r + 2.0);
        return true;
    }
    flatOffset = m + q;
    flatStep = q - profileStepover;
    // The flat step falls back to the profile stepover when that is as large as the clearance
    // tool's radius or larger, so it does not become 0 or negative.
    if (!(flatStep > 0.0)) flatStep = profileStepover;
    // At the last depth the band has no width left to fill, so count stays 0.
    if (isLast) return true;
    const double w = ProfileRadius(profileDepths_.back()) - offset;
    if (w > kSideRestShare * r) {
        // The stepover is then stretched or shrunk to fit the band evenly. A band of 5 with a
        // stepover of 2 leaves a rest of 1, over the 0.5 threshold, so 3 passes of about 1.67; a
        // band of 4.4 leaves 0.4 and gets 2 passes of 2.2.
        const double whole = std::floor(w / r);
        int c = capped(whole);
        if (kSideRestShare * r < w - whole * r) ++c;
        count = std::max(c, 1);
        stepover = w / count;
    }
    return true;
}

double ToolProfilePassSchedule::GetDepth(int index) const {
    if (index < 0 || index >= CountProfilePasses()) return 0.0;
    return profileDepths_[index];
}
