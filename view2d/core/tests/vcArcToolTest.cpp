// The arc tool's three clicks through the design view's routing with the arc
// form's model current; the arcs judged by ezdxf's bulge geometry; the form's
// radius and height entry, its checks and editing an arc in place.
#include "vcArcTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tpTestSupport.h"
#include "vcCadContour.h"
#include "vcDrawingFormModelArc.h"
#include "vcToolTestSupport.h"
#include "vdArcSpan.h"

namespace unity_vcArcToolTest {

namespace {

class ArcToolTest : public vcToolTestSupport::ToolViewTest {
protected:
    vcPixel P(double x, double y) { return view.WorldToScreen({origin.x + x, origin.y + y}); }
    void ClickAt(double x, double y) { Click(P(x, y)); }
    const vdArcSpan* LastArc() {
        vcCadObject* o = LastObject();
        return o ? dynamic_cast<const vdArcSpan*>(o->GetContour()->GetFirstSpan()) : nullptr;
    }
    // A world point on the pixel grid, so that clicks land exactly.
    gePoint2 origin = {0, 0};
};

}  // namespace

TEST_F(ArcToolTest, ThreeClicksGiveTheArcThroughTheThirdPointsDistance) {
    origin = W({100, 200});
    uiArcFormModel form;
    shell.currentForm = &form;
    form.InitDialog();
    auto* tool = dynamic_cast<vcArcTool*>(doc.GetActiveTool());
    ASSERT_NE(tool, nullptr);
    struct Case {
        double x, y;    // the third click, relative to the start
        double bulge;   // 2 x the distance from the chord over the chord, clamped
    } cases[] = {{5, 5, -1}, {2, 5, -1}, {5, 9, -1}, {5, 2.5, -0.5}};
    std::ostringstream oracle;
    oracle.precision(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y * 10 + c.x);
        const int undo = UndoCount();
        ClickAt(0, 0);
        EXPECT_EQ(tool->GetStep(), 1);
        ClickAt(10, 0);
        EXPECT_FALSE(form.PreviewPoints().empty());
        ClickAt(c.x, c.y);
        EXPECT_EQ(tool->GetStep(), 0);
        EXPECT_EQ(UndoCount(), undo + 1);
        const vdArcSpan* arc = LastArc();
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(arc->Bulge(), c.bulge, 1e-12);
        EXPECT_NEAR(arc->StartPoint2D().x - origin.x, 0, 1e-9);
        EXPECT_NEAR(arc->EndPoint2D().x - origin.x, 10, 1e-9);
        // The shown radius and height are negated: a clockwise arc shows positive ones.
        EXPECT_NEAR(form.heightField, c.bulge == -1 ? 5 : 2.5, 1e-9);
        gePoint3 centre;
        const double r = arc->RadiusAndCentre(centre);
        oracle << arc->StartPoint2D().x << ' ' << arc->StartPoint2D().y << ' ' << arc->EndPoint2D().x << ' '
               << arc->EndPoint2D().y << ' ' << arc->Bulge() << ' ' << centre.x << ' ' << centre.y << ' ' << r
               << '\n';
    }
    // Esc after a first click: back to the select tool, the step reset.
    ClickAt(0, 0);
    view.OnKeyDown(0x1B, 1, 0);
    EXPECT_EQ(tool->GetStep(), 0);
    EXPECT_TRUE(doc.IsSelectToolActive(-1));
    shell.currentForm = nullptr;

    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    const tp::testing::ProcessResult res = tp::testing::RunPython(R"PY(
import sys, math
from ezdxf.math import bulge_to_arc, bulge_to_arc as _
for line in sys.stdin:
    sx, sy, ex, ey, b, cx, cy, r = map(float, line.split())
    c, sa, ea, rr = bulge_to_arc((sx, sy), (ex, ey), b)
    ok = abs(c.x - cx) < 1e-9 and abs(c.y - cy) < 1e-9 and abs(rr - r) < 1e-9
    # The arc's middle: ezdxf runs anticlockwise from sa to ea.
    if ea < sa: ea += 2 * math.pi
    m = (sa + ea) / 2
    print(1 if ok else 0, c.x + rr * math.cos(m) - sx, c.y + rr * math.sin(m) - sy)
)PY",
                                                                  oracle.str());
    ASSERT_EQ(res.exitCode, 0) << res.out;
    std::istringstream out(res.out);
    const double expectedMiddleY[] = {5, 5, 5, 2.5};
    for (double y : expectedMiddleY) {
        int ok = 0;
        double mx = 0, my = 0;
        ASSERT_TRUE(out >> ok >> mx >> my);
        EXPECT_EQ(ok, 1);
        EXPECT_NEAR(mx, 5, 1e-9);
        EXPECT_NEAR(my, y, 1e-9);
    }
}

