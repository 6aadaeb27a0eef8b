/*
 * Gathering and deciding are kept apart: ReadSplashInputs collects profile, option and file state
 * into one struct, and DecideSplashScreen works from that struct alone.
 */
#include "apSplash.h"

#include <filesystem>

#include "apAppDefaults.h"
#include "utAppShell.h"

apSplashDecision DecideSplashScreen(const apSplashInputs& in) {
    apSplashDecision d;
    bool wanted = false;
    // Exactly 50 percent is not enough; the font branch starts at 51.
    if (in.skipFontInit == 0 && in.missingFontPercent > 50) {
        d.fontInstall = true;
        d.pictureId = apFontInstallPicture;
        wanted = true;
    } else {
        wanted = in.showSplashSetting != 0 && in.optionShowSplash;
    }
    // From here on only the showing can be cancelled: 60 percent missing with NoSplash.txt present
    // gives show false, but fontInstall true and picture 263.
    if (in.noSplashFile) wanted = false;
    d.show = wanted && !in.shiftAndCtrlHeld;
    return d;
}

apSplashInputs ReadSplashInputs(const std::string& programFolder, int missingFontPercent, bool shiftAndCtrlHeld) {
    apSplashInputs in;
    in.skipFontInit = GetProfileInt("Settings", "SkipFontInit", 0);
    in.showSplashSetting = GetProfileInt("Settings", "ShowSplashScreen", 1);
    in.optionShowSplash = GetWindowShowSplashScreen();
    std::error_code ec;
    // With the error code passed in, a failed lookup counts as no file instead of throwing.
    in.noSplashFile = !programFolder.empty() && std::filesystem::exists(std::filesystem::path(programFolder) / "NoSplash.txt", ec);
    in.missingFontPercent = missingFontPercent;
    in.shiftAndCtrlHeld = shiftAndCtrlHeld;
    return in;
}
