#include "apCommandTable.h"

#include "apAppDefaults.h"
#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "apDocumentEntry.h"
#include "apDocumentHost.h"
#include "apFrameRules.h"
#include "apImportChoice.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "luaGadgetRun.h"
#include "psProcess.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"

#include <filesystem>

namespace {

constexpr unsigned kEmptyToolpathListId = 632;
constexpr unsigned kRecalcFailedId = 488;
constexpr unsigned kRecalcDoneId = 489;
constexpr unsigned kRecalcGeometryFailedId = 838;
constexpr unsigned kImportFailedId = 376;
constexpr unsigned kRotaryMachineId = 529;
constexpr int kRecalcCommand = 33129;
constexpr int kLastRecentFileCommand = 57631;

bool gBatchRunning = false;

apCommandServices& Services() { return apGetCommandServices(); }
apDocumentHost& Host() { return apGetDocumentHost(); }

// A handler from a plain function with an optional enable rule.
apCommandHandler Handler(void (*run)(int), bool (*enabled)() = nullptr, bool (*checked)(int) = nullptr) {
    apCommandHandler h;
    h.run = run;
    if (enabled) h.enabled = [enabled](int) { return enabled(); };
    if (checked) h.checked = checked;
    return h;
}

bool NotBusy() { return !apIsBusy(); }
bool HasCurrentToolpath() {
    const mcToolpathManager& manager = GetToolpathManager();
    return manager.GetCurrentIndex() >= 0 && manager.GetCurrentIndex() < manager.GetCount();
}
bool DocumentEditable() { return Host().HasCadDoc() && !apIsJobSetupOpen() && !apIsBusy(); }

// ---- files ---------------------------------------------------------------------------

void NewFile(int) {
    if (!apIsBusy()) apNewDocument();
}

void CloseFile(int command) {
    if (apStopWhenBusy() || apStopToCloseDrawingForm(command)) return;
    Host().CloseDocument();
    if (!Host().HasCadDoc()) GetAppMaterialBlock().Box = geBox3();
}

void SaveFile(int) {
    if (!apIsBusy()) Host().SaveDocument();
}

void SaveFileAs(int) {
    if (!apIsBusy()) Host().SaveDocumentAs();
}

void OpenRecentFile(int command) {
    if (!apIsBusy()) apOpenRecentFile(command);
}

void ImportSibling(int) { Host().ImportSiblingFile(); }

// ---- toolpaths ---------------------------------------------------------------------------

void DeleteCurrentToolpath(int) {
    if (apStopWhenBusy() || apStopWithoutDocument()) return;
    mcToolpathManager& manager = GetToolpathManager();
    manager.DeleteToolpathAt(manager.GetCurrentIndex());
}

void CopyCurrentToolpath(int) {
    if (apStopWhenBusy() || apStopWithoutDocument()) return;
    Services().CopyToolpathAt(GetToolpathManager().GetCurrentIndex());
}

void EditCurrentToolpath(int) {
    if (apStopWhenBusy() || apStopWithoutDocument()) return;
    Services().EditToolpath(GetToolpathManager().GetCurrentIndex());
}

// ---- simulation and option switches -----------------------------------------------------

void SetQuality(int command) {
    SetSimulationQuality(command - 32999);
    if (Host().HasCadDoc() && Host().HasSimulation()) Host().RestartSimulation();
}

void ToggleModelDisplay(int) {
    if (Host().HasCadDoc() && Services().HasModelManager()) Services().ToggleModelDisplay();
}

void RebuildCompositeModel(int) {
    if (!Host().HasCadDoc() || !Services().HasModelManager()) return;
    {
        utWorkingFlag working;
        Services().RebuildCompositeModel();
    }
    SetCadDocModified();
}

// ---- outside programs ------------------------------------------------------------------------

// A shell script (`viaShell`) is handed to /bin/sh, so it needs no execute bit.
bool StartProgram(const std::string& path, const char* failedText, psProcess* process, bool viaShell = false) {
    psCommand command;
    command.argv = viaShell ? std::vector<std::string>{"/bin/sh", path} : std::vector<std::string>{path};
    std::string error;
    const bool started = process ? process->Start(command, error) : psStartDetached(command, error);
    if (!started) ShowMessageBox(utFormatC(failedText, path.c_str()), kCommandBoxStyle);
    return started;
}

int gGadgetWaitMs = kGadgetWaitMs;

// Waits for a gadget's program with the status bar's Cancel live.
psWaitResult WaitForProgram(psProcess& process, const std::string& path) {
    utWorkingFlag working;  // the window stays disabled, Cancel answers
    std::unique_ptr<utStatusProgress> bar =
        GetAppShell().CreateStatusProgress(std::filesystem::path(path).filename().string(), 1, 1, 2000);
    return process.Wait(gGadgetWaitMs, [&bar] {
               if (!bar) return true;
               bar->Step();
               bar->PumpMessages();
               return !bar->IsCancelled();
           });
}

}  // namespace

