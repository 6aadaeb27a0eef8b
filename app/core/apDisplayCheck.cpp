/*
 * Composes the two messages about the display: one for when no setting names a display, one for
 * when the named display refuses the program. The overloads that take no settings read them from
 * the environment and pass them on, so the texts can also be built from given values.
 */
#include "apDisplayCheck.h"

#include <cstdlib>

namespace {
// getenv returns null for an unset variable, so the pointer is tested before its first character
// is read.
bool Set(const char* value) { return value && *value; }
}  // namespace

std::string apMissingDisplayReason(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay) {
    if (Set(qpaPlatform) || Set(x11Display) || Set(waylandDisplay)) return {};
    return "tapercut: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "start it from a desktop session, or set QT_QPA_PLATFORM (for example QT_QPA_PLATFORM=offscreen).";
}

std::string apMissingDisplayReason() {
    return apMissingDisplayReason(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

std::string apRefusedDisplayReason(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay,
                                   const std::string& detail) {
    std::string named;
    const struct {
        const char* name;
        const char* value;
    } settings[] = {{"QT_QPA_PLATFORM", qpaPlatform}, {"DISPLAY", x11Display}, {"WAYLAND_DISPLAY", waylandDisplay}};
    // Unset settings are skipped, which also keeps null pointers out of the string. With DISPLAY
    // :0 and WAYLAND_DISPLAY wayland-0 the list becomes DISPLAY=":0", WAYLAND_DISPLAY="wayland-0".
    for (const auto& s : settings)
        if (Set(s.value)) named += std::string(named.empty() ? "" : ", ") + s.name + "=\"" + s.value + "\"";
    std::string text = "tapercut: the display could not be opened (" + (named.empty() ? "none named" : named) + ")";
    if (!detail.empty()) text += ": " + detail;
    return text + "; check that its window system runs and lets this user in (for X, XAUTHORITY names the "
                  "authority file), or set QT_QPA_PLATFORM (for example QT_QPA_PLATFORM=offscreen).";
}

std::string apRefusedDisplayReason(const std::string& detail) {
    return apRefusedDisplayReason(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                  detail);
}
