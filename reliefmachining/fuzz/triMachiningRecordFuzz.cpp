// libFuzzer target for the machining records: hints, side data, the side data
// array, margins and depths. The first byte picks the reader. Whatever the rest
// holds, a read must neither crash, hang nor allocate more than its data can
// fill, and what it accepts must write itself again.
//
//   ./build.sh fuzz
//   build-fuzz/reliefmachining/triMachiningRecordFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>

#include "../../testing/tpFuzzRoundTrip.h"
#include "triMachiningRecords.h"

namespace {

template <class T>
void ReadAndWrite(const std::uint8_t* data, std::size_t size) {
    tp::testing::FuzzReadAndRewrite<T>(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    switch (data[0] % 5) {
        case 0: ReadAndWrite<triMC_HintList>(data + 1, size - 1); break;
        case 1: ReadAndWrite<triMC_SideData>(data + 1, size - 1); break;
        case 2: ReadAndWrite<triMC_SideDataArray>(data + 1, size - 1); break;
        case 3: ReadAndWrite<triModelMargins>(data + 1, size - 1); break;
        default: ReadAndWrite<triMachiningDepths>(data + 1, size - 1); break;
    }
    return 0;
}
