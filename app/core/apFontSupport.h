#pragma once
// What start-up and exit ask of the PostScript import's font set-up. This build
// has no outside PostScript converter with a font folder of its own (nor a
// console window to open for it), so there is nothing to check, install or free:
// the answers are fixed and the operations do nothing. They stay calls so that
// start-up keeps its steps and a later converter has one place to fill.
// Any thread.

// Share (0..100) of the converter's 13 standard fonts that are missing: always 0.
int GetMissingPostScriptFontPercent();
// Installs the converter's fonts: nothing to do.
void InstallPostScriptFonts();
// Whether the PostScript import opened a console window (never here), and its
// release at exit (nothing to do).
bool PostScriptConsoleAllocated();
void FreePostScriptConsole();
