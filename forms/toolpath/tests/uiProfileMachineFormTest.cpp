// The profile form, its pages, the pass depth dialog and the tabs form on a real
// main frame and document, offscreen, driven by control id; a screenshot of the
// form runs under xvfb-run.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../design/tests/vcDesignTestSupport.h"
#include "../core/tests/uiDrillFormTestSupport.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "dcDocumentShell.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "rsStringTable.h"
#include "tpFormLayoutCheck.h"
#include "tpTestSupport.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDrillForm.h"
#include "uiPassDepthDialog.h"
#include "uiProfileMachineForm.h"
#include "uiProfileOptionPages.h"
#include "uiTabForm.h"
#include "uiToolpathDialogData.h"
#include <QRadioButton>
#include <QTabWidget>
#include "uiGeometrySelectorDialog.h"
#include "uiGeometrySelectorModel.h"
#include "uiJobFormControls.h"
#include "uiQtAppShell.h"
#include "uiToolpathFormCommon.h"
#include "uiToolpathFormWindowTest.h"
#include "uiToolpathForms.h"
#include "utCommonControls.h"
#include "utDataFolders.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcHandleEditTool.h"
#include "vcGeometryFilter.h"

namespace unity_uiProfileMachineFormTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;
using uiToolpathFormWindowTest::Type;

// The second argument is the stepdown of 3 that the pass test counts on.
std::unique_ptr<mcTool> Cutter() { return uiDrillFormTestSupport::Cutter(6, 3); }

// The profile form and the tabs form take each other's place in the toolbox during these tests, so
// the helpers look up the current form on each call instead of keeping a pointer to it.
class ProfileFormWindowTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    // Null while the tabs form, or no form, is the current one; the tests use that to tell which
    // of the two is showing.
    uiProfileMachineForm* ProfileForm() const {
        return qobject_cast<uiProfileMachineForm*>(frame->ToolpathToolbox()->GetCurrentForm());
    }
    uiTabForm* TabForm() const { return qobject_cast<uiTabForm*>(frame->ToolpathToolbox()->GetCurrentForm()); }
    uiProfileMachineForm* RunProfileCommand() {
        uiGetCommandRouter().Execute(32896);
        Pump();
        return ProfileForm();
    }
    // Pages are found by template id because their tab index depends on the mode: page 381 is at
    // index 2 in mode zero but at index 1 in the stepped male inlay, which has no page 382.
    static uiProfileOptionPage* Page(uiProfileMachineForm* form, int templateId) {
        return form->Pages()->PageByTemplate(templateId);
    }
};

}  // namespace

TEST_F(ProfileFormWindowTest, TheCommandShowsModeZeroWithAllPagesAndTheInlayModesFewer) {
    OpenDocument();
    uiProfileMachineForm* form = RunProfileCommand();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, QString::fromStdString(rsGetString(348)));
    EXPECT_EQ(Control<QLineEdit>(form, 1047)->text(), QString("Profile 1"));
    // The vectors are compared element by element, so the order of the tabs is checked as well as
    // which pages there are.
    EXPECT_EQ(form->Pages()->TemplateIds(), (std::vector<int>{379, 382, 381, 626, 380}));
    EXPECT_EQ(form->Pages()->tabText(0), QString::fromStdString(rsGetString(436)));
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());  // no tool
    EXPECT_EQ(form->LitPicture(), 296);                    // outside, climb
    // Only the cut direction changes here, the side stays outside, and the lit picture moves from
    // 296 to 295.
    Click(form, 1195);
    EXPECT_EQ(form->LitPicture(), 295);
    EXPECT_FALSE(Control<QWidget>(form, 1000)->isVisible());

    struct Case {
        int mode;
        std::vector<int> pages;
        int caption;
    };
    // Page 380, the corners, is missing from the three inlay modes; the stepped male inlay also
    // goes without the leads on page 382.
    const Case cases[] = {{PROFILE_MALE_INLAY, {379, 382, 381, 626}, 688},
                          {PROFILE_STEPPED_MALE_INLAY, {379, 381, 626}, 698},
                          {PROFILE_FEMALE_INLAY, {379, 382, 381, 626}, 689}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The command opens mode zero, so the inlay forms are built here with their mode.
        // Ownership moves into ShowProfileForm, which is why the form is looked up again
        // afterwards.
        ASSERT_TRUE(ShowProfileForm(std::make_unique<uiProfileMachineForm>(nullptr, c.mode, true)));
        Pump();
        uiProfileMachineForm* inlay = ProfileForm();
        ASSERT_NE(inlay, nullptr);
        EXPECT_EQ(inlay->Pages()->TemplateIds(), c.pages);
        EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption,
                  QString::fromStdString(rsGetString(static_cast<unsigned>(c.caption))));
        EXPECT_FALSE(Control<QWidget>(inlay, 1001)->isVisible());
        // 1005 shows in the stepped mode alone, while 1001 is hidden in each of the three.
        EXPECT_EQ(Control<QWidget>(inlay, 1005)->isVisible(), c.mode == PROFILE_STEPPED_MALE_INLAY);
    }
}

