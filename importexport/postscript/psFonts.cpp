/*
 * Asks the font set for each entry of a fixed table of standard faces and turns the number without
 * a real match into a percentage. A row carries the standard family name and its URW name, and a
 * match under either one counts.
 */
#include "psFonts.h"

#include <string>

#include "fnFont.h"

namespace {

struct StandardFace {
    const char* family;
    const char* urwFamily;  // the metric-compatible face Ghostscript uses
    int weight;
    bool italic;
};

constexpr int kRegular = 400, kBold = 700;

constexpr StandardFace kFaces[] = {
    {"Courier", "Nimbus Mono PS", kRegular, false},   {"Courier", "Nimbus Mono PS", kBold, false},
    {"Courier", "Nimbus Mono PS", kRegular, true},    {"Courier", "Nimbus Mono PS", kBold, true},
    {"Helvetica", "Nimbus Sans", kRegular, false},    {"Helvetica", "Nimbus Sans", kRegular, true},
    {"Helvetica", "Nimbus Sans", kBold, false},       {"Helvetica", "Nimbus Sans", kBold, true},
    {"Times", "Nimbus Roman", kRegular, false},       {"Times", "Nimbus Roman", kBold, false},
    {"Times", "Nimbus Roman", kRegular, true},        {"Times", "Nimbus Roman", kBold, true},
    {"Symbol", "Standard Symbols PS", kRegular, false},
};
constexpr int kFaceCount = static_cast<int>(sizeof kFaces / sizeof kFaces[0]);

// A successful Match is not enough, because it may name a fallback family or a face that has to be
// altered. The off-diagonal matrix terms are tested since a non-zero one slants the glyphs.
bool IsPresent(const fnFontSet& fonts, const StandardFace& face) {
    fnMatch match;
    std::string error;
    if (!fonts.Match(face.family, face.weight, face.italic, match, error)) return false;
    const bool synthetic = match.embolden || match.matrix[1] != 0.0 || match.matrix[2] != 0.0;
    return !synthetic && (match.family == face.family || match.family == face.urwFamily);
}

}  // namespace

double MissingPostScriptFontPercent(const fnFontSet& fonts) {
    int missing = 0;
    for (const StandardFace& face : kFaces)
        if (!IsPresent(fonts, face)) ++missing;
    // Starting with 100.0 keeps the division in floating point: one missing face of 13 gives about
    // 7.69, not 0.
    return 100.0 * missing / kFaceCount;
}
