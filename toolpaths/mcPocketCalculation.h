#pragma once
// Pocket calculation: clearing the inside of a boundary down to a cut depth, as a
// contour-group toolpath (mcContourGroupToolpath.h).
//
//     vdVoronoiDiagram diagram;                       // the boundary's offsetter
//     diagram.ComputeVoronoiDiagramForContours(&boundary, inMM, true, false, nullptr);
//     auto tp = CalculatePocketToolpath(&diagram, &tool, nullptr, settings, ramp, sequencing, pos,
//                                       nullptr, nullptr);   // null: nothing to cut
//
// Three ways: offset passes inward from the boundary (the default); raster
// passes at an angle, with a profile pass first, last or not at all
// (DoRasterClearance); or, with a second tool, area clearance that leaves the
// shape a profile tool (a V-bit) will finish (ToolProfilePassSchedule).
//
// Units: the offsetter's units (vdVoronoiDiagram::inMM) are the job's; tool
// sizes are asked in the position data's units, which must be the same; the
// settings' lengths are in the job's units.
//
// Failure: null for a missing tool or offsetter, a failed offsetter, a cancel
// (the offset walk's progress), passes that cannot be made, and settings that
// are not finite numbers. A stepover of 0, one below the pocket's tolerance or
// one that is not finite also gives null: offset passes have no pass limit and
// would walk the diagram until their safety limit. Nothing is reported here.
// User-interface thread only.
#include <memory>
#include <vector>

class cmMeshModel;
class mcContourGroupToolpath;
class mcPocketParameterData;
class mcRampingData;
class mcSequencingData;
class mcTool;
class mcToolpathDepths;
class mcToolpathParameterData;
class mcToolpathPosData;
class vdContourGroup;
class vdVoronoiDiagram;

// With `copyGroup`, a copy of the passes (the last clearance pass's for two
// tools) is added to it; with `model`, offset and two-tool passes are projected
// onto it. `secondTool` is the profile tool of a two-tool pocket, and for raster
// passes the tool whose side the passes keep clear of.
std::unique_ptr<mcContourGroupToolpath> CalculatePocketToolpath(
    vdVoronoiDiagram* offsetter, const mcTool* tool, const mcTool* secondTool, const mcPocketParameterData& settings,
    const mcRampingData& ramp, const mcSequencingData& sequencing, const mcToolpathPosData& posData,
    std::unique_ptr<vdContourGroup>* copyGroup, const cmMeshModel* model);

// Fills the list for a pocket or profile cut to `cutDepth` below the settings'
// StartDepth, with the tool's stepdown (one pass for a diamond drag; nose-cone
// passes for engraving with a nose cone). False, list untouched, without a tool,
// for a stepdown of 0 or less and for values that are not finite.
bool CalculatePocketDepths(mcToolpathDepths& depths, const mcToolpathParameterData& settings, double cutDepth,
                           const mcTool* tool, bool inMM);

// How far beside its cut the tool reaches at a depth: the profile's radius there
// less the flat (0 for an end mill), plus 0.8 x the stepover for a tool with a
// flat. 0 without a tool.
double ToolOffsetAtDepth(const mcTool* tool, double depth, bool inMM);

// The depths and side offsets of a profile tool (a V-bit) that finishes a shape,
// and of the clearance tool that clears its inside first. Built on the stack;
// borrows the offsetter and the tools. Depths are positive below the start.
class ToolProfilePassSchedule {
public:
    ToolProfilePassSchedule(vdVoronoiDiagram* offsetter, double depth, const mcTool* profileTool,
                            const mcTool* clearanceTool);

    // 0 without a clearance tool, without depth or without a stepdown.
    int CountClearancePasses() const;
    double ClearancePassDepth(int index) const;
    // False (depth 0, offset 0, stepover 99999.99) without a clearance tool or depth.
    bool GetClearancePass(int index, double& depth, double& offset, double& stepover) const;
    // False outside the profile depths and for a stepover of 0 or less. `count` is
    // the number of side passes at that depth, at most kMaxSidePasses.
    bool GetProfilePass(int index, double& depth, double& offset, double& stepover, int& count, double& flatOffset,
                        double& flatStep, bool& isLast) const;
    // Profile depth `index`; 0 outside the range.
    double GetDepth(int index) const;
    int CountProfilePasses() const { return static_cast<int>(profileDepths_.size()); }

    bool InMM() const { return inMM_; }
    double ScheduleDepth() const { return scheduleDepth_; }
    double LargestClearance() const { return largestClearance_; }
    double ExtraOffset = 0.0;

    // No tool record asks for more passes than this; more means a damaged stepover.
    static constexpr int kMaxSidePasses = 100000;

private:
    void BuildProfileDepths();
    double ProfileRadius(double height) const;

    vdVoronoiDiagram* offsetter_;
    bool inMM_ = true;
    const mcTool* profileTool_;
    const mcTool* clearanceTool_;
    double scheduleDepth_ = 0.0;
    double largestClearance_ = 0.0;
    double endMillFactor_ = 0.1;
    bool hasProfileTool_ = false;
    std::vector<double> profileDepths_;
};
