/*
 * Checks the raw bytes of an ASCII DXF drawing and rewrites them as normalised text for the
 * parser. Once DWG, binary and oversized input is turned away, a scanner reads pairs of lines, a
 * group code and its value, and gathers them into records that begin at code 0. A record waits in
 * a buffer until the next one starts, so a fault in its last group can still drop it whole. A
 * strict scan fails on a fault; a recovery scan drops the record, notes an issue and adds missing
 * section and file ends. A scanner serves one run, since its result is moved out.
 */
#include "odaDxfPrescan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>

#include "rsCountText.h"
#include "tpEncoding.h"

const char* const kOdaDwgRefusedText =
    "DWG drawings cannot be read. Save the drawing as DXF and import that.";
const char* const kOdaBinaryDxfRefusedText =
    "Binary DXF files cannot be read. Save the drawing as ASCII DXF.";

namespace {

// The length is given because the marker ends in a NUL: 18 characters plus CR, LF, 0x1A and NUL
// make 22, and a view built from the pointer alone would stop at 21.
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

enum class ValueKind { Text, Real, Int16, Int32, Int64 };

ValueKind KindOfCode(int code) {
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return ValueKind::Real;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
        return ValueKind::Int16;
    if (in(90, 99) || in(290, 299) || in(420, 429) || in(440, 459) || code == 1071) return ValueKind::Int32;
    if (in(160, 169)) return ValueKind::Int64;
    return ValueKind::Text;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// from_chars takes no leading plus, so it is removed first. The whole view must be used up: "12a"
// and an empty view fail, as does a number beyond 64 bits.
bool ParseInteger(std::string_view s, std::int64_t& value) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool ParseReal(std::string_view s, double& value, bool bounded) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(value) &&
           (!bounded || std::fabs(value) <= odaDxfLimits::kMaxReal);
}

// True when the announced count of repeated groups is a count for this kind.
bool IsCountCode(std::string_view kind, int code) {
    if (kind == "LWPOLYLINE") return code == 90;
    if (kind == "SPLINE") return code >= 72 && code <= 74;
    if (kind == "LEADER") return code == 76;
    if (kind == "HATCH") return code >= 91 && code <= 93;
    return false;
}

// Three bytes are enough, as the four hex digits of an escape reach no higher than 0xFFFF. The
// degree sign 0xB0 gives 0xC0 | 2 and 0x80 | 0x30, the bytes C2 B0.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// "\U+XXXX" (four hex digits) becomes the character; surrogates and malformed
// escapes stay as written.
std::string DecodeUnicodeEscapes(std::string_view s) {
    if (s.find("\\U+") == std::string_view::npos && s.find("\\u+") == std::string_view::npos) return std::string(s);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The escape is seven bytes long, so its last digit sits at i + 6 and must lie inside the
        // view. After a hit i moves on by 6 and the loop adds the seventh.
        if (s[i] == '\\' && i + 6 < s.size() && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
            std::uint32_t cp = 0;
            auto [end, ec] = std::from_chars(s.data() + i + 3, s.data() + i + 7, cp, 16);
            if (ec == std::errc() && end == s.data() + i + 7 && (cp < 0xD800 || cp > 0xDFFF)) {
                AppendUtf8(out, cp);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Cuts at the last character boundary at or before max bytes.
void CutUtf8(std::string& s, std::size_t max) {
    if (s.size() <= max) return;
    // s[n] is the first byte to go; while it continues a character, the cut moves back towards the
    // lead byte. With max 5 and "abcd" followed by C3 A9, n goes from 5 to 4 and "abcd" is left.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

class Scanner {
public:
    Scanner(std::string_view bytes, bool recover) : bytes_(bytes), recover_(recover) {
        // Counting the lines first lets CheckValue hold an announced count against what the file
        // can still contain.
        linesLeft_ = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (!bytes.empty() && bytes.back() != '\n') ++linesLeft_;
    }

    odaDxfScanResult Run();

private:
    bool NextLine(std::string_view& line);
    bool Fail(const std::string& message);
    // A rule broken inside the current record.
    bool RecordFault(const std::string& value, const std::string& what);
    void StartRecord(std::string_view kind);
    void FlushRecord();
    void CheckAnnouncedCounts();
    bool CheckValue(int code, std::string_view value, std::string& out);
    void Finish();

    std::string_view bytes_;
    bool recover_;
    std::size_t pos_ = 0;
    std::size_t lineNo_ = 0;
    std::size_t linesLeft_ = 0;
    odaDxfScanResult result_;
    bool failed_ = false;

    std::string recordKind_;
    std::string recordHandle_;
    bool recordPaperSpace_ = false;
    std::string record_;
    bool recordDropped_ = false;
    bool inSection_ = false;
    bool sawEof_ = false;
    // Header variables and layouts hold sentinels such as 1e+20 for empty extents:
    // only geometry is bounded, elsewhere finite is enough.
    bool geometrySection_ = false;
    // Counts the current record announces, by count code, and below them how many groups 10, 11
    // and 40 it held; both are emptied at each flush.
    std::map<int, std::int64_t> announced_;
    std::map<int, std::int64_t> seen_;
    std::string layerName_;
    std::int64_t layerTrueColour_ = -1;
    bool nextIsSectionName_ = false;
    std::string lastVariable_;
};

bool Scanner::NextLine(std::string_view& line) {
    if (pos_ >= bytes_.size()) return false;
    std::size_t end = bytes_.find('\n', pos_);
    if (end == std::string_view::npos) end = bytes_.size();
    line = bytes_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++lineNo_;
    if (linesLeft_ > 0) --linesLeft_;
    return true;
}

// Returns false so that a check can end with `return Fail(...)`. The number is that of the last
// line read, so a wrong count, found when its record is flushed, names the line with the next
// record's kind. A later call replaces the message.
bool Scanner::Fail(const std::string& message) {
    result_.status = odaDxfScanStatus::Invalid;
    result_.message = "line " + std::to_string(lineNo_) + ": " + message;
    failed_ = true;
    return false;
}

// True means carry on, the answer in recovery; a strict scan gets false from Fail. Further faults
// of a dropped record add no issue of their own. The handle is part of the name if its group came
// before the fault.
bool Scanner::RecordFault(const std::string& value, const std::string& what) {
    if (!recover_) return Fail(what + " (" + recordKind_ + ")");
    if (!recordDropped_) {
        odaDxfScanIssue issue;
        issue.error = true;
        issue.name = recordKind_ + (recordHandle_.empty() ? "" : " " + recordHandle_);
        issue.value = value;
        // The rule it broke, whole: the same words the strict read refuses it with.
        issue.validation = what;
        issue.defaultValue = geometrySection_ ? "entity skipped" : "record skipped";
        result_.issues.push_back(std::move(issue));
        recordDropped_ = true;
    }
    return true;
}

// The parser sizes its arrays by the announced counts: a record must hold as
// many of the groups as it announces, and no more (the parser would drop the
// rest unseen, changing the shape).
void Scanner::CheckAnnouncedCounts() {
    // A count that was not given is not checked, and a group that did not occur reads as 0. An
    // LWPOLYLINE announcing 4 under code 90 with three groups 10 fails as "larger".
    auto check = [this](int countCode, int groupCode) {
        const auto declared = announced_.find(countCode);
        if (declared == announced_.end()) return;
        const std::int64_t held = seen_[groupCode];
        if (declared->second != held)
            RecordFault(std::to_string(declared->second),
                        "the count of group " + std::to_string(countCode) + " (" + rsCountText(declared->second) +
                            ") is " + (declared->second > held ? "larger" : "smaller") + " than the " +
                            rsCountText(held) + " groups " + std::to_string(groupCode) + " the record holds");
    };
    if (recordKind_ == "LWPOLYLINE") check(90, 10);
    if (recordKind_ == "LEADER") check(76, 10);
    if (recordKind_ == "SPLINE") {
        check(72, 40);
        check(73, 10);
        check(74, 11);
    }
    announced_.clear();
    seen_.clear();
}

// Entity kinds that reach the import through the parser's callbacks (some to be
// counted there as skipped), and the records around them. The parser reads
// ATTDEF and VIEWPORT records without a callback: they are counted here.
bool IsParsedKind(std::string_view kind) {
    static constexpr std::string_view kParsed[] = {
        "LINE", "ARC", "CIRCLE", "ELLIPSE", "POLYLINE", "VERTEX", "SEQEND", "LWPOLYLINE", "SPLINE", "INSERT",
        "3DFACE", "LEADER", "TEXT", "MTEXT", "ATTRIB", "DIMENSION", "BLOCK", "ENDBLK",
        "SECTION", "ENDSEC", "EOF", "POINT", "XLINE", "RAY", "SOLID", "TRACE", "IMAGE", "ARCALIGNEDTEXT"};
    return std::find(std::begin(kParsed), std::end(kParsed), kind) != std::end(kParsed);
}

void Scanner::FlushRecord() {
    // Must come first: a wrong count can set recordDropped_, which decides below whether the
    // record's text, skip entry and colour are kept.
    CheckAnnouncedCounts();
    // The hatch handler of the parser reads memory it never set: hatches stay here.
    const bool hatch = geometrySection_ && recordKind_ == "HATCH";
    // Lists hatches and entities of kinds the parser gives no callback for. A dropped entity has
    // its issue instead, and paper-space ones are left off the list though their text still goes
    // to the parser.
    if (geometrySection_ && !recordKind_.empty() && !recordDropped_ && !recordPaperSpace_ &&
        (hatch || !IsParsedKind(recordKind_)))
        result_.skipped.push_back({recordKind_, recordHandle_});
    if (!recordDropped_ && !hatch) result_.text += record_;
    if (!recordDropped_ && recordKind_ == "LAYER" && layerTrueColour_ >= 0)
        result_.layerTrueColours.emplace_back(layerName_, static_cast<std::uint32_t>(layerTrueColour_) & 0xFFFFFF);
    layerName_.clear();
    layerTrueColour_ = -1;
    record_.clear();
    recordDropped_ = false;
    recordPaperSpace_ = false;
    recordHandle_.clear();
}

void Scanner::StartRecord(std::string_view kind) {
    // Runs while recordKind_ still names the previous record, since the count checks and the issue
    // text use it.
    FlushRecord();
    recordKind_ = std::string(kind);
    // Lists such a kind once. The record's other groups are not read yet, so a solid in paper
    // space, or one dropped later, is listed as well.
    if (geometrySection_ && (kind == "3DSOLID" || kind == "REGION" || kind == "BODY" || kind == "ACAD_PROXY_ENTITY") &&
        std::find(result_.unreadableKinds.begin(), result_.unreadableKinds.end(), kind) == result_.unreadableKinds.end())
        result_.unreadableKinds.push_back(recordKind_);
    if (kind == "SECTION") {
        if (inSection_) {
            if (!recover_) { Fail("a section starts inside another"); return; }
            result_.issues.push_back({false, "ENDSEC added before line " + std::to_string(lineNo_), {}, {}, {}});
            result_.text += "0\nENDSEC\n";
        }
        inSection_ = true;
        nextIsSectionName_ = true;
    } else if (kind == "ENDSEC") {
        if (!inSection_) {
            if (!recover_) { Fail("ENDSEC without a section"); return; }
            recordDropped_ = true;
        }
        inSection_ = false;
    } else if (kind == "EOF") {
        if (inSection_) {
            if (!recover_) { Fail("EOF inside a section"); return; }
            result_.issues.push_back({false, "ENDSEC missing", {}, {}, {}});
            result_.text += "0\nENDSEC\n";
            inSection_ = false;
        }
        sawEof_ = true;
    }
}

// Writes to `out` the value as the parser will see it: text as UTF-8 cut to its size limit,
// numbers trimmed. False ends the scan and comes back only from a strict one.
bool Scanner::CheckValue(int code, std::string_view value, std::string& out) {
    using namespace odaDxfLimits;
    const ValueKind kind = KindOfCode(code);
    if (kind == ValueKind::Text) {
        std::string text;
        // Many writers put UTF-8 into files whose header still says ANSI_1252, so
        // whatever the version, a value that is valid UTF-8 is read so: a
        // Windows-1252 text with high bytes rarely is (its single high bytes are
        // no valid sequence), and one that is has been mangled the other way
        // already. Plain ASCII reads the same either way.
        if (tp::enc::IsValidUtf8(value)) text = std::string(value);
        else text = tp::enc::AnsiToUtf8(value);
        out = DecodeUnicodeEscapes(text);
        CutUtf8(out, kMaxParserValueBytes);
        return true;
    }
    std::string_view v = Trim(value);
    // Kept even when the value is refused: a dropped record still reads its later groups.
    out = std::string(v);
    if (kind == ValueKind::Real) {
        double d = 0.0;
        if (!ParseReal(v, d, geometrySection_))
            return RecordFault(std::string(v), "group " + std::to_string(code) + " is no finite number");
        return true;
    }
    std::int64_t n = 0;
    // A table's group 70 is the most entries it holds, a hint nothing here reads:
    // writers of drawings of more than 32,767 layers or blocks give the true count.
    const bool tableSize = recordKind_ == "TABLE" && code == 70;
    // The lower bound, -limit - 1, is -32768 for 16 bits and does not overflow for Int64, where it
    // is INT64_MIN. A table's group 70 falls through to the 32-bit limit.
    const std::int64_t limit = kind == ValueKind::Int16 && !tableSize ? 32767
                               : kind == ValueKind::Int64          ? INT64_MAX
                                                                   : 2147483647;
    if (!ParseInteger(v, n) || n > limit || n < -limit - 1)
        return RecordFault(std::string(v), "group " + std::to_string(code) + " is no integer in range");
    // A repeated group takes two lines, so with 100 lines left a count of 51 cannot be met.
    // Refusing it here keeps a huge count from the parser, which sizes arrays by it.
    if (IsCountCode(recordKind_, code) && (n < 0 || static_cast<std::uint64_t>(n) > linesLeft_ / 2))
        return RecordFault(std::string(v), "the count of group " + std::to_string(code) + " does not fit the file");
    if (IsCountCode(recordKind_, code)) announced_[code] = n;
    if (recordKind_ == "SPLINE" && code == 71 && (n < 1 || n > kMaxSplineDegree))
        return RecordFault(std::string(v), "the spline degree is not 1 to 10");
    return true;
}

void Scanner::Finish() {
    // Puts the last record out before the closing lines, so these land after it. After a normal
    // end that record is EOF itself, which no later StartRecord would flush.
    FlushRecord();
    if (!sawEof_) {
        if (inSection_) result_.issues.push_back({false, "ENDSEC missing", {}, {}, {}});
        if (inSection_) result_.text += "0\nENDSEC\n";
        result_.issues.push_back({false, "EOF missing", {}, {}, {}});
        result_.text += "0\nEOF\n";
    }
}

odaDxfScanResult Scanner::Run() {
    std::string_view codeLine;
    std::string value;
    while (!sawEof_ && NextLine(codeLine)) {
        std::string_view valueLine;
        std::int64_t code = -1;
        const bool longLine = codeLine.size() > odaDxfLimits::kMaxLineBytes;
        const bool badCode = !ParseInteger(Trim(codeLine), code) || code < 0 || code > odaDxfLimits::kMaxGroupCode;
        // The value line is read inside this test, and just when the code line passed; otherwise
        // valueLine stays empty and longValue is false.
        const bool noValue = !longLine && !badCode && !NextLine(valueLine);
        const bool longValue = valueLine.size() > odaDxfLimits::kMaxLineBytes;
        if (longLine || badCode || noValue || longValue) {
            const char* what = longLine || longValue ? "the line is longer than 2049 bytes"
                               : badCode            ? "no group code from 0 to 1071"
                                                    : "a group code without a value line";
            if (!recover_) { Fail(what); break; }
            // Once a pair is broken, codes and values can no longer be told apart, so even
            // recovery stops here: it drops the record being read, keeps what was flushed before
            // and lets Finish close the file.
            RecordFault(std::string(Trim(codeLine.substr(0, 40))), what);
            result_.issues.push_back({false, "The file ends early at line " + std::to_string(lineNo_), {}, {}, {}});
            break;
        }
        const int c = static_cast<int>(code);
        if (c == 0) {
            // Starting the record before the pair is appended below puts the 0 line at the head of
            // the new record. StartRecord returns nothing, so a strict refusal shows in failed_.
            StartRecord(Trim(valueLine));
            if (failed_) break;
        }
        if (!CheckValue(c, valueLine, value)) break;
        // The flag is read before the next line clears it: the first group 2 after SECTION names
        // the section, later ones are ordinary names.
        if (c == 2 && nextIsSectionName_) geometrySection_ = value == "ENTITIES" || value == "BLOCKS";
        if (c == 2) nextIsSectionName_ = false;
        if (c == 10 || c == 11 || c == 40) ++seen_[c];
        if (c == 5 || c == 105) recordHandle_ = value;
        if (c == 67 && geometrySection_) recordPaperSpace_ = Trim(value) == "1";
        if (recordKind_ == "LAYER" && c == 2) layerName_ = value;
        if (recordKind_ == "LAYER" && c == 420 && !recordDropped_) ParseInteger(value, layerTrueColour_);
        // The parser drops a polyface mesh's face records (flag 128 without 64);
        // with 64 added they reach the import, which tells them by their
        // vertex numbers (71-74), groups a position never has.
        if (recordKind_ == "VERTEX" && c == 70 && !recordDropped_) {
            std::int64_t flags = 0;
            // Flags of 128 become 192; a value that already has 64 set stays as it is.
            if (ParseInteger(value, flags) && (flags & 128) && !(flags & 64)) value = std::to_string(flags | 64);
        }
        if (c == 9) lastVariable_ = value;
        if (c == 1 && lastVariable_ == "$ACADVER" && result_.version.empty()) {
            result_.version = std::string(Trim(value));
        }
        // Written afresh, so the code's padding and the CR are gone: "  8" with CR LF becomes "8"
        // with LF. Groups of a dropped record are gathered too, and FlushRecord discards them.
        record_ += std::to_string(c);
        record_ += '\n';
        record_ += value;
        record_ += '\n';
    }
    // result_ is a member, so returning it without the move would copy the whole text.
    if (failed_) return std::move(result_);
    if (!sawEof_ && !recover_) {
        Fail(inSection_ ? "the file ends inside a section" : "the file has no EOF");
        return std::move(result_);
    }
    Finish();
    if (failed_) return std::move(result_);
    result_.status = odaDxfScanStatus::Ok;
    return std::move(result_);
}

bool EndsWithDwg(std::string_view path) {
    if (path.size() < 4) return false;
    std::string tail(path.substr(path.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(), [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    return tail == ".dwg";
}

}  // namespace

// A name ending in .dwg is enough for a refusal, whatever the bytes hold. On input shorter than a
// marker substr gives a shorter view, which does not match. The size refusal sets the message and
// leaves the status at its default.
odaDxfScanResult odaPrescanDxf(std::string_view bytes, std::string_view path, bool recover) {
    odaDxfScanResult refused;
    if (EndsWithDwg(path) || bytes.substr(0, 3) == "AC1") {
        refused.status = odaDxfScanStatus::Dwg;
        refused.message = kOdaDwgRefusedText;
        return refused;
    }
    if (bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
        refused.status = odaDxfScanStatus::BinaryDxf;
        refused.message = kOdaBinaryDxfRefusedText;
        return refused;
    }
    if (bytes.size() > odaDxfLimits::kMaxFileBytes) {
        refused.message = "The file is larger than 1 GiB.";
        return refused;
    }
    Scanner scanner(bytes, recover);
    return scanner.Run();
}
