// libFuzzer target for the single-line font records: whatever the bytes, the
// information and glyph records must read or refuse cleanly, and every glyph
// of a font that reads must lay out on a line and give its contours.
//
// Input: u32 length of the information record, that record, then the glyph record.
//
//   ./build.sh fuzz
//   build-fuzz/text/txtCorvaneFontFuzz -dict=text/fuzz/txtCorvaneFontFuzz.dict /tmp/qf text/fuzz/corpus/txtCorvaneFontFuzz
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "arArchive.h"
#include "txtBlock.h"
#include "txtCorvaneFont.h"
#include "txtSupport.h"
#include "vdContourGroupList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t infoSize;
    std::memcpy(&infoSize, data, 4);
    if (infoSize > size - 4) return 0;
    const std::span<const std::uint8_t> info(data + 4, infoSize), glyphs(data + 4 + infoSize, size - 4 - infoSize);
    txtCorvaneFont font;
    try {
        arArchive infoArchive{info};
        font.SerializeVersionInfo(infoArchive);
        arArchive glyphArchive{glyphs};
        font.SerializeGlyphData(glyphArchive);
    } catch (const arException&) {
        return 0;
    }
    std::string text;
    for (std::int32_t code = 1; code < 256; ++code) txtSupport::AppendUtf8(text, code == '\n' || code == '\r' ? 'x' : code);
    txtSupport::AppendUtf8(text, 0x20AC);
    txtBlock block(text, font, 0.0, 0.0, {1.0, 0.0}, false);
    vdContourGroupList groups(true);
    block.GetContours(&groups);
    return 0;
}
