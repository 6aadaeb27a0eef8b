#pragma once
// The program's texts by number.
//
// Message boxes, captions, default names and progress titles name their text by a
// numeric id. The English texts ship in <data folder>/strings/en.txt; a language
// file can override any of them (the command line's "lang=" picks one). A text
// missing from both gives a visible placeholder ("<missing text 123>"), never a
// crash, so a forgotten entry shows up on screen instead of as an empty box.
//
// File format (UTF-8, one entry a line):
//
//     # a comment: lines whose first character is '#'; blank lines are ignored
//     125<TAB>mm
//     254<TAB>Cannot create the file '%s'.\nCheck that the folder exists.
//
//   - the id is a decimal number at the start of the line, followed by one TAB;
//     everything after that TAB up to the end of the line is the text, spaces included;
//   - escapes in the text: \n (line break), \t (tab), \\ (backslash); any other
//     backslash sequence makes the line invalid;
//   - an optional UTF-8 byte-order mark at the start and CR before LF are tolerated;
//   - a line that breaks these rules (no TAB, bad id, bad escape, invalid UTF-8) is
//     skipped and reported; an id given twice keeps the later text and is reported.
//
// Finding the data folder (the first candidate that holds strings/en.txt):
//   1. the environment variable TP_DATA_DIR,
//   2. <folder of the executable>/../share/tapercutpro (an installed program),
//   3. <folder of the executable>/data,
//   4. the source tree's data folder compiled in (a program run from its build tree).
//
// The English table is read once, on first use, from any thread. Lookups are
// thread-safe, including while a language file is being loaded.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The text with that id (the language file's when it has one, else the English
// one). False, and `out` untouched, when neither has the id.
bool rsLoadString(unsigned id, std::string& out);

// The text with that id, or "<missing text ID>" when there is none.
std::string rsGetString(unsigned id);

// Reads a language file whose texts take precedence over the English ones; ids it
// lacks keep their English text. Replaces any language file loaded before. False
// when the file cannot be read (nothing changes then); lines that break the format
// are skipped. Every problem is appended to `problems` ("line 7: ...") when given.
bool rsLoadLanguageFile(const std::string& path, std::vector<std::string>* problems = nullptr);

// Drops the language file's texts: back to English only.
void rsResetLanguage();

// Problems met while reading the English table (none when it read cleanly).
std::vector<std::string> rsGetTableProblems();

// The data folder as found now by the rules above, ending with '/'; empty when no
// candidate holds strings/en.txt.
std::string rsFindDataFolder();

// The data folder the English table was read from (found once), ending with '/';
// empty when there was none.
std::string rsGetDataFolder();

// Parses text in the file format above into (id, text) pairs, in file order.
// Exposed for tests and tools; problems are appended as for rsLoadLanguageFile.
std::vector<std::pair<unsigned, std::string>> rsParseStringTable(std::string_view content,
                                                                 std::vector<std::string>* problems);

// ---------------------------------------------------------------------------
// Formatting a text that holds printf conversions.
//
// A text from a file is never handed to printf as it stands. Its conversions are
// checked against the arguments the caller actually passes: the count must match
// and each conversion must suit its argument's kind (d i u o x X c for integers,
// f F e E g G a A for floating point, s for text). Flags, width and precision are
// honoured (at most 3 digits each); length modifiers in the text are accepted and
// ignored, since the argument's real type is known. Positional ('1$'), '*' widths,
// %n, %p and wide conversions are refused. Numbers are formatted in the "C" locale,
// except that the flag ' (a count: "%'d", "%'u") groups the digits as the user's
// locale does (rsCountText.h), takes no precision, and takes the other flags
// as printf does ('+' and ' ' a sign, '0' zeros after it, ungrouped).
//
// A word that follows a count's number is written as a choice, "{one|other}":
// the first side when the nearest count before it is 1, else the second, so
// that one text reads right for every count ("%'d {object|objects} selected":
// "1 object selected", "2 objects selected"). A choice holds exactly one '|'
// and no '{', '%' or line break; anything else, and a brace with no count
// before it, is text as it stands.

struct rsFormatArg {
    enum Kind { Signed, Unsigned, Double, Text } kind = Signed;
    bool wide = false;            // integer wider than 32 bits (as C's unsigned conversions see it)
    long long i = 0;              // Signed
    unsigned long long u = 0;     // Unsigned
    double d = 0;                 // Double
    std::string_view s;           // Text
};

// Formats `format` with the arguments when its conversions suit them; false (and
// `out` untouched) otherwise.
bool rsFormatChecked(std::string_view format, const rsFormatArg* args, std::size_t count,
                     std::string& out);

// ---------------------------------------------------------------------------
// Formatting a text that holds numbered placeholders (the message form).
//
// %1 ... %99 name the arguments by position; each may be used any number of
// times and in any order, but every argument passed must be named at least once
// and no placeholder may name one that is not passed. A bare %N takes text; a
// number needs its printf conversion between exclamation marks (%2!d!,
// %3!.3f!), checked against the argument's kind exactly as above. Escapes: %%
// (a percent sign), %n (a line break), %. %! and "% " (the character itself),
// %0 (the text ends there). Anything else after a '%' refuses the text. Numbers
// are formatted in the "C" locale.
inline constexpr std::size_t rsMaxNumberedArgs = 99;

// Formats `format` with the arguments when its placeholders suit them; false
// (and `out` untouched) otherwise.
bool rsFormatNumbered(std::string_view format, const rsFormatArg* args, std::size_t count, std::string& out);

namespace rs_detail {
std::string FormatById(unsigned id, const rsFormatArg* args, std::size_t count);
std::string FormatNumberedById(unsigned id, const rsFormatArg* args, std::size_t count);

template <class T>
rsFormatArg MakeArg(const T& value) {
    using D = std::decay_t<T>;
    rsFormatArg a;
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        a.kind = rsFormatArg::Text;
        a.s = value ? std::string_view(value) : std::string_view();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        a.kind = rsFormatArg::Text;
        a.s = std::string_view(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = rsFormatArg::Double;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        using I = typename std::conditional_t<std::is_enum_v<D>, std::underlying_type<D>,
                                     std::type_identity<D>>::type;
        a.wide = sizeof(I) > 4;
        if constexpr (std::is_same_v<I, bool> || std::is_signed_v<I>) {
            a.kind = rsFormatArg::Signed;
            a.i = static_cast<long long>(value);
        } else {
            a.kind = rsFormatArg::Unsigned;
            a.u = static_cast<unsigned long long>(value);
        }
    } else {
        static_assert(sizeof(T) == 0, "rsFormatString takes integers, floating point and narrow text");
    }
    return a;
}
}  // namespace rs_detail

// The text with that id formatted with the arguments. When the language file's
// text does not suit the arguments, the English text is used; when that does not
// suit either, the result is "<bad format in text ID>"; a missing id gives
// "<missing text ID>".
template <class... Args>
std::string rsFormatString(unsigned id, const Args&... args) {
    const std::array<rsFormatArg, sizeof...(Args)> list{rs_detail::MakeArg(args)...};
    return rs_detail::FormatById(id, list.data(), list.size());
}

// The text with that id, which holds numbered placeholders, formatted with the
// arguments; the same fallbacks as rsFormatString.
template <class... Args>
std::string rsFormatMessage(unsigned id, const Args&... args) {
    const std::array<rsFormatArg, sizeof...(Args)> list{rs_detail::MakeArg(args)...};
    return rs_detail::FormatNumberedById(id, list.data(), list.size());
}
