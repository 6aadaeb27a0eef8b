// The toolpath summary form offscreen, by control id: the Part's worked example
// (125 s shown as 00:02:05), a unit change recomputing, the close rule for the
// typed settings, Close writing the profile, and command 32957 opening the form
// in the toolpath toolbox (a beep without a document).
#include "ToolpathSummaryForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "mcToolpathOutputFormsTestSupport.h"
#include "mcToolpathTime.h"
#include "uiToolpathListTestSupport.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_ToolpathSummaryFormTest {

using namespace uiToolpathListTestSupport;

namespace {

// Both the toolpath manager and the summary settings outlive a single test, so they are reset
// before and after each one. A toolpath or rate left by one test would otherwise change the times
// the next one checks.
class SummaryFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        ResetSummarySettings();
        // The Part's settings: rapids at 100 mm/s, cutting time doubled.
        ProfileWriteDouble("ToolpathSummaryForm", "RapidRate", 100.0);
        ProfileWriteInt("ToolpathSummaryForm", "RapidUnits", 0);
        ProfileWriteDouble("ToolpathSummaryForm", "ScaleFactor", 2.0);
        // The form's times come from this installed estimator; TearDown takes it out again by
        // passing null.
        SetMachiningTimeEstimator(&EstimateToolpathTime);
    }
    void TearDown() override {
        SetMachiningTimeEstimator(nullptr);
        ResetToolpathManager();
        ResetSummarySettings();
    }
    // Members are built in this order and destroyed in reverse, so the shell exists before it is
    // installed and is still alive when it is taken out.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

// The whole text comes back with its line breaks, so the tests also check the indentation and the
// final newline.
QString Lines(ToolpathSummaryForm& f) { return Control<QPlainTextEdit>(f, 1448)->toPlainText(); }
QString Total(ToolpathSummaryForm& f) { return Control<QLabel>(f, 1106)->text(); }

}  // namespace

TEST_F(SummaryFormTest, ShowsThePartsExampleAndRecomputesWhenTheRapidUnitsChange) {
    // 1000 mm at 1000 mm/min doubled (120 s) plus 500 mm of rapids at 100 mm/s (5 s).
    AddListTestToolpath(GetToolpathManager(), "Profile 1", 1000, 500);
    ToolpathSummaryForm form(true);
    form.OnInitDialog();
    EXPECT_EQ(Lines(form), "Profile 1\n      00:02:05\n");
    EXPECT_EQ(Total(form), "00:02:05");
    EXPECT_EQ(Control<QLineEdit>(form, 1101)->text(), "100.0");
    EXPECT_EQ(Control<QLineEdit>(form, 1100)->text(), "2.0");
    // Control 1986 depends on the constructor's argument: it exists for a form built with true and
    // is absent for one built with false.
    EXPECT_NE(form.findChild<QWidget*>("1986"), nullptr);

    // Rapids at 100 mm/min: 500 mm take 300 s.
    Control<QComboBox>(form, 1039)->setCurrentIndex(1);
    EXPECT_EQ(GetSummarySettings().RapidUnits, 1);
    // Only the rapids change: 120 s of cutting stay and the rapids grow from 5 s to 300 s, so 420
    // s or 7 minutes. The scale factor doubles the cutting time but not the rapids.
    EXPECT_EQ(Total(form), "00:07:00");
}

TEST_F(SummaryFormTest, WithoutToolpathsBothOutputsAreASingleBlank) {
    ToolpathSummaryForm form(false);
    form.OnInitDialog();
    EXPECT_EQ(Lines(form), " ");
    EXPECT_EQ(Total(form), " ");
    EXPECT_EQ(form.findChild<QWidget*>("1986"), nullptr);
}

