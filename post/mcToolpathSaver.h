#pragma once
// The core of the forms that write toolpaths out as machine files (the
// save-toolpaths form, the quick-engrave dialog): the list of post-processors
// and the user's choice, the panel's control rules, and the output itself to a
// chosen file, one file per tiling panel, a printer device or a machine
// program. The widgets live in the user interface; they call these operations
// and show `View()`.
//
//     class SaveForm : public mcToolpathSaver {        // the Qt half
//         bool CanOutput() override { return true; }
//         std::string ChooseOutputFile(const mcSaveFileRequest& r) override { ...dialog... }
//     };
//     SaveForm form(source, false, nullptr, nullptr, nullptr, &params, true);
//     form.OnInitDialog();             // list, device settings, tiling; then View()
//     form.OnComboSelectionChanged(row);
//     form.OnOutput();                 // writes, shows 535 on failure
//
// The post-processor list, the selected index and the device settings are shared
// by every saver while the program runs (GetSaverShared) and kept in the profile
// section "Toolpaths". Each output builds its own post-processor and script
// engine, fills the program-wide post-processor parameters
// (GetPostProcessorParameters) and, when the definition names one, runs the
// after-output script. A toolpath the definition cannot take (a tool change
// without a TOOLCHANGE block, an index change without ROTARY_A_INDEX) stops the
// output: its file is not kept and message 535 names it. So does a toolpath with
// a number no machine can take (a damaged or out-of-range coordinate, feed or
// home position): a message names the toolpath and the number before 535. Tile names come from
// the user: a "/" in a panel name cannot lead out of the chosen folder. A tiled
// save replaces the whole earlier set of panel files or, when any file fails,
// none of it; after it the folder holds no panel file of that base name that it
// did not write (StalePanelFiles: the message names those removed).
// User-interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "mcPostProcessorScanner.h"
#include "mcToolpathSource.h"

class mcConfigPostProcessor;
class mcDicedPanelMonitor;
class mcToolpath;
class utParameterList;
struct ToolpathOutputInfo;

// Profile section and keys.
inline constexpr const char* kSaverSection = "Toolpaths";

// State shared by every saver form while the program runs.
struct mcSaverShared {
    std::vector<mcPostPInfo> list;  // the scanner's list, in its order
    int selected = 0;               // index into `list`
    bool outputToDevice = false;
    std::string deviceName, driverName;
};
mcSaverShared& GetSaverShared();
void ResetSaverShared();  // tests

// One control of the panel: shown, enabled, checked and its text.
struct mcSaverControl {
    bool shown = true;
    bool enabled = true;
    bool checked = false;
    std::string text;
};

// The panel's controls by their role (ids 1063, 1507, 1508, 1509, 1510, 1000).
struct mcSaverPanelView {
    mcSaverControl output;        // 1063
    mcSaverControl toDevice;      // 1507
    mcSaverControl deviceLabel;   // 1508
    mcSaverControl deviceName;    // 1509
    mcSaverControl chooseDevice;  // 1510
    mcSaverControl tiling;        // 1000
};

// What the panel rules read.
struct mcSaverPanelState {
    bool deviceOnly = false;
    const mcPostPInfo* entry = nullptr;  // the selected post-processor, or none
    bool outputToDevice = false;
    bool hasDeviceName = false;
    bool canOutput = false;
};

// The panel after the rules for the selected entry; controls the rules do not
// touch keep their state from `previous`. `clearOutputToDevice` is set when the
// entry cannot output to a device.
mcSaverPanelView UpdateSaverPanel(const mcSaverPanelView& previous, const mcSaverPanelState& state,
                                  bool& clearOutputToDevice);

// Whether an entry's file title passes the title filter: an empty filter passes
// all; else the title, upper-cased, must contain every filter text as given.
bool PassesTitleFilter(const std::string& title, const std::vector<std::string>& filter);

// The default file name from a toolpath name: each of :"\/'<>?*|^ becomes "_".
std::string DefaultOutputFileName(const std::string& toolpathName);

// The file of a tiling panel: folder + "/" + panel name + "_" + base + extension,
// with "/" and "\" in the panel name made "_" so the file stays in the folder.
std::string PanelOutputPath(const std::string& chosenPath, const std::string& panelName);
// The panel files of an earlier save that a tiled save into `chosenPath` leaves
// beside the ones it wrote (`written`), sorted: those of its own panels that had
// nothing to cut (`skipped`), and those of a layout's numbered panels ("T1",
// "T2", ...) for the same base name that it did not write. Files only.
std::vector<std::string> StalePanelFiles(const std::string& chosenPath, const std::vector<std::string>& written,
                                         const std::vector<std::string>& skipped);
// Removes them and says which went (and which could not, with the reason).
void RemoveStalePanelFiles(const std::vector<std::string>& stale);

// What the save dialog is asked for.
struct mcSaveFileRequest {
    std::string filter;            // entry name + "|*." + extension + "||"
    std::string defaultExtension;
    std::string defaultName;
    unsigned flags = 0x800006;     // ask before overwriting, no read-only box, resizable
};

