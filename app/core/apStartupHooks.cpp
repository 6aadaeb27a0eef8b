/*
 * Two tables map a step to the one hook filled for it: the setters change them and the run
 * functions look the step up. The run functions keep no order; each call runs a single step, so
 * the sequence is the caller's.
 */
#include "apStartupHooks.h"

#include <cstdio>
#include <exception>
#include <map>

namespace {

// A function-local static is built on first use, so a static initialiser in another library can
// fill a hook whatever the order of initialisation.
std::map<apStartupStep, apStartupHook>& StartupHooks() {
    static std::map<apStartupStep, apStartupHook> hooks;
    return hooks;
}

std::map<apExitStep, apExitHook>& ExitHooks() {
    static std::map<apExitStep, apExitHook> hooks;
    return hooks;
}

}  // namespace

void apSetStartupHook(apStartupStep step, apStartupHook hook) {
    // An empty hook is erased, not stored, so a step found in the table has a hook that can be
    // called.
    if (hook)
        StartupHooks()[step] = std::move(hook);
    else
        StartupHooks().erase(step);
}

void apSetExitHook(apExitStep step, apExitHook hook) {
    if (hook)
        ExitHooks()[step] = std::move(hook);
    else
        ExitHooks().erase(step);
}

apHookResult apRunStartupHook(apStartupStep step, const std::string& programFolder) {
    // find, because operator[] would insert an empty hook for the step and apHasStartupHook would
    // then answer true.
    auto it = StartupHooks().find(step);
    if (it == StartupHooks().end()) return apHookResult::Skipped;
    // A subsystem's start-up is a boundary: whatever it throws ends its step, not
    // the program, and the application decides what a failed step means.
    try {
        return it->second(programFolder) ? apHookResult::Done : apHookResult::Failed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tapercut: start-up step %d failed: %s\n", static_cast<int>(step), e.what());
    } catch (...) {
        std::fprintf(stderr, "tapercut: start-up step %d failed\n", static_cast<int>(step));
    }
    // Only the two catch blocks lead here.
    return apHookResult::Failed;
}

bool apRunExitHook(apExitStep step) {
    auto it = ExitHooks().find(step);
    if (it == ExitHooks().end()) return false;
    it->second();
    return true;
}

bool apHasStartupHook(apStartupStep step) { return StartupHooks().count(step) != 0; }

void apResetStartupHooks() {
    StartupHooks().clear();
    ExitHooks().clear();
}
