#include "utProgressBar.h"

#include "utAppShell.h"

#include <algorithm>

utStatusBarProgress::utStatusBarProgress(const std::string& caption)
    : bar_(std::make_unique<uiProgressBar>(caption, 1, 1, 2000)) {}

utStatusBarProgress::~utStatusBarProgress() = default;

bool utStatusBarProgress::SetPercent(int percent) {
    bar_->SetPercent(std::clamp(percent, 0, 100));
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
