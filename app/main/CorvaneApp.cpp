#include "CorvaneApp.h"

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "uiCommandRouter.h"
#include "uiProcessAllFilesDialog.h"
#include "uiProductionForms.h"
#include "uiArtwork.h"
#include "uiDxfDrawings.h"
#include "q3dViewWidget.h"
#include "uiDrawingForms.h"
#include "uiPropertyDialogs.h"
#include "vcHandleEditTool.h"
#include "uiLayerManagementDialog.h"
#include "vcCadLayer.h"
#include "uiLayerWidgets.h"
#include "vcQtCadView.h"
#include "uiToolpathForms.h"
#include "uiToolpathDicerDialog.h"
#include "vcSelectToolHooks.h"
#include "uiSplashScreen.h"
#include "uiSimulationForm.h"
#include "uiViewFrames.h"
#include "utMainWndPlacement.h"

#include "apAppDefaults.h"
#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "apCommandTable.h"
#include "apDocumentEntry.h"
#include "apDocumentHost.h"
#include "uiDocumentWindows.h"
#include "apFontSupport.h"
#include "apStartup.h"
#include "apStartupHooks.h"
#include "apVersion.h"
#include "apWindowPlacement.h"
#include "CorvaneScriptHost.h"
#include "luaClipboardScript.h"
#include "luaGadgetRun.h"
#include "luaScriptList.h"
#include "mcMaterialBlock.h"
#include "mcPostProcessorScanner.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "txtCorvaneFont.h"
#include "utCrashReport.h"
#include "utDataFolders.h"
#include "utDocumentType.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "utResourceLocator.h"
#include "vcSnapManager.h"
#include "vwmStateList.h"

#ifdef TP_WEBENGINE
#include "uiHTMLDialog.h"
#endif

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QIcon>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// GNOME runs thumbnailers in a sandbox that holds only /usr: one registered from
// anywhere else is listed but never run there, which a person registering a
// build should know. KDE runs it where it is.
std::string RegisteredThumbnailerNote() {
    const std::string thumbnailer = FindThumbnailerBesideProgram();
    if (thumbnailer.empty()) return "no thumbnailer beside the program: file managers show no pictures of its files";
    if (thumbnailer.rfind("/usr/", 0) == 0) return std::string();
    return "thumbnailer registered as " + thumbnailer +
           "; GNOME's file manager runs only thumbnailers installed under /usr (KDE's runs this one)";
}

CorvaneApp* gApp = nullptr;

constexpr unsigned kMmUnitsText = 125;
constexpr unsigned kInchUnitsText = 126;
constexpr int kProgramIcon = 934;
constexpr const char* kWindowLayoutSection = "WindowLayout";
constexpr const char* kNewFileMaterialBlock = "NewFileMaterialBlock";
// Long enough to see the picture once the window is up, short enough not to wait.
constexpr int kSplashHoldMs = 500;

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The steps whose failure ends start-up, by their place in the order.
enum Step : int {
    kStepResources = 5,
    kStepLanguage = 8,
    kStepDataFolder = 9,
    kStepFrame = 18,  // the document template (18) and the main frame (19)
    kStepPostProcessorScan = 21,
    kStepCommandLine = 27,
};

// A script's changes to the layers (a gadget's loop adding hundreds) reach the
// layer windows as one change when it ends: told one by one, each rebuilt the
// windows over every layer. While the script lets events through (its Cancel
// bar, a dialog of its own), what is held goes out every kScriptCatchUpMs, so
// that the windows a person then sees and clicks follow.
constexpr int kScriptCatchUpMs = 250;

class ScriptLayerChanges {
public:
    ScriptLayerChanges() {
        Hold();
        timer_.setInterval(kScriptCatchUpMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            held_.reset();
            Hold();  // the script may have opened another job meanwhile
        });
        timer_.start();
    }
    ScriptLayerChanges(const ScriptLayerChanges&) = delete;
    ScriptLayerChanges& operator=(const ScriptLayerChanges&) = delete;

private:
    void Hold() {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        held_.emplace(doc ? &doc->GetCadLayerManager() : nullptr);
    }

    QTimer timer_;
    std::optional<vcCadLayerManager::Batch> held_;  // ends (and tells) before the timer goes
};

