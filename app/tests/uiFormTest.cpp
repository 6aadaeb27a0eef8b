/*
 * Tests the task panel form together with the shortcuts, hooks, pictures and tooltips around it. A
 * key press sent to the form's edit passes through the accelerators added in SetUp(), is posted as
 * a uiCommandEvent and ends in the recording main window's list, so the event queue has to run
 * before that list is read. The working count and the keyboard modifiers are global state, and the
 * fixture resets them so that no test sees what another left behind.
 */
#include "uiCommand.h"
#include "uiQtAppShell.h"
#include "utCommonControls.h"
#include "utTaskPanelDlg.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace unity_uiFormTest {

namespace {

// Catches command events before QMainWindow sees them and keeps their ids in order of arrival.
// Returning true marks them handled; other events go to the base class unchanged.
class RecordingMainWindow : public QMainWindow {
public:
    std::vector<int> commands;

protected:
    bool event(QEvent* e) override {
        if (e->type() == uiCommandEvent::EventType()) {
            commands.push_back(static_cast<uiCommandEvent*>(e)->Command());
            return true;
        }
        return QMainWindow::event(e);
    }
};

// The members depend on their order: the window and shell are built before the shell is installed,
// and the form comes last, so it is destroyed first while the other three still exist. The edit is
// a child of the form and is deleted with it.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        shell.SetMainWindow(&main);
        edit = new QLineEdit(&form);
        AddGlobalAccelerators(&form);
    }
    void TearDown() override {
        uiClearKeyboardModifiers();
        ResetAppWorkingCount();
    }
    // Sends a key press to the form's edit with these modifiers held, and lets the
    // posted commands arrive.
    void Press(int key, Qt::KeyboardModifiers held, Qt::KeyboardModifiers eventModifiers = {}) {
        // The held keys are set both as the keyboard state and in the event, since a synthetic
        // event presses no real key. eventModifiers, such as the keypad flag, go into the event
        // alone.
        uiSetKeyboardModifiers(held);
        QKeyEvent e(QEvent::KeyPress, key, held | eventModifiers);
        QApplication::sendEvent(edit, &e);
        QCoreApplication::processEvents();
    }

    RecordingMainWindow main;
    uiQtAppShell shell;
    utScopedAppShell installed{shell};
    utTaskPanelDlg form;
    QLineEdit* edit = nullptr;
};

}  // namespace

TEST_F(FormTest, GlobalShortcutsPostTheirCommandsToTheMainWindow) {
    const struct {
        int key;
        // "held" becomes the keyboard state, "keypad" is only a flag in the event: Ctrl with the
        // keypad's comma posts 33259, the same keys without the flag post nothing.
        Qt::KeyboardModifiers held, keypad;
        int command;  // 0: nothing posted
    } table[] = {
        {Qt::Key_F11, Qt::NoModifier, {}, 32974},
        {Qt::Key_F11, Qt::ControlModifier, {}, 57643},
        {Qt::Key_F10, Qt::ControlModifier, {}, 57644},
        {Qt::Key_F10, Qt::NoModifier, {}, 0},
        {Qt::Key_Z, Qt::ControlModifier, {}, 57643},
        {Qt::Key_F6, Qt::ShiftModifier, {}, 33047},
        {Qt::Key_F6, Qt::ShiftModifier | Qt::ControlModifier, {}, 0},  // both states must match
        {Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier, {}, 57651},
        {Qt::Key_Comma, Qt::ControlModifier, Qt::KeypadModifier, 33259},
        {Qt::Key_Comma, Qt::ControlModifier, {}, 0},  // not the keypad's
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.key);
        main.commands.clear();
        Press(t.key, t.held, t.keypad);
        EXPECT_EQ(main.commands, t.command ? std::vector<int>{t.command} : std::vector<int>{});
    }
}

TEST_F(FormTest, EscapeIsSwallowedOnlyWhileWorking) {
    uiSetKeyboardModifiers(Qt::NoModifier);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // False lets the key go on to its normal handling; true, while working, means it stops here.
    EXPECT_FALSE(form.PreTranslateKey(e));
    SetAppWorking(true);
    EXPECT_TRUE(form.PreTranslateKey(e));
    SetAppWorking(false);
    EXPECT_TRUE(main.commands.empty());
}

TEST_F(FormTest, WithoutAMainWindowNoShortcutIsTaken) {
    shell.SetMainWindow(nullptr);
    uiSetKeyboardModifiers(Qt::NoModifier);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    // The same key without modifiers posts 32974 when there is a main window.
    EXPECT_FALSE(form.PreTranslateKey(e));
}

TEST_F(FormTest, ColoursOfAnUnhostedAndAHostedForm) {
    EXPECT_EQ(form.GetBrushColour(), QColor(255, 0, 0));
    EXPECT_EQ(form.GetControlColour(edit), QColor(255, 0, 0));
    EXPECT_EQ(form.GetPanelColour(), QColor(Qt::white));
    QWidget host;
    QPalette p = host.palette();
    p.setColor(QPalette::Window, QColor(10, 20, 30));
    host.setPalette(p);
    form.SetTaskPanelItem(&host);
    // The brush colour is red without a host, the host's window colour once there is one, and a
    // panel colour set explicitly wins over the host.
    EXPECT_EQ(form.GetBrushColour(), QColor(10, 20, 30));
    form.SetPanelColour(QColor(1, 2, 3));
    EXPECT_EQ(form.GetBrushColour(), QColor(1, 2, 3));
    utTaskPanelDlg modal(nullptr, 494);
    EXPECT_FALSE(modal.IsPanelForm());
}

