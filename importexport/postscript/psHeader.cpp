/*
 * Reads the structuring comments at the start of a PostScript file and writes a copy with the
 * procset files it names put in after the first line. The scan fills a psHeaderInfo; its names and
 * line ending then go to CopyWithIncludes, which copies the first line, calls WriteProcsetIncludes
 * and copies the rest. Names are checked during the scan and once more before a file is opened, so
 * the writing functions do not depend on the scan having run.
 */
#include "psHeader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

constexpr unsigned char kDosEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr std::string_view kBoxComment = "%%BoundingBox:";
constexpr std::string_view kProcsetComments[] = {"%%IncludeResource: procset", "%%DocumentProcSets:"};
constexpr std::string_view kAdobePrefix = "Adobe_";
constexpr const char* kProcsetExtension = ".ps_inc";
constexpr std::size_t kCopyBlock = 4096;
// Lines of a procset file are copied in pieces of at most this many bytes.
constexpr std::size_t kIncludeLineBytes = 1023;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view SkipBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Four finite numbers separated by white space, as "%lf %lf %lf %lf" reads them
// (trailing text after the fourth is allowed).
bool ReadFourNumbers(std::string_view s, double (&v)[4]) {
    // std::from_chars skips no white space and takes no leading '+', so both are removed by hand.
    // On failure v may be partly filled, and the caller must not use it.
    for (double& value : v) {
        s = SkipBlanks(s);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (ec != std::errc() || !std::isfinite(value)) return false;
        s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    }
    return true;
}

// One "%%" comment line; false when it names a procset that cannot be a file name.
bool ReadCommentLine(std::string_view line, psHeaderInfo& info) {
    // A box line without four numbers, such as "%%BoundingBox: (atend)", is passed over without an
    // error, so a later line within the scanned bytes can still supply the box.
    if (line.starts_with(kBoxComment)) {
        double v[4];
        if (ReadFourNumbers(line.substr(kBoxComment.size()), v)) {
            info.box.Merge(v[0], v[1]);
            info.box.Merge(v[2], v[3]);
        }
        return true;
    }
    for (std::string_view comment : kProcsetComments) {
        if (!line.starts_with(comment)) continue;
        std::string_view rest = SkipBlanks(line.substr(comment.size()));
        // Just the first word after the comment is the name: "%%IncludeResource: procset Adobe_x
        // 1.0 0" yields "Adobe_x". Versions or further names on the line are ignored, and a name
        // that occurs twice is stored twice.
        std::size_t n = 0;
        while (n < rest.size() && !IsBlank(rest[n]) && !IsLineEnd(rest[n])) ++n;
        if (n == 0) return true;  // nothing named
        std::string name(rest.substr(0, n));
        if (!IsSafeProcsetName(name)) return false;
        info.procsets.push_back(std::move(name));
        return true;
    }
    return true;
}

bool WriteAll(std::FILE* out, const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, out) == size;
}

}  // namespace

// The dot is an accepted character, so "." and ".." need their own test. With '/' excluded, the
// name stays a single path component. The explicit ranges keep the answer independent of the
// locale.
bool IsSafeProcsetName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

psHeaderScan ScanPostScriptHeader(std::span<const char> bytes, psHeaderInfo& info) {
    std::string_view text(bytes.data(), std::min(bytes.size(), kHeaderScanBytes));
    if (text.size() < kHeaderMinimumBytes) return psHeaderScan::Failed;
    // The length check above guarantees the four bytes compared here. After a DOS header the text
    // is taken to start at the first '%', which must lie within the scanned bytes.
    if (std::memcmp(text.data(), kDosEpsMagic, sizeof kDosEpsMagic) == 0) {
        const std::size_t percent = text.find('%');
        if (percent == std::string_view::npos) return psHeaderScan::Failed;
        text.remove_prefix(percent);
    }
    if (!text.starts_with("%!PS-Adobe-3.") && !text.starts_with("%!PS-Adobe-2.")) return psHeaderScan::Failed;
    const std::size_t first = text.find_first_of("\r\n");
    if (first == std::string_view::npos) return psHeaderScan::Failed;
    // The first line's ending is used for the whole file. For "%!PS-Adobe-3.0\r\n" the '\r' is at
    // 14, so the ending is two bytes long and the next line starts at 16. The size test keeps a
    // '\r' in the last scanned byte from reading past the end.
    info.lineEnding = text[first] == '\r' && first + 1 < text.size() && text[first + 1] == '\n' ? "\r\n"
                                                                                                : std::string(1, text[first]);
    std::size_t start = first + info.lineEnding.size();
    for (;;) {
        const std::size_t end = text.find(info.lineEnding, start);
        // A line cut off by the scan limit could hold a shortened number or name that still reads
        // as valid, so it is left out.
        if (end == std::string_view::npos) break;  // the last line is not complete
        const std::string_view line = text.substr(start, end - start);
        if (line.starts_with("%%") && !ReadCommentLine(line, info)) return psHeaderScan::BadName;
        start = end + info.lineEnding.size();
    }
    return psHeaderScan::Read;
}

