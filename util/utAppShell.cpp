/*
 * Gives the program one place to reach the application: free functions look up the installed shell
 * and forward to it, and the base shell answers for runs without a window, with silent progress
 * and settings held in memory. Some answers can be taken over by a units source or a table of
 * option queries, which are asked before the shell. The working count and the on/off switches are
 * process-wide and do not change with the shell. Shells and query tables are held as plain
 * pointers, so they must stay alive while installed.
 */
#include "utAppShell.h"

#include "uiFileLoadSaveProgress.h"

#include "rsStringIds.h"
#include "rsStringTable.h"
#include "utFormat.h"
#include "utMessageBox.h"

#include <atomic>
#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace {

// Null means that no shell is installed and GetAppShell falls back to the headless one.
std::atomic<utAppShell*> installedShell{nullptr};

utAppShell& HeadlessShell() {
    // Built on first use, so it is ready even for calls made while other statics are being
    // initialised.
    static utAppShell shell;
    return shell;
}

class NullProgress final : public utStatusProgress {
public:
    void SetPercent(int) override {}
    void Step() override {}
    void PumpMessages() override {}
    bool IsCancelled() const override { return false; }
};

// Profile section and entry names are case-insensitive, as in the registry and
// INI files the settings have always lived in.
struct NoCaseLess {
    // Folds only A to Z, whatever the locale; the bytes of other UTF-8 letters are compared as
    // they are.
    static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
    bool operator()(const std::string& a, const std::string& b) const {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const char x = Lower(a[i]), y = Lower(b[i]);
            // Compared as unsigned, so bytes from 128 up sort after ASCII whether or not char is
            // signed.
            if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        // When one name is a prefix of the other, the shorter sorts first. Names that differ only
        // in case come out equivalent, so "Units" and "UNITS" share one entry.
        return a.size() < b.size();
    }
};

std::mutex workingMutex;
// Guarded by workingMutex and never left below 0.
int workingCount = 0;

std::atomic<utAppUnitsSource> unitsSource{nullptr};
std::atomic<bool> drawOriginIn3dView{false};
std::atomic<bool> incrementalRedraw{false};
std::atomic<bool> timingOutput{false};

}  // namespace

// Ints are kept as their decimal text, so an entry written as one kind can be read
// as the other, as with an INI file.
struct utAppShell::HeadlessProfile {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::string, NoCaseLess>, NoCaseLess> sections;

    // Copies the text out under the lock, so no caller holds a reference that a later Set could
    // change. `out` is left alone when nothing is found.
    bool Find(const std::string& section, const std::string& entry, std::string& out) {
        std::lock_guard lock(mutex);
        auto s = sections.find(section);
        if (s == sections.end()) return false;
        auto e = s->second.find(entry);
        if (e == s->second.end()) return false;
        out = e->second;
        return true;
    }
    void Set(const std::string& section, const std::string& entry, const std::string& value) {
        std::lock_guard lock(mutex);
        // Creates the section and the entry when missing; an existing entry keeps the spelling it
        // was first written with.
        sections[section][entry] = value;
    }
};

utAppShell::utAppShell() : profile_(std::make_unique<HeadlessProfile>()) {}
// Defined here because unique_ptr needs the complete HeadlessProfile to delete it.
utAppShell::~utAppShell() = default;

bool utAppShell::IsAppInMM() const { return true; }
void utAppShell::HideSplashScreen() {}
std::string utAppShell::GetProductName() const { return "Tapercut Pro"; }
void utAppShell::OnWorkingStarted() {}
void utAppShell::OnWorkingEnded() {}
void utAppShell::EnableWindow(void*, bool) {}
// Answers at once with the default button, so code that waits for a choice does not block.
int utAppShell::MessageBox(const std::string&, const std::string&, unsigned type, void*) {
    return utDefaultButton(type);
}
void utAppShell::SetStatusPaneText(int, const std::string&) {}
void utAppShell::PostCommand(int) {}
void utAppShell::SetCadDocModified() {}
void utAppShell::ResetToolpathToolbox() {}
// The step goes on to the file progress bar, where it does nothing if no bar is shown.
void utAppShell::StepGlobalProgress() { StepFileProgress(); }

