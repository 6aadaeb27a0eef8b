/*
 * Judges from the first bytes of a file whether its first non-blank line could be a DXF group
 * code. The path version answers false for names, files and heads it cannot judge, and otherwise
 * hands up to 64 KiB to the byte version, which decides.
 */
#include "odaDxfKind.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {
// Enough to pass any blank lines a writer puts before the first group code.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::string_view Trimmed(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

// Takes an optional minus sign and one to six digits: "0" and "-5" pass, "1234567" and "12a" do
// not.
bool IsGroupCode(std::string_view line) {
    if (!line.empty() && line.front() == '-') line.remove_prefix(1);
    return !line.empty() && line.size() <= 6 &&
           std::all_of(line.begin(), line.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
}  // namespace

bool odaIsOtherKindOfBytes(std::string_view head) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    if (head.substr(0, 3) == "AC1" || head.substr(0, 18) == "AutoCAD Binary DXF") return false;
    while (!head.empty()) {
        // Without a newline find gives npos, which min turns into the rest of the head; the clamp
        // below likewise keeps remove_prefix in bounds.
        const std::size_t end = std::min(head.find('\n'), head.size());
        const std::string_view line = Trimmed(head.substr(0, end));
        if (!line.empty()) return !IsGroupCode(line);
        head.remove_prefix(std::min(end + 1, head.size()));
    }
    return true;  // empty, or blank lines only
}

bool odaIsOtherKindOfFile(const std::string& path) {
    std::string tail = path.substr(path.size() < 4 ? 0 : path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (tail == ".dwg") return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;  // the reader says it cannot be opened
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string head(kHeadBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A short file still gives its byte count; without this cut the zero padding would be judged
    // as content.
    head.resize(static_cast<std::size_t>(file.gcount()));
    // Blank lines only, with more to come, are no verdict on the file.
    if (head.size() == kHeadBytes && head.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    return odaIsOtherKindOfBytes(head);
}
