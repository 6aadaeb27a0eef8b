// Nesting in the running program, offscreen: two L shapes, a ring with a disc in
// it and two rectangles drawn beside the material are nested from the drawing
// toolbox's command with a 6 mm tool and a gap of 2; Undo gives the layers'
// stored bytes back, Redo the nest. A profile toolpath on the nested vectors is
// saved through the shipped RS274 definition; LinuxCNC's interpreter reads it and
// Shapely checks that the feeds stay on the sheet and that no two parts' cut
// paths come closer than the gap.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "mcMaterialBlock.h"
#include "mcPostProcessorScanner.h"
#include "mcToolpathManager.h"
#include "mcToolpathSaver.h"
#include "tpTestSupport.h"
#include "uiNestingForm.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "uiDocumentWindows.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "tpSavingJob.h"
#include "../../../document/tests/dcDocumentTestSupport.h"
#include "../../../geometry/tests/geTestShapes.h"
#include "../../../post/tests/ppRs274Oracle.h"
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <stdlib.h>

namespace unity_tpNestingTest {

namespace fs = std::filesystem;

namespace {

using tpFormControls::Click;
using tpFormControls::Type;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

// Helpers over the one open document: Draw puts outlines on the active layer and selects them,
// Objects lists what that layer holds at the moment of the call, and Bytes photographs the layers
// for comparison across Undo and Redo.
class Nesting : public tpRunningProgram::SavingJob {
protected:
    // Goes through each layer, not just the active one that Objects reads, so a change left behind
    // on another layer shows up in the comparison too.
    std::vector<std::uint8_t> Bytes() {
        vcCadLayerManager& layers = Doc()->GetCadLayerManager();
        for (int i = 0; i < layers.GetCount(); ++i)
            layers.GetLayerAt(i)->GetObjects().ForEach([](vcCadObject* o) {
                // The area is thrown away. The call is here so that each snapshot is taken with it
                // already made on the contours, whatever the form or Undo did in between.
                if (const vdContour* c = o->GetContour()) c->SignedArea();
            });
        return dcTest::DocumentLayerBytes(*Doc());
    }
    std::vector<vcCadObject*> Objects() {
        std::vector<vcCadObject*> v;
        Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    // Adds to the selection without clearing it, so a run of calls selects the whole set; a test
    // clears the selection once beforehand.
    void Draw(std::unique_ptr<vdContour> c) {
        auto* o = new vcCadContour(std::move(c));
        Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(o, true);
        Doc()->GetSelection()->Add(o, true, false);
    }

};

// Writes the outlines as a Python assignment, curves flattened to within 0.001. A triangle becomes
// rings = [[(0,0),(5,0),(5,5),],]; Python accepts the trailing commas. Each object must have a
// contour. Ten digits are kept because the stream's default six would round 1234.5678 to 1234.57.
std::string PythonRings(const std::vector<vcCadObject*>& objects) {
    std::ostringstream out;
    out.precision(10);
    out << "rings = [";
    for (vcCadObject* o : objects) {
        std::vector<gePoint2> points;
        o->GetContour()->Polygonize(points, 0.001);
        out << "[";
        for (const gePoint2& p : points) out << "(" << p.x << "," << p.y << "),";
        out << "],";
    }
    out << "]";
    return out.str();
}

}  // namespace

TEST_F(Nesting, NestedPartsAreCutOnTheSheetAndKeepTheGapBetweenTheirCutPaths) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    TP_REQUIRE_PYTHON_MODULE("shapely");
    using tp::testing::MakeCircle;
    using tp::testing::MakeRing;
    using tp::testing::MakeSquare;

