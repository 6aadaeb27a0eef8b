// The tool database dialog's window, offscreen, by control id: the tree, the
// buttons, pick and edit-one use, a drop, the profile picture, and what OK and
// Cancel leave in the file; a screenshot on the shipped database under xvfb-run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mcDrawVectorButton.h"
#include "mcMachineRegistry.h"
#include "mcMaterialBlock.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolDatabaseModel.h"
#include "../core/tests/mcToolDatabaseTestFixture.h"
#include "mcToolKinds.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_mcToolDatabaseDialogTest {

namespace fs = std::filesystem;
using namespace mcDbId;
using Bytes = std::vector<std::uint8_t>;

namespace {

using mctdb::ReadBytes;
mcToolData Data(double dia, const char* name) { return mctdb::Data(true, dia, name); }

// Group G collapsed.
class DialogTest : public mctdb::ShopFixture {
protected:
    DialogTest() : ShopFixture(false) {}
    // The file hook is global, so it is emptied before the base fixture cleans up, and a hook set
    // by one test cannot reach the next.
    void TearDown() override {
        SetToolDbFileHook({});
        ShopFixture::TearDown();
    }
    // A failed ASSERT in here returns from this helper only; the calling test is marked as failed
    // but carries on with its next line.
    static void Click(mcToolDatabaseDialog& d, int id) {
        auto* b = qobject_cast<QPushButton*>(d.ControlWidget(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Selecting everything first makes the first key replace the old text. Real key events are
    // sent because setText would not raise textEdited.
    static void Type(mcToolDatabaseDialog& d, int id, const QString& text) {
        auto* e = qobject_cast<QLineEdit*>(d.ControlWidget(id));
        ASSERT_NE(e, nullptr) << id;
        e->selectAll();
        QTest::keyClicks(e, text);
    }

};

}  // namespace

TEST_F(DialogTest, ManageModeTreeButtonsAndWhatOkWrites) {
    mcToolDatabaseDialog d(nullptr, {0, 1, 11}, nullptr, "", true, true);
    d.OpenForTest();
    QTreeWidget* tree = d.Tree();
    // The file holds five entries in a flat list: the start of G, its two tools, the end of G, and
    // the ball nose. The tree folds the first four into one item, which leaves two at the top.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* group = tree->topLevelItem(0);
    EXPECT_EQ(group->text(0), "G");
    EXPECT_EQ(group->childCount(), 2);
    EXPECT_FALSE(group->isExpanded());
    EXPECT_TRUE(group->font(0).bold());
    EXPECT_NE(group->child(1)->foreground(0).color(), group->child(0)->foreground(0).color());  // V-bit greyed
    EXPECT_EQ(tree->currentItem(), group);

    // New group on the collapsed group G: before it, with its label edited.
    Click(d, kNewGroup);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    // A group takes two entries, its start and its end, so five become seven.
    EXPECT_EQ(d.Model().List().Size(), 7u);

    // Copy the ball nose; then Delete group G: Cancel keeps it, OK removes it whole.
    tree->setCurrentItem(tree->topLevelItem(2));
    Click(d, kCopy);
    EXPECT_EQ(tree->topLevelItemCount(), 4);
    tree->setCurrentItem(tree->topLevelItem(1));
    // The answer is set before the click because the question is asked while the click is being
    // handled.
    shell.PresetAnswer(utIDCANCEL);
    Click(d, kDelete);
    EXPECT_EQ(tree->topLevelItemCount(), 4);
    shell.PresetAnswer(utIDOK);
    Click(d, kDelete);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    // The copy made eight entries. Deleting G takes its start, two tools and end together, which
    // leaves the new group's two markers and the two ball noses.
    EXPECT_EQ(d.Model().List().Size(), 4u);

    // With G gone, item 1 is the first ball nose, right after the new group.
    tree->setCurrentItem(tree->topLevelItem(1));
    Click(d, kOk);
    EXPECT_EQ(d.Result(), 1);
    // Read from the file into a fresh list, so these checks cover what was written and not what
    // the dialog's model holds.
    mcToolList back;
    ASSERT_TRUE(ReadToolDatabase(back, db_));
    ASSERT_EQ(back.Size(), 4u);
    // A group without tools keeps both of its markers, next to each other.
    EXPECT_TRUE(McIsGroupStart(back.At(0)));
    EXPECT_TRUE(McIsGroupEnd(back.At(1)));
    EXPECT_EQ(back.At(2)->GetName(), "Ball 3");
    EXPECT_EQ(back.At(3)->GetName(), "Ball 3");
    // A copy shares the name but gets an id of its own.
    EXPECT_NE(back.At(2)->Id, back.At(3)->Id);
}

TEST_F(DialogTest, CancelWritesNothing) {
    // The file is compared byte by byte, so even rewriting it with the same tools in another form
    // would fail.
    const Bytes before = ReadBytes(db_);
    mcToolDatabaseDialog d(nullptr, {0, 1, 3, 11}, nullptr, "", true, true);
    d.OpenForTest();
    Click(d, kNewGroup);
    // The new group went in before G, so the ball nose has moved from item 1 to item 2.
    d.Tree()->setCurrentItem(d.Tree()->topLevelItem(2));
    Type(d, kName, "Changed");
    Click(d, kCancel);
    EXPECT_EQ(d.Result(), 2);
    EXPECT_EQ(ReadBytes(db_), before);
}

// Opened from a form inside the main window, the dialog comes up over the window's
// middle, not at the screen's corner; a window near the screen's edge still leaves
// the whole dialog on the screen.
TEST_F(DialogTest, OpensCentredOnTheWindowItWasOpenedFrom) {
    int centredChecked = 0;  // the first window leaves room to centre on it
    for (const QRect& placed : {QRect(40, 30, 720, 540), QRect(300, 250, 700, 500)}) {
        QWidget mainWindow;
        mainWindow.setGeometry(placed);
        // The dialog's parent is a child widget, not the window itself. In the first window the
        // form's centre is at x 130 and the window's at about 360, so centring on the form would
        // miss the tolerance of 4 by far.
        auto* form = new QWidget(&mainWindow);
        form->setGeometry(10, 40, 240, 400);
        mainWindow.show();
        mcToolDatabaseDialog d(nullptr, {0, 1, 11}, nullptr, "", true, true, form);
        d.OpenForTest();
        ASSERT_TRUE(d.isWindow());
        const QRect screen = d.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(d.frameGeometry())) << d.x() << "," << d.y();
        // Where the dialog would lie if exactly centred. When that does not fit on the screen, the
        // offset is not checked, only that the whole dialog is visible.
        QRect centred(QPoint(), d.frameGeometry().size());
        centred.moveCenter(mainWindow.frameGeometry().center());
        if (screen.contains(centred)) {
            ++centredChecked;
            const QPoint offset = d.frameGeometry().center() - mainWindow.frameGeometry().center();
            // The sum of the horizontal and vertical distance; a few pixels are allowed for
            // halving odd sizes.
            EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
        }
    }
    // Without this the test could pass with the centring never checked, if neither window left
    // enough room.
    EXPECT_GE(centredChecked, 1);
}

TEST_F(DialogTest, PickModeAndAChangedDiameter) {
    mcToolList l;
    ASSERT_TRUE(ReadToolDatabase(l, db_));
    // Entry 4 is the ball nose, after G's start, its two tools and its end. The test changes its
    // own clone, not the entry in the list.
    auto ball = l.At(4)->Clone(true);
    {
        mcToolDatabaseDialog d(nullptr, {0, 1}, ball.get(), "", true, true);
        d.OpenForTest();
        EXPECT_EQ(d.Tree()->currentItem()->text(0), "Ball 3");
        EXPECT_EQ(qobject_cast<QLineEdit*>(d.ControlWidget(kDiameter))->text(), "3.0");
        // A V-bit cannot be picked here: the tree keeps its selection.
        d.Tree()->topLevelItem(0)->setExpanded(true);
        d.Tree()->setCurrentItem(d.Tree()->topLevelItem(0)->child(1));
        EXPECT_EQ(d.Tree()->currentItem()->text(0), "Ball 3");
    }
    // The database still has the ball nose at 3.0, so the tool passed in no longer matches it, and
    // the selection falls to entry 0, the group.
    ball->Data.ToolDia = 4;
    mcToolDatabaseDialog d(nullptr, {0, 1}, ball.get(), "", true, true);
    d.OpenForTest();
    EXPECT_EQ(d.Model().SelectedIndex(), 0);
    EXPECT_EQ(d.Tree()->currentItem(), d.Tree()->topLevelItem(0));
}

TEST_F(DialogTest, EditOneHidesTheDatabase) {
    // This tool is built here and is not in the database; the dialog works on it alone.
    mcEndMillTool tool(Data(6, "Mine"));
    mcToolDatabaseDialog d(&tool, {1}, nullptr, "", false, false);
    d.OpenForTest();
    for (int id : {kTree, kNewTool, kNewGroup, kCopy, kDelete, kImport, kExport, kApply})
        EXPECT_FALSE(d.ControlWidget(id)->isVisible()) << id;
    EXPECT_TRUE(d.ControlWidget(kName)->isVisible());
    // The name can be changed, but what makes it this tool, its kind and diameter, is locked.
    EXPECT_FALSE(d.ControlWidget(kDiameter)->isEnabled());
    EXPECT_FALSE(d.ControlWidget(kKind)->isEnabled());
    Type(d, kName, "Renamed");
    Click(d, kOk);
    EXPECT_EQ(d.GetSelectedToolCopy()->GetName(), "Renamed");
}

// A double click on a group closed the dialog with "The tool's cutting data is
// not valid", a click on its arrow left it shut, and Return did nothing.
TEST_F(DialogTest, AGroupOpensAndClosesByItsArrowOrADoubleClickAndReturnPressesOk) {
    // As a toolpath form opens it to pick a tool: its current tool selected.
    mcToolList l;
    ASSERT_TRUE(ReadToolDatabase(l, db_));
    const auto current = l.At(4)->Clone(true);
    mcToolDatabaseDialog d(nullptr, {0, 1}, current.get(), "", true, true);
    d.resize(600, 500);
    d.OpenForTest();
    // The clicks below aim at pixel positions, and the rows have dependable ones only once the
    // window is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTreeWidget* tree = d.Tree();
    QTreeWidgetItem* group = tree->topLevelItem(0);
    ASSERT_EQ(group->text(0), "G");
    ASSERT_FALSE(group->isExpanded());
    const QRect row = tree->visualItemRect(group);
    // The arrow is drawn in the indentation left of the item's own rectangle. With an indentation
    // of 20, the point is 10 pixels left of that edge, at the middle of the row.
    const QPoint arrow(row.left() - tree->indentation() / 2, row.center().y());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded()) << "a click on the arrow opens the group";
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded()) << "and another closes it";

