#pragma once
// Running one script and its `main` function in a state: the core of the script
// engine (scripting/luaScriptEngine.h), kept here because it speaks Lua's API.
//
// Steps: load the chunk (precompiled chunks refused); on a syntax error, the
// message "File: <chunk id>\n\nLine: <n>\n\nError Message: <Lua's message>"; run the
// chunk with no error function (its errors keep Lua's plain form); then, when
// asked, call the global `main` with one text argument through the script error
// function, which puts "Script: <source>\nLine: <n>" and the function's name in
// front of the error; `main` must return a boolean.
#include <string>
#include <string_view>
#include <vector>

class lbState;

struct lbRunResult {
    bool success = false;               // `main` returned true (or the chunk ran, without main)
    std::vector<std::string> messages;  // what the user must be shown, in order (script text as it came)
};

lbRunResult lbRunScript(lbState& state, std::string_view text, const std::string& chunkName, bool callMain,
                        const std::string& mainArgument);

// A file's text as Lua's file loader reads it (a first line starting with '#' is
// blanked, keeping line numbers). False when it cannot be read or is larger than
// `maxBytes`.
bool lbReadScriptFile(const std::string& path, std::string& text, std::size_t maxBytes);

// The message for a `main` that did not return a boolean.
extern const char* const lbNotBooleanMessage;
// The message for a script that was to be run through `main` but defines none
// (or a `main` that is no function): a pasted text or a gadget without one.
extern const char* const lbNoMainMessage;
