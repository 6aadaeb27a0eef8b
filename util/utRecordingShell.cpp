/*
 * Keeps what the code under test asks of the shell in lists that a test copies out afterwards. A
 * call typically adds its name to the events and, where it carries data, a record to a list of its
 * own, both under one lock, so the two agree. Progress bars hold no history themselves: each
 * handle writes into its slot of progress_. The mutex is not recursive, so code holding it must
 * not enter another method that locks; queued tasks and the base class's progress step therefore
 * run outside it.
 */
#include "utRecordingShell.h"

#include "utMessageBox.h"

// The handle keeps an index rather than a pointer to its record, because progress_ is a vector and
// may move its elements when another bar is created. Slots are not removed, so the index stays
// valid as long as the shell lives.
class utRecordingShell::RecordingProgress final : public utStatusProgress {
public:
    RecordingProgress(utRecordingShell& shell, std::size_t index) : shell_(shell), index_(index) {}
    ~RecordingProgress() override {
        std::lock_guard lock(shell_.mutex_);
        // The record outlives the bar, so a test can still read its history and see that it was
        // released.
        shell_.progress_[index_].destroyed = true;
    }
    void SetPercent(int percent) override {
        std::lock_guard lock(shell_.mutex_);
        shell_.progress_[index_].percents.push_back(percent);
    }
    void Step() override {
        std::lock_guard lock(shell_.mutex_);
        ++shell_.progress_[index_].steps;
    }
    void PumpMessages() override {
        std::lock_guard lock(shell_.mutex_);
        ++shell_.progress_[index_].pumps;
    }
    bool IsCancelled() const override {
        std::lock_guard lock(shell_.mutex_);
        // A negative limit never cancels and 0 cancels before the first pump. With a limit of 2,
        // one pump gives 1 >= 2, false, and the second gives 2 >= 2, true.
        return shell_.cancelAfterPumps >= 0 && shell_.progress_[index_].pumps >= shell_.cancelAfterPumps;
    }

private:
    utRecordingShell& shell_;
    std::size_t index_;
};

// Takes no lock itself: the callers already hold the mutex, and locking it twice on one thread is
// undefined behaviour.
void utRecordingShell::Log(const char* event) { events_.emplace_back(event); }

void utRecordingShell::PresetAnswer(int buttonId) {
    std::lock_guard lock(mutex_);
    answers_.push_back(buttonId);
}

std::vector<utRecordingShell::Message> utRecordingShell::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> utRecordingShell::MessageTexts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    texts.reserve(messages_.size());
    for (const Message& m : messages_) texts.push_back(m.text);
    return texts;
}

std::vector<std::string> utRecordingShell::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::pair<int, std::string>> utRecordingShell::PaneTexts() const {
    std::lock_guard lock(mutex_);
    return panes_;
}

std::vector<std::pair<void*, bool>> utRecordingShell::WindowChanges() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

std::vector<utRecordingShell::Progress> utRecordingShell::ProgressBars() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

// Preset answers and waiting tasks stay queued. The progress slots are blanked in place, since
// erasing them would leave a live handle's index past the end. Their pump counts return to 0, so
// the count towards cancelling starts again.
void utRecordingShell::ClearRecords() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    events_.clear();
    panes_.clear();
    windows_.clear();
    commands_.clear();
    // Bars still alive keep their slots; only their history goes.
    for (Progress& p : progress_) p = Progress{p.caption, p.withCancel, p.sweep, p.stepMilliseconds, {}, 0, 0,
                                               p.destroyed};
}

// Read without the lock and without an event, as is the product name; this relies on the settings
// not changing while other threads run.
bool utRecordingShell::IsAppInMM() const { return inMM; }

void utRecordingShell::HideSplashScreen() {
    std::lock_guard lock(mutex_);
    Log("HideSplashScreen");
}

std::string utRecordingShell::GetProductName() const { return productName; }

void utRecordingShell::OnWorkingStarted() {
    std::lock_guard lock(mutex_);
    Log("OnWorkingStarted");
}

void utRecordingShell::OnWorkingEnded() {
    std::lock_guard lock(mutex_);
    Log("OnWorkingEnded");
}

void utRecordingShell::EnableWindow(void* window, bool enable) {
    std::lock_guard lock(mutex_);
    Log("EnableWindow");
    windows_.emplace_back(window, enable);
}

int utRecordingShell::MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner) {
    std::lock_guard lock(mutex_);
    Log("MessageBox");
    // The default button is only the fallback. After one PresetAnswer(utIDNO), the first box
    // returns utIDNO and the second its own default. A preset answer is not checked against the
    // buttons that the type offers.
    int answer = utDefaultButton(type);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    messages_.push_back(Message{text, caption, type, owner, answer});
    return answer;
}

void utRecordingShell::SetStatusPaneText(int pane, const std::string& text) {
    std::lock_guard lock(mutex_);
    Log("SetStatusPaneText");
    panes_.emplace_back(pane, text);
}

std::unique_ptr<utStatusProgress> utRecordingShell::CreateStatusProgress(const std::string& caption, int withCancel,
                                                                         int sweep, int stepMilliseconds) {
    std::lock_guard lock(mutex_);
    Log("CreateStatusProgress");
    // The slot is added and its index taken under the same lock, so bars created on two threads
    // cannot share a slot. The first bar makes the size 1 and gets index 0.
    progress_.push_back(Progress{caption, withCancel, sweep, stepMilliseconds, {}, 0, 0, false});
    return std::make_unique<RecordingProgress>(*this, progress_.size() - 1);
}

std::vector<int> utRecordingShell::PostedCommands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void utRecordingShell::PostCommand(int commandId) {
    std::lock_guard lock(mutex_);
    Log("PostCommand");
    commands_.push_back(commandId);
}

void utRecordingShell::SetCadDocModified() {
    std::lock_guard lock(mutex_);
    Log("SetCadDocModified");
}

void utRecordingShell::ResetToolpathToolbox() {
    std::lock_guard lock(mutex_);
    Log("ResetToolpathToolbox");
}

void utRecordingShell::StepGlobalProgress() {
    {
        // The lock ends with this block, before the base class is called: that call may reach the
        // Step of one of our own bars, which takes the same mutex and would otherwise deadlock.
        std::lock_guard lock(mutex_);
        Log("StepGlobalProgress");
    }
    // The file bar, when one is shown, is one of ours and records its steps.
    utAppShell::StepGlobalProgress();
}

std::vector<utRecordingShell::Confirmation> utRecordingShell::Confirmations() const {
    std::lock_guard lock(mutex_);
    return confirmations_;
}

bool utRecordingShell::ConfirmOutsideCode(const std::string& what, const std::string& source) {
    std::lock_guard lock(mutex_);
    Log("ConfirmOutsideCode");
    // Recorded before the answer is given, so refused requests are listed as well.
    confirmations_.push_back(Confirmation{what, source});
    return confirmOutsideCode;
}

void utRecordingShell::RunOnUserInterfaceThread(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    Log("RunOnUserInterfaceThread");
    uiTasks_.push_back(std::move(task));
}

int utRecordingShell::RunQueuedTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole list out lets the tasks run without the lock, so they may call the
        // shell. A task queued by a running task lands in the emptied list and waits for the next
        // call.
        tasks.swap(uiTasks_);
    }
    for (auto& task : tasks)
        if (task) task();
    // Empty tasks are skipped above but still counted here.
    return static_cast<int>(tasks.size());
}
