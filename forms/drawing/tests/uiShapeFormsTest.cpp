// The shape forms offscreen, by control id: typing, radios and spin arrows
// reaching the model, create as one undo step, the tools' drags showing in the
// fields, and a picture of each form beside the shape it drew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>

#include "../core/tests/uiLayerTestSupport.h"
#include "uiFormTestControls.h"
#include "rsStringTable.h"
#include "uiArcForm.h"
#include "uiPolylineForm.h"
#include "uiShapeForms.h"
#include "vcCadContour.h"
#include "vcDrawPolylineTool.h"
#include "vcViewTools.h"

namespace unity_uiShapeFormsTest {

using namespace uiFormTestControls;

namespace {

class ShapeFormsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        CCircleFormModel::UseDiameter() = false;
        // A document whose tools are the real ones (the polyline form drives its tool).
        doc.reset();
        vcRegisterViewTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
    }
    void TearDown() override {
        CCircleFormModel::UseDiameter() = false;
        LayerDocumentTest::TearDown();
    }
    vcCadObject* Last() {
        const vcCadObjectList& objects = Layers().GetActiveLayer()->GetObjects();
        return objects.IsEmpty() ? nullptr : objects.GetTail();
    }
};

}  // namespace

TEST_F(ShapeFormsTest, CircleFormTakesTheDiameterAndCreatesOneStep) {
    CCircleForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsToolActive("vcDrawCircleTool"));
    EXPECT_EQ(Control<QLabel>(form, 1123)->text(), "mm");
    QTest::mouseClick(Control<QRadioButton>(form, 1010), Qt::LeftButton);
    EXPECT_EQ(Control<QLabel>(form, 1011)->text(), "D:");
    Type(form, 1008, "10");
    EXPECT_EQ(form.Circle().radius, 5);
    Type(form, 1006, "2");
    const int undo = UndoCount();
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    EXPECT_EQ(UndoCount(), undo + 1);
    ASSERT_NE(Last(), nullptr);
    EXPECT_NEAR(Last()->GetBoundingBox().XLength(), 10, 1e-9);
    EXPECT_NEAR(Last()->GetBoundingBox().Centre().x, 2, 1e-9);
    // A drag of the tool shows in the fields (the diameter, since it is chosen).
    form.Circle().SetFromBox(geBox2({0, 0}, {6, 8}));
    EXPECT_EQ(Control<QLineEdit>(form, 1008)->text(), "10.0");
    EXPECT_EQ(Control<QLineEdit>(form, 1007)->text(), "4.0");
    // An empty field beeps and creates nothing.
    Control<QLineEdit>(form, 1006)->clear();
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    EXPECT_EQ(UndoCount(), undo + 1);
}

TEST_F(ShapeFormsTest, RectangleAnchorsAndCornersByControlId) {
    RectangleEllipseForm form(true);
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsToolActive("vcDrawRectangleTool"));
    Type(form, 1096, "100");
    Type(form, 1097, "50");
    QTest::mouseClick(Control<QRadioButton>(form, 1093), Qt::LeftButton);  // bottom-left
    Type(form, 1100, "-5");
    Type(form, 1101, "0");
    QTest::mouseClick(Control<QRadioButton>(form, 1451), Qt::LeftButton);  // rounded
    Type(form, 1453, "10");
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    ASSERT_NE(Last(), nullptr);
    double radius = 0;
    ASSERT_TRUE(IsRectangleContour(*Last()->GetContour(), &radius));
    EXPECT_NEAR(radius, 10, 1e-9);
    EXPECT_NEAR(Last()->GetBoundingBox().MinX, -5, 1e-9);
    // Selected, the create button reads as apply and a radio shows that corner.
    doc->GetSelection()->Add(Last(), true, false);
    form.Shape().SelectionChanged();
    EXPECT_EQ(Control<QPushButton>(form, 1)->text().toStdString(), rsGetString(kApplyCaptionId));
    QTest::mouseClick(Control<QRadioButton>(form, 1091), Qt::LeftButton);  // top-right
    EXPECT_EQ(Control<QLineEdit>(form, 1100)->text(), "95.0");
    EXPECT_EQ(Control<QLineEdit>(form, 1101)->text(), "50.0");
}

