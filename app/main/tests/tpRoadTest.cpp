// The road a person walks every day, on a real X server (the TapercutRoad test
// runs it under xvfb-run): File New with the job setup filled in, a rectangle, a
// circle and a text drawn with the mouse, profile, pocket and V-carve toolpaths
// from their forms with tools picked in the tool database, one toolpath edited
// from the list, the preview, the machine files through the shipped RS-274 and
// GRBL definitions (LinuxCNC's interpreter reads both), Save As, Exit without a
// question, and the job opened again with everything in it. Beside it, plates
// from a template, and a pocket of an imported drawing whose island touches
// its boundary (PocketIslandOnDisplay, run with the other on-display tests).
//
// Only what a person can do is done: commands come from visible, enabled menu
// entries, toolbar buttons or toolbox items (tpRunningProgram.h), fields are
// typed into with the keyboard, the canvas is dragged and clicked with the
// mouse, and file dialogs are answered through the program's file-dialog seams.
#include "CorvaneApp.h"

#include "apStartupHooks.h"
#include "mcMachineRegistry.h"

#include "CToolListCtrlEx.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "mcMaterialBlock.h"
#include "mcPostProcessorScanner.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathSaver.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "uiViewFrames.h"
#include "utDataFolders.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "vcCadTool.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "uiPlateProductionDialog.h"
#include "veEntityGroup.h"
#include "tpRunningProgram.h"
#include "tpToolpathSteps.h"
#include "tpTestRun.h"
#include "../../../post/tests/ppIslandJudge.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QScreen>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace unity_tpRoadTest {

namespace fs = std::filesystem;
using tpRunningProgram::Click;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;
using tpRunningProgram::Type;
using tpToolpathSteps::KeepPicture;
using tpToolpathSteps::ToolPicker;

constexpr int kNew = 57600, kOpen = 57601, kSaveAs = 57604, kExit = 57665;
constexpr int kSelectTool = 32923, kRectangle = 32827, kCircle = 32787, kText = 32831;
constexpr int kProfile = 32896, kPocket = 33029, kTapercut = 32894;
constexpr int kPreview = 32913, kSaveToolpaths = 32902;
constexpr int kSelectToolButton = 1177, kCalculate = 1, kCutDepth = 1183;

// What the X server shows of `w` (not what the widget would paint).
QImage ScreenOf(QWidget* w) {
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// How many pixels within three of the edges of the box from `a` to `b` differ
// between two pictures.
int ChangedAlong(const QImage& before, const QImage& after, QPoint a, QPoint b) {
    const QRect outer = QRect(a, b).normalized().adjusted(-3, -3, 3, 3), inner = outer.adjusted(7, 7, -7, -7);
    int changed = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!inner.contains(x, y) && before.valid(x, y) && after.valid(x, y) && before.pixel(x, y) != after.pixel(x, y))
                ++changed;
    return changed;
}

class TapercutRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            TP_SKIP_MISSING() << "walked on a real X server (the TapercutRoad and TapercutScreenshot entries run it under xvfb-run)";
        char pattern[] = "/tmp/tp-road-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_mm.pp", "GRBL11_mm.pp"}));
        // The shipped tool database, where the first start puts it and as start-up loads it.
        tpToolpathSteps::CopyShippedToolDatabase();
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
        uiSetFileChooser([this](unsigned, const char*) { return openPath; });
        ToolpathSaveForm::SetFileDialogHook(
            [this](const mcSaveFileRequest&) { return (folder / machineFile).string(); });
    }
    void TearDown() override {
        program.reset();
        uiSetSavePathChooser(nullptr);
        uiSetFileChooser(nullptr);
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        tpToolpathSteps::LeaveDataFolder();
        if (!folder.empty()) fs::remove_all(folder);
    }

    // As start-up loads them, over the services the program installed.
    void LoadToolDatabases() {
        ASSERT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, TP_DATA_DIR), apHookResult::Done);
    }
    MainFrame* Frame() const { return program->frame.get(); }
    QWidget* DrawingForm() const { return Frame()->DrawingToolbox()->GetCurrentForm(); }
    QWidget* ToolpathForm() const { return Frame()->ToolpathToolbox()->GetCurrentForm(); }
    bool Run(int command) { return program->Run(command); }
    vcQtCadView* View() const { return uiOpenDesignView(); }
    QPoint Pixel(const gePoint2& world) const {
        const vcPixel p = View()->WorldToScreen(world);
        return {p.x, p.y};
    }
    void Drag(const gePoint2& from, const gePoint2& to) { tpRunningProgram::DragOn(View()->Canvas(), Pixel(from), Pixel(to)); }
    void ClickAt(const gePoint2& at) { tpRunningProgram::ClickOn(View()->Canvas(), Pixel(at)); }
    int ObjectCount() const { return Doc() ? Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().GetCount() : 0; }
    int Selected() const { return Doc() ? Doc()->GetSelection()->GetCount() : 0; }
    // Selects with the select tool: a box dragged round what is wanted.
    void SelectInBox(const gePoint2& from, const gePoint2& to) {
        // A drawing form holds the toolbox: its Close brings the tools back.
        if (QWidget* form = DrawingForm()) {
            ASSERT_TRUE(Click(form, 2));
        }
        ASSERT_TRUE(Run(kSelectTool));
        ClickAt({-40, -40});  // on nothing: the selection is cleared
        Drag(from, to);
    }
    // Opens a toolpath form on what is selected, picks its tool (`editTool` typing
    // into the tool database dialog before its OK), types the cut depth when the
    // form has that field, and calculates.
    void Calculate(int command, const std::string& tool, const QString& depth,
                   std::function<void(mcToolDatabaseDialog&)> editTool = {}) {
        ASSERT_TRUE(Run(command));
        QWidget* form = ToolpathForm();
        ASSERT_NE(form, nullptr) << command;
        ASSERT_TRUE(form->isVisible()) << command;
        {
            ToolPicker picker(tool, std::move(editTool));
            ASSERT_TRUE(Click(form, kSelectToolButton));
            ASSERT_TRUE(picker.Picked()) << tool;
        }
        if (!depth.isEmpty()) {
            ASSERT_TRUE(Type(form, kCutDepth, depth));
        }
        const int before = GetToolpathManager().GetCount();
        ASSERT_TRUE(Click(form, kCalculate));
        Pump(30);
        ASSERT_EQ(GetToolpathManager().GetCount(), before + 1) << ::testing::PrintToString(program->boxes);
    }
    // The machine file of every toolpath through the named definition, read by
    // LinuxCNC's interpreter into `machineMoves`.
    void SaveMachineFile(const QString& post, const std::string& file) {
        machineFile = file;
        ASSERT_TRUE(Run(kSaveToolpaths));
        tpToolpathSteps::SaveThrough(ToolpathForm(), post);
        if (::testing::Test::HasFatalFailure()) return;
        const fs::path written = folder / file;
        ASSERT_TRUE(fs::exists(written)) << ::testing::PrintToString(program->boxes);
        const tp::testing::ProcessResult read = tp::testing::RunGcodeInterpreter(written.string());
        EXPECT_EQ(read.exitCode, 0) << file << ": " << read.out;
        EXPECT_NE(read.out.find("STRAIGHT_FEED"), std::string::npos) << file;
        machineMoves = read.out;
    }
    // The texts of the document's tabs (its design and 3D windows), one line each.
    QString TabTitle() const {
        QStringList titles;
        if (QMdiArea* area = Frame()->MdiClient())
            for (QMdiSubWindow* sub : area->subWindowList()) titles << sub->windowTitle();
        return titles.join('\n');
    }
    fs::path folder;
    std::string savePath, openPath, machineFile, machineMoves;
    std::unique_ptr<tpRunningProgram::Program> program;
};

