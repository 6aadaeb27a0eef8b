/*
 * Maps numeric ids to display texts and fills those texts with arguments whose kinds are checked
 * first. File bytes pass through rsParseStringTable and ToMap into one of two maps: the base
 * table, built on first use and then read without a lock, and the language map, swapped whole
 * under a shared mutex. A lookup copies its text out of the language map or else the base map, so
 * formatting works on a private copy with no lock held. FormatWith runs one of two checkers over
 * that copy; both hand conversions to AppendConversion, build a local result and write to `out` on
 * success alone, which lets a refused language text fall back to the base text.
 */
#include "rsStringTable.h"

#include "rsCountText.h"
#include "tpCLocale.h"
#include "tpEncoding.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#ifndef TP_SOURCE_DATA_DIR
#define TP_SOURCE_DATA_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

// A string table is a few hundred kilobytes at most; anything far larger is not one.
constexpr std::uintmax_t kMaxTableBytes = 16u << 20;

using TextMap = std::unordered_map<unsigned, std::string>;

// The link /proc/self/exe leads to the running binary whatever the current directory is. A failed
// read gives an empty string, which rsFindDataFolder takes as a reason to skip both candidates
// next to the executable.
std::string ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// Normalising works on the path's text alone: "/opt/x/bin/../share/tapercutpro" becomes
// "/opt/x/share/tapercutpro/". Base() appends "strings/en.txt" directly, so the closing slash is
// needed.
std::string WithSlash(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

bool HoldsTable(const fs::path& folder) {
    std::error_code ec;
    // An empty folder is refused first, because joining it would give the relative path
    // "strings/en.txt" and search the current directory. The error_code overload turns an
    // unreadable path into false instead of an exception.
    return !folder.empty() && fs::is_regular_file(folder / "strings" / "en.txt", ec);
}

std::string Problem(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// A null `problems` means the caller does not want reports, so the parsing code can call this
// without testing the pointer itself.
void Note(std::vector<std::string>* problems, std::string text) {
    if (problems) problems->push_back(std::move(text));
}

// Undoes the \n \t \\ escapes; false for any other backslash sequence.
bool Unescape(std::string_view in, std::string& out, std::string& error) {
    // `out` is rebuilt from nothing and holds a partial text after a failure, so a caller must
    // drop it when this returns false.
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // Tested before the index moves on, so that the in[++i] below stays inside the text.
        if (i + 1 == in.size()) {
            error = "the text ends with a lone backslash";
            return false;
        }
        switch (in[++i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default:
                error = std::string("unknown escape \\") + in[i];
                return false;
        }
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = "cannot read '" + path + "': " + ec.message();
        return false;
    }
    // The size is tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxTableBytes) {
        error = "'" + path + "' is too large for a string table";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    content.assign(static_cast<std::size_t>(size), '\0');
    // read() fails when it gets fewer bytes than were measured, so a file that shrank in between
    // is reported rather than padded with zeros. An empty file succeeds with empty content.
    if (!in || !in.read(content.data(), static_cast<std::streamsize>(size))) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

TextMap ToMap(std::vector<std::pair<unsigned, std::string>>&& entries) {
    TextMap map;
    map.reserve(entries.size());
    // Assignment through [] lets a later entry replace an earlier one with the same id, which is
    // what the parser's "this text is kept" report promises; emplace would keep the first.
    for (auto& [id, text] : entries) map[id] = std::move(text);
    return map;
}

// The English table: read once, never changed afterwards, so lookups need no lock.
struct BaseTable {
    std::string folder;
    TextMap texts;
    std::vector<std::string> problems;
};

const BaseTable& Base() {
    static BaseTable table;
    static std::once_flag once;
    // The outcome is settled once, failures included: a data folder that appears later is not
    // picked up. Nothing called in here may call Base() again, as rsGetDataFolder does, because
    // re-entering the same call_once would deadlock.
    std::call_once(once, [] {
        table.folder = rsFindDataFolder();
        if (table.folder.empty()) {
            table.problems.push_back("no data folder with strings/en.txt was found");
            return;
        }
        const std::string path = table.folder + "strings/en.txt";
        std::string content, error;
        if (!ReadWholeFile(path, content, error)) {
            table.problems.push_back(error);
            return;
        }
        table.texts = ToMap(rsParseStringTable(content, &table.problems));
    });
    return table;
}

// The language file's texts, replaced as a whole when another one is loaded.
struct Override {
    // Guards `texts`: lookups hold it shared, while loading and resetting hold it exclusively for
    // the swap.
    std::shared_mutex mutex;
    TextMap texts;
};

Override& Lang() {
    static Override o;
    return o;
}

bool LookupOverride(unsigned id, std::string& out) {
    Override& o = Lang();
    std::shared_lock lock(o.mutex);
    auto it = o.texts.find(id);
    if (it == o.texts.end()) return false;
    // Copied while the lock is held, since a swap from another thread may destroy the stored
    // string as soon as the lock is gone.
    out = it->second;
    return true;
}

bool LookupBase(unsigned id, std::string& out) {
    const TextMap& texts = Base().texts;
    auto it = texts.find(id);
    if (it == texts.end()) return false;
    out = it->second;
    return true;
}

std::string MissingText(unsigned id) { return "<missing text " + std::to_string(id) + ">"; }


// `spec` is a single conversion we assembled from checked parts.
template <class T>
void AppendOne(std::string& out, const std::string& spec, T value) {
    // Lives across both snprintf calls, so the length is measured and the text written under the
    // same locale.
    tpCLocaleScope c;
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    // A negative result is a formatting error. Zero is a legitimate empty result, such as
    // precision 0 with the value 0, and adds nothing.
    if (n <= 0) return;
    const std::size_t at = out.size();
    // One extra byte holds the terminating NUL that snprintf writes, and the last resize drops it
    // again. For 1234, n is 4: the string grows by 5 and ends 4 longer.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
    out.resize(at + static_cast<std::size_t>(n));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Up to three digits; false when there are more.
bool TakeNumber(std::string_view f, std::size_t& i, std::string& digits) {
    while (i < f.size() && IsDigit(f[i])) {
        // A fourth digit refuses the whole conversion. This keeps widths and precisions at 999 or
        // less, which bounds the padding and keeps the later atoi calls in range.
        if (digits.size() == 3) return false;
        digits += f[i++];
    }
    return true;
}

}  // namespace

std::string rsFindDataFolder() {
    // A TP_DATA_DIR that is set but holds no table is passed over, and the search goes on with the
    // next candidate. The folders are probed afresh on each call, unlike rsGetDataFolder, which
    // keeps the first outcome.
    if (const char* env = std::getenv("TP_DATA_DIR"); env && *env && HoldsTable(env))
        return WithSlash(env);
    const std::string exe = ExecutableFolder();
    if (!exe.empty()) {
        const fs::path installed = fs::path(exe) / ".." / "share" / "tapercutpro";
        if (HoldsTable(installed)) return WithSlash(installed);
        if (HoldsTable(fs::path(exe) / "data")) return WithSlash(fs::path(exe) / "data");
    }
    if (HoldsTable(TP_SOURCE_DATA_DIR)) return WithSlash(TP_SOURCE_DATA_DIR);
    return std::string();
}

std::string rsGetDataFolder() { return Base().folder; }

std::vector<std::string> rsGetTableProblems() { return Base().problems; }

std::vector<std::pair<unsigned, std::string>> rsParseStringTable(std::string_view content,
                                                                 std::vector<std::string>* problems) {
    std::vector<std::pair<unsigned, std::string>> entries;
    std::unordered_set<unsigned> seen;
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);

    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
        // A last line without a line break ends at content.size(); `pos` then lands one past that
        // and the loop stops.
        const std::size_t end = std::min(content.find('\n', pos), content.size());
        std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        // Counted before any line is skipped, so comments and blank lines are included and
        // reported numbers match what an editor shows.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;

        // Only the first TAB separates; later ones stay in the text.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            Note(problems, Problem(lineNo, "no TAB after the id"));
            continue;
        }
        unsigned id = 0;
        const char* first = line.data();
        const char* last = line.data() + tab;
        const auto [ptr, ec] = std::from_chars(first, last, id);
        // from_chars takes no leading blank or sign for an unsigned id and reports a value too
        // large for it. Comparing `ptr` with `last` refuses trailing characters, as in "12x".
        if (tab == 0 || ec != std::errc() || ptr != last) {
            Note(problems, Problem(lineNo, "the id is not a decimal number"));
            continue;
        }
        const std::string_view raw = line.substr(tab + 1);
        if (!tp::enc::IsValidUtf8(raw)) {
            Note(problems, Problem(lineNo, "the text is not valid UTF-8"));
            continue;
        }
        std::string text, error;
        if (!Unescape(raw, text, error)) {
            Note(problems, Problem(lineNo, error));
            continue;
        }
        // An id is recorded after its line has passed the other checks, so a malformed line does
        // not make a later good one a duplicate. Both entries stay in the result, in file order;
        // ToMap lets the later win.
        if (!seen.insert(id).second)
            Note(problems, Problem(lineNo, "id " + std::to_string(id) + " given again; this text is kept"));
        entries.emplace_back(id, std::move(text));
    }
    return entries;
}

