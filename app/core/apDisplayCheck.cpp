#include "apDisplayCheck.h"

#include <cstdlib>

namespace {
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
