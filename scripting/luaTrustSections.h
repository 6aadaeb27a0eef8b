#pragma once
// The profile sections that keep the user's own agreements: to run a gadget
// file (luaGadgetRun.h) and to start a post-processor definition's outside
// program (mcProgramHandOver.h). Only the program's own questions write them; a
// script never does (Registry refuses), whatever it was allowed to run.
//
// Beside them, the settings that bound code from elsewhere: the time and memory
// limits of post-processor definitions (luaScriptEngine.h) and the time and
// temporary-file limits of the PostScript converter (psImport.h). Only the
// user's own settings write them: a gadget the user agreed to may not lift the
// bounds of every definition or file that comes after it.
#include <string_view>

inline constexpr const char* kGadgetTrustSection = "GadgetTrust";
inline constexpr const char* kProgramTrustSection = "PostProcessorPrograms";
inline constexpr const char* kTrustSections[] = {kGadgetTrustSection, kProgramTrustSection};

struct luaGuardedSetting {
    const char* section;
    const char* entry;
};
inline constexpr luaGuardedSetting kGuardedSettings[] = {
    {"Scripting", "DefinitionTimeLimit"},
    {"Scripting", "DefinitionMemoryLimitMB"},
    {"Settings", "PostScriptTimeLimit"},
    {"Settings", "PostScriptTempLimit"},
};

// Whether the table lists that setting, spelt exactly so: for the readers of
// the settings to check at compile time that theirs are guarded.
constexpr bool luaIsListedGuardedSetting(std::string_view section, std::string_view entry) {
    for (const luaGuardedSetting& guarded : kGuardedSettings)
        if (section == guarded.section && entry == guarded.entry) return true;
    return false;
}

// True when `section` names one of them as a profile may find it: case ignored,
// and spaces and control characters at either end (and anything from a zero
// byte on) left out.
bool IsTrustSection(std::string_view section);
// True when the entry of the section is one of the guarded settings, both names
// compared as IsTrustSection compares sections.
bool IsGuardedSetting(std::string_view section, std::string_view entry);
