#include "txtTtfFont.h"

#include <cmath>

#include "fnFont.h"
#include "geMatrix.h"
#include "txtGlyphOutline.h"
#include "txtLine.h"
#include "vdContourGroup.h"

namespace {
// Tolerance of glyph contours (text units), as text characters use.
constexpr double kContourTolerance = 0.001;
// The two spaces a font makes without strokes.
constexpr std::int32_t kIdeographicSpace = 0x3000;
// The "H" box is trusted as the reference height only when sTypoAscender is
// within this factor of it either way.
constexpr double kReferenceRatioLow = 0.3, kReferenceRatioHigh = 3.0;

std::string MatchName(const std::string& name) { return !name.empty() && name[0] == '@' ? name.substr(1) : name; }
}  // namespace

txtTtfFont::txtTtfFont(const std::string& faceName, std::int32_t weight, bool italic, const fnFontSet* set)
    : txtFont(0), italic_(italic) {
    name_ = faceName;
    weight_ = weight;
    const fnFontSet& fonts = set ? *set : fnFontSet::System();
    fnMatch match;
    std::string error;
    if (fonts.Match(MatchName(faceName), weight, italic, match, error)) face_ = fnFace::FromMatch(match, error);
    invalid_ = !LoadMetrics();
}

txtTtfFont::txtTtfFont(std::unique_ptr<fnFace> face, const std::string& faceName, std::int32_t weight, bool italic)
    : txtFont(0), face_(std::move(face)), italic_(italic) {
    name_ = faceName;
    weight_ = weight;
    invalid_ = !LoadMetrics();
}

txtTtfFont::~txtTtfFont() = default;

std::string txtTtfFont::GetFamilyFound() const { return face_ ? face_->GetFamily() : std::string(); }

bool txtTtfFont::LoadMetrics() {
    kerning_.clear();
    vertical_ = !name_.empty() && name_[0] == '@';
    if (!face_) return false;
    const fnMetrics& m = face_->GetMetrics();
    em_ = m.unitsPerEm;
    ascent_ = m.winAscent;
    descent_ = m.winDescent;
    referenceHeight_ = m.typoAscender;
    fnGlyph h;
    std::string error;
    if (face_->LoadGlyph(face_->GlyphIndex('H'), h, error) && !h.points.empty()) {
        const double box = h.yMax - h.yMin;
        const double ratio = referenceHeight_ / box;
        if (box > 0.0 && ratio > kReferenceRatioLow && ratio < kReferenceRatioHigh) referenceHeight_ = box;
    }
    // Without a usable reference height every glyph would come out in design
    // units, a thousand times too large: no font rather than a wrong one.
    if (!SetTextHeight(textHeight_)) return false;
    ascent_ *= scale_;
    descent_ *= scale_;
    description_ = GetDescription();
    return true;
}

std::string txtTtfFont::GetDescription() const {
    // The logical font's thirteen fields: height (the negative em square),
    // width, escapement, orientation, weight, italic, underline, strike-out,
    // character set (default), output and clip precision, quality, pitch and family.
    return GetSharedDescription() + "1," + std::to_string(-em_) + ",0,0,0," + std::to_string(weight_) + "," +
           (italic_ ? "1" : "0") + ",0,0,1,0,0,4,0";
}

const txtTtfFont::Glyph* txtTtfFont::FindGlyph(std::int32_t code) {
    const auto found = glyphs_.find(code);
    if (found != glyphs_.end()) return &found->second;
    Glyph& glyph = glyphs_[code];
    fnGlyph outline;
    std::string error;
    std::vector<std::uint8_t> records;
    if (code < 0 || !face_->LoadGlyph(face_->GlyphIndex(static_cast<std::uint32_t>(code)), outline, error) ||
        !txtGlyphToRecords(outline, records))
        return &glyph;
    std::unique_ptr<vdContourGroup> group = GlyphOutlineToContours(records, kContourTolerance);
    if (!group) return &glyph;
    if (group->IsEmpty() && code != txtChar::kSpace && code != kIdeographicSpace) return &glyph;
    group->Transform(ScalingMatrix2D(geVector2{scale_, scale_}));
    glyph.advance = outline.advance * scale_;
    // The first character of a glyph measures its centring; later ones copy it.
    txtChar centred(code, std::string(), std::move(group), glyph.advance);
    glyph.centreOffset = centred.GetCentreOffset();
    glyph.width = centred.GetWidth();
    glyph.outline = centred.GetOutline()->Clone();
    return &glyph;
}

std::unique_ptr<txtChar> txtTtfFont::GetChar(std::int32_t code, txtChar* previous) {
    if (invalid_) return nullptr;
    const Glyph* glyph = FindGlyph(code);
    if (!glyph->outline) return nullptr;
    std::unique_ptr<vdContourGroup> outline = glyph->outline->Clone();
    if (!outline) return nullptr;
    auto character = std::make_unique<txtChar>(code, description_, std::move(outline), glyph->advance,
                                               glyph->centreOffset, glyph->width);
    if (previous && previous->GetFontDescription() == description_ && previous->GetCode() >= 0 && code >= 0) {
        const std::uint64_t key = static_cast<std::uint64_t>(previous->GetCode()) << 32 | static_cast<std::uint32_t>(code);
        auto k = kerning_.find(key);
        if (k == kerning_.end())
            k = kerning_.emplace(key, face_->PairKerning(static_cast<std::uint32_t>(previous->GetCode()),
                                                         static_cast<std::uint32_t>(code))).first;
        previous->SetExtraSpacing(k->second * scale_);
    }
    return character;
}
