#pragma once
// The progress object of long geometry and toolpath calculations.
//
// A calculation (a toolpath form, the toolpath model, the Voronoi glue) makes one
// `vdProgress` at its start and destroys it at its end. While it lives:
//   - one progress bar with a Cancel button is shown in the status bar (through the
//     application shell, utAppShell.h: headless it shows nothing, a command-line
//     tool may draw it on the terminal, utTerminalProgress.h);
//   - the application is busy (a utWorkingFlag: main frame disabled, commands
//     ignored), since the bar pumps window messages from inside the calculation;
//   - the Voronoi engine reports its own progress through the same bar, by the hook
//     below.
// The calculation passes it down as a `utProgressBar` and stops, returning failure,
// when SetPercent or Step answers false or IsCancelled true.
//
// Nested calculations: code that would make a progress object of its own makes none
// when GetActiveCount() is above 0, or sets the bar suppressed around the nested
// call (vdSuppressProgressBar). Should a second object be made with a bar anyway,
// its bar is shown in place of the first until it ends, and then the first is the
// shared bar again: each object deletes only the bar it made.
//
// User-interface thread only, like the bar it drives.
#include "utProgressBar.h"
#include "utWorkingFlag.h"

#include <string>

class uiProgressBar;

class vdProgress : public utProgressBar {
public:
    explicit vdProgress(const std::string& caption);
    ~vdProgress() override;
    vdProgress(const vdProgress&) = delete;
    vdProgress& operator=(const vdProgress&) = delete;

    // The percent (0..100) on the bar; false when the user pressed Cancel.
    bool SetPercent(int percent) override;
    // One step of the sweeping bar; false when the user pressed Cancel.
    bool Step() override;
    // True when a bar is shown and its Cancel button was pressed.
    bool IsCancelled() override;
    // The bar has no text of its own: does nothing and answers false.
    bool SetText(const std::string& text, bool redraw) override;

    // Ends the busy state, takes the bar off the screen and out of the Voronoi hook
    // before the calculation ends (to show a message box, say). Afterwards SetPercent
    // and Step answer true without effect and IsCancelled false. The object still
    // counts as live until it is destroyed.
    void EndProgress();

    // The report function installed into the Voronoi hook. `context` is the address
    // of a bar pointer (the shared bar's, for the hook). A negative value steps the
    // bar, any other sets that percent (at most 100); then the bar pumps the pending
    // messages. 1 means go on, 0 stop (Cancel pressed). Always 1 while the bar is
    // suppressed or when there is no bar.
    static int ReportProgress(void* context, int value);

    // Number of live vdProgress objects.
    static int GetActiveCount();
    // While set, new objects show no bar and every report answers go on.
    static bool IsBarSuppressed();
    static void SetBarSuppressed(bool suppress);
    // The bar on screen, or null.
    static uiProgressBar* GetSharedBar();
    // Tests: forgets every bar and count and clears the hook. No object may live.
    static void ResetProcessState();

private:
    utWorkingFlag working_;
    uiProgressBar* bar_ = nullptr;  // the bar this object made; owned by the shared list
    bool ended_ = false;
};

// Suppresses new bars for a scope (a nested calculation) and restores the previous
// setting after it.
class vdSuppressProgressBar {
public:
    vdSuppressProgressBar();
    ~vdSuppressProgressBar();
    vdSuppressProgressBar(const vdSuppressProgressBar&) = delete;
    vdSuppressProgressBar& operator=(const vdSuppressProgressBar&) = delete;

private:
    bool previous_;
};

// ---------------------------------------------------------------------------
// The Voronoi engine's progress hook.
//
// The engine knows nothing of bars: while a vdProgress with a bar lives, `report`
// and `context` are set (vdProgress::ReportProgress and the address of the shared
// bar pointer) with `period` 300; otherwise `report` is null. The engine calls
// vdVoronoiProgressTick() once per unit of its work (a site inserted, a restart)
// and abandons the computation when it answers false.
struct vdVoronoiProgressHook {
    int (*report)(void* context, int value) = nullptr;  // 1 go on, 0 stop
    void* context = nullptr;
    int period = 0;   // units of work between two reports
    int counter = 0;  // units since the last report
};

// The process-wide hook (one Voronoi computation runs at a time).
vdVoronoiProgressHook& vdGetVoronoiProgressHook();

// Counts one unit of the engine's work; every `period` units reports a step.
// False when the report answers stop; true when no report function is set.
bool vdVoronoiProgressTick();
