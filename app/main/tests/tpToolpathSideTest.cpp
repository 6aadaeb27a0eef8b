// The toolpath side of the running program as a person meets it: the
// operations page comes back after a toolpath form closes, the tiling window
// opens in front of the main window, Select All on the layer is in the Edit
// menu, and File Close takes the 3D view's window with the document.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "mcToolpathManager.h"
#include "mcToolpathProgressMonitor.h"
#include "q3dGraphicsView.h"
#include "q3dSimulationWalk.h"
#include "q3dViewWidget.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "uiCommandRouter.h"
#include "uiToolpathDicerDialog.h"
#include "uiProfileMachineForm.h"
#include "uiViewFrames.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace unity_tpToolpathSideTest {

namespace {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

class ToolpathSide : public ::testing::Test {
protected:
    void SetUp() override {
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        frame = program->frame.get();
    }
    void TearDown() override {
        if (uiToolpathDicerDialog* d = uiToolpathDicerDialog::Instance()) d->HideDialog();
        program.reset();
        ResetToolpathManager();
    }
    CorvaneAppToolbox* Toolbox() const { return frame->ToolpathToolbox(); }
    // The operation icons the toolpath toolbox shows (visible page items with a command).
    int VisibleOperations() const {
        CorvaneAppToolbox* box = Toolbox();
        if (!box || !box->isVisible() || box->HasForm()) return 0;
        int n = 0;
        for (const auto& page : box->Pages()) {
            if (!page->group->visible) continue;
            for (const auto& item : page->group->Items())
                if (item->id > 0) ++n;
        }
        return n;
    }
    // A 30 mm square, selected.
    void SelectSquare() {
        auto* square = new vcCadContour(vcTest::Square(10, 10, 30));
        ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
        Doc()->GetSelection()->Clear();
        Doc()->GetSelection()->Add(square, true, false);
    }
    // A profile form on the square with a 6 mm cutter.
    uiProfileMachineForm* OpenProfileForm() { return tpFormControls::OpenProfileForm(*program); }
    // The current toolpath form's button, clicked as a person clicks it.
    void Click(int id) { tpRunningProgram::Click(Toolbox()->GetCurrentForm(), id); }

    std::unique_ptr<tpRunningProgram::Program> program;
    MainFrame* frame = nullptr;
};

}  // namespace

TEST_F(ToolpathSide, TheOperationsPageComesBackAfterEveryToolpathFormCloses) {
    SelectSquare();
    program->Run(32915);
    ASSERT_GT(VisibleOperations(), 10);
    // The profile form and the material form, closed at once.
    for (int command : {32896, 32904}) {
        SCOPED_TRACE(command);
        program->Run(command);
        ASSERT_TRUE(Toolbox()->HasForm());
        Click(2);
        EXPECT_FALSE(Toolbox()->HasForm());
        EXPECT_GT(VisibleOperations(), 10);
    }
    // Calculate swaps to the preview form; its Close brings the page back, twice.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(OpenProfileForm(), nullptr);
        Click(1);
        ASSERT_TRUE(Toolbox()->HasForm()) << ::testing::PrintToString(program->boxes);
        Click(2);
        EXPECT_FALSE(Toolbox()->HasForm());
        EXPECT_GT(VisibleOperations(), 10);
        EXPECT_TRUE(frame->ToolpathListForm()->isVisible());
    }
}

TEST_F(ToolpathSide, TheTilingWindowOpensInFrontOfTheMainWindowAndHasTheFocus) {
    program->Run(32915);
    ASSERT_NE(Toolbox()->FindPage(135)->group->FindItem(33354), nullptr);
    program->Run(33354);
    uiToolpathDicerDialog* tiling = uiToolpathDicerDialog::Instance();
    ASSERT_NE(tiling, nullptr) << ::testing::PrintToString(program->boxes);
    EXPECT_TRUE(tiling->isVisible());
    // A tool window of the main window is kept above it by the window system.
    EXPECT_EQ(tiling->window(), tiling);
    EXPECT_EQ(tiling->parentWidget(), frame);
    EXPECT_TRUE(tiling->windowFlags() & Qt::Tool);
    EXPECT_EQ(QApplication::activeWindow(), tiling);
    // The command toggles it: hidden again, then back in front.
    program->Run(33354);
    EXPECT_FALSE(tiling->isVisible());
    frame->activateWindow();
    Pump();
    program->Run(33354);
    EXPECT_TRUE(tiling->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), tiling);
}

