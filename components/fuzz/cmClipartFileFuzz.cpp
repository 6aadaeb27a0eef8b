// libFuzzer target for the component-file reader: the bytes as a whole file
// (identifier first) opened from memory, then turned into a clipart. Reading must
// neither crash, hang, leak nor allocate beyond the input's size, and a refused
// file must leave nothing behind.
//
//   ./build.sh fuzz
//   build-fuzz/components/cmClipartFileFuzz -rss_limit_mb=512 -max_len=65536 components/fuzz/corpus/cmClipartFileFuzz
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cmClipartFile.h"
#include "tfStreamIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tfMemoryIO stream(data, size);
    cmClipartFile file;
    if (!file.Open(&stream)) return 0;
    std::unique_ptr<cmClipartData> clipart = file.ReadClipart();
    if (clipart && (clipart->GetNodes().size() != 1 || clipart->IsEmpty())) __builtin_trap();
    return 0;
}
