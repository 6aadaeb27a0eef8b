// Preview Toolpaths as the application wires it: the simulation library's panel
// shown in the toolpath toolbox and initialised there, the panel-open query the
// document shell answers, and a second opening taking over from the first.
#include "CorvaneApp.h"

#include "MainFrame.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "dcDocumentShell.h"
#include "q3dSimulation.h"
#include "q3dSimulationWalk.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
#include "uiSimulationForm.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

namespace unity_CorvaneAppPreviewTest {

namespace {

// The program's document host and shell, as start-up installs them (another
// test may have taken them down before this one runs).
class CorvaneAppPreview : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(uiInstallDocumentHost()); }
    void TearDown() override { uiRemoveDocumentHost(); }
};

TEST_F(CorvaneAppPreview, PreviewToolpathsShowsTheSimulationPanelInTheToolpathToolbox) {
    // Offscreen no 3D view can be made: the panel's try says so in a box.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    MainFrame frame;
    CorvaneApp::Get()->SetMainWindow(&frame);
    frame.SetPaneLayout(false);
    EXPECT_FALSE(GetDocumentShell().IsPreviewPanelOpen());
    ShowToolpathPreviewForm();
    auto* first = dynamic_cast<CSimulationForm*>(frame.ToolpathToolbox()->GetCurrentForm());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(GetDocumentShell().IsPreviewPanelOpen());
    EXPECT_NE(first->Control(1975), nullptr);

    // Opened again: the new panel takes over; the old one's going leaves it open.
    ShowToolpathPreviewForm();
    auto* second = dynamic_cast<CSimulationForm*>(frame.ToolpathToolbox()->GetCurrentForm());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsSimulationPanelOpen());

    frame.CloseForm(second);
    EXPECT_FALSE(IsSimulationPanelOpen());
    CorvaneApp::Get()->SetMainWindow(nullptr);
}

TEST_F(CorvaneAppPreview, TheDocumentShellBuildsTheSimulationAndSaysWhenItCannot) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ResetAppMaterialBlock();
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 200, 100, 12, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                            mcMBZOrigin::Z_TOP));
    {
        CorvaneCadDoc doc;
        GetDocumentShell().SimulateToolpath(doc);
        EXPECT_TRUE(doc.HasSimulation());
    }
    GetAppMaterialBlock() = mcMaterialBlock();   // nothing to build over
    {
        CorvaneCadDoc doc;
        GetDocumentShell().SimulateToolpath(doc);
        EXPECT_FALSE(doc.HasSimulation());
        ASSERT_FALSE(shell.Messages().empty());
        EXPECT_EQ(shell.Messages().back().text, "CorvaneCadDoc::SimulateToolpath error");
    }
    ResetAppMaterialBlock();
}

}  // namespace

}  // namespace unity_CorvaneAppPreviewTest
