// The open road and the selection, driven on a real X server as a person
// drives them (the TapercutOpenAndSelect entry runs these suites under xvfb-run):
// drawings whose extent is flat or a point open as jobs through File > Open;
// the Delete key and Edit > Delete reach the selection from anywhere but a text
// field; the status bar's selection read-out follows the selection on every
// road; a toolpath preview leaves the toolpaths' visibility ticks as they were.
#include "CorvaneApp.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apStartupHooks.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "tpRunningProgram.h"
#include "tpTestRun.h"
#include "tpToolpathSteps.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "uiViewFrames.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenuBar>
#include <QKeySequence>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace unity_tpOpenAndSelectOnDisplayTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

namespace {

constexpr int kNew = 57600, kOpen = 57601, kClose = 57602, kUndo = 57643, kCopy = 57634, kPaste = 57637;
constexpr int kDelete = 33061, kSelectAllOnLayer = 33141, kSelectByFilter = 33362, kCircle = 32787;
constexpr int kProfile = 32896, kPreview = 32913;
constexpr int kApply = 1, kFormClose = 2;
// The status bar's pane of the selection's size and count.
constexpr int kSelectionPane = 2;

// A DXF of the given entities (each "0\nLINE\n..." as DXF writes it).
std::string Dxf(const std::string& blocks, const std::string& entities) {
    std::string text;
    if (!blocks.empty()) text += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return text + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Line(double x0, double y0, double x1, double y1) {
    auto n = [](double v) { return std::to_string(v); };
    return "0\nLINE\n8\n0\n10\n" + n(x0) + "\n20\n" + n(y0) + "\n30\n0\n11\n" + n(x1) + "\n21\n" + n(y1) +
           "\n31\n0\n";
}

std::string Insert(const char* block, double x, double y) {
    return std::string("0\nINSERT\n8\n0\n2\n") + block + "\n10\n" + std::to_string(x) + "\n20\n" +
           std::to_string(y) + "\n30\n0\n";
}

class OnDisplay : public ::testing::Test {
public:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            TP_SKIP_MISSING() << "driven on a real X server (the TapercutOpenAndSelect entry runs it under xvfb-run)";
        char pattern[] = "/tmp/tp-open-select-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        uiSetFileChooser([this](unsigned, const char*) { return openPath; });
        program = tpToolpathSteps::StartWithShippedTools(folder, QSize(1280, 720));
        ASSERT_TRUE(program);
    }
    void TearDown() override {
        program.reset();
        uiSetFileChooser(nullptr);
        ResetToolpathManager();
        tpToolpathSteps::LeaveDataFolder();
        if (!folder.empty()) fs::remove_all(folder);
    }

    MainFrame* Frame() const { return program->frame.get(); }
    QWidget* ToolpathForm() const { return Frame()->ToolpathToolbox()->GetCurrentForm(); }
    int Objects() const { return Doc()->GetCadLayerManager().GetObjectCount(); }
    std::string Readout() const { return Frame()->StatusPaneText(kSelectionPane).toStdString(); }

    vcCadObject* Square(double x, double y, double side) {
        return tpRunningProgram::PlaceContour({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true);
    }

    // File > Open of `text` written as `name`; the job setup it shows taken as it stands.
    bool OpenDrawing(const std::string& name, const std::string& text) {
        openPath = (folder / name).string();
        std::ofstream(openPath, std::ios::binary) << text;
        program->boxes.clear();
        if (!program->Run(kOpen)) return false;
        Pump(20);
        if (!Doc()) return false;
        QWidget* setup = Frame()->DrawingToolbox()->GetCurrentForm();
        EXPECT_TRUE(setup && setup->isVisible()) << "the job setup is on screen after the open";
        if (setup && setup->isVisible()) tpRunningProgram::Click(setup, kApply);
        Pump(20);
        return true;
    }

    // A profile toolpath around `square`, from its form with a tool picked.
    void ProfileAround(vcCadObject* square) {
        Doc()->GetSelection()->Clear();
        Doc()->GetSelection()->Add(square, true, false);
        tpToolpathSteps::ProfileOfSelection(*program);
    }

    // The visibility ticks as the toolpath list shows them, in list order.
    std::vector<bool> Ticks() const {
        std::vector<bool> ticks;
        auto* list = Frame()->ToolpathListForm()->findChild<QTreeWidget*>("1190");
        EXPECT_NE(list, nullptr);
        if (!list) return ticks;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            ticks.push_back(list->topLevelItem(i)->checkState(0) == Qt::Checked);
        return ticks;
    }
    std::vector<bool> Visible() const {
        std::vector<bool> visible;
        for (int i = 0; i < GetToolpathManager().GetCount(); ++i)
            visible.push_back(GetToolpathManager().GetToolpath(i)->IsVisible());
        return visible;
    }

    fs::path folder;
    std::string openPath;
    std::unique_ptr<tpRunningProgram::Program> program;
};

class OpenFlatDrawingOnDisplay : public OnDisplay {};
class DeleteKeyOnDisplay : public OnDisplay {};
class SelectionReadoutOnDisplay : public OnDisplay {
public:
    // Edit > Select by Filter with its open and closed vector boxes set as
    // asked, answered with OK; the result line it showed then.
    std::string SelectByFilter(bool open, bool closed) {
        std::string result;
        bool answered = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("625") || answered) return;
            // Once it is on screen.
            auto* ok = tpRunningProgram::Control<QAbstractButton>(dialog, kApply);
            if (!ok || !tpRunningProgram::BringIntoSight(ok)) return;
            answered = true;
            // A box may wait for the other (open vectors only beside closed ones, say).
            for (int round = 0; round < 2; ++round)
                for (auto [id, wanted] : {std::pair{1945, open}, std::pair{1944, closed}}) {
                    auto* box = tpRunningProgram::Control<QCheckBox>(dialog, id);
                    // On its box: the check box takes clicks on its box and words only.
                    if (box && box->isChecked() != wanted && box->isEnabled())
                        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
                }
            Pump(20);
            if (auto* line = tpRunningProgram::Control<QLabel>(dialog, 1958)) result = line->text().toStdString();
            tpRunningProgram::Click(dialog, kApply);
        });
        timer.start();
        EXPECT_TRUE(program->Run(kSelectByFilter));
        Pump();
        EXPECT_TRUE(answered) << "the Select by Filter dialog was not shown";
        return result;
    }
};
class PreviewTicksOnDisplay : public OnDisplay {};

}  // namespace

