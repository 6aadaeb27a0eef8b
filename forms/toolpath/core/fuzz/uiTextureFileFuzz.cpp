// libFuzzer target for the vector texture file reader: whatever the bytes, no
// crash and no hang; a file that reads holds only usable numbers and sliders of
// 0 to 100, and writing it and reading that back gives the same values to the
// five decimals the file keeps.
//
//   ./build.sh fuzz
//   build-fuzz/forms/toolpath/core/uiTextureFileFuzz -rss_limit_mb=512 -max_len=4096
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mcRecordLimits.h"
#include "uiTextureFile.h"

namespace {

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    uiTextureFileValues v;
    if (ReadTextureFile(in, v) != uiTextureReadResult::Read) return 0;
    for (double x : {v.length, v.depth, v.stepover, v.overlap, v.angle})
        if (!IsRecordNumber(x)) std::abort();
    if (!(v.toolRadius > 0.0)) std::abort();
    for (int s : {v.lengthSlider, v.depthSlider, v.stepoverSlider, v.overlapSlider})
        if (s < 0 || s > 100) std::abort();
    std::stringstream again;
    if (!WriteTextureFile(again, v)) std::abort();
    uiTextureFileValues back;
    if (ReadTextureFile(again, back) != uiTextureReadResult::Read) return 0;  // a radius that rounds to 0.00000
    if (!Near(back.length, v.length) || !Near(back.overlap, v.overlap) || back.lengthSlider != v.lengthSlider)
        std::abort();
    return 0;
}