// The anchor and the corner radios are two choices: picking one kept the other
// before only when the anchor came first. A corner picked first was taken back
// by the anchor's click, which left no corner radio on and so drew an inverted
// rectangle; the form opened with no anchor shown either.
TEST_F(ShapeFormsTest, RectangleAnchorAndCornerAreChosenApart) {
    RectangleEllipseForm form(true);
    form.OnInitDialog();
    EXPECT_TRUE(Control<QRadioButton>(form, 1090 + form.Shape().anchorIndex)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(form, 1450)->isChecked());
    Type(form, 1096, "40");
    Type(form, 1097, "20");
    QTest::mouseClick(Control<QRadioButton>(form, 1451), Qt::LeftButton);  // rounded
    Type(form, 1453, "5");
    QTest::mouseClick(Control<QRadioButton>(form, 1093), Qt::LeftButton);  // bottom-left
    EXPECT_TRUE(Control<QRadioButton>(form, 1451)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(form, 1093)->isChecked());
    EXPECT_EQ(form.Shape().cornerType, 1);
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    ASSERT_NE(Last(), nullptr);
    double radius = 0;
    ASSERT_TRUE(IsRectangleContour(*Last()->GetContour(), &radius));
    EXPECT_NEAR(radius, 5, 1e-9);
}

TEST_F(ShapeFormsTest, PanelPicturesLightTheChosenOption) {
    CCircleForm circle;
    circle.OnInitDialog();
    for (const bool diameter : {true, false}) {
        SCOPED_TRACE(diameter);
        QTest::mouseClick(Control<QRadioButton>(circle, diameter ? 1010 : 1009), Qt::LeftButton);
        ExpectPicture(circle, 172, diameter);
        ExpectPicture(circle, 173, !diameter);
    }
    RectangleEllipseForm rectangle(true);
    rectangle.OnInitDialog();
    const struct {
        int radio, litPicture;
    } corners[] = {{1451, 437}, {1452, 435}, {1450, 436}};
    for (const auto& c : corners) {
        SCOPED_TRACE(c.radio);
        QTest::mouseClick(Control<QRadioButton>(rectangle, c.radio), Qt::LeftButton);
        for (int picture : {435, 436, 437}) ExpectPicture(rectangle, picture, picture == c.litPicture);
    }
}

TEST_F(ShapeFormsTest, SpinArrowsStepCountsAndPercent) {
    StarForm star;
    star.OnInitDialog();
    EXPECT_TRUE(doc->IsToolActive("vcDrawStarTool"));
    const int points = star.Star().numPoints;
    Control<QSpinBox>(star, 1572)->stepUp();  // Qt's up arrow adds one
    EXPECT_EQ(star.Star().numPoints, points + 1);
    EXPECT_EQ(Control<QLineEdit>(star, 1571)->text().toInt(), points + 1);
    Control<QSpinBox>(star, 1577)->stepDown();
    EXPECT_EQ(star.Star().innerRadiusPercent, 49);
    EXPECT_EQ(Control<QLineEdit>(star, 1576)->text(), "49.0");
    PolygonForm polygon;
    polygon.OnInitDialog();
    Type(polygon, 1571, "2");  // below three: three, and the field says so
    EXPECT_EQ(polygon.Regular().count, 3);
    EXPECT_EQ(Control<QLineEdit>(polygon, 1571)->text(), "3");
}

TEST_F(ShapeFormsTest, PolylineFormFocusPicksTheEntryAndAddsThroughTheTool) {
    uiPolylineForm form;
    form.OnInitDialog();
    ASSERT_NE(uiPolylineFormModel::ActiveTool(), nullptr);
    EXPECT_FALSE(Control<QLineEdit>(form, 1005)->isEnabled());  // no last point yet
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(Control<QLineEdit>(form, 1513), &focusIn);
    EXPECT_EQ(form.Model().entryMode, uiPolylineFormModel::kAbsolute);
    Type(form, 1513, "10");
    Type(form, 1514, "10");
    QTest::mouseClick(Control<QPushButton>(form, 1134), Qt::LeftButton);
    ASSERT_TRUE(Control<QLineEdit>(form, 1005)->isEnabled());
    QApplication::sendEvent(Control<QLineEdit>(form, 1204), &focusIn);
    EXPECT_EQ(form.Model().entryMode, uiPolylineFormModel::kPolar);
    EXPECT_TRUE(Control<QLineEdit>(form, 1513)->text().isEmpty());  // other groups emptied
    Type(form, 1005, "-90");
    Type(form, 1204, "5");
    QTest::mouseClick(Control<QPushButton>(form, 1134), Qt::LeftButton);
    vcDrawPolylineTool* tool = uiPolylineFormModel::ActiveTool();
    ASSERT_TRUE(tool->ChainHasSegment());
    EXPECT_NEAR(tool->LastPoint().y, 5, 1e-12);
    form.Model().SetCursorPoint({13, 9});
    EXPECT_EQ(Control<QLabel>(form, 1525)->text(), "5.0");
    EXPECT_EQ(Control<QLabel>(form, 1524)->text(), "53.1");
    EXPECT_TRUE(Control<QPushButton>(form, 1135)->isEnabled());
    const int undo = UndoCount();
    QTest::mouseClick(Control<QPushButton>(form, 1135), Qt::LeftButton);  // finish
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(Layers().GetObjectCount(), 1);
}

