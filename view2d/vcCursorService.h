#pragma once
// The design view's cursors: resource ids as the tools ask for them
// (vcViewShell::SetCursor) turned into QCursors.
//
//     canvas->setCursor(vcCursorForId(vcTrimCursor::kTrim));
//
// The system ids (0 and the IDC_ range 32512-32651: arrow, cross, the sizing
// arrows, ...) are Qt's own shapes. Every other id is data/cursors/<id>.svg drawn
// at kCursorSize × kCursorSize with its hot spot from data/cursors/hotspots.txt;
// an id without a usable picture shows the cross, as before the artwork existed.
//
// hotspots.txt holds one "id x y" line per cursor ('#' starts a comment); x and y
// are pixels of the 32 × 32 image, clamped into it, so a stray value can never
// put the hot spot off the picture. Lines that do not read as three whole
// numbers are skipped. Cursors are made once and kept (vcResetCursors forgets
// them, for tests). User-interface thread only.
#include <QCursor>

#include <map>
#include <string>

inline constexpr int kCursorSize = 32;

struct vcHotSpot {
    int x = 0;
    int y = 0;
};

// Qt's shape for a system id; false for the project's own ids.
bool vcSystemCursorShape(int resourceId, Qt::CursorShape& shape);

// Parses hotspots.txt text; values come back clamped into the cursor's image.
std::map<int, vcHotSpot> vcParseHotSpots(const std::string& text);

// The cursor of `resourceId` from `dataFolder` (ending with '/'), not cached.
QCursor vcMakeCursor(const std::string& dataFolder, int resourceId);

// The cursor of `resourceId` from the program's data folder, cached.
QCursor vcCursorForId(int resourceId);
void vcResetCursors();
