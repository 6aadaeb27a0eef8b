#pragma once
// The drilling form's document fixture with the V-carving tools: a V-bit with a
// fine stepover and an end mill for the flat bottom, the Voronoi engine and the
// progress state fresh for every test.
#include "../../../../geometry/tests/geTestShapes.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiDrillFormTestSupport.h"
#include "uiTapercutFormModel.h"
#include "utParameterList.h"
#include "vdProgress.h"
#include "vrVoronoiEngine.h"

namespace uiTapercutFormTestSupport {

// A V-bit of the included angle, 40 mm across (wider than any test shape), with
// a half-millimetre stepover for its side passes.
inline std::unique_ptr<mcTool> TapercutVBit(double angle) {
    mcToolData d = uiDrillFormTestSupport::Cutter(40, 50)->Data;
    d.Stepover = d.ClearStepover = 0.5;
    d.Name.reset();  // the V-bit names itself
    return std::make_unique<mcVBitTool>(angle, d);
}

// An end mill of the diameter, clearing with 40 % of it.
inline std::unique_ptr<mcTool> TapercutMill(double diameter) {
    mcToolData d = uiDrillFormTestSupport::Cutter(diameter, 3)->Data;
    d.Stepover = d.ClearStepover = 0.4 * diameter;
    return std::make_unique<mcEndMillTool>(d);
}

class TapercutDocumentTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    void SetUp() override {
        DrillDocumentTest::SetUp();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        RegisterTapercutFormEditingDialog(nullptr);
    }
    void TearDown() override {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        DrillDocumentTest::TearDown();
    }
    // A model carving with a V-bit of the angle; with `flat` > 0 a flat bottom at
    // that depth cleared by a 4 mm end mill.
    static std::unique_ptr<uiTapercutFormModel> Model(double angle, double flat = 0) {
        auto m = std::make_unique<uiTapercutFormModel>();
        m->carvingTool = TapercutVBit(angle);
        m->record.Tolerance = 0.01;
        if (flat > 0) {
            m->record.DoFlatBottom = true;
            m->record.UseAreaClearTool = true;
            m->record.FlatDepth = flat;
            m->clearanceTool = TapercutMill(4);
        }
        m->RebuildSequencing();
        return m;
    }
    // The "ToolpathType" of the manager's toolpath at `index` ("" without one).
    static std::string Type(int index) {
        mcToolpath* tp = GetToolpathManager().GetToolpath(index);
        return tp ? tp->GetParameters().GetString("ToolpathType", "") : "";
    }
    // A closed rectangle of the document, selected.
    void AddRect(double x0, double y0, double x1, double y1) {
        Add(tp::testing::MakeRing(tp::testing::MakeRect(x0, y0, x1, y1)));
    }
};

}  // namespace uiTapercutFormTestSupport
