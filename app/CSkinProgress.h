#pragma once
// The status-bar progress bar the application shell hands out (utStatusProgress,
// utAppShell.h), with its Cancel button.
//
// A normal bar fills 0..100 and shows, after its text, the start time, the elapsed
// time, the done and remaining percentages, the remaining time and the expected
// end. An indeterminate bar sweeps a block back and forth: each Step moves it by
// the time passed since the last move, one unit per period/100 ms (at least 10),
// at most 20 units at once, turning at 0 and 99.
//
// The bar lies over the first pane of the main window's status bar; when its owner
// takes it away (RemoveFromStatusBar), the pane shows the idle text (string 57345). Without a status bar there is no
// window: SetPercent and Step still handle pending events, and nothing is ever
// cancelled. SetPercent and Step handle pending events themselves, so a click on
// Cancel registers during them; a left button held over Cancel counts too, for a
// main window that is disabled while working. Once pressed, Cancel stays pressed.
// User-interface thread only.
#include "utAppShell.h"

#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <cstdint>


class uiCancelButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kControlId = 123;
    explicit uiCancelButton(QWidget* parent);
    bool IsPressed() const { return pressed_; }
    void SetPressed() { pressed_ = true; }

private:
    bool pressed_ = false;
};

class CSkinProgress : public QWidget, public utStatusProgress {
    Q_OBJECT
public:
    static constexpr int kCancelWidth = 20;  // the least; the caption may need more
    static constexpr int kTimerMilliseconds = 500;

    // A bar in the status bar (none: no window), range 0..upper.
    CSkinProgress(QStatusBar* statusBar, const std::string& text, int upper, bool timingText, bool withCancel,
                  bool indeterminate, int periodMilliseconds);
    ~CSkinProgress() override;
    // Takes the bar out of its pane and shows the idle text there; the owner calls
    // it before deleting the bar. (The status bar owns the bar's window and may be
    // destroyed first, with the main window: then there is nothing to restore.)
    void RemoveFromStatusBar();

    void SetPercent(int percent) override;
    void Step() override;
    void PumpMessages() override;
    bool IsCancelled() const override;
    void SetText(const std::string& text, bool redraw) override;

    int GetPos() const { return position_; }
    bool IsIndeterminate() const { return indeterminate_; }
    bool HasWindow() const { return !statusBar_.isNull(); }
    uiCancelButton* CancelButton() const { return cancel_; }
    // The text shown, timing text included.
    QString DisplayText() const;

    // The millisecond clock of the indeterminate sweep (tests); null: the steady clock.
    static void SetTickSourceForTests(std::int64_t (*ticks)());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void StepIndeterminate();
    static std::int64_t Ticks();

    QPointer<QStatusBar> statusBar_;
    uiCancelButton* cancel_ = nullptr;
    QString text_;
    int upper_ = 100;
    int position_ = 0;
    int previous_ = 0;
    bool timingText_ = false;
    std::int64_t started_ = 0;
    // Indeterminate sweep.
    bool indeterminate_ = false;
    bool bounce_ = true;
    bool forward_ = true;
    int interval_ = 50;
    std::int64_t lastMove_ = 0;
    std::int64_t nextMove_ = 0;
};
