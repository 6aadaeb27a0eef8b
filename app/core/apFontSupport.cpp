#include "apFontSupport.h"

int GetMissingPostScriptFontPercent() { return 0; }
void InstallPostScriptFonts() {}
bool PostScriptConsoleAllocated() { return false; }
void FreePostScriptConsole() {}
