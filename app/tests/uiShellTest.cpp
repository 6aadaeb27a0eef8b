/*
 * Checks the Qt shell's services: progress bars in the status bar, message boxes, and tasks handed
 * over from worker threads. The fixture gives the shell a main window and installs it, so that
 * uiProgressBar and ShowMessageBox work through it. Clicks, boxes and tasks from workers arrive
 * only while the interface thread processes events, so the tests queue them and then pump. The
 * working count and the tick source are global and are reset around the fixture's tests.
 */
#include "CSkinProgress.h"
#include "uiQtAppShell.h"
#include "utMessageBox.h"
#include "utProgressBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <thread>

namespace unity_uiShellTest {

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        shell.SetMainWindow(&window);
        window.setCentralWidget(new QLineEdit);
        window.resize(600, 200);
        // Sets a text that should not return: after a bar ends, the status bar is expected to show
        // its idle text.
        window.statusBar()->showMessage("before");
    }
    void TearDown() override {
        // Goes back to the default tick source, so later bars do not run on the frozen fake ticks.
        CSkinProgress::SetTickSourceForTests(nullptr);
        ResetAppWorkingCount();
    }
    // Declared first and so destroyed last: the shell that refers to this window is gone before
    // it.
    QMainWindow window;
    uiQtAppShell shell;
    utScopedAppShell installed{shell};
};

// Searches the status bar's children, so null means no bar is shown; this is how the tests see
// that a bar was removed.
CSkinProgress* BarIn(QMainWindow& w) { return w.statusBar()->findChild<CSkinProgress*>(); }

std::int64_t fakeTicks = 0;
std::int64_t FakeTicks() { return fakeTicks; }

}  // namespace

TEST_F(ShellTest, ProgressClampsAndCancelClickedDuringAPumpStopsTheWork) {
    {
        // The inner block ends the bar's life before the checks below, which look at what its
        // destructor restored.
        uiProgressBar bar("Calculating", true, false);
        CSkinProgress* skin = BarIn(window);
        ASSERT_NE(skin, nullptr);
        EXPECT_TRUE(bar.SetPercent(150));
        EXPECT_EQ(skin->GetPos(), 100);
        EXPECT_TRUE(bar.SetPercent(-5));
        EXPECT_EQ(skin->GetPos(), 0);
        EXPECT_TRUE(skin->DisplayText().startsWith("Calculating  started "));
        EXPECT_FALSE(window.centralWidget()->isEnabled());  // working: the window takes no input
        ASSERT_NE(skin->CancelButton(), nullptr);
        EXPECT_TRUE(skin->CancelButton()->isEnabled());  // the status bar stays live while working
        // Queued, so the click waits for an event pump. A direct call would cancel before
        // SetPercent(10) and would not show that the pump delivers it.
        QMetaObject::invokeMethod(skin->CancelButton(), "click", Qt::QueuedConnection);
        EXPECT_FALSE(bar.SetPercent(10));  // the click arrives during this call's pump
        EXPECT_FALSE(bar.Step());
        EXPECT_TRUE(bar.IsCancelled());
        EXPECT_FALSE(bar.SetPercent(20));
    }
    EXPECT_EQ(BarIn(window), nullptr);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");  // the idle text, not "before"
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(window.centralWidget()->isEnabled());
}

TEST_F(ShellTest, BarWithoutCancelNeverCancelsAndWithoutStatusBarAnswersTrue) {
    {
        uiProgressBar bar("Loading", false, false);
        EXPECT_EQ(BarIn(window)->CancelButton(), nullptr);
        EXPECT_TRUE(bar.Step());
        EXPECT_FALSE(bar.IsCancelled());
    }
    // Without a main window there is no status bar to use, and calls answer true so that the work
    // goes on, even for a bar that was asked to offer cancelling.
    shell.SetMainWindow(nullptr);
    uiProgressBar bar("Loading", true, true);
    EXPECT_TRUE(bar.SetPercent(50));
    EXPECT_TRUE(bar.Step());
    EXPECT_FALSE(bar.IsCancelled());
    EXPECT_TRUE(bar.SetText("next", true));
}

TEST_F(ShellTest, IndeterminateBarMovesByElapsedTimeAndTurnsAtTheEnds) {
    fakeTicks = 1000;
    // Installed before the bar is built, so that the bar's first reading is 1000 and elapsed time
    // counts from there.
    CSkinProgress::SetTickSourceForTests(&FakeTicks);
    // A range of 100 in 5000 ms gives one unit per 50 ms.
    CSkinProgress bar(window.statusBar(), "Sweeping", 100, false, false, true, 5000);
    // Stepped every 10 ms: one unit per 50 ms.
    std::vector<int> positions;
    for (int i = 0; i < 10; ++i) {
        fakeTicks += 10;
        bar.Step();
        positions.push_back(bar.GetPos());
    }
    // The fifth step completes 50 ms and moves to 1, the tenth completes 100 ms and moves to 2.
    // Steps shorter than a unit must add up and not be lost.
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2}));
    // 2000 ms would be 40 units, but the limit is 20, so 2 becomes 22.
    fakeTicks += 2000;  // a long pause moves at most 20 units
    bar.Step();
    EXPECT_EQ(bar.GetPos(), 22);
    // The five steps give 42, 62, 82, 99 and 79.
    for (int i = 0; i < 5; ++i) {
        fakeTicks += 2000;
        bar.Step();
    }
    EXPECT_EQ(bar.GetPos(), 79);  // 102 turns at 99, then back by 20
    // From 79 the bar falls to 59, 39 and 19; the next step would reach -1 and stops at 0; the one
    // after climbs to 20.
    const struct {
        int steps;
        int expected;
    } table[] = {{3, 19}, {1, 0}, {1, 20}};  // -1 turns at 0
    for (const auto& t : table) {
        for (int i = 0; i < t.steps; ++i) {
            fakeTicks += 2000;
            bar.Step();
        }
        EXPECT_EQ(bar.GetPos(), t.expected);
    }
}