bool rsLoadString(unsigned id, std::string& out) {
    return LookupOverride(id, out) || LookupBase(id, out);
}

std::string rsGetString(unsigned id) {
    std::string text;
    return rsLoadString(id, text) ? text : MissingText(id);
}

bool rsLoadLanguageFile(const std::string& path, std::vector<std::string>* problems) {
    std::string content, error;
    if (!ReadWholeFile(path, content, error)) {
        Note(problems, error);
        return false;
    }
    // Parsing happens before the lock is taken, so lookups wait for no more than the swap. `texts`
    // is declared ahead of `lock` and thus destroyed after it: the old map is freed with the mutex
    // already released. A readable file without one valid line still replaces the previous
    // language with an empty map.
    TextMap texts = ToMap(rsParseStringTable(content, problems));
    Override& o = Lang();
    std::unique_lock lock(o.mutex);
    o.texts.swap(texts);
    return true;
}

void rsResetLanguage() {
    // Declared before the lock for the same reason as in rsLoadLanguageFile: the dropped texts are
    // freed after unlocking.
    TextMap none;
    Override& o = Lang();
    std::unique_lock lock(o.mutex);
    o.texts.swap(none);
}

namespace {

// Text padded with spaces to the conversion's width (on the right with '-').
void AppendPadded(std::string& result, std::string_view s, const std::string& width, const std::string& flags) {
    const std::size_t w = width.empty() ? 0 : static_cast<std::size_t>(std::atoi(width.c_str()));
    // The comparison keeps the unsigned subtraction from wrapping when the text is already wider.
    // Lengths are in bytes, as for printf's %s: width 5 with "ab" gives 3 spaces.
    const std::size_t pad = w > s.size() ? w - s.size() : 0;
    const bool left = flags.find('-') != std::string::npos;
    if (!left) result.append(pad, ' ');
    result += s;
    if (left) result.append(pad, ' ');
}

// One printf conversion starting just after its '%' at f[i]: flags, width,
// precision and length modifiers are read and `arg` is appended when the
// conversion suits its kind. `i` ends after the conversion character. False for
// anything refused (see the header).
bool AppendConversion(std::string_view f, std::size_t& i, const rsFormatArg& a, std::string& result,
                      std::optional<long long>* counted = nullptr) {
    std::string flags, width, precision;
    bool hasPrecision = false;
    while (i < f.size() && std::string_view("-+ #0'").find(f[i]) != std::string_view::npos) {
        if (flags.size() == 6) return false;
        flags += f[i++];
    }
    if (!TakeNumber(f, i, width)) return false;
    if (i < f.size() && f[i] == '.') {
        ++i;
        hasPrecision = true;
        if (!TakeNumber(f, i, precision)) return false;
    }
    bool wideChar = false;  // %ls or %lc would read wchar_t text
    std::size_t lengthChars = 0;
    while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) {
        // Allows "ll" and "hh" at most. The modifiers are read past and left out of `spec`; the
        // argument's own type decides what is passed to snprintf.
        if (++lengthChars > 2) return false;
        wideChar = wideChar || f[i] == 'l';
        ++i;
    }
    if (i == f.size()) return false;
    const char conv = f[i++];
    const bool integer = a.kind == rsFormatArg::Signed || a.kind == rsFormatArg::Unsigned;
    const bool grouped = flags.find('\'') != std::string::npos;
    std::string spec = "%" + flags + width;
    // A '.' without digits means precision 0 to printf, so it is written out that way.
    if (hasPrecision) spec += "." + (precision.empty() ? std::string("0") : precision);
    if (grouped) {
        // A count, grouped as the user's locale groups digits: printf's own
        // grouping would follow the process locale, which stays "C".
        if (!integer || (conv != 'd' && conv != 'i' && conv != 'u') || hasPrecision) return false;
        const auto has = [&](char flag) { return flags.find(flag) != std::string::npos; };
        std::string text;
        if (conv == 'u') {
            unsigned long long v = a.kind == rsFormatArg::Signed ? static_cast<unsigned long long>(a.i) : a.u;
            // A 32-bit argument is cut back to 32 bits, as C would see it: an int of -1 was stored
            // as a long long and would otherwise show as 18446744073709551615 instead of
            // 4294967295.
            if (!a.wide) v = static_cast<unsigned>(v);
            text = rsCountText(v);
            if (counted) *counted = v == 1 ? 1 : 2;  // only whether it is one matters
        } else {
            long long v = a.kind == rsFormatArg::Signed ? a.i : static_cast<long long>(a.u);
            if (!a.wide) v = static_cast<int>(static_cast<unsigned>(v));
            text = rsCountText(v);
            // The sign flags, as printf takes them for a signed conversion.
            if (v >= 0 && has('+')) text.insert(0, "+");
            else if (v >= 0 && has(' ')) text.insert(0, " ");
            if (counted) *counted = v;
        }
        // '0' pads with zeros after the sign, ungrouped as printf pads them.
        const std::size_t w = width.empty() ? 0 : static_cast<std::size_t>(std::atoi(width.c_str()));
        // With "%'08d", 1234 gives "1,234" under English grouping and is filled to "0001,234";
        // -1234 becomes "-001,234", the zeros going in after the sign. AppendPadded then finds the
        // width already met. A '-' flag overrides '0', as in printf.
        if (has('0') && !has('-') && w > text.size()) {
            const std::size_t sign = text[0] == '-' || text[0] == '+' || text[0] == ' ' ? 1 : 0;
            text.insert(sign, w - text.size(), '0');
        }
        AppendPadded(result, text, width, flags);
        return true;
    }

