// The inlay chooser on a real main frame, offscreen, driven by control id:
// command 33239, its inlay pocket button with and without Ctrl, job setup first
// without material, and Close. A screenshot of the chooser runs under xvfb-run.
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiInlayForm.h"
#include "uiJobFormControls.h"
#include "uiPocketMachineForm.h"
#include "uiProfileMachineForm.h"
#include "uiToolpathFormWindowTest.h"

namespace unity_uiInlayFormTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;

// Both overrides these tests use, the keyboard modifiers and the job setup hook, are set through
// free functions, so they live outside the fixture and would carry over into the next test.
class InlayFormWindowTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    void TearDown() override {
        // This runs after a failed ASSERT too, so a Ctrl left on halfway through a test is still
        // released. The hooks in the tests capture a local int by reference; clearing them before
        // the base teardown means nothing in it can write to a variable that is gone.
        uiSetKeyboardModifiers(Qt::NoModifier);
        apSetJobSetupFirstHook({});
        FormWindowTest::TearDown();
    }
    // Returns null when the current form is of another class or there is none, so callers assert
    // on it before use. Events are pumped first, so a form that is shown from the event queue is
    // there to be found.
    uiInlayForm* RunCommand() {
        uiGetCommandRouter().Execute(uiInlayForm::kCommand);
        Pump();
        return qobject_cast<uiInlayForm*>(CurrentForm());
    }
};

}  // namespace

TEST_F(InlayFormWindowTest, TheInlayPocketButtonOpensTheInlayPocketStyledUnlessCtrlIsHeld) {
    OpenDocument();
    // The chooser is opened again in each pass, because the click replaces it with the pocket
    // form.
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "Ctrl" : "plain");
        uiInlayForm* chooser = RunCommand();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption,
                  QString::fromStdString(rsGetString(uiInlayForm::kCaptionId)));
        // Set after the chooser is open, so Ctrl is held for the button click and not for the
        // command that opened the chooser.
        uiSetKeyboardModifiers(ctrl ? Qt::ControlModifier : Qt::NoModifier);
        Control<QPushButton>(chooser, uiInlayForm::kInlayPocketButton)->click();
        Pump();
        auto* pocket = qobject_cast<uiPocketMachineForm*>(CurrentForm());
        ASSERT_NE(pocket, nullptr);
        // Inlay mode is expected in both passes; Ctrl changes nothing but the styling, InTaskPanel
        // being true when plain and false with Ctrl.
        EXPECT_TRUE(pocket->PocketModel().InlayMode());
        EXPECT_EQ(pocket->InTaskPanel(), !ctrl);
        EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, QString::fromStdString(rsGetString(691)));
        uiSetKeyboardModifiers(Qt::NoModifier);
    }
}

TEST_F(InlayFormWindowTest, WithoutMaterialTheInlayPocketWaitsForJobSetupAndCloseLeavesTheToolbox) {
    OpenDocument();
    uiInlayForm* chooser = RunCommand();
    ASSERT_NE(chooser, nullptr);
    int pending = 0;
    // The hook stands in for the job setup form and records the command id it is given. pending
    // starts at 0, so 0 means that it was not called.
    apSetJobSetupFirstHook([&](int command, bool) { pending = command; });
    // The material goes after the chooser has opened, so it is the button click, not the chooser's
    // command, that meets the missing block.
    ResetAppMaterialBlock();
    Control<QPushButton>(chooser, uiInlayForm::kInlayPocketButton)->click();
    Pump();
    // The id handed over is the pocket form's, not the chooser's, so job setup knows which form
    // was asked for.
    EXPECT_EQ(pending, uiPocketMachineForm::kCommand);
    EXPECT_EQ(qobject_cast<uiPocketMachineForm*>(CurrentForm()), nullptr);
    // Control 2 is Close. Using the old pointer relies on the refused click having left the
    // chooser in place.
    Control<QPushButton>(chooser, 2)->click();
    Pump();
    EXPECT_EQ(qobject_cast<uiInlayForm*>(CurrentForm()), nullptr);
}

