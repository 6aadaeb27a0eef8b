/*
 * Starts a batch run over a chosen folder, feeds it timer ticks and shows its growing log. The
 * dialog hands itself to run_ as its timers: StartTimer and StopTimer act on the QTimer stored
 * under an id, and each timeout goes through OnTick to run_.Tick with that id. Beside it, the idle
 * watcher keeps one flag in file-level globals, cleared before a wait and set once the event loop
 * has caught up.
 */
#include "uiProcessAllFilesDialog.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "CCalcEdit.h"
#include "rsStringTable.h"

namespace {

bool g_idleSeen = false;
bool g_idleInstalled = false;
bool g_applicationIdlePasses = false;
uiProcessAllFilesDialog* g_dialog = nullptr;

// The fallback is used when the string table has no text for the id.
QString Text(unsigned id, const char* fallback) {
    std::string s;
    return QString::fromStdString(rsLoadString(id, s) ? s : std::string(fallback));
}

}  // namespace

namespace uiIdleWatcher {
// Needs an application object, whose thread selects the dispatcher. Without a dispatcher
// g_idleInstalled stays false, so a later call tries again; once it is true, further calls return
// early and the lambda is connected only once.
void Install() {
    if (g_idleInstalled) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { g_idleSeen = true; });
    g_idleInstalled = true;
    ClearIdleSeen();
}
bool IdleSeen() { return g_idleSeen; }
void UseApplicationIdlePasses() { g_applicationIdlePasses = true; }
void NoteIdlePass() { g_idleSeen = true; }
void ClearIdleSeen() {
    g_idleSeen = false;
    if (g_applicationIdlePasses) return;
    // GLib's dispatcher never announces that it is about to wait; a zero timer
    // runs once the queued events have been handled, which is the same moment.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { g_idleSeen = true; });
}
}  // namespace uiIdleWatcher

uiProcessAllFilesDialog::uiProcessAllFilesDialog(apBatchHost& host, QWidget* parent)
    : QDialog(parent), run_(host, *this) {
    g_dialog = this;
    uiIdleWatcher::Install();
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("Process All Files"));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Folder:"), this));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QString::number(kFolderId));
    row->addWidget(folder_, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    row->addWidget(browse);
    layout->addLayout(row);
    connect(browse, &QPushButton::clicked, this, [this] {
        std::string chosen;
        if (BrowseForFolder(this, folder_->text().toStdString(), Text(916, "Choose a folder").toStdString(), chosen, true))
            folder_->setText(QString::fromStdString(chosen));
    });
    subFolders_ = new QCheckBox(QStringLiteral("Include sub-folders"), this);
    subFolders_->setObjectName(QString::number(kSubFoldersId));
    layout->addWidget(subFolders_);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QString::number(kLogId));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(log_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &uiProcessAllFilesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &uiProcessAllFilesDialog::reject);
    layout->addWidget(buttons);

    // Each lambda captures its own id by value, so a timeout reports which timer fired. The dialog
    // owns the timers as their Qt parent; the map only finds them, and at() throws for an id that
    // is not created here.
    for (int id : {apBatchRun::kOpenTimer, apBatchRun::kIdleTimer, apBatchRun::kCloseTimer}) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTick(id); });
        timers_[id] = timer;
    }
}

uiProcessAllFilesDialog::~uiProcessAllFilesDialog() {
    if (g_dialog == this) g_dialog = nullptr;
}

uiProcessAllFilesDialog* uiProcessAllFilesDialog::Instance() { return g_dialog; }

void uiProcessAllFilesDialog::accept() {
    // The dialog stays up while it runs; OK only starts.
    if (!run_.IsRunning()) run_.Start(folder_->text().toStdString(), subFolders_->isChecked());
}

// Escape and the title bar's close button arrive here too, through QDialog. A true result from
// Cancel() keeps the window up; only false lets it hide.
void uiProcessAllFilesDialog::reject() {
    if (!run_.Cancel()) QDialog::reject();
}

void uiProcessAllFilesDialog::StartTimer(int id, int periodMs) { timers_.at(id)->start(periodMs); }

void uiProcessAllFilesDialog::StopTimer(int id) { timers_.at(id)->stop(); }

// The log is compared by length: growth from 120 to 158 bytes refreshes the view, while 120 before
// and after leaves it alone and saves rebuilding the text.
void uiProcessAllFilesDialog::OnTick(int id) {
    const std::size_t before = run_.Log().size();
    run_.Tick(id);
    if (run_.Log().size() != before) ShowLog();
}

void uiProcessAllFilesDialog::ShowLog() {
    QString text = QString::fromStdString(run_.Log());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    log_->setPlainText(text);
    // setPlainText puts the view back at the top, so it is scrolled to the newest line again.
    // repaint() draws at once, without waiting for the event loop, which the next file may keep
    // busy.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    log_->repaint();
}

// The destructor clears g_dialog, so a second call deletes null, which does nothing.
void DestroyBatchDialog() { delete g_dialog; }