// A DXF of one horizontal line did not open, and said nothing: the block sized
// from the drawing had no height, and the block refuses a side of 0. A drawing
// of only vertical lines, one of a block of a line inserted along one line, and
// a drawing of one point's size did the same.
TEST_F(OpenFlatDrawingOnDisplay, ADrawingWhoseExtentIsFlatOrAPointOpensOnABlockAboutIt) {
    const char* segment = "0\nBLOCK\n8\n0\n2\nSEG\n70\n0\n10\n0\n20\n0\n30\n0\n";
    const std::string block = segment + Line(0, 0, 2, 0) + "0\nENDBLK\n8\n0\n";
    struct Row {
        const char* name;
        std::string dxf;
        geBox2 plan;  // the block's plan: the drawing's extent, a flat side 10 mm about it
    };
    const std::vector<Row> rows = {
        {"one horizontal line", Dxf("", Line(0, 0, 1, 0)), geBox2({0, -5}, {1, 5})},
        {"vertical lines only", Dxf("", Line(5, 0, 5, 20) + Line(5, 30, 5, 40)), geBox2({0, 0}, {10, 40})},
        {"a short line", Dxf("", Line(0, 0, 0, 0.5)), geBox2({-5, 0}, {5, 0.5})},
        {"a line's block inserted along one line", Dxf(block, Insert("SEG", 0, 3) + Insert("SEG", 20, 3)),
         geBox2({0, -2}, {22, 8})},
        {"one point", Dxf("", "0\nCIRCLE\n8\n0\n10\n7\n20\n8\n30\n0\n40\n0.0001\n"), geBox2({2, 3}, {12, 13})},
        // A drawing with width and height keeps its own extent.
        {"a slanted line", Dxf("", Line(0, 0, 10, 5)), geBox2({0, 0}, {10, 5})},
    };
    // Closing a job opened from a drawing asks to save it: No.
    program->answers = {QMessageBox::No, QMessageBox::Ok};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(OpenDrawing(std::string(row.name) + ".dxf", row.dxf)) << ::testing::PrintToString(program->boxes);
        EXPECT_TRUE(program->boxes.empty()) << ::testing::PrintToString(program->boxes);
        EXPECT_GT(Objects(), 0);
        const geBox3 b = GetAppMaterialBlock().Box;
        ASSERT_FALSE(b.IsInvalid());
        EXPECT_NEAR(b.MinX, row.plan.MinX, 1e-3);
        EXPECT_NEAR(b.MinY, row.plan.MinY, 1e-3);
        EXPECT_NEAR(b.MaxX, row.plan.MaxX, 1e-3);
        EXPECT_NEAR(b.MaxY, row.plan.MaxY, 1e-3);
        ASSERT_TRUE(program->Run(kClose));
        ASSERT_EQ(Doc(), nullptr);
    }
    // A drawing that gives no job says why, and names the file.
    program->boxes.clear();
    openPath = (folder / "empty.dxf").string();
    std::ofstream(openPath, std::ios::binary) << Dxf("", "");
    ASSERT_TRUE(program->Run(kOpen));
    Pump(20);
    EXPECT_EQ(Doc(), nullptr);
    ASSERT_EQ(program->boxes.size(), 1u);
    EXPECT_NE(program->boxes[0].find("the file holds no drawing that can be read"), std::string::npos)
        << program->boxes[0];
    EXPECT_NE(program->boxes[0].find(openPath), std::string::npos) << program->boxes[0];
}

