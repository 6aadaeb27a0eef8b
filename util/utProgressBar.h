#pragma once
// The progress interface of every long calculation.
//
// Geometry, toolpaths, relief machining, file loading and saving report their
// progress through a `utProgressBar` and learn from it that the user pressed
// Cancel. The calculation holds only this interface; what shows the progress (the
// status bar, a terminal, nothing at all) is the implementation's business.
//
// A calculation that gets false from SetPercent or Step, or true from IsCancelled,
// stops and reports failure to its caller. Implementations may process the
// user-interface message queue inside SetPercent and Step, so a calculation must
// expect other commands' messages (the Cancel button above all) to be handled
// during the call. User-interface thread only.
#include <memory>
#include <string>

class uiProgressBar;

class utProgressBar {
public:
    virtual ~utProgressBar() = default;

    // Shows the percentage (clamped to what the bar can show), lets the user
    // interface process pending messages, and returns false when the user has asked
    // to cancel.
    virtual bool SetPercent(int percent) = 0;
    // Advances the bar by one step, processes pending messages, and returns false
    // when the user has asked to cancel.
    virtual bool Step() = 0;
    // True when the user has asked to cancel.
    virtual bool IsCancelled() = 0;
    // Sets the text shown with the bar; `redraw` repaints it at once.
    virtual bool SetText(const std::string& text, bool redraw) = 0;

protected:
    utProgressBar() = default;
    utProgressBar(const utProgressBar&) = default;
    utProgressBar& operator=(const utProgressBar&) = default;
};

// A `utProgressBar` over a status-bar progress bar of the installed application
// shell (uiProgressBar, utAppShell.h): for a calculation that wants a bar of its
// own outside the geometry engines. Percentages are clamped to 0..100; SetPercent
// and Step pump the pending messages and answer false once Cancel was pressed.
// The shell's bar has no text of its own, so SetText only answers true.
class utStatusBarProgress final : public utProgressBar {
public:
    explicit utStatusBarProgress(const std::string& caption);
    ~utStatusBarProgress() override;

    bool SetPercent(int percent) override;
    bool Step() override;
    bool IsCancelled() override;
    bool SetText(const std::string& text, bool redraw) override;

private:
    std::unique_ptr<uiProgressBar> bar_;
};
