// Header bytes through ScanPostScriptHeader and, when it names procsets, through
// CopyWithIncludes from and into memory with the shipped procsets (TP_DATA_DIR
// names the data folder; without it the copy finds none and refuses).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "psHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    psHeaderInfo info;
    const std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
    if (ScanPostScriptHeader(bytes, info) != psHeaderScan::Read || info.procsets.empty() || size == 0) return 0;
    const char* dataDir = std::getenv("TP_DATA_DIR");
    const std::string folder = dataDir ? std::string(dataDir) + "/PSInclude" : "PSInclude";
    std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    char* buffer = nullptr;
    std::size_t written = 0;
    std::FILE* out = ::open_memstream(&buffer, &written);
    if (in && out) CopyWithIncludes(in, out, info.procsets, info.lineEnding, folder);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    std::free(buffer);
    return 0;
}