class mcToolpathSaver {
public:
    // `deviceName`, `driverName` null: from the profile. `titleFilter` null or
    // empty: every post-processor. `extraParameters` (not owned, may be null) are
    // merged into the output parameters. `scanner` null: the program's.
    mcToolpathSaver(mcToolpathSource& source, bool deviceOnly, const char* deviceName, const char* driverName,
                    const std::vector<std::string>* titleFilter, utParameterList* extraParameters,
                    bool tilingOption, mcPostProcessorScanner* scanner = nullptr);
    virtual ~mcToolpathSaver();
    mcToolpathSaver(const mcToolpathSaver&) = delete;
    mcToolpathSaver& operator=(const mcToolpathSaver&) = delete;

    // ---- operations the forms override --------------------------------------------
    virtual bool OutputVisibleToolpathsOnly() { return false; }
    virtual bool CanOutput() = 0;
    // A post-processor that wraps an axis: the base refuses it with a message.
    virtual bool OnUnsupportedPostProcessor(bool wrapsX, ToolpathOutputInfo& info);
    virtual const mcPostPInfo* GetSelectedPostProcessor();
    virtual bool HasFixedPostProcessor() { return false; }
    // The save dialog; the chosen path, or empty when cancelled.
    virtual std::string ChooseOutputFile(const mcSaveFileRequest& request) {
        (void)request;
        return {};
    }
    // The print dialog; false when cancelled.
    virtual bool ChooseDevice(std::string& deviceName, std::string& driverName) {
        (void)deviceName, (void)driverName;
        return false;
    }

    // ---- the list --------------------------------------------------------------------
    // Fills the shared list once; false (with message 790) when it stays empty.
    bool LoadPostProcessorList();
    // The combo's rows: the list index shown in each row, and the selected row
    // (-1 for none).
    const std::vector<int>& ComboRows() const { return comboRows_; }
    int ComboSelection() const { return comboSelection_; }

    // ---- the panel --------------------------------------------------------------------
    void OnInitDialog();
    void UpdateControls();
    const mcSaverPanelView& View() const { return view_; }
    void OnComboSelectionChanged(int row);
    void OnOutputToDeviceClicked(bool checked);
    void OnChooseDevice();
    void OnTilingClicked();
    // Tiling events 0, 2 and 4 (a layout made, set up, switched on or off) while
    // the saver lives; event 1 (the layout destroyed) is OnTilingDisabled.
    void OnPanelsChanged();
    void OnTilingDisabled();

    // ---- choosing the toolpaths ----------------------------------------------------------
    mcToolpath* GetFirstToolpath(bool visibleOnly);
    mcToolpath* GetNextToolpath(mcToolpath* toolpath, bool visibleOnly);

    // ---- output ---------------------------------------------------------------------------
    // The output button. True when a file was written (or sent).
    bool OnOutput();
    // Writes the toolpaths through the entry's post-processor to the path.
    bool OutputToFile(const std::string& path, const mcPostPInfo& entry, bool visibleOnly, ToolpathOutputInfo& info);
    bool OutputToDevice(bool visibleOnly);

protected:
    // For forms that add rules of their own to the panel's controls.
    mcSaverPanelView& MutableView() { return view_; }
    bool WindowExists() const { return windowExists_; }

private:
    std::vector<mcToolpath*> ToolpathsToWrite(bool visibleOnly);
    bool RefillInfo(ToolpathOutputInfo& info, const mcToolpath& toolpath) const;
    void FillOutputParameters(const mcPostPInfo& entry, const std::vector<mcToolpath*>& toolpaths);
    // `current` is left on the toolpath being written when a step fails.
    bool OutputToolpaths(mcConfigPostProcessor& post, const mcPostPInfo& entry, ToolpathOutputInfo& info,
                         const std::vector<mcToolpath*>& toolpaths, const mcToolpath*& current);
    bool OutputTiledToolpaths(mcConfigPostProcessor& post, const mcPostPInfo& entry, ToolpathOutputInfo& info,
                              const std::vector<mcToolpath*>& toolpaths, int panelCount, const mcToolpath*& current);
    void RunScriptAfter(const mcConfigPostProcessor& post, const mcPostPInfo& entry);
    void TurnDeviceOutputOff();
    void FillCombo();
    void ReadDeviceProfile(const char* deviceName, const char* driverName);

    mcToolpathSource& source_;
    bool deviceOnly_;
    bool tilingOption_;
    utParameterList* extraParameters_;
    std::vector<std::string> titleFilter_;
    mcPostProcessorScanner* scanner_;
    mcSaverPanelView view_;
    bool windowExists_ = false;
    std::vector<int> comboRows_;
    int comboSelection_ = -1;
    std::unique_ptr<mcDicedPanelMonitor> panelMonitor_;
    std::string failedFile_;  // the panel file a tiled output could not write
    bool cancelled_ = false;  // the last output was cancelled, not failed
};