// ---- rules ------------------------------------------------------------------------------------

bool apIsBusy() { return GetAppWorkingCount() > 0; }
bool apHasDocument() { return Host().HasCadDoc(); }
bool apJobSetupClosedAndIdle() { return !apIsJobSetupOpen() && !apIsBusy(); }
bool apIsBatchRunning() { return gBatchRunning; }
void apSetBatchRunning(bool running) { gBatchRunning = running; }

// ---- commands ------------------------------------------------------------------------------------

void apImportChosenFile(const std::string& path) {
    apDocumentHost& host = Host();
    host.ClearSelection();
    const apImportKind kind = ChooseImporter(path);
    if (kind == apImportKind::None) {
        host.Refresh2DView(false);  // the cleared selection is no longer drawn as selected
        ShowMessageBox(apUnreadKindText(path), kCommandBoxStyle);
        return;
    }
    const std::string title = std::filesystem::path(path).stem().string();
    if (host.ImportFile(static_cast<int>(kind), path, title)) {
        // Only the design view draws vectors: with the 3D view in front (as after
        // a toolpath's calculation) they would land out of sight. The sister
        // files bring forward the view that shows them themselves.
        if (kind == apImportKind::PostScript || kind == apImportKind::CadFile) host.ShowDesignView();
        return;
    }
    // A successful import draws what it selected; after a failure the view still
    // showed the selection that was cleared above, though no command could use it.
    host.Refresh2DView(false);
    // The model-file and photo-engraving readers fail quietly on a foreign or
    // damaged file; the reason is told here. After their own message (another
    // material) only the model and 3D data files add the plain one.
    const std::string why =
        kind == apImportKind::Q3m || kind == apImportKind::Qpc ? host.ImportFailure() : std::string();
    if (!why.empty())
        ShowMessageBox(rsFormatString(kImportFailedId, path) + "\n\n" + why, kCommandBoxStyle);
    else if (kind == apImportKind::Q3d || kind == apImportKind::Q3m)
        ShowMessageBox(rsFormatString(kImportFailedId, path), kCommandBoxStyle);
}

bool apStartUpdateProgram() { return StartProgram(GetProgramFolder() + kUpdateProgram, kUpdateFailedText, nullptr); }

void apNewJobFromClipboardScript() {
    apCommandServices& services = Services();
    if (!services.IsScriptOnClipboard()) return;
    apDocumentHost& host = Host();
    if (!apIsBusy()) apNewDocument();
    if (!host.HasCadDoc()) return;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!host.PasteAndMeasure(minX, minY, maxX, maxY)) minX = minY = maxX = maxY = 0;
    const double width = maxX - minX, height = maxY - minY;
    const double marginX = 0.05 * width, marginY = 0.05 * height;
    mcMaterialBlock& block = GetAppMaterialBlock();
    block.Box = geBox3();
    // With nothing pasted the zero size is refused and the block stays empty.
    block.Setup(block.InMM, width + 2 * marginX, height + 2 * marginY, block.InMM ? 25.0 : 1.0, 0,
                gePoint2(minX - marginX, minY - marginY), block.ZOrigin);
    if (apIsJobSetupOpen()) {
        services.RefreshJobSetup();
        host.FitSheetsToMaterial();
    }
}