TEST_F(TapercutRoad, FromFileNewToMachineFilesSavedExitedAndOpenedAgain) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";

    // File New shows the job setup; a 300 x 200 x 18 block typed into it.
    program = std::make_unique<tpRunningProgram::Program>(QSize(1400, 950), false);
    ASSERT_TRUE(program->Ready());
    LoadToolDatabases();
    QWidget* setup = Frame()->StartupToolbox()->GetCurrentForm();
    ASSERT_TRUE(setup && setup->isVisible()) << "File New shows the job setup";
    Pump(30);
    ASSERT_TRUE(setup->isVisible()) << "the job setup stays until OK or Cancel";
    KeepPicture(Frame(), "road-1-job-setup.png");
    ASSERT_TRUE(Type(setup, 1073, "300"));
    ASSERT_TRUE(Type(setup, 1074, "200"));
    ASSERT_TRUE(Type(setup, 1050, "18"));
    ASSERT_TRUE(Click(setup, 1));
    Pump(30);
    const mcMaterialBlock& block = GetAppMaterialBlock();
    EXPECT_DOUBLE_EQ(block.GetWidth(), 300);
    EXPECT_DOUBLE_EQ(block.GetHeight(), 200);
    EXPECT_DOUBLE_EQ(block.GetThickness(), 18);
    EXPECT_TRUE(program->CanRun(32937)) << "Job Setup opens the form again";

    ASSERT_NE(View(), nullptr);
    View()->View().ZoomToBox(geBox2({-50, -50}, {350, 250}), 0.02, true);
    Pump();

    // A rectangle dragged, a circle typed and clicked, a text typed and clicked.
    ASSERT_TRUE(Run(kRectangle));
    {
        // While the mouse is held, the rubber band is on the screen itself.
        QWidget* canvas = View()->Canvas();
        const QImage before = ScreenOf(canvas);
        const QPoint a = Pixel({20, 20}), b = Pixel({140, 120});
        tpRunningProgram::SendMouse(canvas, QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
        tpRunningProgram::SendMouse(canvas, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int k = 1; k <= 8; ++k)
            tpRunningProgram::SendMouse(canvas, QEvent::MouseMove, a + (b - a) * k / 8, Qt::NoButton, Qt::LeftButton);
        Pump(20);
        EXPECT_GT(ChangedAlong(before, ScreenOf(canvas), a, b), 50) << "the rubber band is seen while dragging";
        tpRunningProgram::SendMouse(canvas, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        Pump();
    }
    ASSERT_EQ(ObjectCount(), 1) << "the rectangle";
    ASSERT_TRUE(Run(kCircle));
    ASSERT_TRUE(Type(DrawingForm(), 1008, "30"));
    ClickAt({220, 60});
    ASSERT_EQ(ObjectCount(), 2) << "the circle";
    ASSERT_TRUE(Run(kText));
    ASSERT_TRUE(Type(DrawingForm(), 1000, "TP"));
    ASSERT_TRUE(Type(DrawingForm(), 1074, "40"));
    // The circle just drawn is still selected: the first click only clears
    // that, the second places the text.
    ClickAt({180, 140});
    ASSERT_EQ(Selected(), 0);
    ClickAt({180, 140});
    ASSERT_GE(ObjectCount(), 3) << "the text";
    EXPECT_TRUE(program->CanRun(57603)) << "Save, once something is drawn";
    EXPECT_TRUE(program->CanRun(kSaveAs));

    // Profile round the rectangle, a pocket in the circle, a V-carve of the text.
    SelectInBox({10, 10}, {150, 130});
    ASSERT_EQ(Selected(), 1) << "the rectangle";
    Calculate(kProfile, "End Mill (6 mm)", "6");
    SelectInBox({185, 25}, {255, 95});
    ASSERT_EQ(Selected(), 1) << "the circle";
    Calculate(kPocket, "End Mill (6 mm)", "4");
    SelectInBox({160, 125}, {295, 195});
    ASSERT_GE(Selected(), 1) << "the text";
    Calculate(kTapercut, "V-Bit (12 mm 90\u00b0)", "");
    ASSERT_EQ(GetToolpathManager().GetCount(), 3);
    KeepPicture(Frame(), "road-2-three-toolpaths.png");
    EXPECT_TRUE(Doc()->IsModified()) << "calculated toolpaths are a change to save";

    // The profile edited from the toolpath list: a double click on its row.
    ASSERT_TRUE(Run(32915));  // the toolpaths pane
    auto* list = Frame()->findChild<CToolListCtrlEx*>();
    ASSERT_TRUE(list && tpRunningProgram::BringIntoSight(list)) << "the toolpath list is on screen";
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    Pump(30);
    QWidget* edit = ToolpathForm();
    ASSERT_TRUE(edit && edit->isVisible()) << "the profile's form, to edit it";
    ASSERT_TRUE(Type(edit, kCutDepth, "5"));
    ASSERT_TRUE(Click(edit, kCalculate));
    Pump(30);
    ASSERT_EQ(GetToolpathManager().GetCount(), 3) << "edited, not added";

    // The preview shows the cuts in the 3D view.
    ASSERT_TRUE(Run(kPreview));
    Pump(30);
    ASSERT_TRUE(ToolpathForm() && ToolpathForm()->isVisible()) << "the simulation panel";
    EXPECT_TRUE(Click(ToolpathForm(), 2)) << "closed again";
    Pump(30);

    // Machine files through both shipped definitions.
    SaveMachineFile(QStringLiteral("RS-274"), "job-rs274.ngc");
    SaveMachineFile(QStringLiteral("GRBL"), "job-grbl.ngc");

    // Save As names the tab, the title and the recent list.
    savePath = (folder / "road.ktp").string();
    ASSERT_TRUE(Run(kSaveAs));
    ASSERT_TRUE(fs::exists(savePath)) << ::testing::PrintToString(program->boxes);
    EXPECT_TRUE(TabTitle().split('\n').contains(QStringLiteral("road"))) << TabTitle().toStdString();
    EXPECT_FALSE(TabTitle().contains(QStringLiteral("Untitled"))) << TabTitle().toStdString();
    EXPECT_TRUE(Frame()->windowTitle().contains(QStringLiteral("road"))) << Frame()->windowTitle().toStdString();
    EXPECT_FALSE(Doc()->IsModified());

    // The file manager's thumbnailer finds the saved job's preview.
    {
        const std::string thumbnailer = (fs::path(TP_TAPERCUT).parent_path() / "tapercut-thumbnailer").string();
        const fs::path thumbnail = fs::path(TP_ARTIFACT_DIR) / "road-thumbnail.png";
        fs::remove(thumbnail);
        const int status = std::system(("'" + thumbnailer + "' -s 256 'file://" + savePath + "' '" +
                                        thumbnail.string() + "'").c_str());
        EXPECT_EQ(status, 0);
        const QImage picture(QString::fromStdString(thumbnail.string()));
        EXPECT_EQ(std::max(picture.width(), picture.height()), 256) << thumbnail;
    }

    // Exit asks nothing: everything is saved.
    const std::size_t asked = program->boxes.size();
    ASSERT_TRUE(Run(kExit));
    Pump(30);
    EXPECT_FALSE(Frame()->isVisible()) << "the program has quit";
    EXPECT_EQ(program->boxes.size(), asked) << ::testing::PrintToString(program->boxes);

    // Started again, the job opened from the recent list's file shows everything.
    program.reset();
    ResetToolpathManager();
    program = std::make_unique<tpRunningProgram::Program>();
    ASSERT_TRUE(program->Ready());
    LoadToolDatabases();
    openPath = savePath;
    ASSERT_TRUE(Run(kOpen));
    Pump(30);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_GE(ObjectCount(), 3);
    EXPECT_EQ(GetToolpathManager().GetCount(), 3);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetWidth(), 300);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetThickness(), 18);
    EXPECT_TRUE(TabTitle().split('\n').contains(QStringLiteral("road"))) << TabTitle().toStdString();
    KeepPicture(Frame(), "road-3-opened-again.png");
}