TEST_F(ArcToolTest, FormRadiusHeightChecksAndEditingInPlace) {
    uiArcFormModel form;
    form.SetStartPoint({0, 0});
    form.SetEndPoint({10, 0});
    form.EditRadius(5);
    EXPECT_NEAR(form.bulge, -1, 1e-12);
    EXPECT_NEAR(form.arcPointField.y, 5, 1e-12);
    form.EditRadius(-5);
    EXPECT_NEAR(form.bulge, 1, 1e-12);
    EXPECT_NEAR(form.arcPointField.y, -5, 1e-12);
    form.EditRadius(3);  // no arc of radius 3 spans 10: ignored
    EXPECT_NEAR(form.bulge, 1, 1e-12);
    // Creating in radius mode with a radius below the half chord: message and a half circle.
    form.inputMode = uiArcFormModel::kRadius;
    form.radiusField = 3;
    appShell.ClearRecords();
    form.OnCreate();
    ASSERT_FALSE(appShell.Messages().empty());
    EXPECT_NE(appShell.Messages().back().text.find("3.000"), std::string::npos);
    EXPECT_EQ(appShell.Messages().back().type, 128u);
    const vdArcSpan* arc = LastArc();
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->Bulge(), -1);
    EXPECT_EQ(GetProfileString("uiArcForm", "Bulge"), "-1.0000000000");

    // The arc selected: apply changes its span in place, keeping the object, one undo step.
    vcCadObject* object = LastObject();
    doc.GetSelection()->Clear();
    doc.GetSelection()->Add(object, true, false);
    form.SelectionChanged();
    EXPECT_EQ(form.CreateCaption(), kApplyCaptionId);
    const auto before = dcTest::DocumentLayerBytes(doc);
    const int undo = UndoCount();
    form.inputMode = uiArcFormModel::kHeight;
    form.EditHeight(2.5);
    form.OnCreate();
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(LastObject(), object);
    EXPECT_NEAR(LastArc()->Bulge(), -0.5, 1e-12);
    const auto after = dcTest::DocumentLayerBytes(doc);
    ASSERT_TRUE(doc.GetUndoManager()->UndoLastState(&doc));
    EXPECT_EQ(dcTest::DocumentLayerBytes(doc), before);
    ASSERT_TRUE(doc.GetUndoManager()->RedoLastState(&doc));
    EXPECT_EQ(dcTest::DocumentLayerBytes(doc), after);
}

TEST_F(ArcToolTest, StoredBulgeIsClampedAndModeChecked) {
    WriteProfileString("uiArcForm", "Bulge", "7.5");
    WriteProfileInt("uiArcForm", "Mode", 9);
    uiArcFormModel clamped;
    EXPECT_EQ(clamped.bulge, 1);
    EXPECT_EQ(clamped.inputMode, uiArcFormModel::kHeight);
    WriteProfileString("uiArcForm", "Bulge", "nan");
    uiArcFormModel zero;
    EXPECT_EQ(zero.bulge, 0);
}

}  // namespace unity_vcArcToolTest
