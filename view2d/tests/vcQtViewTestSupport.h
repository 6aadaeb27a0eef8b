#pragma once
// The design view's window offscreen over a real document (the 100 x 50
// material, the select tool family registered before the document makes its
// tools), and mouse gestures sent to its canvas as Qt would send them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>

#include "../../document/tests/dcDocumentTestSupport.h"
#include "mcMaterialBlock.h"
#include "uiCommand.h"
#include "vcHandleEditTool.h"
#include "vcQtCadView.h"
#include "vcQtSelectTool.h"

namespace vcQtViewTestSupport {

class QtDocumentViewTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        uiRegisterSelectTools();
        vcRegisterHandleTools();
        RegisterMoreTools();
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        doc = std::make_unique<CorvaneCadDoc>();
        widget = std::make_unique<vcQtCadView>();
        widget->resize(420, 320);
        widget->show();
        QApplication::processEvents();
        widget->PaintPending();
    }
    // Tools a test needs beyond the selection family, registered before the
    // document makes its tools.
    virtual void RegisterMoreTools() {}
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
    // The world point the window's pixel grid reaches nearest to `w`.
    gePoint2 OnPixel(const gePoint2& w) { return widget->View().ScreenToWorld(widget->View().WorldToScreen(w)); }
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
    // Repaints the whole view now.
    void Repaint() {
        widget->View().Invalidate(true);
        QApplication::processEvents();
        widget->PaintPending();
    }

    std::unique_ptr<CorvaneCadDoc> doc;
    std::unique_ptr<vcQtCadView> widget;
};

}  // namespace vcQtViewTestSupport