// The commands' way to the application's own services (the clipboard script of
// 881 and the gadgets); the subsystems that provide the other services build on
// it when they come.
class AppCommandServices : public apCommandServices {
public:
    // Start-up step 15: the gadget folder's list, as the menu and its commands see it.
    bool LoadGadgets() {
        const bool scanned = ScanGadgets(GetGadgetsFolder(), "", true);
        gadgets_.clear();
        std::string heading;
        int headingIndex = -1;
        for (const auto& e : GetScriptList().entries) {
            if (e->isFolder) {
                heading = e->displayName;
                ++headingIndex;
                continue;
            }
            gadgets_.push_back({e->isProgram, e->path, e->isBatch, e->wait, e->displayName, heading, headingIndex});
        }
        return scanned;
    }
    int GadgetCount() const override { return static_cast<int>(gadgets_.size()); }
    const apGadgetEntry* FindGadget(int n) const override {
        return n >= 0 && n < GadgetCount() ? &gadgets_[static_cast<std::size_t>(n)] : nullptr;
    }
    void RunScriptFile(const std::string& path) override {
        const ScriptLayerChanges held;
        RunGadgetScript(path);
    }

    bool IsScriptOnClipboard() const override { return gApp && gApp->IsScriptOnClipboard(); }
    void RunClipboardScript() override {
        const ScriptLayerChanges held;
        if (gApp) gApp->RunClipboardScript();
    }

    // The toolpath list's commands (edit, copy, recalculate all) run on the
    // toolpath manager, whose forms this program registers.
    bool HasToolpathCalculation() const override { return true; }
    bool IsNodeEditingActive() const override {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        return doc && doc->IsToolActive("vcHandleEditTool");
    }
    apRecalcResult RecalculateAllToolpaths(std::string& error) override {
        std::string done;
        bool cancelled = false;
        error.clear();
        return GetToolpathManager().RecalculateAllToolpaths(done, error, cancelled) ? apRecalcResult::Succeeded
                                                                                    : apRecalcResult::Failed;
    }
    bool CopyToolpathAt(int index) override { return GetToolpathManager().DuplicateToolpathAt(index) != nullptr; }
    bool EditToolpath(int index) override {
        if (!GetToolpathManager().GetToolpath(index)) return false;
        GetToolpathManager().EditToolpath(index);
        return true;
    }

private:
    std::vector<apGadgetEntry> gadgets_;
};
AppCommandServices gCommandServices;

}  // namespace

CorvaneApp::CorvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
    gApp = this;
    uiFixNumericLocale();
    // Qt has taken its own switches (-platform, -style, ...) out of argv by now:
    // what is left is the program's, each argument exactly as the caller gave it.
    for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i]);
    automated_ = EnvironmentSet("TAPERCUT_CLOSE_AFTER_STARTUP");
    SetAppShell(this);
    uiRegisterProductionForms();
    // The select tool's double click: the tiling window's panels first, and the
    // toolpaths pane before a toolpath's form opens.
    vcSetSelectToolHooks({.tilingClick = [](vcCadView*, const gePoint2& world) {
                              uiToolpathDicerDialog* d = uiToolpathDicerDialog::Instance();
                              return d && d->SelectPanelAt(world);
                          },
                          .showToolpathsPane = [] { ShowToolpathsPane(); }});
    uiRegisterDxfDrawings();
    uiRegisterArtwork();
    uiRegisterDrawingForms();
    vcSetNodePositionDialog([](double& x, double& y) { return ShowNodePropertiesDialog(x, y, nullptr); });
    uiRegister3dView();
    uiRegisterDesignView();
    // The layer window and bar hand the keyboard back to the design view.
    DesignViewFocusHook() = [] {
        if (vcQtCadView* view = uiOpenDesignView()) view->setFocus();
    };
    uiRegisterToolpathForms();
    uiRegisterSimulationForm();
#ifdef TP_WEBENGINE
    uiRegisterHTMLDialogs();
