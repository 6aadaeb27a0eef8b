// The curve fit form and the envelope distortion dialog offscreen, by control
// id: the fields and radios reaching the fit, the angle field following the
// corner box, a refused tolerance; the dialog's buttons following the mode and
// the selection through a distortion and its finishing, each one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include "uiFormTestControls.h"
#include "../../../design/tests/vcRecordingView.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "apCommandChecks.h"
#include "rsStringTable.h"
#include "uiCurveFitForm.h"
#include "uiEnvelopeDistortionDialog.h"
#include "vcCadContour.h"
#include "vcEnvelopeDistorter.h"
#include "vcHandleEditTool.h"
#include "vcViewTools.h"
#include "vdContour.h"

namespace unity_uiCurveFitDistortFormsTest {

namespace {

using uiFormTestControls::Control;
using uiFormTestControls::Type;

class CurveFitDistortFormsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        uiCurveFitFormModel::ResetProcessValues();
        doc.reset();
        vcRegisterViewTools();
        vcRegisterHandleTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        // Deleting the sources goes through the document's view.
        doc->AttachView(&view);
        apSetBeepHook([this](int hz, int ms) { beeps.push_back({hz, ms}); });
    }
    void TearDown() override {
        apSetBeepHook(nullptr);
        doc->DetachView(&view);
        uiCurveFitFormModel::ResetProcessValues();
        LayerDocumentTest::TearDown();
    }
    // A circle of radius 10 as 200 short lines.
    vcCadObject* AddFineCircle(double cx, double cy) {
        auto c = std::make_unique<vdContour>(0.0001);
        c->AppendPoint({cx + 10, cy});
        for (int i = 1; i <= 200; ++i)
            c->LineTo({cx + 10 * std::cos(2 * M_PI * i / 200), cy + 10 * std::sin(2 * M_PI * i / 200)});
        return AddSelected(std::move(c));
    }
    vcCadObject* AddLine(gePoint2 a, gePoint2 b) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine(a, b);
        return AddSelected(std::move(c));
    }
    static void ClickRadio(QWidget& form, int id) {
        // On the indicator: a radio button answers only over its indicator and text.
        QTest::mouseClick(Control<QRadioButton>(form, id), Qt::LeftButton, {}, QPoint(6, 10));
    }
    static void Click(QWidget& form, int id) { QTest::mouseClick(Control<QPushButton>(form, id), Qt::LeftButton); }

    vcRecordingView view;
    std::vector<std::pair<int, int>> beeps;
};

}  // namespace

TEST_F(CurveFitDistortFormsTest, CurveFitFormTakesItsFieldsAndRadiosAndAddsTheFitInOneStep) {
    AddFineCircle(30, 30);
    uiCurveFitForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsSelectToolActive(0));
    EXPECT_EQ(Control<QLabel>(form, 1061)->text(), "mm");
    EXPECT_TRUE(Control<QRadioButton>(form, 1724)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(form, 1729)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(form, 1802)->isChecked());
    // The angle field lives only while corners are kept.
    QTest::mouseClick(Control<QCheckBox>(form, 1802), Qt::LeftButton);
    for (int id : {1005, 1153, 1562}) EXPECT_FALSE(Control<QWidget>(form, id)->isEnabled()) << id;
    QTest::mouseClick(Control<QCheckBox>(form, 1802), Qt::LeftButton);
    EXPECT_TRUE(Control<QWidget>(form, 1005)->isEnabled());

    Type(form, 1727, "-0.05");
    ClickRadio(form, 1726);
    ClickRadio(form, 1731);
    const int undo = UndoCount();
    Click(form, 1);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(uiCurveFitFormModel::Values().tolerance, 0.05);
    EXPECT_EQ(uiCurveFitFormModel::Values().curveFitMode, 2);
    EXPECT_EQ(uiCurveFitFormModel::Values().toleranceSide, 2);
    ASSERT_EQ(Active().GetCount(), 2);
    // Straight lines only, far fewer than the 200 of the source.
    const vdContour* fitted = Active().GetObjects().GetTail()->GetContour();
    EXPECT_FALSE(fitted->ContainsArcs());
    EXPECT_LT(fitted->Count(), 100);

    // A tolerance of nothing only beeps.
    Type(form, 1727, "0");
    Click(form, 1);
    EXPECT_EQ(beeps.size(), 1u);
    EXPECT_EQ(Active().GetCount(), 2);
}

