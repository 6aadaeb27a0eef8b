#include "utMachineDefinition.h"

#include "tpEncoding.h"
#include "utMessageBox.h"
#include "utParameter.h"
#include "utParameterList.h"
#include "utText.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// As atof: the leading number, the rest ignored, 0 when there is none; "." is the
// decimal point whatever the user's locale.
double LeadingDouble(const std::string& text) { return ::strtod_l(text.c_str(), nullptr, CLocale()); }

// As atoi: the leading integer, the rest ignored, 0 when there is none; beyond the
// range of an int it stops at the nearest end of that range.
std::int32_t LeadingInt(const std::string& text) {
    const long long v = ::strtoll_l(text.c_str(), nullptr, 10, CLocale());
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Characters, not bytes, of UTF-8 text: a Windows-1252 "é" is one byte in the file
// but two once converted, and the limit is meant for what the user sees.
std::size_t CharacterCount(std::string_view utf8Text) {
    std::size_t n = 0;
    for (unsigned char c : utf8Text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

utMachineLine ParseMachineDirective(std::string_view fileLine, bool utf8, std::unique_ptr<utParameter>& parameter) {
    parameter.reset();
    // Malformed UTF-8 becomes U+FFFD, as a damaged file should read.
    const std::string converted =
        utf8 ? tp::enc::Utf16ToUtf8(tp::enc::Utf8ToUtf16(fileLine)) : utChar_LPCTSTR(fileLine);
    std::string line;
    for (char c : Trim(converted))
        if (c != '\n' && c != '\r' && c != '\t') line.push_back(c);

    // Empty and comment lines are skipped whatever their length or content: a long
    // remark must not fail a machine definition.
    if (line.empty() || line.front() == ';') return utMachineLine::Skip;
    // A NUL cannot be part of a text line; such a line is damage, not a directive.
    if (CharacterCount(converted) > utMaxMachineLineLength || fileLine.find('\0') != std::string_view::npos)
        return utMachineLine::Bad;
    const char type = line.front();
    if (std::string_view("BbDdIiSs").find(type) == std::string_view::npos) return utMachineLine::Bad;
    if (line.size() < 4 || line[1] != '|') return utMachineLine::Bad;
    const std::string_view rest = std::string_view(line).substr(2);
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return utMachineLine::Bad;
    const std::string_view name = Trim(rest.substr(0, eq));
    const std::string value(Trim(rest.substr(eq + 1)));

    switch (type) {
    case 'B':
    case 'b':
        if (EqualsAsciiNoCase(value, "true") || value == "1")
            parameter = std::make_unique<utParameter>(name, true);
        else if (EqualsAsciiNoCase(value, "false") || value == "0")
            parameter = std::make_unique<utParameter>(name, false);
        else
            return utMachineLine::Bad;
        break;
    case 'D':
    case 'd':
        if (value.empty()) return utMachineLine::Bad;
        parameter = std::make_unique<utParameter>(name, LeadingDouble(value));
        break;
    case 'I':
    case 'i':
        if (value.empty()) return utMachineLine::Bad;
        parameter = std::make_unique<utParameter>(name, LeadingInt(value));
        break;
    default: {  // 'S', 's'
        std::string_view text = value;
        if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        parameter = std::make_unique<utParameter>(name, text);
        break;
    }
    }
    return utMachineLine::Parameter;
}

bool LoadFromTextFile(utParameterList& list, const char* path) {
    return path ? LoadFromTextFile(list, std::string(path)) : false;
}

bool LoadFromTextFile(utParameterList& list, const std::string& path) {
    if (path.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;

    int lineNumber = 0;
    int badLine = 0;
    bool utf8 = false;
    bool readFailed = false;
    std::string line;
    for (;;) {
        // A whole physical line: a long one is one bad line, never pieces that
        // would pass for lines of their own.
        line.clear();
        bool any = false;
        int c;
        while ((c = getc_unlocked(file)) != EOF) {
            any = true;
            if (c == '\n') break;
            line.push_back(static_cast<char>(c));
        }
        if (!any) {
            readFailed = std::ferror(file) != 0;
            break;
        }
        ++lineNumber;
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            utf8 = true;
            line.erase(0, 3);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a line end written on Windows

        std::unique_ptr<utParameter> parameter;
        switch (ParseMachineDirective(line, utf8, parameter)) {
        case utMachineLine::Skip:
            break;
        case utMachineLine::Parameter:
            list.AddParameter(std::move(parameter));
            break;
        case utMachineLine::Bad:
            badLine = lineNumber;
            break;
        }
        if (badLine) break;  // what came before stays; nothing after a bad line is read
    }
    std::fclose(file);
    if (readFailed) return false;
    if (badLine) {
        ShowMessageBox("Invalid machine directive on line " + std::to_string(badLine) + " of file\n" + path,
                       0x80);
        return false;
    }
    return true;
}