#endif
    // Step 18 makes the document host over the design document; exit step 1
    // destroys an open document before the host goes.
    apSetStartupHook(apStartupStep::DocumentTemplate, [](const std::string&) {
        uiGetAppDocumentShell().resetAfterDocument = [] { CorvaneApp::Get()->OnDocumentDestroyed(); };
        return uiInstallDocumentHost();
    });
    apSetExitHook(apExitStep::DocumentTemplate, [] { uiRemoveDocumentHost(); });
    // Step 22 of start-up reads the snapping settings (the engine's, then the grid's).
    apSetStartupHook(apStartupStep::SnapSettings, [](const std::string&) {
        LoadSnapSettings();
        return true;
    });
    apSetStartupHook(apStartupStep::Gadgets, [](const std::string&) { return gCommandServices.LoadGadgets(); });
    // What scripts' document functions ask of the program.
    InstallCorvaneScriptHost(true);
    // Step 25 lists the single-line fonts beside the program; the list lives until exit.
    apSetStartupHook(apStartupStep::SingleLineFonts, [](const std::string& programFolder) {
        return ScanSingleLineFontFolder(programFolder + "Fonts", false);
    });

    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(0);
    connect(&idleTimer_, &QTimer::timeout, this, [this] { RunIdlePass(); });
    uiIdleWatcher::UseApplicationIdlePasses();
    // As a framework's idle update does for its toolbar: the actions that fire
    // without a menu follow their rules between commands too.
    AddIdleHandler([] { uiGetCommandRouter().UpdateIdleStates(); });
    splashTimer_.setSingleShot(true);
    connect(&splashTimer_, &QTimer::timeout, this, [this] { EndStartup(); });
}

CorvaneApp::~CorvaneApp() {
    // The frame and the profile go in ExitInstance; this is the last word for a
    // run that never got there.
    frame_.reset();
    SetMainWindow(nullptr);
    SetProfile(nullptr);
    SetAppShell(nullptr);
    InstallCorvaneScriptHost(false);
    if (gApp == this) gApp = nullptr;
}

CorvaneApp* CorvaneApp::Get() { return gApp; }

MainFrame* CorvaneApp::Frame() const { return frame_.get(); }

// ---- start-up -------------------------------------------------------------------

int CorvaneApp::Run() {
    int code = 1;
    if (InitInstance()) {
        code = exec();
    } else if (failedStep_) {
        std::fprintf(stderr, "tapercut: %s\n", failureMessage_.c_str());
    } else {
        code = earlyExitCode_;  // the command line asked for a job without the window
    }
    const int exitCode = ExitInstance();
    return failedStep_ ? 1 : (code ? code : exitCode);
}

bool CorvaneApp::Fail(int step) {
    failedStep_ = step;
    // Only a message the failing step showed itself explains the failure.
    failureMessage_ = lastMessageStep_ == step && !lastMessage_.empty()
                          ? lastMessage_
                          : "start-up failed at step " + std::to_string(step);
    ::HideSplashScreen();
    return false;
}

apCommandServices& CorvaneApp::CommandServices() { return gCommandServices; }

