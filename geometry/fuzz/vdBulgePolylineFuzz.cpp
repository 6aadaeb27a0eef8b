// libFuzzer target for bulge polylines as tool files carry them: whatever the
// bytes, reading the block (bare, and behind its length in an archive) and then
// walking, flattening, scaling and comparing what was accepted must neither
// crash, hang nor read past the input.
//
//   ./build.sh fuzz
//   build-fuzz/geometry/vdBulgePolylineFuzz -rss_limit_mb=512 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vdBulgePolyline.h"

namespace {

void Exercise(vdBulgePolyline& p) {
    std::size_t count = 0;
    p.ForEachPoint([&](const gePoint2&, int, int, bool) { return ++count < 100000; }, 0.01, false);
    p.ForEachPoint([&](const gePoint2&, int, int, bool) { return true; }, 0.01, true);
    std::vector<gePoint2> points;
    p.Polygonize(points, 0.5);
    auto copy = p.CreatePolygonizedCopy(false, 0.5);
    auto clone = p.Clone();
    int vertex = 0, sub = 0;
    for (int i = 0; p.PointAt(i, vertex, sub) && i < 64; ++i) p.GetPoint(vertex, sub);
    p.Scale(25.4);
    if (clone) p.IsEqual(clone.get(), 1e-6);
    if (copy) copy->IsEqual(&p, 1e-6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto p = vdBulgePolyline::FromBytes(bytes)) Exercise(*p);
    try {
        arArchive in(bytes);
        if (auto p = ReadBulgePolyline(in)) Exercise(*p);
    } catch (const arException&) {
        // A refused block is the expected answer to most inputs.
    }
    return 0;
}
