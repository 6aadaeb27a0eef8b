// libFuzzer target for the small archive readers of the utility library (class
// data lists, colour gradients) and the quantizer's bitmap reader: whatever the
// bytes, reading must neither crash, hang nor allocate beyond the input's size.
//
//   ./build.sh fuzz
//   build-fuzz/util/utArchiveObjectsFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "utCQuantizer.h"
#include "utClassData.h"
#include "utGradient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        utClassData list;
        arArchive ar(bytes);
        list.Serialize(ar);
        std::vector<std::uint8_t> out;
        arArchive back(out);
        list.Serialize(back);
    } catch (const arException&) {
    }
    try {
        arArchive ar(bytes);
        auto object = ar.ReadObject(nullptr);  // any registered class by name
    } catch (const arException&) {
    }
    try {
        utGradient g;
        arArchive ar(bytes);
        g.Serialize(ar);
    } catch (const arException&) {
    }
    {
        utCQuantizer q(static_cast<int>(size % 300), static_cast<int>(size % 11));
        q.AddImageColours(bytes);
        utRGBQuad palette[256];
        q.FillPalette(palette);
    }
    return 0;
}