    // The shell may already have recorded messages, so only the growth from here counts: a refused
    // OK would add one.
    const std::size_t messages = shell.Messages().size();
    const QPoint name = tree->visualItemRect(tree->topLevelItem(0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    EXPECT_TRUE(d.isVisible()) << "a double click on a group does not close the dialog";
    EXPECT_EQ(shell.Messages().size(), messages);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded()) << "it opens the group";

    // A tool picked and Return: OK.
    QTreeWidgetItem* ball = tree->topLevelItem(1);
    // The rectangle is asked for at this point because the open group has pushed the ball nose two
    // rows down.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(ball).center());
    ASSERT_EQ(tree->currentItem(), ball);
    // The key goes to the tree, which has to pass it on to OK; the button itself gets no event.
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible()) << "Return presses OK";
    EXPECT_EQ(d.GetSelectedToolCopy()->GetName(), "Ball 3");
}

// A click on the tool already selected opens its name for editing; the Return
// after it only closed the editor, and a second Return was needed. Unchanged,
// one Return chooses the tool; a new name typed is only taken (taking it
// deleted the item being edited, and the program crashed).
TEST_F(DialogTest, ReturnOnTheSelectedToolsNameChoosesItUnlessItWasRenamed) {
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed" : "unchanged");
        mcToolDatabaseDialog d(nullptr, {0, 1}, nullptr, "", true, true);
        d.resize(600, 500);
        d.OpenForTest();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QTreeWidget* tree = d.Tree();
        QTreeWidgetItem* ball = tree->topLevelItem(1);
        tree->setCurrentItem(ball);
        // Opens the same in-place editor that a click on the selected tool opens. It takes the
        // keyboard focus, which is how the next line finds it.
        tree->editItem(ball);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the name is being edited";
        if (rename) {
            editor->selectAll();
            QTest::keyClicks(editor, "Ball 3 long");
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // Return first closes the editor; anything it has posted for afterwards gets its turn here
        // before the dialog is checked.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // A new name keeps the dialog open, an unchanged one chooses the tool and closes it.
        EXPECT_EQ(d.isVisible(), rename);
        if (rename) {
            EXPECT_EQ(tree->currentItem()->text(0), "Ball 3 long");
            Click(d, kCancel);
        } else {
            EXPECT_EQ(d.Result(), 1);
            EXPECT_EQ(d.GetSelectedToolCopy()->GetName(), "Ball 3");
        }
    }
}

