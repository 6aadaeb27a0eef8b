#pragma once
// What a pocket test holds: a job, the offsetter and the settings of a 3 mm deep
// pocket at tolerance 0.01, with the process-wide engine and progress state reset
// around each test.
//
//     class MyTest : public ::testing::Test, protected mctest::PocketState {
//         void SetUp() override { Begin(); }
//         void TearDown() override { End(); }
//     };
#include <memory>

#include "../../tools/tests/mcTestJob.h"
#include "mcContourGroupToolpath.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcRampingData.h"
#include "mcSequencingData.h"
#include "mcToolpathPosData.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace mctest {

struct PocketState {
    void Begin() {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        settings.ToolpathName = "Pocket";
        settings.CutDepth = 3.0;
        settings.Tolerance = 0.01;
        settings.CutDirection = 0;
    }
    void End() {
        diagram.DestroyVoronoiDiagram();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
    }
    vdVoronoiDiagram& Compute(vdContourGroup& g) {
        return diagram.ComputeVoronoiDiagramForContours(&g, true, true, false, nullptr);
    }
    std::unique_ptr<mcContourGroupToolpath> Pocket(const mcTool* tool, const mcTool* second = nullptr,
                                                   std::unique_ptr<vdContourGroup>* copy = nullptr) {
        return CalculatePocketToolpath(&diagram, tool, second, settings, ramp, sequencing, pos, copy, nullptr);
    }

    mcTestJob job;
    vdVoronoiDiagram diagram;
    mcPocketParameterData settings;
    mcRampingData ramp;
    mcSequencingData sequencing;
    mcToolpathPosData pos;
};

}  // namespace mctest
