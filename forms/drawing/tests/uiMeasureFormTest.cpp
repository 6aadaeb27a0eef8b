// The measuring form offscreen, by control id, over a real document and design
// view: two clicks in the view fill the point read-outs, the vector radio and a
// clicked arc show the centre group, a line hides it, and a right click in the
// view closes the form.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "uiFormTestControls.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "mcMaterialBlock.h"
#include "uiMeasureForm.h"
#include "vcCadContour.h"
#include "vcDesignView.h"
#include "vcSnapManager.h"
#include "vcViewShell.h"
#include "vcViewWindow.h"

namespace unity_uiMeasureFormTest {

namespace {

using uiFormTestControls::Control;

QString Label(QWidget& form, int id) { return Control<QLabel>(form, id)->text(); }

class MeasureFormTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        vcMeasureToolMonitor::ResetForTests();
        vcSnapManager::ResetForTests();
        // With both kinds of snapping off, a click measures the exact point given and is not
        // pulled to nearby geometry.
        vcSnapManager::Get().Settings().snapGeometry = false;
        vcSnapManager::Get().Settings().snapConstraints = false;
        // The unit flag is application-wide, so it is saved here and put back in TearDown. The
        // tests expect millimetre read-outs.
        savedInMM_ = GetAppMaterialBlock().InMM;
        GetAppMaterialBlock().InMM = true;
        vcSetViewShell(&shell);
        // The base fixture's document goes before the tools are registered, and the new one is
        // made after, so that it has the real select and measure tools.
        doc.reset();
        vcRegisterSelectTool();
        vcRegisterMeasureTool();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        view.SetDocument(doc.get());
        view.OnSize(400, 300, true);
        view.SetOrigin({-10, -10});
        view.SetScale(4.0);
    }
    void TearDown() override {
        view.SetDocument(nullptr);
        vcSetViewShell(nullptr);
        GetAppMaterialBlock().InMM = savedInMM_;
        vcSnapManager::ResetForTests();
        LayerDocumentTest::TearDown();
    }
    // Takes world coordinates and converts them through the view, so the tests do not depend on
    // the origin and scale set above.
    void Click(const gePoint2& w) {
        const vcPixel p = view.WorldToScreen(w);
        view.OnMouseMove(0, p);
        view.OnLButtonDown(vcDesignView::kLeftButton, p);
        view.OnLButtonUp(0, p);
    }
    vcCadContour* Add(std::unique_ptr<vdContour> c) {
        auto* object = new vcCadContour(std::move(c));
        Layers().GetActiveLayer()->AddObject(object, true);
        return object;
    }

    vcRecordingViewShell shell;
    vcRecordingWindow window;
    // Declared after the window whose address it takes, so it is also destroyed before it.
    vcDesignView view{&window};
    bool savedInMM_ = false;
};

}  // namespace

TEST_F(MeasureFormTest, OpensInPointModeAndTwoClicksFillThePointReadouts) {
    uiMeasureForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsToolActive("vcMeasureTool"));
    EXPECT_TRUE(Control<QRadioButton>(form, 1001)->isChecked());
    // The form is never shown, so isVisible would be false throughout; isVisibleTo asks whether
    // the control would show along with the form.
    EXPECT_FALSE(Control<QRadioButton>(form, 1003)->isVisibleTo(&form));
    EXPECT_FALSE(Control<QLabel>(form, 1309)->text().size());

    Click({10, 10});
    // The second point is straight above the first: 20 - 10 gives a length of 10 at 90 degrees.
    Click({10, 20});
    EXPECT_EQ(Label(form, 1297), "10.0");
    EXPECT_EQ(Label(form, 1304), "10.0 mm");
    EXPECT_EQ(Label(form, 1305), "90.0 degrees");
    EXPECT_EQ(Label(form, 1307), "10.0");
}

TEST_F(MeasureFormTest, VectorModeShowsTheCentreOfAnArcAndHidesItForALine) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{40, 10}, gePoint2{60, 10}, -1.0);  // half circle above the chord, centre (50, 10)
    // Closes the contour along the chord, which gives the test a straight span to click as well as
    // the arc.
    c->LineTo({40, 10});
    Add(std::move(c));
    uiMeasureForm form;
    form.OnInitDialog();
    Control<QRadioButton>(form, 1002)->click();
    EXPECT_FALSE(Control<QLabel>(form, 1297)->isEnabled());

    // The chord from x 40 to 60 is 20 long, so the radius is 10 and the top lies at 10 + 10 = 20.
    Click({50, 20});  // the top of the arc
    EXPECT_EQ(Label(form, 1309), "Arc");
    EXPECT_TRUE(Control<QLabel>(form, 1324)->isVisibleTo(&form));
    EXPECT_EQ(Label(form, 1324), "50.0");
    EXPECT_EQ(Label(form, 1320), "10.0 mm");
    for (int picture : {373, 374, 375, 376}) uiFormTestControls::ExpectPicture(form, picture, picture >= 375);

    // This is also the arc's centre, but the arc itself is 10 away from it, so the click finds the
    // line.
    Click({50, 10});  // the chord
    for (int picture : {373, 374, 375, 376})
        uiFormTestControls::ExpectPicture(form, picture, picture == 373 || picture == 376);
    EXPECT_EQ(Label(form, 1309), "Line");
    EXPECT_FALSE(Control<QLabel>(form, 1324)->isVisibleTo(&form));
    EXPECT_FALSE(Control<QLabel>(form, 1320)->isVisibleTo(&form));
    EXPECT_TRUE(Control<QLabel>(form, 1328)->isVisibleTo(&form));
    EXPECT_EQ(Label(form, 1332), "2");
}

TEST_F(MeasureFormTest, ARightClickInTheViewClosesTheFormAndDestroyingItRestoresTheSelectTool) {
    auto form = std::make_unique<uiMeasureForm>();
    form->OnInitDialog();
    const vcPixel p = view.WorldToScreen({20, 20});
    view.OnRButtonDown(vcDesignView::kRightButton, p);
    view.OnRButtonUp(0, p);
    // The recording shell just notes the request, so the form is still alive after this and the
    // test destroys it itself. The assert also guards the index below.
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0], "CloseDrawingForm");
    // Makes the measuring tool active again whatever the right click left, so the final check can
    // be met only by what the form's destruction does.
    doc->SetActiveTool("vcMeasureTool");
    form.reset();
    EXPECT_TRUE(doc->IsSelectToolActive(0));
}

}  // namespace unity_uiMeasureFormTest