// Nothing on the form or its option pages lies over another control or clips its text,
// with a tool chosen (its name shown) and without.
TEST_F(ProfileFormWindowTest, NoControlOverlapsAnotherOrClipsItsText) {
    OpenDocument();
    uiProfileMachineForm* form = RunProfileCommand();
    ASSERT_NE(form, nullptr);
    // The run without a tool has to come first, since the tool set in the second pass is not taken
    // away again.
    for (bool withTool : {false, true}) {
        SCOPED_TRACE(withTool);
        if (withTool) {
            form->ProfileModel().tool = Cutter();
            form->DoDataExchange(false);
            form->RefreshAll();
            Pump();
        }
        // The side and direction picture is painted by the form, not a control.
        std::vector<tpFormLayoutCheck::Drawn> pictures;
        // The picture may be stored at a higher pixel density, so its size is taken in device
        // independent units: 200 pixels at a ratio of 2 cover 100 units on the form. Hidden
        // pictures are left out, as they cover nothing.
        for (int id = 293; id <= 298; ++id)
            if (const utTaskPanelDlg::Image* image = form->FindImage(id); image && image->visible)
                pictures.push_back({"picture " + std::to_string(id),
                                    QRect(image->rect.topLeft(), image->picture.deviceIndependentSize().toSize())});
        // One side and one direction are in force at a time, so exactly one picture is lit.
        EXPECT_EQ(pictures.size(), 1u);
        // Comparing with an empty list makes a failure print the faults found, not just their
        // number.
        EXPECT_EQ(tpFormLayoutCheck::Faults(*form, pictures), std::vector<std::string>{});
        for (int i = 0; i < form->Pages()->count(); ++i)
            EXPECT_EQ(tpFormLayoutCheck::Faults(*form->Pages()->widget(i)), std::vector<std::string>{}) << i;
    }
}

TEST_F(ProfileFormWindowTest, LeadInTurnsASpiralRampZigZagAndSharpeningLocksTheTabs) {
    OpenDocument();
    uiProfileMachineForm* form = RunProfileCommand();
    ASSERT_NE(form, nullptr);
    form->ProfileModel().tool = Cutter();
    // A spiral ramp is set up while lead-in is still off, the one state in which the change below
    // can be seen.
    form->ProfileModel().rampData.DoRamping = true;
    form->ProfileModel().rampData.RampType = RAMP_SPIRAL;
    form->DoDataExchange(false);
    form->RefreshAll();
    uiProfileOptionPage* leads = Page(form, 382);
    uiProfileOptionPage* ramps = Page(form, 381);
    ASSERT_TRUE(leads && ramps);
    EXPECT_TRUE(Control<QWidget>(ramps, 1003)->isEnabled());
    // The click alone has to update the model; the test calls no exchange between it and the
    // checks.
    Click(leads, 1356);
    EXPECT_TRUE(form->ProfileModel().leadData.DoLeadIn);
    EXPECT_EQ(form->ProfileModel().rampData.RampType, RAMP_ZIG_ZAG);
    EXPECT_TRUE(Control<QRadioButton>(ramps, 1002)->isChecked());
    // The spiral choice 1003 is locked while lead-in is on, so the pair just resolved cannot be
    // picked again.
    EXPECT_FALSE(Control<QWidget>(ramps, 1003)->isEnabled());

    // A V-bit with sharpening: the tabs check box off, the tabs hidden.
    uiProfileOptionPage* tabs = Page(form, 379);
    uiProfileOptionPage* corners = Page(form, 380);
    ASSERT_TRUE(tabs && corners);
    // Tabs are switched on with the plain cutter first, so that the later change can be put down
    // to sharpening and not to tabs that were never shown.
    Click(tabs, 1000);
    EXPECT_TRUE(form->ProfileModel().record.UseTabs);
    EXPECT_TRUE(vcContourDisplay::AreTabsShown());
    // Sharpening is offered for the V-bit, so the tool changes and the form is refreshed before
    // 1240 is clicked.
    form->ProfileModel().tool = uiDrillFormTestSupport::VBit(90);
    form->RefreshAll();
    ASSERT_TRUE(Control<QWidget>(corners, 1240)->isEnabled());
    Click(corners, 1240);
    EXPECT_FALSE(Control<QWidget>(tabs, 1000)->isEnabled());
    EXPECT_FALSE(vcContourDisplay::AreTabsShown());
    // Sharpening hides the tabs and locks their check box, but the user's choice stays in the
    // record.
    EXPECT_TRUE(form->ProfileModel().record.UseTabs);
}

