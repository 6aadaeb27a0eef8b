// libFuzzer target for a stored profile toolpath: the archived toolpath object
// (base record, pass data, chord tolerance) and the pass data record alone.
// Whatever the bytes, reading must neither crash, hang nor allocate beyond the
// input's size; a toolpath that reads is written again.
//
//   ./build.sh fuzz
//   build-fuzz/toolpaths/mcProfileToolpathFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "mcProfileToolpath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        arArchive ar(bytes);
        mcProfileToolpathData pass;
        pass.Serialize(ar);
    } catch (const arException&) {
    }
    try {
        arArchive ar(bytes);
        std::unique_ptr<mcProfileToolpath> tp = ar.ReadObjectAs<mcProfileToolpath>();
        if (tp) {
            std::vector<std::uint8_t> out;
            arArchive back(out);
            back.WriteObject(tp.get());
        }
    } catch (const arException&) {
    }
    return 0;
}
