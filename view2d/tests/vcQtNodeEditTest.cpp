// Node editing in the design view's window, offscreen, with the real document:
// a node drag and a control-point drag as the mouse sends them, checked in the
// document; and a picture of the node handles.
#include "vcHandleEditTool.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "../../design/tests/vcDistortTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtViewTestSupport.h"
#include "vcSelectionList.h"
#include "vcViewPainting.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_vcQtNodeEditTest {

namespace {

// Two Béziers meeting smoothly at (50, 25): the control points either side of
// that node lie on the line of direction (2, 1) through it.
std::unique_ptr<vdContour> SmoothS() {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendBezier(gePoint2{30, 25}, gePoint2{50, 25}, gePoint2{36, 31}, gePoint2{46, 23});
    c->BezierTo(gePoint2{70, 25}, gePoint2{54, 27}, gePoint2{64, 31});
    return c;
}

double Cross(const gePoint2& o, const gePoint2& a, const gePoint2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

class QtNodeEditTest : public vcQtViewTestSupport::QtDocumentViewTest {
protected:
    // The object, selected, with the node-editing tool current.
    vcCadContour* EditNodesOf(std::unique_ptr<vdContour> contour) {
        auto* object = new vcCadContour(std::move(contour));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true);
        doc->GetSelection()->Add(object, true, false);
        doc->SetActiveTool("vcHandleEditTool");
        auto* tool = dynamic_cast<vcHandleEditTool*>(doc->GetActiveTool());
        EXPECT_NE(tool, nullptr);
        EXPECT_NE(tool ? tool->GetHandleList() : nullptr, nullptr);
        Repaint();
        return object;
    }
    int Undos() { return doc->GetUndoManager()->GetUndoCount(); }
};

}  // namespace

TEST_F(QtNodeEditTest, ANodeDragMovesTheCornerInTheDocumentInOneUndoStep) {
    vcCadContour* rect = EditNodesOf(vcTest::Rectangle(20, 10, 20, 10));
    const gePoint2 target = OnPixel({47, 33});
    Drag({40, 20}, target);
    const vdContour& c = *rect->GetContour();
    EXPECT_NEAR(c.GetSpanAt(2)->StartPoint2D().x, target.x, 1e-9);
    EXPECT_NEAR(c.GetSpanAt(2)->StartPoint2D().y, target.y, 1e-9);
    EXPECT_NEAR(c.GetSpanAt(1)->EndPoint2D().x, target.x, 1e-9);
    EXPECT_NEAR(c.GetSpanAt(1)->EndPoint2D().y, target.y, 1e-9);
    EXPECT_EQ(c.GetSpanAt(0)->StartPoint2D(), (gePoint2{20, 10}));  // the others stay
    EXPECT_EQ(Undos(), 1);
}

TEST_F(QtNodeEditTest, AControlPointDragAtASmoothNodeKeepsTheOppositeOneInLine) {
    vcCadContour* s = EditNodesOf(SmoothS());
    const gePoint2 node{50, 25};
    const double opposite = std::hypot(54 - 50, 27 - 25);
    const gePoint2 target = OnPixel({44, 18});  // away from every node: no snap
    Drag({46, 23}, target);

    // The object may have taken new spans: read them after the drag.
    const vdContour& c = *s->GetContour();
    auto* first = dynamic_cast<const vdBezierSpan*>(c.GetSpanAt(0));
    auto* second = dynamic_cast<const vdBezierSpan*>(c.GetSpanAt(1));
    ASSERT_TRUE(first && second);
    const gePoint2 moved = first->ControlPoint2(), kept = second->ControlPoint1();
    EXPECT_NEAR(moved.x, target.x, 1e-9);
    EXPECT_NEAR(moved.y, target.y, 1e-9);
    EXPECT_EQ(first->EndPoint2D(), node);  // the node stays
    EXPECT_LT(std::fabs(Cross(node, moved, kept)), 1e-9);
    EXPECT_NEAR(std::hypot(kept.x - node.x, kept.y - node.y), opposite, 1e-9);
    EXPECT_LT((moved.x - node.x) * (kept.x - node.x) + (moved.y - node.y) * (kept.y - node.y), 0);  // either side
    EXPECT_EQ(Undos(), 1);
}

// A picture of the node handles for a person to look at, not compared: taken
// under xvfb-run only, which sets TP_SCREENSHOTS.
class ScreenshotNodeEditing : public QtNodeEditTest {};

TEST_F(ScreenshotNodeEditing, NodeAndControlPointHandles) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    vcInstallViewPainting();
    EditNodesOf(SmoothS());
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + "/tapercut-node-editing.png"));
}

}  // namespace unity_vcQtNodeEditTest
