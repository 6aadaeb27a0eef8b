#pragma once
// The batch dialog: opens every document of a folder in turn and logs what it
// did (a maintenance aid). The steps are apBatchRun's; this window holds the
// folder, the sub-folder box and the log, and drives the run with its three
// timers. At most one exists; Cancel during a run ends it after the current
// file, otherwise hides the dialog.
//
// The program's idle passes are seen through uiIdleWatcher: a step runs only
// after the event loop has emptied its queue once since the step before.
// User-interface thread only.
#include <QDialog>

#include <map>
#include <memory>

#include "apBatchRun.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

// Sets a flag each time the event loop has handled what was queued (it is about
// to wait for events).
namespace uiIdleWatcher {
// Installs the watcher on the running application's event dispatcher (once).
void Install();
bool IdleSeen();
void ClearIdleSeen();
// The program runs idle passes of its own (the application object): from then
// on only NoteIdlePass, at the end of each, sets the flag, so the program's idle
// passes and the batch run's wait are one flag.
void UseApplicationIdlePasses();
void NoteIdlePass();
}  // namespace uiIdleWatcher

class uiProcessAllFilesDialog : public QDialog, private apBatchTimers {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 935;
    static constexpr int kSubFoldersId = 2082, kLogId = 2083, kFolderId = 2081;

    // `host` opens and closes documents; it outlives the dialog.
    explicit uiProcessAllFilesDialog(apBatchHost& host, QWidget* parent = nullptr);
    ~uiProcessAllFilesDialog() override;

    // The one dialog, or null.
    static uiProcessAllFilesDialog* Instance();

    QLineEdit* FolderEdit() const { return folder_; }
    QCheckBox* SubFoldersBox() const { return subFolders_; }
    QPlainTextEdit* LogView() const { return log_; }
    const apBatchRun& Run() const { return run_; }

    // OK: starts the run over the folder.
    void accept() override;
    // Cancel: see above.
    void reject() override;

private:
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void OnTick(int id);
    void ShowLog();

    apBatchRun run_;
    QLineEdit* folder_ = nullptr;
    QCheckBox* subFolders_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    std::map<int, QTimer*> timers_;
};

// Deletes the batch dialog when one exists (the application's exit calls it).
void DestroyBatchDialog();
