/*
 * Answers the core's requests to the running application with Qt: message boxes, status-bar text
 * and progress, profile values and the blocking of input during long work. A message box goes from
 * its type bits through uiLayoutMessageBox and BuildMessageBox to ShowBox, which turns Qt's button
 * back into an id. OnWorkingStarted and OnWorkingEnded form a pair: the first records what it
 * disables and where the focus was, and the second undoes exactly that. The main window is held in
 * QPointers, so it reads as null once destroyed.
 */
#include "uiQtAppShell.h"

#include "MainFrame.h"

#include "CSkinProgress.h"
#include "uiCommand.h"
#include "uiSplashScreen.h"
#include "rsStringTable.h"
#include "utIniProfile.h"
#include "utMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>

#include <clocale>

namespace {

// Shared by all shells: the latest SetMainWindow wins.
QPointer<QMainWindow> installedMainWindow;

constexpr unsigned kProductNameId = 128;

QMessageBox::StandardButton StandardFor(int id) {
    switch (id) {
        case utIDOK: return QMessageBox::Ok;
        case utIDCANCEL: return QMessageBox::Cancel;
        case utIDABORT: return QMessageBox::Abort;
        case utIDRETRY: return QMessageBox::Retry;
        case utIDIGNORE: return QMessageBox::Ignore;
        case utIDYES: return QMessageBox::Yes;
        default: return QMessageBox::No;
    }
}

// The reverse of StandardFor. 0 marks a result that is none of these buttons, and ShowBox then
// answers with the default button.
int IdFor(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Ok: return utIDOK;
        case QMessageBox::Cancel: return utIDCANCEL;
        case QMessageBox::Abort: return utIDABORT;
        case QMessageBox::Retry: return utIDRETRY;
        case QMessageBox::Ignore: return utIDIGNORE;
        case QMessageBox::Yes: return utIDYES;
        case QMessageBox::No: return utIDNO;
        default: return 0;
    }
}

// QMessageBox picks an Escape button by itself (No in a Yes/No box, say); here
// Escape does only what the box's layout allows.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    int escapeId = 0;

protected:
    // done() gets the same value a click on that button would give, so ShowBox needs no special
    // case: utIDCANCEL becomes QMessageBox::Cancel here and utIDCANCEL again in IdFor. With
    // escapeId 0 the key is swallowed, or the base class would choose a button itself.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            if (escapeId) done(StandardFor(escapeId));
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    // Closing by the title bar follows the same rule as Escape: a Yes/No box has escapeId 0 and
    // stays up until a button is pressed.
    void closeEvent(QCloseEvent* e) override {
        if (!escapeId) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
};

// The bar's window belongs to the status bar, which may go first (the main window
// closing under a long calculation): the calculation's handle then answers as a
// bar without a window, and Cancel stays pressed once it was.
class SkinProgressHandle final : public utStatusProgress {
public:
    explicit SkinProgressHandle(CSkinProgress* bar) : bar_(bar) {}
    // The handle owns the bar unless the status bar has destroyed it first; the QPointer is then
    // null, which prevents a second delete.
    ~SkinProgressHandle() override {
        if (!bar_) return;
        bar_->RemoveFromStatusBar();
        delete bar_.data();
    }
    // Without a bar the events are still processed, so the program keeps responding during the
    // calculation. Note() comes last so that a Cancel pressed during the call is remembered.
    void SetPercent(int percent) override {
        if (bar_) bar_->SetPercent(percent); else PumpMessages();
        Note();
    }
    void Step() override {
        if (bar_) bar_->Step(); else PumpMessages();
        Note();
    }
    void PumpMessages() override {
        if (bar_) bar_->PumpMessages(); else QCoreApplication::processEvents();
        Note();
    }
    bool IsCancelled() const override { return cancelled_ || (bar_ && bar_->IsCancelled()); }
    void SetText(const std::string& text, bool redraw) override {
        if (bar_) bar_->SetText(text, redraw);
    }

private:
    void Note() { cancelled_ = cancelled_ || (bar_ && bar_->IsCancelled()); }
    QPointer<CSkinProgress> bar_;
    bool cancelled_ = false;
};

}  // namespace

