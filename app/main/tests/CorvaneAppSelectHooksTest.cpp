// The select tool's double-click hooks as the application fills them: the
// toolpaths pane, and the tiling window taking a click on one of its panels.
#include "CorvaneApp.h"

#include "MainFrame.h"
#include "mcDicedPanel.h"
#include "mcDicerRules.h"
#include "mcMaterialBlock.h"
#include "mcToolpathManager.h"
#include "uiToolpathDicerDialog.h"
#include "vcSelectToolHooks.h"

#include <QCheckBox>
#include <QDockWidget>
#include <gtest/gtest.h>

namespace unity_CorvaneAppSelectHooksTest {

namespace {

// The hook table is fetched from the running application, so the test exercises what start-up put
// there and sets no hook itself.
TEST(CorvaneAppSelectHooks, ShowingTheToolpathsPaneBringsItUp) {
    const vcSelectToolHooks& hooks = vcGetSelectToolHooks();
    ASSERT_TRUE(hooks.showToolpathsPane);
    MainFrame frame;
    CorvaneApp::Get()->SetMainWindow(&frame);
    // Qt reports a child widget as visible only while its ancestors are shown; with the frame
    // hidden, the check after the hook would fail.
    frame.show();
    EXPECT_FALSE(frame.Pane(MainFrame::kToolpathPane)->isVisible());
    hooks.showToolpathsPane();
    EXPECT_TRUE(frame.Pane(MainFrame::kToolpathPane)->isVisible());
    // The frame is a local object, so the application lets go of it before it is destroyed.
    CorvaneApp::Get()->SetMainWindow(nullptr);
}

TEST(CorvaneAppSelectHooks, OnlyAShownTilingWindowTakesADoubleClickOnAPanel) {
    const vcSelectToolHooks& hooks = vcGetSelectToolHooks();
    ASSERT_TRUE(hooks.tilingClick);
    ResetToolpathManager();
    GetToolpathManager().DeletePanelManager();
    ResetAppMaterialBlock();
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 1000, 500, 20, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                            mcMBZOrigin::Z_TOP));
    {
        // The inner scope destroys the dialog before the last click, which needs the window gone
        // and not merely hidden.
        uiToolpathDicerDialog dialog;
        EXPECT_FALSE(hooks.tilingClick(nullptr, gePoint2(100, 100)));  // hidden
        dialog.ShowDialog();
        QCheckBox* tiling = dialog.findChild<QCheckBox*>(QStringLiteral("1000"));
        ASSERT_NE(tiling, nullptr);
        // click() acts as a user would and emits clicked(), which setChecked() does not.
        tiling->click();  // lays the panels out and switches tiling on
        const mcDicedPanelManager* m = mcDicerModel::Layout();
        ASSERT_NE(m, nullptr);
        ASSERT_GT(m->GetPanelCount(), 0);
        // The last panel is index count - 1, so with 4 panels a click at its centre must make
        // panel 3 current.
        const geBox2 panel = m->GetPanel(m->GetPanelCount() - 1)->Rect;
        const gePoint2 inside = panel.Centre();
        EXPECT_TRUE(hooks.tilingClick(nullptr, inside));
        EXPECT_EQ(m->GetCurrentPanel(), m->GetPanelCount() - 1);
        EXPECT_FALSE(hooks.tilingClick(nullptr, gePoint2(-50, -50)));  // off every panel
        dialog.HideDialog();
        // This point was accepted while the window was shown, so position cannot explain the
        // refusal.
        EXPECT_FALSE(hooks.tilingClick(nullptr, inside));
    }
    EXPECT_FALSE(hooks.tilingClick(nullptr, gePoint2(100, 100)));  // the window is gone
    GetToolpathManager().DeletePanelManager();
    ResetAppMaterialBlock();
}

}  // namespace

}  // namespace unity_CorvaneAppSelectHooksTest
