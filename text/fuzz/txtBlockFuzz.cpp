// libFuzzer target for the text block reader: whatever the bytes, reading a
// txtBlock and then using it as the design view and toolpaths do (bounds,
// contour export, a hit test, the kerning target, an arc rebuild) must neither
// crash, hang nor grow without bound, and what was read must write again.
//
//   ./build.sh fuzz
//   build-fuzz/text/txtBlockFuzz -dict=text/fuzz/txtBlockFuzz.dict /tmp/txt text/fuzz/corpus/txtBlockFuzz
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "txtArcText.h"
#include "txtBlock.h"
#include "vcHitTest.h"
#include "vdContourGroupList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<txtBlock> block;
    try {
        arArchive ar{std::span<const std::uint8_t>(data, size)};
        block = ar.ReadObjectAs<txtBlock>();
    } catch (const arException&) {
        return 0;
    }
    if (!block) return 0;
    block->UpdateCachedBounds();
    vdContourGroupList groups(true);
    block->GetContours(&groups);
    const geBox2 box = block->GetBoundingBox();
    if (!box.IsInvalid()) {
        vcHitTestRequest request(box.Centre(), 0.1, vcHitMode::kNodes | vcHitMode::kSpans);
        block->HitTest(request);
        txtKernTarget target;
        if (block->FindKernTarget(box.Centre(), &target)) block->ApplyKern(&target, true, 0.1, 0.1);
    }
    if (txtArcText* arc = block->GetArcText()) arc->Rebuild();
    std::vector<std::uint8_t> out;
    arArchive writer(out);
    writer.WriteObject(block.get());
    return 0;
}
