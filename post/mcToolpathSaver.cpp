/*
 * Drives the saving of toolpaths: it keeps the state of the save panel, picks a post-processor
 * definition and sends the chosen toolpaths through it to a file, a printer device or an outside
 * program. OnOutput chooses the route and wraps OutputToFile in a callback, so that each route
 * decides the path to write. OutputToFile builds the post-processor, checks the toolpaths and
 * fills the parameters, then walks them either as one file or as one file per panel. The
 * definition list, the selected index and the device names live in one record shared by all
 * savers, while the panel view belongs to each saver. LoadPostProcessorList must have filled the
 * shared list before a definition can be selected.
 */
#include "mcToolpathSaver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>

#include "CorvaneScriptInterface.h"
#include "luaCorvaneCadDoc.h"
#include "luaScriptEngine.h"
#include "mcCompositeToolpath.h"
#include "mcConfigPostProcessor.h"
#include "mcDeviceOutput.h"
#include "mcDicedPanel.h"
#include "mcProgramHandOver.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathOutput.h"
#include "rsStringTable.h"
#include "utDataFolders.h"
#include "utDirRead.h"
#include "utMessageBox.h"
#include "utParameter.h"
#include "utParameterList.h"
#include "utPrinterList.h"
#include "utProfile.h"
#include "utProgressBar.h"

namespace {

// Numbers of texts in the string table, passed to rsGetString, rsFormatString or ShowMessageBoxId.
constexpr unsigned kFailedOutputText = 535;
constexpr unsigned kSavingToolpathsText = 861;
constexpr unsigned kNoPostProcessorsText = 790;
constexpr unsigned kSplitFilesText = 719;
constexpr unsigned kRenamedFirstFileText = 720;
constexpr unsigned kPrinterDriverMissingText = 532;
constexpr unsigned kOutputToDeviceText = 388;
constexpr unsigned kSaveToolpathText = 389;
constexpr unsigned kWrapInsteadOfTilingText = 864;
constexpr unsigned kTilingOffText = 802;
constexpr int kTapeSplittingCapability = 10;

// Names the toolpath whose numbers stopped the output, with the reason.
void ShowUnwritableToolpath(const mcToolpath& toolpath, const std::string& why) {
    ShowMessageBox("ERROR: the toolpath \"" + toolpath.GetName() + "\" cannot be written to a machine file: " + why, 0x80);
}

// Why the toolpath's tool, or the tool of any toolpath it is made of, cannot cut
// (no feed rate, plunge rate or spindle speed: the file would carry "S0" and feed
// moves without an F word, which a controller refuses); empty when all can.
std::string CuttingRatesFault(const mcToolpath& toolpath) {
    // A composite is judged by its children alone, at any depth, and the first fault found is
    // reported. A toolpath without a tool has nothing to check and passes.
    if (const auto* composite = dynamic_cast<const mcCompositeToolpath*>(&toolpath)) {
        for (std::size_t i = 0; i < composite->GetChildCount(); ++i) {
            std::string why = CuttingRatesFault(*composite->GetChild(i));
            if (!why.empty()) return why;
        }
        return {};
    }
    const mcTool* tool = toolpath.GetTool();
    return tool ? tool->Data.CuttingRatesFault() : std::string();
}

// A stream that the validator refuses (a number no machine can take, or damage)
// and a tool that cannot cut are refused before any file is begun. The streams
// of toolpaths made of others are checked by the walk as it goes.
bool CheckStreamsBeforeOutput(const std::vector<mcToolpath*>& toolpaths) {
    for (const mcToolpath* tp : toolpaths) {
        std::string why;
        // A toolpath without move data of its own skips the validator but still has its tool
        // checked below.
        if (tp->GetMoveDataSize() > 0 && !ValidateMoveStream(tp->GetMoveData(), tp->GetMoveDataSize(), &why)) {
            ShowUnwritableToolpath(*tp, why);
            return false;
        }
        why = CuttingRatesFault(*tp);
        if (!why.empty()) {
            ShowUnwritableToolpath(*tp, why);
            return false;
        }
    }
    return true;
}

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct PathParts {
    std::string folder, stem, extension;
};

// "/jobs/part.v2.tap" gives "/jobs", "part.v2" and ".tap". Stem and extension put together are
// always the full file name, which RemoveStalePanelFiles relies on.
PathParts SplitOutputPath(const std::string& path) {
    PathParts p;
    const std::size_t slash = path.find_last_of('/');
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place does not start an extension: ".tap" is all stem.
    p.stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    p.extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return p;
}

}  // namespace

mcSaverShared& GetSaverShared() {
    // Made on first use and kept until the program ends, so the selection and the device outlast a
    // single save panel.
    static mcSaverShared shared;
    return shared;
}

// This also empties the definition list, so the next LoadPostProcessorList copies it from the
// scanner again.
void ResetSaverShared() { GetSaverShared() = mcSaverShared{}; }

// ---- pure rules ------------------------------------------------------------------------

