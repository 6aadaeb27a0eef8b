/*
 * Judges a script by the messages its run adds to the recording shell, and opens capped engines by
 * briefly changing the profile.
 */
#include "luaScriptCheck.h"

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "utProfile.h"
#include "utRecordingShell.h"

std::string RunScriptCheck(const std::string& script, const utRecordingShell& shell, lbProfile profile) {
    // Messages recorded before this run are skipped below.
    const std::size_t before = shell.MessageTexts().size();
    // Declared before the engine so it outlives it: the engine's destructor still runs leftover
    // finalisers.
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    if (!engine.OpenScriptEngine(profile) || !engine.BindScriptInterface(&scriptInterface))
        return "the script engine could not be opened and bound";
    if (engine.RunScriptCommand(script.c_str(), false) == kScriptSucceeded) return "";
    std::string text;
    const std::vector<std::string> messages = shell.MessageTexts();
    for (std::size_t i = before; i < messages.size(); ++i) text += (text.empty() ? "" : "\n") + messages[i];
    // An empty answer would read as success.
    return text.empty() ? "the script failed without a message" : text;
}

bool OpenCappedDefinitionEngine(luaScriptEngine& engine, luaApplicationInterface& scriptInterface, int megabytes) {
    // OpenScriptEngine reads the cap from this entry, so it is written first; outside 16 to 4096
    // the default applies.
    ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, megabytes);
    const bool opened = engine.OpenScriptEngine(lbProfile::Restricted);
    ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, kDefaultDefinitionMemoryLimitMB);
    return opened && engine.BindScriptInterface(&scriptInterface);
}