// In a job never clicked, Edit > Select All on Layer then Delete deleted
// nothing: only the 2D view took the key, and it had not the keyboard; the
// Edit menu had no Delete to fall back on.
TEST_F(DeleteKeyOnDisplay, DeleteReachesTheSelectionFromAnywhereButATextField) {
    QAction* entry = nullptr;
    for (QAction* top : Frame()->menuBar()->actions())
        if (top->menu() && !entry) entry = tpRunningProgram::FindInMenu(top->menu(), kDelete);
    ASSERT_NE(entry, nullptr) << "Edit > Delete";
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::Key_Delete)) << "the entry shows its key";
    for (int i = 0; i < 3; ++i) Square(20 * i, 0, 10);
    QWidget* canvas = uiOpenDesignView()->Canvas();
    auto* list = Frame()->ToolpathListForm()->findChild<QTreeWidget*>("1190");
    ASSERT_NE(list, nullptr);
    const auto selectAll = [&] {
        ASSERT_TRUE(program->Run(kSelectAllOnLayer));
        ASSERT_EQ(Doc()->GetSelection()->GetCount(), 3);
    };
    const auto deletedBy = [&](const char* road, const std::function<void()>& press) {
        SCOPED_TRACE(road);
        ASSERT_NO_FATAL_FAILURE(selectAll());
        const int steps = Doc()->GetUndoManager()->GetUndoCount();
        press();
        Pump();
        EXPECT_EQ(Objects(), 0);
        EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), steps + 1) << "one deletion";
        ASSERT_TRUE(program->Run(kUndo));
        ASSERT_EQ(Objects(), 3);
    };
    // Where the keyboard is after the menu, the view never clicked.
    QWidget* focus = QApplication::focusWidget();
    deletedBy("the key where the keyboard is", [&] { QTest::keyClick(focus ? focus : Frame(), Qt::Key_Delete); });
    deletedBy("the key in the toolpath list", [&] {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
    });
    // The view with the keyboard takes the key itself, once.
    deletedBy("the key in the 2D view", [&] {
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Delete);
    });
    deletedBy("Edit > Delete", [&] { EXPECT_TRUE(program->Run(kDelete)); });

    // The view keeps the key for its tool, which leaves the selection alone
    // while a drag is under way (the main window's Delete would not know).
    ASSERT_NO_FATAL_FAILURE(selectAll());
    vcQtCadView* view = uiOpenDesignView();
    view->View().ZoomToBox(geBox2({-10, -10}, {60, 30}), 0.05, true);
    Pump();
    const auto pixel = [&](const gePoint2& world) {
        const vcPixel p = view->WorldToScreen(world);
        return QPoint(p.x, p.y);
    };
    canvas->setFocus();
    using tpRunningProgram::SendMouse;
    SendMouse(canvas, QEvent::MouseMove, pixel({30, 20}), Qt::NoButton, Qt::NoButton);
    SendMouse(canvas, QEvent::MouseButtonPress, pixel({30, 20}), Qt::LeftButton, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseMove, pixel({40, 25}), Qt::NoButton, Qt::LeftButton);
    QTest::keyClick(canvas, Qt::Key_Delete);
    Pump();
    EXPECT_EQ(Objects(), 3) << "deleted in the middle of a drag";
    SendMouse(canvas, QEvent::MouseButtonRelease, pixel({40, 25}), Qt::LeftButton, Qt::NoButton);
    Pump();
    ASSERT_EQ(Objects(), 3);

    // A text field keeps the key for its text.
    ASSERT_TRUE(program->Run(kCircle));
    QWidget* form = Frame()->DrawingToolbox()->GetCurrentForm();
    ASSERT_TRUE(form && form->isVisible());
    QLineEdit* field = nullptr;
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (!field && e->isVisible() && e->isEnabled()) field = e;
    ASSERT_NE(field, nullptr);
    ASSERT_NO_FATAL_FAILURE(selectAll());
    QTest::mouseClick(field, Qt::LeftButton);
    field->setText(QStringLiteral("25"));
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    Pump();
    EXPECT_EQ(field->text().toStdString(), "5");
    EXPECT_EQ(Objects(), 3);
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 3);
    tpRunningProgram::Click(form, kFormClose);
}

