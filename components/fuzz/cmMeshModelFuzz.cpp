// libFuzzer target for the three readers of a relief height field: the archive
// form, the tagged-record form and the packed form. The first byte picks the
// reader; whatever the rest holds, a read must neither crash, hang nor allocate
// more than its data can fill.
//
//   ./build.sh fuzz
//   build-fuzz/components/cmMeshModelFuzz -rss_limit_mb=1024 -max_len=65536
//
// (64 KB of LZMA may honestly decode to some 470 MB of grid, hence the limit.)
#include <cstddef>
#include <cstdint>
#include <span>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "tfStreamIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t which = data[0] % 3;
    ++data;
    --size;
    if (which == 0) {
        cmMeshModel model;
        arArchive in{std::span<const std::uint8_t>(data, size)};
        try {
            model.ReadFromArchive(in);
        } catch (const arException&) {
        }
    } else if (which == 1) {
        cmMeshModel model;
        tfMemoryIO in(data, size);
        model.ReadRecord(&in);
    } else if (size >= 2) {
        // The packed form fills a grid that exists already: its size from two bytes.
        cmMeshModel model(1 + data[0] % 64, 1 + data[1] % 64, 1.0f, 1.0f);
        model.ReadPackedHeights(data + 2, size - 2);
    }
    return 0;
}
