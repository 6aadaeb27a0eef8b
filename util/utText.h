#pragma once
// Conversions between the program's text and "ANSI" text.
//
// Text inside the program is UTF-8. "ANSI" text is Windows-1252 bytes: what older
// file formats, the script language's byte strings and some text files hold. Every
// result is an owned string: two conversions never overwrite each other, and any
// thread may convert at any time.
//
// Two length rules are kept because users and files can see them: an ANSI text of
// 64000 bytes or more is refused with a fixed message, and a text whose ANSI form
// is longer than 63998 bytes converts to an empty string (the interfaces that take
// ANSI text hold at most 63999 bytes with the terminating NUL). Nothing is cut short
// silently: beyond those two rules every conversion is whole.
#include <cstddef>
#include <string>
#include <string_view>

// ANSI text at or above this many bytes is refused by utChar_LPCTSTR.
inline constexpr std::size_t utMaxAnsiInput = 64000;
// The longest ANSI text utChar_LPCSTR produces.
inline constexpr std::size_t utMaxAnsiOutput = 63998;

// ANSI text to program text. Null gives an empty text; a text of utMaxAnsiInput
// bytes or more gives "Invalid message (too long) passed to utChar_LPCTSTR".
std::string utChar_LPCTSTR(const char* ansi);
std::string utChar_LPCTSTR(std::string_view ansi);

// Program text (UTF-8, or UTF-16 from a file) to ANSI text. Characters that
// Windows-1252 lacks become '?'. A result longer than utMaxAnsiOutput bytes is
// given as an empty text. `lossless`, when given, is set to false when either
// happened.
std::string utChar_LPCSTR(std::string_view text, bool* lossless = nullptr);
std::string utChar_LPCSTR(std::u16string_view text, bool* lossless = nullptr);

// ANSI text to program text without the length rule (the script host's own use).
std::string ToWideSecondBuffer(std::string_view ansi);

// A copy of the text. Once limited to 63999 characters by a fixed buffer; the copy
// is now always whole.
std::string CopyToWideBuffer(std::string_view text);