mcSaverPanelView UpdateSaverPanel(const mcSaverPanelView& previous, const mcSaverPanelState& s,
                                  bool& clearOutputToDevice) {
    // Starts from the earlier view, so whatever the rules below do not set keeps its state.
    // Without an entry the view comes back unchanged.
    mcSaverPanelView v = previous;
    clearOutputToDevice = false;
    if (!s.entry) return v;
    v.toDevice.shown = v.chooseDevice.shown = !s.deviceOnly;
    if (s.deviceOnly) v.toDevice.checked = true;
    const mcPostPInfo& e = *s.entry;
    if (e.PrintDirect || !e.DirectOutputText.empty()) {
        // The caption changes only when a device name is known; otherwise the earlier text stays.
        if (s.hasDeviceName) v.output.text = rsGetString(s.outputToDevice ? kOutputToDeviceText : kSaveToolpathText);
        v.deviceLabel.shown = v.deviceName.shown = true;
        v.toDevice.enabled = true;
        v.output.enabled = s.canOutput;
        v.deviceLabel.enabled = v.deviceName.enabled = s.outputToDevice;
        if (e.PrintDirect) {
            v.chooseDevice.enabled = s.outputToDevice;
        } else {
            // A definition with its own output target has no printer to choose, so the button is
            // hidden, and OnOutput tests that. The label shows the part before the "|": "Send to
            // router|send.txt" shows "Send to router". Without a "|" the whole text is shown.
            v.chooseDevice.shown = false;
            const std::size_t bar = e.DirectOutputText.find('|');
            v.deviceName.text = e.DirectOutputText.substr(0, bar);
        }
    } else {
        // The definition has no device output at all. The shared flag is not reachable from this
        // pure function, so the caller is told to clear it.
        clearOutputToDevice = true;
        v.toDevice.enabled = v.deviceLabel.enabled = v.deviceName.enabled = v.chooseDevice.enabled = false;
        v.output.text = rsGetString(kSaveToolpathText);
    }
    return v;
}

bool PassesTitleFilter(const std::string& title, const std::vector<std::string>& filter) {
    // Only the title is raised to upper case, so the filter texts must already be upper case. All
    // of them must occur: "Router ATC mm" passes "ATC" with "MM" but not "ATC" with "INCH". An
    // empty filter passes every title.
    const std::string upper = Upper(title);
    return std::all_of(filter.begin(), filter.end(),
                       [&](const std::string& text) { return upper.find(text) != std::string::npos; });
}

std::string DefaultOutputFileName(const std::string& toolpathName) {
    // Each refused character becomes one underscore, so the length stays the same: "Pocket 1/2"
    // becomes "Pocket 1_2".
    std::string name = toolpathName;
    for (char& c : name)
        if (std::string_view(":\"\\/'<>?*|^").find(c) != std::string_view::npos) c = '_';
    return name;
}

