#include "utFormat.h"

#include "tpCLocale.h"
#include "utAppShell.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {


std::string VFormatC(const char* format, va_list args) {
    tpCLocaleScope c;
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

std::string utFormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = VFormatC(format, args);
    va_end(args);
    return out;
}

// %.15g when it reads back exactly, else %.17g (which always does).
static std::string ShortestText(double value) {
    std::string text = utFormatC("%.15g", value);
    tpCLocaleScope c;
    if (std::isfinite(value) && std::strtod(text.c_str(), nullptr) != value) text = utFormatC("%.17g", value);
    return text;
}

std::string FormatDouble(double value, int width, int decimals, int minDecimals) {
    // Past 1e15 the fixed form runs to hundreds of digits: such a value (and a
    // NaN or an infinity) is shown in the shortest form that reads back as
    // itself, never as another number.
    if (!(value <= 1e15 && value >= -1e15)) return ShortestText(value);
    width = std::clamp(width, -200, 200);
    decimals = std::clamp(decimals, 0, 40);

    char format[32];
    std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
    std::string text = utFormatC(format, value);

    if (minDecimals < decimals) {
        const std::size_t point = text.find('.');
        if (point != std::string::npos) {
            const std::size_t keep = static_cast<std::size_t>(std::max(minDecimals, 0));
            while (text.size() - point - 1 > keep && text.back() == '0') text.pop_back();
            if (text.size() - point - 1 == 0) text.pop_back();
        }
    }
    return text;
}

std::string FormatDimension(double value) {
    return FormatDouble(value, 0, IsAppInMM() ? 3 : 4, 1);
}

std::string FormatElapsedTime(long long seconds) {
    const char* sign = seconds < 0 ? "-" : "";
    // Unsigned, so that the most negative value has a magnitude too.
    const unsigned long long s = seconds < 0 ? 0ull - static_cast<unsigned long long>(seconds)
                                             : static_cast<unsigned long long>(seconds);
    return utFormatC("%s%02llu:%02llu:%02llu", sign, s / 3600, (s % 3600) / 60, s % 60);
}
