// libFuzzer target for plate production's readers of outside text: the stored
// "_ppd_FieldData" lines, the table text of the dialog's edit and the bytes of a
// table file. Whatever the bytes, they must neither crash, hang nor grow memory
// beyond the caps.
//
// Seeds: fuzz/corpus/plFieldDataFuzz, written by the FuzzSeeds test of
// forms/production/core/tests. New inputs go to a scratch folder:
//
//   ./build.sh fuzz
//   mkdir -p /tmp/pl && build-fuzz/forms/production/core/plFieldDataFuzz -max_len=65536 /tmp/pl \
//       forms/production/core/fuzz/corpus/plFieldDataFuzz
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plPlateProduction.h"
#include "plTextData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    plPlateProduction::ParseFieldData(bytes);
    plTextData table;
    plPlateProduction::FillTable(bytes, table);
    for (int r = 0; r < table.GetDataLineCount() && r < 50; ++r) table.GetField(r, r % 4);
    std::string text, message;
    plPlateProduction::ReadTableBytes(bytes, text, message);
    return 0;
}
