#include "luaScriptEngine.h"

#include "utAppShell.h"
#include "utProfile.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"

#include "lbBind.h"
#include "lbRun.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace {

// A run that lasts this long gets a status-bar bar whose Cancel stops it; short
// runs (a post-processor's script lines) never show one.
constexpr std::chrono::milliseconds kCancelBarDelay{500};
constexpr const char* kCancelBarCaption = "Running script";

// For the length of one run: once the run has lasted kCancelBarDelay, the
// program is marked working (the bar pumps window messages, and no command may
// start meanwhile) and a progress bar with Cancel is shown; the state's poll,
// called on this thread from the script's instruction checks, steps the bar and
// turns Cancel into RequestStop.
class CancelWatch {
public:
    explicit CancelWatch(lbState& state) : state_(state), start_(std::chrono::steady_clock::now()) {
        state_.SetPoll([this] { Poll(); });
    }
    ~CancelWatch() { state_.SetPoll({}); }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    void Poll() {
        if (!bar_) {
            if (shown_ || std::chrono::steady_clock::now() - start_ < kCancelBarDelay) return;
            shown_ = true;
            working_.emplace();
            bar_ = GetAppShell().CreateStatusProgress(kCancelBarCaption, 1, 1, 2000);
            if (!bar_) return;
        }
        bar_->Step();
        bar_->PumpMessages();
        if (bar_->IsCancelled()) state_.RequestStop();
    }

    lbState& state_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
    std::optional<utWorkingFlag> working_;    // lowered after the bar has gone
    std::unique_ptr<utStatusProgress> bar_;
};

// What a restricted state (a post-processor definition or a template: files from
// elsewhere that run without asking) may not call: every member that reads,
// writes, lists or opens files or folders, opens, closes or saves documents,
// imports, shows a dialog or fills the system clipboard (a pasted script runs in
// the full profile). Lua's own io and os are not opened there (lbState.h). What
// a definition needs, its variables, its output and reading the document, stays.
// {class, member}: an empty member is the constructor, an empty class a global.
struct ConfinedMember {
    const char* className;
    const char* member;
};
constexpr ConfinedMember kConfinedMembers[] = {
    {"CadDocument", "ExportSelectionToDxf"},
    {"CadDocument", "ExportSelectionToEps"},
    {"CadDocument", "ImportDxfDwg"},
    {"CadDocument", "ImportBitmap"},
    {"CadDocument", "ImportSTLDirect"},
    {"CadDocument", "DisplayToolpathPreviewForm"},
    {"CadDocument", "CopyToClipboard"},
    {"CadDocument", "ClearClipboard"},
    {"", "SaveCurrentDocument"},
    {"", "CloseCurrentDocument"},
    {"", "OpenExistingDocument"},
    {"", "CreateNewDocument"},
    {"DirectoryReader", ""},
    {"HTML_Dialog", ""},
    {"ToolDatabase", "SelectTool"},
};

// Members of libraries the program has not loaded are not bound, so there is
// nothing to refuse.
void RefuseConfinedMembers(lua_State* L) {
    for (const ConfinedMember& m : kConfinedMembers) {
        const std::string name = *m.member ? m.member : m.className;
        lbRefuseMember(L, m.className, m.member, name + kNotAvailableToDefinitions);
    }
}

}  // namespace

luaScriptEngine::luaScriptEngine() = default;
luaScriptEngine::~luaScriptEngine() = default;

bool luaScriptEngine::OpenScriptEngine(lbProfile profile) {
    state_.reset();
    bound_ = false;
    if (profile == lbProfile::Restricted) {
        state_ = lbState::Open(profile, DefinitionScriptMemoryLimit());
        if (state_) state_->SetTimeLimit(DefinitionScriptTimeLimit());
        if (state_) state_->SetMemoryLimitText(DefinitionMemoryLimitText(DefinitionScriptMemoryLimit()));
    } else {
        state_ = lbState::Open(profile);
    }
    return state_ != nullptr;
}

void luaScriptEngine::CloseScriptEngine() { state_.reset(); }

