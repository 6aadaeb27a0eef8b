#pragma once
// What the application's commands need of libraries that come later (tools and
// machines, gadgets and scripts, snapping and layers, 3D components, toolpath
// calculation), as one seam those libraries fill at start-up. Until then every
// call answers "not there": the commands stay disabled or do nothing.
//
//     class ToolServices : public apCommandServices { ... };
//     apSetCommandServices(&toolServices);
//
// Tests install an apRecordingCommandServices. User-interface thread only.
#include <string>
#include <vector>

// An entry of the gadget list, found by its command.
struct apGadgetEntry {
    bool isProgram = false;  // an outside program; else a script file
    std::string path;
    bool runHidden = false;  // programs: start without a window
    bool wait = false;       // programs: wait for the end, then run a clipboard script
    std::string name;        // as the gadget menu shows it
    // The heading (sub-folder) it stands under: its text (may be empty) and its
    // place among the headings, -1 before the first (the menu's top level).
    std::string heading;
    int headingIndex = -1;
};

// How a recalculation of every toolpath went.
enum class apRecalcResult { Succeeded, Failed, FailedGeometry };

class apCommandServices {
public:
    virtual ~apCommandServices() = default;

    // ---- whether each service is there (a command without one is disabled) ----
    virtual bool HasToolDatabase() const { return false; }
    virtual bool HasSnapSettings() const { return false; }
    virtual bool HasLayerPanel() const { return false; }
    virtual bool HasToolpathCalculation() const { return false; }

    // 33031: the tool database dialog, modal.
    virtual void ShowToolDatabaseDialog() {}
    // 33151: the snap settings dialog, modal.
    virtual void ShowSnapSettingsDialog() {}
    // 33259: shows the layer panel, or hides it while it is shown.
    virtual void ToggleLayerPanel() {}

    // 33188 and 33331: the open document's 3D model manager.
    virtual bool HasModelManager() const { return false; }
    virtual bool IsModelDisplayOn() const { return false; }
    virtual void ToggleModelDisplay() {}
    virtual void RebuildCompositeModel() {}

    // 33129 and the toolpath list commands.
    virtual bool IsNodeEditingActive() const { return false; }
    virtual apRecalcResult RecalculateAllToolpaths(std::string& error) {
        error.clear();
        return apRecalcResult::Failed;
    }
    virtual bool CopyToolpathAt(int /*index*/) { return false; }
    virtual bool EditToolpath(int /*index*/) { return false; }

    // The gadget list: the counted entries (sub-menu heads excluded), numbered
    // from 0 in list order. Null when `n` is none.
    virtual int GadgetCount() const { return 0; }
    virtual const apGadgetEntry* FindGadget(int /*n*/) const { return nullptr; }
    // Runs a script file with the program's script interface (errors shown by it).
    virtual void RunScriptFile(const std::string& /*path*/) {}
    // A script waits on the clipboard, and running it.
    virtual bool IsScriptOnClipboard() const { return false; }
    virtual void RunClipboardScript() {}

    // The machine list, numbered from 0; empty names for none.
    virtual int MachineCount() const { return 0; }
    virtual std::string MachineName(int /*n*/) const { return {}; }
    virtual std::string SelectedMachine() const { return {}; }
    virtual void SelectMachine(const std::string& /*name*/) {}
    virtual bool MachineSupportsRotary(const std::string& /*name*/) const { return false; }
    // The job setup form refreshes itself after a machine change.
    virtual void RefreshJobSetup() {}
};

// Installed services (not owned); null restores the empty ones. Never null.
void apSetCommandServices(apCommandServices* services);
apCommandServices& apGetCommandServices();

// A recording fake for tests: calls are logged as "Name(arguments)".
class apRecordingCommandServices : public apCommandServices {
public:
    std::vector<std::string> calls;
    bool services = true;  // answers the Has... questions
    bool HasToolDatabase() const override { return services; }
    bool HasSnapSettings() const override { return services; }
    bool HasLayerPanel() const override { return services; }
    bool HasToolpathCalculation() const override { return services; }
    void ShowToolDatabaseDialog() override { calls.push_back("ShowToolDatabaseDialog()"); }
    void ShowSnapSettingsDialog() override { calls.push_back("ShowSnapSettingsDialog()"); }
    void ToggleLayerPanel() override { calls.push_back("ToggleLayerPanel()"); }

    bool modelManager = false, modelDisplay = false;
    bool HasModelManager() const override { return modelManager; }
    bool IsModelDisplayOn() const override { return modelDisplay; }
    void ToggleModelDisplay() override { calls.push_back("ToggleModelDisplay()"); modelDisplay = !modelDisplay; }
    void RebuildCompositeModel() override { calls.push_back("RebuildCompositeModel()"); }

    bool nodeEditing = false;
    apRecalcResult recalcResult = apRecalcResult::Succeeded;
    std::string recalcError;
    bool IsNodeEditingActive() const override { return nodeEditing; }
    apRecalcResult RecalculateAllToolpaths(std::string& error) override {
        calls.push_back("RecalculateAllToolpaths()");
        error = recalcError;
        return recalcResult;
    }
    bool CopyToolpathAt(int index) override { calls.push_back("CopyToolpathAt(" + std::to_string(index) + ")"); return true; }
    bool EditToolpath(int index) override { calls.push_back("EditToolpath(" + std::to_string(index) + ")"); return true; }

    std::vector<apGadgetEntry> gadgets;
    bool scriptOnClipboard = false;
    int GadgetCount() const override { return static_cast<int>(gadgets.size()); }
    const apGadgetEntry* FindGadget(int n) const override {
        return n >= 0 && n < GadgetCount() ? &gadgets[static_cast<std::size_t>(n)] : nullptr;
    }
    void RunScriptFile(const std::string& path) override { calls.push_back("RunScriptFile(" + path + ")"); }
    bool IsScriptOnClipboard() const override { return scriptOnClipboard; }
    void RunClipboardScript() override { calls.push_back("RunClipboardScript()"); }

    std::vector<std::string> machines;
    std::vector<std::string> rotaryMachines;
    std::string selected;
    int MachineCount() const override { return static_cast<int>(machines.size()); }
    std::string MachineName(int n) const override {
        return n >= 0 && n < MachineCount() ? machines[static_cast<std::size_t>(n)] : std::string();
    }
    std::string SelectedMachine() const override { return selected; }
    void SelectMachine(const std::string& name) override { calls.push_back("SelectMachine(" + name + ")"); selected = name; }
    bool MachineSupportsRotary(const std::string& name) const override {
        for (const std::string& m : rotaryMachines)
            if (m == name) return true;
        return false;
    }
    void RefreshJobSetup() override { calls.push_back("RefreshJobSetup()"); }
};
