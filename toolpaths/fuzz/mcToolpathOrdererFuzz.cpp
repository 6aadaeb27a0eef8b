// libFuzzer target for the section reorderer. The first byte picks the
// sequencing option (0, 2, 6, 8 or 10), the rest is a move stream. A stream the
// validator accepts goes through build, reorder and destroy; when it was
// rewritten, the result must validate and hold the same cut sections, byte for
// byte, as a multiset. Whatever the bytes: no crash, no hang, no read outside them.
//
//   ./build.sh fuzz
//   build-fuzz/toolpaths/mcToolpathOrdererFuzz -rss_limit_mb=512 -max_len=65536
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "mcMoveStream.h"
#include "mcSequencingData.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathOrderer.h"

namespace {

using Section = std::vector<std::uint8_t>;

// Every run from a section start to the next section end, as bytes, sorted.
std::vector<Section> Sections(const std::uint8_t* data, std::size_t size) {
    std::vector<Section> out;
    const std::uint8_t* open = nullptr;
    ForEachMoveRecord(data, size, {}, [&](mcMoveRecord r) {
        const std::int32_t kind = r.Kind() & ~mcMoveKind::RotaryBit;
        if (kind == mcMoveKind::SectionStart) open = r.at;
        if (kind == mcMoveKind::SectionEnd && open) {
            out.emplace_back(open, r.at + MoveRecordSpan(r));
            open = nullptr;
        }
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int options[] = {0, 2, 6, 8, 10};
    const int option = options[data[0] % 5];
    ++data;
    --size;
    if (!ValidateMoveStream(data, size)) return 0;
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    mcToolpath tp("fuzz", std::make_unique<mcEndMillTool>(d), mcToolpathPosData{}, nullptr);
    tp.SetMoveData(std::vector<std::uint8_t>(data, data + size));
    const std::vector<Section> before = Sections(tp.GetMoveData(), tp.GetMoveDataSize());
    mcSequencingData sequencing;
    sequencing.SetSequenceType(option, true);
    if (!ReorderToolpathSections(tp, sequencing)) {
        if (tp.GetMoveDataSize() != size || !std::equal(data, data + size, tp.GetMoveData())) std::abort();
        return 0;
    }
    if (!ValidateMoveStream(tp.GetMoveData(), tp.GetMoveDataSize())) std::abort();
    if (Sections(tp.GetMoveData(), tp.GetMoveDataSize()) != before) std::abort();
    return 0;
}
