// The missing-layers dialog offscreen, by control id: the list and its column,
// the radios, OK storing the option and Cancel keeping the stored one.
#include "uiTemplateMissingLayersDialog.h"
#include "mcToolpathOutputFormsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "utAppShell.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_uiTemplateMissingLayersDialogTest {

namespace {

// GoogleTest builds a new fixture for each test, so records in the shell do not carry over. The
// shell is declared first and therefore outlives its installation.
class MissingLayersTest : public ::testing::Test {
protected:
    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

}  // namespace

TEST_F(MissingLayersTest, ListsTheNamesWithANameColumnThirtyPixelsNarrower) {
    uiTemplateMissingLayersDialog d({"Cuts", "Holes", "Ünïcødé"});
    d.resize(400, 360);
    d.show();
    QApplication::processEvents();
    auto* list = Control<QTreeWidget>(d, 1190);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(0), QString::fromUtf8("Ünïcødé"));
    // The width is compared with the list's actual width, so the check holds whatever the layout
    // gives the list.
    EXPECT_EQ(list->columnWidth(0), list->width() - 30);
    // Looked up as plain widgets, because only their presence matters here and not their type.
    for (int id : {1001, 1002, 1003, 1971, 1972}) EXPECT_NE(d.findChild<QWidget*>(QString::number(id)), nullptr) << id;
    EXPECT_TRUE(Control<QRadioButton>(d, 1001)->isChecked());  // the first time: option 0
}

// Each dialog lives in its own block, so a choice can reach the next one only through the profile.
TEST_F(MissingLayersTest, OkStoresTheCheckedOptionAndOtherClosesKeepTheStoredOne) {
    {
        uiTemplateMissingLayersDialog d({"A"});
        d.show();
        QTest::mouseClick(Control<QRadioButton>(d, 1002), Qt::LeftButton);
        QTest::mouseClick(Control<QWidget>(d, 1), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.GetOption(), 1);
    }
    // The default of -1 is no option, so a value that was never stored cannot pass.
    EXPECT_EQ(ProfileGetInt("uiTemplateMissingLayersDialog", "DefaultOption", -1), 1);
    {
        uiTemplateMissingLayersDialog d({"A"});
        d.show();
        EXPECT_TRUE(Control<QRadioButton>(d, 1002)->isChecked());  // preselected
        // Checks another radio before rejecting: GetOption must still give the stored 1, not the
        // 1003 just clicked.
        QTest::mouseClick(Control<QRadioButton>(d, 1003), Qt::LeftButton);
        d.reject();
        EXPECT_EQ(d.GetOption(), 1);
    }
    EXPECT_EQ(ProfileGetInt("uiTemplateMissingLayersDialog", "DefaultOption", -1), 1);
    // Ask runs the dialog modally; closing it with Escape applies the stored option.
    QTimer::singleShot(0, [] {
        // The timer is set before Ask blocks and fires inside the dialog's own event loop, where
        // the dialog is the active modal widget.
        if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(uiTemplateMissingLayersDialog::Ask({"B"}), 1);
}

}  // namespace unity_uiTemplateMissingLayersDialogTest
