// libFuzzer target for the archives of the 3D view's plane, cylinder and screen
// layout. The first byte picks the class; whatever the rest holds, a read must
// neither crash, hang nor allocate more than its data can fill, and what it
// accepts must draw its grid or mesh and write itself again.
//
//   ./build.sh fuzz
//   build-fuzz/view3d/core/q3dViewArchiveFuzz -rss_limit_mb=512 -max_len=4096
#include <cstddef>
#include <cstdint>

#include "../../testing/tpFuzzRoundTrip.h"
#include "q3dPlane.h"
#include "q3dScreenLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 3) {
    case 0:
        tp::testing::FuzzReadAndRewrite<q3dPlane>(body, bodySize, [](q3dPlane& plane) {
            (void)plane.GridLines();
            (void)plane.GetBoundingBox();
        });
        break;
    case 1:
        tp::testing::FuzzReadAndRewrite<q3dCylinder>(body, bodySize, [](q3dCylinder& cylinder) {
            cylinder.BuildMesh();
            (void)cylinder.GetBoundingBox();
        });
        break;
    default:
        tp::testing::FuzzReadAndRewrite<q3dScreenLayout>(body, bodySize);
        break;
    }
    return 0;
}