    switch (conv) {
        case 'd': case 'i': {
            if (!integer) return false;
            long long v = a.kind == rsFormatArg::Signed ? a.i : static_cast<long long>(a.u);
            if (!a.wide) v = static_cast<int>(static_cast<unsigned>(v));
            // "ll" must match the long long passed here, since snprintf trusts the specification
            // about the argument's type. The narrowing above makes an unsigned 4294967295 print as
            // -1 under %d, as C does for 32 bits.
            AppendOne(result, spec + "ll" + conv, v);
            return true;
        }
        case 'u': case 'o': case 'x': case 'X': {
            if (!integer) return false;
            unsigned long long v = a.kind == rsFormatArg::Signed ? static_cast<unsigned long long>(a.i) : a.u;
            if (!a.wide) v = static_cast<unsigned>(v);
            AppendOne(result, spec + "ll" + conv, v);
            return true;
        }
        case 'c': {
            if (!integer || wideChar) return false;
            const long long v = a.kind == rsFormatArg::Signed ? a.i : static_cast<long long>(a.u);
            // Keeps the low byte, so 321 prints as 'A' (65).
            AppendOne(result, spec + "c", static_cast<int>(static_cast<unsigned char>(v)));
            return true;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (a.kind != rsFormatArg::Double) return false;
            AppendOne(result, spec + conv, a.d);
            return true;
        case 's': {
            if (a.kind != rsFormatArg::Text || wideChar) return false;
            std::string_view s = a.s;
            // substr stops at the end of the text, so a precision longer than the text is
            // harmless. The view need not end in a NUL, which is why text is padded by hand
            // instead of going through snprintf.
            if (hasPrecision) s = s.substr(0, static_cast<std::size_t>(std::atoi(precision.c_str())));
            AppendPadded(result, s, width, flags);
            return true;
        }
        default:
            return false;  // %n, %p, %S, %C, positional arguments and anything unknown
    }
}

// The words of a "{one|other}" choice at f[i]: both sides, or false when the
// text there is no choice (it is then text as it stands).
bool ReadChoice(std::string_view f, std::size_t i, std::string_view& one, std::string_view& other,
                std::size_t& end) {
    // For "{object|objects}" at i = 0, `bar` is 7 and `close` 15: `one` is the 6 bytes from 1,
    // `other` the 7 bytes from 8, and `end` is 16. A bar beyond the closing brace belongs to later
    // text, so there is no choice here.
    const std::size_t bar = f.find('|', i + 1), close = f.find('}', i + 1);
    if (bar == std::string_view::npos || close == std::string_view::npos || bar > close) return false;
    const std::string_view inside = f.substr(i + 1, close - i - 1);
    // Equal first and last positions of '|' prove there is exactly one. Either side may be empty,
    // so "{|s}" is a valid choice.
    if (inside.find_first_of("{%\n") != std::string_view::npos || inside.find('|') != inside.rfind('|')) return false;
    one = f.substr(i + 1, bar - i - 1);
    other = f.substr(bar + 1, close - bar - 1);
    end = close + 1;
    return true;
}

using Checker = bool (*)(std::string_view, const rsFormatArg*, std::size_t, std::string&);

std::string FormatWith(Checker check, unsigned id, const rsFormatArg* args, std::size_t count) {
    std::string text, out;
    // The checker leaves `out` alone when it refuses, so the base text starts clean. `text` is
    // simply overwritten by the next successful lookup.
    if (LookupOverride(id, text) && check(text, args, count, out)) return out;
    if (LookupBase(id, text)) {
        if (check(text, args, count, out)) return out;
        return "<bad format in text " + std::to_string(id) + ">";
    }
    // Only a language file has the id, and its text does not suit the arguments.
    if (LookupOverride(id, text)) return "<bad format in text " + std::to_string(id) + ">";
    return MissingText(id);
}

}  // namespace

