#pragma once
// The program's own version numbers and build date, fixed when the program is
// built. They sit this low because the document writes them into every file it
// saves (and compares a file's version with them on reading), while the About
// box and the profile folder names above use them too.
//
//     utFormatC("%d.%03d %s", GetVersionMajor(), GetVersionMinor(), GetVersionSuffix().c_str());
//
// Any thread.
#include <string>

int GetVersionMajor();           // 6
int GetVersionMinor();           // 503, shown with three digits
std::string GetVersionSuffix();  // " " (the build suffix)
const char* GetBuildDate();      // "Nov 14 2011", the compiler's date form
