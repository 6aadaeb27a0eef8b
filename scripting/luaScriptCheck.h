#pragma once
// Runs check scripts against the program's whole script interface, for the tests
// of every folder that binds script classes. A check is Lua text that raises an
// error (error(), assert) when a result is wrong:
//
//     utRecordingShell shell;  utScopedAppShell installed(shell);
//     EXPECT_EQ(RunScriptCheck("assert(Point2D():IsInvalid())", shell), "");
//
// The text runs in a fresh engine bound to CorvaneScriptInterface (every module of
// the libraries loaded). The answer is "" when the script ran to its end, else the
// texts of the messages the run showed (the error with its line), joined by "\n".
// User-interface thread.
#include <string>

#include "lbState.h"

class luaApplicationInterface;
class luaScriptEngine;
class utRecordingShell;

std::string RunScriptCheck(const std::string& script, const utRecordingShell& shell,
                           lbProfile profile = lbProfile::Full);

// Opens `engine` as a post-processor definition's, with a memory cap of
// `megabytes` (the setting goes back to its default after), and binds it to
// `scriptInterface`; false when either fails.
bool OpenCappedDefinitionEngine(luaScriptEngine& engine, luaApplicationInterface& scriptInterface, int megabytes);
