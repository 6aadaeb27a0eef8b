// libFuzzer target for the cutting-order text reader (the options text comes from
// toolpath files and templates): whatever the text, reading must neither crash nor
// hang, a refused text leaves no value above 10, and what is read writes back as a
// text that reads to the same list.
//
//   ./build.sh fuzz
//   build-fuzz/geometry/mcSequencingTextFuzz -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mcSequencingData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mcSequencingData s;
    s.FromText(text);
    for (std::int32_t v : s.SequenceTypes())
        if (v < 0 || v > mcSequenceType::Highest) std::abort();
    mcSequencingData again;
    if (!again.FromText(s.ToText()) || again.SequenceTypes() != s.SequenceTypes()) std::abort();
    return 0;
}