// Plates from a template: a rectangle and a text with a counter, a profile
// round the rectangle; 33130 opens the dialog on both, a table typed into it,
// the counter set up and two by two plates a sheet produced; each sheet gets
// its copy of the profile on its own plates, and sheet 1's machine file, read
// by LinuxCNC's interpreter, cuts only round sheet 1's plates.
TEST_F(TapercutRoad, PlatesProducedFromATemplateAndATableWithAToolpathForEachSheet) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    program = std::make_unique<tpRunningProgram::Program>(QSize(1400, 950), false);
    ASSERT_TRUE(program->Ready());
    LoadToolDatabases();
    QWidget* setup = Frame()->StartupToolbox()->GetCurrentForm();
    ASSERT_TRUE(setup && setup->isVisible());
    ASSERT_TRUE(Type(setup, 1073, "300"));
    ASSERT_TRUE(Type(setup, 1074, "200"));
    ASSERT_TRUE(Type(setup, 1050, "18"));
    ASSERT_TRUE(Click(setup, 1));
    Pump(30);
    View()->View().ZoomToBox(geBox2({-20, -20}, {320, 220}), 0.02, true);
    Pump();

    ASSERT_TRUE(Run(kRectangle));
    Drag({20, 20}, {100, 60});
    ASSERT_EQ(ObjectCount(), 1);
    ASSERT_TRUE(Run(kText));
    ASSERT_TRUE(Type(DrawingForm(), 1000, "No. !!num!!"));
    ASSERT_TRUE(Type(DrawingForm(), 1074, "10"));
    ClickAt({200, 150});  // clears the rectangle's selection
    ClickAt({30, 35});
    ASSERT_EQ(ObjectCount(), 2) << "the text";
    SelectInBox({10, 10}, {110, 70});
    ASSERT_EQ(Selected(), 2);
    ASSERT_TRUE(Run(kSelectTool));
    ClickAt({-10, -10});
    ClickAt({20, 45});  // the rectangle's left side
    ASSERT_EQ(Selected(), 1) << "the rectangle";
    Calculate(kProfile, "End Mill (6 mm)", "3");
    const utUuid profile = GetToolpathManager().GetToolpath(0)->GetId();

    // Without a selection the command only says so.
    ClickAt({-10, -10});
    ASSERT_EQ(Selected(), 0);
    const std::size_t boxes = program->boxes.size();
    ASSERT_TRUE(Run(33130));
    Pump();
    ASSERT_EQ(program->boxes.size(), boxes + 1);
    EXPECT_NE(program->boxes.back().find(rsGetString(480)), std::string::npos) << program->boxes.back();
    EXPECT_EQ(uiPlateProductionDialog::Instance(), nullptr);

    SelectInBox({10, 10}, {110, 70});
    ASSERT_EQ(Selected(), 2);
    ASSERT_TRUE(Run(33130));
    Pump();
    uiPlateProductionDialog* dialog = uiPlateProductionDialog::Instance();
    ASSERT_TRUE(dialog && dialog->isVisible()) << ::testing::PrintToString(program->boxes);
    {
        // Typed line by line into the table, Return between the lines.
        auto* table = tpRunningProgram::Control<QPlainTextEdit>(dialog, 1005);
        ASSERT_TRUE(table && tpRunningProgram::BringIntoSight(table));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->viewport()->rect().center());
        for (const char* name : {"Ann", "Bo", "Cy", "Di", "Ed", "Flo", "Gus"}) {
            QTest::keyClicks(table, QString::fromLatin1(name));
            QTest::keyClick(table, Qt::Key_Return);
        }
        Pump();
    }
    EXPECT_EQ(tpRunningProgram::Control<QLineEdit>(dialog, 1413)->text(), QStringLiteral("7"));
    // The variable picked in its list, made a counter of three digits.
    auto* list = tpRunningProgram::Control<QTreeWidget>(dialog, 1363);
    ASSERT_TRUE(list && list->topLevelItemCount() == 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->topLevelItem(0)).center());
    Pump();
    auto* source = tpRunningProgram::Control<QComboBox>(dialog, 1364);
    ASSERT_TRUE(source && source->isEnabled());
    QTest::mouseClick(source, Qt::LeftButton, Qt::NoModifier, source->rect().center());
    Pump();
    source->view()->setCurrentIndex(source->model()->index(1, 0));
    QTest::keyClick(source->view(), Qt::Key_Return);
    Pump();
    ASSERT_EQ(source->currentIndex(), 1) << "the counter";
    ASSERT_TRUE(Type(dialog, 1019, "3"));
    // Two by two plates a sheet, 10 mm apart, typed.
    ASSERT_TRUE(Click(dialog, 1396));
    ASSERT_TRUE(Type(dialog, 1010, "10"));
    ASSERT_TRUE(Type(dialog, 1011, "10"));
    ASSERT_TRUE(Type(dialog, 1012, "2"));
    ASSERT_TRUE(Type(dialog, 1013, "2"));
    ASSERT_TRUE(Click(dialog, 1));
    Pump(30);
    ASSERT_TRUE(dialog->Model().Produced()) << ::testing::PrintToString(program->boxes);
    KeepPicture(Frame(), "plates-produced.png");

    vcCadLayerManager& layers = Doc()->GetCadLayerManager();
    vcCadLayer* sheet1 = layers.LookupLayerByName(plPlateProduction::PlateLayerName(1));
    vcCadLayer* sheet2 = layers.LookupLayerByName(plPlateProduction::PlateLayerName(2));
    ASSERT_TRUE(sheet1 && sheet2);
    EXPECT_EQ(layers.LookupLayerByName(plPlateProduction::PlateLayerName(3)), nullptr);
    std::vector<std::string> texts;
    for (vcCadLayer* layer : {sheet1, sheet2})
        layer->GetObjects().ForEach([&](vcCadObject* o) {
            txtLayoutSettings s;
            std::string text;
            if (dynamic_cast<txtBlock*>(o) && ReadTextLayoutSettings(s, o, &text)) texts.push_back(text);
        });
    EXPECT_EQ(texts, (std::vector<std::string>{"No. 001", "No. 002", "No. 003", "No. 004", "No. 005", "No. 006",
                                               "No. 007"}));
    // One profile copy a sheet, on that sheet's plates.
    ASSERT_EQ(GetToolpathManager().GetCount(), 3);
    int onSheet[3] = {0, 0, 0};
    for (int i = 0; i < GetToolpathManager().GetCount(); ++i) {
        const mcToolpath* t = GetToolpathManager().GetToolpath(i);
        if (t->GetId() == profile) continue;
        const veEntityGroup* sources = t->GetSourceVectors();
        ASSERT_TRUE(sources && sources->GetCount() > 0);
        const vcCadLayer* on = sheet1->FindObjectDeep(sources->GetGuidAt(0)) ? sheet1 : sheet2;
        for (int k = 0; k < sources->GetCount(); ++k) EXPECT_NE(on->FindObjectDeep(sources->GetGuidAt(k)), nullptr);
        EXPECT_EQ(sources->GetCount(), on == sheet1 ? 4 : 3) << t->GetName();
        ++onSheet[on == sheet1 ? 1 : 2];
    }
    EXPECT_EQ(onSheet[1], 1);
    EXPECT_EQ(onSheet[2], 1);
    dialog->close();
    Pump();

    // Sheet 1's copy is current after the production: saved on its own.
    std::vector<geBox2> sheetBoxes;
    sheet1->GetObjects().ForEach([&](vcCadObject* o) {
        if (!dynamic_cast<txtBlock*>(o)) sheetBoxes.push_back(o->GetBoundingBox());
    });
    ASSERT_EQ(sheetBoxes.size(), 4u);
    ASSERT_TRUE(Run(kSaveToolpaths));
    if (auto* visible = tpRunningProgram::Control<QCheckBox>(ToolpathForm(), 1065); visible && visible->isChecked()) {
        ASSERT_TRUE(Click(ToolpathForm(), 1065));
    }
    ASSERT_TRUE(Click(ToolpathForm(), 2));
    SaveMachineFile(QStringLiteral("RS-274"), "sheet-1.ngc");
    const tp::testing::ProcessResult read = tp::testing::RunGcodeInterpreter((folder / "sheet-1.ngc").string());
    std::istringstream lines(read.out);
    std::string line;
    int feeds = 0;
    const double reach = 3.0 + 0.02;  // the tool radius, and the chords' tolerance
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("STRAIGHT_FEED(");
        if (at == std::string::npos) continue;
        double x = 0, y = 0;
        if (std::sscanf(line.c_str() + at, "STRAIGHT_FEED(%lf, %lf", &x, &y) != 2) continue;
        ++feeds;
        const bool inside = std::any_of(sheetBoxes.begin(), sheetBoxes.end(), [&](const geBox2& b) {
            return x >= b.MinX - reach && x <= b.MaxX + reach && y >= b.MinY - reach && y <= b.MaxY + reach;
        });
        EXPECT_TRUE(inside) << line;
    }
    EXPECT_GE(feeds, 4 * 5) << read.out;  // a plunge and four sides round each plate
}

