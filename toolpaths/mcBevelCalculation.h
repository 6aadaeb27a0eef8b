#pragma once
// The bevel carving toolpath's regions: a V-bit runs round every region (an
// outer vector less its holes) at the full depth, and when that needs more than
// one stepdown, clearing passes at the levels above it first take out the band
// that the V-bit's cone reaches at each level.
//
//     auto band = MakeBevelBand(region, inset, t, progress);          // one level
//     auto result = BuildBevelRegions(regions, job);                   // all of them
//
// Per region, for t = g, 2g, ... (n - 1) g with g = D / n: the band between the
// region and its inward offset by the tool's profile radius at D - t, cleared as
// an engraving pocket at StartDepth + t (the tool's clearance stepover); then the
// profile pass on the region at StartDepth + D. Each region becomes a composite
// of its passes, in the regions' order.
//
// Units: the job's (the position data's). Failure: null, nothing kept. User-
// interface thread only.
#include <cstdint>
#include <memory>
#include <string>

class mcCompositeToolpath;
class mcTool;
class mcToolpathPosData;
class vdContourGroup;
class vdContourGroupList;
class vdProgress;
class veEntityGroup;

// The band of `region` inside it within `inset` of its boundary: a copy of the
// region with its offset by -inset appended (nothing appended when the offset
// leaves nothing), every contour at height z. Null for an empty region or a
// failed copy.
std::unique_ptr<vdContourGroup> MakeBevelBand(const vdContourGroup& region, double inset, double z,
                                              vdProgress* progress);

struct mcBevelJob {
    std::string name;
    const mcTool* tool = nullptr;               // a V-bit
    const mcToolpathPosData* posData = nullptr;
    double startDepth = 0.0;                    // |StartDepth|
    double cutDepth = 0.0;                      // D = |CutDepth|
    std::int32_t cutDirection = 0;              // mcCutDirection
    int passes = 1;                             // n (FlutePassCount of D and the stepdown)
    double unitsTolerance = 0.001;              // 0.001 mm or 0.00004 in
    vdProgress* progress = nullptr;
    const veEntityGroup* sourceVectors = nullptr;  // cloned into the result
};

// A new composite (the job's source vectors) holding one region composite per group of
// `regions`, in list order; null when a composite, a band or a diagram cannot be
// made, or for a job without tool or position data.
std::unique_ptr<mcCompositeToolpath> BuildBevelRegions(vdContourGroupList& regions, const mcBevelJob& job);