TEST_F(FormTest, PicturesAndTooltipAreasAreCollectedFromNumberedLabels) {
    auto* picture = new QLabel(&form);
    picture->setObjectName("987654");  // no picture file: an empty picture
    picture->setGeometry(5, 5, 20, 20);
    uiMarkPicture(picture);
    auto* unnamed = new QLabel(&form);  // id -1: neither
    uiMarkPicture(unnamed);
    ASSERT_TRUE(form.OnInitDialog());
    EXPECT_TRUE(picture->isHidden());
    ASSERT_NE(form.FindImage(987654), nullptr);
    EXPECT_TRUE(form.FindImage(987654)->picture.isNull());
    // The result is the visibility before the call, not whether it changed: shown at first gives
    // 1, still shown gives 1, hidden by then gives 0. An unknown id gives 0 as well.
    EXPECT_EQ(form.SetImage(987654, true, false), 1);
    EXPECT_EQ(form.SetImage(987654, false, false), 1);
    EXPECT_EQ(form.SetImage(987654, true, false), 0);
    EXPECT_EQ(form.SetImage(42, true, true), 0);
    EXPECT_FALSE(form.OffsetImage(42, 1, 1));
    EXPECT_TRUE(form.OffsetImage(987654, 3, 4));
    EXPECT_EQ(form.FindImage(987654)->rect.topLeft(), QPoint(8, 9));

    QWidget anchor(&form);
    anchor.setGeometry(100, 50, 40, 30);  // right edge at 140, bottom at 79
    EXPECT_TRUE(form.AnchorImage(987654, &anchor, 2));
    anchor.move(200, 150);
    // The anchor moved by (100, 100), from (100, 50) to (200, 150), so the picture moves from (8,
    // 9) to (108, 109).
    form.ResetImages();
    EXPECT_EQ(form.FindImage(987654)->rect.topLeft(), QPoint(8 + 100, 9 + 100));
}

TEST(SubclassWndTest, ChainedHooksSeeEventsNewestFirstAndDetachOnDestroy) {
    struct Hook : utSubclassWnd {
        std::vector<int>* log;
        int id;
        Hook(std::vector<int>* l, int i) : log(l), id(i) {}
        bool WindowProc(QWidget* w, QEvent* e) override {
            if (e->type() == QEvent::User) log->push_back(id);
            // The base call hands the event on to the hook installed earlier; without it the older
            // hook would see nothing.
            return utSubclassWnd::WindowProc(w, e);
        }
    };
    std::vector<int> log;
    auto* window = new QWidget;
    Hook first(&log, 1), second(&log, 2);
    first.HookWindow(window);
    second.HookWindow(window);
    QEvent e(QEvent::User);
    QApplication::sendEvent(window, &e);
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    // Takes out the older hook while the newer one stays; the next event must still reach the
    // newer one, once.
    first.HookWindow(nullptr);
    QApplication::sendEvent(window, &e);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 2}));
    // The hook object outlives its window here, so its pointer has to be cleared when the window
    // goes.
    delete window;
    EXPECT_EQ(second.GetHookedWindow(), nullptr);
}

TEST(CommandPictureTest, MissingPictureBecomesATileWithTheCaptionsInitial) {
    const QImage tile = uiCommandPicture(32909, 20).toImage();  // no art: "Show Fourth Moves"
    ASSERT_EQ(tile.size(), QSize(20, 20));
    EXPECT_EQ(QColor(tile.pixel(0, 0)), QColor(90, 110, 150));
    bool letter = false;  // some white pixels of the "S"
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) letter = letter || QColor(tile.pixel(x, y)).lightness() > 200;
    EXPECT_TRUE(letter);
}

TEST_F(FormTest, TooltipOfANumberedLabelComesFromGetToolName) {
    struct Form : utTaskPanelDlg {
        std::vector<int> asked;
        QString GetToolName(int id) override {
            asked.push_back(id);
            return QStringLiteral("tool %1").arg(id);
        }
    } named;
    auto* label = new QLabel(&named);
    label->setObjectName("1188");
    label->setGeometry(10, 10, 50, 20);
    named.OnInitDialog();
    // The label covers x 10 to 59 and y 10 to 29, so (20, 15) hits it and (200, 150) does not.
    // Both events go to the form, which finds the label by position.
    QHelpEvent inside(QEvent::ToolTip, QPoint(20, 15), QPoint(20, 15));
    QApplication::sendEvent(&named, &inside);
    QHelpEvent outside(QEvent::ToolTip, QPoint(200, 150), QPoint(200, 150));
    QApplication::sendEvent(&named, &outside);
    EXPECT_EQ(named.asked, std::vector<int>{1188});
}

}  // namespace unity_uiFormTest
