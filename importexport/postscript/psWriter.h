#pragma once
// A contour group as an Encapsulated PostScript file or an Adobe Illustrator 3
// file: every contour one stroked path of lines and cubic curves, in points.
//
//     if (!WriteEps(group, "/home/u/logo.eps", inMM)) ...      // nothing written
//
// Coordinates are the group's in millimetres (inMM) or inches, times 72/25.4 or
// 72; "%f" in paths, "%.8f" in the bounding box, always with a '.' whatever the
// locale, lines ended by "\r\n". Arcs go out as cubic curves of at most 90
// degrees each (a half circle as one cubic is 1.8 % of its radius off; a
// quarter, 0.03 %). The Illustrator file names four procsets that it does not
// carry; the program's PSInclude folder has minimal versions for the import.
//
// Failure: false for an empty path, a group with no contour or no valid box, an
// arc that gives no curve, or a file that cannot be written. The file goes
// through a temporary beside it and a rename, so a failed export leaves the
// old file (or none) in place. The header's date is the local date in English
// (from the clock seam below). Any thread.
#include <ctime>
#include <string>

class vdContourGroup;

bool WriteEps(const vdContourGroup& group, const std::string& path, bool inMM);
bool WriteAi3(const vdContourGroup& group, const std::string& path, bool inMM);
inline bool WriteAi(const vdContourGroup& group, const std::string& path, bool inMM) {
    return WriteAi3(group, path, inMM);
}

// The clock of the headers' dates (tests fix it); null restores the system's.
void SetPostScriptExportClock(std::time_t (*now)());
// "%A, %B %d, %Y" of the local time t, in English.
std::string PostScriptExportDate(std::time_t t);