TEST(MessageBoxLayoutTest, TypeBitsGiveButtonsDefaultIconAndEscape) {
    const struct {
        unsigned type;
        std::vector<int> buttons;
        // An escape value of 0 means that no button answers Escape, as with Yes/No, where neither
        // choice stands for leaving the question open.
        int defaultButton, escape;
        QMessageBox::Icon icon;
    } table[] = {
        {utMB_OK, {utIDOK}, utIDOK, utIDOK, QMessageBox::NoIcon},
        {utMB_OKCANCEL | utMB_ICONWARNING, {utIDOK, utIDCANCEL}, utIDOK, utIDCANCEL, QMessageBox::Warning},
        {utMB_YESNO | utMB_ICONQUESTION | utMB_DEFBUTTON2, {utIDYES, utIDNO}, utIDNO, 0, QMessageBox::Question},
        {utMB_YESNOCANCEL | utMB_ICONERROR, {utIDYES, utIDNO, utIDCANCEL}, utIDYES, utIDCANCEL,
         QMessageBox::Critical},
        {utMB_ABORTRETRYIGNORE | utMB_DEFBUTTON3, {utIDABORT, utIDRETRY, utIDIGNORE}, utIDIGNORE, 0,
         QMessageBox::NoIcon},
        {utMB_RETRYCANCEL | utMB_ICONINFORMATION, {utIDRETRY, utIDCANCEL}, utIDRETRY, utIDCANCEL,
         QMessageBox::Information},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.type);
        const uiMessageBoxLayout l = uiLayoutMessageBox(t.type);
        EXPECT_EQ(l.buttons, t.buttons);
        EXPECT_EQ(l.defaultButton, t.defaultButton);
        EXPECT_EQ(l.escapeButton, t.escape);
        EXPECT_EQ(l.icon, t.icon);
    }
}

TEST_F(ShellTest, BoxFromAWorkerThreadIsShownOnTheInterfaceThread) {
    // Press the default button of whatever box comes up.
    QTimer timer;
    // A timer does the pressing because the worker waits for an answer while the interface thread
    // pumps events; the click has to come from within that pump.
    QObject::connect(&timer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->defaultButton()->click();
    });
    timer.start(10);
    int answer = 0;
    std::thread worker([&] { answer = ShowMessageBox("From a worker", utMB_YESNO | utMB_DEFBUTTON2); });
    while (answer == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // The second button is the default, so No also shows that the type bits survived the change of
    // thread.
    EXPECT_EQ(answer, utIDNO);
}

TEST(LocaleTest, NumbersStayInTheCLocaleAfterTheApplicationStarts) {
    // Qt's default locale and the C library's numeric locale are separate settings, so each is
    // checked.
    EXPECT_EQ(QLocale().decimalPoint(), ".");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(MessageBoxEscapeTest, EscapeAnswersCancelOrOkOrNothing) {
    const struct {
        unsigned type;
        int answer;  // 0: the box stays open
    } table[] = {
        {utMB_OKCANCEL, utIDCANCEL},
        {utMB_OK, utIDOK},
        {utMB_YESNOCANCEL, utIDCANCEL},
        {utMB_YESNO, 0},
        {utMB_ABORTRETRYIGNORE, 0},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.type);
        // The box is built without being run, and the caller owns it.
        std::unique_ptr<QMessageBox> box(uiQtAppShell::BuildMessageBox("text", "caption", t.type, nullptr));
        // open() returns at once, unlike exec(), so the test can send the key itself.
        box->open();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box.get(), &escape);
        if (t.answer == 0) {
            EXPECT_TRUE(box->isVisible());
            // The key left the box open, so it is closed here before it is destroyed.
            box->done(0);
        } else {
            EXPECT_FALSE(box->isVisible());
            EXPECT_EQ(box->result(), t.answer == utIDCANCEL ? QMessageBox::Cancel : QMessageBox::Ok);
        }
    }
}

TEST(ShellLifetimeTest, BarOutlivingTheMainWindowAnswersAsWithoutOne) {
    ResetAppWorkingCount();
    // On the heap so that it can be deleted while the bar is still alive.
    auto* window = new QMainWindow;
    uiQtAppShell shell;
    shell.SetMainWindow(window);
    utScopedAppShell installed(shell);
    {
        uiProgressBar bar("Calculating", true, false);
        QMetaObject::invokeMethod(BarIn(*window)->CancelButton(), "click", Qt::QueuedConnection);
        EXPECT_FALSE(bar.SetPercent(10));
        delete window;  // takes the status bar and the bar's window with it
        EXPECT_FALSE(bar.Step());  // cancelled stays cancelled
        EXPECT_TRUE(bar.IsCancelled());
    }
    // The bar must still give back its count when it ends, although its window went first.
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(ShellTest, TaskFromAWorkerThreadRunsLaterOnTheInterfaceThread) {
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        shell.RunOnUserInterfaceThread([&] {
            ranOn = std::this_thread::get_id();
            // Set after ranOn: the atomic store makes the thread id visible to whoever sees the
            // flag as true.
            ran = true;
        });
    });
    // Joining first proves that the task was already handed over, so the flag is still false only
    // because no events have run.
    worker.join();
    EXPECT_FALSE(ran);  // not before the event loop runs
    // The number of rounds is bounded, so a task that never arrives fails the test instead of
    // hanging it.
    for (int i = 0; i < 100 && !ran; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace unity_uiShellTest
