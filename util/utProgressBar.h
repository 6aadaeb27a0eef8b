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
#include "utWorkingFlag.h"

#include <memory>
#include <string>

class uiProgressBar;
class utStatusProgress;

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

// The program's progress bar: a bar over the first pane of the main window's
// status bar (the installed application shell's, utAppShell.h), filling from 0
// to 100 or, indeterminate, sweeping back and forth, with a Cancel button when
// asked for. While it exists the application counts as working.
//
//     uiProgressBar bar("Calculating toolpath", true, false);
//     for (...) if (!bar.SetPercent(done * 100 / total)) return false;  // cancelled
//
// SetPercent and Step let the shell handle pending window messages (so a Cancel
// click registers) and answer false from the first Cancel on, for the rest of the
// bar's life. Without a status bar every call answers as if nothing were
// cancelled. User-interface thread only.
class uiProgressBar : public utProgressBar {
public:
    uiProgressBar(const std::string& text, bool withCancel, bool indeterminate);
    // The geometry engines' bar: `sweep` makes it indeterminate with a period of
    // `stepMilliseconds`. The engines keep the application working themselves, so
    // this form does not.
    uiProgressBar(const std::string& caption, int withCancel, int sweep, int stepMilliseconds);
    ~uiProgressBar() override;
    uiProgressBar(const uiProgressBar&) = delete;
    uiProgressBar& operator=(const uiProgressBar&) = delete;

    // The percentage limited to 0..100.
    bool SetPercent(int percent) override;
    bool Step() override;
    bool IsCancelled() override;
    bool IsCancelled() const;
    bool SetText(const std::string& text, bool redraw) override;
    // Handles pending window messages now.
    void PumpMessages();

    // The period of an indeterminate bar made by the first constructor, in ms.
    static constexpr int kIndeterminatePeriod = 5000;

private:
    std::unique_ptr<utWorkingFlag> working_;    // first in, last out
    std::unique_ptr<utStatusProgress> bar_;     // null when the shell gave none
};

// A new, not indeterminate uiProgressBar; the caller owns it.
std::unique_ptr<uiProgressBar> CreateStatusProgressBar(const std::string& text, bool withCancel);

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