bool CorvaneApp::InitInstance() {
    // 1-4: no process exception policy, common controls, OLE or COM to set up here.
    // The commands reach the application's services through this until a
    // subsystem's start-up hook installs fuller ones.
    apSetCommandServices(&CommandServices());
    // 5. The string table; its text 128 is the product name.
    step_ = kStepResources;
    if (!LoadResourceLibrary()) return Fail(kStepResources);
    // 6. The profile, named after the product and the major version.
    SetUpProfile();
    // 7. The language: the profile's, or a "-lang=XYZ" switch of the command line.
    ReadCommandLine();
    // 8. Its texts.
    step_ = kStepLanguage;
    if (!LoadLanguageResources(commandLine_.languageCode)) return Fail(kStepLanguage);
    // 9. The data folder, seeded with the shipped data where the user has none.
    step_ = kStepDataFolder;
    if (!EnsureDataLocation()) return Fail(kStepDataFolder);
    // 10. The option store.
    LoadAppDefaults();
    // 11. The saved window layouts, for the monitors the toolkit reports now.
    uiInstallScreenSource();
    GetWindowStateList().Reset();
    GetWindowStateList().Load(kWindowLayoutSection);
    // 12-15: the image library, the 3D view's start values, the tool databases and
    // the gadget list; their answers do not stop the program.
    apRunStartupHook(apStartupStep::ImageLibrary, programFolder_);
    apRunStartupHook(apStartupStep::ViewStartValues, programFolder_);
    apRunStartupHook(apStartupStep::ToolDatabases, programFolder_);
    apRunStartupHook(apStartupStep::Gadgets, programFolder_);
    // 16. The splash, and the converter's fonts while it shows.
    bool installFonts = false;
    splashShown_ = CreateSplashScreen(programFolder_, installFonts);
    if (installFonts) InstallPostScriptFonts();
    // 17. The recent-file list is the document entry points' own (kept in the profile).
    // 18-19. The view frames and the main frame with its command router.
    step_ = kStepFrame;
    if (!CreateFrame()) return Fail(kStepFrame);
    // 20. The unit labels.
    mmUnitsText_ = rsGetString(kMmUnitsText);
    inchUnitsText_ = rsGetString(kInchUnitsText);
    // 21. The post-processor definitions are read in the background from now on;
    // then the simulation textures, which the 3D view cannot do without.
    step_ = kStepPostProcessorScan;
    if (!GetPostProcessorScanner().Start()) return Fail(kStepPostProcessorScan);
    if (apRunStartupHook(apStartupStep::SimulationTextures, programFolder_) == apHookResult::Failed)
        return Fail(kStepPostProcessorScan);
    // 22. Snap settings.
    apRunStartupHook(apStartupStep::SnapSettings, programFolder_);
    // 23. The units and origins of new jobs are known, but no material is defined.
    ::GetAppMaterialBlock().LoadParameters(kNewFileMaterialBlock);
    ::GetAppMaterialBlock().Box = geBox3();
    // 24-25. The default machine, the single-line fonts.
    apRunStartupHook(apStartupStep::DefaultMachine, programFolder_);
    apRunStartupHook(apStartupStep::SingleLineFonts, programFolder_);
    // 26. The file types and their thumbnailer (a desktop that cannot take them
    // still runs the program); not when the registration is being removed.
    const bool unregistering = commandLine_.shellCommand == utCommandLineInfo::AppUnregister;
    const bool registered = !unregistering && RegisterDocumentFileType();
    // 27. The command line's document, or its registration job, after which the
    // program ends without showing its window.
    step_ = kStepCommandLine;
    switch (commandLine_.shellCommand) {
        case utCommandLineInfo::AppRegister:
            if (!registered) return EndEarly(1, "the file types could not be registered");
            return EndEarly(0, RegisteredThumbnailerNote());
        case utCommandLineInfo::AppUnregister: {
            const bool removed = UnregisterDocumentFileTypes();
            return EndEarly(removed ? 0 : 1, removed ? "" : "the file types' registration could not be removed");
        }
        default:
            break;
    }
    if (!OpenCommandLineDocument()) return Fail(kStepCommandLine);
    step_ = 0;
    // 28-29. The window where it was last time, painted now.
    CreateMainWindowPlacement(*frame_, apSW_SHOWNORMAL, "Settings", "MainWndPos");
    frame_->repaint();
    // 30-31. The splash stays a moment over the window; start-up ends when it goes.
    if (splashShown_)
        splashTimer_.start(kSplashHoldMs);
    else
        QTimer::singleShot(0, this, [this] { EndStartup(); });
    return true;
}

void CorvaneApp::SetUpProfile() {
    programFolder_ = GetProgramFolder();
    SetAppVersion();
    const std::string product = GetProductName();
    if (!product.empty()) setApplicationName(QString::fromStdString(product));
    setOrganizationName(QStringLiteral("Corvane"));
    profile_ = std::make_unique<utIniProfile>(GetAppProfilePath());
    SetProfile(profile_.get());
}

void CorvaneApp::ReadCommandLine() {
    commandLine_ = utCommandLineInfo(ReadDefaultLanguage().c_str());
    std::vector<const char*> argv;
    for (const std::string& a : arguments_) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), commandLine_);
    // A plain start opens no document.
    if (commandLine_.shellCommand == utCommandLineInfo::FileNew) commandLine_.shellCommand = utCommandLineInfo::FileNothing;
    GetResourceLocator().SetLanguage(commandLine_.languageCode);
}

bool CorvaneApp::CreateFrame() {
    // The document library, when linked in, installs its document host and the 2D
    // view's factory (apSetDocumentHost, uiSet2dViewFactory); the 3D view's frame
    // is made on demand by the main frame (Create3dView) and reached through the
    // 3D view seam installed here.
    if (apRunStartupHook(apStartupStep::DocumentTemplate, programFolder_) == apHookResult::Failed) return false;
    view3dHost_ = std::make_unique<uiView3dHost>();
    apSet3dViewHost(view3dHost_.get());

    frame_ = std::make_unique<MainFrame>();
    SetMainWindow(frame_.get());
    // Picture 934 is the program's icon when the data folder has it.
    QPixmap icon;
    if (icon.load(QString::fromStdString(rsGetDataFolder() + "images/" + std::to_string(kProgramIcon) + ".png")))
        setWindowIcon(QIcon(icon));
    // Menus, toolbar, shortcuts, the command hook and dropped files.
    InstallCommandRouter(*frame_);
    routerInstalled_ = true;
    return true;
}

