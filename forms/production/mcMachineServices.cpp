/*
 * Connects the command layer, the start-up sequence and the tool picker to the machine registry
 * and the tool database dialog. Registration only stores callbacks; the registry is set up and the
 * services are swapped when the start-up steps run. From then on commands reach one static
 * services object, which answers the database and machine calls itself and hands the others to the
 * object it replaced.
 */
#include "mcMachineServices.h"

#include <QApplication>

#include "apCommandServices.h"
#include "apStartupHooks.h"
#include "mcMachineRegistry.h"
#include "mcTool.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolPicker.h"
#include "utDataFolders.h"

namespace {

// Every kind a user may keep in a database, group starts included.
const std::vector<int> kManageKinds = {0, 1, 2, 3, 4, 5, 6, 8, 9, 11};

class ToolDatabaseServices : public apCommandServices {
public:
    // Not owned. It must be set before this object is installed, since the forwarding methods use
    // it without a test.
    apCommandServices* inner = nullptr;

    bool HasToolDatabase() const override { return true; }
    void ShowToolDatabaseDialog() override { McShowToolDatabaseDialog(); }
    int MachineCount() const override { return mcMachineRegistry::Get().MachineCount(); }
    std::string MachineName(int n) const override {
        const auto& names = mcMachineRegistry::Get().MachineNames();
        // An index outside 0 to MachineCount() - 1 gives an empty name instead of reading past the
        // list.
        return n >= 0 && n < MachineCount() ? names[static_cast<std::size_t>(n)] : std::string();
    }
    std::string SelectedMachine() const override {
        // The registry answers null when it has no selected name; callers here get an empty string
        // for that.
        const std::string* name = mcMachineRegistry::Get().GetSelectedMachineName();
        return name ? *name : std::string();
    }
    void SelectMachine(const std::string& name) override {
        mcMachineRegistry& r = mcMachineRegistry::Get();
        r.SelectMachine(r.GetMachineForCommand(0, r.FindMachine(name)));
    }

    // Everything else is the services' installed before.
    bool HasSnapSettings() const override { return inner->HasSnapSettings(); }
    bool HasLayerPanel() const override { return inner->HasLayerPanel(); }
    bool HasToolpathCalculation() const override { return inner->HasToolpathCalculation(); }
    void ShowSnapSettingsDialog() override { inner->ShowSnapSettingsDialog(); }
    void ToggleLayerPanel() override { inner->ToggleLayerPanel(); }
    bool HasModelManager() const override { return inner->HasModelManager(); }
    bool IsModelDisplayOn() const override { return inner->IsModelDisplayOn(); }
    void ToggleModelDisplay() override { inner->ToggleModelDisplay(); }
    void RebuildCompositeModel() override { inner->RebuildCompositeModel(); }
    bool IsNodeEditingActive() const override { return inner->IsNodeEditingActive(); }
    apRecalcResult RecalculateAllToolpaths(std::string& error) override {
        return inner->RecalculateAllToolpaths(error);
    }
    bool CopyToolpathAt(int index) override { return inner->CopyToolpathAt(index); }
    bool EditToolpath(int index) override { return inner->EditToolpath(index); }
    int GadgetCount() const override { return inner->GadgetCount(); }
    const apGadgetEntry* FindGadget(int n) const override { return inner->FindGadget(n); }
    void RunScriptFile(const std::string& path) override { inner->RunScriptFile(path); }
    bool IsScriptOnClipboard() const override { return inner->IsScriptOnClipboard(); }
    void RunClipboardScript() override { inner->RunClipboardScript(); }
    bool MachineSupportsRotary(const std::string& name) const override { return inner->MachineSupportsRotary(name); }
    void RefreshJobSetup() override { inner->RefreshJobSetup(); }
};

// Static, so the address given to apSetCommandServices stays good after the start-up hook has
// returned.
ToolDatabaseServices gServices;

// Scripts and other headless code pick tools through the dialog (mcToolPicker.h).
std::unique_ptr<mcTool> PickToolInDialog(const mcTool* toolToEdit, const std::vector<int>& allowedKinds,
                                         const mcTool* preset) {
    mcToolDatabaseDialog dialog(toolToEdit, allowedKinds, preset, "", true, true, QApplication::activeWindow());
    // DoModal answers 1 for OK and 2 for a cancelled or closed window; without OK the caller gets
    // null. The copy is taken while the dialog, which owns the model, still exists.
    if (dialog.DoModal() != 1) return nullptr;
    return dialog.GetSelectedToolCopy();
}

}  // namespace

void McShowToolDatabaseDialog() {
    // No tool to edit and none preselected. The result is dropped because nothing is picked here.
    mcToolDatabaseDialog dialog(nullptr, kManageKinds, nullptr, "", true, true, QApplication::activeWindow());
    dialog.DoModal();
}

void McRegisterToolDatabaseServices() {
    mcSetToolPicker(&PickToolInDialog);
    apSetStartupHook(apStartupStep::ToolDatabases, [](const std::string&) {
        const bool ok = mcMachineRegistry::Get().Init("tools.tool_db", 0, GetAppDataFolder(), nullptr, nullptr);
        // Keeps a second run of the step from making gServices its own inner object, after which
        // each forwarded call would call itself without end.
        if (&apGetCommandServices() != &gServices) {
            gServices.inner = &apGetCommandServices();
            apSetCommandServices(&gServices);
        }
        // The services are installed whether or not Init succeeded; the step still reports Init's
        // result.
        return ok;
    });
    apSetStartupHook(apStartupStep::DefaultMachine, [](const std::string&) {
        CreateDefaultMachine();
        return true;
    });
    // The counterpart of the start-up step above: the machine created there is destroyed at exit.
    apSetExitHook(apExitStep::DefaultMachine, [] { DestroyDefaultMachine(); });
}
