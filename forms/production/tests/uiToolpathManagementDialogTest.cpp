// The toolpath management window offscreen, by control id: the show-all switch,
// renaming through the fields, one instance that comes back where it was, its
// placement for the window layout; and the information block drawn into an image.
#include "uiToolpathManagementDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "../../../tools/tests/mcTestJob.h"
#include "CToolpathListDialog.h"
#include "CorvaneTaskPanel.h"
#include "mcToolpathOutputFormsTestSupport.h"
#include "mcToolpathTime.h"
#include "uiInfoPainters.h"
#include "uiToolpathInfoDrawer.h"
#include "uiToolpathListTestSupport.h"

namespace unity_uiToolpathManagementDialogTest {

using namespace uiToolpathListTestSupport;

namespace {

// The toolpath manager, the time estimator and the window are shared by the whole program, so each
// test starts with an empty manager and leaves none of them set up for the next.
class ManagementDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        SetMachiningTimeEstimator(&EstimateToolpathTime);
    }
    void TearDown() override {
        // The window goes before the manager is reset, so it is no longer there to list toolpaths
        // that are being deleted.
        DestroyToolpathManagementDialog();
        SetMachiningTimeEstimator(nullptr);
        ResetToolpathManager();
    }
    mcToolpathManager& M() { return GetToolpathManager(); }
    // Opens the window and returns its single instance. The tests add their toolpaths and choose
    // the current one before the first call, so the window opens on that state.
    uiToolpathManagementDialog& Shown() {
        ShowToolpathManagementDialog(true);
        EXPECT_NE(uiToolpathManagementDialog::Instance(), nullptr);
        return *uiToolpathManagementDialog::Instance();
    }
    mcTestJob job;
};

// How many pixels of the image have exactly that colour.
int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    // Both sides are masked to their lower 24 bits, so the alpha byte doesn't count: 0xFFFFFF
    // matches an opaque white pixel, which reads 0xFFFFFFFF.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

}  // namespace

// A click on the partly checked box can go either way: with one of four toolpaths visible it shows
// all, with two of four it hides all. The partial state alone therefore doesn't settle the
// direction.
TEST_F(ManagementDialogTest, TheSwitchIsIndeterminateForSomeAndAClickShowsOrHidesAll) {
    for (const char* n : {"A", "B", "C", "D"}) AddListTestToolpath(M(), n);
    // The last argument is the index left out of the change, so hiding all except 0 leaves one of
    // four visible.
    M().SetToolpathsVisible(false, false, 0);  // only A visible
    uiToolpathManagementDialog& d = Shown();
    auto* all = Control<QCheckBox>(d, 1423);
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Control<QTreeWidget>(d, 1422)->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(M().CountVisibleToolpaths(), 4);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(Control<QTreeWidget>(d, 1422)->topLevelItem(1)->checkState(0), Qt::Checked);

    // These changes go through the manager, not the window, and the switch has to follow them
    // without being reopened.
    M().SetToolpathVisible(0, false, false);
    M().SetToolpathVisible(1, false, false);  // two of four
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(M().CountVisibleToolpaths(), 0);
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
}

// Takes the name field through a duplicate, a blank and a valid name in turn. A duplicate loses
// only the name, a blank stops the notes as well, and a valid name reaches the toolpath, its
// stored base name and the tree.
TEST_F(ManagementDialogTest, RenamingThroughTheFieldsKeepsNamesUniqueAndTheBaseNameFollows) {
    AddListTestToolpath(M(), "Profile");
    mcToolpath* pocket = AddListTestToolpath(M(), "Pocket");
    // The base name is a separate string on the toolpath. It starts equal to the name here, so the
    // rename below can be seen to carry it along.
    pocket->SetString("mcBaseToolpathName", "Pocket");
    M().SetCurrentToolpath(1, false);
    uiToolpathManagementDialog& d = Shown();
    auto* name = Control<QLineEdit>(d, 1426);
    auto* notes = Control<QPlainTextEdit>(d, 1893);
    auto* apply = Control<QPushButton>(d, 1417);
    EXPECT_EQ(name->text(), "Pocket");
    EXPECT_FALSE(apply->isEnabled());  // nothing typed yet

    // Names are compared without regard to case, so "PROFILE" clashes with "Profile".
    name->setText("PROFILE");  // another's name in other case
    EXPECT_FALSE(apply->isEnabled());
    notes->setPlainText("two passes");
    // Called directly because the button is disabled and would ignore a click. The name goes back
    // to "Pocket" while the notes are still stored.
    d.OnApply();
    EXPECT_EQ(name->text(), "Pocket");
    EXPECT_EQ(pocket->GetNotes(), "two passes");

    // Spaces alone count as empty. Nothing is applied, so the toolpath keeps "two passes" rather
    // than "lost".
    name->setText("   ");  // empty: the notes are not stored either
    notes->setPlainText("lost");
    d.OnApply();
    EXPECT_EQ(name->text(), "Pocket");
    EXPECT_EQ(pocket->GetNotes(), "two passes");

    // Spaces at the ends are trimmed, so the stored name and the field both read "Clearance". With
    // the field equal to the stored name again, Apply goes off.
    name->setText(" Clearance ");
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(pocket->GetName(), "Clearance");
    EXPECT_EQ(pocket->GetString("mcBaseToolpathName", ""), "Clearance");
    EXPECT_EQ(Control<QTreeWidget>(d, 1422)->topLevelItem(1)->text(0), "Clearance");
    EXPECT_EQ(name->text(), "Clearance");
    EXPECT_FALSE(apply->isEnabled());
}

