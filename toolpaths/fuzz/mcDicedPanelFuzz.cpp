// libFuzzer target for the stored tiling layout: the bytes are read as a panel
// manager's record. A record that reads must store and read again to the same
// bytes; whatever the bytes: no crash, no hang, no allocation beyond them.
//
//   ./build.sh fuzz
//   build-fuzz/toolpaths/mcDicedPanelFuzz -rss_limit_mb=512 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "arArchive.h"
#include "mcDicedPanel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> stored;
    try {
        mcDicedPanelManager m;
        arArchive in{std::span<const std::uint8_t>(data, size)};
        m.Serialize(in);
        arArchive out(stored);
        m.Serialize(out);
    } catch (const arException&) {
        return 0;
    }
    mcDicedPanelManager again;
    arArchive in{std::span<const std::uint8_t>(stored)};
    again.Serialize(in);   // throws, and so fails the run, for a record we wrote and cannot read
    std::vector<std::uint8_t> second;
    arArchive out(second);
    again.Serialize(out);
    if (second != stored) std::abort();
    return 0;
}