void apRecalculateAllToolpaths() {
    if (apStopWhenBusy() || !Host().HasCadDoc() || apStopInWrappedView()) return;
    if (Services().IsNodeEditingActive()) Host().ActivateSelectTool();
    if (apIsJobSetupOpen()) return;
    if (GetToolpathManager().GetCount() == 0) {
        ShowMessageBoxId(kEmptyToolpathListId, kCommandBoxStyle);
        return;
    }
    if (!apIsMaterialDefined()) {
        apShowJobSetupFirst(kRecalcCommand, true);
        return;
    }
    std::string error;
    switch (Services().RecalculateAllToolpaths(error)) {
        case apRecalcResult::Succeeded: ShowMessageBoxId(kRecalcDoneId, kCommandBoxStyle); break;
        case apRecalcResult::Failed: ShowMessageBox(rsFormatString(kRecalcFailedId, error), kCommandBoxStyle); break;
        case apRecalcResult::FailedGeometry:
            ShowMessageBox(rsFormatString(kRecalcGeometryFailedId, error), kCommandBoxStyle);
            break;
    }
}

void apRunGadgetCommand(int command) {
    apCommandServices& services = Services();
    const apGadgetEntry* found = services.FindGadget(command - kFirstGadgetCommand);
    if (!found) {
        ShowMessageBox(kScriptNotFoundText, kCommandBoxStyle);
        return;
    }
    const apGadgetEntry gadget = *found;  // the list may change while a program runs
    if (!std::filesystem::is_regular_file(gadget.path)) {
        // Nothing to ask about: the engine names a missing script itself.
        if (gadget.isProgram) ShowMessageBox(utFormatC(kProgramFailedText, gadget.path.c_str()), kCommandBoxStyle);
        else services.RunScriptFile(gadget.path);
        return;
    }
    if (!gadget.isProgram && IsPrecompiledScript(gadget.path)) {
        ShowMessageBox(kPrecompiledGadgetText, kCommandBoxStyle);
        return;
    }
    if (!ConfirmGadget(gadget.path, gadget.name, gadget.isProgram)) return;
    if (!gadget.isProgram) {
        services.RunScriptFile(gadget.path);
        return;
    }
    psProcess process;
    if (!StartProgram(gadget.path, kProgramFailedText, &process, gadget.runHidden)) return;
    // Not waited for, or given up on: it keeps running on its own. A program that
    // outlasts the wait may have left its script already; one the user
    // cancelled is given up on, script and all.
    if (!gadget.wait) return;
    const psWaitResult waited = WaitForProgram(process, gadget.path);
    if ((waited == psWaitResult::Exited || waited == psWaitResult::TimedOut) && services.IsScriptOnClipboard())
        services.RunClipboardScript();
}

void apSetGadgetWaitLimit(int ms) { gGadgetWaitMs = ms > 0 ? ms : kGadgetWaitMs; }

void apRunMachineCommand(int command) {
    apCommandServices& services = Services();
    const std::string machine = services.MachineName(command - kFirstMachineCommand);
    if (machine.empty()) {
        ShowMessageBox(kMachineNotFoundText, kCommandBoxStyle);
        return;
    }
    const std::string before = services.SelectedMachine();
    services.SelectMachine(machine);
    if (before.empty() || services.MachineSupportsRotary(before) == services.MachineSupportsRotary(machine)) return;
    apDocumentHost& host = Host();
    if (apIsJobSetupOpen()) {
        services.RefreshJobSetup();
    } else if (host.HasCadDoc() && !services.MachineSupportsRotary(machine) && host.IsRotaryJob()) {
        ShowMessageBoxId(kRotaryMachineId, kCommandBoxStyle);
        host.ClearWrapAxis();
    }
    if (host.HasCadDoc()) ResetToolpathToolbox();
}

