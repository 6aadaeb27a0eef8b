/*
 * Turns the text of a numeric edit field into a number and back. Both parsers trim first and
 * answer 0 instead of reporting an error, so a caller cannot tell an unreadable text from a typed
 * zero. The formatters for doubles build on one another, down to FormatDouble, which produces the
 * digits.
 */
#include "utEditField.h"

#include "tpCLocale.h"
#include "utAppShell.h"
#include "utFormat.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr const char* kWhiteSpace = " \t\n\r\v\f";

}  // namespace

std::string TrimEditText(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

double ParseEditDouble(const std::string& text, bool* trimmedOut) {
    if (trimmedOut) *trimmedOut = false;
    const std::string trimmed = TrimEditText(text);
    if (trimmedOut && trimmed.size() != text.size()) *trimmedOut = true;

    // Up to the first digit only a sign, a point and a comma may appear, each once.
    bool seenPoint = false, seenPlus = false, seenMinus = false, seenComma = false;
    // The loop only vets what stands before the first digit. At that digit the whole trimmed text
    // goes to strtod, which stops where the number ends: "12abc" gives 12.
    for (const char c : trimmed) {
        bool* seen = nullptr;
        switch (c) {
            case '.': seen = &seenPoint; break;
            case '+': seen = &seenPlus; break;
            case '-': seen = &seenMinus; break;
            case ',': seen = &seenComma; break;
            default: break;
        }
        if (seen) {
            if (*seen) return 0;
            *seen = true;
            continue;
        }
        if (c < '0' || c > '9') return 0;

        // strtod reads what "%lf" reads, and is defined for a number out of range.
        tpCLocaleScope cLocale;
        char* end = nullptr;
        const double value = std::strtod(trimmed.c_str(), &end);
        // The scan lets through prefixes that strtod rejects, such as "-+5", and then end has not
        // moved; "1e999" overflows to infinity.
        if (end == trimmed.c_str() || !std::isfinite(value)) return 0;
        return value;
    }
    return 0;
}

int ParseEditInt(const std::string& text) {
    const std::string trimmed = TrimEditText(text);
    if (trimmed.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(trimmed.c_str(), &end, 10);
    if (end == trimmed.c_str()) return 0;
    // strtol saturates at the limits of long, so "3000000000" ends as INT_MAX whatever the width
    // of long.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string FormatEditInt(int value) { return std::to_string(value); }

std::string FormatEditDouble(double value, bool metric, int decimals) {
    if (decimals < 0) decimals = metric ? 3 : 4;
    return FormatDouble(value, 1, decimals, 1);
}

std::string FormatEditDoubleWithUnits(double value, bool metric, int decimals, bool withUnits) {
    std::string text = FormatEditDouble(value, metric, decimals);
    // The label follows the application's units, while `metric` only picks the decimals; the
    // caller keeps the two in agreement.
    if (withUnits) text += " " + GetAppUnitsText();
    return text;
}
