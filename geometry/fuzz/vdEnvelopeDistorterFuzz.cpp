// libFuzzer target for envelope distorters as documents carry them: whatever the
// bytes, reading one (and the envelope contour inside it) and then mapping,
// comparing, copying and writing what was accepted must neither crash, hang nor
// read past the input.
//
// Seeds: distorters our own writer saved (fuzz/corpus/vdEnvelopeDistorterFuzz:
// none, a box, an envelope of arcs, one of Béziers), and the archive's tags and
// class names as a dictionary. New inputs go to a scratch folder, not the seeds:
//
//   ./build.sh fuzz
//   mkdir -p /tmp/env && build-fuzz/geometry/vdEnvelopeDistorterFuzz -rss_limit_mb=512 -max_len=4096 \
//       -dict=geometry/fuzz/vdEnvelopeDistorterFuzz.dict /tmp/env geometry/fuzz/corpus/vdEnvelopeDistorterFuzz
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
