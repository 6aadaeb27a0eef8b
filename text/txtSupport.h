#pragma once
// Small helpers shared by the text classes' readers and transforms. Internal to
// the text library.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "arArchive.h"
#include "geMatrix.h"

namespace txtSupport {

// Largest magnitude a stored length, scale, coordinate or matrix element may
// have (drawing units or plain factors). Real documents stay far below it;
// sums over every character of a file stay finite with it.
constexpr double kMaxMagnitude = 1e9;

inline bool IsSane(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

// Reads one double and throws "<where> - invalid value" when it is not sane.
inline double ReadValue(arArchive& ar, const char* where) {
    double v;
    ar >> v;
    if (!IsSane(v)) throw arException(std::string(where) + " - invalid value");
    return v;
}

// Reads a count and refuses a negative one and one the bytes left cannot hold.
inline std::int32_t ReadCount(arArchive& ar, std::size_t minBytesEach, const char* where) {
    std::int32_t count;
    ar >> count;
    if (count < 0) throw arException(std::string(where) + " - invalid value");
    ar.CheckCount(static_cast<std::uint64_t>(count), minBytesEach, where);
    return count;
}

// The factor that takes a length saved in one unit system into the job's: 25.4
// from inches to millimetres, and the rounded 0.03937007874 the other way, which
// stored settings have always been converted with.
inline double UnitsFactor(bool storedInMM, bool jobInMM) {
    if (storedInMM == jobInMM) return 1.0;
    return jobInMM ? 25.4 : 0.03937007874;
}

inline bool IsFiniteMatrix(const geMatrix3& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j])) return false;
    return true;
}

// The inverse of m by its adjugate; false when m is not finite or its
// determinant is negligible against the square of its linear part's scale
// (|det| < 1e-12 x scale^2), so that the inverse would be unusable.
bool InvertMatrix(const geMatrix3& m, geMatrix3& inverse);

// The linear scale of a map measured as the distance between the images of
// probe and the origin (the probe points of the drawing and hit walks).
inline double ProbeScale(const geMatrix3& m, const gePoint2& probe) {
    const gePoint2 a = m * probe, o = m * gePoint2{0.0, 0.0};
    return std::hypot(a.x - o.x, a.y - o.y);
}

// Strictly left of the directed line a -> b.
inline bool IsLeftOf(const gePoint2& a, const gePoint2& b, const gePoint2& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0;
}

// Appends the code point as UTF-8 (U+FFFD for one that is not a scalar value).
void AppendUtf8(std::string& out, std::int32_t code);
// Decodes the code point at text[pos] and moves pos past it; a malformed
// sequence gives U+FFFD and moves one byte.
std::int32_t DecodeUtf8(std::string_view text, std::size_t& pos);

}  // namespace txtSupport