bool CorvaneApp::OpenCommandLineDocument() {
    if (commandLine_.shellCommand != utCommandLineInfo::FileOpen) return true;
    if (apOpenDocumentFile(commandLine_.fileName)) return true;
    // The refusal has shown its reason; stderr also names the file.
    lastMessage_ = "cannot open \"" + commandLine_.fileName + "\"" +
                   (lastMessageStep_ == kStepCommandLine ? ": " + lastMessage_ : std::string());
    lastMessageStep_ = kStepCommandLine;
    return false;
}

bool CorvaneApp::EndEarly(int exitCode, const std::string& reason) {
    earlyExitCode_ = exitCode;
    if (!reason.empty()) std::fprintf(stderr, "tapercut: %s\n", reason.c_str());
    ::HideSplashScreen();
    return false;
}

void CorvaneApp::EndStartup() {
    if (startupDone_) return;
    splashTimer_.stop();
    ::HideSplashScreen();
    startupDone_ = true;
    // A report left by a crash of an earlier run is offered now that the window is up.
    utOfferPendingCrashReport();
    if (automated_) QTimer::singleShot(0, this, [this] { CloseForAutomatedRun(); });
}

void CorvaneApp::CloseForAutomatedRun() {
    if (!frame_) return;
    if (const char* path = std::getenv("TAPERCUT_SCREENSHOT"); path && *path) {
        frame_->grab().save(QString::fromLocal8Bit(path), "PNG");
    }
    // The active view frame's text names the open document (the main window's
    // title is the product's alone while that frame is maximised).
    QMdiSubWindow* view = frame_->MdiClient() ? frame_->MdiClient()->currentSubWindow() : nullptr;
    if (!view && frame_->MdiClient() && !frame_->MdiClient()->subWindowList().isEmpty())
        view = frame_->MdiClient()->subWindowList().first();
    std::printf("tapercut: started, %d documents, units \"%s\", title \"%s\", view \"%s\"\n", GetDocumentCount(),
                GetUnitsText().c_str(), frame_->windowTitle().toStdString().c_str(),
                view ? view->windowTitle().toStdString().c_str() : "");
    std::fflush(stdout);
    frame_->close();
}

// ---- exit -------------------------------------------------------------------------

int CorvaneApp::ExitInstance() {
    splashTimer_.stop();
    idleTimer_.stop();
    ::HideSplashScreen();
    // The router holds the frame's hooks: they go before the frame does.
    if (routerInstalled_) UninstallCommandRouter();
    routerInstalled_ = false;
    if (&apGetCommandServices() == &gCommandServices) apSetCommandServices(nullptr);
    // The placement keeper writes the window's place as the frame goes.
    SetMainWindow(nullptr);
    frame_.reset();
    apSet3dViewHost(nullptr);
    view3dHost_.reset();
    apRunExitHook(apExitStep::DocumentTemplate);
    if (PostScriptConsoleAllocated()) FreePostScriptConsole();
    apRunExitHook(apExitStep::DefaultMachine);
    apRunExitHook(apExitStep::SimulationTextures);
    apRunExitHook(apExitStep::ToolpathPosData);
    apRunExitHook(apExitStep::ImageLibrary);
    ClearSingleLineFontList();
    delete uiProcessAllFilesDialog::Instance();
    // The scanner's worker reports to this shell: let its scan end before the
    // shell goes (a scan is a few files; it cannot wait on a message box).
    std::vector<mcPostPInfo> unused;
    GetPostProcessorScanner().CopyPostProcessorList(unused);
    // Every profile write reached the file when it was made; nothing is pending.
    SetProfile(nullptr);
    profile_.reset();
    return 0;
}

// ---- idle passes --------------------------------------------------------------------

bool CorvaneApp::notify(QObject* receiver, QEvent* event) {
    // Any event but a repaint (and the idle timer's own tick) means the program
    // did something, so an idle pass is due once the queue is empty again.
    // Events of other threads' objects say nothing about this loop.
    if (receiver != &idleTimer_ && QThread::currentThread() == thread() && !inIdle_) {
        switch (event->type()) {
            case QEvent::Paint:
            case QEvent::UpdateRequest:
            case QEvent::UpdateLater:
                break;
            default:
                if (!idleTimer_.isActive()) idleTimer_.start();
                break;
        }
    }
    return QApplication::notify(receiver, event);
}

void CorvaneApp::RunIdlePass() {
    for (int count = 0; OnIdle(count); ++count) {
    }
}