std::string PanelOutputPath(const std::string& chosenPath, const std::string& panelName) {
    // "/jobs/part.tap" with panel "T1" gives "/jobs/T1_part.tap". StalePanelFiles looks for this
    // same form, so the two must change together.
    const PathParts p = SplitOutputPath(chosenPath);
    std::string name = panelName;
    // A slash in a panel's name would otherwise be taken as a folder.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    const std::string file = name + "_" + p.stem + p.extension;
    return p.folder.empty() ? file : p.folder + "/" + file;
}

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether `name` is "T", digits, then `suffix`: a file of a layout's numbered
// panel (the names a layout gives its panels) for this base name.
bool IsNumberedPanelFile(const std::string& name, const std::string& suffix) {
    // The least length is "T", one digit and the suffix. Without that test "T_part.tap" would
    // pass, because the digit check accepts an empty range.
    if (name.size() < suffix.size() + 2 || name[0] != 'T' || !name.ends_with(suffix)) return false;
    // With the suffix "_part.tap" of 9 characters, "T12_part.tap" has 12, so 12 - 9 - 1 = 2
    // characters, "12", are tested.
    const auto digits = std::string_view(name).substr(1, name.size() - suffix.size() - 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> StalePanelFiles(const std::string& chosenPath, const std::vector<std::string>& written,
                                         const std::vector<std::string>& skipped) {
    // Candidates come from two places: panels this save left out because nothing is cut there, and
    // numbered panel files in the folder, which also catches panels of an earlier layout that had
    // more of them.
    std::vector<std::string> stale;
    std::error_code ec;
    for (const std::string& path : skipped)
        if (!Listed(written, path) && std::filesystem::is_regular_file(path, ec)) stale.push_back(path);
    const PathParts p = SplitOutputPath(chosenPath);
    const std::string suffix = "_" + p.stem + p.extension;
    // A folder that cannot be opened sets ec, and the loop below is then not entered.
    std::filesystem::directory_iterator it(p.folder.empty() ? std::string(".") : p.folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsNumberedPanelFile(name, suffix)) continue;
        // Built in the same form as PanelOutputPath builds it, since the lists are compared as
        // plain text.
        const std::string path = p.folder.empty() ? name : p.folder + "/" + name;
        std::error_code kindError;
        if (it->is_regular_file(kindError) && !Listed(written, path) && !Listed(stale, path)) stale.push_back(path);
    }
    // A folder is read in no particular order; sorting gives the message a steady one.
    std::sort(stale.begin(), stale.end());
    return stale;
}

void RemoveStalePanelFiles(const std::vector<std::string>& stale) {
    std::string removed, kept;
    for (const std::string& path : stale) {
        std::error_code ec;
        const PathParts parts = SplitOutputPath(path);
        const std::string name = parts.stem + parts.extension;
        // remove answers false without an error when the file is already gone; such a file appears
        // in neither message.
        if (std::filesystem::remove(path, ec)) removed += "\n" + name;
        else if (ec) kept += "\n" + name + ": " + ec.message();
    }
    if (!removed.empty())
        ShowMessageBox("Removed the panel files of an earlier save that this save did not write:" + removed, 0x80);
    if (!kept.empty())
        ShowMessageBox("WARNING: panel files of an earlier save could not be removed and do not belong to this save:" +
                           kept,
                       0x80);
}

// ---- construction and the list -------------------------------------------------------------

namespace {

// The saver's ear on the tiling layout: its tiling box follows a layout made,
// set up or switched while the form is open, and goes off with the layout.
class SaverPanelMonitor : public mcDicedPanelMonitor {
public:
    explicit SaverPanelMonitor(mcToolpathSaver& saver) : saver_(saver) {}
    bool OnPanelManagerCreated(mcDicedPanelManager*) override { return Changed(); }
    bool OnPanelsSetUp(mcDicedPanelManager*) override { return Changed(); }
    bool OnTilingEnabledChanged(mcDicedPanelManager*) override { return Changed(); }
    bool OnPanelManagerDestroyed(mcDicedPanelManager*) override {
        // The box is switched off directly, without asking the source for its tiling state while
        // the layout goes away.
        saver_.OnTilingDisabled();
        return true;
    }

private:
    bool Changed() {
        saver_.OnPanelsChanged();
        return true;
    }
    // The saver owns this monitor through panelMonitor_, so the reference does not outlive it.
    mcToolpathSaver& saver_;
};

}  // namespace

// Device and driver names may be null, which means the profile decides, and a null scanner means
// the program-wide one. A driver named by the selected machine takes precedence over both the
// passed names and the profile, but only while output to a device is on.
mcToolpathSaver::mcToolpathSaver(mcToolpathSource& source, bool deviceOnly, const char* deviceName,
                                 const char* driverName, const std::vector<std::string>* titleFilter,
                                 utParameterList* extraParameters, bool tilingOption,
                                 mcPostProcessorScanner* scanner)
    : source_(source),
      deviceOnly_(deviceOnly),
      tilingOption_(tilingOption),
      extraParameters_(extraParameters),
      scanner_(scanner ? scanner : &GetPostProcessorScanner()) {
    mcSaverShared& shared = GetSaverShared();
    shared.outputToDevice = deviceOnly || ProfileGetBool(kSaverSection, "OutputToDevice", shared.outputToDevice);
    std::string driver;
    if (shared.outputToDevice && source_.GetSelectedMachinePrinterDriver(driver)) {
        shared.driverName = driver;
        std::string printer;
        if (utPrinterList().HasPrinter(driver, printer)) {
            shared.deviceName = printer;
        } else {
            ShowMessageBox(rsFormatString(kPrinterDriverMissingText, driver), 0x80);
            // An empty device name makes OnOutput treat the device as unusable, so nothing is sent
            // to a printer left over from an earlier machine.
            shared.deviceName.clear();
        }
    } else {
        ReadDeviceProfile(deviceName, driverName);
    }
    // The filter is copied, so the caller's list need not live as long as the saver.
    if (titleFilter) titleFilter_ = *titleFilter;
    panelMonitor_ = std::make_unique<SaverPanelMonitor>(*this);
}

mcToolpathSaver::~mcToolpathSaver() = default;

void mcToolpathSaver::ReadDeviceProfile(const char* deviceName, const char* driverName) {
    mcSaverShared& shared = GetSaverShared();
    // A name passed in wins, then the profile, then the value already shared.
    shared.deviceName = deviceName ? deviceName : ProfileGetString(kSaverSection, "OutputDeviceName", shared.deviceName);
    shared.driverName = driverName ? driverName : ProfileGetString(kSaverSection, "OutputDeviceDriver", shared.driverName);
}

bool mcToolpathSaver::LoadPostProcessorList() {
    mcSaverShared& shared = GetSaverShared();
    // Once filled, the shared list is kept, so later savers neither wait for the scanner nor lose
    // the selection made before.
    if (!shared.list.empty()) return true;
    shared.selected = ProfileGetInt(kSaverSection, "DefaultPP_Index", shared.selected);
    scanner_->CopyPostProcessorList(shared.list);
    if (shared.list.empty()) {
        ShowMessageBox(rsFormatString(kNoPostProcessorsText, GetPostProcessorFolder()), 0x80);
        return false;
    }
    // The stored name outranks the stored index, because the index shifts when definitions are
    // added or removed: entry 4 becomes 5 when a new name sorts before it. The index only serves
    // when the name is missing or no longer listed.
    if (ProfileHasString(kSaverSection, "DefaultPP_Name")) {
        const std::string name = ProfileGetString(kSaverSection, "DefaultPP_Name", "");
        for (std::size_t i = 0; i < shared.list.size(); ++i)
            if (utEqualNoCase(shared.list[i].Name, name)) {
                shared.selected = static_cast<int>(i);
                break;
            }
    }
    if (shared.selected < 0 || shared.selected >= static_cast<int>(shared.list.size())) shared.selected = 0;
    return true;
}

// The pointer leads into the shared list and holds only while that list is unchanged. The output
// routines therefore copy the entry before they begin.
const mcPostPInfo* mcToolpathSaver::GetSelectedPostProcessor() {
    const mcSaverShared& shared = GetSaverShared();
    if (shared.selected < 0 || shared.selected >= static_cast<int>(shared.list.size())) return nullptr;
    return &shared.list[static_cast<std::size_t>(shared.selected)];
}

void mcToolpathSaver::FillCombo() {
    comboRows_.clear();
    comboSelection_ = -1;
    LoadPostProcessorList();
    mcSaverShared& shared = GetSaverShared();
    // A fixed definition gives a single row. Its place in the shared list is found by path, and
    // the shared selection is moved there.
    if (HasFixedPostProcessor()) {
        const mcPostPInfo* fixed = GetSelectedPostProcessor();
        if (!fixed) return;
        for (std::size_t i = 0; i < shared.list.size(); ++i)
            if (utEqualNoCase(shared.list[i].Path, fixed->Path)) {
                shared.selected = static_cast<int>(i);
                break;
            }
        comboRows_.push_back(shared.selected);
        comboSelection_ = 0;
        return;
    }
    // Each row stores an index into the shared list. When only entries 2 and 5 pass the filter the
    // rows are 2 and 5, and a selected entry 5 appears as row 1.
    for (std::size_t i = 0; i < shared.list.size(); ++i)
        if (PassesTitleFilter(shared.list[i].Title, titleFilter_)) comboRows_.push_back(static_cast<int>(i));
    const auto at = std::find(comboRows_.begin(), comboRows_.end(), shared.selected);
    if (at != comboRows_.end()) {
        comboSelection_ = static_cast<int>(at - comboRows_.begin());
    } else if (!comboRows_.empty()) {
        // The remembered entry is filtered out: the first row shown is the one used.
        comboSelection_ = 0;
        shared.selected = comboRows_[0];
    }
}

void mcToolpathSaver::OnComboSelectionChanged(int row) {
    // With a fixed definition the choice cannot be changed, and rows outside the combo, such as -1
    // for no selection, are ignored.
    if (HasFixedPostProcessor() || row < 0 || row >= static_cast<int>(comboRows_.size())) return;
    comboSelection_ = row;
    GetSaverShared().selected = comboRows_[static_cast<std::size_t>(row)];
    UpdateControls();
}

// ---- the panel -----------------------------------------------------------------------------

void mcToolpathSaver::OnInitDialog() {
    // Must be set before the UpdateControls call at the end, which does nothing while no window
    // exists.
    windowExists_ = true;
    FillCombo();
    mcSaverShared& shared = GetSaverShared();
    // The stored option and device names are read again here and replace what the constructor set,
    // unless the form works for devices only.
    if (!deviceOnly_) {
        shared.outputToDevice = ProfileGetBool(kSaverSection, "OutputToDevice", shared.outputToDevice);
        ReadDeviceProfile(nullptr, nullptr);
    }
    view_.tiling.shown = tilingOption_;
    view_.deviceName.text = shared.deviceName;
    view_.toDevice.checked = shared.outputToDevice;
    if (tilingOption_) {
        const mcToolpathSource::Tiling tiling = source_.GetTiling();
        // Tiling is offered only for a layout with at least two panels; a single panel is written
        // as an ordinary file.
        if (tiling.hasManager && tiling.panelCount > 1) {
            view_.tiling.enabled = true;
            // Rotary wrapping and tiling exclude each other, so the user decides. Any answer but
            // Yes keeps the wrap, turns tiling off and disables its box.
            if (source_.IsRotaryWrapEnabled()) {
                if (ShowMessageBoxId(kWrapInsteadOfTilingText, 0x84) == utIDYES) {
                    source_.SwitchRotaryWrapOff();
                    source_.SetTilingEnabled(true);
                } else {
                    source_.SetTilingEnabled(false);
                    view_.tiling.enabled = false;
                }
            } else {
                source_.SetTilingEnabled(true);
            }
            // The state is read back from the source, so the box shows what was accepted and not
            // what was asked for.
            view_.tiling.checked = source_.GetTiling().enabled && view_.tiling.enabled;
        } else {
            view_.tiling.checked = view_.tiling.enabled = false;
        }
    }
    UpdateControls();
}

void mcToolpathSaver::UpdateControls() {
    if (!windowExists_) return;
    mcSaverShared& shared = GetSaverShared();
    if (shared.list.empty()) return;
    // The empty list was turned away above; clamp needs an upper bound that is not below the lower
    // one, and an empty list would give -1.
    shared.selected = std::clamp(shared.selected, 0, static_cast<int>(shared.list.size()) - 1);
    mcSaverPanelState state;
    state.deviceOnly = deviceOnly_;
    state.entry = GetSelectedPostProcessor();
    state.outputToDevice = shared.outputToDevice;
    state.hasDeviceName = !shared.deviceName.empty();
    state.canOutput = CanOutput();
    bool clear = false;
    view_ = UpdateSaverPanel(view_, state, clear);
    // The pure rules only report that the option has to go; the shared flag is changed here.
    if (clear) shared.outputToDevice = false;
}

void mcToolpathSaver::OnOutputToDeviceClicked(bool checked) {
    GetSaverShared().outputToDevice = checked;
    view_.toDevice.checked = checked;
    // The rules run after the flag is set, so a definition without device output clears it again
    // at once.
    UpdateControls();
}

void mcToolpathSaver::OnChooseDevice() {
    std::string device, driver;
    // A dismissed dialog leaves both the shared names and the profile as they were.
    if (!ChooseDevice(device, driver)) return;
    mcSaverShared& shared = GetSaverShared();
    shared.deviceName = device;
    shared.driverName = driver;
    // The device is stored at once, whereas the output-to-device option is stored only when
    // OnOutput runs.
    ProfileWriteString(kSaverSection, "OutputDeviceName", device);
    ProfileWriteString(kSaverSection, "OutputDeviceDriver", driver);
    view_.deviceName.text = device;
    if (!device.empty()) view_.toDevice.enabled = true;
}

void mcToolpathSaver::OnTilingClicked() {
    const mcToolpathSource::Tiling tiling = source_.GetTiling();
    if (!tiling.hasManager) return;
    if (tiling.enabled) ShowMessageBoxId(kTilingOffText, 0x80);
    // The state was read before the switch, so its negation is the new state in both lines. The
    // message above appears only when tiling is about to go off.
    source_.SetTilingEnabled(!tiling.enabled);
    view_.tiling.checked = !tiling.enabled;
}

void mcToolpathSaver::OnPanelsChanged() {
    if (!tilingOption_) return;
    const mcToolpathSource::Tiling tiling = source_.GetTiling();
    // Mirrors the source without switching anything or asking the user, unlike OnInitDialog,
    // because it runs in answer to a change already made.
    if (tiling.hasManager && tiling.panelCount > 1) {
        const bool wrapped = source_.IsRotaryWrapEnabled();
        view_.tiling.checked = tiling.enabled && !wrapped;
        view_.tiling.enabled = !wrapped;
    } else {
        view_.tiling.checked = view_.tiling.enabled = false;
    }
}

void mcToolpathSaver::OnTilingDisabled() { view_.tiling.checked = view_.tiling.enabled = false; }

void mcToolpathSaver::TurnDeviceOutputOff() {
    // The shared flag goes first, since UpdateControls reads it to set the captions and the
    // enabled states.
    GetSaverShared().outputToDevice = false;
    view_.toDevice.checked = false;
    UpdateControls();
}

// ---- choosing the toolpaths ----------------------------------------------------------------

mcToolpath* mcToolpathSaver::GetFirstToolpath(bool visibleOnly) {
    const int count = source_.GetCount();
    if (count == 0) return nullptr;
    // Without the visible-only option the current toolpath alone is written: GetNextToolpath
    // answers null in that case, so the list has at most one entry.
    if (!visibleOnly) return source_.GetToolpath(source_.GetCurrentIndex());
    for (int i = 0; i < count; ++i)
        if (mcToolpath* tp = source_.GetToolpath(i); tp && source_.IsVisible(*tp)) return tp;
    return nullptr;
}

mcToolpath* mcToolpathSaver::GetNextToolpath(mcToolpath* toolpath, bool visibleOnly) {
    if (!visibleOnly || !toolpath) return nullptr;
    const int count = source_.GetCount();
    // No position is kept between calls; the given toolpath is looked up again each time. If it is
    // not in the source, the index is already at the end and the answer is null.
    int i = 0;
    while (i < count && source_.GetToolpath(i) != toolpath) ++i;
    for (++i; i < count; ++i)
        if (mcToolpath* tp = source_.GetToolpath(i); tp && source_.IsVisible(*tp)) return tp;
    return nullptr;
}

std::vector<mcToolpath*> mcToolpathSaver::ToolpathsToWrite(bool visibleOnly) {
    std::vector<mcToolpath*> list;
    for (mcToolpath* tp = GetFirstToolpath(visibleOnly); tp; tp = GetNextToolpath(tp, visibleOnly)) list.push_back(tp);
    return list;
}

// ---- output --------------------------------------------------------------------------------

bool mcToolpathSaver::OnUnsupportedPostProcessor(bool, ToolpathOutputInfo&) {
    // Reached for definitions that wrap X or Y. The false answer makes OnOutput and OutputToDevice
    // stop before anything is written.
    ShowMessageBox("ERROR: selected post processor is NOT supported", 0x80);
    return false;
}

bool mcToolpathSaver::OnOutput() {
    if (!CanOutput()) return false;
    mcSaverShared& shared = GetSaverShared();
    const bool visibleOnly = OutputVisibleToolpathsOnly();
    // The choices are stored before the later checks and the file dialog, so they are remembered
    // even when the save is then cancelled.
    ProfileWriteInt(kSaverSection, "DefaultPP_Index", shared.selected);
    ProfileWriteBool(kSaverSection, "OutputVisibleToolpaths", visibleOnly);
    if (!deviceOnly_) ProfileWriteBool(kSaverSection, "OutputToDevice", shared.outputToDevice);
    const mcPostPInfo* entry = GetSelectedPostProcessor();
    if (!entry) return false;
    ProfileWriteString(kSaverSection, "DefaultPP_Name", entry->Name);
    if (source_.GetCount() == 0) return false;

    const bool usableDevice = shared.outputToDevice && !shared.deviceName.empty() && !shared.driverName.empty();
    // The printer route needs the choose button both shown and enabled, which UpdateSaverPanel
    // grants to direct-printing definitions only. Others with a device output go on to the file
    // dialog and mcSendToMachineProgram.
    if (usableDevice && (deviceOnly_ || (view_.chooseDevice.enabled && view_.chooseDevice.shown)))
        return OutputToDevice(visibleOnly);
    // A form for devices only must not fall back to a file when no device is usable, so its output
    // button is disabled instead.
    if (deviceOnly_) {
        view_.output.enabled = false;
        return false;
    }
    view_.output.enabled = true;
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    if ((entry->WrapsX || entry->WrapsY) && !OnUnsupportedPostProcessor(entry->WrapsX, info)) return false;
    mcToolpath* first = GetFirstToolpath(visibleOnly);
    if (!first) return false;

    mcSaveFileRequest request;
    // A definition named "Router mm" with the extension "tap" gives "Router mm|*.tap||".
    request.filter = entry->Name + "|*." + entry->Extension + "||";
    request.defaultExtension = entry->Extension;
    request.defaultName = DefaultOutputFileName(first->GetName());
    const std::string path = ChooseOutputFile(request);
    // No path was chosen; this answers false without the failure message below.
    if (path.empty()) return false;

    // The record carries the wrap settings the form asked for into the output.
    const mcPostPInfo chosen = *entry;
    // Both are left over from the previous save and would give this one the wrong message or none.
    failedFile_.clear();
    cancelled_ = false;
    // The callback holds references to chosen and info, so it may be called only while this method
    // runs. Each route below passes it the path that is really to be written.
    const mcWriteOutput write = [&](const std::string& target) {
        return OutputToFile(target, chosen, visibleOnly, info);
    };
    bool ok;
    // The machine route comes first: when device output is on and the definition has a direct
    // output, a program to run afterwards is not used.
    if (shared.outputToDevice && chosen.HasDirectOutput) {
        bool deviceOff = false;
        ok = mcSendToMachineProgram(path, chosen.Path, chosen.DirectOutputText, write, deviceOff);
        if (deviceOff) TurnDeviceOutputOff();
    } else if (chosen.HasRunProgramAfter) {
        ok = mcOutputToFileViaProgram(path, chosen.Path, chosen.RunProgramAfterText, write);
    } else {
        ok = write(path);
    }
    // A tiled save names the panel file that failed, not the chosen name it never writes.
    if (!ok && !cancelled_) ShowMessageBox(rsFormatString(kFailedOutputText, failedFile_.empty() ? path : failedFile_), 0x80);
    return ok;
}

bool mcToolpathSaver::OutputToDevice(bool visibleOnly) {
    mcSaverShared& shared = GetSaverShared();
    mcToolpath* first = GetFirstToolpath(visibleOnly);
    const mcPostPInfo* entry = GetSelectedPostProcessor();
    if (shared.deviceName.empty() || !first || !entry) return false;
    ProfileWriteInt(kSaverSection, "DefaultPP_Index", shared.selected);
    ProfileWriteString(kSaverSection, "DefaultPP_Name", entry->Name);
    if (source_.GetCount() == 0) return false;
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    if ((entry->WrapsX || entry->WrapsY) && !OnUnsupportedPostProcessor(entry->WrapsX, info)) return false;
    const mcPostPInfo chosen = *entry;
    // The job takes the first toolpath's name, and the device code supplies the target path for
    // the callback.
    return mcOutputToPrinterDevice(first->GetName(), shared.deviceName, shared.driverName,
                                   [&](const std::string& target) {
                                       return OutputToFile(target, chosen, visibleOnly, info);
                                   });
}

// The walk's record for the next toolpath. Filling starts from a fresh record, so
// the output's own fields (the file, the wrap settings) are carried over.
bool mcToolpathSaver::RefillInfo(ToolpathOutputInfo& info, const mcToolpath& toolpath) const {
    const std::string file = info.FileName;
    const double wrap[2] = {info.Reserved[0], info.Reserved[1]};
    const bool ok = source_.FillOutputInfo(info, toolpath);
    // Put back even when filling failed, so the record keeps its target and wrap values whatever
    // the answer.
    info.FileName = file;
    info.Reserved[0] = wrap[0], info.Reserved[1] = wrap[1];
    return ok;
}

void mcToolpathSaver::FillOutputParameters(const mcPostPInfo& entry, const std::vector<mcToolpath*>& toolpaths) {
    utParameterList& params = GetPostProcessorParameters();
    // The list is program-wide and may still hold values of the last job. The extra parameters go
    // in before the ones set below, so a name used by both ends with the value set here.
    params.RemoveAll();
    if (extraParameters_) params.Merge(extraParameters_, true, true);
    params.SetString("ppPostProcessor", entry.Name);
    std::string names, tools;
    int previousTool = 0;
    for (std::size_t i = 0; i < toolpaths.size(); ++i) {
        names += toolpaths[i]->GetName() + "\r\n";
        ToolpathOutputInfo info;
        if (!source_.FillOutputInfo(info, *toolpaths[i])) continue;
        const int number = info.ToolData.ToolNumber;
        // A tool is listed whenever it differs from the one before, not once per job: tools 1, 1,
        // 2, 1 give lines for 1, 2 and 1. The test for the first toolpath is needed because tool
        // number 0 equals the starting value.
        if (i == 0 || number != previousTool) {
            char line[32];
            std::snprintf(line, sizeof line, "%d = ", number);
            tools += line + info.ToolData.Name.value_or(std::string()) + "\r\n";
        }
        previousTool = number;
    }
    params.SetString("ppToolpathsOutput", names);
    params.SetString("ppToolsUsed", tools);
    const std::string document = source_.GetDocumentPath();
    // A document without a path leaves FileName and FilePath out of the list.
    if (!document.empty()) {
        params.SetString("FileName", SplitOutputPath(document).stem);
        params.SetString("FilePath", document);
    }
}

bool mcToolpathSaver::OutputToFile(const std::string& path, const mcPostPInfo& entry, bool visibleOnly,
                                   ToolpathOutputInfo& info) {
    if (path.empty() || source_.GetCount() == 0) return false;
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    // Written for a definition's own scripts: the restricted profile is used here, unlike the
    // after-script's full one. If the engine does not open, the post-processor gets a null engine
    // and works without one.
    if (engine.OpenScriptEngine(lbProfile::Restricted)) engine.BindScriptInterface(&scriptInterface);
    mcConfigPostProcessor post(entry.Path, engine.IsOpen() ? &engine : nullptr);
    if (post.IsInvalid()) {
        ShowMessageBox("ERROR: failed to initialise post processor", 0x80);
        return false;
    }
    const std::vector<mcToolpath*> toolpaths = ToolpathsToWrite(visibleOnly);
    // Everything that can be judged beforehand is checked here, before a file is begun: there is
    // something to write, the first record can be filled, and all streams and tools are usable.
    if (toolpaths.empty() || !RefillInfo(info, *toolpaths.front()) || !CheckStreamsBeforeOutput(toolpaths)) return false;
    SetOutputFileName(info, path);
    FillOutputParameters(entry, toolpaths);

    const mcToolpathSource::Tiling tiling = source_.GetTiling();
    const mcToolpath* current = nullptr;
    // Tiling with a single panel goes the ordinary way and keeps the chosen file name.
    const bool ok = tiling.enabled && tiling.panelCount > 1
                        ? OutputTiledToolpaths(post, entry, info, toolpaths, tiling.panelCount, current)
                        : OutputToolpaths(post, entry, info, toolpaths, current);
    if (!ok) {
        // The walks keep current on the toolpath in hand, so a value the post-processor refused
        // can be reported with that toolpath's name. Other failures are left to OnOutput's general
        // message.
        if (current && !post.ValueFault.empty()) ShowUnwritableToolpath(*current, post.ValueFault);
        return false;
    }
    if (post.QueryCapability(kTapeSplittingCapability)) {
        utParameterList& params = GetPostProcessorParameters();
        // These values are read from the parameter list after the output. One message at most is
        // shown: two or more files report the split, otherwise a renamed first file is reported.
        const std::string firstFile = params.GetString("ppFirstFileOutput", "");
        const int files = params.GetInt("ppNumFilesOutput", 0);
        if (files >= 2)
            ShowMessageBox(rsFormatString(kSplitFilesText, files, firstFile, params.GetString("ppLastFileOutput", "")),
                           0x80);
        else if (params.GetBool("ppRenamedFirstFile", false))
            ShowMessageBox(rsFormatString(kRenamedFirstFileText, firstFile), 0x80);
    }
    return true;
}

bool mcToolpathSaver::OutputToolpaths(mcConfigPostProcessor& post, const mcPostPInfo& entry,
                                      ToolpathOutputInfo& info, const std::vector<mcToolpath*>& toolpaths,
                                      const mcToolpath*& current) {
    utParameterList& params = GetPostProcessorParameters();
    current = toolpaths.front();
    // The calls must keep this order: Begin with the first toolpath, its moves, then
    // StartNextToolpath and moves for each further one, and End once. A false answer anywhere ends
    // the walk.
    if (!post.Begin(&info, toolpaths.front(), &params) || !source_.Output(*toolpaths.front(), post)) return false;
    for (std::size_t i = 1; i < toolpaths.size(); ++i) {
        current = toolpaths[i];
        // A toolpath the definition cannot start (another tool without a tool
        // change, another angle without indexing) would be cut wrongly: stop.
        if (!RefillInfo(info, *toolpaths[i]) || !post.StartNextToolpath(&info) ||
            !source_.Output(*toolpaths[i], post))
            return false;
    }
    // The after-script runs only once End has succeeded, so it never sees a file that is still
    // being written.
    if (!post.End()) return false;
    RunScriptAfter(post, entry);
    return true;
}

bool mcToolpathSaver::OutputTiledToolpaths(mcConfigPostProcessor& post, const mcPostPInfo& entry,
                                           ToolpathOutputInfo& info, const std::vector<mcToolpath*>& toolpaths,
                                           int panelCount, const mcToolpath*& current) {
    utParameterList& params = GetPostProcessorParameters();
    // Kept apart because info.FileName is replaced for each panel, while every panel name is built
    // from the chosen one.
    const std::string chosen = info.FileName;
    // Every panel goes to a temporary file first; the set replaces the earlier
    // one only when all panels were written, so a failure or a Cancel part way
    // never leaves new panels beside stale ones of an earlier job.
    post.HoldFiles(true);
    std::vector<std::string> firstFiles;  // each written panel's name, for its script
    std::vector<std::string> written, skipped;  // the panels' paths
    uiProgressBar bar(rsGetString(kSavingToolpathsText), true, false);
    for (int panel = 0; panel < panelCount; ++panel) {
        // Shows the panels already done: with four panels the bar stands at 0, 25, 50 and 75, and
        // reaches 100 after the loop.
        bar.SetPercent(panel * 100 / panelCount);
        bar.PumpMessages();  // where a press of Cancel registers
        if (bar.IsCancelled()) {
            cancelled_ = true;
            return false;  // the held files go with the post-processor
        }
        const std::string path = PanelOutputPath(chosen, source_.GetPanelName(panel));
        // Set before the panel is written, so a failure anywhere below names this panel in
        // OnOutput's message.
        failedFile_ = path;
        bool started = false;
        for (mcToolpath* tp : toolpaths) {
            current = tp;
            if (!RefillInfo(info, *tp)) return false;
            // RefillInfo carries over the name already in the record, which may be the previous
            // panel's, so the name is set again for this one.
            SetOutputFileName(info, path);
            // A toolpath that cuts nothing on this panel is left out. The first one that does cut
            // begins the file, whatever its place in the list.
            if (!source_.PanelHasCuttingMoves(panel, *tp)) continue;
            const bool ok = started ? post.StartNextToolpath(&info) : post.Begin(&info, tp, &params);
            started = true;
            if (!ok || !source_.OutputThroughPanel(panel, *tp, post)) return false;
        }
        if (!started) {
            // No toolpath began a file here, so there is nothing to end. The path is kept because
            // an earlier save may have left a file under it.
            skipped.push_back(path);
            continue;
        }
        if (!post.End()) return false;
        written.push_back(path);
        // The next panel's output may replace this parameter, so its value is saved now for the
        // script run at the end.
        firstFiles.push_back(params.GetString("ppFirstFileOutput", ""));
    }
    bar.SetPercent(100);
    bar.PumpMessages();
    // Last chance to cancel: nothing has replaced the earlier files yet, and the commit follows.
    if (bar.IsCancelled()) {
        cancelled_ = true;
        return false;
    }
    if (firstFiles.empty()) {
        // No panel had anything to cut, so no single panel is at fault and the message falls back
        // to the chosen path.
        failedFile_.clear();
        return false;
    }
    // What the definition wrote besides the panels' own names (a split tape's
    // further files, a linked panel file's target) is this save's too.
    if (!post.CommitHeldFiles(failedFile_, &written)) return false;
    failedFile_.clear();
    // Old files are removed only after the new set is in place, so a failed commit does not cost
    // the earlier save its files.
    RemoveStalePanelFiles(StalePanelFiles(chosen, written, skipped));
    for (const std::string& file : firstFiles) {
        // Each script run finds its own panel's file in the parameter, as it would after an
        // untiled save.
        params.SetString("ppFirstFileOutput", file);
        RunScriptAfter(post, entry);
    }
    return true;
}

void mcToolpathSaver::RunScriptAfter(const mcConfigPostProcessor& post, const mcPostPInfo& entry) {
    // A script that is refused or fails shows its own message; its answer is not used, so the save
    // still counts as done.
    if (!post.RunScriptAfter.empty()) mcRunScriptAfter(entry.Path, post.RunScriptAfter);
}
