#pragma once
// Pictures of the program's data folder: the drawn SVG first, then a PNG.
//
// uiCommandPicture and uiLoadPicture (and the design view's cursors) come here
// for the files under data/:
//
//     QPixmap p = uiLoadDataPicture(rsGetDataFolder(), "icons/32787", 20);  // SVG, else PNG, else null
//
// An SVG is rendered at `size` × `size` logical pixels times the screen's device
// pixel ratio (the pixmap carries that ratio), so it stays sharp at 16, 20, 24 or
// 32 pixels on any screen. A missing, empty or malformed SVG is no error: the
// caller gets the PNG (scaled to `size`) or a null pixmap, and the fault is logged
// once per file (category "tp.pictures"; missing files as info, shown only when
// that level is enabled, the others as warnings) and kept for uiPictureFaults.
//
// Only files inside `dataFolder` are read: a `stem` that climbs out of it ("..",
// an absolute path) or a link pointing outside is refused like a missing file,
// so nothing a document or script names can make the program parse an arbitrary
// SVG. Files are read whole and are capped (kMaxPictureFileBytes).
// User-interface thread only.
#include <QPixmap>

#include <cstddef>
#include <string>
#include <vector>

// An icon is a few kilobytes; a larger file is not ours.
inline constexpr std::size_t kMaxPictureFileBytes = 1u << 20;
// Sizes asked outside this range are clamped into it (logical pixels).
inline constexpr int kMinPictureSize = 1, kMaxPictureSize = 512;

// The SVG `dataFolder` + `stem` + ".svg" rendered at `size`, with a transparent
// background; null (and logged once) when missing, empty, malformed or outside.
QPixmap uiRenderDataSvg(const std::string& dataFolder, const std::string& stem, int size);

// The SVG, or else `stem` + ".png" scaled to `size` (its natural size when `size`
// is 0); null when neither gives a picture.
QPixmap uiLoadDataPicture(const std::string& dataFolder, const std::string& stem, int size);

// The faults logged so far, one line per file ("<path>: <reason>"), and a way for
// tests to forget them (so the same file is logged again).
std::vector<std::string> uiPictureFaults();
void uiResetPictureFaults();
