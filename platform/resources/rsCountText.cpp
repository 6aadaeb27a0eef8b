#include "rsCountText.h"

#include "tpEncoding.h"

#include <climits>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace {

struct Grouping {
    std::string separator = ",";
    std::string sizes = "\3";   // as localeconv's grouping: each group's size, the last repeats
};

// What the environment names for LC_NUMERIC; newlocale reads the same.
std::string NumericLocaleName() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "C";
}

// `text` of the code set `codeset` in UTF-8; false when it cannot be converted.
bool ToUtf8(const std::string& text, const char* codeset, std::string& out) {
    iconv_t cd = ::iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = text;
    out.assign(4 * in.size() + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    const bool ok = ::iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && fromLeft == 0;
    ::iconv_close(cd);
    out.resize(out.size() - toLeft);
    return ok;
}

Grouping ReadGrouping(const std::string& name) {
    Grouping english;
    // LC_CTYPE too: it names the code set the separator is written in.
    locale_t l = ::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name.c_str(), locale_t(0));
    if (!l) return english;
    Grouping g;
    const std::string separator = ::nl_langinfo_l(THOUSEP, l);
    g.sizes = ::nl_langinfo_l(GROUPING, l);
    // A locale of another code set gives its separator in that set (a
    // no-break space is 0xA0 in Latin-1, 0x9A in KOI8-R): messages are UTF-8.
    const bool converted = ToUtf8(separator, ::nl_langinfo_l(CODESET, l), g.separator);
    ::freelocale(l);
    if (!converted || !tp::enc::IsValidUtf8(g.separator)) return english;
    if (g.separator.empty() || g.sizes.empty() || g.sizes[0] <= 0 || g.sizes[0] == CHAR_MAX) return english;
    return g;
}

// Read again only when the environment names another locale.
Grouping UserGrouping() {
    static std::mutex mutex;
    static std::string cachedName;
    static Grouping cached;
    static bool filled = false;
    const std::string name = NumericLocaleName();
    std::lock_guard lock(mutex);
    if (!filled || name != cachedName) {
        cached = ReadGrouping(name);
        cachedName = name;
        filled = true;
    }
    return cached;
}

std::string Grouped(unsigned long long magnitude, bool negative) {
    const std::string digits = std::to_string(magnitude);
    const Grouping g = UserGrouping();
    // Groups from the right, each of the size its place in `sizes` gives (the
    // last repeating); CHAR_MAX or a size of 0 ends the grouping.
    std::string out;
    std::size_t left = digits.size(), at = 0;
    std::size_t size = static_cast<unsigned char>(g.sizes[0]);
    while (left > 0) {
        const std::size_t take = size == 0 || size >= left ? left : size;
        out.insert(0, digits, left - take, take);
        left -= take;
        if (left > 0) out.insert(0, g.separator);
        if (at + 1 < g.sizes.size()) {
            const char next = g.sizes[++at];
            size = next <= 0 || next == CHAR_MAX ? 0 : static_cast<unsigned char>(next);
        }
    }
    return negative ? "-" + out : out;
}

}  // namespace

std::string rsCountText(long long count) {
    const bool negative = count < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(count) : static_cast<unsigned long long>(count);
    return Grouped(magnitude, negative);
}

std::string rsCountText(unsigned long long count) { return Grouped(count, false); }
