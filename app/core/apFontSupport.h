#pragma once
// What start-up and exit ask of the PostScript import's font set-up. The
// converter (Ghostscript under pstoedit) draws text with the URW base-35 faces
// of the system's font packages, so there is no font folder of the program's own
// to fill and no console window to open: the percentage asks the system's font
// configuration, installing converts nothing, and the console calls have nothing
// to do. They stay calls so that start-up keeps its steps.
// Any thread.

// Share (0..100, rounded) of the 13 standard PostScript faces (Courier,
// Helvetica and Times in four styles, Symbol) that fontconfig cannot match to
// the face or its URW equivalent (psFonts.h).
int GetMissingPostScriptFontPercent();
// Installs the converter's fonts: nothing to convert (the faces come with the
// system's packages).
void InstallPostScriptFonts();
// Whether the PostScript import opened a console window (never here), and its
// release at exit (nothing to do).
bool PostScriptConsoleAllocated();
void FreePostScriptConsole();
