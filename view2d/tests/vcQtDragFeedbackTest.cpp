// Live feedback of the drawing and selection tools in the design view's
// window, read off the screen: the offscreen platform's grab of the window is
// its backing store, so it holds only what a repaint actually put there.
// Each tool's rubber box, preview or rubber line must be on screen while the
// mouse drags it and gone once the gesture ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

#include <functional>
#include <string>
#include <vector>

#include "../../design/tests/vcDistortTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDrawPolylineTool.h"
#include "vcDrawShapeTools.h"
#include "vcQtViewTestSupport.h"
#include "vcRubberBox.h"
#include "vcSelectTool.h"

namespace unity_vcQtDragFeedbackTest {

namespace {

// A line drawn in exclusive-or over the white material: white with the
// colour's bits inverted.
QRgb XorOnWhite(std::uint32_t colourRef) {
    return qRgb(255 - (colourRef & 0xFF), 255 - ((colourRef >> 8) & 0xFF), 255 - ((colourRef >> 16) & 0xFF));
}

class QtDragFeedbackTest : public vcQtViewTestSupport::QtDocumentViewTest {
protected:
    void RegisterMoreTools() override {
        vcRegisterShapeTools();
        vcRegisterPolylineTools();
    }
    void SetUp() override {
        QtDocumentViewTest::SetUp();
        rect = new vcCadContour(vcTest::Rectangle(20, 10, 20, 10));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(rect, true);
        Repaint();
        Shown();
    }
    // The canvas as the screen shows it, once pending repaints have run.
    QImage Shown() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QWidget* canvas = widget->Canvas();
        const QPoint at = canvas->mapTo(widget.get(), QPoint(0, 0));
        return widget->screen()
            ->grabWindow(widget->winId(), at.x(), at.y(), canvas->width(), canvas->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    static int Count(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
    void Press(const gePoint2& w) { Send(QEvent::MouseButtonPress, At(w), Qt::LeftButton, Qt::LeftButton); }
    void Release(const gePoint2& w) { Send(QEvent::MouseButtonRelease, At(w), Qt::LeftButton, Qt::NoButton); }
    void Move(const gePoint2& w, Qt::MouseButtons held) { Send(QEvent::MouseMove, At(w), Qt::NoButton, held); }
    void Key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget->Canvas(), &event);
    }
    void ShowHandles() {
        Click({20, 12});
        Click({20, 12});
        ASSERT_TRUE(dynamic_cast<vcSelectTool*>(doc->GetActiveTool())->IsTransformMode());
    }

    vcCadContour* rect = nullptr;
};

enum class End { kRelease, kEscape, kRightClick };

struct DragCase {
    std::string name;
    std::string tool;       // made current first
    bool handles = false;   // the rectangle selected with its handles shown
    bool clickFirst = false;  // the polyline's points are clicks, the drag is a rubber line
    gePoint2 from, to;
    std::uint32_t colour;
    End end = End::kRelease;
};

}  // namespace

TEST_F(QtDragFeedbackTest, EachToolsFeedbackIsOnScreenWhileDraggingAndGoneAfterwards) {
    const std::vector<DragCase> cases = {
        {"rectangle", "vcDrawRectangleTool", false, false, {55, 25}, {80, 40}, vcRubberBox::kColour},
        {"rectangle cancelled by Esc", "vcDrawRectangleTool", false, false, {55, 25}, {80, 40},
         vcRubberBox::kColour, End::kEscape},
        {"circle", "vcDrawCircleTool", false, false, {70, 30}, {80, 38}, kShapePreviewColour},
        // No ellipse form is open, so the release adds nothing and no repaint
        // takes the preview away: the tool must.
        {"ellipse", "vcDrawEllipseTool", false, false, {70, 30}, {85, 38}, kShapePreviewColour},
        {"ellipse cancelled by the right button", "vcDrawEllipseTool", false, false, {70, 30}, {85, 38},
         kShapePreviewColour, End::kRightClick},
        {"selection box", "vcSelectTool", false, false, {55, 25}, {80, 40}, vcRubberBox::kColour},
        {"polyline before Finish", "vcDrawPolylineTool", false, true, {55, 25}, {80, 40}, kPolylineFeedbackColour,
         End::kEscape},
        {"move by the centre handle", "vcSelectTool", true, false, {30, 15}, {60, 35}, vcSelectTool::kDragColour},
        {"resize by a corner handle", "vcSelectTool", true, false, {40, 20}, {70, 40}, vcSelectTool::kDragColour},
    };
    // Second round: the view repaints in the middle of the drag, as when a
    // form or the document refreshes it; a tool whose repaint leaves its
    // feedback out would leave a trail behind.
    for (const bool repaintMidway : {false, true})
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name + (repaintMidway ? ", repainted midway" : ""));
        doc->GetSelection()->Clear();
        doc->SetActiveTool("vcSelectTool");
        if (c.handles) ShowHandles();
        doc->SetActiveTool(c.tool);
        ASSERT_TRUE(doc->IsToolActive(c.tool));
        Repaint();
        const QRgb feedback = XorOnWhite(c.colour);
        ASSERT_EQ(Count(Shown(), feedback), 0);

        const gePoint2 mid{(c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2};
        if (c.clickFirst) {
            Click(c.from);
            Move(mid, Qt::NoButton);
            Click(mid);
            if (repaintMidway) Repaint();
            Move(c.to, Qt::NoButton);
        } else {
            Press(c.from);
            Move(mid, Qt::LeftButton);
            if (repaintMidway) Repaint();
            Move(c.to, Qt::LeftButton);
        }
        const QImage during = Shown();
        EXPECT_GT(Count(during, feedback), 20) << "no feedback on screen while dragging";
        if (c.handles) {
            // The handles go while one of them is dragged; a preview drawn
            // over the view as it was before they went brings them back.
            const QPoint centre = At({30, 15});
            EXPECT_EQ(Count(during.copy(centre.x() - 4, centre.y() - 4, 9, 9), qRgb(0, 0, 0)), 0)
                << "the centre handle is still on screen";
        }

        switch (c.end) {
            case End::kRelease: Release(c.to); break;
            case End::kEscape: Key(Qt::Key_Escape); break;
            case End::kRightClick:
                Send(QEvent::MouseButtonPress, At(c.to), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
                Send(QEvent::MouseButtonRelease, At(c.to), Qt::RightButton, Qt::LeftButton);
                Release(c.to);
                break;
        }
        EXPECT_EQ(Count(Shown(), feedback), 0) << "feedback left on screen after the gesture";
        // Whatever the gesture made or moved stays out of the next case's way.
        doc->GetSelection()->Clear();
        for (int i = 0; i < 10 && doc->GetUndoManager()->GetUndoCount() > 0; ++i)
            doc->GetUndoManager()->UndoLastState(doc.get());
        ASSERT_EQ(doc->GetCadLayerManager().GetActiveLayer()->GetCount(), 1);
    }
}

}  // namespace unity_vcQtDragFeedbackTest
