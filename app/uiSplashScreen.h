#pragma once
// The picture shown while the program starts: a frameless, top-most window on
// the user-interface thread, up from start-up's decision until start-up ends or
// the first message box comes (a box behind it would wait for an answer nobody
// can see).
//
//     bool installFonts = false;
//     const bool up = CreateSplashScreen(GetProgramFolder(), installFonts);
//     ...                               // load resources; boxes close it first
//     HideSplashScreen();               // end of start-up
//
// The picture is 260 (263 while fonts are installed) from data/images; a plain
// picture with the product name stands in when neither file is there. It ignores
// close requests and mouse clicks: only HideSplashScreen (or the first message
// box) closes it. When it goes the main window repaints and takes the focus.
//
// HideSplashScreen is util's service: it asks the installed shell, and
// uiQtAppShell (the application's) closes the window; install the shell before
// the splash comes up. Its message boxes close the splash too, before they show.
//
// Threads: CreateSplashScreen, StartSplash and CloseSplash on the user-interface
// thread only (elsewhere they refuse; CreateSplashScreen then says "Failed to
// create splash screen"). HideSplashScreen may come from any thread: off the
// user-interface thread the close is queued there. IsSplashVisible from any thread.
#include "utAppShell.h"

#include <QPointer>

#include <string>

class QSplashScreen;
class QWidget;

// Start-up's splash: decides with ReadSplashInputs/DecideSplashScreen (app/core/apSplash.h) and shows it.
// Answers whether it is up; installFonts is set in every case.
bool CreateSplashScreen(const std::string& programFolder, bool& installFonts);
void HideSplashScreen();   // closes it when up; message boxes call it first
bool IsSplashVisible();

// The running splash window, null when none. The application keeps one, which
// CreateSplashScreen fills and HideSplashScreen empties.
struct uiSplashHolder {
    QPointer<QSplashScreen> window;
};
uiSplashHolder& uiApplicationSplash();

// Shows the picture in a new splash window kept in `holder`; false when none can
// be made (no widget application, not on its thread, one already up).
bool StartSplash(uiSplashHolder& holder, int pictureId);
// Closes the holder's window and gives the focus to `focus`, else to the main
// window; false when the holder holds none.
bool CloseSplash(uiSplashHolder& holder, QWidget* focus);

// What uiQtAppShell::HideSplashScreen does: closes the application's splash
// when it is up (queued to the user-interface thread from any other).
void uiCloseApplicationSplash();
