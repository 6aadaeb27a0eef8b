// libFuzzer target for the thumbnailer: whatever the bytes, reading them as a
// compound or tagged-record file, decoding the preview, fitting it and writing
// the PNG must neither crash, hang nor allocate beyond the caps.
//
// Seeds (fuzz/corpus/thumbReadFuzz) come from the FuzzSeeds test of
// thumbnail/tests. New inputs go to a scratch folder:
//
//   ./build.sh fuzz
//   TP_FUZZ_SEEDS=$PWD/thumbnail/fuzz/corpus build/thumbnail/tp_thumbnail_tests --gtest_filter='FuzzSeeds.*'
//   mkdir -p /tmp/th && build-fuzz/thumbnail/thumbReadFuzz -rss_limit_mb=512 -max_len=65536 /tmp/th \
//       thumbnail/fuzz/corpus/thumbReadFuzz
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imRgba.h"
#include "thThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = (imLimitDecoder(std::uint64_t{192} << 20), true);
    (void)limited;
    std::vector<std::uint8_t> png;
    std::string error;
    thMakeThumbnail(std::span<const std::uint8_t>(data, size), 64, (size & 1) != 0, png, error);
    return 0;
}
