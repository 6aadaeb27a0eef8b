#pragma once
// The main window's placement kept between runs ("Settings"/"MainWndPos"): ten
// numbers "flags,show,minX,minY,maxX,maxY,left,top,right,bottom". Plain rules;
// the main frame applies what they decide.
#include "apRect.h"

#include <optional>
#include <string>
#include <vector>

// Show commands, the numbers stored in the profile.
enum : int {
    apSW_HIDE = 0, apSW_SHOWNORMAL = 1, apSW_SHOWMINIMIZED = 2, apSW_SHOWMAXIMIZED = 3, apSW_SHOW = 5,
    apSW_MINIMIZE = 6, apSW_SHOWMINNOACTIVE = 7,
};
// Flag of a window restored to maximised.
inline constexpr unsigned apWPF_RESTORETOMAXIMIZED = 2;

struct apWindowPlacement {
    unsigned flags = 0;
    unsigned showCmd = apSW_SHOWNORMAL;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    apRect normal;
    bool operator==(const apWindowPlacement&) const = default;
};

// The stored text, or nothing when it is empty, holds fewer than ten numbers,
// or holds numbers out of range (a normal rectangle without size, or far off
// any plausible desktop).
std::optional<apWindowPlacement> ParseWindowPlacement(const std::string& text);
std::string FormatWindowPlacement(const apWindowPlacement& placement);

struct apPlacementDecision {
    std::optional<apWindowPlacement> placement;  // to apply, when one was read
    int showCommand = apSW_SHOWNORMAL;           // to show the window with
};

// What the window starts with, given the stored text and the show command the
// program was asked to start with: a requested command other than "normal" or
// "show" overrides the stored one; a stored minimised state is never restored,
// and the window never starts minimised.
apPlacementDecision DecideWindowPlacement(const std::string& stored, int requestedShow);

// The placement written when the window closes.
apWindowPlacement CurrentWindowPlacement(const apRect& normal, bool maximised, bool minimised);

// A rectangle that meets none of the screens moves onto the primary one (its
// size kept where it fits); one that meets a screen stays as it is.
apRect FitOntoScreens(const apRect& rect, const std::vector<apRect>& screens, const apRect& primary);
