/*
 * Loads a script into a state, runs its chunk and, on request, its main, turning failures into
 * messages for the user. One protected call holds the whole run, and its body writes into a result
 * that lives outside it, so messages survive an early return. Limits are reset first, and a run
 * that left messages ends with a collection. A separate reader supplies script text from disk
 * under a size cap.
 */
#include "lbRun.h"

#include "lbState.h"

#include <lua.hpp>

#include <fstream>

const char* const lbNotBooleanMessage =
    "SCRIPT ERROR: the return value of a Lua function call could not be converted to the required type: bool"
    "\r\n\r\nHave you forgotten to return true or false from the 'main' function ?";

const char* const lbNoMainMessage =
    "SCRIPT ERROR: the script has no function main.\r\n\r\n"
    "A script that is run must define a global function main that returns true or false.";

namespace {

// The error function of every `main` call: says where the error was raised.
int ScriptErrorHandler(lua_State* L) {
    return lbGuarded(L, [](lua_State* s) {
        lua_Debug ar{};
        // Level 0 is this handler and level 1 the function that raised the error. When a script
        // calls error, level 1 is that C function, so the source is "[C]" and the line -1.
        const bool known = lua_getstack(s, 1, &ar) && lua_getinfo(s, "Sln", &ar);
        const std::string source = known ? ar.short_src : "[C]";
        const int line = known ? ar.currentline : -1;
        std::string text;
        if (line >= 0) text = "Script: " + source + "\nLine: " + std::to_string(line);
        else if (source == "[C]") text = "Script: Compiled Script\nLine: Unknown";
        else text = "Script: " + source + "\nLine: Unknown";
        if (known && ar.name) text += std::string("\n(") + (ar.namewhat ? ar.namewhat : "") + " " + ar.name + ")\n";
        text += " " + lbErrorText(s, 1);
        lua_pushlstring(s, text.data(), text.size());
        return 1;
    });
}

std::string SyntaxMessage(const std::string& errorText, const std::string& chunkName) {
    std::string chunkId, message;
    int line = 0;
    // A refused precompiled chunk also arrives as a syntax error, but its text has no line number
    // after the chunk id, so it is returned whole.
    if (!lbParseSyntaxError(errorText, chunkName, chunkId, line, message)) return errorText;
    return "File: " + chunkId + "\n\nLine: " + std::to_string(line) + "\n\nError Message: " + message;
}

// The text of a load or call that failed with `status`, its error on top.
std::string FailureText(lua_State* L, int status) {
    // On a memory failure the text comes from the state's limitReached flag, not from the value on
    // the stack.
    return status == LUA_ERRMEM ? lbMemoryErrorText(L) : lbErrorText(L, -1);
}

}  // namespace

lbRunResult lbRunScript(lbState& state, std::string_view text, const std::string& chunkName, bool callMain,
                        const std::string& mainArgument) {
    // This also clears an earlier stop request and starts the deadline, so one time limit covers
    // load, chunk and main together.
    state.ResetRun();
    lbRunResult result;
    std::string protectError;
    // lbProtect restores the stack top, so the early returns below may leave values behind.
    const bool completed = lbProtect(
        state.L(),
        [&](lua_State* L) {
            const int status = lbLoadBuffer(L, text, chunkName.c_str());
            if (status != 0) {
                const std::string error = FailureText(L, status);
                result.messages.push_back(status == LUA_ERRSYNTAX ? SyntaxMessage(error, chunkName) : error);
                return;
            }
            if (const int run = lua_pcall(L, 0, 0, 0); run != 0) {
                result.messages.push_back(FailureText(L, run));
                return;
            }
            if (!callMain) {
                result.success = true;
                return;
            }
            // The handler must lie below main and its argument, because lua_pcall removes those
            // two and finds the handler by index.
            lua_pushcfunction(L, ScriptErrorHandler);
            const int handler = lua_gettop(L);
            lua_getglobal(L, "main");
            // Calling a missing main would only say "attempt to call a nil value".
            if (!lua_isfunction(L, -1)) {
                result.messages.push_back(lbNoMainMessage);
                return;
            }
            lua_pushlstring(L, mainArgument.data(), mainArgument.size());
            if (const int run = lua_pcall(L, 1, 1, handler); run != 0) {
                result.messages.push_back(FailureText(L, run));
                return;
            }
            // There is no truthiness here: nil or 1 gives the message, while false leaves success
            // false with no message.
            if (lua_type(L, -1) == LUA_TBOOLEAN) result.success = lua_toboolean(L, -1) != 0;
            else result.messages.push_back(lbNotBooleanMessage);
        },
        &protectError);
    if (!completed) {
        result.success = false;
        result.messages.push_back(protectError);
    }
    // Lua 5.1 does not collect when an allocation fails: free a failed run's
    // garbage now, so that the next run in this state (a post-processor's next
    // script line) does not meet the cap.
    if (!result.messages.empty()) lbProtect(state.L(), [](lua_State* L) { lua_gc(L, LUA_GCCOLLECT, 0); });
    return result;
}

bool lbReadScriptFile(const std::string& path, std::string& text, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Checked before the resize, so an oversized file costs no memory.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return false;
    text.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(text.data(), size)) return false;
    if (!text.empty() && text[0] == '#') {
        const std::size_t eol = text.find('\n');
        text = eol == std::string::npos ? std::string("\n") : "\n" + text.substr(eol + 1);
    }
    return true;
}
