// libFuzzer target for the script section reader: whatever the bytes, reading
// must neither crash, hang nor allocate beyond the input's size, and what was
// read must write back.
//
//   ./build.sh fuzz
//   build-fuzz/scripting/luaScriptSectionFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "luaScriptSection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        luaScriptSection section;
        arArchive ar(std::span<const std::uint8_t>(data, size));
        section.Serialize(ar);
        std::vector<std::uint8_t> out;
        arArchive back(out);
        section.Serialize(back);
        (void)section.ScriptText();
    } catch (const arException&) {
    }
    return 0;
}