lua_State* luaScriptEngine::GetLuaState() const { return state_ ? state_->L() : nullptr; }

bool luaScriptEngine::BindScriptInterface(luaApplicationInterface* scriptInterface) {
    if (!scriptInterface || !state_ || bound_) return false;
    bool ok = false;
    const bool restricted = state_->Profile() == lbProfile::Restricted;
    if (!lbProtect(state_->L(), [&](lua_State* L) {
            ok = scriptInterface->Bind(L);
            if (ok && restricted) RefuseConfinedMembers(L);
        }))
        return false;
    bound_ = ok;
    return ok;
}

std::string luaScriptEngine::RunScriptFile(const std::string& path) {
    if (!state_ || !bound_) return kScriptNotInitialised;
    if (path.empty()) return kScriptInvalidPath;
    std::string text;
    if (!lbReadScriptFile(path, text, state_->MemoryLimit())) {
        ShowMessageBox("cannot open " + path, kScriptMessageType);
        return kScriptFailed;
    }
    return Run(text, "@" + path, true, ScriptFolderOf(path)) ? kScriptSucceeded : kScriptFailed;
}

std::string luaScriptEngine::RunScriptCommand(const char* text, bool callMain) {
    if (!state_ || !bound_) return kScriptingNotInitialised;
    if (!text || !*text) return kScriptInvalidCommand;
    return Run(text, text, callMain, "CLIPBOARD_DATA") ? kScriptSucceeded : kScriptFailed;
}

bool luaScriptEngine::RunScriptChunk(std::string_view text, const std::string& chunkName) {
    if (!state_ || !bound_ || text.empty()) return false;
    return Run(text, chunkName, false, {});
}

bool luaScriptEngine::LastRunStopped() const { return state_ && state_->Stopped(); }

std::string luaScriptEngine::RunScriptText(std::string_view text, const std::string& chunkName,
                                           const std::string& mainArgument) {
    if (!state_ || !bound_) return kScriptNotInitialised;
    if (text.empty()) return kScriptInvalidCommand;
    return Run(text, chunkName, true, mainArgument) ? kScriptSucceeded : kScriptFailed;
}

bool luaScriptEngine::Run(std::string_view text, const std::string& chunkName, bool callMain,
                          const std::string& mainArgument) {
    lbRunResult result;
    {
        CancelWatch watch(*state_);
        result = lbRunScript(*state_, text, chunkName, callMain, mainArgument);
    }
    for (const std::string& m : result.messages) ShowMessageBox(lbScriptTextToUtf8(m), kScriptMessageType);
    return result.success;
}

// Longer than any script a definition needs, short enough that a definition
// stuck in a loop does not hold up Save Toolpaths for long.
constexpr double kMaxDefinitionTimeLimit = 3600.0;
// Below a few megabytes the libraries and bindings do not fit; above a few
// gigabytes the cap would not keep library calls short.
constexpr int kMinDefinitionMemoryLimitMB = 16;
constexpr int kMaxDefinitionMemoryLimitMB = 4096;

std::chrono::milliseconds DefinitionScriptTimeLimit() {
    double seconds = ProfileGetDouble(kScriptSettingsSection, kDefinitionTimeLimitEntry, kDefaultDefinitionTimeLimit);
    if (!(std::isfinite(seconds) && seconds > 0.0 && seconds <= kMaxDefinitionTimeLimit))
        seconds = kDefaultDefinitionTimeLimit;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
}

std::size_t DefinitionScriptMemoryLimit() {
    int mb = ProfileGetInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, kDefaultDefinitionMemoryLimitMB);
    if (mb < kMinDefinitionMemoryLimitMB || mb > kMaxDefinitionMemoryLimitMB) mb = kDefaultDefinitionMemoryLimitMB;
    return static_cast<std::size_t>(mb) << 20;
}

std::string DefinitionMemoryLimitText(std::size_t limit) {
    return "The post-processor definition's script reached its memory limit of " + std::to_string(limit >> 20) +
           " MB (\"" + kScriptSettingsSection + "\"/" + kDefinitionMemoryLimitEntry + ").";
}

std::string ScriptFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
