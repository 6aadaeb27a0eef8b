// Bytes through the pre-scan, dxflib and the vectoriser, strict and recovering.
// Seeds: the fixtures the tests write with ezdxf (copy them into a corpus
// folder); dictionary: odaDxfFuzz.dict.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "odaDrawingImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool recover : {false, true}) {
        odaDrawingImport import;
        import.ImportBytes(bytes, "fuzz.dxf", recover);
    }
    return 0;
}
