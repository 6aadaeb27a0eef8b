#pragma once
// Text encodings at the program's boundaries.
//
// Text inside the program is UTF-8 in std::string. UTF-16 (char16_t) appears only
// where a file stores it; "ANSI" text (older file formats, the script language's
// byte strings) is Windows-1252. These conversions never fail: malformed input is
// replaced, so a damaged file gives odd characters, never an exception.
#include <string>
#include <string_view>

namespace tp::enc {

// UTF-8 to UTF-16. Malformed or overlong sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Windows-1252 to UTF-8. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value,
// as Windows itself does.
std::string AnsiToUtf8(std::string_view text);

// UTF-8 to Windows-1252. Characters the code page lacks become '?'; when
// `lossless` is given it is set to false if that happened.
std::string Utf8ToAnsi(std::string_view text, bool* lossless = nullptr);

// UTF-16 directly to and from Windows-1252 (the same rules as above).
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text, bool* lossless = nullptr);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace tp::enc
