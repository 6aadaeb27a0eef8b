// The splash window's side of start-up, offscreen, with the real shell: what
// closes it and what does not. Which picture start-up wants is the core's
// decision (apSplash) and is tested there.
#include "uiCommand.h"
#include "uiQtAppShell.h"
#include "uiSplashScreen.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSplashScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace unity_uiSplashTest {

namespace {

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { uiSetKeyboardModifiers(Qt::NoModifier); }
    void TearDown() override {
        HideSplashScreen();
        QCoreApplication::processEvents();
        uiClearKeyboardModifiers();
    }
    // Starts up the way the program does; false when no splash came up.
    bool Create() {
        bool installFonts = true;
        const bool up = CreateSplashScreen(std::string(), installFonts);
        EXPECT_FALSE(installFonts);  // no font converter to look after
        return up;
    }
    static QSplashScreen* Splash() { return uiApplicationSplash().window; }

    // Answers the next box with OK, noting whether the splash was up when it showed.
    void AnswerNextBox() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            splashUpUnderBox = IsSplashVisible() || Splash() != nullptr;
            box->done(QMessageBox::Ok);
        });
    }

    QMainWindow main;
    uiQtAppShell shell;
    utScopedAppShell installed{shell};
    bool splashUpUnderBox = true;
};

TEST_F(SplashTest, ComesUpWithAStandInPictureAndIgnoresCloseRequestsAndClicks) {
    ASSERT_TRUE(Create());
    QSplashScreen* splash = Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(IsSplashVisible());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->pixmap().isNull());  // the test data holds no picture 260
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Create());
    EXPECT_EQ(Splash(), splash) << "one splash, not two";

    EXPECT_FALSE(splash->close());  // Alt+F4 and the like
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(splash, &click);
    QCoreApplication::processEvents();
    EXPECT_EQ(Splash(), splash);
    EXPECT_TRUE(splash->isVisible());

    QPointer<QSplashScreen> watched(splash);
    HideSplashScreen();
    EXPECT_FALSE(IsSplashVisible());
    EXPECT_EQ(Splash(), nullptr);
    // Gone at once, with no event loop to come (start-up failed, exit runs).
    EXPECT_EQ(watched, nullptr);
    HideSplashScreen();  // start-up's own close at the end finds nothing
    EXPECT_FALSE(IsSplashVisible());
}

TEST_F(SplashTest, AMessageBoxDuringStartUpClosesTheSplashBeforeItShows) {
    // Through util's box function, and straight to the shell.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "shell's MessageBox" : "ShowMessageBox");
        ASSERT_TRUE(Create());
        splashUpUnderBox = true;
        AnswerNextBox();
        const int answer = direct ? shell.MessageBox("Data folder missing", "Tapercut Pro", utMB_OK, nullptr)
                                  : ShowMessageBox("Data folder missing");
        EXPECT_EQ(answer, utIDOK);
        EXPECT_FALSE(splashUpUnderBox);
        EXPECT_FALSE(IsSplashVisible());
    }
}

TEST_F(SplashTest, ShiftAndCtrlHeldShowNone) {
    uiSetKeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(Create());
    EXPECT_FALSE(IsSplashVisible());
    uiSetKeyboardModifiers(Qt::ShiftModifier);  // one of the two is not enough
    EXPECT_TRUE(Create());
}

TEST_F(SplashTest, HiddenFromAWorkerThreadItClosesOnTheUserInterfaceThread) {
    ASSERT_TRUE(Create());
    std::thread worker([] { HideSplashScreen(); });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsSplashVisible());
    EXPECT_EQ(Splash(), nullptr);
}

TEST_F(SplashTest, ClosingGivesTheFocusToTheMainWindow) {
    shell.SetMainWindow(&main);
    main.show();
    ASSERT_TRUE(Create());
    QApplication::setActiveWindow(Splash());
    HideSplashScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &main);
    shell.SetMainWindow(nullptr);
}

TEST(SplashFailure, OneThatCannotBeMadeSaysSoAndStartUpGoesOn) {
    // Off the user-interface thread no window can be made.
    utRecordingShell recorder;
    utScopedAppShell installed(recorder);
    uiSetKeyboardModifiers(Qt::NoModifier);
    bool up = true;
    bool installFonts = true;
    std::thread worker([&] { up = CreateSplashScreen(std::string(), installFonts); });
    worker.join();
    uiClearKeyboardModifiers();
    EXPECT_FALSE(up);
    EXPECT_FALSE(installFonts);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].text, "Failed to create splash screen");
    EXPECT_EQ(recorder.Messages()[0].type, unsigned(utMB_ICONERROR));
}

}  // namespace

namespace {

TEST(Screenshot, SplashPicture) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    uiQtAppShell shell;
    utScopedAppShell installed(shell);
    uiSetKeyboardModifiers(Qt::NoModifier);
    bool installFonts = false;
    ASSERT_TRUE(CreateSplashScreen(std::string(), installFonts));
    QSplashScreen* splash = uiApplicationSplash().window;
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->grab().save(folder + "/splash.png"));
    HideSplashScreen();
    uiClearKeyboardModifiers();
    EXPECT_FALSE(IsSplashVisible());
}

}  // namespace

}  // namespace unity_uiSplashTest
