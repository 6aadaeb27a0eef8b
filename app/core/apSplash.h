#pragma once
// Whether start-up shows its splash picture, and which one. Plain rules, so that
// the window code only shows what they decide.
#include <string>

struct apSplashInputs {
    int skipFontInit = 0;           // "Settings"/"SkipFontInit"
    int missingFontPercent = 0;     // share of the converter's standard fonts missing
    int showSplashSetting = 1;      // "Settings"/"ShowSplashScreen"
    bool optionShowSplash = true;   // the option "WindowShowSplashScreen"
    bool noSplashFile = false;      // "NoSplash.txt" beside the program
    bool shiftAndCtrlHeld = false;  // both keys held while starting
};

struct apSplashDecision {
    bool show = false;         // the splash is put up
    bool fontInstall = false;  // start-up installs the converter's fonts
    int pictureId = 260;       // 263 while fonts are installed
};

inline constexpr int apSplashPicture = 260;
inline constexpr int apFontInstallPicture = 263;

// The rules: missing fonts (more than half, unless skipped) want the font
// picture whatever the two settings say; otherwise both settings must allow it;
// "NoSplash.txt" and Shift+Ctrl always win. The font flag holds in every case.
apSplashDecision DecideSplashScreen(const apSplashInputs& in);

// The inputs from the profile, the option store and the program folder.
apSplashInputs ReadSplashInputs(const std::string& programFolder, int missingFontPercent, bool shiftAndCtrlHeld);
