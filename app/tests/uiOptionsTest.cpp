/*
 * Checks that the options dialog carries typed text into the application defaults and the profile,
 * and shows the stored values when a new dialog is built. A test sets an editor found by its
 * numeric id, calls accept() and then ApplyToOptions(), and compares the global getters, the
 * profile or a second dialog. Defaults, tolerances and the material block are global state, so the
 * fixture resets them around each test, while the shell's in-memory profile takes the writes.
 */
#include "apAppDefaults.h"
#include "apDocumentHost.h"
#include "mcDefaultTolerance.h"
#include "mcMaterialBlock.h"
#include "tpTestSupport.h"
#include "uiOptionsDialog.h"
#include "uiQtAppShell.h"
#include "utProfile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <clocale>

namespace unity_uiOptionsTest {

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppDefaultsCacheForTests();
        ForgetDefaultTolerances();
        ResetAppMaterialBlock();
        // Comes after the resets, so the defaults are read afresh from this test's empty profile;
        // the shell member is already installed when SetUp runs.
        LoadAppDefaults();
    }
    void TearDown() override {
        ResetAppDefaultsCacheForTests();
        ForgetDefaultTolerances();
        ResetAppMaterialBlock();
    }
    template <class T>
    static T* Editor(QDialog& d, int id) {
        // The dialog names each editor with its id in decimal. findChild gives null when the id is
        // unknown or the widget has another type, and callers dereference the result directly.
        return d.findChild<T*>(QString::number(id));
    }
    uiQtAppShell shell;  // profile in memory
    // Must stay declared after shell: members are destroyed in reverse order, so the installation
    // ends before the shell it refers to.
    utScopedAppShell installed{shell};
};

}  // namespace

TEST_F(OptionsTest, TimeoutIsStoredAsTheSetterLimitsIt) {
    // 5 is raised to 15, 900 is lowered to 60, and 30 passes unchanged. The first pair fixes the
    // element type for the bare braces that follow.
    for (const auto& [typed, stored] : {std::pair{"5", 15}, {"900", 60}, {"30", 30}}) {
        SCOPED_TRACE(typed);
        CorvaneOptions dialog;
        Editor<QLineEdit>(dialog, 756)->setText(typed);
        dialog.accept();
        dialog.ApplyToOptions();
        EXPECT_EQ(GetToolpathGeometryFixingTimeout(), stored);
        // The fallback 0 is none of the expected values, so an entry that was never written fails
        // here.
        EXPECT_EQ(ProfileGetInt("AppDefaults", "ToolpathGeometryFixingTimeout", 0), stored);
    }
}

TEST_F(OptionsTest, ResetThenCancelKeepsTheDefaults) {
    SetWindowShowSplashScreen(false);
    SetToolpathGeometryFixingTimeout(300);
    {
        CorvaneOptions dialog;
        EXPECT_EQ(Editor<QComboBox>(dialog, 735)->currentText(), "No");
        // The button acts on the stored options at once, not only on the editors, which is why
        // reject() below does not bring back "No" or the old timeout.
        Editor<QPushButton>(dialog, CorvaneOptions::kResetButtonId)->click();
        EXPECT_EQ(Editor<QComboBox>(dialog, 735)->currentText(), "Yes");
        EXPECT_EQ(Editor<QLineEdit>(dialog, 756)->text(), "60");
        dialog.reject();
    }
    EXPECT_TRUE(GetWindowShowSplashScreen());
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 60);
}

TEST_F(OptionsTest, InchToleranceIsLimitedAndReopensWithFourDecimalsUnderACommaLocale) {
    GetAppMaterialBlock().InMM = false;  // the job decides the units
    const std::string comma = tp::testing::CommaLocale();
    // A null locale only queries. The name is copied because a later setlocale call may overwrite
    // the returned buffer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!comma.empty()) std::setlocale(LC_NUMERIC, comma.c_str());
    {
        CorvaneOptions dialog;
        // One inch is beyond the limit, so 0.02 is kept and the reopened dialog shows it as
        // 0.0200, with a point even where the locale writes a comma.
        Editor<QLineEdit>(dialog, 760)->setText("1");
        dialog.accept();
        dialog.ApplyToOptions();
    }
    CorvaneOptions again;
    const QString shown = Editor<QLineEdit>(again, 760)->text();
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(shown, "0.0200");
    EXPECT_DOUBLE_EQ(GetAppDefaultTolerance2d(), 0.02);
    GetAppMaterialBlock().InMM = true;
    ResetDefaultTolerances();  // the general default, 0.01 mm
    CorvaneOptions metric;
    EXPECT_EQ(Editor<QLineEdit>(metric, 762)->text(), "0.0100");
}

TEST_F(OptionsTest, GridHasFourCategoriesAndApplyRefreshesTheViews) {
    Set3dViewBackgroundDrawing(false);  // the 3D view shows a flat background
    CorvaneOptions dialog;
    QTreeWidget* grid = Editor<QTreeWidget>(dialog, uiOptionsDialog::kGridId);
    ASSERT_EQ(grid->topLevelItemCount(), 4);
    const int counts[] = {4, 5, 7, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grid->topLevelItem(i)->childCount(), counts[i]);
    EXPECT_EQ(grid->topLevelItem(3)->text(0), "Other");
    EXPECT_EQ(dialog.GetFields().bottomColour, dialog.GetFields().topColour);

    apRecordingDocumentHost doc;
    apRecording3dViewHost view;
    apScopedDocumentHost d(doc);
    apScoped3dViewHost v(view);
    dialog.ApplyToOptions();
    // With neither a document nor a 3D view, applying must not call either host; the same call is
    // repeated below with both present.
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_TRUE(view.calls.empty());
    doc.hasCadDoc = true;
    view.has3dView = true;
    dialog.ApplyToOptions();
    EXPECT_EQ(view.calls, std::vector<std::string>{"ApplyBackgroundSettings()"});
    EXPECT_EQ(doc.calls, std::vector<std::string>{"Refresh2DView(1)"});
}

}  // namespace unity_uiOptionsTest