TEST_F(InlayFormWindowTest, TheProfileButtonsOpenTheProfileFormInTheirInlayModeAndNothingWithoutMaterial) {
    OpenDocument();
    const struct {
        int button, mode;
    } cases[] = {{1835, PROFILE_MALE_INLAY}, {1026, PROFILE_STEPPED_MALE_INLAY}, {1839, PROFILE_FEMALE_INLAY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        uiInlayForm* chooser = RunCommand();
        ASSERT_NE(chooser, nullptr);
        Control<QPushButton>(chooser, c.button)->click();
        Pump();
        auto* profile = qobject_cast<uiProfileMachineForm*>(CurrentForm());
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->ProfileModel().Mode(), c.mode);
        // The caption id comes from the form itself, so this checks that the toolbox and the form
        // agree; which id belongs to which mode is fixed in uiProfileMachineFormTest.cpp.
        EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption,
                  QString::fromStdString(rsGetString(static_cast<unsigned>(profile->GetCaptionId()))));
    }
    // Without material the profile buttons do nothing (no detour through job setup).
    int pending = 0;
    apSetJobSetupFirstHook([&](int command, bool) { pending = command; });
    // Opened while there is still material, for the same reason as in the pocket test: the click
    // alone is to meet the missing block.
    uiInlayForm* chooser = RunCommand();
    ASSERT_NE(chooser, nullptr);
    ResetAppMaterialBlock();
    Control<QPushButton>(chooser, 1835)->click();
    Pump();
    // Compared with the pointer itself, so a second chooser opened in place of the first would
    // fail.
    EXPECT_EQ(qobject_cast<uiInlayForm*>(CurrentForm()), chooser);
    EXPECT_EQ(pending, 0);
}

// "Inlay Profile (Flat)" stood under "Male part" and opened the female inlay
// profile; the female part is the inlay pocket and the profile inside the
// vectors. Each button stands under the heading of the part it cuts, and its
// caption names that part.
TEST_F(InlayFormWindowTest, EachButtonStandsUnderThePartItCuts) {
    OpenDocument();
    uiInlayForm* chooser = RunCommand();
    ASSERT_NE(chooser, nullptr);
    const struct {
        int button;
        const char* heading;
        const char* text;
    } cases[] = {{1835, "Male part", "Male Inlay Profile"},
                 {1026, "Male part", "Stepped Male Inlay Profile"},
                 {uiInlayForm::kInlayPocketButton, "Female part", "Inlay Pocket"},
                 {1839, "Female part", "Female Inlay Profile"}};
    auto* male = Control<QLabel>(chooser, uiInlayForm::kMaleHeading);
    auto* female = Control<QLabel>(chooser, uiInlayForm::kFemaleHeading);
    // The search below dereferences both headings, so a missing one has to end the test here.
    ASSERT_TRUE(male && female);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = Control<QPushButton>(chooser, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), c.text);
        // The nearest heading above the button.
        const int y = button->geometry().top();
        // A heading counts when its bottom edge is above the button's top; of two that count, the
        // lower one wins. With headings 20 high at tops 10 and 100, a button at 50 finds the
        // first, one at 150 finds the second. The positions are relative to the parent widget, so
        // the headings and buttons must share one parent for this to hold.
        QLabel* above = nullptr;
        for (QLabel* heading : {male, female})
            if (heading->geometry().bottom() < y && (!above || heading->geometry().top() > above->geometry().top()))
                above = heading;
        // Still null when the button stands above both headings.
        ASSERT_NE(above, nullptr);
        EXPECT_EQ(above->text().toStdString(), c.heading);
    }
}

// The callback is empty because the chooser's picture needs no tool or values filled in.
TEST(Screenshot, InlayForm) {
    uiToolpathFormWindowTest::SaveFormScreenshot(uiInlayForm::kCommand, "inlay-form.png", {1000, 900},
                                                 [](QWidget*) {});
}

}  // namespace unity_uiInlayFormTest
