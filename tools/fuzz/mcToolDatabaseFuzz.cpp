// libFuzzer target for tool database files: whatever the bytes, reading the
// entries, walking the groups, copying and moving them and writing the list back
// must neither crash, hang nor allocate beyond what the input's counts allow.
//
//   ./build.sh fuzz
//   build-fuzz/tools/mcToolDatabaseFuzz tools/fuzz/corpus/mcToolDatabaseFuzz -rss_limit_mb=512
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arArchive.h"
#include "mcToolDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Profile blocks tabulate many samples: long inputs only make slow runs.
    if (size > 65536) return 0;
    mcToolList list;
    try {
        ReadToolDatabaseBytes(std::vector<std::uint8_t>(data, data + size), list);
    } catch (const arException&) {
    }
    list.UpdateGroupPaths();
    std::vector<const mcTool*> entries;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        entries.push_back(list.At(i));
        (void)list.FindGroupEnd(list.At(i));
        (void)list.FindGroupStart(list.At(i));
    }
    if (!list.Empty()) {
        std::vector<std::unique_ptr<mcTool>> copies;
        list.CopyEntry(list.At(0), copies);
        list.MoveEntry(list.At(0), list.At(list.Size() - 1), true);
        list.InsertEntries(copies, nullptr, false);
    }
    (void)ToolDatabaseBytes(entries);
    return 0;
}
