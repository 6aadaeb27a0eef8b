#include "uiSplashScreen.h"

#include "apFontSupport.h"
#include "apSplash.h"
#include "uiCommand.h"
#include "uiQtAppShell.h"
#include "utMessageBox.h"
#include "utTaskPanelDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QPainter>
#include <QSplashScreen>
#include <QThread>

#include <atomic>

namespace {

constexpr const char* kCreateFailedText = "Failed to create splash screen";
// The stand-in picture's size, that of the usual splash picture.
constexpr int kStandInWidth = 480;
constexpr int kStandInHeight = 300;

// Set while a splash window exists; read from any thread.
std::atomic<bool> splashVisible{false};

bool OnUserInterfaceThread() {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Only its own closer may close it: a close request from the window manager
// (Alt+F4) and a click on it, which QSplashScreen takes as "go", do nothing.
class SplashWindow final : public QSplashScreen {
public:
    explicit SplashWindow(const QPixmap& picture)
        : QSplashScreen(picture, Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::SplashScreen) {
        // Its going is no reason for the program to end, even with no other window up.
        setAttribute(Qt::WA_QuitOnClose, false);
        splashVisible = true;
    }
    ~SplashWindow() override { splashVisible = false; }
    void AllowClose() { closeAllowed_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closeAllowed_) QSplashScreen::closeEvent(event);
        else event->ignore();
    }
    void mousePressEvent(QMouseEvent*) override {}

private:
    bool closeAllowed_ = false;
};

QPixmap StandInPicture() {
    QPixmap picture(kStandInWidth, kStandInHeight);
    picture.fill(QColor(40, 60, 100));
    QPainter p(&picture);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(kStandInHeight / 8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(picture.rect(), Qt::AlignCenter, QString::fromStdString(GetProductName()));
    return picture;
}

QPixmap SplashPicture(int pictureId) {
    QPixmap picture = uiLoadPicture(pictureId);
    return picture.isNull() ? StandInPicture() : picture;
}

bool ShiftAndCtrlHeld() {
    const Qt::KeyboardModifiers m = uiKeyboardModifiers();
    return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier);
}

}  // namespace

uiSplashHolder& uiApplicationSplash() {
    static uiSplashHolder holder;
    return holder;
}

bool StartSplash(uiSplashHolder& holder, int pictureId) {
    if (!OnUserInterfaceThread() || holder.window) return false;
    auto* window = new SplashWindow(SplashPicture(pictureId));
    holder.window = window;
    window->show();
    // Start-up keeps the thread busy from here on: paint once now, while the
    // event loop is not yet running.
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

bool CloseSplash(uiSplashHolder& holder, QWidget* focus) {
    if (!holder.window) return false;
    if (!OnUserInterfaceThread()) return false;
    QSplashScreen* window = holder.window;
    holder.window = nullptr;
    // The window that had the keyboard before the splash came up gets it back:
    // the given one, else the main window with its own last focus widget.
    if (focus && focus->isVisible()) {
        focus->window()->activateWindow();
        focus->setFocus();
    } else if (QMainWindow* main = uiGetMainWindow(); main && main->isVisible()) {
        main->activateWindow();
    }
    if (auto* ours = dynamic_cast<SplashWindow*>(window)) ours->AllowClose();
    window->close();
    // Deleted now, not later: start-up that fails closes it after the event loop
    // has ended for good, and a later deletion would never come.
    delete window;
    splashVisible = false;
    // Where the splash stood over the main window, the window paints afresh.
    if (QMainWindow* main = uiGetMainWindow()) main->update();
    return true;
}

bool IsSplashVisible() { return splashVisible; }

void uiCloseApplicationSplash() {
    if (!splashVisible) return;
    if (OnUserInterfaceThread()) {
        CloseSplash(uiApplicationSplash(), nullptr);
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        // A worker's box reaches the user-interface thread later and closes the
        // splash there itself: nothing here waits for it.
        QMetaObject::invokeMethod(app, [] { CloseSplash(uiApplicationSplash(), nullptr); }, Qt::QueuedConnection);
    }
}

bool CreateSplashScreen(const std::string& programFolder, bool& installFonts) {
    const apSplashDecision d =
        DecideSplashScreen(ReadSplashInputs(programFolder, GetMissingPostScriptFontPercent(), ShiftAndCtrlHeld()));
    installFonts = d.fontInstall;
    if (!d.show) return false;
    if (uiApplicationSplash().window) return true;  // already up: one is enough
    if (!StartSplash(uiApplicationSplash(), d.pictureId)) {
        ShowMessageBox(kCreateFailedText, utMB_OK | utMB_ICONERROR);
        return false;
    }
    return true;
}
