// The text creation form offscreen, by control id, over the real document and
// design view: typing, the entry tool's click placing the text, the automatic
// form following the selection, the font kind radios, the long-text dialog,
// the face list's previews, and a picture of the form with its faces.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "../core/tests/uiLayerTestSupport.h"
#include "CCalcEdit.h"
#include "mcMaterialBlock.h"
#include "txtBlock.h"
#include "uiDesignViewTestSupport.h"
#include "uiFontPreviewCombo.h"
#include "uiFormTestControls.h"
#include "uiLargeEditDialog.h"
#include "uiTextAutoLayoutForm.h"
#include "vcDesignView.h"
#include "vcTxtKernTool.h"
#include "vcViewShell.h"
#include "vcViewTools.h"
#include "vcViewWindow.h"
#include "tpTestRun.h"

namespace unity_uiTextFormTest {

using namespace uiFormTestControls;

namespace {

// Runs the form against a real document and view. Typed keys and clicks reach the model through
// the widgets, and clicks in the view reach it through the entry tool.
class TextFormTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        uiTextAutoLayoutFormModel::ResetSharedForTests();
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        // A document whose tools are the real ones, the entry tool among them.
        doc.reset();
        vcRegisterViewTools();
        vcRegisterTextTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        vcSetViewShell(&shell);
        uiTestView::Show(*doc, view);
    }
    void TearDown() override {
        // The test's form is a local and is already gone when this runs, so the shell's pointer to
        // its model must be cleared before anything else is taken down.
        shell.currentForm = nullptr;
        uiTestView::Hide(*doc, view);
        vcSetViewShell(nullptr);
        uiTextAutoLayoutFormModel::ResetSharedForTests();
        LayerDocumentTest::TearDown();
    }
    // The form as the drawing toolbox would hold it.
    std::unique_ptr<uiTextAutoLayoutForm> Open(bool automatic) {
        auto form = std::make_unique<uiTextAutoLayoutForm>(automatic);
        // Points into the form's own model, so it is good only while the returned form lives. It
        // is set before OnInitDialog so that the shell already knows the form while its tool is
        // being activated.
        shell.currentForm = &form->Model();
        form->OnInitDialog();
        return form;
    }
    void ClickView(vcPixel at) { uiTestView::Click(view, at); }
    int Texts() {
        int n = 0;
        // The cast result counts as 0 or 1, so objects of other types on the active layer add
        // nothing.
        Layers().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) { n += dynamic_cast<txtBlock*>(o) != nullptr; });
        return n;
    }
    vcRecordingViewShell shell;
    vcRecordingWindow window;
    // Takes the address of the window above it, so the two must stay in this order.
    vcDesignView view{&window};
};

}  // namespace

TEST_F(TextFormTest, TheEntryToolsClickPlacesTheTypedTextAndShowsTheAnchor) {
    auto form = Open(false);
    EXPECT_TRUE(doc->IsToolActive("vcTxtEntryTool"));
    auto* apply = Control<QPushButton>(*form, uiTextAutoLayoutForm::kApply);
    // Nothing has been typed yet, and an empty text cannot be applied.
    EXPECT_FALSE(apply->isEnabled());
    // Each radio set is exclusive on its own.
    EXPECT_TRUE(Control<QRadioButton>(*form, uiTextAutoLayoutForm::kTrueTypeRadio)->isChecked());
    // Checked at the same time as the font kind radio above, which would fail if both sets shared
    // one group.
    EXPECT_TRUE(Control<QRadioButton>(*form, uiTextAutoLayoutForm::kJustifyRadios[0])->isChecked());
    QTest::keyClicks(Control<QPlainTextEdit>(*form, uiTextAutoLayoutForm::kTextEdit), "Sign");
    EXPECT_EQ(form->Model().text, "Sign");
    EXPECT_TRUE(apply->isEnabled());
    // The text is still there, so it is the zero height alone that disables the button.
    Type(*form, uiTextAutoLayoutForm::kHeight, "0");
    EXPECT_FALSE(apply->isEnabled());
    Type(*form, uiTextAutoLayoutForm::kHeight, "8");
    EXPECT_DOUBLE_EQ(form->Model().settings.height, 8);
    // A face is chosen even though the default one is not installed here.
    EXPECT_GE(Control<uiFontPreviewCombo>(*form, uiTextAutoLayoutForm::kFaceList)->currentIndex(), 0);
    // isHidden reads the widget's own hide flag, so it tells the lists apart although the form is
    // never shown.
    EXPECT_TRUE(Control<QComboBox>(*form, uiTextAutoLayoutForm::kSingleLineList)->isHidden());

    const vcPixel at{120, 200};
    // The expected anchor is worked out from the clicked pixel before the click, so the test needs
    // no fixed origin or scale.
    const gePoint2 world = view.ScreenToWorld(at);
    const int undo = doc->GetUndoManager()->GetUndoCount();
    ClickView(at);
    EXPECT_EQ(Texts(), 1);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo + 1);
    EXPECT_DOUBLE_EQ(GetEditDouble(Control<QLineEdit>(*form, uiTextAutoLayoutForm::kAnchorX)), world.x);
    EXPECT_DOUBLE_EQ(GetEditDouble(Control<QLineEdit>(*form, uiTextAutoLayoutForm::kAnchorY)), world.y);
    // Placing the text leaves it in the field, so a further click could place it again.
    EXPECT_EQ(Control<QPlainTextEdit>(*form, uiTextAutoLayoutForm::kTextEdit)->toPlainText(), "Sign");
}