// Focusing an empty position field wrote "0.0" into it, so the digits typed
// after a click into it came behind that: 120 typed gave 0.0120.
TEST_F(ShapeFormsTest, PolylineFieldTakesWhatIsTypedAfterFocusingIt) {
    uiPolylineForm form;
    form.OnInitDialog();
    auto* x = Control<QLineEdit>(form, 1513);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(x, &focusIn);
    EXPECT_EQ(x->text().toStdString(), "");
    x->end(false);  // the caret where a click beside the text puts it
    QTest::keyClicks(x, "120");
    EXPECT_EQ(x->text().toStdString(), "120");
    EXPECT_EQ(form.Model().absX, 120);
}

TEST_F(ShapeFormsTest, ArcFormTakesOnlyTheUsersEdits) {
    uiArcForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsToolActive("vcArcTool"));
    Type(form, 1513, "10");  // end X
    QTest::mouseClick(Control<QRadioButton>(form, 1009), Qt::LeftButton);
    EXPECT_TRUE(Control<QLineEdit>(form, 1008)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(form, 1097)->isEnabled());
    Control<QLineEdit>(form, 1008)->setText("5");  // written by code: nothing changes
    EXPECT_EQ(form.Model().bulge, 0);
    Type(form, 1008, "5");
    EXPECT_NEAR(form.Model().bulge, -1, 1e-12);
    EXPECT_EQ(Control<QLineEdit>(form, 2054)->text(), "5.0");  // the arc's middle
    const int undo = UndoCount();
    QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
    EXPECT_EQ(UndoCount(), undo + 1);
    ASSERT_NE(Last(), nullptr);
    EXPECT_NEAR(Last()->GetBoundingBox().MaxY, 5, 0.01);  // the box of the flattened arc
}

// Each form beside the shape its create button drew, for a person to look at
// (offscreen: the folder's Screenshot suite belongs to the layer windows' fixture).
TEST_F(ShapeFormsTest, ScreenshotEachFormBesideItsShape) {
    std::vector<std::unique_ptr<uiShapeFormBase>> forms;
    forms.push_back(std::make_unique<CCircleForm>());
    forms.push_back(std::make_unique<RectangleEllipseForm>(true));
    forms.push_back(std::make_unique<RectangleEllipseForm>(false));
    forms.push_back(std::make_unique<PolygonForm>());
    forms.push_back(std::make_unique<StarForm>());
    const char* names[] = {"circle", "rectangle", "ellipse", "polygon", "star"};
    for (std::size_t i = 0; i < forms.size(); ++i) {
        uiShapeFormBase& form = *forms[i];
        form.OnInitDialog();
        if (dynamic_cast<CCircleForm*>(&form)) Type(form, 1008, "5");
        const int before = UndoCount();
        QTest::mouseClick(Control<QPushButton>(form, 1), Qt::LeftButton);
        ASSERT_EQ(UndoCount(), before + 1) << names[i];
        const char* dir = std::getenv("TP_ARTIFACT_DIR");
        if (!dir) continue;
        const QImage picture = form.grab().toImage();
        QImage sheet(picture.width() + 240, std::max(picture.height(), 240), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.drawImage(0, 0, picture);
        std::vector<gePoint2> pts;
        Last()->GetContour()->ForEachPolygonPoint(
            [](const gePoint3& q, int, const vdSpan&, int, void* ctx) {
                static_cast<std::vector<gePoint2>*>(ctx)->push_back({q.x, q.y});
                return true;
            },
            &pts, false, 0.01);
        const geBox2 box = Last()->GetBoundingBox();
        const double s = 200 / std::max(box.XLength(), box.YLength());
        QPolygonF poly;
        for (const gePoint2& q : pts)
            poly << QPointF(picture.width() + 20 + (q.x - box.MinX) * s, 220 - (q.y - box.MinY) * s);
        p.setPen(QPen(Qt::black, 2));
        p.drawPolygon(poly);
        p.end();
        QDir().mkpath(dir);
        EXPECT_TRUE(sheet.save(QString(dir) + "/shape-form-" + names[i] + ".png"));
    }
}

}  // namespace unity_uiShapeFormsTest
