#include "rsCountText.h"

#include "tpEncoding.h"

#include <climits>
#include <cstdlib>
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

Grouping ReadGrouping(const std::string& name) {
    Grouping english;
    locale_t l = ::newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t(0));
    if (!l) return english;
    Grouping g;
    g.separator = ::nl_langinfo_l(THOUSEP, l);
    g.sizes = ::nl_langinfo_l(GROUPING, l);
    ::freelocale(l);
    if (g.separator.empty() || g.sizes.empty() || g.sizes[0] <= 0 || g.sizes[0] == CHAR_MAX) return english;
    // A locale of another code set gives its separator in that set (a Latin-1
    // no-break space): messages are UTF-8.
    if (!tp::enc::IsValidUtf8(g.separator)) g.separator = tp::enc::AnsiToUtf8(g.separator);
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
