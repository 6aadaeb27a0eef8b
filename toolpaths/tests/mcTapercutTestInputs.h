#pragma once
// What a V-carving test hands the calculation beside the pocket state: both
// records, the groups of the shapes and the job that borrows them.
//
//     mctest::TapercutInputs in;
//     in.AddGroup(std::move(contours));                 // one outer boundary and its holes
//     mcTapercutResult r = CalculateTapercutToolpath(in.Job(state, vbit, nullptr));
#include <memory>
#include <vector>

#include "../../tools/tests/mcToolTestSupport.h"
#include "mcOperationParameterData.h"
#include "mcPocketParameterData.h"
#include "mcPocketTestState.h"
#include "mcTapercutCalculation.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace mctest {

// Millimetre cutting data with the stepdown and both stepovers given.
inline mcToolData TapercutToolData(double dia, double stepdown, double stepover) {
    mcToolData d = Data(true, dia);
    d.Stepdown = stepdown;
    d.Stepover = stepover;
    d.ClearStepover = stepover;
    return d;
}

struct TapercutInputs {
    TapercutInputs() {
        record.ToolpathName = "V-Carve";
        record.Tolerance = 0.01;
        clearance.Tolerance = 0.01;
        Clear();
    }
    void Clear() {
        list = std::make_unique<vdContourGroupList>(true);
        all = std::make_unique<vdContourGroup>(false);
        nextIndex = 0;
    }
    // One outer boundary with its holes, numbered after those before it.
    void AddGroup(std::vector<std::unique_ptr<vdContour>> contours) {
        auto group = std::make_unique<vdContourGroup>(true);
        for (auto& c : contours) {
            c->SetIndex(nextIndex++);
            all->AddTail(c.get());
            group->AddTail(std::move(c));
        }
        list->AddTail(std::move(group));
    }
    mcTapercutJob Job(PocketState& state, const mcTool& vbit, const mcTool* clear) {
        mcTapercutJob job;
        job.name = record.ToolpathName;
        job.groups = list.get();
        job.outerGroupCount = list->Count();
        job.allContours = all.get();
        job.record = &record;
        job.clearanceRecord = &clearance;
        job.sequencing = &state.sequencing;
        job.posData = &state.pos;
        job.carvingTool = &vbit;
        job.clearanceTool = clear;
        job.clearanceSuffix = " (clearance)";
        return job;
    }

    mcTapercutParameterData record;
    mcPocketParameterData clearance;
    std::unique_ptr<vdContourGroupList> list;
    std::unique_ptr<vdContourGroup> all;
    int nextIndex = 0;
};

}  // namespace mctest
