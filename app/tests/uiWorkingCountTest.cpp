// The application's working count with the real main frame and the real shell,
// offscreen: what a long calculation does to the window's input and focus.
#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "uiQtAppShell.h"
#include "utAppShell.h"
#include "utProgressBar.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace unity_uiWorkingCountTest {

namespace {

class WorkingCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        shell.SetMainWindow(&frame);
        frame.resize(1000, 700);
        frame.show();
        QApplication::setActiveWindow(&frame);
        edit = new QLineEdit(frame.StartupToolbox());
        edit->show();
        edit->setFocus();
        Pump();
    }
    void TearDown() override { ResetAppWorkingCount(); }
    static void Pump() { QCoreApplication::processEvents(); }

    // Whether the parts that take the user's input are enabled; the status bar,
    // with a calculation's Cancel, always is.
    bool InputEnabled() const {
        EXPECT_TRUE(frame.statusBar()->isEnabled());
        const bool menu = frame.menuBar()->isEnabled();
        EXPECT_EQ(frame.Toolbar()->isEnabled(), menu);
        EXPECT_EQ(frame.StartupToolbox()->isEnabled(), menu);
        return menu;
    }

    // Answers every message box shown while `run` runs with OK and keeps its text.
    std::vector<std::string> BoxesShownDuring(const std::function<void()>& run) {
        std::vector<std::string> texts;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&texts] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        answerer.start(0);
        run();
        return texts;
    }

    MainFrame frame;
    uiQtAppShell shell;
    utScopedAppShell installed{shell};
    QLineEdit* edit = nullptr;
};

TEST_F(WorkingCountTest, NestedSectionsDisableTheInputOnceAndGiveTheFocusBack) {
    ASSERT_EQ(QApplication::focusWidget(), edit);
    ASSERT_TRUE(InputEnabled());
    SetAppWorking(true);
    EXPECT_FALSE(InputEnabled());
    SetAppWorking(true);  // an inner section starts where the focus has moved on
    EXPECT_NE(QApplication::focusWidget(), edit);
    SetAppWorking(false);
    EXPECT_FALSE(InputEnabled()) << "the outer section still runs";
    SetAppWorking(false);
    EXPECT_TRUE(InputEnabled());
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(WorkingCountTest, AFloatingToolboxTakesNoInputWhileWorkingEither) {
    QDockWidget* pane = frame.Pane(MainFrame::kStartupPane);
    ASSERT_NE(pane, nullptr);
    pane->setFloating(true);
    Pump();
    SetAppWorking(true);
    EXPECT_FALSE(frame.StartupToolbox()->isEnabled());
    SetAppWorking(false);
    EXPECT_TRUE(frame.StartupToolbox()->isEnabled());
}

TEST_F(WorkingCountTest, AFocusWindowDestroyedWhileWorkingIsLeftAlone) {
    auto* other = new QLineEdit(frame.statusBar());  // live while working
    other->show();
    SetAppWorking(true);
    other->setFocus();
    delete edit;
    edit = nullptr;
    SetAppWorking(false);
    EXPECT_TRUE(InputEnabled());
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST_F(WorkingCountTest, LoweringTheCountAtZeroGivesExactlyOneInternalError) {
    const auto texts = BoxesShownDuring([] { SetAppWorking(false); });
    EXPECT_EQ(texts, std::vector<std::string>{"Internal Error: Working count went negative"});
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(InputEnabled());
    // The count is whole again: one section disables and enables as usual.
    SetAppWorking(true);
    EXPECT_FALSE(InputEnabled());
    EXPECT_TRUE(BoxesShownDuring([] { SetAppWorking(false); }).empty());
    EXPECT_TRUE(InputEnabled());
}

TEST_F(WorkingCountTest, ACommandGivenDuringAPumpedCalculationIsIgnored) {
    std::vector<int> commands;
    uiSetCommandHook([&commands](int id) { commands.push_back(id); });
    QAction* first = frame.Toolbar()->actions().front();
    {
        uiProgressBar bar("Calculating", true, false);
        QMetaObject::invokeMethod(first, "trigger", Qt::QueuedConnection);  // the click, in the queue
        bar.SetPercent(50);                                                // which the bar pumps
    }
    Pump();
    uiSetCommandHook(nullptr);
    EXPECT_TRUE(commands.empty());
}

TEST_F(WorkingCountTest, ClosingTheFrameWhileWorkingIsRefused) {
    SetAppWorking(true);
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    SetAppWorking(false);
    EXPECT_TRUE(frame.close());
}

}  // namespace

}  // namespace unity_uiWorkingCountTest