TEST_F(DialogTest, ADropOnTheLowerHalfOfACollapsedGroupGoesAfterIt) {
    mcToolDatabaseDialog d(nullptr, {0, 1, 3, 11}, nullptr, "", true, true);
    d.resize(600, 500);
    d.OpenForTest();
    QTreeWidget* tree = d.Tree();
    QTreeWidgetItem* ball = tree->topLevelItem(1);
    // The drop below carries empty data, so the tool to move is known only from the tree's current
    // item.
    tree->setCurrentItem(ball);
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    QMimeData mime;
    // Sent straight to the viewport, without a real drag. One pixel above the row's bottom edge is
    // well inside its lower half, where the place after the group is meant.
    QDropEvent drop(QPointF(row.center().x(), row.bottom() - 1), Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    const mcToolList& list = d.Model().List();
    // Still five, so the tool was moved and not copied. Inside the group it would be entry 3 with
    // the group's end behind it, and before the group it would be entry 0.
    ASSERT_EQ(list.Size(), 5u);
    EXPECT_EQ(list.At(4)->GetName(), "Ball 3");  // after the group's end, not inside it
    EXPECT_EQ(list.At(0)->GetName(), "G");
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->currentItem()->text(0), "Ball 3");
}

TEST_F(DialogTest, TheProfileButtonDrawsTheOutlineCentred) {
    mcDrawVectorButton button;
    button.resize(42, 42);
    // Half an outline, 2 wide and 10 high, with its axis at x 0.
    button.ShowPoints({{0, 0}, {2, 0}, {2, 10}});
    const QImage image = button.grab().toImage();
    // The start values lie outside the image on the wrong sides, so the first hit replaces both,
    // and hi stays at -1 when nothing is drawn.
    int lo = 1000, hi = -1;
    // Finds the leftmost and rightmost columns of the outline. The mask drops the alpha byte, and
    // only the exact line colour counts, not pixels blended with the background.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x141414) lo = std::min(lo, x), hi = std::max(hi, x);
    ASSERT_GE(hi, 0) << "nothing drawn";
    // Drawn to both sides of the axis, the outline spans 4 units; at 4 pixels a unit that is 16,
    // and the height of 10 takes 40 of the 42 pixels.
    EXPECT_EQ(hi - lo, 16);
    // With a width of 16 this means columns 13 and 29, whose middle is 21, half of 42.
    EXPECT_EQ(lo + hi, 42);  // centred on the button's middle
}