TEST_F(ProfileFormWindowTest, EditTabsAndCloseComeBackWithTheSameValuesToolModeAndUuid) {
    OpenDocument();
    // The square has to be in the selection: the tab count further down is read from the
    // selection's head.
    AddSquare(20, 20, 40, true);
    ASSERT_TRUE(ShowProfileForm(std::make_unique<uiProfileMachineForm>(nullptr, PROFILE_FEMALE_INLAY, true)));
    Pump();
    uiProfileMachineForm* form = ProfileForm();
    ASSERT_NE(form, nullptr);
    form->ProfileModel().tool = Cutter();
    form->ProfileModel().RecalculatePasses();
    form->DoDataExchange(false);
    form->RefreshAll();
    Type(Control<QLineEdit>(form, 1183), "7");
    Type(Control<QLineEdit>(form, 1133), "0.3");
    // Ctrl keeps the form open after Calculate, so the id of the new toolpath can be read from the
    // same form.
    uiSetKeyboardModifiers(Qt::ControlModifier);
    Click(form, 1);
    Pump();
    ASSERT_EQ(ProfileForm(), form);
    const utUuid id = form->ProfileModel().toolpathId;
    // A nil id here would mean that Calculate made no toolpath, and the comparison after the round
    // trip would prove nothing.
    ASSERT_FALSE(IsNilUuid(id));
    // Kept for its address alone. Finding the same address after the round trip shows that the
    // tool object itself came back, not an equal copy.
    const mcTool* tool = form->ProfileModel().tool.get();

    Click(Page(form, 379), 1000);  // tabs on: the edit button with them
    Click(Page(form, 379), 1235);
    Pump();
    uiTabForm* tabs = TabForm();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, QString::fromStdString(rsGetString(347)));
    Type(Control<QLineEdit>(tabs, 1231), "3");
    Click(tabs, 1223);
    // Placing tabs with 1223 works on the contour itself: the 3 typed into 1231 is the number of
    // tabs it now carries. The cast holds because the square is the one object the test added.
    EXPECT_EQ(static_cast<vcCadContour*>(doc->GetSelection()->GetHead())->CountTabs(), 3);
    Click(tabs, 2);
    Pump();
    // Looked up again after Close, and the earlier form pointer is not used from here on, because
    // the tabs form had taken that form's place.
    uiProfileMachineForm* back = ProfileForm();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ProfileModel().Mode(), PROFILE_FEMALE_INLAY);
    EXPECT_EQ(back->ProfileModel().toolpathId, id);
    EXPECT_EQ(back->ProfileModel().tool.get(), tool);
    // Compared exactly on purpose: a value that lost digits by going through the edit text and
    // back would fail.
    EXPECT_EQ(back->ProfileModel().record.CutDepth, 7.0);
    EXPECT_EQ(back->ProfileModel().record.Allowance, 0.3);
    // This number was typed in the tabs form, so it shows that values also travel from there to
    // the profile form.
    EXPECT_EQ(back->ProfileModel().tabData.NumTabs, 3);
    EXPECT_TRUE(back->ProfileModel().record.UseTabs);
    EXPECT_EQ(Control<QLineEdit>(back, 1183)->text().toDouble(), 7.0);
    // Calculate still replaces the edited toolpath.
    Click(back, 1);
    Pump();
    // A count of 1 with the old id means the toolpath was replaced; had the id been lost on the
    // way, a second one would stand beside it.
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(GetToolpathManager().GetToolpath(0)->GetId(), id);
}

