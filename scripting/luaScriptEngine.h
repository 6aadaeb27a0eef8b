#pragma once
// The script engine: one Lua state that runs one script file or script text and
// its `main` function.
//
//     CorvaneScriptInterface scriptInterface;
//     luaScriptEngine engine;
//     engine.OpenScriptEngine();                       // a state with the full profile
//     engine.BindScriptInterface(&scriptInterface);    // the program's script classes
//     engine.RunScriptFile("/home/u/Gadgets/A/run.lua");   // main("/home/u/Gadgets/A")
//     engine.CloseScriptEngine();
//
// Every run reports its failures itself, in the program's message box (type
// 0x80, the product name as caption): Lua's error texts, syntax errors as
// "File: ...\n\nLine: ...\n\nError Message: ...", errors inside `main` decorated by
// the script error function with the script, line and function, and the message
// for a `main` that does not return a boolean. The status text returned only
// tells the caller whether the run succeeded.
//
// A run ends cleanly (with its message) when the script runs out of memory (the
// state's cap; a restricted one's message names the limit and its setting,
// DefinitionMemoryLimitText), runs past the instruction or time limit, or is stopped (RequestStop);
// see lbState.h for the limits and the library profiles. A run that lasts more
// than half a second marks the program working and shows a status-bar progress
// bar (utAppShell::CreateStatusProgress) whose Cancel stops the script with
// "Script stopped".
//
// Paths and texts are UTF-8; script text that is not valid UTF-8 is read as
// Windows-1252 where it reaches the program. User-interface thread only; an
// engine is not re-entrant.
#include "lbState.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What the engine binds into a state: the program's script interface.
class luaApplicationInterface {
public:
    virtual ~luaApplicationInterface() = default;
    // Registers the interface in the state (inside a protected region).
    virtual bool Bind(lua_State* L) = 0;
};

// Status texts of the runs.
inline constexpr const char* kScriptNotInitialised = "ERROR: script engine not initialised";
inline constexpr const char* kScriptingNotInitialised = "ERROR: scripting not inititalised";
inline constexpr const char* kScriptInvalidPath = "ERROR: invalid script path";
inline constexpr const char* kScriptInvalidCommand = "ERROR: invalid Lua command";
inline constexpr const char* kScriptSucceeded = "Script Call Suceeded";
inline constexpr const char* kScriptFailed = "Script Call Failed!";
// What a restricted state answers when a script calls a member not on the list
// of what definitions may do (reading their toolpath, tool, material and
// document, writing their output and the post-processor parameters, message
// boxes), behind the member's name.
inline constexpr const char* kNotAvailableToDefinitions = " is not available to post-processor definitions";
// The message-box type of every script message.
inline constexpr unsigned kScriptMessageType = 0x80;

class luaScriptEngine {
public:
    luaScriptEngine();
    ~luaScriptEngine();
    luaScriptEngine(const luaScriptEngine&) = delete;
    luaScriptEngine& operator=(const luaScriptEngine&) = delete;

    // Replaces any state by a new one with the profile's libraries and clears the
    // bound flag. False (engine closed) when no state could be made. In a
    // restricted state (files from elsewhere that run without asking: post-processor
    // definitions) binding refuses every member not on the definitions' list
    // (DefinitionRefusalOf): nothing that changes the open document or the
    // program's objects, reaches files, folders, dialogs or the clipboard. Calling
    // one is a script error naming it that changes nothing
    // ("SetXY_Origin is not available to post-processor definitions").
    bool OpenScriptEngine(lbProfile profile = lbProfile::Full);
    // Closes the state (see lbState::Close); a close that runs past half a second
    // shows the same Cancel as a run.
    void CloseScriptEngine();
    // False for a null interface, without a state, when already bound, or when the
    // interface's Bind answers false (or raises).
    bool BindScriptInterface(luaApplicationInterface* scriptInterface);

    // Runs the file, then main(folder of the file).
    std::string RunScriptFile(const std::string& path);
    // Runs the text (its chunk name is the text itself), then, when asked,
    // main("CLIPBOARD_DATA").
    std::string RunScriptCommand(const char* text, bool callMain);
    // Runs text held in memory under a chunk name ("@file" names a file in
    // messages), without calling main: true when the chunk ran. For the code of
    // a script section, whose main is called apart.
    bool RunScriptChunk(std::string_view text, const std::string& chunkName);
    // Runs text held in memory under a chunk name ("@file" names a file in
    // messages), then main(mainArgument). For script sections.
    std::string RunScriptText(std::string_view text, const std::string& chunkName,
                              const std::string& mainArgument);

    // True when the last run was stopped (Cancel, a limit, RequestStop).
    bool LastRunStopped() const;

    bool IsOpen() const { return state_ != nullptr; }
    bool IsBound() const { return bound_; }
    lua_State* GetLuaState() const;
    // The state's limits (null while closed).
    lbState* GetState() const { return state_.get(); }

private:
    bool Run(std::string_view text, const std::string& chunkName, bool callMain, const std::string& mainArgument);

    std::unique_ptr<lbState> state_;
    bool bound_ = false;
};

// How a restricted engine treats a bound member: allowed (None), refused
// (Always), or allowed only on what the script made itself or, for parameter
// lists, on the post-processor parameters (UnlessAllowed).
struct lbBoundMember;
enum class lbRefusal : std::uint8_t;
lbRefusal DefinitionRefusalOf(const lbBoundMember& member);

// The limits of restricted engines (post-processor definitions, templates: files
// from elsewhere that run without asking), kept in the profile beside the other
// script settings. A run that takes longer than the time limit is stopped as
// Cancel stops it; the memory cap keeps each library call short (a string
// function's work grows with the strings it may build). A value that is missing,
// not a finite number or out of range counts as the default.
inline constexpr const char* kScriptSettingsSection = "Scripting";
inline constexpr const char* kDefinitionTimeLimitEntry = "DefinitionTimeLimit";        // seconds
inline constexpr const char* kDefinitionMemoryLimitEntry = "DefinitionMemoryLimitMB";  // MiB
inline constexpr double kDefaultDefinitionTimeLimit = 5.0;
inline constexpr int kDefaultDefinitionMemoryLimitMB = 256;
std::chrono::milliseconds DefinitionScriptTimeLimit();
std::size_t DefinitionScriptMemoryLimit();
// What a restricted script that reached its memory cap of `limit` bytes is told:
// the limit and the setting that raises it.
std::string DefinitionMemoryLimitText(std::size_t limit);

// The folder part of a script path: everything before the last '/', or empty.
std::string ScriptFolderOf(const std::string& path);