TEST_F(DialogTest, DraggingNearAnEdgeScrollsTheTreeAfterAPause) {
    mcToolDatabaseDialog d(nullptr, {0, 1, 3, 11}, nullptr, "", true, true);
    d.OpenForTest();
    mcToolDbTree* tree = d.Tree();
    // Eight copies make ten rows at the top level, more than fit in the height of 120 set below,
    // so there is something to scroll.
    for (int i = 0; i < 8; ++i) {
        d.Tree()->setCurrentItem(d.Tree()->topLevelItem(d.Tree()->topLevelItemCount() - 1));
        QTest::mouseClick(qobject_cast<QPushButton*>(d.ControlWidget(kCopy)), Qt::LeftButton);
    }
    tree->setFixedHeight(120);
    // The scroll bar gets its new range only when the resize has been handled.
    QApplication::processEvents();
    ASSERT_GT(tree->verticalScrollBar()->maximum(), 0);
    // Hands the tree a pointer height directly, as a drag would, without running one.
    auto move = [&](int y) { tree->UpdateDragScroll(y); };
    move(tree->viewport()->height() / 2);
    EXPECT_FALSE(tree->ScrollTimer().isActive());
    // Two pixels inside the band at the bottom edge, where scrolling starts.
    move(tree->viewport()->height() - mcToolDbTree::kScrollBand + 2);
    ASSERT_TRUE(tree->ScrollTimer().isActive());
    EXPECT_EQ(tree->ScrollTimer().interval(), 500);
    const int before = tree->verticalScrollBar()->value();
    // Called directly rather than waiting for the timer. The first step comes after 500 ms, and
    // that step shortens the interval to 100 ms for those after it.
    tree->ScrollTick();
    EXPECT_EQ(tree->verticalScrollBar()->value(), before + 1);
    EXPECT_EQ(tree->ScrollTimer().interval(), 100);
    move(tree->viewport()->height() / 2);
    EXPECT_FALSE(tree->ScrollTimer().isActive());
}

