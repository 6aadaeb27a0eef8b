/*
 * Reports the rounded share of missing PostScript faces; the other set-up calls are deliberate
 * no-ops.
 */
#include "apFontSupport.h"

#include <cmath>

#include "fnFont.h"
#include "psFonts.h"

int GetMissingPostScriptFontPercent() {
    return static_cast<int>(std::lround(MissingPostScriptFontPercent(fnFontSet::System())));
}
void InstallPostScriptFonts() {}
bool PostScriptConsoleAllocated() { return false; }
void FreePostScriptConsole() {}