// A pocket of a square with a diamond island whose lowest vertex lies on the
// middle of the square's bottom edge, made as a person makes it: the drawing
// imported, Select All, the pocket form with a 3.175 mm end mill stepping 1.2
// over, 4 deep, and the machine file saved. LinuxCNC's interpreter reads it and
// Shapely sweeps the tool along it: the island stands and the rest is cleared.
class PocketIslandOnDisplay : public TapercutRoad {};

TEST_F(PocketIslandOnDisplay, AnIslandTouchingTheSquaresEdgeStandsInTheSavedMachineFile) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const std::vector<gePoint2> square = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    const std::vector<gePoint2> diamond = {{30, 10}, {38, 20}, {30, 30}, {22, 20}};
    // Both outlines as closed polylines of a drawing.
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (const auto* outline : {&square, &diamond}) {
        dxf += "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n10\n0\n20\n0\n30\n0\n";
        for (const gePoint2& p : *outline)
            dxf += "0\nVERTEX\n8\n0\n10\n" + std::to_string(p.x) + "\n20\n" + std::to_string(p.y) + "\n30\n0\n";
        dxf += "0\nSEQEND\n8\n0\n";
    }
    dxf += "0\nENDSEC\n0\nEOF\n";

    program = std::make_unique<tpRunningProgram::Program>();
    ASSERT_TRUE(program->Ready());
    LoadToolDatabases();
    openPath = (folder / "island.dxf").string();
    std::ofstream(openPath, std::ios::binary) << dxf;
    ASSERT_TRUE(Run(32849));  // File > Import Vectors
    ASSERT_EQ(ObjectCount(), 2) << ::testing::PrintToString(program->boxes);
    ASSERT_TRUE(Run(kSelectTool));
    ClickAt({80, 80});  // on nothing: the selection is cleared
    ASSERT_EQ(Selected(), 0);
    ASSERT_TRUE(Run(33141));  // Edit > Select All
    ASSERT_EQ(Selected(), 2);
    KeepPicture(Frame(), "pocket-island-1-selected.png");

    Calculate(kPocket, "End Mill (3 mm)", "4", [](mcToolDatabaseDialog& dialog) {
        Type(&dialog, 1159, "3.175");  // diameter
        Type(&dialog, 1131, "1.2");    // stepover
    });
    const mcTool& tool = *GetToolpathManager().GetToolpath(0)->GetTool();
    EXPECT_DOUBLE_EQ(tool.Data.ToolDia, 3.175);
    EXPECT_DOUBLE_EQ(tool.Data.Stepover, 1.2);
    KeepPicture(Frame(), "pocket-island-2-calculated.png");
    SaveMachineFile(QStringLiteral("RS-274"), "island.ngc");

    const std::string region = pptest::PolygonText(square) + ".difference(" + pptest::PolygonText(diamond) + ")";
    const std::vector<pptest::IslandVerdict> verdicts = pptest::JudgeIslands(
        region, 0.01, pptest::IslandBlock("pocket", tool.GetRadius(true), false, true, machineMoves));
    ASSERT_EQ(verdicts.size(), 2u) << pptest::VerdictsText(verdicts);
    // Cut outside the square less the diamond (mm²), and past it at worst (mm).
    EXPECT_LT(verdicts[0].outside, 0.01) << "the island is milled: " << pptest::VerdictsText(verdicts);
    EXPECT_LT(verdicts[0].reach, 0.02) << pptest::VerdictsText(verdicts);
    // Left standing of what is to be cleared: the corners and the pinch at the
    // island's foot a round tool cannot reach.
    EXPECT_LT(verdicts[1].left, 0.03) << pptest::VerdictsText(verdicts);
}

}  // namespace unity_tpRoadTest
