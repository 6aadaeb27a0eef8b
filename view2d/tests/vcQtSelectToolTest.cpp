// The selection tool in the design view's window, offscreen, with the real
// document: handle drags and a Ctrl copy as the mouse sends them, Alt and Ctrl
// preset through uiSetKeyboardModifiers; and a picture of the handles.
#include "vcQtSelectTool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <memory>

#include "../../document/tests/dcDocumentTestSupport.h"
#include "dcClipboard.h"
#include "mcMaterialBlock.h"
#include "uiCommand.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectTool.h"
#include "vcSelectionList.h"
#include "vcViewPainting.h"
#include "vdContour.h"

namespace unity_vcQtSelectToolTest {

namespace {

std::unique_ptr<vdContour> Box(double x, double y, double w, double h) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{x, y}, gePoint2{x + w, y});
    c->LineTo(x + w, y + h);
    c->LineTo(x, y + h);
    c->LineTo(x, y);
    return c;
}

class QtSelectToolTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        uiRegisterSelectTools();
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        doc = std::make_unique<CorvaneCadDoc>();
        rect = new vcCadContour(Box(20, 10, 20, 10));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(rect, true);
        widget = std::make_unique<vcQtCadView>();
        widget->resize(420, 320);
        widget->show();
        QApplication::processEvents();
        widget->PaintPending();
    }
    void TearDown() override {
        uiClearKeyboardModifiers();
        widget.reset();
        doc.reset();
        vcSetKeyStateHook({});
        dcTest::DocumentTest::TearDown();
    }
    QPoint At(const gePoint2& w) {
        const vcPixel p = widget->View().WorldToScreen(w);
        return {p.x, p.y};
    }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(p), widget->Canvas()->mapToGlobal(QPointF(p)), button, buttons, modifiers);
        QApplication::sendEvent(widget->Canvas(), &event);
    }
    void Click(const gePoint2& w) {
        Send(QEvent::MouseButtonPress, At(w), Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, At(w), Qt::LeftButton, Qt::NoButton);
    }
    void Drag(const gePoint2& from, const gePoint2& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, At(from), Qt::LeftButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, (At(from) + At(to)) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, At(to), Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseButtonRelease, At(to), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void ShowHandles() {
        Click({20, 12});
        Click({20, 12});
        ASSERT_TRUE(dynamic_cast<vcSelectTool*>(doc->GetActiveTool())->IsTransformMode());
    }

    std::unique_ptr<CorvaneCadDoc> doc;
    vcCadContour* rect = nullptr;
    std::unique_ptr<vcQtCadView> widget;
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
    if (!std::getenv("TP_SCREENSHOTS")) GTEST_SKIP() << "screenshots are taken under xvfb-run only";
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
