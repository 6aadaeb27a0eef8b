// libFuzzer target for the document's "Simulation" record: whatever the bytes,
// reading must neither crash, hang nor allocate beyond what the input holds; a
// record it accepts must write itself again and read back to the same settings.
//
//   ./build.sh fuzz
//   build-fuzz/view3d/core/q3dSimulationStreamFuzz -rss_limit_mb=512 -max_len=1024
//       view3d/core/fuzz/corpus/q3dSimulationStreamFuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "arArchive.h"
#include "q3dSimulation.h"
#include "q3dSimulationStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        arArchive in{std::span<const std::uint8_t>(data, size)};
        SerializeSimulationSettings(in);
    } catch (const arException&) {
        return 0;
    }
    const q3dSimulationSettings read = GetSimulationPanelSettings();
    if (read.fillMode < 0 || read.fillMode > 2) std::abort();
    std::vector<std::uint8_t> out;
    arArchive again(out);
    SerializeSimulationSettings(again);
    arArchive back{std::span<const std::uint8_t>(out)};
    SerializeSimulationSettings(back);
    const q3dSimulationSettings reread = GetSimulationPanelSettings();
    if (reread.fillMode != read.fillMode || reread.inlayColour != read.inlayColour ||
        reread.materialColour != read.materialColour || reread.toolpathColour != read.toolpathColour)
        std::abort();
    return 0;
}
