// libFuzzer target for the default tool file reader: the bytes are read as a
// drilling form's file (version 1, one tool), as a two-tool form's and as the
// V-carving and pocket forms'. A file that reads must write and read again to the same
// bytes; whatever the bytes: no crash, no hang, no allocation beyond them.
//
//   ./build.sh fuzz
//   build-fuzz/forms/toolpath/core/uiDefaultToolFileFuzz -rss_limit_mb=512 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "arArchive.h"
#include "mcTool.h"
#include "uiDefaultToolFile.h"
#include "uiPocketMachineFormModel.h"
#include "uiTapercutFormModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::int32_t count : {1, 2}) {
        std::vector<std::unique_ptr<mcTool>> tools;
        try {
            tools = ParseDefaultToolFile(std::span<const std::uint8_t>(data, size), 1, count);
        } catch (const arException&) {
            continue;
        }
        std::vector<const mcTool*> pointers;
        for (const auto& t : tools) pointers.push_back(t.get());
        const std::vector<std::uint8_t> stored = DefaultToolFileBytes(1, pointers);
        std::vector<const mcTool*> again;
        const auto reread = ParseDefaultToolFile(stored, 1, count);  // throws, and so fails the run, for bytes we wrote
        for (const auto& t : reread) again.push_back(t.get());
        if (DefaultToolFileBytes(1, again) != stored) std::abort();
    }
    // The pocket form's file: newer versions give no tools, version 1 one tool.
    try {
        std::unique_ptr<mcTool> pocket, clear;
        ParsePocketDefaultTools(std::span<const std::uint8_t>(data, size), pocket, clear);
        const std::vector<std::uint8_t> stored = PocketDefaultToolBytes(pocket.get(), clear.get());
        std::unique_ptr<mcTool> a, b;
        ParsePocketDefaultTools(stored, a, b);
        if (PocketDefaultToolBytes(a.get(), b.get()) != stored) std::abort();
    } catch (const arException&) {
    }
    // The V-carving form's file, whose second tool may refer back to the first.
    std::unique_ptr<mcTool> carving, clearance;
    try {
        ParseTapercutDefaultTools(std::span<const std::uint8_t>(data, size), carving, clearance);
    } catch (const arException&) {
        return 0;
    }
    const std::vector<std::uint8_t> stored = TapercutDefaultToolBytes(carving.get(), clearance.get());
    std::unique_ptr<mcTool> a, b;
    ParseTapercutDefaultTools(stored, a, b);
    if (TapercutDefaultToolBytes(a.get(), b.get()) != stored) std::abort();
    return 0;
}