// A picture for a person to look at, not compared: run under xvfb-run.
TEST(Screenshot, ToolDatabaseDialogOnTheShippedDatabase) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ResetAppMaterialBlock();
    GetAppMaterialBlock().InMM = true;
    const fs::path data = fs::temp_directory_path() / ("tpshot-" + std::to_string(::getpid()));
    fs::create_directories(data / "Machines" / "Router");
    // This folder is not emptied beforehand, so a copy left by an earlier run has to be
    // overwritten.
    fs::copy_file(fs::path(TP_DATA_DIR) / "ToolDatabase" / "tools.tool_db", data / "Machines/Router/Router.tool_db",
                  fs::copy_options::overwrite_existing);
    mcMachineRegistry::Reset();
    ASSERT_TRUE(mcMachineRegistry::Get().Init("tools.tool_db", 1, data.string(), "Router", nullptr));
    {
        mcToolDatabaseDialog d(nullptr, {0, 1, 2, 3, 4, 5, 6, 8, 9, 11}, nullptr, "", true, true);
        d.OpenForTest();
        d.Tree()->expandAll();
        // The second entry of a group that itself lies in the first group, so the picture shows
        // nested groups as well as a tool's data.
        d.Tree()->setCurrentItem(d.Tree()->topLevelItem(0)->child(0)->child(1));
        QApplication::processEvents();
        const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
        // Saving an image does not create missing folders.
        QDir().mkpath(folder);
        EXPECT_TRUE(d.grab().save(folder + "/tool-database-dialog.png"));
    }
    // Done after the block above has destroyed the dialog, and before the folder the registry
    // points to is removed.
    mcMachineRegistry::Reset();
    fs::remove_all(data);
}

}  // namespace unity_mcToolDatabaseDialogTest
