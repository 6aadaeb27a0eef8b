#pragma once
// A font for tests: box glyphs of chosen width, left bearing, height and
// advance, one kerning pair (A, V), and the space as a character without
// strokes. Codes without a glyph are refused, as a font refuses what it cannot
// make. Metrics: reference height 1000, scale 0.001, ascent 0.8, descent 0.2.
#include <map>
#include <memory>
#include <string>

#include "txtFont.h"
#include "txtLine.h"
#include "vdContour.h"
#include "vdContourGroup.h"

struct txtTestGlyph {
    double left = 0.1;     // left edge of the box from the origin
    double width = 0.6;
    double advance = 0.8;
    double top = 1.0;
};

class txtTestFont : public txtFont {
public:
    // Amount of the (A, V) pair in font units, and its factor to text units.
    static constexpr std::int32_t kPairAmount = -100;
    static constexpr double kPairFactor = 0.001;
    static constexpr double kSpaceAdvance = 0.3;

    explicit txtTestFont(std::string name = "Test") : txtFont(1) {
        name_ = std::move(name);
        referenceHeight_ = 1000.0;
        SetTextHeight(1.0);
        ascent_ = 0.8;
        descent_ = 0.2;
        kerning_ = std::make_unique<txtKerningPairs>(
            std::vector<txtKerningPairs::Pair>{{'A', 'V', kPairAmount}}, kPairFactor);
        for (char c = 'A'; c <= 'Z'; ++c) glyphs_[c] = {};
        for (char c = 'a'; c <= 'z'; ++c) glyphs_[c] = {0.1, 0.4, 0.6, 0.7};
        glyphs_['.'] = {0.1, 0.1, 0.3, 0.1};
    }

    void SetGlyph(std::int32_t code, const txtTestGlyph& glyph) { glyphs_[code] = glyph; }

    std::unique_ptr<txtChar> GetChar(std::int32_t code, txtChar* previous) override {
        const std::string description = GetDescription();
        auto outline = std::make_unique<vdContourGroup>(true);
        double advance = kSpaceAdvance;
        if (code != txtChar::kSpace) {
            const auto it = glyphs_.find(code);
            if (it == glyphs_.end()) return nullptr;
            const txtTestGlyph& g = it->second;
            auto box = std::make_unique<vdContour>(-1, 0.001);
            box->AppendLine(gePoint2{g.left, 0.0}, gePoint2{g.left + g.width, 0.0});
            box->LineTo(gePoint2{g.left + g.width, g.top});
            box->LineTo(gePoint2{g.left, g.top});
            box->LineTo(gePoint2{g.left, 0.0});
            outline->AddTail(std::move(box));
            advance = g.advance;
        }
        ApplyKerning(previous, code, description);
        return std::make_unique<txtChar>(code, description, std::move(outline), advance);
    }

    std::string GetDescription() const override { return GetSharedDescription() + "1,7,"; }

    void SetName(const std::string& name) { name_ = name; }
    void SetVertical(bool vertical) { vertical_ = vertical; }

private:
    std::map<std::int32_t, txtTestGlyph> glyphs_;
};
