// libFuzzer target for the design-object list reader: whatever the bytes,
// reading a vcCadObjectList (with its contours, tabs, groups and markers) must
// neither crash, hang nor allocate beyond the input's size, and what was read
// must write again.
//
//   ./build.sh fuzz
//   build-fuzz/design/vcCadObjectListFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vcCadObject.h"
#include "vcCadObjectList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        arArchive ar{std::span<const std::uint8_t>(data, size)};
        std::unique_ptr<vcCadObjectList> list = ar.ReadObjectAs<vcCadObjectList>();
        if (!list) return 0;
        list->ForEach([](vcCadObject* o) { o->GetBoundingBox(); });
        std::vector<std::uint8_t> out;
        arArchive writer(out);
        writer.WriteObject(list.get());
    } catch (const arException&) {
    }
    return 0;
}