TEST_F(TextFormTest, TheAutomaticFormShowsTheSelectionsBoxAndStoresItsRadios) {
    vcCadContour* square = AddSquare(Layers().GetActiveLayer(), 10);
    auto form = Open(true);
    // Selected after the form is open, so the values below arrive by the form following the
    // selection and not from its initialisation.
    doc->GetSelection()->Add(square, true, false);
    EXPECT_DOUBLE_EQ(GetEditDouble(Control<QLineEdit>(*form, uiTextAutoLayoutForm::kWidth)), 5);
    EXPECT_DOUBLE_EQ(GetEditDouble(Control<QLineEdit>(*form, uiTextAutoLayoutForm::kHeight)), 5);
    EXPECT_EQ(Control<QLabel>(*form, uiTextAutoLayoutForm::kWidthUnits)->text(),
              Control<QLabel>(*form, uiTextAutoLayoutForm::kHeightUnits)->text());
    struct Case {
        int radio;
        int justification;
    };
    // The stored value does not follow the order of the control ids: 1022 stores 2 and 1023 stores
    // 1. Each radio therefore needs its own pair.
    for (const Case c : {Case{1021, 0}, Case{1022, 2}, Case{1023, 1}}) {
        QTest::mouseClick(Control<QRadioButton>(*form, c.radio), Qt::LeftButton);
        EXPECT_EQ(form->Model().settings.justification, c.justification) << c.radio;
    }
    QTest::mouseClick(Control<QRadioButton>(*form, 1006), Qt::LeftButton);
    EXPECT_EQ(form->Model().settings.marginSpacing, 2);
    Type(*form, uiTextAutoLayoutForm::kWidth, "20");
    EXPECT_DOUBLE_EQ(form->Model().GetTextBox().XLength(), 20);
    // A typed width grows the box about its centre. The square spans x 10 to 15, so a width of 20
    // gives 2.5 to 22.5 and the centre stays at 12.5; growing from the left edge would have moved
    // it to 20.
    EXPECT_DOUBLE_EQ(form->Model().GetTextBox().Centre().x, 12.5);
}