psHeaderScan ScanPostScriptHeaderFile(const std::string& path, psHeaderInfo& info) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return psHeaderScan::Failed;
    std::string bytes(kHeaderScanBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer puts the stream in a failed state although its bytes arrived.
    // gcount gives the true length, and the resize keeps the zero padding out of the scan.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ScanPostScriptHeader(std::span<const char>(bytes.data(), bytes.size()), info);
}

bool WriteProcsetIncludes(std::FILE* out, const std::vector<std::string>& names, const std::string& lineEnding,
                          const std::string& procsetFolder) {
    // An empty folder would turn the path below into one at the file system root, so it is
    // refused, even when there are no names.
    if (procsetFolder.empty()) return false;
    for (const std::string& name : names) {
        if (!IsSafeProcsetName(name)) return false;
        std::string base = name;
        // "Adobe_x" opens "x.ps_inc", while a name without the prefix is used whole.
        if (std::string_view(base).starts_with(kAdobePrefix)) base.erase(0, kAdobePrefix.size());
        std::ifstream include(procsetFolder + "/" + base + kProcsetExtension, std::ios::binary);
        if (!include) return false;
        std::string line;
        while (std::getline(include, line)) {
            // getline removes only the '\n'. Dropping the '\r' of a CRLF file keeps it from being
            // written in front of the new ending.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // As a reader of at most kIncludeLineBytes a line would give them:
            // a longer line goes out in pieces, each ended like a line.
            std::size_t at = 0;
            // The body runs at least once, so an empty line still gets its ending. A line of 2000
            // bytes goes out as 1023 and 977, and one of 2046 as two full pieces with no empty
            // third.
            do {
                const std::size_t n = std::min(kIncludeLineBytes, line.size() - at);
                if (!WriteAll(out, line.data() + at, n) || !WriteAll(out, lineEnding.data(), lineEnding.size()))
                    return false;
                at += n;
            } while (at < line.size());
        }
    }
    return true;
}

bool CopyWithIncludes(std::FILE* in, std::FILE* out, const std::vector<std::string>& names,
                      const std::string& lineEnding, const std::string& procsetFolder) {
    if (!in || !out) return false;
    char magic[4];
    if (std::fread(magic, 1, sizeof magic, in) != sizeof magic || std::memcmp(magic, "%!PS", 4) != 0) return false;
    if (!WriteAll(out, magic, sizeof magic)) return false;
    // The rest of the first line, with its ending.
    for (int c; (c = std::fgetc(in)) != EOF;) {
        const char ch = static_cast<char>(c);
        if (!WriteAll(out, &ch, 1)) return false;
        if (ch == '\n') break;
        if (ch == '\r') {
            // A lone '\r' also ends the line. The byte after it is read to tell the two cases
            // apart and pushed back when it belongs to the next line, so the block copy below
            // still delivers it.
            const int next = std::fgetc(in);
            if (next == '\n') {
                const char lf = '\n';
                if (!WriteAll(out, &lf, 1)) return false;
            } else if (next != EOF) {
                std::ungetc(next, in);
            }
            break;
        }
    }
    if (!WriteProcsetIncludes(out, names, lineEnding, procsetFolder)) return false;
    char block[kCopyBlock];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
        if (!WriteAll(out, block, n)) return false;
    // fread returns 0 at the end of the file and on an error alike; ferror separates a full copy
    // from a broken one. Output still buffered is checked only when the caller closes the stream.
    return !std::ferror(in);
}
