/*
 * Turns a set of texture values into ten labelled lines of text and back. The writer prints the
 * lines in a fixed order and the reader expects that same order, so a line added to one must be
 * added to the other. The small helpers answer false or null for a bad line, and ReadTextureFile
 * turns that into a result code. It collects the numbers in a local record and copies it out only
 * after the last check. TextureReadMessage maps the code to the text a user sees.
 */
#include "uiTextureFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include "mcRecordLimits.h"
#include "rsStringTable.h"
#include "tpCLocale.h"
#include "utFormat.h"

namespace {

constexpr const char* kMagic = "Corvane Vector Texture Definition";
// Has to match kMagic: 7 + 6 + 7 + 10 letters and 3 spaces.
constexpr std::size_t kMagicLength = 33;
constexpr unsigned kIncompleteMessage = 337;

// One line of at most the limit, without its end; false at the end of the
// stream or for a longer line.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // A stream opened in binary mode keeps the carriage return of a Windows line end; it goes
    // before the length test, so it does not count towards the limit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() <= kTextureLineLimit;
}

// The text after "label" and white space, as scanf's "label %..." reads it.
const char* AfterLabel(const std::string& line, const char* label) {
    const std::size_t n = std::strlen(label);
    // A line shorter than the label compares unequal, so the pointer below stays inside the text.
    // The result points into the line's own buffer and is stale once the line is read into again.
    if (line.compare(0, n, label) != 0) return nullptr;
    const char* p = line.c_str() + n;
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Moves p past the number and sets value on success only; on failure both keep what they had.
bool ParseInt(const char*& p, int& value) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // Where long has 32 bits an overflow shows only as ERANGE; where it has 64 bits, 3000000000
    // parses and the INT_MAX test refuses it.
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    p = end;
    return true;
}

// A number as "%lf" reads it; nan and inf read too (the caller refuses them).
bool ParseDouble(const char*& p, double& value) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    // strtod follows the current locale's decimal point, so the caller must hold the "C" locale.
    // An overflow such as 1e999 comes back as infinity, not as a failure here.
    const double v = std::strtod(p, &end);
    if (end == p) return false;
    value = v;
    p = end;
    return true;
}

bool UsableSlider(int v) { return v >= 0 && v <= 100; }

// "Name: value slider" with a usable value (a length or a plain number).
bool ReadValueLine(std::istream& in, const char* label, bool isLength, double& value, int& slider) {
    std::string line;
    if (!ReadLine(in, line)) return false;
    const char* p = AfterLabel(line, label);
    // The double parser leaves p behind the number and the integer parser goes on from there: "
    // 10.00000 50" gives 10 and 50. Text after the integer is ignored.
    if (!p || !ParseDouble(p, value) || !ParseInt(p, slider)) return false;
    return isLength ? IsRecordLength(value, true) : IsRecordNumber(value);
}

}  // namespace

// The angle has no slider but still gets a 0, because the reader wants an integer on each value
// line.
bool WriteTextureFile(std::ostream& out, const uiTextureFileValues& v) {
    out << kMagic << "\n"
        << utFormatC("Version: %d\n", kTextureFileVersion) << utFormatC("Type: %d\n", v.type)
        << utFormatC("Units: %d\n", v.units) << utFormatC("ToolRadius: %4.5f\n", v.toolRadius)
        << utFormatC("Length: %4.5f %d\n", v.length, v.lengthSlider)
        << utFormatC("Depth: %4.5f %d\n", v.depth, v.depthSlider)
        << utFormatC("Stepover: %4.5f %d\n", v.stepover, v.stepoverSlider)
        << utFormatC("Overlap: %4.5f %d\n", v.overlap, v.overlapSlider)
        << utFormatC("Angle: %4.5f %d\n", v.angle, 0);
    // Brings a write error still held in the buffer into the stream state before that is tested.
    out.flush();
    return static_cast<bool>(out);
}

uiTextureReadResult ReadTextureFile(std::istream& in, uiTextureFileValues& values) {
    // Needed through the last number: with a decimal comma "10.00000" would stop at the point and
    // the slider parse would then fail.
    const tpCLocaleScope cLocale;
    std::string line;
    if (!ReadLine(in, line)) return uiTextureReadResult::Incomplete;
    if (line.compare(0, kMagicLength, kMagic) != 0) return uiTextureReadResult::NotTexture;

    if (!ReadLine(in, line)) return uiTextureReadResult::Incomplete;
    int version = 1;  // a version that is no number counts as the first
    // A second line without the label also leaves version 1 and is used up all the same.
    if (const char* p = AfterLabel(line, "Version:")) {
        if (!ParseInt(p, version)) version = 1;
    }
    if (version != kTextureFileVersion) return uiTextureReadResult::BadVersion;

    uiTextureFileValues read;
    // Points into line, so it is fetched anew after each ReadLine.
    const char* p = nullptr;
    if (!ReadLine(in, line) || !(p = AfterLabel(line, "Type:")) || !ParseInt(p, read.type))
        return uiTextureReadResult::Incomplete;
    if (!ReadLine(in, line) || !(p = AfterLabel(line, "Units:")) || !ParseInt(p, read.units))
        return uiTextureReadResult::Incomplete;
    if (read.units != 1 && read.units != 2) return uiTextureReadResult::BadUnits;
    if (!ReadLine(in, line) || !(p = AfterLabel(line, "ToolRadius:")) || !ParseDouble(p, read.toolRadius))
        return uiTextureReadResult::Incomplete;
    // "%lf" reads nan and inf: no radius either, like one of 0 or less.
    if (!(read.toolRadius > 0.0) || !IsRecordLength(read.toolRadius, true)) return uiTextureReadResult::BadRadius;

    // The integer after the angle must be there, but its value is not checked.
    int angleFlag = 0;
    if (!ReadValueLine(in, "Length:", true, read.length, read.lengthSlider) ||
        !ReadValueLine(in, "Depth:", true, read.depth, read.depthSlider) ||
        !ReadValueLine(in, "Stepover:", true, read.stepover, read.stepoverSlider) ||
        !ReadValueLine(in, "Overlap:", false, read.overlap, read.overlapSlider) ||
        !ReadValueLine(in, "Angle:", false, read.angle, angleFlag))
        return uiTextureReadResult::Incomplete;
    if (!UsableSlider(read.lengthSlider) || !UsableSlider(read.depthSlider) || !UsableSlider(read.stepoverSlider) ||
        !UsableSlider(read.overlapSlider))
        return uiTextureReadResult::Incomplete;
    values = read;
    return uiTextureReadResult::Read;
}

std::string TextureReadMessage(uiTextureReadResult result) {
    switch (result) {
    case uiTextureReadResult::Read: return {};
    case uiTextureReadResult::NotTexture: return "Not a Corvane texture file!";
    case uiTextureReadResult::BadVersion: return "unsupported Corvane texture file version!";
    case uiTextureReadResult::BadUnits: return "Invalid units specified in file";
    case uiTextureReadResult::BadRadius: return "Invalid radius in file";
    // Leaves the switch so that this result takes its text from the string table.
    case uiTextureReadResult::Incomplete: break;
    }
    return rsGetString(kIncompleteMessage);
}
