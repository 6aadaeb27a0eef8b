// The offset and join forms offscreen, by control id: the typed distance and
// the radios reaching the offset, the join counts following the selection and
// the tolerance field, each apply one undo step.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "uiFormTestControls.h"
#include "../../../design/tests/vcRecordingView.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "uiJoinForm.h"
#include "uiOffsetForm.h"
#include "vcCadContour.h"
#include "vdContour.h"

namespace unity_uiOffsetJoinFormsTest {

namespace {

using uiFormTestControls::Control;

using uiFormTestControls::Type;

class OffsetJoinFormsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        COffsetFormModel::ResetProcessValues();
        // Deleting the joined sources repaints through the document's view.
        doc->AttachView(&view);
    }
    void TearDown() override {
        doc->DetachView(&view);
        COffsetFormModel::ResetProcessValues();
        LayerDocumentTest::TearDown();
    }
    vcCadObject* AddLine(gePoint2 a, gePoint2 b) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine(a, b);
        return AddSelected(std::move(c));
    }
    QString Text(QWidget& form, int id) { return Control<QLabel>(form, id)->text(); }

    vcRecordingView view;
};

}  // namespace

TEST_F(OffsetJoinFormsTest, OffsetFormTakesTheTypedDistanceAndTheDirectionRadios) {
    auto square = std::make_unique<vdContour>(0.001);
    square->AppendPoint({0, 0});
    for (gePoint2 p : {gePoint2{10, 0}, gePoint2{10, 10}, gePoint2{0, 10}, gePoint2{0, 0}}) square->LineTo(p);
    AddSelected(std::move(square));
    COffsetForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsSelectToolActive(0));
    EXPECT_EQ(Text(form, 1061), "mm");
    EXPECT_TRUE(Control<QRadioButton>(form, 1013)->isChecked());
    Type(form, 1014, "-2");
    QTest::mouseClick(Control<QRadioButton>(form, 1012), Qt::LeftButton);
    const int undo = UndoCount();
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(COffsetFormModel::OffsetDistance(), 2);
    EXPECT_EQ(COffsetFormModel::OffsetMode(), 1);
    ASSERT_EQ(Active().GetCount(), 2);
    const geBox2 box = Active().GetObjects().GetTail()->GetBoundingBox();
    EXPECT_NEAR(box.MinX, 2, 1e-6);
    EXPECT_NEAR(box.MaxY, 8, 1e-6);
    // Outwards with sharp corners: a square again, 2 beyond the source.
    QTest::mouseClick(Control<QRadioButton>(form, 1013), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(form, 1000), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    ASSERT_EQ(Active().GetCount(), 3);
    vcCadObject* sharp = Active().GetObjects().GetTail();
    EXPECT_NEAR(sharp->GetBoundingBox().MinX, -2, 1e-6);
    EXPECT_FALSE(sharp->GetContour()->ContainsArcs());
    // The form opened next time reads the last values back.
    COffsetFormModel::ResetProcessValues();
    COffsetForm again;
    again.OnInitDialog();
    EXPECT_EQ(Control<QLineEdit>(again, 1014)->text(), "2.0");
    EXPECT_TRUE(Control<QCheckBox>(again, 1000)->isChecked());
}

TEST_F(OffsetJoinFormsTest, JoinFormShowsTheCountsAndJoinsInOneStep) {
    JoinForm form;
    form.OnInitDialog();
    EXPECT_EQ(Text(form, 1124), "");
    EXPECT_FALSE(Control<QPushButton>(form, 1)->isEnabled());
    AddLine({0, 0}, {10, 0});
    AddLine({10.005, 0}, {20, 0});
    EXPECT_EQ(Text(form, 1124), "2");
    EXPECT_EQ(Text(form, 1129), "0");
    EXPECT_EQ(Text(form, 1130), "1");
    EXPECT_EQ(Text(form, 1125), "0");
    EXPECT_TRUE(Control<QPushButton>(form, 1)->isEnabled());
    // A tolerance below the gap: nothing to join.
    Type(form, 1014, "0.001");
    EXPECT_EQ(Text(form, 1130), "2");
    EXPECT_FALSE(Control<QPushButton>(form, 1)->isEnabled());
    Type(form, 1014, "0");
    EXPECT_EQ(Text(form, 1124), "");
    Type(form, 1014, "0.01");
    ASSERT_TRUE(Control<QPushButton>(form, 1)->isEnabled());
    const int undo = UndoCount();
    // Without a view the sources could not be removed: nothing is joined.
    doc->DetachView(&view);
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(Active().GetCount(), 2);
    doc->AttachView(&view);
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(Active().GetCount(), 1);
    EXPECT_EQ(Text(form, 1124), "");
    EXPECT_FALSE(Control<QPushButton>(form, 1)->isEnabled());
}

// Both forms with their fields filled and counts shown, for a person to look at.
TEST_F(OffsetJoinFormsTest, ScreenshotOfBothForms) {
    AddLine({0, 0}, {10, 0});
    AddLine({10, 0}, {10, 10});
    COffsetForm offset;
    offset.OnInitDialog();
    JoinForm join;
    join.OnInitDialog();
    EXPECT_EQ(Text(join, 1124), "2");
    const char* dir = std::getenv("TP_ARTIFACT_DIR");
    if (!dir) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(offset.grab().toImage().save(QString(dir) + "/offset-form.png"));
    EXPECT_TRUE(join.grab().toImage().save(QString(dir) + "/join-form.png"));
}

}  // namespace unity_uiOffsetJoinFormsTest
