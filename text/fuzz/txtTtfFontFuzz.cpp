// libFuzzer target for faces from memory: a face FreeType opens, its metrics
// and the characters 32-126 (with kerning) must come out or be refused cleanly.
//
//   build-fuzz/text/txtTtfFontFuzz -max_len=65536 /tmp/tt text/fuzz/corpus/txtTtfFontFuzz
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fnFont.h"
#include "txtLine.h"
#include "txtTtfFont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto face = fnFace::FromMemory(std::vector<std::uint8_t>(data, data + size), 0, error);
    if (!face) return 0;
    txtTtfFont font(std::move(face), "Fuzz", 400, false);
    if (font.IsInvalid()) return 0;
    font.GetDescription();
    std::unique_ptr<txtChar> previous;
    for (std::int32_t code = 32; code <= 126; ++code) {
        auto c = font.GetChar(code, previous.get());
        if (c) previous = std::move(c);
    }
    return 0;
}
