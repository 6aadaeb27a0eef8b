#pragma once
// Typed access to the user's profile settings.
//
// Every form keeps its last-used values here, through the application shell's
// profile functions (utAppShell.h; an INI file in the application, utIniProfile.h).
// A read never fails: a missing entry gives the default. Ints, bools and
// strings are stored as they are; a double is stored as text with "%1.10f" in the
// "C" locale, and read back with "%lf".
//
// The Has functions tell whether an entry is stored, by reading it with a default
// the program never stores (the sentinels below).
#include <string>

inline constexpr int utProfileIntSentinel = -123245;
inline constexpr const char* utProfileStringSentinel = "dummy string to check";
inline constexpr double utProfileDoubleSentinel = -123245.678;

bool ProfileWriteInt(const std::string& section, const std::string& entry, int value);
int ProfileGetInt(const std::string& section, const std::string& entry, int defaultValue);

// Stored as the int 1 or 0; any stored int other than 0 reads as true.
bool ProfileWriteBool(const std::string& section, const std::string& entry, bool flag);
bool ProfileGetBool(const std::string& section, const std::string& entry, bool defaultValue);

// True when the entry holds an int other than the int sentinel.
bool ProfileHasInt(const std::string& section, const std::string& entry);

bool ProfileWriteString(const std::string& section, const std::string& entry, const std::string& text);
std::string ProfileGetString(const std::string& section, const std::string& entry, const std::string& defaultValue);

// True when the entry holds a text other than the string sentinel.
bool ProfileHasString(const std::string& section, const std::string& entry);

bool ProfileWriteDouble(const std::string& section, const std::string& entry, double value);

// The entry read as text, with the default printed by "%f" as the text's default:
// an empty text gives the default unchanged; otherwise the text parsed by "%lf".
// So a missing entry gives the default rounded to six decimals. A text that is no
// finite number gives the default.
double ProfileGetDouble(const std::string& section, const std::string& entry, double defaultValue);

// True when ProfileGetDouble with the double sentinel as default gives something else.
bool ProfileHasDouble(const std::string& section, const std::string& entry);
