#include "luaScriptEngine.h"

#include "utMessageBox.h"

#include "lbRun.h"

luaScriptEngine::luaScriptEngine() = default;
luaScriptEngine::~luaScriptEngine() = default;

bool luaScriptEngine::OpenScriptEngine(lbProfile profile) {
    state_.reset();
    bound_ = false;
    state_ = lbState::Open(profile);
    return state_ != nullptr;
}

void luaScriptEngine::CloseScriptEngine() { state_.reset(); }

lua_State* luaScriptEngine::GetLuaState() const { return state_ ? state_->L() : nullptr; }

bool luaScriptEngine::BindScriptInterface(luaApplicationInterface* scriptInterface) {
    if (!scriptInterface || !state_ || bound_) return false;
    bool ok = false;
    if (!lbProtect(state_->L(), [&](lua_State* L) { ok = scriptInterface->Bind(L); })) return false;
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

std::string luaScriptEngine::RunScriptText(std::string_view text, const std::string& chunkName,
                                           const std::string& mainArgument) {
    if (!state_ || !bound_) return kScriptNotInitialised;
    if (text.empty()) return kScriptInvalidCommand;
    return Run(text, chunkName, true, mainArgument) ? kScriptSucceeded : kScriptFailed;
}

bool luaScriptEngine::Run(std::string_view text, const std::string& chunkName, bool callMain,
                          const std::string& mainArgument) {
    const lbRunResult result = lbRunScript(*state_, text, chunkName, callMain, mainArgument);
    for (const std::string& m : result.messages) ShowMessageBox(lbScriptTextToUtf8(m), kScriptMessageType);
    return result.success;
}

std::string ScriptFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