TEST_F(CurveFitDistortFormsTest, DistortionDialogFollowsTheModeAndTheSelectionThroughADistortion) {
    AddSelected(vcTest::Square(0, 0, 10));
    AddSelected(vcTest::Square(20, 0, 10));
    vcCadObject* guide = AddLine({0, 30}, {40, 40});
    uiDistortComponentDialog dialog;
    dialog.OnInitDialog();
    EXPECT_TRUE(doc->IsSelectToolActive(1));
    EXPECT_TRUE(Control<QRadioButton>(dialog, 2000)->isChecked());
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog, 1996)->isChecked());
    EXPECT_FALSE(Control<QPushButton>(dialog, 1026)->isEnabled());
    // Suitable, then not, then (editing) neither: each picture drawn from the art set.
    uiFormTestControls::ExpectPanelImage(dialog, 545, true);
    uiFormTestControls::ExpectPanelImage(dialog, 544, false);
    // The picture, which looks like a ticked box, says what it means when hovered.
    const auto hoverText = [&dialog] {
        const QPoint at = dialog.FindImage(545)->rect.center();
        QHelpEvent hover(QEvent::ToolTip, at, dialog.mapToGlobal(at));
        QApplication::sendEvent(&dialog, &hover);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hoverText(), "The selection suits this envelope");
    // Two guides: the second-last is a closed square, so not suitable.
    ClickRadio(dialog, 2002);
    EXPECT_FALSE(Control<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_TRUE(Control<QLabel>(dialog, 1673)->text().contains(QString::fromStdString(rsGetString(843))));
    uiFormTestControls::ExpectPanelImage(dialog, 544, true);
    uiFormTestControls::ExpectPanelImage(dialog, 545, false);
    EXPECT_EQ(hoverText(), "The selection does not suit this envelope");
    ClickRadio(dialog, 2001);
    ASSERT_TRUE(Control<QPushButton>(dialog, 1)->isEnabled());

    const int undo = UndoCount();
    Click(dialog, 1);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_TRUE(doc->IsHandleEditToolActive());
    ASSERT_EQ(Active().GetCount(), 2);
    EXPECT_EQ(Active().GetObjects().GetHead(), guide);
    // The editing state: the new distorter alone is selected.
    EXPECT_FALSE(Control<QRadioButton>(dialog, 2000)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog, 1995)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog, 1995)->isChecked());
    EXPECT_FALSE(Control<QPushButton>(dialog, 1996)->isChecked());
    EXPECT_FALSE(dialog.FindImage(545)->visible);
    EXPECT_FALSE(dialog.FindImage(544)->visible);
    Click(dialog, 1996);
    EXPECT_TRUE(doc->IsSelectToolActive(1));
    EXPECT_TRUE(Control<QPushButton>(dialog, 1996)->isChecked());

    // Finish: plain vectors, one more undo step, back to choosing.
    Click(dialog, 1026);
    EXPECT_EQ(UndoCount(), undo + 2);
    Active().GetObjects().ForEach(
        [](vcCadObject* o) { EXPECT_EQ(dynamic_cast<vcEnvelopeDistorter*>(o), nullptr); });
    EXPECT_TRUE(Control<QRadioButton>(dialog, 2000)->isEnabled());
}

TEST_F(CurveFitDistortFormsTest, ScreenshotOfTheCurveFitFormAndTheDistortionDialog) {
    AddSelected(vcTest::Square(0, 0, 10));
    AddLine({0, 30}, {40, 40});
    uiCurveFitForm fit;
    fit.OnInitDialog();
    uiDistortComponentDialog distort;
    distort.OnInitDialog();
    ClickRadio(distort, 2001);
    EXPECT_TRUE(Control<QPushButton>(distort, 1)->isEnabled());
    const char* dir = std::getenv("TP_ARTIFACT_DIR");
    if (!dir) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(fit.grab().toImage().save(QString(dir) + "/curve-fit-form.png"));
    EXPECT_TRUE(distort.grab().toImage().save(QString(dir) + "/envelope-distortion-dialog.png"));
}

}  // namespace unity_uiCurveFitDistortFormsTest