// Both settings are needed: the first covers the C library's number functions, the second Qt's
// default locale. With them 3.5 is written "3.5" even where the environment asks for "3,5"; the
// other locale categories stay as they were.
void uiFixNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// The lowest four bits choose the buttons and the next four the icon. For example, utMB_YESNO |
// utMB_ICONQUESTION gives Yes and No, the question icon and escapeButton 0. An unknown button type
// becomes a plain OK box, and an unknown icon leaves NoIcon.
uiMessageBoxLayout uiLayoutMessageBox(unsigned type) {
    uiMessageBoxLayout l;
    switch (type & 0xFu) {
        case utMB_OKCANCEL: l.buttons = {utIDOK, utIDCANCEL}; break;
        case utMB_ABORTRETRYIGNORE: l.buttons = {utIDABORT, utIDRETRY, utIDIGNORE}; break;
        case utMB_YESNOCANCEL: l.buttons = {utIDYES, utIDNO, utIDCANCEL}; break;
        case utMB_YESNO: l.buttons = {utIDYES, utIDNO}; break;
        case utMB_RETRYCANCEL: l.buttons = {utIDRETRY, utIDCANCEL}; break;
        default: l.buttons = {utIDOK}; break;
    }
    l.defaultButton = utDefaultButton(type);
    for (int b : l.buttons)
        if (b == utIDCANCEL) l.escapeButton = utIDCANCEL;
    if (l.buttons == std::vector<int>{utIDOK}) l.escapeButton = utIDOK;
    switch (type & 0xF0u) {
        case utMB_ICONERROR: l.icon = QMessageBox::Critical; break;
        case utMB_ICONQUESTION: l.icon = QMessageBox::Question; break;
        case utMB_ICONWARNING: l.icon = QMessageBox::Warning; break;
        case utMB_ICONINFORMATION: l.icon = QMessageBox::Information; break;
        default: break;
    }
    return l;
}

QMainWindow* uiGetMainWindow() { return installedMainWindow; }

uiQtAppShell::uiQtAppShell() = default;
uiQtAppShell::~uiQtAppShell() {
    // A shell that goes after another one has installed a different window must leave that window
    // in place.
    if (installedMainWindow == mainWindow_) installedMainWindow = nullptr;
}

void uiQtAppShell::SetMainWindow(QMainWindow* window) {
    mainWindow_ = window;
    installedMainWindow = window;
}
QMainWindow* uiQtAppShell::MainWindow() const { return mainWindow_; }
void uiQtAppShell::SetProfile(utIniProfile* profile) { profile_ = profile; }

bool uiQtAppShell::IsAppInMM() const { return inMM_; }

std::string uiQtAppShell::GetProductName() const {
    std::string name;
    return rsLoadString(kProductNameId, name) ? name : utAppShell::GetProductName();
}

void uiQtAppShell::HideSplashScreen() { uiCloseApplicationSplash(); }

namespace {
std::function<void()> gWorkingChanged;
void WorkingChanged() {
    if (gWorkingChanged) gWorkingChanged();
}
}  // namespace

void uiSetWorkingChangedHook(std::function<void()> hook) { gWorkingChanged = std::move(hook); }

// The hook runs even without a main window. The focus is read before the loop because disabling a
// widget takes the focus from it. Only direct children are visited, since their own children are
// disabled with them.
void uiQtAppShell::OnWorkingStarted() {
    WorkingChanged();
    if (!mainWindow_) return;
    focusBeforeWork_ = QApplication::focusWidget();
    disabledForWork_.clear();
    for (QObject* child : mainWindow_->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Widgets already disabled are not recorded: if toolbar A is enabled and B is not, only A
        // is listed, and OnWorkingEnded leaves B disabled.
        if (!w || w == mainWindow_->statusBar() || !w->isEnabled()) continue;
        // A floating toolbox or toolbar is a window of its own but still the main
        // window's input; the dialogs it owns are not.
        if (w->isWindow() && !qobject_cast<QDockWidget*>(w) && !qobject_cast<QToolBar*>(w)) continue;
        w->setEnabled(false);
        disabledForWork_.emplace_back(w);
    }
}

// Widgets are enabled before the focus returns, because a disabled widget cannot take it. The hook
// comes last and so sees the restored state. Clearing the list makes a repeated call harmless.
void uiQtAppShell::OnWorkingEnded() {
    for (const QPointer<QWidget>& w : disabledForWork_)
        if (w) w->setEnabled(true);
    disabledForWork_.clear();
    if (focusBeforeWork_) focusBeforeWork_->setFocus();
    focusBeforeWork_ = nullptr;
    WorkingChanged();
}

// The pointer must have been a QWidget* when it became void*; the cast back adjusts nothing, so a
// pointer to another base class would be wrong.
void uiQtAppShell::EnableWindow(void* window, bool enable) {
    if (window) static_cast<QWidget*>(window)->setEnabled(enable);
}

