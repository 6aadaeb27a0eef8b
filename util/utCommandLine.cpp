/*
 * Turns argv into a language code, a document name and a shell command held in utCommandLineInfo.
 * ParseCommandLine walks argv once, in order, decides whether each parameter is a switch and hands
 * it to the virtual ParseParam. That stores the language or passes the parameter to the flag or
 * plain parser, and either way ends in ParseLast, which settles on opening a document only at the
 * end of the line.
 */
#include "utCommandLine.h"

#include <sys/stat.h>

namespace {

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Only `a` is lowered, so `b` must be given in lower case or it can never match.
bool EqualsNoCase(const std::string& a, const char* b) { return AsciiLower(a) == b; }

// The last `count` characters of UTF-8 text (continuation bytes belong to the
// character before them).
std::string LastCharacters(const std::string& s, int count) {
    std::size_t i = s.size();
    while (i > 0 && count > 0) {
        --i;
        // With "aéb" and count 2 this counts 'b', passes the second byte of 'é' uncounted, counts
        // its first byte and so returns "éb".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) --count;
    }
    return s.substr(i);
}

}  // namespace

utCommandLineInfo::utCommandLineInfo(const char* defaultCode) : languageCode(defaultCode ? defaultCode : "ENU") {}

utCommandLineInfo::~utCommandLineInfo() = default;

void utCommandLineInfo::ParseParam(const std::string& parameter, bool isFlag, bool isLast) {
    const std::string lower = AsciiLower(parameter);
    if (isFlag && lower.compare(0, 5, "lang=") == 0) {
        languageCode = LastCharacters(lower, 3);
        // The end of the line is still the end: a document named before a final
        // language switch must still be opened.
        ParseLast(isLast);
        return;
    }
    if (isFlag)
        ParseParamFlag(parameter);
    else
        ParseParamNotFlag(parameter);
    ParseLast(isLast);
}

void utCommandLineInfo::ParseParamFlag(const std::string& parameter) {
    if (EqualsNoCase(parameter, "register") || EqualsNoCase(parameter, "regserver"))
        shellCommand = AppRegister;
    else if (EqualsNoCase(parameter, "unregister") || EqualsNoCase(parameter, "unregserver"))
        shellCommand = AppUnregister;
}

void utCommandLineInfo::ParseParamNotFlag(const std::string& parameter) {
    if (fileName.empty()) fileName = parameter;
}

void utCommandLineInfo::ParseLast(bool isLast) {
    // Only the default FileNew is replaced, so "-register job.ktp" stays AppRegister although the
    // name is stored.
    if (isLast && shellCommand == FileNew && !fileName.empty()) shellCommand = FileOpen;
}

void ParseCommandLine(int argc, const char* const* argv, utCommandLineInfo& info) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string p = argv[i];
        bool isFlag = false;
        // A lone "-" or "/" is too short to be a switch and stays a plain parameter.
        if (p.size() > 1 && p[0] == '-') {
            isFlag = true;
            p.erase(0, p.compare(0, 2, "--") == 0 ? 2 : 1);
        } else if (p.size() > 1 && p[0] == '/' && p.find('/', 1) == std::string::npos) {
            struct stat st {};
            isFlag = ::stat(p.c_str(), &st) != 0;
            if (isFlag) p.erase(0, 1);
        }
        info.ParseParam(p, isFlag, i == argc - 1);
    }
}
