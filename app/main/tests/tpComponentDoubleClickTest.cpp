// The running program's 3D view takes a double click on a component as the
// document's: the component under the pointer is selected, a second double click
// on it deselects it. Needs a display with OpenGL (the 3D view cannot be made
// offscreen).
#include "tpRunningProgram.h"

#include "q3dGraphicsView.h"
#include "q3dViewWidget.h"
#include "tpFlatComponent.h"
#include "uiViewFrames.h"
#include "tpTestRun.h"

namespace unity_tpComponentDoubleClickTest {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

TEST(ComponentsOnDisplay, ADoubleClickOnAComponentInThe3dViewSelectsIt) {
    if (!uiProbeOpenGL()) TP_SKIP_MISSING() << "no OpenGL here";
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    if (!q3dGetView()) program.Run(32917);
    auto* view = dynamic_cast<q3dViewWidget*>(q3dGetView());
    ASSERT_NE(view, nullptr);
    CorvaneModelManager& manager = *Doc()->GetModelManager();
    ASSERT_TRUE(manager.CreateWorkingModel(50000, false, false));
    const geBox3 block = GetAppMaterialBlock().Box;
    // One component over the whole block, so that the view's middle is on it.
    cmInstanceNode* node =
        tpTesting::AddFlatComponent(manager, "panel", block.MinX, block.MinY, block.MaxX, block.MaxY, 2.0f);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(manager.UpdateCompositeModel(true, false));
    view->ActivateView();
    Pump(20);
    view->repaint();
    Pump(20);
    ASSERT_FALSE(node->IsSelected());

    const QPoint middle = view->rect().center();
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, middle);
    Pump();
    EXPECT_TRUE(node->IsSelected()) << "a double click on the component in the 3D view selects it";
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, middle);
    Pump();
    EXPECT_FALSE(node->IsSelected()) << "a second one deselects it";
}

}  // namespace unity_tpComponentDoubleClickTest
