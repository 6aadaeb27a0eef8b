/*
 * Converts between UTF-8 and ANSI text through tp::enc and applies the length rules around it:
 * ANSI input is measured before it is decoded, ANSI output after conversion, in FitAnsi, which
 * both utChar_LPCSTR overloads share.
 */
#include "utText.h"

#include "tpEncoding.h"

std::string utChar_LPCTSTR(const char* ansi) {
    return ansi ? utChar_LPCTSTR(std::string_view(ansi)) : std::string();
}

std::string utChar_LPCTSTR(std::string_view ansi) {
    if (ansi.size() >= utMaxAnsiInput) return "Invalid message (too long) passed to utChar_LPCTSTR";
    return tp::enc::AnsiToUtf8(ansi);
}

namespace {

std::string FitAnsi(std::string ansi, bool converted, bool* lossless) {
    // A result of 63998 bytes passes; one of 63999 is emptied and reported as not lossless even if
    // every character converted.
    if (ansi.size() > utMaxAnsiOutput) {
        ansi.clear();
        converted = false;
    }
    if (lossless) *lossless = converted;
    return ansi;
}

}  // namespace

std::string utChar_LPCSTR(std::string_view text, bool* lossless) {
    bool ok = true;
    std::string ansi = tp::enc::Utf8ToAnsi(text, &ok);
    return FitAnsi(std::move(ansi), ok, lossless);
}

std::string utChar_LPCSTR(std::u16string_view text, bool* lossless) {
    bool ok = true;
    std::string ansi = tp::enc::Utf16ToAnsi(text, &ok);
    return FitAnsi(std::move(ansi), ok, lossless);
}

std::string ToWideSecondBuffer(std::string_view ansi) { return tp::enc::AnsiToUtf8(ansi); }

std::string CopyToWideBuffer(std::string_view text) { return std::string(text); }