// SetUp leaves the manager empty, so there is no current toolpath when the window opens; the tool
// buttons 1024 and 1025 are off as well.
TEST_F(ManagementDialogTest, WithoutACurrentToolpathTheNameFieldsAreOffAndEmpty) {
    uiToolpathManagementDialog& d = Shown();
    EXPECT_FALSE(Control<QLineEdit>(d, 1426)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(d, 1426)->text().isEmpty());
    EXPECT_TRUE(Control<QPlainTextEdit>(d, 1893)->toPlainText().isEmpty());
    EXPECT_FALSE(Control<QPushButton>(d, 1417)->isEnabled());
    EXPECT_FALSE(Control<QToolButton>(d, 1024)->isEnabled());
    EXPECT_FALSE(Control<QToolButton>(d, 1025)->isEnabled());
}

TEST_F(ManagementDialogTest, OneWindowHiddenOnCloseAndShownAgainWhereItWasByTheManageButton) {
    AddListTestToolpath(M(), "A");
    CToolpathListDialog panel(M());
    panel.OnInitDialog();
    panel.show();
    QTest::mouseClick(Control<QToolButton>(panel, 1427), Qt::LeftButton);
    // Kept and compared after each later step, to show that the same window is hidden and shown
    // instead of being made anew.
    uiToolpathManagementDialog* d = uiToolpathManagementDialog::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_GE(d->minimumWidth(), 180);
    EXPECT_GE(d->minimumHeight(), 380);
    // At 300 by 460 this is above the minimum of 180 by 380, so the window can take the rectangle
    // exactly as given.
    const QRect placed(140, 90, 300, 460);
    ShowToolpathManagementDialog(true, &placed);
    EXPECT_EQ(uiToolpathManagementDialog::Instance(), d);  // still the one window
    EXPECT_EQ(d->geometry(), placed);

    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    // The button passes no rectangle, so the geometry found afterwards is what the hidden window
    // kept.
    QTest::mouseClick(Control<QToolButton>(panel, 1427), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->geometry(), placed);
    d->close();  // the title bar's close only hides
    EXPECT_EQ(uiToolpathManagementDialog::Instance(), d);
    EXPECT_FALSE(d->isVisible());
}

// A saved placement holds whether the window exists, whether it is visible and its rectangle.
// Restoring one makes the window only if it existed, so a layout saved without it doesn't bring it
// up.
TEST_F(ManagementDialogTest, ThePlacementRoundTripsForTheWindowLayout) {
    EXPECT_FALSE(SaveToolpathManagementDialogPlacement().exists);
    RestoreToolpathManagementDialogPlacement({});  // never made: nothing made now
    EXPECT_EQ(uiToolpathManagementDialog::Instance(), nullptr);

    const QRect placed(60, 70, 320, 480);
    RestoreToolpathManagementDialogPlacement({true, true, placed});
    const ToolpathManagementDialogPlacement saved = SaveToolpathManagementDialogPlacement();
    EXPECT_TRUE(saved.exists);
    EXPECT_TRUE(saved.visible);
    EXPECT_EQ(saved.rect, placed);
    // The window is already open from the restore above, so this one has to hide it.
    RestoreToolpathManagementDialogPlacement({true, false, placed});
    EXPECT_FALSE(uiToolpathManagementDialog::Instance()->isVisible());
}

// ---- the information block -------------------------------------------------------------

TEST_F(ManagementDialogTest, TheInformationBlockDrawsTheDepthAndOnlyTheToleranceThatIsOff) {
    CorvaneTaskPanel panel(nullptr);
    panel.resize(260, 640);
    panel.AddGroup(1);
    uiToolpathInfoTaskPanelPaintManager painter(1, 1, 200, 1);
    // Draws into a fresh white image on each call, so a change to the toolpath between calls shows
    // and nothing is left from the drawing before.
    auto draw = [&] {
        QImage image(260, panel.FullHeight(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, false);  // glyphs in the pen's own colour
        DrawToolpathInfo(p, panel, painter);
        return image;
    };
    // The depth and tolerance texts are told apart by these exact colours, which is why the text
    // has to be drawn without smoothed edges.
    const QRgb depth = qRgb(150, 50, 50), tolerance = qRgb(50, 51, 150);

    EXPECT_EQ(CountColour(draw(), 0xFFFFFF), draw().width() * draw().height());  // no toolpath: nothing
    mcToolpath* t = AddListTestToolpath(M(), "Profile 1", 125);
    // 0.01 * 1.005 is 0.01005, half a percent over the default of 0.01, so no tolerance line is
    // drawn.
    t->SetDouble("_2dToolpathTolerance", 0.01 * 1.005);  // within 1 % of the default
    M().SetCurrentToolpath(0, false);
    QImage image = draw();
    EXPECT_GT(CountColour(image, depth), 0);
    EXPECT_EQ(CountColour(image, tolerance), 0);
    // Everything drawn lies inside the panel.
    int lowest = -1;
    // Rows are scanned from the top, so the last hit is the lowest row drawn on. It must lie above
    // the image's last row, since text cut off by the edge could reach that row.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) lowest = y;
    EXPECT_GT(lowest, 0);
    EXPECT_LT(lowest, image.height() - 1);

    t->SetDouble("_3dToolpathTolerance", 0.05);  // five times the default: a line
    image = draw();
    EXPECT_GT(CountColour(image, tolerance), 0);
}

}  // namespace unity_uiToolpathManagementDialogTest