void apRegisterCoreCommands(apCommandRoutes& routes) {
    const auto app = apCommandLevel::Application;
    auto reg = [&](int id, apCommandHandler h) { routes.Register(app, id, std::move(h)); };

    // Files.
    reg(57600, Handler(NewFile, NotBusy));
    reg(57602, Handler(CloseFile, [] { return !apIsBusy() && apHasDocument(); }));
    reg(57603, Handler(SaveFile, DocumentEditable));
    reg(57604, Handler(SaveFileAs, DocumentEditable));
    routes.RegisterRange(app, kFirstRecentFileCommand, kLastRecentFileCommand, Handler(OpenRecentFile, NotBusy));
    reg(881, Handler([](int) { apNewJobFromClipboardScript(); },
                     [] { return !apIsBusy() && Services().IsScriptOnClipboard(); }));
    reg(33374, Handler(ImportSibling, apHasDocument));

    // Toolpaths.
    reg(kRecalcCommand, Handler([](int) { apRecalculateAllToolpaths(); },
                                [] { return apJobSetupClosedAndIdle() && Services().HasToolpathCalculation(); }));
    // Without a current toolpath there is nothing to delete, copy or edit.
    reg(32898, Handler(DeleteCurrentToolpath, HasCurrentToolpath));
    reg(33064, Handler(CopyCurrentToolpath, [] { return HasCurrentToolpath() && Services().HasToolpathCalculation(); }));
    reg(32900, Handler(EditCurrentToolpath, [] { return HasCurrentToolpath() && Services().HasToolpathCalculation(); }));
    reg(33031, Handler([](int) {
            if (!apIsBusy()) Services().ShowToolDatabaseDialog();
        }, [] { return apJobSetupClosedAndIdle() && Services().HasToolDatabase(); }));

    // Views and panels of later libraries.
    reg(33151, Handler([](int) {
            if (!apStopWhenBusy() && !apStopWithoutDocument()) Services().ShowSnapSettingsDialog();
        }, [] { return apJobSetupClosedAndIdle() && Services().HasSnapSettings(); }));
    reg(33259, Handler([](int) {
            if (apHasDocument()) Services().ToggleLayerPanel();
        }, [] { return apHasDocument() && Services().HasLayerPanel(); }));

    // Simulation and option switches.
    for (int id = 32999; id <= 33001; ++id)
        reg(id, Handler(SetQuality, nullptr, [](int c) { return GetSimulationQuality() == c - 32999; }));
    reg(32892, Handler([](int) { SetIncrementalRedraw(!IsIncrementalRedrawOn()); }, nullptr,
                       [](int) { return IsIncrementalRedrawOn(); }));
    reg(32890, Handler([](int) {}, nullptr, [](int) { return IsTimingOutputOn(); }));
    reg(33163, Handler([](int) { SetSwapTo3dWhenCalcToolpath(!GetSwapTo3dWhenCalcToolpath()); }, nullptr,
                       [](int) { return GetSwapTo3dWhenCalcToolpath(); }));
    {
        apCommandHandler h = Handler(ToggleModelDisplay, [] { return apHasDocument() && Services().HasModelManager(); },
                                     [](int) { return Services().IsModelDisplayOn(); });
        reg(33188, std::move(h));
    }
    reg(33331, Handler(RebuildCompositeModel, [] { return apHasDocument() && Services().HasModelManager(); }));

    // 33037, 33203, 33213, 33166, 33168, 33171, 33340 and the ranges 33400-33430
    // and 33500-33530 get no placeholder here: one that runs nothing would show
    // them enabled while they do nothing. They stay disabled until what they
    // stand for is built and registers them.

    // The run-time ranges, one id more than there are entries.
    routes.RegisterRange(app, kFirstGadgetCommand, kFirstGadgetCommand + Services().GadgetCount(),
                         Handler(apRunGadgetCommand));
    apCommandHandler machines = Handler(apRunMachineCommand);
    machines.enabled = [](int id) { return !Services().MachineName(id - kFirstMachineCommand).empty(); };
    machines.checked = [](int id) {
        const std::string name = Services().MachineName(id - kFirstMachineCommand);
        return !name.empty() && name == Services().SelectedMachine();
    };
    routes.RegisterRange(app, kFirstMachineCommand, kFirstMachineCommand + Services().MachineCount(),
                         std::move(machines));
}
