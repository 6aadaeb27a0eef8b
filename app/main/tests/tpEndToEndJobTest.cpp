// One job from File New to G-code in the running program, offscreen: a rectangle
// dragged with the rectangle tool, a circle typed into its form and clicked onto
// the rectangle's edge, a trim at their crossing, a fillet on a corner and an
// offset outwards, each undone and redone; Save As and reopen; a profile
// toolpath on the offset vector saved through the shipped RS274 definition.
// LinuxCNC's interpreter reads the file, and Shapely checks that its feeds follow
// the offset outline.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "mcPostProcessorScanner.h"
#include "mcToolpathManager.h"
#include "tpTestSupport.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "uiProfileMachineForm.h"
#include "uiProfileMachineFormModel.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "../../../document/tests/dcDocumentTestSupport.h"
#include "../../../forms/toolpath/core/tests/uiDrillFormTestSupport.h"
#include "tpTestRun.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace unity_tpEndToEndJobTest {

namespace fs = std::filesystem;

namespace {

CorvaneApp& App() { return *CorvaneApp::Get(); }
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

using tpFormControls::Click;
using tpFormControls::Type;

class EndToEndJob : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_mm.pp"}));
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        frame = program->frame.get();
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
        ToolpathSaveForm::SetFileDialogHook([this](const mcSaveFileRequest& r) {
            return (folder / ("job." + r.defaultExtension)).string();
        });
    }
    void TearDown() override {
        program.reset();
        uiSetSavePathChooser(nullptr);
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetToolpathManager();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        fs::remove_all(folder);
    }
    void Run(int command) { program->Run(command); }
    QWidget* DrawingForm() const { return frame->DrawingToolbox()->GetCurrentForm(); }
    QWidget* ToolpathForm() const { return frame->ToolpathToolbox()->GetCurrentForm(); }
    vcQtCadView* View() {
        vcQtCadView* view = uiOpenDesignView();
        EXPECT_NE(view, nullptr);
        return view;
    }
    QPoint Pixel(const gePoint2& world) {
        const vcPixel p = View()->WorldToScreen(world);
        return {p.x, p.y};
    }
    void Drag(const gePoint2& from, const gePoint2& to) { tpRunningProgram::DragOn(View()->Canvas(), Pixel(from), Pixel(to)); }
    void ClickAt(const gePoint2& at) { tpRunningProgram::ClickOn(View()->Canvas(), Pixel(at)); }
    // The layers' stored bytes. A contour stores whether its area has been
    // asked for yet (a cache that painting or hit testing fills at its own
    // pace), so every area is asked for first.
    std::vector<std::uint8_t> Bytes() {
        AskEveryArea();
        return dcTest::DocumentLayerBytes(*Doc());
    }
    void AskEveryArea() {
        vcCadLayerManager& layers = Doc()->GetCadLayerManager();
        for (int i = 0; i < layers.GetCount(); ++i)
            layers.GetLayerAt(i)->GetObjects().ForEach([](vcCadObject* o) {
                if (const vdContour* c = o->GetContour()) c->SignedArea();
            });
    }
    // The layers and their objects without the sheet layout, which an opened
    // job fits to its material and a new one leaves until the material changes.
    std::vector<std::uint8_t> DrawingBytes() {
        AskEveryArea();
        return tp::testing::StoreBytes([](arArchive& ar) {
            vcCadLayerManager& layers = Doc()->GetCadLayerManager();
            for (int i = 0; i < layers.GetCount(); ++i) ar.WriteObject(layers.GetLayerAt(i));
        });
    }
    const vcCadObjectList& Objects() { return Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects(); }
    // Undo then redo the newest step: the layers go back to `before` and then
    // forward to what the step made.
    void UndoRedo(const std::vector<std::uint8_t>& before, const char* step) {
        SCOPED_TRACE(step);
        const std::vector<std::uint8_t> after = Bytes();
        ASSERT_NE(after, before);
        Run(57643);
        EXPECT_EQ(Bytes(), before);
        Run(57644);
        EXPECT_EQ(Bytes(), after);
    }
    // The one closed object whose box is `width` wide, or null.
    vcCadObject* ClosedOfWidth(double width, double tolerance) {
        for (vcCadObjectList::Position pos = Objects().GetHeadPosition(); pos;) {
            vcCadObject* o = Objects().GetNext(pos);
            if (o->GetContour() && o->GetContour()->IsClosed() &&
                std::fabs(o->GetBoundingBox().XLength() - width) < tolerance)
                return o;
        }
        return nullptr;
    }

    fs::path folder;
    std::string savePath;
    std::unique_ptr<tpRunningProgram::Program> program;
    MainFrame* frame = nullptr;
};

// The contour flattened to `tolerance`, as a Python list of points.
std::string PythonPoints(const vdContour& contour, double tolerance) {
    std::vector<gePoint2> points;
    contour.Polygonize(points, tolerance);
    std::ostringstream out;
    out.precision(10);
    out << "[";
    for (const gePoint2& p : points) out << "(" << p.x << "," << p.y << "),";
    out << "]";
    return out.str();
}

}  // namespace