TEST_F(TextFormTest, TheFontKindRadiosSwapTheListsAndStyleBoxes) {
    auto form = Open(false);
    auto* singleLine = Control<QRadioButton>(*form, uiTextAutoLayoutForm::kSingleLineRadio);
    QTest::mouseClick(singleLine, Qt::LeftButton);
    EXPECT_FALSE(form->Model().settings.useTrueType);
    EXPECT_TRUE(Control<QComboBox>(*form, uiTextAutoLayoutForm::kFaceList)->isHidden());
    EXPECT_FALSE(Control<QComboBox>(*form, uiTextAutoLayoutForm::kSingleLineList)->isHidden());
    // The style boxes belong to TrueType fonts, so they are disabled while a single-line font is
    // chosen.
    EXPECT_FALSE(Control<QCheckBox>(*form, uiTextAutoLayoutForm::kBold)->isEnabled());
    QTest::mouseClick(Control<QRadioButton>(*form, uiTextAutoLayoutForm::kTrueTypeRadio), Qt::LeftButton);
    EXPECT_TRUE(form->Model().settings.useTrueType);
    EXPECT_TRUE(Control<QCheckBox>(*form, uiTextAutoLayoutForm::kBold)->isEnabled());
    // Clicked after the return to TrueType, since a disabled box ignores the mouse.
    QTest::mouseClick(Control<QCheckBox>(*form, uiTextAutoLayoutForm::kItalic), Qt::LeftButton);
    EXPECT_TRUE(form->Model().settings.italic);
}

TEST_F(TextFormTest, TheLargeEditDialogReplacesTheTextKeepingLineBreaks) {
    auto form = Open(false);
    form->Model().text = "One";
    // Copies the model into the controls; the dialog below is expected to open with this text.
    form->UpdateData(false);
    // The button's click does not return until the modal dialog closes, so this is queued first
    // and runs inside the dialog's own event loop. Without the accept the test would wait there
    // for ever.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<uiLargeEditDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Edit()->toPlainText(), "One");
        dialog->Edit()->setPlainText("Two\nlines");
        dialog->accept();
    });
    QTest::mouseClick(Control<QPushButton>(*form, uiTextAutoLayoutForm::kLargeEditButton), Qt::LeftButton);
    // The model keeps line breaks as CR LF while the edit control uses a bare LF, so the same text
    // is checked in both forms.
    EXPECT_EQ(form->Model().text, "Two\r\nlines");
    EXPECT_EQ(Control<QPlainTextEdit>(*form, uiTextAutoLayoutForm::kTextEdit)->toPlainText(), "Two\nlines");
}

TEST(FontPreviewCombo, ListsFacesWithPreviewsSizedByTheirFont) {
    uiFontPreviewCombo combo;
    combo.SetPreviewHeight(25, false);
    combo.Fill({"DejaVu Sans", "@Vertical Face", "DejaVu Serif"});
    // The face starting with @ is a vertical one and is left out by default, so three names give
    // two entries. Turning vertical faces on below brings it back without another Fill.
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), 0);
    const QFontMetrics metrics(combo.PreviewFont("DejaVu Serif"));
    EXPECT_EQ(combo.PreviewFont("DejaVu Serif").pixelSize(), 25);
    // A row is the line height of the face's own preview font plus 4. Measuring with that same
    // font keeps the check independent of which fonts are installed.
    EXPECT_EQ(combo.MeasureItem("DejaVu Serif"), metrics.height() + 4);
    // A lower bound, because another listed face may have a wider sample.
    EXPECT_GE(combo.WidestSample(), metrics.horizontalAdvance(uiFontPreviewCombo::kSample));
    combo.SetListVerticalFaces(true);
    combo.SetPreviewHeight(16, true);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.PreviewFont("DejaVu Sans").pixelSize(), 16);
}

// The simple form with its face list open, each face showing its sample.
class ScreenshotTextForm : public TextFormTest {};

TEST_F(ScreenshotTextForm, TextFormWithFacePreviews) {
    // Tests whether the variable is set at all; its value does not matter.
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    auto form = Open(false);
    QTest::keyClicks(Control<QPlainTextEdit>(*form, uiTextAutoLayoutForm::kTextEdit), "Sign");
    form->show();
    auto* faces = Control<uiFontPreviewCombo>(*form, uiTextAutoLayoutForm::kFaceList);
    faces->showPopup();
    // Lets the form and the opened list be laid out and painted before they are grabbed.
    QApplication::processEvents();
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(form->grab().save(folder + "/text-form.png"));
    // The open list is a window of its own and is not part of the form's picture, so it is saved
    // separately.
    EXPECT_TRUE(faces->view()->grab().save(folder + "/text-form-faces.png"));
    faces->hidePopup();
}

}  // namespace unity_uiTextFormTest