bool rsFormatChecked(std::string_view f, const rsFormatArg* args, std::size_t count, std::string& out) {
    std::string result;
    result.reserve(f.size());
    std::size_t next = 0;
    std::size_t i = 0;
    std::optional<long long> lastCount;  // of the last count ("%'d") before here
    while (i < f.size()) {
        std::string_view one, other;
        std::size_t end = 0;
        // Given 2, "%'d {object|objects}" first appends "2" and sets `lastCount` to 2, so the
        // second side is taken here. A plain %d in between leaves `lastCount` as it was, and a
        // count of -1 takes the second side too.
        if (f[i] == '{' && lastCount && ReadChoice(f, i, one, other, end)) {
            result += *lastCount == 1 ? one : other;
            i = end;
            continue;
        }
        if (f[i] != '%') {
            result += f[i++];
            continue;
        }
        if (++i == f.size()) return false;
        if (f[i] == '%') {
            result += f[i++];
            continue;
        }
        // Tested before args[next++] is read, so a text with more conversions than arguments is
        // refused without reading past the array. Arguments left over are refused after the loop.
        if (next == count) return false;
        if (!AppendConversion(f, i, args[next++], result, &lastCount)) return false;
    }
    if (next != count) return false;
    out = std::move(result);
    return true;
}

