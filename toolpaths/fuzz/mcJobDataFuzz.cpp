// libFuzzer target for what a job reads from files: the depth text of a
// toolpath's parameters, and the archived material block, position data, depth
// list and the document's position record. Whatever the bytes, reading must
// neither crash, hang nor allocate beyond the input's size.
//
//   ./build.sh fuzz
//   build-fuzz/toolpaths/mcJobDataFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "mcToolpathDepths.h"
#include "mcToolpathPosData.h"

namespace {

template <class Read>
void ReadArchive(std::span<const std::uint8_t> bytes, Read read) {
    try {
        arArchive ar(bytes);
        read(ar);
    } catch (const arException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    // The first four bytes are the pass count the text is checked against.
    std::int32_t count = 0;
    std::memcpy(&count, data, sizeof count);
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    mcToolpathDepths depths;
    depths.DepthsFromText(count, text, 25.4);
    depths.DepthsToText();

    const std::span<const std::uint8_t> bytes(data, size);
    ReadArchive(bytes, [](arArchive& ar) { mcMaterialBlock().Serialize(ar); });
    ReadArchive(bytes, [](arArchive& ar) { mcToolpathPosData().Serialize(ar); });
    ReadArchive(bytes, [](arArchive& ar) { mcToolpathDepths().Serialize(ar); });
    ReadArchive(bytes, [](arArchive& ar) { SerializeJobToolpathPosData(ar); });
    return 0;
}
