// libFuzzer target for the tool archive reader: whatever the bytes, reading a tool
// of any kind, querying it, cloning it and writing it back must neither crash,
// hang nor allocate beyond what the input's counts allow.
//
//   ./build.sh fuzz
//   build-fuzz/tools/mcToolArchiveFuzz -rss_limit_mb=512 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "mcToolKinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A profile block tabulates up to millions of samples per segment: long
    // inputs only make slow runs, not new paths.
    if (size > 4096) return 0;
    try {
        arArchive ar(std::span<const std::uint8_t>(data, size));
        std::unique_ptr<mcTool> tool = ar.ReadObjectAs<mcTool>();
        if (!tool) return 0;
        for (float x : {0.0f, 0.5f, tool->Radius, 1e30f}) {
            (void)tool->GetProfileHeight(x, true);
            (void)tool->GetProfileRadius(x, false);
        }
        (void)tool->GetPassDepth(5, 1.0);
        (void)tool->GetNumberOfPasses(0.5, 3.0);
        (void)tool->GetDefaultName();
        if (std::unique_ptr<mcTool> copy = tool->Clone(!tool->Data.InMM)) {
            std::vector<std::uint8_t> out;
            arArchive store(out);
            store.WriteObject(copy.get());
        }
    } catch (const arException&) {
    }
    return 0;
}
