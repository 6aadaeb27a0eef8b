// The main window's placement kept in "Settings"/"MainWndPos", offscreen: what a
// stored text does to a window at start-up, and what the window leaves behind.
// The text's own rules (parsing, the show command chosen) are the core's and are
// tested there.
#include "uiQtAppShell.h"
#include "utMainWndPlacement.h"

#include <QApplication>
#include <QMainWindow>
#include <QRect>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>

namespace unity_uiPlacementTest {

namespace {

const QRect kOwnGeometry(20, 30, 320, 240);  // the window's size before it is placed

class PlacementTest : public ::testing::Test {
protected:
    // The window is returned unshown and owned by the caller, so a test can destroy it at a chosen
    // moment by resetting the pointer.
    std::unique_ptr<QMainWindow> NewWindow() {
        auto w = std::make_unique<QMainWindow>();
        w->setGeometry(kOwnGeometry);
        return w;
    }
    // "none" comes back when the entry was never written, which lets a test tell that apart from a
    // stored placement.
    std::string Stored() { return GetProfileString("Settings", "MainWndPos", "none"); }
    static QRect Primary() { return QGuiApplication::primaryScreen()->geometry(); }

    uiQtAppShell shell;  // its profile is fresh for every test
    utScopedAppShell installed{shell};
};

TEST_F(PlacementTest, StoredTextGivesTheWindowsFirstPlaceAndState) {
    struct Case {
        const char* what;
        const char* stored;  // null: nothing stored
        int requested;
        QRect expected;      // kOwnGeometry: left as it was
        bool maximised;
    };
    const QRect placed(50, 60, 400, 300);
    // The second number is the show command: 1 normal, 2 minimised, 3 maximised. The last four are
    // left, top, right and bottom, so 50,60,450,360 is a window at (50, 60), 400 wide and 300
    // high.
    const Case cases[] = {
        {"nothing stored", nullptr, apSW_SHOWNORMAL, kOwnGeometry, false},
        {"nothing stored, maximised asked", nullptr, apSW_SHOWMAXIMIZED, kOwnGeometry, true},
        {"fewer than ten numbers", "0,1,-1,-1,-1,-1,50,60,450", apSW_SHOWNORMAL, kOwnGeometry, false},
        {"a number out of range", "0,1,-1,-1,-1,-1,50,60,99999999,360", apSW_SHOWNORMAL, kOwnGeometry, false},
        {"not numbers", "a,b,c,d,e,f,g,h,i,j", apSW_SHOWNORMAL, kOwnGeometry, false},
        {"a normal window", "0,1,-1,-1,-1,-1,50,60,450,360", apSW_SHOWNORMAL, placed, false},
        {"stored minimised", "0,2,-1,-1,-1,-1,50,60,450,360", apSW_SHOWNORMAL, placed, false},
        {"minimised asked", "0,1,-1,-1,-1,-1,50,60,450,360", apSW_SHOWMINIMIZED, placed, false},
        {"hidden asked", nullptr, apSW_HIDE, kOwnGeometry, false},
        {"stored maximised", "2,3,-1,-1,-1,-1,50,60,450,360", apSW_SHOWNORMAL, placed, true},
        {"maximised asked", "0,1,-1,-1,-1,-1,50,60,450,360", apSW_SHOWMAXIMIZED, placed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row sets the entry, even when it has nothing to store, because the previous row's
        // window wrote its own place there when it was destroyed.
        if (c.stored) WriteProfileString("Settings", "MainWndPos", c.stored);
        else WriteProfileString("Settings", "MainWndPos", "");
        auto w = NewWindow();
        CreateMainWindowPlacement(*w, c.requested);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        // Holds for every row: a minimised or hidden request, or a stored minimised state, still
        // brings the window up visible.
        EXPECT_FALSE(w->isMinimized());
        EXPECT_EQ(w->isMaximized(), c.maximised);
        // normalGeometry() is the rectangle used outside the maximised state, so the maximised
        // rows can be compared with the same values.
        EXPECT_EQ(w->normalGeometry(), c.expected);
    }
}

TEST_F(PlacementTest, ARectangleOnNoScreenMovesOntoThePrimaryOne) {
    const QRect primary = Primary();
    // The left edge lies 3000 pixels past the primary screen's right edge; adding 400 keeps the
    // width, and 100 to 400 gives a height of 300.
    const int x = primary.right() + 3000;
    WriteProfileString("Settings", "MainWndPos",
                       "0,1,-1,-1,-1,-1," + std::to_string(x) + ",100," + std::to_string(x + 400) + ",400");
    auto w = NewWindow();
    CreateMainWindowPlacement(*w, apSW_SHOWNORMAL);
    // At the primary screen's corner, where the platform may nudge it inside by
    // the frame's width.
    EXPECT_EQ(w->size(), QSize(400, 300));
    EXPECT_LE((w->pos() - primary.topLeft()).manhattanLength(), 20);
}

TEST_F(PlacementTest, TheWindowLeavesItsPlaceWhenClosedOrDestroyedAndTheNextOneStartsThere) {
    auto w = NewWindow();
    CreateMainWindowPlacement(*w, apSW_SHOWNORMAL);
    w->setGeometry(70, 80, 500, 320);
    EXPECT_EQ(Stored(), "none");  // nothing written while it stands
    w->close();
    // Right and bottom are stored as sums: 70 + 500 = 570 and 80 + 320 = 400.
    EXPECT_EQ(Stored(), "0,1,-1,-1,-1,-1,70,80,570,400");

    // Clears what the close wrote, so the next expectation can only be met by the destruction.
    WriteProfileString("Settings", "MainWndPos", "");
    w->show();
    // Set before maximising, because this is the rectangle to be remembered: 90 + 300 = 390 and 40
    // + 200 = 240, stored with show command 3.
    w->setGeometry(90, 40, 300, 200);
    w->showMaximized();
    QCoreApplication::processEvents();
    w.reset();  // destroyed without a close
    EXPECT_EQ(Stored(), "2,3,-1,-1,-1,-1,90,40,390,240");

    auto next = NewWindow();
    CreateMainWindowPlacement(*next, apSW_SHOWNORMAL);
    QCoreApplication::processEvents();
    EXPECT_TRUE(next->isMaximized());
    EXPECT_EQ(next->normalGeometry(), QRect(90, 40, 300, 200));
    // Leaving the maximised state must lead back to the stored rectangle, not to the size
    // NewWindow gave.
    next->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(next->geometry(), QRect(90, 40, 300, 200));
}

TEST_F(PlacementTest, ASecondKeeperForTheWindowReplacesTheFirst) {
    auto w = NewWindow();
    CreateMainWindowPlacement(*w, apSW_SHOWNORMAL, "Settings", "Old");
    // The second call takes over, so destruction writes under "MainWndPos" alone: 20 + 320 = 340
    // and 30 + 240 = 270.
    CreateMainWindowPlacement(*w, apSW_SHOWNORMAL);
    w.reset();
    EXPECT_EQ(GetProfileString("Settings", "Old", "none"), "none");
    EXPECT_EQ(Stored(), "0,1,-1,-1,-1,-1,20,30,340,270");
}

TEST_F(PlacementTest, AWindowShownByItsOwnerTakesTheStoredPlaceWhenFirstShown) {
    WriteProfileString("Settings", "MainWndPos", "0,1,-1,-1,-1,-1,50,60,450,360");
    auto w = NewWindow();
    // With -1 the call neither shows nor moves the window; the stored place is applied during the
    // first show().
    CreateMainWindowPlacement(*w, -1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->geometry(), kOwnGeometry);
    w->show();
    EXPECT_EQ(w->geometry(), QRect(50, 60, 400, 300));
}

}  // namespace

}  // namespace unity_uiPlacementTest
