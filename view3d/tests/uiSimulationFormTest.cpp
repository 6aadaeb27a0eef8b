// The toolpath preview panel offscreen, by control id: the animation buttons
// through a step, a run, a pause and a stop; the colour controls and help items
// by fill mode; a 3D view that cannot be made. A recording view stands in for
// the 3D view; the document's simulation relief is real.
#include "uiSimulationForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include <string>
#include <vector>

#include "../../geometry/tests/q3dRecordingView.h"
#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "../../tools/tests/mcToolTestSupport.h"
#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apCommandChecks.h"
#include "mcMaterialBlock.h"
#include "mcToolpathProgressMonitor.h"
#include "q3dSimulation.h"
#include "q3dSimulationBuild.h"
#include "q3dSimulationWalk.h"
#include "rlfDrawableRelief.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_uiSimulationFormTest {

using namespace mctest;

// Every reading of the monitor clock moves it on by 10 ms: a tick cuts two chunks.
std::int32_t g_formNow = 0;
// Adds before it returns, so the first reading is 10 and the next 20. Nothing sets it back, so the
// time runs on from one test to the next.
std::int32_t FormClock() { return g_formNow += 10; }

// Sets up a material block, a document with its simulation relief and one toolpath, then opens the
// panel on them. The clock, the block, the toolpath list, the view maker and the beep hook are
// shared by the whole program, so the destructor resets each of them.
class SimulationFormTest : public ::testing::Test {
protected:
    SimulationFormTest() {
        mcToolpathProgressMonitor::SetClockForTests(&FormClock);
        ResetAppMaterialBlock();
        GetAppMaterialBlock().Setup(true, 100, 100, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        doc = std::make_unique<CorvaneCadDoc>();
        BuildDocumentSimulation(*doc);
        auto t = std::make_unique<mcToolpath>("arc", std::make_unique<mcBallNoseTool>(Data(true, 6)),
                                              mcToolpathPosData(), nullptr);
        t->SetMoveData(ArcStream(*t));
        // The raw pointer has to be taken before the move below empties t.
        toolpath = t.get();
        GetToolpathManager().AppendToolpath(std::move(t));
        // hasView is read at each call, so a test can take the view away after the panel has been
        // built.
        q3dSetSimulationViewMaker([this]() -> q3dGraphicsView* { return hasView ? &view : nullptr; });
        apSetBeepHook([this](int hz, int ms) { beeps.push_back(std::to_string(hz) + "," + std::to_string(ms)); });
        form = std::make_unique<CSimulationForm>(false);
        form->OnInitDialog();
        // Taken last, as the state before any preview that Cut compares with.
        uncut = Heights();
    }
    ~SimulationFormTest() override {
        // The panel goes first, while the document, the toolpath and the view it may still be
        // previewing exist.
        form.reset();
        apSetBeepHook(nullptr);
        q3dSetSimulationViewMaker(nullptr);
        GetToolpathManager().DeleteAllToolpaths();
        doc.reset();
        ResetAppMaterialBlock();
        mcToolpathProgressMonitor::SetClockForTests(nullptr);
    }

    QAbstractButton* Button(int id) const { return qobject_cast<QAbstractButton*>(form->Control(id)); }
    void Click(int id) {
        // Clicking a disabled button does nothing in Qt, so without this check a wrong state would
        // only show up later as a puzzling failure.
        ASSERT_TRUE(Button(id)->isEnabled()) << id;
        Button(id)->click();
    }
    // Enabled flags of run, pause, step, step to rapid, stop and button 1027.
    std::string Buttons() const {
        std::string s;
        for (int id : {1975, 1976, 1977, 1978, 1979, 1027}) s += form->Control(id)->isEnabled() ? '1' : '0';
        return s;
    }
    std::vector<float> Heights() const {
        const rlfDrawableRelief* relief = doc->GetModelManager()->GetSimulationModel();
        std::vector<float> h;
        for (std::int32_t r = 0; r < relief->GetRows(); ++r)
            for (std::int32_t c = 0; c < relief->GetColumns(); ++c) h.push_back(relief->GetHeight(c, r));
        return h;
    }
    // Compares the floats exactly: a single changed cell counts as a cut.
    bool Cut() const { return Heights() != uncut; }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    std::unique_ptr<CorvaneCadDoc> doc;
    // Not owned: the toolpath manager holds the object, and the pointer is good only until the
    // toolpath is deleted.
    mcToolpath* toolpath = nullptr;
    q3dRecordingView view;
    bool hasView = true;
    std::vector<std::string> beeps;
    std::unique_ptr<CSimulationForm> form;
    std::vector<float> uncut;
};

TEST_F(SimulationFormTest, StepRunPauseAndStopByControlId) {
    ASSERT_TRUE(IsSimulationPanelOpen());
    // Read in the order of the ids: run, step, step to rapid and 1027 are enabled, pause and stop
    // are not.
    EXPECT_EQ(Buttons(), "101101");
    Click(1977);
    ASSERT_NE(GetSimulationWalk(), nullptr);
    // A walk now stands paused after one step, so stop becomes available and 1027 does not.
    EXPECT_EQ(Buttons(), "101110");

    Click(1975);
    ASSERT_TRUE(IsSimulationRunning());
    EXPECT_EQ(Buttons(), "110000");
    EXPECT_GT(GetAppWorkingCount(), 0);
    QCoreApplication::processEvents();   // a tick or more
    // Noted between two ticks, so it shows below that the pausing tick cut nothing more.
    const std::int32_t before = GetSimulationWalk()->GetCursor().RecordCount;
    Click(1976);
    QCoreApplication::processEvents();   // the next tick pauses before it cuts
    EXPECT_FALSE(IsSimulationRunning());
    ASSERT_NE(GetSimulationWalk(), nullptr);
    EXPECT_EQ(GetSimulationWalk()->GetCursor().RecordCount, before);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(Buttons(), "101110");
    // The paused walk still uses the toolpath, so the manager refuses to delete it.
    EXPECT_FALSE(GetToolpathManager().DeleteToolpath(toolpath->GetId()));

    Click(1979);
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_EQ(Buttons(), "101101");
    EXPECT_TRUE(beeps.empty());
}

TEST_F(SimulationFormTest, ARunGoesOnByItselfToTheEnd) {
    Click(1975);
    // The bound turns a run that never ends into a failed check instead of a hanging test.
    for (int i = 0; i < 10000 && IsSimulationRunning(); ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(IsSimulationRunning());
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_TRUE(Cut());
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(Buttons(), "101101");
}

TEST_F(SimulationFormTest, ColourControlsAndHelpItemsFollowTheFillModeAndAnimation) {
    Click(1863);
    EXPECT_EQ(GetSimulationFillMode(), 2);
    EXPECT_TRUE(form->Control(1860)->isEnabled());
    EXPECT_TRUE(form->Control(1864)->isEnabled());
    EXPECT_FALSE(form->Control(1015)->isEnabled());
    // The panel itself is never shown here, so isVisible would be false for all its controls;
    // isVisibleTo asks only whether the item is hidden within the panel.
    EXPECT_FALSE(form->Control(188)->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Control(189)->isVisibleTo(form.get()));
    Click(1862);
    EXPECT_TRUE(form->Control(1015)->isEnabled());
    EXPECT_FALSE(form->Control(1860)->isEnabled());
    // The starting value isn't assumed; the checks below use its opposite, and the second click
    // puts the setting back.
    const bool animate = GetAnimateSimulation();
    Click(1021);
    EXPECT_EQ(GetAnimateSimulation(), !animate);
    EXPECT_EQ(form->Control(1030)->isEnabled(), !animate);
    EXPECT_EQ(form->Control(194)->isVisibleTo(form.get()), animate);
    Click(1021);
}

TEST_F(SimulationFormTest, WithoutA3dViewEveryPreviewBeepsAndNothingIsCut) {
    hasView = false;
    Click(1975);
    Click(1027);
    // One beep of 3000 Hz for 500 ms for each of the two clicks.
    EXPECT_EQ(beeps, (std::vector<std::string>{"3000,500", "3000,500"}));
    EXPECT_FALSE(IsSimulationRunning());
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_FALSE(Cut());
}

TEST_F(SimulationFormTest, ClosingThePanelEndsThePausedWalkAndFreesTheToolpath) {
    Click(1977);
    ASSERT_NE(GetSimulationWalk(), nullptr);
    form.reset();
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_FALSE(IsSimulationPanelOpen());
    // The same call is refused while a walk is paused, so success shows that closing the panel
    // released the toolpath.
    EXPECT_TRUE(GetToolpathManager().DeleteToolpath(toolpath->GetId()));
}

}  // namespace unity_uiSimulationFormTest