    // The parts, drawn to the right of the material and selected.
    const geBox3 block = GetAppMaterialBlock().Box;
    // Starting 50 beyond the sheet's right edge means no source can pass the bounds checks below
    // without having been moved.
    const double x = block.MaxX + 50, y = block.MinY;
    Doc()->GetSelection()->Clear();
    Draw(MakeRing({{x, y}, {x + 60, y}, {x + 60, y + 15}, {x + 15, y + 15}, {x + 15, y + 40}, {x, y + 40}}));
    Draw(MakeRing({{x + 80, y}, {x + 120, y}, {x + 120, y + 10}, {x + 90, y + 10}, {x + 90, y + 50}, {x + 80, y + 50}}));
    // Outer circle, hole and loose disc share one centre. The disc's radius of 8 in a hole of 20
    // leaves 12 all round.
    Draw(MakeCircle(x + 40, y + 100, 30));
    Draw(MakeCircle(x + 40, y + 100, 20, true));
    Draw(MakeCircle(x + 40, y + 100, 8));
    Draw(MakeSquare(x + 100, y + 80, 25));
    Draw(tp::testing::MakeRing(tp::testing::MakeRect(x + 140, y, x + 180, y + 30)));
    const std::vector<std::uint8_t> before = Bytes();
    ASSERT_EQ(Objects().size(), 7u);

    program->Run(33172);
    auto* form = qobject_cast<uiNestingForm*>(program->frame->DrawingToolbox()->GetCurrentForm());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(Doc()->IsToolActive("vcNestTool"));
    // The checks below depend on these two entries: diameter 6 gives the margin of 3 to the
    // sheet's edge, and 2 is the least distance accepted between cut paths.
    Type(form, 1805, "6");
    Type(form, 1808, "2");
    Click(form, 1);
    Pump();

    // Copies on the material, the sources gone.
    const std::vector<vcCadObject*> nested = Objects();
    // Seven again, not fourteen: the nest replaces the sources instead of adding copies beside
    // them.
    ASSERT_EQ(nested.size(), 7u) << ::testing::PrintToString(program->boxes);
    for (vcCadObject* o : nested) {
        const geBox2& b = o->GetBoundingBox();
        EXPECT_GE(b.MinX, block.MinX + 3 - 1e-6);
        EXPECT_LE(b.MaxX, block.MaxX - 3 + 1e-6);
        EXPECT_GE(b.MinY, block.MinY + 3 - 1e-6);
        EXPECT_LE(b.MaxY, block.MaxY - 3 + 1e-6);
    }
    // Taken before Undo, as the reference for Redo. A single Undo has to bring back the earlier
    // bytes, so the nest must be one step in the undo list.
    const std::vector<std::uint8_t> after = Bytes();
    program->Run(57643);
    EXPECT_EQ(Bytes(), before);
    program->Run(57644);
    EXPECT_EQ(Bytes(), after);

    // A profile toolpath outside the nested vectors with the same 6 mm tool.
    Doc()->GetSelection()->Clear();
    // The layer is read again because the pointers in nested date from before Undo and Redo. The
    // outlines handed to Python come from these same objects, the ones being cut.
    for (vcCadObject* o : Objects()) Doc()->GetSelection()->Add(o, true, false);
    const std::string rings = PythonRings(Objects());
    uiProfileMachineForm* profile = tpFormControls::OpenProfileForm(*program);
    ASSERT_NE(profile, nullptr);
    Type(profile, 1183, "2");
    Click(profile, 1001);
    Click(profile, 1);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    program->Run(32902);
    Click(program->frame->ToolpathToolbox()->GetCurrentForm(), 1063);
    const fs::path ngc = folder / "job.ngc";
    ASSERT_TRUE(fs::exists(ngc)) << ::testing::PrintToString(program->boxes);
    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc.string());
    ASSERT_EQ(run.exitCode, 0) << run.out;

