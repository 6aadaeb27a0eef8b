#include "odaDxfText.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "txtCorvaneFont.h"
#include "txtLine.h"
#include "txtSupport.h"
#include "txtTtfFont.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

constexpr const char* kFallbackFace = "DejaVu Sans";
// A font's glyphs are laid out at this height and scaled afterwards, so one
// font serves every height.
constexpr double kFontHeight = 1.0;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    return s;
}

// "fonts/Arial.TTF" -> "Arial"; the extension apart.
std::string Stem(const std::string& file, std::string* extension) {
    const std::size_t slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (extension) *extension = dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::unique_ptr<txtFont> TrueTypeFont(const std::string& face) {
    auto font = std::make_unique<txtTtfFont>(face, 400, false);
    if (font->IsInvalid()) return nullptr;
    return font;
}

}  // namespace

// A code as a font makes it here: its character (null when the font cannot
// make it), held to read its metrics and outline, and the outline's polygons
// at the tolerance they were last made at.
struct odaDxfTextFonts::Glyph {
    bool asked = false;
    std::unique_ptr<txtChar> character;
    double polygonTolerance = -1.0;   // -1: no polygons made yet
    std::vector<std::vector<gePoint2>> polygons;
    std::vector<bool> closed;

    // The outline's polygons within `tolerance`, each of at least two points.
    void MakePolygons(double tolerance) {
        polygons.clear();
        closed.clear();
        polygonTolerance = tolerance;
        const vdContourGroup* outline = character ? character->GetOutline() : nullptr;
        if (!outline) return;
        for (auto p = outline->GetHeadPosition(); p;) {
            const vdContour* contour = vdContourGroup::GetNext(p);
            std::vector<gePoint2> points;
            if (contour->Polygonize(points, tolerance) < 2) continue;
            polygons.push_back(std::move(points));
            closed.push_back(contour->IsClosed());
        }
    }
};

// A font's glyphs (the ASCII ones by their code, for the common case at the
// cost of an index) and its kerning by pair (first << 32 | second).
struct odaDxfTextFonts::FontGlyphs {
    std::vector<Glyph> ascii;   // 128 once the first ASCII code is asked
    std::unordered_map<std::int32_t, Glyph> others;
    std::unordered_map<std::uint64_t, double> kerning;
    std::uint64_t lastPair = ~std::uint64_t{0};   // none: no code is negative in both halves
    double lastKerning = 0.0;
};

odaDxfTextFonts::odaDxfTextFonts() = default;
odaDxfTextFonts::~odaDxfTextFonts() = default;

txtFont* odaDxfTextFonts::FontFor(const std::string& fontFile, const odaDxfTextSpend& spend) {
    auto found = fonts_.find(fontFile);
    if (found != fonts_.end()) return found->second.get();
    if (spend) spend(kOdaTextFontWork);
    ++made_.fonts;
    std::string extension;
    const std::string stem = Stem(fontFile, &extension);
    std::unique_ptr<txtFont> font;
    if (extension == "shx") {
        for (const auto& info : GetSingleLineFontList()) {
            std::unique_ptr<txtCorvaneFont> single = CreateSingleLineFont(info->name, kFontHeight);
            if (single && !single->IsInvalid()) font = std::move(single);
            if (font) break;
        }
    } else if (!stem.empty()) {
        font = TrueTypeFont(stem);
    }
    if (!font) {
        if (spend && !stem.empty() && extension != "shx") spend(kOdaTextFontWork);   // a second match
        font = TrueTypeFont(kFallbackFace);
    }
    if (font && !font->SetTextHeight(kFontHeight)) font.reset();
    return (fonts_[fontFile] = std::move(font)).get();
}

odaDxfTextFonts::Glyph& odaDxfTextFonts::GlyphOf(txtFont& font, FontGlyphs& glyphs, std::int32_t code,
                                                 const odaDxfTextSpend& spend) {
    constexpr std::int32_t kAscii = 128;
    Glyph* glyph = nullptr;
    if (code >= 0 && code < kAscii) {
        if (glyphs.ascii.empty()) glyphs.ascii.resize(kAscii);
        glyph = &glyphs.ascii[static_cast<std::size_t>(code)];
        if (glyph->asked) return *glyph;
    } else if (const auto found = glyphs.others.find(code); found != glyphs.others.end()) {
        return found->second;
    }
    // Charged before the table grows: a text of a million codes no font
    // draws is refused, not kept.
    if (spend) spend(kOdaTextGlyphWork);
    ++made_.glyphs;
    if (!glyph) glyph = &glyphs.others[code];
    glyph->asked = true;
    glyph->character = font.GetChar(code, nullptr);
    return *glyph;
}

