/*
 * Stores gradients in an archive and scales packed colours. utGradient::Serialize serves both
 * directions: the fixed fields pass through Sync in one order, then the pegs are written, or
 * counted, checked and read back, through their own Serialize. That order is the stored format, so
 * changing it makes existing data unreadable.
 */
#include "utGradient.h"

#include <atomic>

#include "arArchive.h"

AR_IMPLEMENT_SERIAL(utGradientPeg, arObject, 1)
AR_IMPLEMENT_SERIAL(utGradient, arObject, 1)

namespace {

// Counts up before returning, so the first id is 1, and atomically, so pegs made on different
// threads do not share one.
std::uint32_t NextPegId() {
    static std::atomic<std::uint32_t> counter{0};
    return ++counter;
}

}  // namespace

utGradientPeg::utGradientPeg() : id(NextPegId()) {}

utGradientPeg::utGradientPeg(std::uint32_t c, float p) : colour(c), position(p), id(NextPegId()) {}

void utGradientPeg::Serialize(arArchive& ar) {
    ar.Sync(colour);
    ar.Sync(position);
    if (ar.IsLoading()) id = NextPegId();
}

utGradient::utGradient() = default;

void utGradient::Serialize(arArchive& ar) {
    ar.Sync(backgroundPeg.colour);
    ar.Sync(startPeg.colour);
    ar.Sync(endPeg.colour);
    ar.Sync(useBackground);
    ar.Sync(quantization);
    ar.Sync(interpolationMethod);
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(pegs.size());
        for (utGradientPeg& peg : pegs) peg.Serialize(ar);
        return;
    }
    std::int32_t count = 0;
    ar >> count;
    if (count < 0) throw arException("utGradient::Serialize - negative peg count");
    // A stored peg takes 8 bytes, four of colour and four of position. The count is checked before
    // resize allocates for it.
    ar.CheckCount(static_cast<std::uint64_t>(count), 8, "gradient peg");
    pegs.resize(static_cast<std::size_t>(count));
    for (utGradientPeg& peg : pegs) peg.Serialize(ar);
}

std::uint32_t ScaleColour(std::uint32_t colour, double factor, bool keepHue) {
    if (!(factor > 0.0)) return 0;  // negative, zero or NaN
    // Products beyond this only ever clamp; keeping them bounded keeps the
    // integer arithmetic exact.
    constexpr double kLimit = 1e12;
    long long c[3];
    for (int i = 0; i < 3; ++i) {
        const double p = static_cast<double>((colour >> (8 * i)) & 0xFF) * factor;
        c[i] = static_cast<long long>(p < kLimit ? p : kLimit);
    }
    const long long largest = c[0] > c[1] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]);
    if (largest > 255) {
        // Channels 200, 100, 50 and factor 2 give products 400, 200, 100: with keepHue they become
        // 255, 127, 63, otherwise 255, 200, 100.
        for (long long& v : c) v = keepHue ? v * 255 / largest : (v > 255 ? 255 : v);
    }
    return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
           (static_cast<std::uint32_t>(c[2]) << 16);
}
