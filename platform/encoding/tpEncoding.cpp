/*
 * Converts between UTF-8, UTF-16 and Windows-1252 by way of single code points: a decoder reads
 * one from the input and moves the index on, and an encoder appends it to the output. Both
 * decoders advance by at least one unit whatever they read, which is what ends the loops that
 * drive them. Neither returns a surrogate, so the encoders do not check for one. The functions
 * share no state apart from constants.
 */
#include "tpEncoding.h"

#include <array>
#include <cstdint>

namespace tp::enc {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the others equal their Latin-1 code points.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t AnsiByteToUnit(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
}

// 0 when the code point has no Windows-1252 byte.
unsigned char CodePointToAnsi(char32_t c) {
    // Code points 0x80..0x9F must go through the table: U+0081 is found in its own slot and gives
    // 0x81, while U+0080 is nowhere in it and gives 0, because byte 0x80 is the euro sign.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Decodes one code point from UTF-8 at `i`, advancing it. Returns U+FFFD for
// malformed input and advances by one byte so the rest can resynchronise.
char32_t DecodeUtf8(std::string_view s, size_t& i, bool* ok = nullptr) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto fail = [&] { ++i; if (ok) *ok = false; return kReplacement; };
    if (b0 < 0x80) { ++i; return b0; }
    int len;
    char32_t cp;
    char32_t min;
    // `min` is the smallest code point that needs this length, kept to reject overlong forms: C0
    // AF collects to 0x2F, which is below 0x80.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return fail();
    // Must come before the loop, which reads up to s[i + len - 1] without a check of its own.
    if (i + len > s.size()) return fail();
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return fail();
        cp = (cp << 6) | (b & 0x3F);
    }
    // The upper limit matters for four-byte forms, whose 21 bits could reach 0x1FFFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
    i += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point from UTF-16 at `i`, advancing it.
char32_t DecodeUtf16(std::u16string_view s, size_t& i) {
    const char16_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    // A high surrogate consumes the next unit only when that is a low one, so a lone surrogate
    // leaves its neighbour to be decoded by itself. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00);
    return kReplacement;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // An upper bound: a malformed byte or a sequence of up to three bytes gives one unit, and four
    // bytes give two.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = DecodeUtf8(text, i);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) AppendUtf8(out, DecodeUtf16(text, i));
    return out;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) AppendUtf8(out, AnsiByteToUnit(static_cast<unsigned char>(ch)));
    return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) out += AnsiByteToUnit(static_cast<unsigned char>(ch));
    return out;
}

namespace {
// Encodes the code points that `next` yields as Windows-1252.
template <class NextFn>
std::string ToAnsi(std::size_t size, NextFn next, bool* lossless) {
    // Reset first, so a value left by an earlier call cannot show through.
    if (lossless) *lossless = true;
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size;) {
        const char32_t c = next(i);
        const unsigned char b = CodePointToAnsi(c);
        // CodePointToAnsi answers 0 both for U+0000 and for a character without a byte; testing c
        // as well keeps a real NUL in the output.
        if (b == 0 && c != 0) {
            out += '?';
            if (lossless) *lossless = false;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}
}  // namespace

std::string Utf8ToAnsi(std::string_view text, bool* lossless) {
    bool valid = true;
    // A malformed byte decodes to U+FFFD, which has no Windows-1252 byte and so comes out as '?'.
    std::string out = ToAnsi(text.size(), [&](std::size_t& i) { return DecodeUtf8(text, i, &valid); }, lossless);
    if (lossless && !valid) *lossless = false;
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text, bool* lossless) {
    return ToAnsi(text.size(), [&](std::size_t& i) { return DecodeUtf16(text, i); }, lossless);
}

bool IsValidUtf8(std::string_view text) {
    bool ok = true;
    // Stops at the first malformed sequence; an empty text counts as valid.
    for (size_t i = 0; i < text.size() && ok;) DecodeUtf8(text, i, &ok);
    return ok;
}

}  // namespace tp::enc
