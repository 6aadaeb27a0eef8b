#pragma once
// Letters of a font Debian ships (DejaVu Sans, fonts-dejavu-core) as contour
// groups in millimetres, for the tests that carve and inlay real lettering.
//
//     std::unique_ptr<vdContourGroup> a = uiGlyphShapes::Glyph('A', 20);  // null without the font
#include <filesystem>
#include <memory>

#include "fnFont.h"
#include "geMatrix.h"
#include "txtLine.h"
#include "txtTtfFont.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"

namespace uiGlyphShapes {

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glyph scaled to `capHeight` (a capital's height), its origin where the
// font puts it; null when the font is missing.
inline std::unique_ptr<vdContourGroup> Glyph(char code, double capHeight) {
    if (!std::filesystem::exists(kDejaVu)) return nullptr;
    static const std::unique_ptr<fnFontSet> set = fnFontSet::FromFiles({kDejaVu});
    static txtTtfFont font("DejaVu Sans", 400, false, set.get());
    std::unique_ptr<txtChar> c = font.GetChar(code, nullptr);
    if (!c || !c->GetOutline()) return nullptr;
    std::unique_ptr<vdContourGroup> g = c->GetOutline()->Clone();
    const geMatrix3 scale = ScalingMatrix2D(geVector2{capHeight, capHeight});
    for (auto pos = g->GetHeadPosition(); pos;) Transform(*vdContourGroup::GetNext(pos), scale);
    return g;
}

}  // namespace uiGlyphShapes
