// libFuzzer target for the bitmap record reader: whatever the bytes, reading a
// vcCadBitmap must neither crash, hang nor allocate beyond what its data can
// decode to, and what was read must write again.
//
// Random bytes seldom get past the record's header, so the first byte picks how
// the rest is used: as the whole record; as the BMP bytes of an uncompressed
// image block; or as a BMP length and raw LZMA data of a compressed block, each
// put into an otherwise valid record.
//
//   ./build.sh fuzz
//   build-fuzz/design/vcCadBitmapFuzz -rss_limit_mb=1024 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vcCadBitmap.h"
#include "vcHitTest.h"

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A record of an empty bitmap with `block` as its image block.
std::vector<std::uint8_t> RecordWithBlock(const std::vector<std::uint8_t>& block) {
    vcCadBitmap empty;
    std::vector<std::uint8_t> record;
    {
        arArchive writer(record);
        writer.WriteObject(&empty);
    }
    // Class tag and name, the object's 66 bytes, version, reserved byte, null outline.
    const std::size_t hasImage = 6 + std::strlen("vcCadBitmap") + 66 + 4 + 1 + 2;
    record[hasImage] = 1;
    record.insert(record.begin() + static_cast<std::ptrdiff_t>(hasImage + 1), block.begin(), block.end());
    return record;
}

void ReadAndUse(std::span<const std::uint8_t> bytes) {
    try {
        arArchive ar{bytes};
        std::unique_ptr<vcCadBitmap> bitmap = ar.ReadObjectAs<vcCadBitmap>();
        if (!bitmap) return;
        vcHitTestRequest request(bitmap->GetBoundingBox().Centre(), 0.1, 0);
        if (!bitmap->GetBoundingBox().IsInvalid()) bitmap->HitTest(request);
        bitmap->ReduceColours(4);
        std::vector<std::uint8_t> out;
        arArchive writer(out);
        writer.WriteObject(bitmap.get());
    } catch (const arException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<std::uint8_t> block;
    switch (data[0] % 3) {
    case 0:
        ReadAndUse(rest);
        return 0;
    case 1:  // uncompressed: u32 1, u32 length, the BMP bytes
        PutU32(block, vcCadBitmap::kFormatBmp);
        PutU32(block, static_cast<std::uint32_t>(rest.size()));
        block.insert(block.end(), rest.begin(), rest.end());
        break;
    default: {  // compressed: the first four bytes give the BMP length
        if (rest.size() < 4) return 0;
        std::uint32_t length;
        std::memcpy(&length, rest.data(), 4);
        PutU32(block, vcCadBitmap::kFormatBmp);
        PutU32(block, 0);
        // Lengths past the longest picture too, so that both the size rule and
        // data too short for its length are met.
        PutU32(block, length % (2 * vcCadBitmap::kMaxBmpLength));
        PutU32(block, 5);
        for (std::uint8_t b : {0x5D, 0x00, 0x00, 0x10, 0x00}) block.push_back(b);
        PutU32(block, static_cast<std::uint32_t>(rest.size() - 4));
        block.insert(block.end(), rest.begin() + 4, rest.end());
        break;
    }
    }
    const std::vector<std::uint8_t> record = RecordWithBlock(block);
    ReadAndUse(record);
    return 0;
}
