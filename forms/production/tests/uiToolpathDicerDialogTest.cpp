// The tiling window offscreen, by control id, and the two commands' checks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "../../../tools/tests/mcTestJob.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "mcRotaryWrap.h"
#include "mcToolpath.h"
#include "mcToolpathOutputFormsTestSupport.h"
#include "mcToolpathManager.h"
#include "mcToolpathOutputForms.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "uiToolpathDicerDialog.h"
#include "utMessageBox.h"

namespace unity_uiToolpathDicerDialogTest {

namespace {

// Each test starts with a toolpath manager that has no panel layout and a 1000 by 500 by 20 block
// with its origin at the lower left corner, so panel rectangles and picked points can be read
// directly as job coordinates. TearDown drops the layout again because the manager outlives the
// test.
class DicerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        GetToolpathManager().DeletePanelManager();
        ASSERT_TRUE(job.Block().Setup(true, 1000, 500, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT has left a test early, so a held Ctrl can't
        // carry over into the next test.
        uiClearKeyboardModifiers();
        GetToolpathManager().DeletePanelManager();
    }
    // setText replaces the whole text without key events or textEdited, so the tests still press a
    // button to have the values taken.
    void Type(QWidget& w, int id, const char* text) { Control<QLineEdit>(w, id)->setText(QString::fromLatin1(text)); }
    mcTestJob job;
};

// Follows one layout from making to switching off. The pointer `m` is read to the end, so later
// presses of 1930 have to change that layout object in place; one that replaced it would leave `m`
// dangling.
TEST_F(DicerDialogTest, StripsOverlapAndPicking) {
    uiToolpathDicerDialog dialog;
    dialog.ShowDialog();
    EXPECT_EQ(uiToolpathDicerDialog::Instance(), &dialog);
    EXPECT_FALSE(Control<QWidget>(dialog, 1930)->isEnabled());   // no layout yet
    Control<QCheckBox>(dialog, 1000)->click();   // makes the layout and switches it on
    EXPECT_TRUE(Control<QWidget>(dialog, 1930)->isEnabled());
    Control<QRadioButton>(dialog, 1003)->click();
    Type(dialog, 1928, "600");
    Type(dialog, 1929, "123");
    // The sign of an overlap is dropped: -10 comes back as 10 both in the layout and in the field.
    Type(dialog, 1936, "-10");
    Control<QPushButton>(dialog, 1930)->click();
    const mcDicedPanelManager* m = mcDicerModel::Layout();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsEnabled());
    // Strips 600 wide on a 1000 wide job make two panels, split at x = 600. The first is 600 by
    // 500, the full height of the job, so the 123 typed as height has no effect, and its rectangle
    // doesn't include the overlap of 10.
    ASSERT_EQ(m->GetPanelCount(), 2);
    EXPECT_EQ(m->GetPanel(0)->Rect, geBox2(gePoint2(0, 0), gePoint2(600, 500)));
    EXPECT_EQ(m->GetBorders().OverlapX, 10);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1936)->text().toDouble(), 10);
    EXPECT_FALSE(Control<QWidget>(dialog, 1929)->isEnabled());   // strips take the height
    EXPECT_TRUE(Control<QWidget>(dialog, 1928)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(dialog, 1932)->count(), 2);

    // An overlap as wide as a panel would put the whole job in each: refused,
    // the layout kept; so is a width past 100 m, by name.
    for (const char* overlap : {"500", "1e308"}) {
        SCOPED_TRACE(overlap);
        // Cleared on each pass, so the message count below belongs to this overlap alone.
        job.shell.ClearRecords();
        Type(dialog, 1936, overlap);
        Control<QPushButton>(dialog, 1930)->click();
        EXPECT_EQ(mcDicerModel::Layout()->GetPanelCount(), 2);
        EXPECT_EQ(mcDicerModel::Layout()->GetBorders().OverlapX, 10);
        // The two refusals show in different places. 500 is an acceptable number that doesn't fit
        // the panels, so a label in the dialog explains it and no message box comes up; 1e308 is
        // out of the field's range and gives one message box.
        const bool typedNumber = std::string(overlap) == "500";
        if (typedNumber) {
            bool said = false;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                said = said || label->text().contains("The overlap (500) must be less than");
            EXPECT_TRUE(said) << "the dialog says why";
        }
        EXPECT_EQ(job.shell.MessageTexts().size(), typedNumber ? 0u : 1u) << ::testing::PrintToString(job.shell.MessageTexts());
    }
    Type(dialog, 1928, "200000");
    Control<QPushButton>(dialog, 1930)->click();
    // The records were last cleared before 1e308 was tried, so its message is entry 0 and the one
    // about the width is entry 1.
    ASSERT_EQ(job.shell.MessageTexts().size(), 2u);
    EXPECT_EQ(job.shell.MessageTexts()[1], "Panel width: \"200000\" is not within 0 to 100000.");
    Type(dialog, 1928, "600");
    Type(dialog, 1936, "10");
    Control<QPushButton>(dialog, 1930)->click();
    ASSERT_EQ(m->GetPanelCount(), 2);

    // x = 700 lies in the second strip, which starts at 600, so panel 1 becomes current and the
    // combo box follows.
    EXPECT_TRUE(dialog.SelectPanelAt(gePoint2(700, 100)));
    EXPECT_EQ(m->GetCurrentPanel(), 1);
    EXPECT_EQ(Control<QComboBox>(dialog, 1932)->currentIndex(), 1);
    // A point exactly on the split belongs to neither neighbour, so the search gives -1 rather
    // than preferring one side.
    EXPECT_FALSE(dialog.SelectPanelAt(gePoint2(600, 100)));   // on the split
    EXPECT_EQ(m->FindPanelAt(gePoint2(600, 100)), -1);

    // Ctrl+close keeps tiling on; a plain close switches it off.
    uiSetKeyboardModifiers(Qt::ControlModifier);
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(m->IsEnabled());
    uiClearKeyboardModifiers();
    // The dialog has to be visible again before the second close, this time without Ctrl, which
    // also clears the tiling check box.
    dialog.ShowDialog();
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_FALSE(m->IsEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1000)->isChecked());
    EXPECT_FALSE(dialog.SelectPanelAt(gePoint2(700, 100)));   // hidden: the click is the select tool's
}

