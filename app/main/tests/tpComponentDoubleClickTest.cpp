// The running program's 3D view takes a double click on a component as the
// document's: the component under the pointer is selected, Shift keeps the rest,
// a second double click on it deselects it. Needs a display with OpenGL (the 3D
// view cannot be made offscreen).
#include "tpRunningProgram.h"

#include "CorvaneModelManager.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "q3dGraphicsView.h"
#include "q3dViewWidget.h"
#include "rlfDrawableRelief.h"
#include "uiViewFrames.h"

namespace unity_tpComponentDoubleClickTest {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

namespace {

// A flat component over the part (x0, y0)-(x1, y1) of the working model.
cmInstanceNode* AddComponent(CorvaneModelManager& manager, const std::string& name, double x0, double y0,
                             double x1, double y1) {
    const rlfDrawableRelief& w = *manager.GetExistingWorkingModel();
    cmMeshModel field(w.GetColumns(), w.GetRows(), w.GetSizeX(), w.GetSizeY());
    field.SetOrigin(w.GetOriginX(), w.GetOriginY(), w.GetOriginZ());
    field.FillAndInvalidate(cmNoDataHeight);
    for (std::int32_t r = 0; r < field.GetRows(); ++r)
        for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
            const double x = w.GetOriginX() + (c + 0.5) * w.GetCellX();
            const double y = w.GetOriginY() + (r + 0.5) * w.GetCellY();
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) field.SetHeight(c, r, 2.0f);
        }
    return manager.AddComponent(field, 0, true, name, 0, utUuid{}, true, false);
}

}  // namespace

TEST(ComponentsOnDisplay, ADoubleClickOnAComponentInThe3dViewSelectsIt) {
    if (!uiProbeOpenGL()) GTEST_SKIP() << "no OpenGL here";
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    if (!q3dGetView()) program.Run(32917);
    auto* view = dynamic_cast<q3dViewWidget*>(q3dGetView());
    ASSERT_NE(view, nullptr);
    CorvaneModelManager& manager = *Doc()->GetModelManager();
    ASSERT_TRUE(manager.CreateWorkingModel(50000, false, false));
    const geBox3 block = GetAppMaterialBlock().Box;
    // One component over the whole block, so that the view's middle is on it.
    cmInstanceNode* node = AddComponent(manager, "panel", block.MinX, block.MinY, block.MaxX, block.MaxY);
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
