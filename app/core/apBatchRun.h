#pragma once
// Opening every document of a folder in turn through the program's own open and
// close, for maintenance: each file is opened, the program is let go idle once,
// the file is closed, and a log says what happened.
//
// The run is a little machine driven by three timers of the dialog that shows
// it; the dialog only forwards ticks and button presses, so the steps and the
// log are the same in tests as on screen:
//
//     apBatchRun run(host, timers);
//     run.Start(folder, /*subFolders*/ true);   // timer kOpenTimer at 1000 ms
//     ... every tick: run.Tick(id); log view shows run.Log() ...
//     run.Cancel();                            // ends after the current file is closed
//
// A step runs only once the program has been idle since the last step (the
// host's IdleSeen), so an open document has drawn itself before it is closed.
// User-interface thread only.
#include <cstddef>
#include <string>
#include <vector>

// What the run drives: the application's document entry points and flags.
class apBatchHost {
public:
    virtual ~apBatchHost() = default;
    // Opens a document (asking to save a modified one first); false when it fails.
    virtual bool OpenDocumentFile(const std::string& path) = 0;
    // Closes the open document, as the File Close command does.
    virtual void CloseDocument() = 0;
    // The application's "batch running" flag (documents then keep their notes shut).
    virtual void SetBatchRunning(bool running) = 0;
    // Whether the program has emptied its message queue since the flag was cleared.
    virtual bool IdleSeen() const = 0;
    virtual void ClearIdleSeen() = 0;
};

// The dialog's timers.
class apBatchTimers {
public:
    virtual ~apBatchTimers() = default;
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer(int id) = 0;
};

class apBatchRun {
public:
    enum : int { kOpenTimer = 123320, kIdleTimer = 123321, kCloseTimer = 123322 };
    // The documents the run opens.
    static constexpr const char* kPattern = "*.ktp";

    apBatchRun(apBatchHost& host, apBatchTimers& timers) : host_(host), timers_(timers) {}

    // Lists the folder's documents (with its sub-folders when asked; links to
    // folders are not followed) and starts the run. An empty path shows message
    // 913 and starts nothing; a folder without documents starts nothing and
    // leaves the log alone. False when nothing started.
    bool Start(const std::string& folder, bool subFolders);
    // One tick of one of the three timers.
    void Tick(int timerId);
    // While running: the run ends after the current file is closed (true). When
    // idle: clears the batch flag and answers false (the dialog may close).
    bool Cancel();

    bool IsRunning() const { return running_; }
    int ProcessedCount() const { return processed_; }
    // The log: one line per file, then the summary.
    const std::string& Log() const { return log_; }
    // The files of the run, in order.
    const std::vector<std::string>& Files() const { return files_; }

private:
    void Finish();

    apBatchHost& host_;
    apBatchTimers& timers_;
    std::vector<std::string> files_;
    std::size_t position_ = 0;
    int processed_ = 0;
    bool running_ = false;
    bool abort_ = false;
    bool insideOpen_ = false;
    std::string log_;
};
