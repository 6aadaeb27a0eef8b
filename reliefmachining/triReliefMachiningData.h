#pragma once
// A relief to machine and the manager of the 3D roughing and finishing toolpaths.
//
// The 3D toolpath form builds a manager from the composite relief, the material
// box, the boundary vectors and the base Z, asks for the toolpaths and takes
// side 0's:
//
//     triReliefMachiningManager manager(&relief, block.Box, 6, &boundary, baseZ, nullptr, nullptr, {}, &hints);
//     manager.Home = home;
//     if (manager.GenerateToolpaths(&tool, allowance, angle, gap, tolerance, true, 0, 0))
//         std::unique_ptr<mcToolpath> tp = manager.TakeToolpath(0);
//
// Preparing the relief (the data's constructor): a copy of the relief, grown by
// the margins (new cells at the base Z) when there are any, the holding tabs
// written in keeping the higher height, the heights re-based on the base Z
// (absolute heights unchanged), then the cells below the base (or, with hint 4,
// only the cells without data) set to it. Lengths are the job's units.
//
// Failure: a relief that cannot be copied or grown (fewer than 10 columns or
// rows after the margins), a cancel while the tabs are written: the data keeps no
// prepared relief and the manager keeps no data, so the builders make nothing.
// User-interface thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "triMachiningRecords.h"

class mcTool;
class mcToolpath;
class q3dDrawable;
class rlfDrawableRelief;
class triModelTabList;
class utProgressBar;
class vdContourGroup;
class vdDrawableContourGroup;

// The three optional drawables that travel with the data (not used by the builders).
using triDrawables = std::array<std::unique_ptr<q3dDrawable>, 3>;

class triReliefMachiningData {
public:
    // See the file comment. Every pointer may be null; the progress hears of the
    // tabs written and is asked for a cancel.
    triReliefMachiningData(const rlfDrawableRelief* relief, const geBox3& materialBox, std::int32_t boundaryKind,
                           const vdContourGroup* boundary, double baseZ, const triModelMargins* margins,
                           const triModelTabList* tabs, triDrawables drawables, const triMC_HintList* hints,
                           utProgressBar* progress = nullptr);
    virtual ~triReliefMachiningData();
    triReliefMachiningData(const triReliefMachiningData&) = delete;
    triReliefMachiningData& operator=(const triReliefMachiningData&) = delete;

    // Stores the finished toolpath, deleting the one before; true when there was one.
    bool SetToolpath(std::unique_ptr<mcToolpath> toolpath);
    mcToolpath* GetToolpath() const { return toolpath_.get(); }
    std::unique_ptr<mcToolpath> ReleaseToolpath() { return std::move(toolpath_); }

    triMC_SideData SideData;                         // hints and side (0)
    double LowestHeight = 0.0;                       // of the source relief
    double Value = 0.0;
    std::unique_ptr<rlfDrawableRelief> Relief;       // the prepared relief, or null
    std::unique_ptr<vdDrawableContourGroup> Boundary;  // a copy of the boundary vectors
    std::int32_t BoundaryKind = 0;
    std::uint8_t Flag = 1;
    geBox3 MaterialBox;
    geBox3 MaterialBox2;
    std::array<double, 16> Matrix1{};                // identity
    std::array<double, 16> Matrix2{};                // identity
    triModelMargins Margins;                         // defaults: the given margins only shape the relief
    triDrawables Drawables;
    std::unique_ptr<arObject> Extra;

private:
    bool PrepareRelief(const rlfDrawableRelief& relief, double baseZ, const triModelMargins* margins,
                       const triModelTabList* tabs, utProgressBar* progress);

    std::unique_ptr<mcToolpath> toolpath_;
};

class triReliefMachiningManager {
public:
    // Builds one data and keeps it only when it has a prepared relief.
    triReliefMachiningManager(const rlfDrawableRelief* relief, const geBox3& materialBox, std::int32_t boundaryKind,
                              const vdContourGroup* boundary, double baseZ, const triModelMargins* margins,
                              const triModelTabList* tabs, triDrawables drawables, const triMC_HintList* hints,
                              utProgressBar* progress = nullptr);
    virtual ~triReliefMachiningManager();
    triReliefMachiningManager(const triReliefMachiningManager&) = delete;
    triReliefMachiningManager& operator=(const triReliefMachiningManager&) = delete;

    // The index of the first data of that side, or -1.
    int FindBySide(std::int32_t side) const;
    // The finished toolpath of that side (null for none), which stays the data's.
    mcToolpath* GetToolpath(std::int32_t side) const;
    // The same, handed to the caller: the data forgets it.
    std::unique_ptr<mcToolpath> TakeToolpath(std::int32_t side);
    // Deletes every data's finished toolpath.
    void ClearToolpaths();
    // Deletes every data and the result object.
    void Clear();

    // Makes a toolpath for each data (triReliefBuilders.h). False without a tool,
    // for an allowance below 0 or not finite, a clearance not above 0 or not
    // finite, a tolerance not above 0, or when no toolpath results. The progress
    // (optional) replaces the status-bar bar the call opens otherwise.
    bool GenerateToolpaths(const mcTool* tool, double allowance, double angle, double clearance, double tolerance,
                           bool roughing, int strategy, int order, utProgressBar* progress = nullptr);

    triMachiningDepths Depths;
    std::vector<std::unique_ptr<triReliefMachiningData>> Data;
    std::unique_ptr<arObject> Result;
    gePoint3 Home{DBL_MAX, DBL_MAX, DBL_MAX};          // set by the caller
};