TEST_F(SummaryFormTest, CloseIsEnabledOnlyForAPositiveRapidRateAndAScaleOfAtLeastOne) {
    ToolpathSummaryForm form(true);
    form.OnInitDialog();
    // One form serves all the rows, so each row sets both fields and the button is checked only
    // once both are in. In between, the form holds a mix of two rows.
    struct Case {
        const char* rapid;
        const char* scale;
        bool enabled;
    };
    const Case cases[] = {{"100", "2", true},  {"0", "2", false},   {"-5", "2", false}, {"abc", "2", false},
                          {"nan", "2", false}, {"inf", "2", false}, {"1e400", "2", false},
                          {"100", "1", true},  {"100", "0.5", false}, {"100", "nan", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rapid) + " / " + c.scale);
        Control<QLineEdit>(form, 1101)->setText(QString::fromLatin1(c.rapid));
        Control<QLineEdit>(form, 1100)->setText(QString::fromLatin1(c.scale));
        EXPECT_EQ(Control<QPushButton>(form, 2)->isEnabled(), c.enabled);
        // Text such as nan, inf or 1e400, which is beyond the range of a double, must not get into
        // the settings, not even while Close is disabled.
        EXPECT_TRUE(std::isfinite(GetSummarySettings().RapidRate));
        EXPECT_TRUE(std::isfinite(GetSummarySettings().ScaleFactor));
    }
}

TEST_F(SummaryFormTest, CloseWritesTheSettingsAndResetsTheToolbox) {
    ToolpathSummaryForm form(true);
    form.OnInitDialog();
    form.show();
    // The three values differ from those SetUp put in the profile and from the default of 0 used
    // when reading, so a match below can only come from this form.
    Control<QLineEdit>(form, 1101)->setText("250");
    Control<QLineEdit>(form, 1100)->setText("1.5");
    Control<QComboBox>(form, 1039)->setCurrentIndex(4);
    QTest::mouseClick(Control<QPushButton>(form, 2), Qt::LeftButton);
    // Lets events posted by the click run before the results are read.
    QApplication::processEvents();
    EXPECT_EQ(ProfileGetDouble("ToolpathSummaryForm", "RapidRate", 0), 250.0);
    EXPECT_EQ(ProfileGetDouble("ToolpathSummaryForm", "ScaleFactor", 0), 1.5);
    EXPECT_EQ(ProfileGetInt("ToolpathSummaryForm", "RapidUnits", 0), 4);
    const std::vector<std::string> events = shell.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "ResetToolpathToolbox"), events.end());
}

TEST_F(SummaryFormTest, TheCommandBeepsWithoutADocumentAndElseOpensTheFormInTheToolpathToolbox) {
    std::vector<int> beeps;
    // Packs pitch and length into one number, so 3000 Hz for 250 ms is recorded as 3000250. The
    // hook refers to a local vector and must be removed before the test ends.
    apSetBeepHook([&](int hz, int ms) { beeps.push_back(hz * 1000 + ms); });
    apRecordingDocumentHost doc;
    apScopedDocumentHost docInstalled{doc};
    MainFrame frame;
    frame.resize(1100, 760);
    frame.show();
    RunToolpathSummaryCommand();
    EXPECT_EQ(beeps, std::vector<int>{3000 * 1000 + 250});

    doc.hasCadDoc = true;
    frame.SetPaneLayout(false);
    frame.ShowToolpathPane(false);
    RunToolpathSummaryCommand();
    // Removed ahead of the ASSERT below, which leaves the test at once on failure and would
    // otherwise leave a hook pointing at a dead vector.
    apSetBeepHook(nullptr);
    CorvaneAppToolbox* box = frame.ToolpathToolbox();
    ASSERT_TRUE(box->HasForm());
    EXPECT_NE(qobject_cast<ToolpathSummaryForm*>(box->GetCurrentForm()), nullptr);
    EXPECT_EQ(box->GetCurrentFormGroup()->caption, "Toolpath Summary");
    // Still the one beep from the first call: with a document the command ran silently.
    EXPECT_EQ(beeps.size(), 1u);
}

}  // namespace unity_ToolpathSummaryFormTest
