/*
 * Reads, checks and writes the main window's stored placement, and decides how the window is first
 * shown. DecideWindowPlacement parses the stored text and merges it with the requested show
 * command; CurrentWindowPlacement and FormatWindowPlacement produce the text for the next run.
 * FitOntoScreens separately brings back a rectangle that lies off every screen. The functions
 * share no state and touch no window.
 */
#include "apWindowPlacement.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Coordinates beyond this are no desktop's.
constexpr long kLimit = 1000000;

// Reads one number with blanks allowed on either side and moves p past it. A number too large for
// T fails too, as from_chars reports it as an error.
template <typename T>
bool ParseNumber(const char*& p, const char* end, T& value) {
    while (p < end && *p == ' ') ++p;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc()) return false;
    p = next;
    while (p < end && *p == ' ') ++p;
    return true;
}

// Sharing an edge is not meeting: a window starting at x = 1920 does not meet a screen that ends
// at 1920.
bool Meets(const apRect& a, const apRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

std::optional<apWindowPlacement> ParseWindowPlacement(const std::string& text) {
    if (text.empty()) return std::nullopt;
    long n[10];
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
        if (!ParseNumber(p, end, n[i])) return std::nullopt;
    }
    // Anything after the tenth number, even another comma, voids the whole text.
    if (p != end) return std::nullopt;
    // Checked while still long, so the casts to int below cannot lose digits.
    for (long v : n)
        if (v < -kLimit || v > kLimit) return std::nullopt;
    // These two become unsigned, where a negative number would turn into a huge one.
    if (n[0] < 0 || n[1] < 0) return std::nullopt;
    apWindowPlacement w;
    w.flags = static_cast<unsigned>(n[0]);
    w.showCmd = static_cast<unsigned>(n[1]);
    w.minX = static_cast<int>(n[2]);
    w.minY = static_cast<int>(n[3]);
    w.maxX = static_cast<int>(n[4]);
    w.maxY = static_cast<int>(n[5]);
    w.normal = {static_cast<int>(n[6]), static_cast<int>(n[7]), static_cast<int>(n[8]), static_cast<int>(n[9])};
    if (w.normal.Width() <= 0 || w.normal.Height() <= 0) return std::nullopt;
    return w;
}

std::string FormatWindowPlacement(const apWindowPlacement& w) {
    // Eight ints of up to 11 characters, two unsigned of up to 10 and nine commas make 117, so the
    // text always fits.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", w.flags, w.showCmd, w.minX, w.minY, w.maxX,
                  w.maxY, w.normal.left, w.normal.top, w.normal.right, w.normal.bottom);
    return text;
}

apPlacementDecision DecideWindowPlacement(const std::string& stored, int requestedShow) {
    apPlacementDecision d;
    d.showCommand = requestedShow;
    d.placement = ParseWindowPlacement(stored);
    if (d.placement) {
        if (requestedShow != apSW_SHOWNORMAL && requestedShow != apSW_SHOW)
            d.placement->showCmd = static_cast<unsigned>(requestedShow);
        // A stored minimised state leaves the requested command in force. Stored 3 with requested
        // 1 shows the window maximised; stored 2 with requested 1 shows it normal.
        if (d.placement->showCmd != apSW_SHOWMINIMIZED) d.showCommand = static_cast<int>(d.placement->showCmd);
    }
    if (d.showCommand == apSW_SHOWMINIMIZED || d.showCommand == apSW_MINIMIZE ||
        d.showCommand == apSW_SHOWMINNOACTIVE || d.showCommand == apSW_HIDE)
        d.showCommand = apSW_SHOWNORMAL;
    // Written back so that applying the placement and showing the window ask for the same state.
    if (d.placement) d.placement->showCmd = static_cast<unsigned>(d.showCommand);
    return d;
}

apWindowPlacement CurrentWindowPlacement(const apRect& normal, bool maximised, bool minimised) {
    apWindowPlacement w;
    // The flag remembers "maximised" even while the window is minimised, when showCmd can only say
    // minimised.
    w.flags = maximised ? apWPF_RESTORETOMAXIMIZED : 0;
    w.showCmd = minimised ? apSW_SHOWMINIMIZED : (maximised ? apSW_SHOWMAXIMIZED : apSW_SHOWNORMAL);
    w.minX = w.minY = w.maxX = w.maxY = -1;
    w.normal = normal;
    return w;
}

apRect FitOntoScreens(const apRect& rect, const std::vector<apRect>& screens, const apRect& primary) {
    for (const apRect& s : screens)
        if (Meets(rect, s)) return rect;
    // With a primary screen of 1920 by 1080, a stray window of 2500 by 900 becomes 1920 by 900 at
    // that screen's top left corner.
    const int w = std::min(rect.Width(), primary.Width());
    const int h = std::min(rect.Height(), primary.Height());
    return {primary.left, primary.top, primary.left + w, primary.top + h};
}
