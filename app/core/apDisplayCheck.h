#pragma once
// Whether the program can open a window at all, decided before any Qt
// application object exists (making one without a display aborts the process),
// and what it says when the display named refuses it.
#include <string>

// Empty when a display is named (QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY set
// and not empty); otherwise the reason to print before exiting with 2.
std::string apMissingDisplayReason(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay);
// The same from the process environment.
std::string apMissingDisplayReason();

// The reason to print before exiting with 2 when a display is named but the
// window system cannot be reached through it (no server there, or one that
// refuses this user without its authority file): the names that were set, and
// `detail`, what the window system's plugin said, when there is any.
std::string apRefusedDisplayReason(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay,
                                   const std::string& detail);
// The same from the process environment.
std::string apRefusedDisplayReason(const std::string& detail);