std::unique_ptr<utStatusProgress> utAppShell::CreateStatusProgress(const std::string&, int, int, int) {
    return std::make_unique<NullProgress>();
}

int utAppShell::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
    std::string text;
    if (!profile_->Find(section, entry, text)) return defaultValue;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits an int: "12" gives 12, while "12mm", an empty text
    // and "99999999999" give the default.
    return (ec == std::errc() && ptr == text.data() + text.size()) ? value : defaultValue;
}

bool utAppShell::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    profile_->Set(section, entry, std::to_string(value));
    return true;
}

std::string utAppShell::GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& defaultValue) {
    std::string text;
    return profile_->Find(section, entry, text) ? text : defaultValue;
}

bool utAppShell::WriteProfileString(const std::string& section, const std::string& entry,
                                    const std::string& value) {
    profile_->Set(section, entry, value);
    return true;
}

bool utAppShell::ConfirmOutsideCode(const std::string&, const std::string&) { return false; }

void utAppShell::RunOnUserInterfaceThread(std::function<void()> task) {
    // Runs in the calling thread, before returning. An empty function is skipped because calling
    // it would throw.
    if (task) task();
}

void SetAppShell(utAppShell* shell) { installedShell.store(shell); }

utAppShell& GetAppShell() {
    utAppShell* shell = installedShell.load();
    return shell ? *shell : HeadlessShell();
}

utScopedAppShell::utScopedAppShell(utAppShell& shell) : previous_(installedShell.exchange(&shell)) {}
// Puts back whatever was installed before, null included, so nested scopes must end in the reverse
// order of their creation.
utScopedAppShell::~utScopedAppShell() { installedShell.store(previous_); }

bool IsAppInMM() {
    const utAppUnitsSource source = unitsSource.load();
    return source ? source() : GetAppShell().IsAppInMM();
}
void HideSplashScreen() { GetAppShell().HideSplashScreen(); }
std::string GetProductName() { return GetAppShell().GetProductName(); }

namespace {
std::atomic<const utOptionQueries*> optionQueries{nullptr};
}

void SetOptionQueries(const utOptionQueries* queries) { optionQueries.store(queries); }

int LimitGeometryFixingTimeout(int seconds) {
    if (seconds < 15) return 15;
    if (seconds > 600) return 60;
    return seconds;
}

int GetToolpathGeometryFixingTimeout() {
    const utOptionQueries* q = optionQueries.load();
    // A query table may leave single entries null; those fall back to the profile setting.
    if (q && q->toolpathGeometryFixingTimeout) return q->toolpathGeometryFixingTimeout();
    return GetProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 60);
}

std::string GetAppUnitsText() {
    const bool mm = IsAppInMM();
    std::string text;
    if (!rsLoadString(mm ? rsID_UNITS_MM : rsID_UNITS_INCHES, text)) text = mm ? "mm" : "inches";
    return text;
}

std::string GetProgramFolder() {
    // Worked out once per process. A program at /opt/app/bin/prog gives /opt/app/bin/, and a link
    // that cannot be read gives just /. The slash is added only when missing, as the root folder
    // already ends in one.
    static const std::string folder = [] {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::string f = ec ? std::string() : exe.parent_path().string();
        if (f.empty() || f.back() != '/') f += '/';
        return f;
    }();
    return folder;
}

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
    return GetAppShell().GetProfileInt(section, entry, defaultValue);
}
bool WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return GetAppShell().WriteProfileInt(section, entry, value);
}
std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue) {
    return GetAppShell().GetProfileString(section, entry, defaultValue);
}
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
    return GetAppShell().WriteProfileString(section, entry, value);
}

void SetAppWorking(bool working) {
    enum { None, Started, Ended, WentNegative } event = None;
    {
        std::lock_guard lock(workingMutex);
        if (working) {
            // Only the outermost start and the last end are reported: two nested starts and their
            // ends count 1, 2, 1, 0 and give one Started and one Ended.
            if (++workingCount == 1) event = Started;
        } else if (workingCount <= 0) {
            workingCount = 0;
            event = WentNegative;
        } else if (--workingCount == 0) {
            event = Ended;
        }
    }
    // The shell is told outside the lock: it may show a box or ask for the count.
    switch (event) {
        case Started: GetAppShell().OnWorkingStarted(); break;
        case Ended: GetAppShell().OnWorkingEnded(); break;
        case WentNegative: ShowMessageBox("Internal Error: Working count went negative"); break;
        case None: break;
    }
}