bool rsFormatNumbered(std::string_view f, const rsFormatArg* args, std::size_t count, std::string& out) {
    if (count > rsMaxNumberedArgs) return false;
    std::string result;
    result.reserve(f.size());
    std::vector<bool> used(count, false);
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != '%') {
            result += f[i++];
            continue;
        }
        if (++i == f.size()) return false;
        const char c = f[i];
        // Leaves the loop but not the function: the check of `used` still runs, so an argument
        // named only after %0 makes the text fail.
        if (c == '0') break;  // %0 ends the text here
        if (!IsDigit(c)) {
            switch (c) {
                case '%': result += '%'; break;
                case 'n': result += '\n'; break;
                case '.': result += '.'; break;
                case '!': result += '!'; break;
                case ' ': result += ' '; break;
                default: return false;
            }
            ++i;
            continue;
        }
        std::size_t number = static_cast<std::size_t>(c - '0');
        ++i;
        // At most two digits belong to the number: "%123" is argument 12 followed by the text "3".
        if (i < f.size() && IsDigit(f[i])) number = number * 10 + static_cast<std::size_t>(f[i++] - '0');
        if (number == 0 || number > count) return false;
        const rsFormatArg& a = args[number - 1];
        used[number - 1] = true;
        // A '!' straight after the number opens a conversion. To print argument 1 followed by an
        // exclamation mark, a text has to write "%1%!".
        if (i < f.size() && f[i] == '!') {
            // "%2!.3f!": a printf conversion between the marks, checked as above.
            const std::size_t close = f.find('!', i + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view spec = f.substr(i + 1, close - i - 1);
            std::size_t at = 0;
            // The conversion must fill the whole space between the marks, so "%1!d x!" is refused.
            // No counter is passed, which means "{one|other}" stays plain text in this form.
            if (!AppendConversion(spec, at, a, result) || at != spec.size()) return false;
            i = close + 1;
        } else {
            // A bare number is text, as the message-formatting rules take it.
            std::size_t at = 0;
            // Running the bare number through "s" refuses an integer or floating-point argument,
            // which must bring its own conversion.
            if (!AppendConversion("s", at, a, result)) return false;
        }
    }
    // An argument the text does not name refuses it, so a translation that lost a placeholder
    // falls back to the base text in FormatWith instead of hiding a value.
    for (bool u : used)
        if (!u) return false;
    out = std::move(result);
    return true;
}

std::string rs_detail::FormatById(unsigned id, const rsFormatArg* args, std::size_t count) {
    return FormatWith(rsFormatChecked, id, args, count);
}

std::string rs_detail::FormatNumberedById(unsigned id, const rsFormatArg* args, std::size_t count) {
    return FormatWith(rsFormatNumbered, id, args, count);
}