TEST_F(ToolpathSide, SelectAllOnTheLayerIsInTheEditMenu) {
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    for (double x : {10.0, 60.0}) ASSERT_TRUE(layer->AddObject(new vcCadContour(vcTest::Square(x, 10, 30)), true));
    QMenu* edit = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->menu() && a->text() == "&Edit") edit = a->menu();
    ASSERT_NE(edit, nullptr);
    QAction* selectAll = edit->findChild<QAction*>("command33141");
    if (!selectAll)
        for (QAction* a : edit->actions())
            if (a->data().toInt() == 33141) selectAll = a;
    ASSERT_NE(selectAll, nullptr);
    QMetaObject::invokeMethod(edit, "aboutToShow");
    EXPECT_TRUE(selectAll->isVisible() && selectAll->isEnabled());
    EXPECT_FALSE(selectAll->text().isEmpty());
    selectAll->trigger();
    Pump();
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 2);
}

namespace {
// A clock that moves on a millisecond each time it is read: the run's length
// is counted in reads, not in the machine's speed.
std::int32_t g_clock = 0;
std::int32_t ReadClock() { return ++g_clock; }

// The run's ticks, from a zero-interval timer as the panel's, counted.
class CountingTicker : public QObject, public q3dSimulationTicker {
public:
    CountingTicker() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++ticks;
            TickSimulationWalk();
        });
    }
    void StartTicks() override { timer_.start(); }
    void StopTicks() override { timer_.stop(); }
    int ticks = 0;

private:
    QTimer timer_;
};
}  // namespace

// On a display with OpenGL (the 3D view cannot be made offscreen).
class ToolpathSideOnDisplay : public ToolpathSide {};

TEST_F(ToolpathSideOnDisplay, AnAnimatedRunPutsTwentyFiveFramesASecondOnTheScreen) {
    if (!uiProbeOpenGL()) TP_SKIP_MISSING() << "no OpenGL here";
    SelectSquare();
    ASSERT_NE(OpenProfileForm(), nullptr);
    Click(1);
    QWidget* preview = Toolbox()->GetCurrentForm();
    ASSERT_NE(preview, nullptr);
    auto* animate = preview->findChild<QCheckBox*>("1021");
    ASSERT_NE(animate, nullptr);
    if (!animate->isChecked()) animate->click();
    auto* view = dynamic_cast<q3dViewWidget*>(q3dGetView());
    ASSERT_NE(view, nullptr);
    Pump();
    const int before = view->PresentedFrames();
    CountingTicker ticker;
    SetSimulationWalkTicker(&ticker);
    mcToolpathProgressMonitor::SetClockForTests(&ReadClock);
    g_clock = 0;
    Click(1975);
    for (int i = 0; i < 200000 && IsSimulationRunning(); ++i) QCoreApplication::processEvents();
    const std::int32_t elapsed = g_clock;
    mcToolpathProgressMonitor::SetClockForTests(nullptr);
    SetSimulationWalkTicker(nullptr);
    ASSERT_FALSE(IsSimulationRunning());
    ASSERT_GT(elapsed, 400);
    const int frames = view->PresentedFrames() - before;
    // A frame at every tick that comes 40 ms or more after the last one: 25 a
    // second while ticks come faster, every tick while they come slower (this
    // clock counts reads, so a tick of many cuts lasts long); never more.
    const int rate = elapsed * 25 / 1000;
    EXPECT_GE(frames, std::min(ticker.ticks, rate) - 1) << elapsed << " ms, " << ticker.ticks << " ticks";
    EXPECT_LE(frames, rate + 1) << elapsed << " ms";
}

TEST_F(ToolpathSideOnDisplay, FileCloseTakesThe3dViewWindowWithTheDocument) {
    if (!uiProbeOpenGL()) TP_SKIP_MISSING() << "no OpenGL here";
    program->Run(32917);
    ASSERT_NE(q3dGetView(), nullptr);
    ASSERT_NE(frame->MdiClient()->FindFrame(ChildFrame::Kind::View3d), nullptr);
    program->Run(57602);
    ASSERT_EQ(Doc(), nullptr);
    EXPECT_EQ(q3dGetView(), nullptr);
    EXPECT_TRUE(frame->MdiClient()->subWindowList().isEmpty());
}

}  // namespace unity_tpToolpathSideTest
