// libFuzzer target for the archives of triangle models, holding tabs and tab
// lists (and through them meshes and vertex arrays). The first byte picks the
// reader. Whatever the rest holds, a read must neither crash, hang nor allocate
// more than its data can fill, and what it accepts must walk, measure and write
// itself again.
//
//   ./build.sh fuzz
//   build-fuzz/components/triMeshFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>

#include "../../testing/tpFuzzRoundTrip.h"
#include "triModel.h"
#include "triModelTab.h"

namespace {

bool Touch(const gePoint3& a, const gePoint3& b, const gePoint3& c, void* user) {
    *static_cast<double*>(user) += a.x + b.y + c.z;
    return true;
}

template <class T>
void ReadAndUse(const std::uint8_t* data, std::size_t size) {
    tp::testing::FuzzReadAndRewrite<T>(data, size, [](T& object) {
        double sum = 0.0;
        object.ForEachTriangle(Touch, &sum);
        (void)object.TriangleCount();
        (void)object.GetBoundingBox();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t which = data[0] % 3;
    if (which == 0) ReadAndUse<triModel>(data + 1, size - 1);
    else if (which == 1) ReadAndUse<triModelTab>(data + 1, size - 1);
    else ReadAndUse<triModelTabList>(data + 1, size - 1);
    return 0;
}
