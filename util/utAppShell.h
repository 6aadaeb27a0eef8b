#pragma once
// What the headless core needs of the application shell, as one seam.
//
// The core (util and everything above it up to the user interface) must run
// without windows: in tests, from the command line, in the thumbnailer. Whatever it
// needs of the running application (the job's units, the splash screen, message
// boxes, the status bar, the working state, the user's profile settings) it asks
// of the installed `utAppShell`. The application installs its own at start-up;
// when none is installed a headless shell answers: millimetres, product name
// "Tapercut Pro", message boxes that never block and answer with their default
// button, an in-memory profile, and a progress bar that shows nothing.
//
// Tests install a `utRecordingShell` (utRecordingShell.h) to see what the core
// asked for and to preset the user's answers.
//
// Threads: message boxes and progress bars may be asked for from worker threads
// (the post-processor scanner); an installed shell must marshal them to its
// user-interface thread. The other calls come from the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A status-bar progress bar with a Cancel button, range 0..100. The application's
// bar also handles pending window messages inside SetPercent and Step; callers
// that need a Cancel click seen at a given moment call PumpMessages.
class utStatusProgress {
public:
    virtual ~utStatusProgress() = default;
    virtual void SetPercent(int percent) = 0;
    // Advances by one step of its own (a bar that sweeps back and forth).
    virtual void Step() = 0;
    // Handles pending window messages, which is also when a Cancel click registers.
    virtual void PumpMessages() = 0;
    virtual bool IsCancelled() const = 0;
    // Replaces the text shown with the bar; `redraw` repaints at once.
    virtual void SetText(const std::string& /*text*/, bool /*redraw*/) {}
};

class utAppShell {
public:
    utAppShell();
    virtual ~utAppShell();
    utAppShell(const utAppShell&) = delete;
    utAppShell& operator=(const utAppShell&) = delete;

    // True when the current job is in millimetres, false for inches.
    virtual bool IsAppInMM() const;
    // Hides the splash window when it is up; nothing otherwise.
    virtual void HideSplashScreen();
    // The product name from the resource library when one was set at start-up.
    virtual std::string GetProductName() const;

    // Called by SetAppWorking as the working count goes from 0 to 1 (remember the
    // focus window, disable the main window) and back to 0 (enable it, restore the
    // focus when that window still exists).
    virtual void OnWorkingStarted();
    virtual void OnWorkingEnded();
    // Enables or disables a window the core holds only as an opaque pointer.
    virtual void EnableWindow(void* window, bool enable);

    // Shows a message box and returns the id of the pressed button (utIDOK ...).
    // `owner` null, or a window without a handle, means the main window. `type`
    // holds the standard utMB_ bits. Headless: returns the default button at once
    // (utDefaultButton, utMessageBox.h).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner);

    // Sets the text of a pane of the main window's status bar.
    virtual void SetStatusPaneText(int pane, const std::string& text);

    // A status-bar progress bar with the caption; `withCancel`, `sweep` and
    // `stepMilliseconds` are the bar's style (the geometry engines pass 1, 1, 2000).
    virtual std::unique_ptr<utStatusProgress> CreateStatusProgress(const std::string& caption, int withCancel,
                                                                   int sweep, int stepMilliseconds);

    // The user's profile: an int or a string in a section and entry. Section and
    // entry names compare without regard to ASCII case. Headless: kept in memory
    // for the life of the process.
    virtual int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
    virtual bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    virtual std::string GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& defaultValue);
    virtual bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

    // Posts a command to the main window, to be handled after the caller returns
    // (utAppCommand below). Headless: nothing.
    virtual void PostCommand(int commandId);
    // Marks the open design document modified; nothing without one.
    virtual void SetCadDocModified();
    // Closes the toolpath toolbox's form and rebuilds its pages when it has fewer
    // than two.
    virtual void ResetToolpathToolbox();
    // Advances the progress bar of a file load or save by one step when one is
    // shown, and lets it pump window messages; nothing otherwise.
    virtual void StepGlobalProgress();
    // Asks whether code from outside the program may run: `what` shows the code (or
    // names the script file), `source` where it came from ("the clipboard", a
    // post-processor's folder). True only when the user said Yes. Headless: No.
    virtual bool ConfirmOutsideCode(const std::string& what, const std::string& source);
    // Runs the task on the user-interface thread, after the caller returns: a worker
    // thread hands its finished work there (the post-processor scanner's messages,
    // shown only once its lock is released). The application queues the task to
    // its event loop; headless it runs at once on the calling thread.
    virtual void RunOnUserInterfaceThread(std::function<void()> task);

private:
    struct HeadlessProfile;
    std::unique_ptr<HeadlessProfile> profile_;  // used only by the headless profile functions
};

// Installs the shell (not owned; it must outlive its installation). nullptr puts the
// headless shell back.
void SetAppShell(utAppShell* shell);
// The installed shell, or the headless one. Never null.
utAppShell& GetAppShell();

