// The selection tool in the design view's window, offscreen, with the real
// document: handle drags and a Ctrl copy as the mouse sends them, Alt and Ctrl
// preset through uiSetKeyboardModifiers; and a picture of the handles.
#include "vcQtSelectTool.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

#include "../../design/tests/vcDistortTestSupport.h"
#include "dcClipboard.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtViewTestSupport.h"
#include "vcSelectTool.h"
#include "vcSelectionList.h"
#include "vcViewPainting.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_vcQtSelectToolTest {

namespace {

class QtSelectToolTest : public vcQtViewTestSupport::QtDocumentViewTest {
protected:
    void SetUp() override {
        QtDocumentViewTest::SetUp();
        rect = new vcCadContour(vcTest::Rectangle(20, 10, 20, 10));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(rect, true);
        Repaint();
    }
    void ShowHandles() {
        Click({20, 12});
        Click({20, 12});
        ASSERT_TRUE(dynamic_cast<vcSelectTool*>(doc->GetActiveTool())->IsTransformMode());
    }

    vcCadContour* rect = nullptr;
};

}  // namespace

TEST_F(QtSelectToolTest, AFreeCornerDragWithAltScalesTheRectangleInTheDocument) {
    ShowHandles();
    uiSetKeyboardModifiers(Qt::AltModifier);
    const gePoint2 target = widget->View().ScreenToWorld(widget->View().WorldToScreen({60, 40}));
    Drag({40, 20}, target, Qt::AltModifier);
    const geBox2 b = rect->GetBoundingBox();
    EXPECT_NEAR(b.MinX, 20, 1e-9);
    EXPECT_NEAR(b.MinY, 10, 1e-9);
    EXPECT_NEAR(b.MaxX, target.x, 1e-9);
    EXPECT_NEAR(b.MaxY, target.y, 1e-9);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
}

TEST_F(QtSelectToolTest, ACtrlDragCopiesTheRectangle) {
    dcMemoryClipboard clipboard;
    dcScopedClipboard installed(clipboard);
    ShowHandles();
    uiSetKeyboardModifiers(Qt::ControlModifier);
    Drag({20, 12}, {60, 32}, Qt::ControlModifier);
    vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();
    ASSERT_EQ(layer->GetCount(), 2);
    EXPECT_NEAR(rect->GetBoundingBox().MinX, 20, 1e-9);
    ASSERT_EQ(doc->GetSelection()->GetCount(), 1);
    EXPECT_NE(doc->GetSelection()->GetHead(), rect);
    EXPECT_GT(doc->GetSelection()->GetBoundingBox().MinX, 50);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
}

// A picture of the handles for a person to look at, not compared: taken under
// xvfb-run only, which sets TP_SCREENSHOTS.
class ScreenshotSelectTool : public QtSelectToolTest {};

TEST_F(ScreenshotSelectTool, SelectionHandles) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    vcInstallViewPainting();
    ShowHandles();
    widget->View().Invalidate(true);
    QApplication::processEvents();
    widget->PaintPending();
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + "/tapercut-selection-handles.png"));
}

}  // namespace unity_vcQtSelectToolTest
