/*
 * Turns regions into V-bit toolpaths. BuildBevelRegions checks the job, then takes the regions one
 * by one: ClearingLevel makes a pocket from MakeBevelBand's contours for each level above the full
 * depth, FinalProfile follows the region's outline at full depth, and the passes join one
 * composite per region. A level that clears nothing is left out, whereas a band or diagram that
 * cannot be made abandons the whole result. Each composite and each profile pass owns its tool,
 * hence the repeated clones.
 */
#include "mcBevelCalculation.h"

#include <cmath>

#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcLeadInOutData.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcProfileToolpath.h"
#include "mcRampingData.h"
#include "mcSequencingData.h"
#include "mcTool.h"
#include "mcToolpathDepths.h"
#include "mcToolpathOrderer.h"
#include "mcToolpathPosData.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdOffset.h"
#include "vdVoronoiDiagram.h"
#include "veEntityGroup.h"

namespace {

// Regions nest and arcs chord at ten times the units tolerance, as the profile
// toolpath's chords do.
constexpr double kRegionTols = 10.0;

// Asks for the clone in the tool's own units, which need not be the job's.
std::unique_ptr<mcTool> ToolClone(const mcTool& tool) { return tool.Clone(tool.Data.InMM); }

// One clearing level: the band's pocket at StartDepth + t, moves in order. Null
// (with `failed` clear) when the level clears nothing; `failed` set when the
// band or its diagram could not be made.
std::unique_ptr<mcToolpath> ClearingLevel(const vdContourGroup& region, double t, const mcBevelJob& job,
                                          const mcSequencingData& sequencing, bool& failed) {
    const bool inMM = job.posData->InMM;
    // The final pass puts the tip at cutDepth, so at level t the cone is as wide as it is cutDepth
    // - t above its tip. With cutDepth 6 and t 2 that is the radius at height 4, which is 4 for a
    // sharp 90 degree bit.
    const double inset = job.tool->GetProfileRadius(static_cast<float>(job.cutDepth - t), inMM);
    std::unique_ptr<vdContourGroup> band = MakeBevelBand(region, inset, t, job.progress);
    if (!band) {
        failed = true;
        return nullptr;
    }
    vdVoronoiDiagram diagram;
    diagram.ComputeVoronoiDiagramForContours(band.get(), inMM, false, false, nullptr);
    if (diagram.failed) {
        failed = true;
        return nullptr;
    }
    mcPocketParameterData pocket;
    pocket.ToolpathName = job.name;
    // The level's whole depth goes into StartDepth, and CutDepth stays 0 so that it is not counted
    // twice: a job starting at 1 with t = 2 clears at 3.
    pocket.StartDepth = job.startDepth + t;
    pocket.CutDepth = 0.0;
    pocket.CutDirection = job.cutDirection;
    pocket.DoEngraving = true;
    pocket.EngravingStepover = job.tool->GetClearStepover(inMM);
    pocket.DoRasterClearance = false;
    pocket.ProfilePassType = PROFILE_LAST;
    pocket.DoRamping = false;
    pocket.Tolerance = kRegionTols * job.unitsTolerance;
    const mcRampingData ramp;
    std::unique_ptr<mcContourGroupToolpath> cleared = CalculatePocketToolpath(
        &diagram, job.tool, nullptr, pocket, ramp, sequencing, *job.posData, nullptr, nullptr);
    if (!cleared) return nullptr;
    std::unique_ptr<mcToolpath> toolpath = std::move(cleared);
    ReorderToolpathSections(*toolpath, sequencing);
    return toolpath;
}

std::unique_ptr<mcToolpath> FinalProfile(const vdContourGroup& region, const mcBevelJob& job) {
    mcProfileToolpathData pass;
    pass.Direction = job.cutDirection;
    mcToolpathDepths depths;
    // As in ClearingLevel, the depth sits in StartDepth, here with a single pass at offset 0: a
    // start of 1 and a cut of 6 give one pass at 7.
    depths.StartDepth = job.startDepth + job.cutDepth;
    depths.Depths = {0.0};
    pass.SetDepths(depths);
    const mcRampingData ramp;
    const mcLeadInOutData leads;
    std::unique_ptr<vdContourGroup> copy = region.Clone();
    // A failed copy leaves the tool null too, so the single test below covers both clones.
    std::unique_ptr<mcTool> tool = copy ? ToolClone(*job.tool) : nullptr;
    if (!tool) return nullptr;
    auto profile = std::make_unique<mcProfileToolpath>(job.name, std::move(tool), pass, ramp, leads, *job.posData,
                                                       copy.get(), nullptr, false, kRegionTols * job.unitsTolerance,
                                                       nullptr, false, nullptr);
    if (profile->IsEmpty()) return nullptr;
    return profile;
}

}  // namespace