// After Undo of a Paste the status bar still counted the pasted objects, and
// after Select by Filter's OK it showed none of those it had selected; the
// filter's result line read "1 objects selected".
TEST_F(SelectionReadoutOnDisplay, TheReadoutFollowsTheSelectionOnEveryRoad) {
    Square(0, 0, 10);
    Square(20, 0, 10);
    tpRunningProgram::PlaceContour({{0, 20}, {30, 20}}, false);
    const auto count = [&] {
        const std::string text = Readout();
        const std::size_t at = text.find("S:");
        return at == std::string::npos ? std::string() : text.substr(at + 2, text.find(' ', at) - at - 2);
    };
    ASSERT_TRUE(program->Run(kSelectAllOnLayer));
    EXPECT_EQ(count(), "3") << Readout();
    ASSERT_TRUE(program->Run(kCopy));
    ASSERT_TRUE(program->Run(kPaste));
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 3);
    EXPECT_EQ(count(), "3") << Readout();
    ASSERT_TRUE(program->Run(kUndo));
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 0);
    EXPECT_EQ(Readout(), "") << "nothing is selected";

    EXPECT_EQ(SelectByFilter(true, true), "3 objects selected (2 closed, 1 open vector)");
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 3);
    EXPECT_EQ(count(), "3") << Readout();
    // One object: its size and layer, as a single selection reads.
    EXPECT_EQ(SelectByFilter(true, false), "1 object selected (0 closed, 1 open vector)");
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 1);
    EXPECT_NE(Readout().find("L:"), std::string::npos) << Readout();
}

// A preview cleared every toolpath's visibility tick: the 2D view then showed
// none, and "save all visible toolpaths" found none.
TEST_F(PreviewTicksOnDisplay, APreviewLeavesTheVisibilityTicksAsTheyWere) {
    vcCadObject* a = Square(10, 10, 30);
    vcCadObject* b = Square(60, 10, 30);
    ASSERT_NO_FATAL_FAILURE(ProfileAround(a));
    ASSERT_NO_FATAL_FAILURE(ProfileAround(b));
    ASSERT_EQ(GetToolpathManager().GetCount(), 2) << ::testing::PrintToString(program->boxes);
    ASSERT_EQ(Ticks(), (std::vector<bool>{true, true}));
    ASSERT_TRUE(program->Run(kPreview));
    Pump(30);
    QWidget* preview = ToolpathForm();
    ASSERT_TRUE(preview && preview->isVisible()) << "the preview panel";
    const std::vector<std::pair<int, std::vector<bool>>> presses = {
        {1029, {true, true}},  // all toolpaths
        {1032, {true, false}}, // the visible ones, the second ticked off first
        {1027, {true, false}}, // the current one
    };
    for (const auto& [button, ticks] : presses) {
        SCOPED_TRACE(button);
        if (button == 1032) GetToolpathManager().SetToolpathVisible(1, false, true);
        Pump();
        ASSERT_TRUE(tpRunningProgram::Click(preview, button));
        Pump(30);
        EXPECT_EQ(Visible(), ticks);
        EXPECT_EQ(Ticks(), ticks);
    }
    tpRunningProgram::Click(preview, kFormClose);
}

}  // namespace unity_tpOpenAndSelectOnDisplayTest
