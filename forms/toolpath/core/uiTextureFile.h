#pragma once
// Vector texture files (".vtexture"): the texture form's settings as ten lines of
// text, so that one texture serves other tools (lengths are scaled by the ratio
// of the tools' radii when read into a form).
//
//     Corvane Vector Texture Definition
//     Version: 1
//     Type: 1
//     Units: 1                      1 millimetres, 2 inches (tested, not used)
//     ToolRadius: 3.00000           the writing form's tool, job units
//     Length: 10.00000 50           value, slider
//     Depth: 4.00000 50
//     Stepover: 3.00000 50
//     Overlap: 0.30000 50           a fraction
//     Angle: 0.00000 0              degrees, the integer unused
//
// Numbers are written and read in the "C" locale whatever the process's. The
// reader takes untrusted text: a line over 999 characters, a missing line or a
// value that is no usable number refuses the file (nothing of it is taken); the
// first line need only start with the 33 characters of the magic.
#include <iosfwd>
#include <string>

struct uiTextureFileValues {
    int type = 1;
    int units = 1;
    double toolRadius = 0.0;
    double length = 0.0, depth = 0.0, stepover = 0.0, overlap = 0.0, angle = 0.0;
    int lengthSlider = 50, depthSlider = 50, stepoverSlider = 50, overlapSlider = 50;
};

enum class uiTextureReadResult : int {
    Read = 0,
    Incomplete = 1,    // a line missing, too long or without its numbers (message 337)
    NotTexture = 2,    // "Not a Corvane texture file!"
    BadVersion = 3,    // "unsupported Corvane texture file version!"
    BadUnits = 4,      // "Invalid units specified in file"
    BadRadius = 5,     // "Invalid radius in file"
};

inline constexpr int kTextureFileVersion = 1;
inline constexpr std::size_t kTextureLineLimit = 999;

// The ten lines; false when the stream failed.
bool WriteTextureFile(std::ostream& out, const uiTextureFileValues& values);
// `values` is changed only when the whole file reads.
uiTextureReadResult ReadTextureFile(std::istream& in, uiTextureFileValues& values);
// The message a failed read shows: string 337 or the literal texts above.
std::string TextureReadMessage(uiTextureReadResult result);
