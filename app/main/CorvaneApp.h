#pragma once
// The program's application object: the Qt application and, at the same time,
// the application shell the headless core asks (utAppShell.h through
// uiQtAppShell). It starts the program in a fixed order, runs the event loop and
// frees what it owns at exit.
//
//     int main(int argc, char** argv) {
//         InstallCrashDumpHandler(...);                 // first
//         if (no display) { print the reason; return 2; }
//         CorvaneApp app(argc, argv);
//         return app.Run();                             // InitInstance, loop, ExitInstance
//     }
//
// Start-up (InitInstance): the string table and product name, the profile, the
// language (the profile's "DefaultLanguage", or a "-lang=XYZ" switch), the data
// folder, the option store and window layouts, the subsystems' start-up hooks
// (apStartupHooks.h), the splash, the main frame with its command router, the
// unit texts, the post-processor scan, the new-file material block, the file
// type, the command line's document (or, with "-register", only the file type's
// registration, after which the program ends), and the main window's placement.
// A failing step has shown its message; Run repeats it on stderr and, after ExitInstance,
// answers a non-zero exit code. The splash is held half a second by a timer once
// the window is up; then start-up ends (EndStartup: the splash closes and a crash
// report left by an earlier run is offered).
//
// Idle passes: after the event queue has been emptied (a zero-time timer armed by
// every event that is not a repaint), OnIdle runs with the counts 0, 1; it sets
// IdleSeen, the same flag the batch dialog waits for (uiIdleWatcher).
//
// For automated runs the environment variable TAPERCUT_CLOSE_AFTER_STARTUP (any
// non-empty value) makes message boxes answer their default button at once
// (their text goes to stderr, as "tapercut: message: ..."), prints one line
// "tapercut: started ..." on stdout once start-up has ended and closes the main
// window; TAPERCUT_SCREENSHOT names a PNG file the main window is grabbed into
// just before.
//
// One object per process; user-interface thread only.
#include "uiQtAppShell.h"

#include "utCommandLine.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MainFrame;
class mcMaterialBlock;
class uiProgressBar;
class uiView3dHost;
class utIniProfile;
class vcDesignDocument;

class apCommandServices;

class CorvaneApp : public QApplication, public uiQtAppShell {
    Q_OBJECT
public:
    // Installs itself as the application shell.
    CorvaneApp(int& argc, char** argv);
    ~CorvaneApp() override;
    static CorvaneApp* Get();
    // The services the commands reach the program through, as InitInstance
    // installs them (apCommandServices.h); later start-up steps build on them.
    static apCommandServices& CommandServices();

    // ---- start-up and exit -------------------------------------------------
    // InitInstance; the event loop when it succeeded; ExitInstance. The exit code:
    // the loop's, or 1 after a failed start-up (its message repeated on stderr).
    int Run();
    bool InitInstance();
    int ExitInstance();
    // Start-up's last step: closes the splash and offers a pending crash report.
    // Run by the splash timer (or at once without a splash).
    void EndStartup();
    bool IsStartupDone() const { return startupDone_; }
    // The step that failed (0: none) and the message it showed.
    int FailedStep() const { return failedStep_; }
    const std::string& FailureMessage() const { return failureMessage_; }

    // The parsed command line (the language code and the document to open).
    const utCommandLineInfo& CommandLine() const { return commandLine_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    MainFrame* Frame() const;

    // ---- idle passes -------------------------------------------------------
    // One step of an idle pass: count <= 0 runs the idle handlers, count 1 deletes
    // the objects waiting for deletion. True while more remains (count < 1).
    bool OnIdle(int count);
    // OnIdle with -1000, -999, ... until it answers false.
    void FlushIdle();
    // Runs at every idle pass with a count <= 0 (command states and the like).
    void AddIdleHandler(std::function<void()> handler);

    // Set at the end of every idle pass; the batch run waits for the same flag
    // (uiIdleWatcher).
    bool IdleSeen() const;
    void ClearIdleSeen();
    // The batch dialog is processing files (documents then keep their notes shut).
    void SetBatchRunning(bool running);
    bool IsBatchRunning() const;

    // ---- documents (through the document host) -------------------------------
    bool OpenDocumentFile(const std::string& path);
    void CloseDocument();
    int GetDocumentCount() const;
    vcDesignDocument* GetCadDoc() const;
    bool HasCadDoc() const;
    bool IsDocumentEditable() const;
    void ActivateSelectTool();
    // The document's destruction: every toolpath deleted, the material block
    // emptied, the drawing toolbox's forms and groups removed, its form removed,
    // and the start-up pane layout.
    void OnDocumentDestroyed();

    // ---- units and small services ----------------------------------------------
    bool IsAppInMM() const override;  // the material block's units
    bool IsInMM() const { return IsAppInMM(); }
    mcMaterialBlock& GetAppMaterialBlock();
    // Text 125 or 126 as loaded at start-up, by the job's units.
    std::string GetUnitsText() const;
    bool IsTimingOutputOn() const;
    // A main window exists and the clipboard's text begins with "-- CORVANE LUA SCRIPT".
    bool IsScriptOnClipboard() const;
    // Runs the clipboard's script after the user confirmed it; false when nothing ran.
    bool RunClipboardScript();
    std::unique_ptr<uiProgressBar> CreateStatusProgressBar(const std::string& text, bool withCancel);

    // ---- the shell -----------------------------------------------------------------
    // (StepGlobalProgress is the shell's own: it steps the file progress,
    // uiFileLoadSaveProgress.h, and PostCommand goes to the main frame, whose
    // command hook is the router's.)
    // Every message box of start-up is remembered so that a failing step can repeat
    // its message on stderr; in an automated run boxes answer at once.
    int MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner) override;
    // A Yes/No box (No the default) that shows what would run and where it came from.
    bool ConfirmOutsideCode(const std::string& what, const std::string& source) override;
    // The text ConfirmOutsideCode shows.
    static std::string OutsideCodeQuestion(const std::string& what, const std::string& source);

    // Whether the automated-run switch was set when the application was made.
    bool IsAutomatedRun() const { return automated_; }
    void SetAutomatedRun(bool on) { automated_ = on; }  // tests

protected:
    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool Fail(int step);
    void SetUpProfile();
    void ReadCommandLine();
    bool CreateFrame();
    bool OpenCommandLineDocument();
    // Start-up ends without the window (a job of the command line): false.
    bool EndEarly(int exitCode, const std::string& reason);
    void RunIdlePass();
    void CloseForAutomatedRun();

    std::vector<std::string> arguments_;  // as Qt left them: its own switches removed
    utCommandLineInfo commandLine_;
    std::string programFolder_;
    std::string mmUnitsText_, inchUnitsText_;
    std::unique_ptr<utIniProfile> profile_;
    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<uiView3dHost> view3dHost_;
    std::vector<std::function<void()>> idleHandlers_;
    QTimer idleTimer_;
    QTimer splashTimer_;
    bool inIdle_ = false;
    bool splashShown_ = false;
    bool startupDone_ = false;
    bool automated_ = false;
    bool routerInstalled_ = false;
    int failedStep_ = 0;
    int earlyExitCode_ = 0;
    std::string failureMessage_;
    int step_ = 0;              // the start-up step that may fail now (0: none)
    std::string lastMessage_;   // the last box's text, and the step that showed it
    int lastMessageStep_ = -1;
};
