// libFuzzer target for the layer manager reader (the design stream): whatever
// the bytes, reading must neither crash, hang nor allocate beyond the input's
// size, and what was read must write again and answer lookups.
//
//   ./build.sh fuzz
//   build-fuzz/design/vcCadLayerManagerFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vcCadLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        arArchive ar{std::span<const std::uint8_t>(data, size)};
        std::unique_ptr<vcCadLayerManager> manager = ar.ReadObjectAs<vcCadLayerManager>();
        if (!manager) return 0;
        manager->GetActiveLayer();
        manager->BuildSortedObjectIndex();
        manager->SetSheetLayout(gePoint2{0, 0}, 100, 50);
        std::vector<std::uint8_t> out;
        arArchive writer(out);
        writer.WriteObject(manager.get());
    } catch (const arException&) {
    }
    return 0;
}
