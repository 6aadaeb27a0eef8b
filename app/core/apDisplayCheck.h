#pragma once
// Whether the program can open a window at all, decided before any Qt
// application object exists (making one without a display aborts the process).
#include <string>

// Empty when a display is named (QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY set
// and not empty); otherwise the reason to print before exiting with 2.
std::string apMissingDisplayReason(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay);
// The same from the process environment.
std::string apMissingDisplayReason();
