// The wrap text dialog offscreen, by control id, over a real document: the
// selection decides what is enabled, the keep-size radios the fraction group,
// the scale slider reaches the model and comes back to 25 on a new selection,
// an empty distance refuses Apply, and Apply wraps the text.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "../../../text/tests/txtTestFont.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "txtBlock.h"
#include "tpFormLayoutCheck.h"
#include "uiFormTestControls.h"
#include "uiWrapTextDialog.h"
#include "vcSelectTool.h"

namespace unity_uiWrapTextDialogTest {

namespace {

using namespace uiWrapTextId;
using uiFormTestControls::Control;

class WrapTextDialogTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        vcWrapTextModel::ResetProcessValues();
        doc.reset();
        vcRegisterSelectTool();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
    }
    void TearDown() override {
        vcWrapTextModel::ResetProcessValues();
        LayerDocumentTest::TearDown();
    }
    txtBlock* AddText(const char* text) {
        static txtTestFont font;  // outlives the documents' blocks
        auto* block = new txtBlock(text, font, 10, 10, {1, 0}, false);
        Layers().GetActiveLayer()->AddObject(block, true);
        return block;
    }
    vcCadContour* AddLine() {
        auto c = std::make_unique<vdContour>(-1, 0.001);
        c->AppendLine(gePoint2{0, 0}, gePoint2{80, 0});
        auto* object = new vcCadContour(std::move(c));
        Layers().GetActiveLayer()->AddObject(object, true);
        return object;
    }
    void Select(std::initializer_list<vcCadObject*> objects) {
        doc->GetSelection()->Clear();
        for (vcCadObject* o : objects) doc->GetSelection()->Add(o, true, false);
    }
    static bool Enabled(QWidget& form, int id) { return Control<QWidget>(form, id)->isEnabled(); }
};

}  // namespace

TEST_F(WrapTextDialogTest, TheSelectionDecidesWhatIsEnabledAndApplyWrapsTheText) {
    txtBlock* one = AddText("Sign");
    txtBlock* two = AddText("Two\nlines");
    vcCadContour* line = AddLine();
    uiWrapTextDialog dialog;
    dialog.OnInitDialog();
    EXPECT_FALSE(Enabled(dialog, kApply));
    EXPECT_FALSE(Enabled(dialog, kScaleSlider));
    EXPECT_TRUE(Enabled(dialog, kAlignOn));
    EXPECT_TRUE(Enabled(dialog, kHint));
    EXPECT_EQ(Control<QSlider>(dialog, kScaleSlider)->value(), 25);

    Select({two, line});
    EXPECT_FALSE(Enabled(dialog, kApply));
    Select({one, line});
    EXPECT_TRUE(Enabled(dialog, kApply));
    EXPECT_TRUE(Enabled(dialog, kScaleSlider));
    EXPECT_FALSE(Enabled(dialog, kFractionSlider));  // keep size is on

    Control<QRadioButton>(dialog, kKeepSizeOff)->click();
    EXPECT_TRUE(Enabled(dialog, kFractionSlider));
    Control<QSlider>(dialog, kFractionSlider)->setValue(60);
    EXPECT_EQ(Control<QLabel>(dialog, kFractionLabel)->text(), "60%");

    Control<QSlider>(dialog, kScaleSlider)->setValue(100);
    EXPECT_DOUBLE_EQ(dialog.Model().scale, 3.0);

    // No distance: Apply refused until one is typed.
    Control<QLineEdit>(dialog, kDistance)->clear();
    EXPECT_FALSE(Enabled(dialog, kApply));
    uiFormTestControls::Type(dialog, kDistance, "1.5");
    EXPECT_TRUE(Enabled(dialog, kApply));

    QTest::mouseClick(Control<QPushButton>(dialog, kApply), Qt::LeftButton);
    EXPECT_TRUE(one->IsOnCurve());
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
    EXPECT_FALSE(vcWrapTextModel::KeepSize());

    // A new selection puts the scale back at 1.0.
    Select({line, one});
    EXPECT_EQ(Control<QSlider>(dialog, kScaleSlider)->value(), 25);
}

// The hint ran past the form's edge on one line.
TEST_F(WrapTextDialogTest, ShowsItsWholeTextsWithoutOverlaps) {
    uiWrapTextDialog dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(tpFormLayoutCheck::Faults(dialog), std::vector<std::string>{});
}

}  // namespace unity_uiWrapTextDialogTest