// Panels of 1 by 1 on a 1000 by 500 job would come to 500,000. The layout object is still made,
// but with no panels and with a fault text, which one of the dialog's labels must show word for
// word.
TEST_F(DicerDialogTest, ASizeThatMakesTooManyPanelsSaysWhy) {
    uiToolpathDicerDialog dialog;
    dialog.ShowDialog();
    Type(dialog, 1928, "1");
    Type(dialog, 1929, "1");
    // The sizes are typed first, so the layout this click makes already uses them and 1930 isn't
    // needed.
    Control<QCheckBox>(dialog, 1000)->click();
    const mcDicedPanelManager* m = mcDicerModel::Layout();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPanelCount(), 0);
    EXPECT_FALSE(m->GetSetupFault().empty());
    bool shown = false;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->text().toStdString() == m->GetSetupFault()) shown = true;
    EXPECT_TRUE(shown);
    dialog.HideDialog();
}

TEST_F(DicerDialogTest, CommandChecks) {
    // Tiling: the XY origin must be the lower left corner.
    ASSERT_TRUE(job.Block().SetXYOrigin(mcMBXYOrigin::CENTRE, gePoint2(0, 0)));
    RunTilingCommand();
    // The command gives exactly one message when the origin is in the centre.
    ASSERT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(job.shell.Messages()[0].text, rsGetString(839));
    // Save Toolpaths beeps without a document.
    std::vector<std::pair<int, int>> beeps;
    apSetBeepHook([&](int hz, int ms) { beeps.emplace_back(hz, ms); });
    RunSaveToolpathsCommand();
    // The hook holds a reference to the local `beeps`, so it is removed before that vector goes
    // out of scope.
    apSetBeepHook(nullptr);
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{3000, 250}}));
}

TEST_F(DicerDialogTest, AWrappedDisplayIsLeftOnlyWhenTheUserAgrees) {
    apRecording3dViewHost view;
    apScopedHost<ap3dViewHost, apSet3dViewHost, apGet3dViewHost> installed(view);
    ASSERT_TRUE(SetRotaryWrapMode(1, job.Block(), 0.0));
    job.shell.PresetAnswer(utIDNO);
    RunTilingCommand();
    EXPECT_TRUE(view.calls.empty());
    // The command may leave no dialog at all or a hidden one; both count as not opened.
    EXPECT_TRUE(!uiToolpathDicerDialog::Instance() || !uiToolpathDicerDialog::Instance()->isVisible());
    job.shell.PresetAnswer(utIDYES);
    RunTilingCommand();
    // Yes first sets the view back to wrap mode 0 and then opens the dialog. The No before it made
    // no call to the view.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"ApplyRotaryWrapMode(0)"}));
    ASSERT_NE(uiToolpathDicerDialog::Instance(), nullptr);
    EXPECT_TRUE(uiToolpathDicerDialog::Instance()->isVisible());
    const auto messages = job.shell.Messages();
    // One question for each run of the command, No and Yes.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, rsGetString(864));
    // The wrap mode and the dialog made by the command both outlive this function, unlike the
    // dialogs on the stack in the other tests, so they are cleared here by hand.
    ResetRotaryWrap();
    delete uiToolpathDicerDialog::Instance();
}

}  // namespace

}  // namespace unity_uiToolpathDicerDialogTest
