#pragma once
// An application shell that records what the core asks of it, for tests.
//
//     utRecordingShell shell;
//     utScopedAppShell installed(shell);
//     shell.PresetAnswer(utIDNO);
//     ... run the code ...
//     EXPECT_EQ(shell.Messages().at(0).text, "...");
//
// Message boxes answer with the preset answers in turn, then with the box's
// default button. Progress bars report Cancel once they have been pumped
// `cancelAfterPumps` times. Every call is also logged by name in Events(), so a
// test can check the order (the splash hidden before a box, say). Recording is
// thread-safe; the settings are meant to be set before the code under test runs.
// In a process that loads the job's material block (tools and above), the block's
// units flag decides IsAppInMM and `inMM` here is not asked (SetAppUnitsSource).
// The shell must outlive the progress bars it hands out.
#include "utAppShell.h"

#include <deque>
#include <mutex>
#include <vector>

class utRecordingShell : public utAppShell {
public:
    struct Message {
        std::string text;
        std::string caption;
        unsigned type = 0;
        void* owner = nullptr;
        int answer = 0;
    };
    struct Progress {
        std::string caption;
        int withCancel = 0, sweep = 0, stepMilliseconds = 0;
        std::vector<int> percents;
        int steps = 0;
        int pumps = 0;
        bool destroyed = false;
    };

    // Settings.
    bool inMM = true;
    std::string productName = "Tapercut Pro";
    int cancelAfterPumps = -1;  // never

    // Answers for the next message boxes, in order.
    void PresetAnswer(int buttonId);

    // What was recorded.
    std::vector<Message> Messages() const;
    std::vector<std::string> MessageTexts() const;  // the messages' texts alone
    std::vector<std::string> Events() const;  // call names: "HideSplashScreen", "MessageBox", ...
    std::vector<std::pair<int, std::string>> PaneTexts() const;
    std::vector<std::pair<void*, bool>> WindowChanges() const;  // (window, enabled)
    std::vector<Progress> ProgressBars() const;
    std::vector<int> PostedCommands() const;  // in the order posted
    void ClearRecords();

    bool IsAppInMM() const override;
    void HideSplashScreen() override;
    std::string GetProductName() const override;
    void OnWorkingStarted() override;
    void OnWorkingEnded() override;
    void EnableWindow(void* window, bool enable) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner) override;
    void SetStatusPaneText(int pane, const std::string& text) override;
    std::unique_ptr<utStatusProgress> CreateStatusProgress(const std::string& caption, int withCancel, int sweep,
                                                           int stepMilliseconds) override;
    // Each logged by name; PostCommand also keeps the command id.
    void PostCommand(int commandId) override;
    void SetCadDocModified() override;
    void ResetToolpathToolbox() override;
    void StepGlobalProgress() override;

    // Requests to run code from outside: what and from where, answered with
    // `confirmOutsideCode`.
    struct Confirmation {
        std::string what;
        std::string source;
    };
    bool confirmOutsideCode = false;
    std::vector<Confirmation> Confirmations() const;
    bool ConfirmOutsideCode(const std::string& what, const std::string& source) override;

    // Tasks handed to the user-interface thread wait here (logged as
    // "RunOnUserInterfaceThread") until the test runs them on its own thread.
    void RunOnUserInterfaceThread(std::function<void()> task) override;
    // Runs the waiting tasks in order; how many ran.
    int RunQueuedTasks();

private:
    std::vector<Confirmation> confirmations_;
    std::vector<std::function<void()>> uiTasks_;

    class RecordingProgress;

    void Log(const char* event);  // with the mutex held

    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Message> messages_;
    std::vector<std::string> events_;
    std::vector<std::pair<int, std::string>> panes_;
    std::vector<std::pair<void*, bool>> windows_;
    std::vector<Progress> progress_;
    std::vector<int> commands_;
};
