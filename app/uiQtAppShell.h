#pragma once
// The application shell of the windowed program (utAppShell.h): what the headless
// core asks of the running application, answered with Qt.
//
//     uiQtAppShell shell;               // after the QApplication exists
//     shell.SetMainWindow(&frame);
//     utScopedAppShell installed(shell);
//
// Message boxes: the splash window goes first, so that no box hides behind it;
// the utMB_ bits give the buttons, the icon and the default button;
// Escape answers Cancel where the box has one, OK in an OK-only box and does
// nothing otherwise; a null owner means the main window. A call from a worker
// thread is carried over to the user-interface thread and waits for the answer.
// Status-bar progress bars are CSkinProgress bars in the main window's status bar
// (none without one). While the application is working every child of the main
// window but its status bar (floating toolboxes and toolbars too) is disabled, so
// Cancel stays clickable, and the focus is given back afterwards unless its
// widget was destroyed meanwhile. The profile is a utIniProfile when one is set, else the
// headless in-memory one.
//
// uiFixNumericLocale() is called once after the QApplication is made: Qt takes
// the process locale from the environment, and no field may show or read a
// decimal comma.
#include "utAppShell.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <vector>

class QMainWindow;
class QWidget;
class utIniProfile;

void uiFixNumericLocale();

// What a box of a given utMB_ type shows. Ids are utIDOK ...; escape 0 means
// Escape does nothing.
struct uiMessageBoxLayout {
    std::vector<int> buttons;
    int defaultButton = 0;
    int escapeButton = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
uiMessageBoxLayout uiLayoutMessageBox(unsigned type);

// The main window of the installed uiQtAppShell, or null.
QMainWindow* uiGetMainWindow();

// Called after the working count has left or reached 0 (the command router
// brings its enabled states up to date). Null: nothing.
void uiSetWorkingChangedHook(std::function<void()> hook);

class uiQtAppShell : public utAppShell {
public:
    uiQtAppShell();
    ~uiQtAppShell() override;

    void SetMainWindow(QMainWindow* window);
    QMainWindow* MainWindow() const;
    void SetProfile(utIniProfile* profile);  // not owned; null: in memory
    void SetAppInMM(bool inMM) { inMM_ = inMM; }

    bool IsAppInMM() const override;
    std::string GetProductName() const override;
    // Closes the start-up splash when it is up (uiSplashScreen.h).
    void HideSplashScreen() override;
    void OnWorkingStarted() override;
    void OnWorkingEnded() override;
    void EnableWindow(void* window, bool enable) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner) override;
    void SetStatusPaneText(int pane, const std::string& text) override;
    std::unique_ptr<utStatusProgress> CreateStatusProgress(const std::string& caption, int withCancel, int sweep,
                                                           int stepMilliseconds) override;
    // A uiCommandEvent to the main window (uiCommand.h); nothing without one.
    void PostCommand(int commandId) override;
    // The main frame's (MainFrame.h); nothing without one.
    void ResetToolpathToolbox() override;
    // Queued to the application's event loop; run at once without an application.
    void RunOnUserInterfaceThread(std::function<void()> task) override;
    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) override;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) override;

    // The box that MessageBox shows, before it is shown (tests press its buttons).
    static QMessageBox* BuildMessageBox(const std::string& text, const std::string& caption, unsigned type,
                                        QWidget* owner);

private:
    int ShowBox(const std::string& text, const std::string& caption, unsigned type, void* owner);

    QPointer<QMainWindow> mainWindow_;
    utIniProfile* profile_ = nullptr;
    bool inMM_ = true;
    QPointer<QWidget> focusBeforeWork_;
    std::vector<QPointer<QWidget>> disabledForWork_;
};
