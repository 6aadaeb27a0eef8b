#pragma once
// An open document over a 100 x 100 x 20 mm block, the data folder in a
// temporary folder of the test's own, and helpers to draw and select vectors.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../../design/tests/vcDesignTestSupport.h"
#include "../../../../document/tests/dcDocumentTestSupport.h"
#include "../../../../post/tests/ppTestFolder.h"
#include "mcConfigPostProcessor.h"
#include "mcEditingDialogRegistry.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathPosData.h"
#include "tpTestSupport.h"
#include "uiDrillFormModel.h"
#include "uiToolpathFormCommon.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vdContour.h"

namespace uiDrillFormTestSupport {

// An end mill (the same radius at every height) in millimetres.
inline std::unique_ptr<mcTool> Cutter(double diameter, double stepdown) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = diameter;
    d.Stepdown = stepdown;
    d.Stepover = diameter / 2;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.SpindleSpeed = 12000;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    d.ToolNumber = 1;
    return std::make_unique<mcEndMillTool>(d);
}

// A V-bit of the included angle, 20 mm across.
inline std::unique_ptr<mcTool> VBit(double angle) {
    const std::unique_ptr<mcTool> base = Cutter(20, 1);
    return std::make_unique<mcVBitTool>(angle, base->Data);
}

// A closed circle as the program draws one: four quarter arcs, anticlockwise.
inline std::unique_ptr<vdContour> Circle(double cx, double cy, double r) {
    const double quarterBulge = std::tan(std::acos(-1.0) / 8);  // tan of a quarter of 90 degrees
    const gePoint2 p[] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
    auto c = std::make_unique<vdContour>(0.001);
    for (int i = 0; i < 4; ++i) c->AppendArc(p[i], p[(i + 1) % 4], quarterBulge);
    return c;
}

inline std::unique_ptr<vdContour> Polygon(const std::vector<gePoint2>& points) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(points[0], points[1]);
    for (std::size_t i = 2; i < points.size(); ++i) c->LineTo(points[i]);
    c->LineTo(points[0]);
    return c;
}

// The toolpath written with its own output settings through the shipped
// RS274_mm.pp into <folder>/<name>.ngc and read back by LinuxCNC's interpreter:
// the interpreter's canonical moves, one a line.
inline std::string InterpretedMoves(mcToolpath& toolpath, const std::string& folder, const std::string& name) {
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    EXPECT_TRUE(FillToolpathOutputInfo(info, &toolpath));
    info.FileName = folder + "/" + name + ".ngc";
    mcConfigPostProcessor post(std::string(TP_DATA_DIR) + "/PostP/RS274_mm.pp", nullptr);
    EXPECT_FALSE(post.IsInvalid());
    EXPECT_TRUE(post.Begin(&info, nullptr, nullptr));
    EXPECT_TRUE(toolpath.Output(&post, 0, nullptr, 0));
    EXPECT_TRUE(post.End());
    const tp::testing::ProcessResult canon = tp::testing::RunGcodeInterpreter(info.FileName);
    EXPECT_EQ(canon.exitCode, 0) << canon.out;
    return canon.out;
}

class DrillDocumentTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        oldDataHome_ = old ? old : "";
        hadDataHome_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        SetProgramVersion({6, 503, false});  // forgets the cached folders
        std::filesystem::create_directories(GetToolpathDefaultsFolder());
        ResetJobToolpathPosData();
        ResetFormNameCounters();
        RegisterDrillFormEditingDialog(nullptr);
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        SetBlock(mcMBZOrigin::Z_TOP);
        appShell.ClearRecords();
    }
    void TearDown() override {
        doc.reset();
        FreeJobToolpathPosData();
        if (hadDataHome_) ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion({6, 503, false});
        DocumentTest::TearDown();
    }
    // Calculate's inputs with Ctrl held: the form stays open.
    static uiCalculateInputs KeepOpen() {
        uiCalculateInputs in;
        in.ctrlHeld = true;
        return in;
    }
    static void SetBlock(std::int32_t zOrigin, double thickness = 20) {
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, thickness, mcMBXYOrigin::BLC, {0, 0}, zOrigin));
        ResetJobToolpathPosData();
    }
    vcCadContour* Add(std::unique_ptr<vdContour> contour, bool select = true) {
        auto* object = new vcCadContour(std::move(contour));
        EXPECT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        if (select) doc->GetSelection()->Add(object, true, false);
        return object;
    }
    // A model with a tool and the values given, the Z origin's surface at the top.
    static std::unique_ptr<uiDrillFormModel> Model(double cut, bool peck, double stepdown = 3, double gap = 1) {
        auto m = std::make_unique<uiDrillFormModel>();
        m->tool = Cutter(6, stepdown);
        m->params.CutDepth = cut;
        m->params.DoPeckDrill = peck;
        m->params.PeckRetractGap = gap;
        m->RebuildSequencing();
        return m;
    }
    int CountMessages(const std::string& text) const {
        int n = 0;
        for (const std::string& t : appShell.MessageTexts()) n += t == text;
        return n;
    }

    ppTestFolder folder;
    std::unique_ptr<CorvaneCadDoc> doc;

private:
    std::string oldDataHome_;
    bool hadDataHome_ = false;
};

}  // namespace uiDrillFormTestSupport