TEST_F(ProfileFormWindowTest, AnotherToolTakingOverLeavesTheTabsForm) {
    // The tool is activated by name further down, so its class is registered before the document
    // opens.
    vcRegisterHandleTools();
    OpenDocument();
    AddSquare(20, 20, 40, true);
    ASSERT_TRUE(ShowTabForm(std::make_unique<uiTabForm>(nullptr)));
    Pump();
    ASSERT_NE(TabForm(), nullptr);
    // Showing the form makes its own tool the active one. That tool being replaced is what the
    // form has to notice.
    ASSERT_NE(doc->GetActiveTool(), nullptr);
    EXPECT_EQ(doc->GetActiveTool()->GetName(), "vcToolpathTabTool");
    doc->SetActiveTool("vcHandleEditTool");
    ASSERT_TRUE(doc->IsToolActive("vcHandleEditTool"));
    // Events are pumped before the check, so the form may leave from the event queue and not
    // within SetActiveTool.
    Pump();
    EXPECT_EQ(TabForm(), nullptr);
    // The form's own Close switches the tool too, and leaves only once.
    ASSERT_TRUE(ShowTabForm(std::make_unique<uiTabForm>(nullptr)));
    Pump();
    ASSERT_NE(TabForm(), nullptr);
    Click(TabForm(), 2);
    Pump();
    EXPECT_EQ(TabForm(), nullptr);
}

TEST_F(ProfileFormWindowTest, ThePassDialogWritesBackOnOkOnly) {
    OpenDocument();
    uiProfileMachineForm* form = RunProfileCommand();
    ASSERT_NE(form, nullptr);
    form->ProfileModel().tool = Cutter();
    // Depth 10 with a stepdown of 3 needs 10 / 3 rounded up, 4 passes, spread evenly at 2.5 each.
    Type(Control<QLineEdit>(form, 1183), "10");
    EXPECT_EQ(Control<QLabel>(form, 2064)->text(), QString("4"));  // stepdown 3 over 10
    // Cancel comes first: it must leave the even passes 2.5, 5, 7.5, 10, and after an OK those
    // would already be replaced.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // The runner takes the place of the dialog's modal loop, which would otherwise wait for a
        // user. It returns 0 in both passes, so the outcome depends on the button clicked. The
        // flag is captured by value because the runner is stored beyond this statement.
        SetPassDepthDialogRunner([ok](uiPassDepthDialog& dialog) {
            Click(&dialog, 1000);  // last pass on
            Type(Control<QLineEdit>(&dialog, 1005), "1");
            Click(&dialog, 2047);
            // Four passes including a last one of 1: the last takes 10 - 1 = 9 as its start, and
            // the other three share those 9 at 3 each, which gives 3, 6, 9, 10.
            Type(Control<QLineEdit>(&dialog, 1060), "4");
            Click(&dialog, 2015);
            // An existing depth keeps Set off.
            Type(Control<QLineEdit>(&dialog, 2036), "6");
            EXPECT_FALSE(Control<QWidget>(&dialog, 2039)->isEnabled());
            Click(&dialog, ok ? 1 : 2);
            return 0;
        });
        Click(form, 1179);
        // After Cancel the edits made in the dialog must be gone, although the same controls were
        // driven as for OK.
        const std::vector<double> want = ok ? std::vector<double>{3, 6, 9, 10} : std::vector<double>{2.5, 5, 7.5, 10};
        EXPECT_EQ(form->ProfileModel().depthData.Depths.Depths, want);
    }
    EXPECT_EQ(form->ProfileModel().depthData.Depths.StartDepth, 0.0);
}

TEST(Screenshot, ProfileForm) {
    uiToolpathFormWindowTest::SaveFormScreenshot(32896, "profile-form.png", {1200, 900}, [](QWidget* shown) {
        auto* form = qobject_cast<uiProfileMachineForm*>(shown);
        // The form is missing when another one was shown; the picture is then taken without any
        // preparation.
        if (!form) return;
        form->ProfileModel().tool = Cutter();
        form->ProfileModel().RecalculatePasses();
        form->DoDataExchange(false);
        form->RefreshAll();
        // Lets pending layout and show events run, so the grab below gets the form with its final
        // sizes.
        QCoreApplication::processEvents();
        // The whole form with its option pages, taller than the toolbox shows it.
        EXPECT_TRUE(form->grab().save(QStringLiteral(TP_ARTIFACT_DIR) + "/profile-form-pages.png"));
    });
}

}  // namespace unity_uiProfileMachineFormTest
