// Typed values that give none, across the drawing forms: whether the form's own
// button or a click in the design view would use them, nothing is made or
// changed and a message names the field; an expression counts as its value.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

#include "../../../design/tests/vcDistortTestSupport.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "uiDesignViewTestSupport.h"
#include "uiFormTestControls.h"
#include "uiOffsetForm.h"
#include "uiShapeForms.h"
#include "uiTransformForms.h"
#include "vcCadContour.h"
#include "vcViewShell.h"
#include "vcViewTools.h"
#include "vcViewWindow.h"

namespace unity_uiFieldValuesTest {

using namespace uiFormTestControls;

namespace {

constexpr int kViewClick = 0;  // the action: a click in the design view, else a button id

// The base class's document is dropped and a new one made after the view tools are registered, so
// that the tools are in place when it is created. TearDown detaches the view and clears the shell
// before the base class cleans up, because the view and the shell belong to this fixture.
class FieldValuesTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        // Makes the typed circle size a radius, which the expected width of 20 for "2*5" relies
        // on. The flag is shared between forms, so TearDown puts it back as well.
        CCircleFormModel::UseDiameter() = false;
        vcResetTransformFormValues();
        doc.reset();
        vcRegisterViewTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        vcSetViewShell(&shell);
        uiTestView::Show(*doc, view);
        rect = new vcCadContour(vcTest::Rectangle(0, 0, 10, 4));
        Layers().GetActiveLayer()->AddObject(rect, true);
    }
    void TearDown() override {
        shell.currentForm = nullptr;
        uiTestView::Hide(*doc, view);
        vcSetViewShell(nullptr);
        vcResetTransformFormValues();
        CCircleFormModel::UseDiameter() = false;
        LayerDocumentTest::TearDown();
    }
    int Objects() { return Layers().GetActiveLayer()->GetObjects().GetCount(); }
    vcCadObject* Last() { return Layers().GetActiveLayer()->GetObjects().GetTail(); }

    vcRecordingViewShell shell;
    // Declared before the view, which holds its address: members are built in this order and
    // destroyed in reverse, so the window outlives the view.
    vcRecordingWindow window;
    vcDesignView view{&window};
    vcCadContour* rect = nullptr;
};

}  // namespace

// The cases run in order on one document and nothing is undone between them, so the accepted
// circle is still there for the later ones. Counts and the rectangle's box are therefore compared
// with values taken just before typing, not with fixed numbers. The accepted move comes last
// because it shifts the rectangle.
TEST_F(FieldValuesTest, AValueThatGivesNoneIsRefusedBeforeItShapesAnything) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<uiDrawingPanelDialog>()> open;
        bool selectRectangle;
        int field;
        const char* typed;
        int action;
        const char* message;  // empty: accepted
        double accepted;      // then: what `measure` reads
    };
    // The newest object's width (shapes), the rectangle's left side (move).
    const auto newestWidth = [this] { return Last()->GetBoundingBox().XLength(); };
    const auto left = [this] { return rect->GetBoundingBox().MinX; };
    const auto circle = [] { return std::make_unique<CCircleForm>(); };
    const auto move = [] { return std::make_unique<MoveForm>(); };
    const std::pair<Case, std::function<double()>> cases[] = {
        {{"circle", circle, false, 1008, "abc", kViewClick, "R: \"abc\" is not a number.", 0}, newestWidth},
        {{"circle", circle, false, 1008, "-4", kViewClick, "R: the value must not be negative (-4).", 0}, newestWidth},
        {{"circle", circle, false, 1008, "2*5", kViewClick, "", 20}, newestWidth},
        {{"ellipse", [] { return std::make_unique<RectangleEllipseForm>(false); }, false, 1096, "1+", kViewClick,
          "Width: \"1+\" is not a number.", 0},
         newestWidth},
        {{"offset", [] { return std::make_unique<COffsetForm>(); }, true, 1014, "abc", 1,
          "Distance: \"abc\" is not a number.", 0},
         newestWidth},
        {{"move", move, true, 1096, "abc", 1, "X: \"abc\" is not a number.", 0}, left},
        {{"move", move, true, 1096, "2*5", 1, "", 5}, left},  // its centre (the default anchor) to X 10
    };
    for (const auto& [c, measure] : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.typed);
        doc->GetSelection()->Clear();
        // Selected before the form is opened, so the form finds the rectangle when it initialises.
        if (c.selectRectangle) doc->GetSelection()->Add(rect, true, false);
        std::unique_ptr<uiDrawingPanelDialog> form = c.open();
        shell.currentForm = form->GetDrawingModel();
        form->OnInitDialog();
        // Cleared after the form has opened, so that only messages caused by the typed value and
        // the action are counted.
        appShell.ClearRecords();
        const geBox2 before = rect->GetBoundingBox();
        const int objects = Objects(), undo = UndoCount();
        Type(*form, c.field, c.typed);
        // At 4 pixels a unit, pixel 300 lies 75 units across, well clear of the rectangle, which
        // ends at 10.
        if (c.action == kViewClick) uiTestView::Click(view, {300, 60});
        else QTest::mouseClick(Control<QAbstractButton>(*form, c.action), Qt::LeftButton);
        if (*c.message) {
            const auto messages = appShell.Messages();
            EXPECT_EQ(messages.size(), 1u);
            // EXPECT_EQ does not stop the test, so the list is checked again before its first
            // entry is read.
            if (!messages.empty()) {
                EXPECT_EQ(messages[0].text, c.message);
            }
            EXPECT_EQ(Objects(), objects);
            EXPECT_EQ(UndoCount(), undo);
            EXPECT_EQ(rect->GetBoundingBox(), before);
            // The refused text stays in the field as typed, neither cleared nor replaced by an
            // earlier value.
            EXPECT_EQ(Control<QLineEdit>(*form, c.field)->text(), QString(c.typed));
        } else {
            EXPECT_TRUE(appShell.Messages().empty());
            EXPECT_EQ(UndoCount(), undo + 1);
            EXPECT_NEAR(measure(), c.accepted, 1e-9);
        }
        // The form is destroyed at the end of this pass, so the shell must let go of its model
        // first.
        shell.currentForm = nullptr;
    }
}

}  // namespace unity_uiFieldValuesTest
