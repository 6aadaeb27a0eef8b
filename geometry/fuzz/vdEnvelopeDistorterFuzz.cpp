// libFuzzer target for envelope distorters as documents carry them: whatever the
// bytes, reading one (and the envelope contour inside it) and then mapping,
// comparing, copying and writing what was accepted must neither crash, hang nor
// read past the input.
//
//   ./build.sh fuzz
//   build-fuzz/geometry/vdEnvelopeDistorterFuzz -rss_limit_mb=512 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vdEnvelopeDistorter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vdEnvelopeDistorter d;
    try {
        arArchive ar{std::span<const std::uint8_t>(data, size)};
        d.Serialize(ar);
    } catch (const arException&) {
        return 0;
    }
    gePoint2 p;
    for (double u : {-0.5, 0.0, 0.3, 1.0, 2.0})
        for (double v : {-0.5, 0.0, 0.7, 1.0, 2.0}) d.MapXY(p, u, v);
    auto copy = d.Clone();
    d.IsDifferentFrom(copy.get());
    std::vector<std::uint8_t> out;
    arArchive ar(out);
    d.Serialize(ar);
    return 0;
}