// The caller owns the box and must delete it, though an owner widget would also delete it as its
// parent. ShowBox does so with a unique_ptr.
QMessageBox* uiQtAppShell::BuildMessageBox(const std::string& text, const std::string& caption, unsigned type,
                                           QWidget* owner) {
    const uiMessageBoxLayout l = uiLayoutMessageBox(type);
    auto* box = new Box(owner);
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(QString::fromStdString(text));
    box->setIcon(l.icon);
    for (int id : l.buttons) {
        QAbstractButton* b = box->addButton(StandardFor(id));
        if (id == l.defaultButton) box->setDefaultButton(static_cast<QPushButton*>(b));
    }
    box->escapeId = l.escapeButton;
    return box;
}

int uiQtAppShell::ShowBox(const std::string& text, const std::string& caption, unsigned type, void* owner) {
    HideSplashScreen();  // also for callers that come here without util's box functions
    QWidget* parent = owner ? static_cast<QWidget*>(owner) : static_cast<QWidget*>(mainWindow_.data());
    std::unique_ptr<QMessageBox> box(BuildMessageBox(text, caption, type, parent));
    const int result = box->exec();
    const int id = IdFor(static_cast<QMessageBox::StandardButton>(result));
    return id ? id : utDefaultButton(type);
}

// Widgets may be used only on the application's thread, so a worker queues the box there and
// blocks. That wait makes the captures by reference valid, and the thread test is essential: a
// blocking queued call to one's own thread deadlocks. The user-interface thread must not be
// waiting for that worker meanwhile.
int uiQtAppShell::MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return utAppShell::MessageBox(text, caption, type, owner);
    if (QThread::currentThread() == app->thread()) return ShowBox(text, caption, type, owner);
    int answer = 0;
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowBox(text, caption, type, owner); }, Qt::BlockingQueuedConnection);
    return answer;
}

void uiQtAppShell::SetStatusPaneText(int pane, const std::string& text) {
    if (!mainWindow_) return;
    QStatusBar* bar = mainWindow_->statusBar();
    const QString t = QString::fromStdString(text);
    if (pane <= 0) {
        bar->showMessage(t);
        return;
    }
    // Panes 1.. are labels at the right, made when first written.
    const QString name = QStringLiteral("pane%1").arg(pane);
    // The object name is the only record of a pane: the first write to pane 2 creates "pane2", and
    // later writes find it. Labels stand in the order of their first writing, not by number.
    auto* label = bar->findChild<QLabel*>(name);
    if (!label) {
        label = new QLabel(bar);
        label->setObjectName(name);
        bar->addPermanentWidget(label);
    }
    label->setText(t);
}

// The result is never null, even without a main window; the bar then gets a null status bar. The
// returned handle takes over the bar. With sweep 0 the fourth and sixth arguments are true and
// false, otherwise the reverse.
std::unique_ptr<utStatusProgress> uiQtAppShell::CreateStatusProgress(const std::string& caption, int withCancel,
                                                                     int sweep, int stepMilliseconds) {
    QStatusBar* bar = mainWindow_ ? mainWindow_->statusBar() : nullptr;
    return std::make_unique<SkinProgressHandle>(
        new CSkinProgress(bar, caption, 100, sweep == 0, withCancel != 0, sweep != 0, stepMilliseconds));
}

void uiQtAppShell::PostCommand(int commandId) { uiPostCommand(mainWindow_, commandId); }

void uiQtAppShell::ResetToolpathToolbox() {
    if (MainFrame* frame = MainFrame::Get()) frame->ResetToolpathToolbox();
}

// The four profile methods choose their store on each call. SetProfile copies nothing across, so
// values written before it stay in the base class's store and are not seen afterwards.
int uiQtAppShell::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
    return profile_ ? profile_->GetProfileInt(section, entry, defaultValue)
                    : utAppShell::GetProfileInt(section, entry, defaultValue);
}
bool uiQtAppShell::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return profile_ ? profile_->WriteProfileInt(section, entry, value)
                    : utAppShell::WriteProfileInt(section, entry, value);
}
std::string uiQtAppShell::GetProfileString(const std::string& section, const std::string& entry,
                                           const std::string& defaultValue) {
    return profile_ ? profile_->GetProfileString(section, entry, defaultValue)
                    : utAppShell::GetProfileString(section, entry, defaultValue);
}
bool uiQtAppShell::WriteProfileString(const std::string& section, const std::string& entry,
                                      const std::string& value) {
    return profile_ ? profile_->WriteProfileString(section, entry, value)
                    : utAppShell::WriteProfileString(section, entry, value);
}

// An empty function is dropped, since calling it would throw. With an application the task is
// queued even from the user-interface thread, so the caller goes on first and the task must not
// refer to its local variables.
void uiQtAppShell::RunOnUserInterfaceThread(std::function<void()> task) {
    if (!task) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    } else {
        task();
    }
}
