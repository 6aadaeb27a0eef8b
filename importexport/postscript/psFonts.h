#pragma once
// The thirteen standard PostScript faces the converter's text needs, as the
// system's font configuration offers them (Ghostscript draws text with the URW
// base-35 faces, which fontconfig also knows by the standard names).
//
//     double missing = MissingPostScriptFontPercent(fnFontSet::System());
//
// A face counts as present when fontconfig matches its family, weight and slant
// to a face of that family or of its URW equivalent without synthesising bold
// or slant; anything else (a fallback face) counts as missing. Nothing is ever
// converted or installed: the faces come with the system's packages.
// Any thread (the font set locks itself).
class fnFontSet;

// 0 to 100: the share of the thirteen faces that cannot be matched.
double MissingPostScriptFontPercent(const fnFontSet& fonts);
