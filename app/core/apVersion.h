#pragma once
// The program's version record and what is built from it: the version text of the
// About box, its credits, the new document's title and the document file type's
// registration with the desktop.
//
// 6.503 names the profile "...V6", the data folder "V6.5" and the docking-layout
// section "AppPaneLayoutV6.5". User-interface thread only.
#include <string>

#include "utVersion.h"  // the numbers and build date themselves

int GetAboutDialogId();          // 100

// "6.503   (Build 868.473.62)", with " (Software OpenGL)" or " (OS OpenGL)" when
// a 3D view exists.
std::string FormatAboutVersionText(bool has3dView, bool softwareRendering);
// The year of the build date.
int GetBuildYear();

// The contributors in an order drawn from `seed` (each name once, each followed by
// tabs and "\r\n"), then "\r\nThanks All!", then with `withTeam` the second list.
std::string FormatAboutCredits(unsigned seed, bool withTeam);

// String 635: the title of a new document.
std::string GetNewDocumentTitle();

// Registers the program's file types with the desktop, and the thumbnailer beside
// the program when there is one, writing only the files that differ from what is
// there. False when a file could not be written.
bool RegisterDocumentFileType();
// Removes that registration. False when a file could not be removed.
bool UnregisterDocumentFileTypes();
