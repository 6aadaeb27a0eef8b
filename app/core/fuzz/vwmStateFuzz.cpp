// Any profile text read back as a window state or a monitor layout: it is read or
// refused, never crashes, and what is read writes back to text that reads the same.
#include "q3dScreenLayout.h"
#include "vwmStateList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vwmState state;
    if (vwmParseState(text, state)) {
        vwmState again;
        if (!vwmParseState(vwmFormatState(state), again) || again.rect != state.rect) std::abort();
    }
    q3dScreenLayout layout;
    if (layout.Parse(text)) {
        q3dScreenLayout again;
        if (!again.Parse(layout.Format()) || !again.Equals(layout)) std::abort();
    }
    return 0;
}
