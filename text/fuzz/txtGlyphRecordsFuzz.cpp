// libFuzzer target for native outline records: any bytes give contours or a
// refusal, never a crash, a hang or unbounded memory.
//
//   build-fuzz/text/txtGlyphRecordsFuzz /tmp/gr text/fuzz/corpus/txtGlyphRecordsFuzz
#include <cstddef>
#include <cstdint>
#include <span>

#include "txtGlyphOutline.h"
#include "vdContourGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto group = GlyphOutlineToContours(std::span<const std::uint8_t>(data, size), 0.001);
    if (group) group->BoundingBox2D();
    return 0;
}
