// libFuzzer target for the archive form of a texture image. Whatever the bytes
// hold, a read must neither crash, hang nor allocate more than its data can
// fill, and a texture it accepts must answer texel reads inside its pixels and
// write itself again.
//
//   ./build.sh fuzz
//   build-fuzz/components/q3dTextureImageFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <limits>

#include "../../testing/tpFuzzRoundTrip.h"
#include "q3dTextureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tp::testing::FuzzReadAndRewrite<q3dTextureImage>(data, size, [](q3dTextureImage& texture) {
        constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
        volatile std::uint32_t sink = 0;
        for (const std::int32_t v : {0, 1, -1, 1000, -kFar, kFar}) sink = sink + texture.GetTexelColour(v, -v);
        q3dTextureImage target(3, 2);
        texture.CopyTo(target);
        texture.SetTexelColour(1, 1, 0xFFFFFF);
    });
    return 0;
}