int GetAppWorkingCount() {
    std::lock_guard lock(workingMutex);
    return workingCount;
}

// The shell is not told that work has ended. An end still to come for an earlier start will then
// find the count at 0 and take the negative branch of SetAppWorking.
void ResetAppWorkingCount() {
    std::lock_guard lock(workingMutex);
    workingCount = 0;
}

std::string FormatCursorPositionText(bool valid, double x, double y, double z, bool withoutZ) {
    if (!valid) return " ";
    // Each number takes at least 8 characters with 4 decimals, so 1.5 appears as 1.5000 after two
    // padding blanks.
    return withoutZ ? utFormatC("X:%8.4f Y:%8.4f ", x, y) : utFormatC("X:%8.4f Y:%8.4f Z:%8.4f", x, y, z);
}

void ShowCursorPosition(bool valid, double x, double y, double z, bool withoutZ) {
    utAppShell& shell = GetAppShell();
    shell.SetStatusPaneText(1, " ");
    shell.SetStatusPaneText(2, FormatCursorPositionText(valid, x, y, z, withoutZ));
}

// ---- units and machining services -------------------------------------------

utAppUnitsSource SetAppUnitsSource(utAppUnitsSource source) { return unitsSource.exchange(source); }

// The two values are nearly the same distance: 0.00004 inch is about 0.001016 mm.
double GetUnitsTolerance() { return IsAppInMM() ? 0.001 : 0.00004; }

void PostCommand(int commandId) { GetAppShell().PostCommand(commandId); }
void SetCadDocModified() { GetAppShell().SetCadDocModified(); }
void ResetToolpathToolbox() { GetAppShell().ResetToolpathToolbox(); }
void StepGlobalProgress() { GetAppShell().StepGlobalProgress(); }

namespace {
constexpr const char* kAppDefaults = "AppDefaults";
// Gives 0xFFC8C8, or 16763080, which fits a positive int and so passes unchanged through the
// int-valued profile call.
constexpr std::uint32_t kDefaultPreviewSolidColour = 200u | (200u << 8) | (255u << 16);
}  // namespace

std::uint32_t Get2dToolpathPreviewSolidColour() {
    const utOptionQueries* q = optionQueries.load();
    if (q && q->previewSolidColour) return q->previewSolidColour();
    return static_cast<std::uint32_t>(GetProfileInt(kAppDefaults, "2dToolpathPreviewSolidColour",
                                                    static_cast<int>(kDefaultPreviewSolidColour)));
}

bool RecalcFeedratesWhenChangeUnits() {
    const utOptionQueries* q = optionQueries.load();
    if (q && q->recalcFeedrates) return q->recalcFeedrates();
    return GetProfileInt(kAppDefaults, "RecalcFeedratesWhenChangeUnits", 1) != 0;
}

bool DrawOriginIn3dView() { return drawOriginIn3dView.load(); }
void SetDrawOriginIn3dView(bool on) { drawOriginIn3dView.store(on); }
void LoadDrawOriginIn3dView() { drawOriginIn3dView.store(GetProfileInt(kAppDefaults, "3dViewDrawOrigin", 0) != 0); }

bool IsIncrementalRedrawOn() { return incrementalRedraw.load(); }
void SetIncrementalRedraw(bool on) { incrementalRedraw.store(on); }
bool IsTimingOutputOn() { return timingOutput.load(); }
void SetTimingOutput(bool on) { timingOutput.store(on); }

// Clears the switches in memory only; a stored 3dViewDrawOrigin setting stays and is taken up
// again by the next LoadDrawOriginIn3dView.
void ResetAppSwitches() {
    drawOriginIn3dView.store(false);
    incrementalRedraw.store(false);
    timingOutput.store(false);
}
