/*
 * Takes a folder's documents through open, settle and close, with one timer for each stage. Start
 * lists the files and starts the open timer; Tick does the stage whose timer fired and starts the
 * timer of the next, while position_ marks the current file. Finish adds the summary and drops the
 * batch flag, either after the last close or on the tick after a last file that failed to open.
 */
#include "apBatchRun.h"

#include <cstdio>

#include "utDirRead.h"
#include "utMessageBox.h"

bool apBatchRun::Start(const std::string& folder, bool subFolders) {
    if (running_) return false;
    if (folder.empty()) {
        ShowMessageBoxId(913);
        return false;
    }
    utDirRead reader;
    reader.AddFolder(folder, subFolders);
    reader.ReadFiles(kPattern, true, false);
    files_.clear();
    // GetFile counts from 1, not 0.
    for (int i = 1; i <= reader.GetFileCount(); ++i) files_.push_back(reader.GetFile(i).path);
    processed_ = 0;
    position_ = 0;
    if (files_.empty()) return false;
    host_.SetBatchRunning(true);
    running_ = true;
    abort_ = false;
    timers_.StartTimer(kOpenTimer, 1000);
    return true;
}

void apBatchRun::Tick(int timerId) {
    // Opening may ask about saving a document, and ticks can arrive while that question is up;
    // insideOpen_ turns them away so that the file is not opened twice.
    if (!running_ || insideOpen_ || !host_.IdleSeen()) return;
    if (position_ >= files_.size()) {
        // The last file did not open: nothing is left to close.
        timers_.StopTimer(timerId);
        Finish();
        return;
    }
    switch (timerId) {
    case kOpenTimer: {
        const std::string& path = files_[position_];
        insideOpen_ = true;
        const bool opened = host_.OpenDocumentFile(path);
        insideOpen_ = false;
        if (opened) {
            timers_.StopTimer(kOpenTimer);
            host_.ClearIdleSeen();
            timers_.StartTimer(kIdleTimer, 100);
            log_ += path;
        } else {
            log_ += "ERROR: Failed to open\r\n   ";
            log_ += path;
            // The open timer is still running, so its next tick tries the following file. Failed
            // files are not counted in processed_.
            ++position_;
        }
        log_ += "\r\n";
        break;
    }
    case kIdleTimer:
        timers_.StopTimer(kIdleTimer);
        host_.ClearIdleSeen();
        timers_.StartTimer(kCloseTimer, 100);
        break;
    case kCloseTimer:
        host_.CloseDocument();
        host_.ClearIdleSeen();
        timers_.StopTimer(kCloseTimer);
        ++position_;
        ++processed_;
        if (!abort_ && position_ < files_.size())
            timers_.StartTimer(kOpenTimer, 100);
        else
            Finish();
        break;
    default:
        break;
    }
}

void apBatchRun::Finish() {
    if (abort_) log_ += "\r\n ******* USER ABORTED PROCESSING ***************\r\n\r\n";
    char line[64];
    std::snprintf(line, sizeof line, "   ***** Processed %d Files *****\r\n", processed_);
    log_ += line;
    running_ = false;
    abort_ = false;
    host_.SetBatchRunning(false);
}

bool apBatchRun::Cancel() {
    if (running_) {
        abort_ = true;
        return true;
    }
    host_.SetBatchRunning(false);
    return false;
}