bool CorvaneApp::OnIdle(int count) {
    inIdle_ = true;
    if (count <= 0) {
        for (const auto& handler : idleHandlers_) handler();
    } else {
        sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    inIdle_ = false;
    uiIdleWatcher::NoteIdlePass();
    return count < 1;
}

bool CorvaneApp::IdleSeen() const { return uiIdleWatcher::IdleSeen(); }

void CorvaneApp::ClearIdleSeen() { uiIdleWatcher::ClearIdleSeen(); }

void CorvaneApp::FlushIdle() {
    for (int count = -1000; OnIdle(count); ++count) {
    }
}

void CorvaneApp::AddIdleHandler(std::function<void()> handler) {
    if (handler) idleHandlers_.push_back(std::move(handler));
}

// ---- documents ------------------------------------------------------------------------

bool CorvaneApp::OpenDocumentFile(const std::string& path) { return apOpenDocumentFile(path); }

void CorvaneApp::SetBatchRunning(bool running) { apSetBatchRunning(running); }
bool CorvaneApp::IsBatchRunning() const { return apIsBatchRunning(); }

void CorvaneApp::CloseDocument() { apGetDocumentHost().CloseDocument(); }

int CorvaneApp::GetDocumentCount() const { return HasCadDoc() ? 1 : 0; }

vcDesignDocument* CorvaneApp::GetCadDoc() const { return apGetDocumentHost().GetDesignDocument(); }

bool CorvaneApp::HasCadDoc() const { return apGetDocumentHost().HasCadDoc(); }

bool CorvaneApp::IsDocumentEditable() const { return HasCadDoc() && !apIsJobSetupOpen(); }

void CorvaneApp::ActivateSelectTool() {
    if (HasCadDoc()) apGetDocumentHost().ActivateSelectTool();
}

void CorvaneApp::OnDocumentDestroyed() {
    GetToolpathManager().DeleteAllToolpaths();
    ::GetAppMaterialBlock().Box = geBox3();
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    frame->DrawingToolbox()->RemoveAllForms();
    frame->DrawingToolbox()->RemoveForm();
    frame->SetPaneLayout(true);
    // The layer window outlives the job and lists no layers without one: its
    // rows named the closed job's layers, which go with the document (told while
    // it is being destroyed, the layers still exist).
    if (uiLayerManagementDialog* layers = uiLayerManagementDialog::Instance()) {
        layers->Detach();
        layers->Rebuild();
    }
}

// ---- units and small services ------------------------------------------------------------

bool CorvaneApp::IsAppInMM() const { return ::GetAppMaterialBlock().InMM; }

mcMaterialBlock& CorvaneApp::GetAppMaterialBlock() { return ::GetAppMaterialBlock(); }

std::string CorvaneApp::GetUnitsText() const { return IsAppInMM() ? mmUnitsText_ : inchUnitsText_; }

bool CorvaneApp::IsTimingOutputOn() const { return ::IsTimingOutputOn(); }

bool CorvaneApp::IsScriptOnClipboard() const {
    if (!MainWindow()) return false;
    const QByteArray text = clipboard()->text().toUtf8();
    return ::IsScriptOnClipboard(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

bool CorvaneApp::RunClipboardScript() {
    if (!MainWindow()) return false;
    const QByteArray text = clipboard()->text().toUtf8();
    return ::RunClipboardScript(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

std::unique_ptr<uiProgressBar> CorvaneApp::CreateStatusProgressBar(const std::string& text, bool withCancel) {
    return ::CreateStatusProgressBar(text, withCancel);
}

// ---- the shell ---------------------------------------------------------------------------------

int CorvaneApp::MessageBox(const std::string& text, const std::string& caption, unsigned type, void* owner) {
    const bool onUiThread = QThread::currentThread() == thread();
    if (onUiThread) {
        lastMessage_ = text;
        lastMessageStep_ = step_;
    }
    if (automated_) {
        ::HideSplashScreen();
        std::fprintf(stderr, "tapercut: message: %s\n", text.c_str());
        return utDefaultButton(type);
    }
    return uiQtAppShell::MessageBox(text, caption, type, owner);
}

std::string CorvaneApp::OutsideCodeQuestion(const std::string& what, const std::string& source) {
    return "Code from " + source + " asks to run:\n\n" + what +
           "\n\nIt runs with your rights and can change your files. Run it?";
}

bool CorvaneApp::ConfirmOutsideCode(const std::string& what, const std::string& source) {
    return MessageBox(OutsideCodeQuestion(what, source), GetProductName(),
                      utMB_YESNO | utMB_ICONWARNING | utMB_DEFBUTTON2, nullptr) == utIDYES;
}
