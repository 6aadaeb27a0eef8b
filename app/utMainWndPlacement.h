#pragma once
// Keeps the main window's place between runs: restores it from the profile when
// start-up shows the window and writes it back when the window goes.
//
//     CreateMainWindowPlacement(frame, apSW_SHOWNORMAL);   // shows `frame`
//
// The stored text is apWindowPlacement's ten numbers. Text that is missing, short
// or out of range leaves the window at its own size with the requested show
// command; the window never starts minimised (nor hidden); a rectangle that meets
// no current screen moves onto the primary one. The placement is written through
// the installed shell's profile when the window is closed (an accepted close) or
// destroyed, whichever comes first.
// User-interface thread only.
#include "apWindowPlacement.h"

#include <QMainWindow>

#include <string>

// Restores `window`'s placement from the profile (section/entry), shows it according to showCommand
// (apWindowPlacement's show codes), and saves the placement when the window is destroyed.
void CreateMainWindowPlacement(QMainWindow& window, int showCommand,
                               const std::string& section = "Settings", const std::string& entry = "MainWndPos");

// The screens as rectangles: all of them, and the primary one (empty without a
// screen).
std::vector<apRect> uiScreenRects();
apRect uiPrimaryScreenRect();

// Moves the top-level `window` (not shown yet) so that it opens centred on
// `owner`'s frame and inside the owner's screen: the window manager does not
// place a parentless tool window, which would otherwise open at the screen's
// corner. Nothing happens while `owner` is null or hidden.
void uiCentreOnWindow(QWidget& window, const QWidget* owner);

// The placement `window` has now, as it would be stored.
apWindowPlacement uiCurrentPlacement(const QWidget& window);
