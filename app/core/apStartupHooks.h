#pragma once
// Start-up and exit steps that belong to subsystems built above the shell: the
// image library, the tool databases and the default machine, the gadget list,
// the 3D view's start values and textures, the snap settings and the
// single-line fonts. Each subsystem fills its hook when it is linked in (from a
// static initialiser of its library, or from the program's main); the
// application runs the hooks at their place in the start-up order and skips
// the ones nobody filled, so the program starts with whatever is built.
//
//     apSetStartupHook(apStartupStep::SimulationTextures, [](const std::string& programFolder) {
//         return LoadSimulationTextures(programFolder);   // false: has shown message 791
//     });
//     ...
//     if (apRunStartupHook(apStartupStep::SimulationTextures, folder) == apHookResult::Failed) fail;
//
// The hook answers whether its step succeeded; which failures end start-up is
// the application's rule (only the simulation textures do), the hook only
// reports. A hook that fails shows its own message. Exit hooks run in the
// application's exit order and cannot fail.
//
// User-interface thread only; tests put the table back with apResetStartupHooks.
#include <functional>
#include <string>

// The steps by their place in the start-up order.
enum class apStartupStep : int {
    ImageLibrary = 12,        // GraphicsMagick
    ViewStartValues = 13,     // the 3D view's mode, background and relief flags
    ToolDatabases = 14,       // the tool-database registry ("tools.tool_db", machine mode 0)
    Gadgets = 15,             // the gadget list (fixes the gadget command range)
    DocumentTemplate = 18,    // the document library's host and its 2D view factory
    SimulationTextures = 21,  // after the post-processor scan starts; fewer than 2: message 791
    SnapSettings = 22,
    DefaultMachine = 24,      // "Router 4x8"
    SingleLineFonts = 25,     // program folder + "Fonts"
};

// What the application frees at exit, in its order (the PostScript import's
// console, 2, is apFontSupport.h's).
enum class apExitStep : int {
    DocumentTemplate = 1,  // the document library takes its host and view factory back
    DefaultMachine = 3,
    SimulationTextures = 4,
    ToolpathPosData = 5,
    ImageLibrary = 7,
};

// `programFolder` ends with '/'. True: the step did what it should.
using apStartupHook = std::function<bool(const std::string& programFolder)>;
using apExitHook = std::function<void()>;

// Fills (or, with an empty hook, clears) a step's hook; a later call replaces it.
void apSetStartupHook(apStartupStep step, apStartupHook hook);
void apSetExitHook(apExitStep step, apExitHook hook);

enum class apHookResult { Skipped, Done, Failed };

// Runs the step's hook: Skipped when none is filled. A hook that throws counts as
// failed (the exception's text goes to the program's error output).
apHookResult apRunStartupHook(apStartupStep step, const std::string& programFolder);
// Runs the exit step's hook when one is filled; false when none is.
bool apRunExitHook(apExitStep step);

// Whether the step's hook is filled.
bool apHasStartupHook(apStartupStep step);

// Empties both tables (tests).
void apResetStartupHooks();