double odaDxfTextFonts::Kerning(txtFont& font, FontGlyphs& glyphs, std::int32_t first, std::int32_t second,
                                const odaDxfTextSpend& spend) {
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32 |
                              static_cast<std::uint32_t>(second);
    // A run of one pair (blanks, a row of dashes) finds it without a hash.
    if (glyphs.lastPair == key) return glyphs.lastKerning;
    const auto found = glyphs.kerning.find(key);
    if (found != glyphs.kerning.end()) {
        glyphs.lastPair = key;
        glyphs.lastKerning = found->second;
        return found->second;
    }
    if (spend) spend(kOdaTextPairWork);
    ++made_.pairs;
    // The font sets the kerning of a pair on the first of its characters as
    // it makes the second.
    double kerning = 0.0;
    if (std::unique_ptr<txtChar> before = font.GetChar(first, nullptr)) {
        font.GetChar(second, before.get());
        kerning = before->GetExtraSpacing();
    }
    glyphs.kerning.emplace(key, kerning);
    return kerning;
}

odaDxfTextLines odaDxfTextFonts::Layout(std::string_view text, const std::string& fontFile, double height,
                                        double widthFactor, double tolerance,
                                        const std::function<void(std::size_t)>& keep, const odaDxfTextSpend& spend) {
    if (!(height > 0.0) || !(widthFactor > 0.0)) return {};
    return Layout(text, FontFor(fontFile, spend), height, widthFactor, tolerance, keep, spend);
}

odaDxfTextLines odaDxfTextFonts::Layout(std::string_view text, txtFont* font, double height, double widthFactor,
                                        double tolerance, const std::function<void(std::size_t)>& keep,
                                        const odaDxfTextSpend& spend) {
    odaDxfTextLines lines;
    if (!(height > 0.0) || !(widthFactor > 0.0)) return lines;
    if (!font) return lines;
    std::unique_ptr<FontGlyphs>& glyphs = glyphs_[font];
    if (!glyphs) glyphs = std::make_unique<FontGlyphs>();
    const double scale = height / kFontHeight;
    // A glyph finer than a hundred-thousandth of the text height shows nothing
    // more, and a huge height must not ask for countless points.
    constexpr double kFinestGlyphTolerance = 1e-5;
    const double glyphTolerance = std::max(tolerance / scale, kFinestGlyphTolerance * kFontHeight);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        // Kerning lands on a character when the next one is made, on the one
        // before: each is placed as it is made, so that a line of millions of
        // characters holds no more than the outlines kept (each shown to
        // `keep` first).
        const double baseline = -kOdaTextLineSpacing * height * lines.count;
        const txtChar* previous = nullptr;
        double pen = 0.0;
        for (std::size_t at = 0; at < line.size();) {
            // ASCII, the common case, without a call for each character.
            const unsigned char byte = static_cast<unsigned char>(line[at]);
            const std::int32_t code = byte < 0x80 ? static_cast<std::int32_t>(byte) : txtSupport::DecodeUtf8(line, at);
            if (byte < 0x80) ++at;
            Glyph& glyph = byte < 0x80 && !glyphs->ascii.empty() && glyphs->ascii[byte].asked
                               ? glyphs->ascii[byte]
                               : GlyphOf(*font, *glyphs, code, spend);
            const txtChar* c = glyph.character.get();
            if (!c) continue;
            if (previous) pen += previous->GetAdvance() + Kerning(*font, *glyphs, previous->GetCode(), code, spend);
            // Exact: polygons are kept for the very tolerance they were made at.
            if (glyph.polygonTolerance != glyphTolerance) glyph.MakePolygons(glyphTolerance);
            for (std::size_t i = 0; i < glyph.polygons.size(); ++i) {
                const std::vector<gePoint2>& made = glyph.polygons[i];
                if (keep) keep(made.size());
                std::vector<gePoint2>& points = lines.outlines.emplace_back();
                points.reserve(made.size());
                for (const gePoint2& q : made)
                    points.push_back({(pen + q.x + c->GetCentreOffset()) * scale * widthFactor, baseline + q.y * scale});
                lines.closed.push_back(glyph.closed[i]);
            }
            previous = c;
        }
        if (previous) pen += previous->GetAdvance();
        lines.width = std::max(lines.width, pen * scale * widthFactor);
        ++lines.count;
        pos = end + 1;
    }
    return lines;
}

std::string odaMTextPlain(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '{' || ch == '}') continue;
        if (ch != '\\' || i + 1 >= text.size()) {
            out += ch;
            continue;
        }
        const char code = text[++i];
        switch (code) {
        case 'P': out += '\n'; break;
        case '~': out += ' '; break;
        case '\\': case '{': case '}': out += code; break;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
        default: {
            // A code with a value ends at its ';' ("\fArial|b0;", "\H2.5x;").
            const std::size_t semicolon = text.find(';', i);
            if (semicolon == std::string_view::npos) return out;
            i = semicolon;
        }
        }
    }
    return out;
}

std::string odaTextPlain(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%%") != 0 || i + 2 >= text.size()) {
            out += text[i];
            continue;
        }
        switch (std::tolower(static_cast<unsigned char>(text[i + 2]))) {
        case 'd': out += "\xC2\xB0"; break;
        case 'p': out += "\xC2\xB1"; break;
        case 'c': out += "\xE2\x8C\x80"; break;
        case '%': out += '%'; break;
        case 'u': case 'o': break;
        default: out += text.substr(i, 3); break;
        }
        i += 2;
    }
    return out;
}