std::unique_ptr<vdContourGroup> MakeBevelBand(const vdContourGroup& region, double inset, double z,
                                              vdProgress* progress) {
    if (region.IsEmpty()) return nullptr;
    std::unique_ptr<vdContourGroup> band = region.Clone();
    if (!band) return nullptr;
    std::unique_ptr<vdContourGroup> inner =
        OffsetEx(region, -inset, 0.0, 1, true, false, nullptr, false, false, nullptr, progress);
    // When the inward offset leaves nothing, the band is the whole region. With an inset of 4, a
    // strip 10 wide keeps an inner contour 2 wide, while a strip 6 wide is cleared right across.
    if (inner && !inner->IsEmpty()) band->AppendGroup(std::move(inner));
    // Has to follow the append, so that the inner contours get the height as well.
    band->SetZHeight(z);
    return band;
}

std::unique_ptr<mcCompositeToolpath> BuildBevelRegions(vdContourGroupList& regions, const mcBevelJob& job) {
    // The test on passes also protects the division that gives the level spacing.
    if (!job.tool || !job.posData || job.passes < 1) return nullptr;
    std::unique_ptr<mcTool> tool = ToolClone(*job.tool);
    if (!tool) return nullptr;
    // Only this outer composite carries the source vectors; the region composites below get none.
    auto result = std::make_unique<mcCompositeToolpath>(job.name, std::move(tool), *job.posData,
                                                        job.sourceVectors ? job.sourceVectors->Clone() : nullptr);
    mcSequencingData sequencing;
    sequencing.SetDefaults(4);
    const double level = job.cutDepth / job.passes;
    for (int i = 0; i < regions.Count(); ++i) {
        const vdContourGroup* region = regions.GetAt(i);
        if (!region || region->IsEmpty()) continue;
        std::unique_ptr<mcTool> regionTool = ToolClone(*job.tool);
        if (!regionTool) return nullptr;
        auto composite = std::make_unique<mcCompositeToolpath>(job.name, std::move(regionTool), *job.posData, nullptr);
        // Stops short of the full depth, which belongs to the profile pass. A cutDepth of 6 in 3
        // passes clears at 2 and 4 and leaves 6 to FinalProfile; a single pass clears nothing.
        for (int k = 1; k < job.passes; ++k) {
            bool failed = false;
            std::unique_ptr<mcToolpath> cleared = ClearingLevel(*region, level * k, job, sequencing, failed);
            if (failed) return nullptr;
            if (cleared) composite->AddToolpath(std::move(cleared));
        }
        if (std::unique_ptr<mcToolpath> profile = FinalProfile(*region, job)) composite->AddToolpath(std::move(profile));
        // Added only after its passes are in: AddToolpath sets the new child's home to the
        // previous region's end, and a composite hands that home to its first child, which must
        // exist by then.
        if (!composite->HasNoChildren()) result->AddToolpath(std::unique_ptr<mcToolpath>(std::move(composite)));
    }
    return result;
}
