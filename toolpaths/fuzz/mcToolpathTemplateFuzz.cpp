// libFuzzer target for toolpath template files: whatever the bytes, reading must
// neither crash, hang nor allocate beyond the input's size, and a failure is
// always an arException.
//
//   ./build.sh fuzz
//   build-fuzz/toolpaths/mcToolpathTemplateFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>

#include "arArchive.h"
#include "mcToolpathTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto templates = ReadToolpathTemplateFile(std::span<const std::uint8_t>(data, size));
        std::vector<const mcToolpathTemplate*> view;
        for (const auto& t : templates) view.push_back(t.get());
        // What was read must write again.
        WriteToolpathTemplateFile(view);
    } catch (const arException&) {
    }
    return 0;
}
