#pragma once
// Progress on the terminal, for command-line runs.
//
// A command-line tool installs a `utTerminalShell` at start-up:
//
//     utTerminalShell shell;
//     utScopedAppShell installed(shell);
//
// and every status-bar progress bar the core asks for (uiProgressBar, vdProgress)
// is drawn as one line on stderr that rewrites itself ("Offsetting [#####     ]  50%").
// When stderr is not a terminal (a pipe, a log file, CI) nothing is written at all,
// so logs do not fill with carriage returns. The bar never reports Cancel: on a
// terminal the user stops the program with Ctrl+C.
#include "utAppShell.h"

#include <chrono>
#include <string>

class utTerminalProgress final : public utStatusProgress {
public:
    // Draws on `fd` only when `enabled` (see CreateForStderr). The caption is shown
    // on one line: control characters become spaces and a long caption is cut.
    utTerminalProgress(const std::string& caption, int fd, bool enabled);
    // Erases the line it drew, leaving the terminal as it found it.
    ~utTerminalProgress() override;
    utTerminalProgress(const utTerminalProgress&) = delete;
    utTerminalProgress& operator=(const utTerminalProgress&) = delete;

    // A bar on stderr, enabled when stderr is a terminal.
    static std::unique_ptr<utStatusProgress> CreateForStderr(const std::string& caption);

    void SetPercent(int percent) override;
    // A sweeping marker, redrawn at most ten times a second however often it steps.
    void Step() override;
    void PumpMessages() override {}
    bool IsCancelled() const override { return false; }

private:
    void Draw(const std::string& body);

    std::string caption_;
    int fd_;
    bool enabled_;
    int percent_ = -1;  // the percent on screen, -1 for none
    int sweep_ = 0;     // position of the sweeping marker
    std::size_t drawnWidth_ = 0;
    std::chrono::steady_clock::time_point lastStepDraw_{};
};

// A headless shell whose progress bars draw on stderr when it is a terminal.
class utTerminalShell : public utAppShell {
public:
    std::unique_ptr<utStatusProgress> CreateStatusProgress(const std::string& caption, int withCancel, int sweep,
                                                           int stepMilliseconds) override;
};
