// libFuzzer target for the compound file reader: whatever the bytes, opening
// them, walking every storage and reading every stream must neither crash,
// hang nor allocate beyond the input's size.
//
// Seeds: files our own writer made (fuzz/corpus/stCompoundFileFuzz: an empty
// root, one mini-stream, nested storages with a stream in regular sectors), and
// the header's fixed values as a dictionary, so that inputs get past the header
// checks into the directory walk. New inputs go to a scratch folder, not the seeds:
//
//   ./build.sh fuzz
//   mkdir -p /tmp/cfb && build-fuzz/platform/storage/stCompoundFileFuzz -rss_limit_mb=512 -max_len=65536 \
//       -dict=platform/storage/fuzz/stCompoundFileFuzz.dict /tmp/cfb platform/storage/fuzz/corpus/stCompoundFileFuzz
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stCompoundFile.h"

namespace {

void Walk(stStorage& storage, int depth) {
    if (depth > 64) return;
    std::string error;
    std::vector<std::uint8_t> bytes;
    for (const stEntry& entry : storage.Entries()) {
        if (entry.isStorage) {
            if (auto inner = storage.OpenStorage(entry.name, error)) Walk(*inner, depth + 1);
        } else {
            storage.ReadStream(entry.name, bytes, error);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    if (auto file = stCompoundFile::OpenBytes({data, size}, error)) {
        auto root = file->Root();
        Walk(*root, 0);
    }
    return 0;
}