// Installs a shell for the life of a scope and puts the previous one back.
class utScopedAppShell {
public:
    explicit utScopedAppShell(utAppShell& shell);
    ~utScopedAppShell();
    utScopedAppShell(const utScopedAppShell&) = delete;
    utScopedAppShell& operator=(const utScopedAppShell&) = delete;

private:
    utAppShell* previous_;
};

// ---------------------------------------------------------------------------
// The services the core calls, each through the installed shell.

bool IsAppInMM();
void HideSplashScreen();
std::string GetProductName();

// The profile option "ToolpathGeometryFixingTimeout" of section "AppDefaults", in
// seconds (60 when unset). The application's option store answers it from its
// cache once installed (SetOptionQueries), where a value outside 15..600 reads as
// its setter would store it (LimitGeometryFixingTimeout); without a store it is
// read afresh on every call, as it stands.
int GetToolpathGeometryFixingTimeout();
// Below 15 gives 15; above 600 gives 60, the default; 15..600 stay.
int LimitGeometryFixingTimeout(int seconds);

// Option queries a store above the core answers from its cache; a null entry, or
// no table, reads the profile.
struct utOptionQueries {
    int (*toolpathGeometryFixingTimeout)() = nullptr;
    std::uint32_t (*previewSolidColour)() = nullptr;  // Get2dToolpathPreviewSolidColour
    bool (*recalcFeedrates)() = nullptr;              // RecalcFeedratesWhenChangeUnits
};
void SetOptionQueries(const utOptionQueries* queries);  // not owned

// The unit label of the job's units (texts 125 and 126 of the string table).
std::string GetAppUnitsText();

// The folder of the running executable, ending with '/'.
std::string GetProgramFolder();

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue = std::string());
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

// Raises (true) or lowers (false) the application's working count. The shell hears
// of the count leaving and reaching 0. A count that would go below 0 shows
// "Internal Error: Working count went negative" and stays at 0.
void SetAppWorking(bool working);
int GetAppWorkingCount();
// Sets the count back to 0 without telling the shell (tests).
void ResetAppWorkingCount();

// The status-bar text of the 3D cursor position: "X:%8.4f Y:%8.4f Z:%8.4f", or
// "X:%8.4f Y:%8.4f " without Z; a blank when the position is not valid.
std::string FormatCursorPositionText(bool valid, double x, double y, double z, bool withoutZ);
// Writes a blank into status pane 1 and the cursor text into pane 2.
void ShowCursorPosition(bool valid, double x, double y, double z, bool withoutZ);

// ---------------------------------------------------------------------------
// The job's units and the services machining asks of the application.

// One source of truth for the job's units: the library that owns the job's
// material block registers its units flag here when it loads, and IsAppInMM then
// answers that flag, whatever the installed shell says. Without a registered
// source (processes that hold no material block) the shell answers. Answers
// the source it replaces, for a test that installs its own to put back.
using utAppUnitsSource = bool (*)();
utAppUnitsSource SetAppUnitsSource(utAppUnitsSource source);

// The usual chord tolerance of new contours in the job's units: 0.001 mm or
// 0.00004 in.
double GetUnitsTolerance();

// Commands the core posts to the main window, handled by the application.
enum utAppCommand : int {
    utCMD_SHOW_3D_VIEW = 32917,
    utCMD_SHOW_DESIGN_VIEW = 32918,
    utCMD_UPDATE_DOC_TITLE = 32922,
    utCMD_RESTORE_WINDOW_LAYOUT = 33250,
    utCMD_ZOOM_TO_EXTENTS = 33047,
    utCMD_TOGGLE_INCREMENTAL_REDRAW = 32892,
};
void PostCommand(int commandId);
void SetCadDocModified();
void ResetToolpathToolbox();
void StepGlobalProgress();

// Program options of section "AppDefaults" that machining reads.
// "2dToolpathPreviewSolidColour": the fill of the tool-width bands of 2D toolpath
// previews, a colour word with red in the low byte (default RGB 200, 200, 255).
std::uint32_t Get2dToolpathPreviewSolidColour();
// "RecalcFeedratesWhenChangeUnits" (default true): the tool database dialog
// converts the rates when their units change.
bool RecalcFeedratesWhenChangeUnits();
// "3dViewDrawOrigin": cached at start-up (LoadDrawOriginIn3dView, default false)
// in a process-wide switch that the rotary settings may change for the session
// without saving it.
bool DrawOriginIn3dView();
void SetDrawOriginIn3dView(bool on);
void LoadDrawOriginIn3dView();

// Process-wide switches, off at start. Incremental redraw is toggled by command
// 32892; nothing in the program turns timing output on.
bool IsIncrementalRedrawOn();
void SetIncrementalRedraw(bool on);
bool IsTimingOutputOn();
void SetTimingOutput(bool on);
// Puts the switches above back to their start-up values (tests).
void ResetAppSwitches();

// uiProgressBar, the status-bar progress bar of a long calculation.
#include "utProgressBar.h"
