#pragma once
// The pre-scan: every byte of a DXF drawing is checked here before the parser
// sees it, since the parser trusts its input (an unparsable number is read as
// an uninitialised value, a vertex count sizes an allocation, an over-long line
// stops it silently).
//
//     odaDxfScanResult scan = odaPrescanDxf(bytes, path, /*recover=*/false);
//     if (scan.status != odaDxfScanStatus::Ok) fail(scan.message);
//     parse(scan.text);     // normalised "code\nvalue\n" pairs, UTF-8 text
//
// Rules: the file is at most 1 GiB; lines at most 2049 bytes; group codes are
// integers 0 to 1071, each with a value line; numbers parse completely in the
// "C" form, are finite and within +-1e15 (integers within 32 bits); counts that
// announce repeated groups (LWPOLYLINE 90, SPLINE 72-74, LEADER 76, HATCH
// 91-93) are no larger than the pairs left in the file, and the LWPOLYLINE,
// SPLINE and LEADER counts no larger than the groups their record holds; a
// spline's degree is 1 to 10; sections are closed and the file ends with EOF.
//
// Entities the import does not read are counted in `skipped` with their kind
// and handle (paper space aside): HATCH records are taken out of the text, since
// the parser's hatch handler reads memory it never set, and kinds the parser
// does not know pass through unread.
//
// A polyface mesh's face records get flag 64 as well, since the parser drops
// them otherwise (the import tells them by their vertex numbers).
//
// Text values become UTF-8: from AC1021 on the file is UTF-8 already (invalid
// bytes are taken as Windows-1252), older files are Windows-1252; "\U+XXXX"
// escapes are decoded. Values longer than the parser's line (1000 bytes) are cut
// at a character boundary.
//
// Strict (recover false): the first broken rule fails the scan, naming the line.
// Recovery: a record (from its 0 group to the next) that breaks a rule is
// dropped and reported as an error; a broken line structure ends the file
// there; a missing ENDSEC or EOF is added and reported as a note.
//
// DWG drawings and binary DXF are recognised and refused with their own status.
// Pure function; any thread.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

enum class odaDxfScanStatus { Ok = 0, Dwg = 1, BinaryDxf = 2, Invalid = 3 };

// One entry of the audit report: an error (a dropped record) fills all four
// texts, a note only the name.
struct odaDxfScanIssue {
    bool error = false;
    std::string name;
    std::string value;
    std::string validation;
    std::string defaultValue;
};

struct odaDxfScanResult {
    odaDxfScanStatus status = odaDxfScanStatus::Invalid;
    std::string message;          // why the scan failed (Invalid)
    std::string version;          // $ACADVER, e.g. "AC1015"; empty when absent
    std::string text;             // the checked pairs for the parser
    std::vector<odaDxfScanIssue> issues;
    // Layers whose record holds a true colour (420, 0xRRGGBB): the parser drops it.
    std::vector<std::pair<std::string, std::uint32_t>> layerTrueColours;
    // Kinds of solid-model (ACIS) and proxy entities in the drawing, each once:
    // they carry no outline that can be read.
    std::vector<std::string> unreadableKinds;
    struct Skipped {
        std::string kind;
        std::string handle;   // may be empty
    };
    std::vector<Skipped> skipped;
};

namespace odaDxfLimits {
// 1 GiB: the whole file is held in memory for the scan.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
constexpr std::size_t kMaxLineBytes = 2049;
// The parser reads a line into 1024 bytes; a longer value would stop it.
constexpr std::size_t kMaxParserValueBytes = 1000;
constexpr int kMaxGroupCode = 1071;
// Coordinates beyond this are no drawing a router can cut, and squares of them
// stay finite.
constexpr double kMaxReal = 1e15;
constexpr int kMaxSplineDegree = 10;
}  // namespace odaDxfLimits

// The message texts of the two refused kinds.
extern const char* const kOdaDwgRefusedText;
extern const char* const kOdaBinaryDxfRefusedText;

odaDxfScanResult odaPrescanDxf(std::string_view bytes, std::string_view path, bool recover);