TEST_F(EndToEndJob, FromFileNewToGcodeThatFollowsTheOffsetOutline) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    TP_REQUIRE_PYTHON_MODULE("shapely");

    // The program starts on File New with the job setup's default block.
    vcQtCadView* view = View();
    ASSERT_NE(view, nullptr);
    view->View().ZoomToBox(geBox2({-20, -20}, {180, 120}), 0.05, true);
    Pump();

    // A 100 x 50 rectangle dragged with the rectangle tool.
    Run(32827);
    ASSERT_TRUE(Doc()->IsToolActive("vcDrawRectangleTool"))
        << uiGetCommandRouter().Routes().State(32827).enabled << " "
        << (Doc()->GetActiveTool() ? Doc()->GetActiveTool()->GetName() : "none") << " "
        << (frame->StartupToolbox()->HasForm()) << (frame->DrawingToolbox() ? frame->DrawingToolbox()->HasForm() : -1);
    std::vector<std::uint8_t> before = Bytes();
    Drag({0, 0}, {100, 50});
    const double pixel = 1.0 / view->View().GetScale();
    vcCadObject* rectangle = ClosedOfWidth(100, 2 * pixel);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_NEAR(rectangle->GetBoundingBox().YLength(), 50, 2 * pixel);
    UndoRedo(before, "rectangle");
    const geBox2 drawn = ClosedOfWidth(100, 2 * pixel)->GetBoundingBox();

    // A circle of radius 10 typed into the circle form, clicked onto the middle of
    // the rectangle's right edge so that the two cross.
    Run(32787);
    ASSERT_TRUE(Doc()->IsToolActive("vcDrawCircleTool"));
    Type(DrawingForm(), 1008, "10");
    before = Bytes();
    const gePoint2 edge{drawn.MaxX, (drawn.MinY + drawn.MaxY) / 2};
    ClickAt(edge);
    vcCadObject* circle = ClosedOfWidth(20, 1e-6);
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->GetBoundingBox().Centre().x, edge.x, 2 * pixel);
    UndoRedo(before, "circle");

    // Trim: the circle's half inside the rectangle goes; the rest stays open.
    Run(33252);
    before = Bytes();
    ClickAt({edge.x - 10, edge.y});
    UndoRedo(before, "trim");
    EXPECT_EQ(ClosedOfWidth(20, 1e-6), nullptr);

    // Fillet the rectangle's lower left corner.
    Run(33161);
    Type(DrawingForm(), 1008, "5");
    before = Bytes();
    ClickAt({drawn.MinX, drawn.MinY});
    UndoRedo(before, "fillet");
    vcCadObject* filleted = ClosedOfWidth(drawn.XLength(), 1e-6);
    ASSERT_NE(filleted, nullptr);
    EXPECT_TRUE(filleted->GetContour()->ContainsArcs());

    // Offset it outwards by 3.
    Doc()->GetSelection()->Clear();
    Doc()->GetSelection()->Add(filleted, true, false);
    Run(32867);
    QWidget* offset = DrawingForm();
    Type(offset, 1014, "3");
    Click(offset, 1013);
    before = Bytes();
    Click(offset, 1);
    UndoRedo(before, "offset");
    vcCadObject* outline = ClosedOfWidth(drawn.XLength() + 6, 1e-6);
    ASSERT_NE(outline, nullptr);

    // Save As and reopen: the same drawing.
    savePath = (folder / "job.crv").string();
    const std::vector<std::uint8_t> saved = DrawingBytes();
    Run(57604);
    ASSERT_TRUE(fs::exists(savePath));
    Run(57602);
    ASSERT_EQ(Doc(), nullptr);
    ASSERT_TRUE(App().OpenDocumentFile(savePath));
    Pump();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(DrawingBytes(), saved);
    outline = ClosedOfWidth(drawn.XLength() + 6, 1e-6);
    ASSERT_NE(outline, nullptr);
    const std::string outlinePoints = PythonPoints(*outline->GetContour(), 0.001);

    // A profile toolpath on the offset vector, cutting on the line.
    Doc()->GetSelection()->Clear();
    Doc()->GetSelection()->Add(outline, true, false);
    uiProfileMachineForm* profile = tpFormControls::OpenProfileForm(*program);
    ASSERT_NE(profile, nullptr);
    Type(profile, 1183, "2");
    Click(profile, 1004);
    Click(profile, 1);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);

    // Save Toolpaths through the shipped millimetre definition.
    Run(32902);
    Click(ToolpathForm(), 1063);
    const fs::path ngc = folder / "job.ngc";
    ASSERT_TRUE(fs::exists(ngc)) << ::testing::PrintToString(program->boxes);
    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc.string());
    ASSERT_EQ(run.exitCode, 0) << run.out;

    // Every feed at cutting depth lies on the offset outline.
    const std::string program = R"(
import sys
from shapely.geometry import LineString, Point
lines = sys.stdin.read().split('\n')
outline = LineString(eval(lines[0]))
worst, count = 0.0, 0
for line in lines[1:]:
    for kind in ('STRAIGHT_FEED(', 'ARC_FEED('):
        at = line.find(kind)
        if at < 0: continue
        v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
        z = v[2] if kind == 'STRAIGHT_FEED(' else v[5]
        if z > -1.0: continue
        worst = max(worst, outline.distance(Point(v[0], v[1])))
        count += 1
print(count, worst)
)";
    const tp::testing::ProcessResult check = tp::testing::RunPython(program, outlinePoints + "\n" + run.out);
    ASSERT_EQ(check.exitCode, 0) << check.out;
    std::istringstream result(check.out);
    int count = 0;
    double worst = 1;
    result >> count >> worst;
    EXPECT_GT(count, 4);
    EXPECT_LT(worst, 0.01) << check.out;
}

}  // namespace unity_tpEndToEndJobTest
