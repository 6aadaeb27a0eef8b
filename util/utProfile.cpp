/*
 * Maps typed settings onto the application shell's int and string profile functions: bools travel
 * as ints and doubles as text. The Has functions read with a sentinel default and compare the
 * result, so they need no separate existence query.
 */
#include "utProfile.h"

#include "tpCLocale.h"
#include "utAppShell.h"
#include "utFormat.h"

#include <cmath>
#include <cstdlib>

bool ProfileWriteInt(const std::string& section, const std::string& entry, int value) {
    return WriteProfileInt(section, entry, value);
}

int ProfileGetInt(const std::string& section, const std::string& entry, int defaultValue) {
    return GetProfileInt(section, entry, defaultValue);
}

bool ProfileWriteBool(const std::string& section, const std::string& entry, bool flag) {
    return WriteProfileInt(section, entry, flag ? 1 : 0);
}

bool ProfileGetBool(const std::string& section, const std::string& entry, bool defaultValue) {
    return GetProfileInt(section, entry, defaultValue ? 1 : 0) != 0;
}

bool ProfileHasInt(const std::string& section, const std::string& entry) {
    return GetProfileInt(section, entry, utProfileIntSentinel) != utProfileIntSentinel;
}

bool ProfileWriteString(const std::string& section, const std::string& entry, const std::string& text) {
    return WriteProfileString(section, entry, text);
}

std::string ProfileGetString(const std::string& section, const std::string& entry, const std::string& defaultValue) {
    return GetProfileString(section, entry, defaultValue);
}

bool ProfileHasString(const std::string& section, const std::string& entry) {
    return GetProfileString(section, entry, utProfileStringSentinel) != utProfileStringSentinel;
}

bool ProfileWriteDouble(const std::string& section, const std::string& entry, double value) {
    // Ten decimals are kept, so a magnitude below about 5e-11 is stored as zero.
    return WriteProfileString(section, entry, utFormatC("%1.10f", value));
}

double ProfileGetDouble(const std::string& section, const std::string& entry, double defaultValue) {
    // The default makes the same trip through text as a stored value: with no entry, 0.12345678
    // comes back as 0.123457.
    const std::string text = GetProfileString(section, entry, utFormatC("%f", defaultValue));
    if (text.empty()) return defaultValue;
    // strtod reads what "%lf" reads, and is defined for a number out of range.
    double value = 0;
    {
        // strtod takes its decimal separator from the current locale; where that is a comma, "0.5"
        // would be read as 0.
        tpCLocaleScope cLocale;
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        // Nothing numeric at the start of the text. Trailing characters are ignored, so "12abc"
        // gives 12.
        if (end == text.c_str()) return defaultValue;
    }
    // "nan" and "inf" parse, but no setting is meant to hold them.
    return std::isfinite(value) ? value : defaultValue;
}

// The exact comparison works because the sentinel has only three decimals and survives "%f"
// unchanged. Empty, unparsable or non-finite text also yields the sentinel and so counts as not
// stored.
bool ProfileHasDouble(const std::string& section, const std::string& entry) {
    return ProfileGetDouble(section, entry, utProfileDoubleSentinel) != utProfileDoubleSentinel;
}
