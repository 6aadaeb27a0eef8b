/*
 * Forwards progress calls to a bar obtained from the application shell and turns its cancel state
 * into the continue-or-stop answer that calculations expect. uiProgressBar tolerates a shell that
 * gives no bar; utStatusBarProgress wraps one uiProgressBar and pumps messages itself after each
 * advance.
 */
#include "utProgressBar.h"

#include "utAppShell.h"

#include <algorithm>

// Members are initialized in declaration order, so the working flag exists before the shell is
// asked for the bar.
uiProgressBar::uiProgressBar(const std::string& text, bool withCancel, bool indeterminate)
    : working_(std::make_unique<utWorkingFlag>()),
      bar_(GetAppShell().CreateStatusProgress(text, withCancel ? 1 : 0, indeterminate ? 1 : 0,
                                              kIndeterminatePeriod)) {}

// working_ stays null here, and resetting it in the destructor does nothing.
uiProgressBar::uiProgressBar(const std::string& caption, int withCancel, int sweep, int stepMilliseconds)
    : bar_(GetAppShell().CreateStatusProgress(caption, withCancel, sweep, stepMilliseconds)) {}

uiProgressBar::~uiProgressBar() {
    bar_.reset();  // the bar leaves the status bar before the working state ends
    working_.reset();
}

// True means carry on, so without a bar the calculation runs to its end.
bool uiProgressBar::SetPercent(int percent) {
    if (!bar_) return true;
    bar_->SetPercent(std::clamp(percent, 0, 100));
    return !bar_->IsCancelled();
}

bool uiProgressBar::Step() {
    if (!bar_) return true;
    bar_->Step();
    return !bar_->IsCancelled();
}

bool uiProgressBar::IsCancelled() { return bar_ && bar_->IsCancelled(); }
bool uiProgressBar::IsCancelled() const { return bar_ && bar_->IsCancelled(); }

// The result says nothing about cancellation.
bool uiProgressBar::SetText(const std::string& text, bool redraw) {
    if (bar_) bar_->SetText(text, redraw);
    return true;
}

void uiProgressBar::PumpMessages() {
    if (bar_) bar_->PumpMessages();
}

std::unique_ptr<uiProgressBar> CreateStatusProgressBar(const std::string& text, bool withCancel) {
    return std::make_unique<uiProgressBar>(text, withCancel, false);
}

// Picks the four-argument form: a Cancel button, an indeterminate bar and a period of 2000 ms,
// without a working flag.
utStatusBarProgress::utStatusBarProgress(const std::string& caption)
    : bar_(std::make_unique<uiProgressBar>(caption, 1, 1, 2000)) {}

utStatusBarProgress::~utStatusBarProgress() = default;

bool utStatusBarProgress::SetPercent(int percent) {
    bar_->SetPercent(std::clamp(percent, 0, 100));
    // Pumped before the cancel state is read, so that a click still waiting in the queue can count
    // in this very call.
    bar_->PumpMessages();
    return !bar_->IsCancelled();
}

bool utStatusBarProgress::Step() {
    bar_->Step();
    bar_->PumpMessages();
    return !bar_->IsCancelled();
}

bool utStatusBarProgress::IsCancelled() { return bar_->IsCancelled(); }

bool utStatusBarProgress::SetText(const std::string&, bool) { return true; }