    // Parts are the outlines not inside another; each feed belongs to the nearest.
    std::ostringstream shapes;
    shapes.precision(10);
    // Both assignments share one line, joined by a semicolon, and are passed to the script ahead
    // of the interpreter's output.
    shapes << rings << "; sheet = box(" << block.MinX << "," << block.MinY << "," << block.MaxX << "," << block.MaxY
           << ")";
    // Seven outlines give five parts, since the hole and the disc lie inside the ring's outer
    // circle. Parts are filled polygons, so a feed inside the ring is at distance 0 and counts as
    // the ring's. The sheet is widened by 0.001 because a part 3 from the edge, cut 3 outside its
    // outline, has its feed exactly on the edge. A part without feeds makes paths smaller than
    // parts.
    const std::string judge = pptest::kReadCanonicalFeeds + R"(
polys = [Polygon(r).buffer(0) for r in rings]
parts = [p for i, p in enumerate(polys) if not any(j != i and q.contains(p) for j, q in enumerate(polys))]
cuts = [[] for _ in parts]
off = 0
for s in segments:
    line = LineString(s)
    if not sheet.buffer(1e-3).contains(line): off += 1
    k = min(range(len(parts)), key=lambda i: parts[i].distance(line))
    cuts[k].append(line)
paths = [unary_union(c) for c in cuts if c]
gap = min(paths[i].distance(paths[j]) for i in range(len(paths)) for j in range(i + 1, len(paths)))
print(len(parts), len(paths), off, gap)
)";
    const tp::testing::ProcessResult check = tp::testing::RunPython(judge, shapes.str() + "\n3\n" + run.out);
    ASSERT_EQ(check.exitCode, 0) << check.out;
    std::istringstream result(check.out);
    // Starting values that fail the checks, so empty output cannot pass.
    int parts = 0, paths = 0, off = -1;
    double gap = 0;
    result >> parts >> paths >> off >> gap;
    EXPECT_EQ(parts, 5);
    EXPECT_EQ(paths, 5);
    EXPECT_EQ(off, 0);
    // Measured between feeds, not outlines: with the cutter's radius of 3 on each side,
    // neighbouring outlines are about 8 apart.
    EXPECT_GE(gap, 2.0 - 1e-3) << check.out;
}

// Under xvfb-run only (TP_SCREENSHOTS=1): the nesting form beside a nested sheet,
// kept in the test artifacts.
TEST(TapercutOnDisplay, ANestedSheetBesideTheNestingForm) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    const fs::path shot = fs::path(TP_ARTIFACT_DIR) / "nested-sheet.png";
    fs::create_directories(shot.parent_path());
    // Removes an earlier picture, so one found afterwards comes from this run.
    fs::remove(shot);
    tpRunningProgram::Program run{QSize(1280, 900)};
    ASSERT_TRUE(run.Ready());
    const geBox3 block = GetAppMaterialBlock().Box;
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    // Two rows of four at a pitch of 70, L shapes alternating with circles of radius 14, 18, 22
    // and 26. For i = 5 the cell is column 1, row 1, and the radius is 12 + 10 = 22.
    for (int i = 0; i < 8; ++i) {
        const double x = block.MaxX + 40 + 70 * (i % 4), y = block.MinY + 70 * (i / 4);
        auto* o = new vcCadContour(i % 2 ? tp::testing::MakeCircle(x + 25, y + 25, 12 + 2 * i)
                                         : tp::testing::MakeRing({{x, y}, {x + 50, y}, {x + 50, y + 15},
                                                                  {x + 15, y + 15}, {x + 15, y + 45}, {x, y + 45}}));
        ASSERT_TRUE(layer->AddObject(o, true));
        Doc()->GetSelection()->Add(o, true, false);
    }
    run.Run(33172);
    QWidget* form = run.frame->DrawingToolbox()->GetCurrentForm();
    ASSERT_NE(form, nullptr);
    Type(form, 1805, "6");
    Type(form, 1808, "2");
    Click(form, 1);
    vcQtCadView* view = uiOpenDesignView();
    ASSERT_NE(view, nullptr);
    view->View().ZoomToBox(geBox2({block.MinX - 10, block.MinY - 10}, {block.MaxX + 10, block.MaxY + 10}), 0.05,
                           true);
    // Lets pending events, repaints among them, run before the window is grabbed.
    Pump(30);
    // Grabs the whole main window, which puts the form and the sheet in one picture. Its content
    // is not compared; only the saving is checked.
    const QImage picture = run.frame->grab().toImage();
    EXPECT_TRUE(picture.save(QString::fromStdString(shot.string()), "PNG"));
}

}  // namespace unity_tpNestingTest
