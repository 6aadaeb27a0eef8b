/*
 * Inverts 3x3 matrices and converts between code points and UTF-8 bytes, keeping no state between
 * calls. Bad input is reported in the result, not thrown: the inversion returns false, while both
 * text directions substitute U+FFFD. A decoding loop therefore advances on every call, even
 * through damaged text.
 */
#include "txtSupport.h"

#include <algorithm>

namespace txtSupport {

namespace {
// Relative size below which a determinant makes an inverse unusable.
constexpr double kSingularRatio = 1e-12;
}  // namespace

// Leaves inverse untouched on failure. The result is built in a local first, so m and inverse may
// be the same object.
bool InvertMatrix(const geMatrix3& m, geMatrix3& inverse) {
    if (!IsFiniteMatrix(m)) return false;
    double scale = 0.0;
    // Only the upper-left 2x2 part counts, so a large translation cannot make a good matrix look
    // singular.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) scale = std::max(scale, std::fabs(m[i][j]));
    const double a = m[0].x, b = m[0].y, c = m[0].z;
    const double d = m[1].x, e = m[1].y, f = m[1].z;
    const double g = m[2].x, h = m[2].y, k = m[2].z;
    const double A = e * k - f * h, B = -(d * k - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // The limit is relative: uniform scaling by 0.001 has determinant 1e-6 against 1e-18 and
    // passes, while factors 1 and 1e-13 fail.
    if (!(scale > 0.0) || !std::isfinite(det) || std::fabs(det) < kSingularRatio * scale * scale) return false;
    geMatrix3 r{{A / det, -(b * k - c * h) / det, (b * f - c * e) / det},
                {B / det, (a * k - c * g) / det, -(a * f - c * d) / det},
                {C / det, -(a * h - b * g) / det, (a * e - b * d) / det}};
    if (!IsFiniteMatrix(r)) return false;
    inverse = r;
    return true;
}

void AppendUtf8(std::string& out, std::int32_t code) {
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    const auto u = static_cast<std::uint32_t>(code);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The caller must keep pos below text.size(), since the first byte is read unchecked.
std::int32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    constexpr std::int32_t kReplacement = 0xFFFD;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b0 = byte(pos);
    int extra;
    std::uint32_t code;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, code = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, code = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, code = b0 & 0x07u;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const std::uint8_t b = byte(pos + static_cast<std::size_t>(i));
        // Skipping only the lead byte keeps what follows: C3 41 gives U+FFFD, then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        code = (code << 6) | (b & 0x3Fu);
    }
    static constexpr std::uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80.
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return static_cast<std::int32_t>(code);
}

}  // namespace txtSupport
