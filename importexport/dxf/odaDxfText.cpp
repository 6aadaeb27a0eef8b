#include "odaDxfText.h"

#include <algorithm>
#include <cctype>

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

odaDxfTextFonts::odaDxfTextFonts() = default;
odaDxfTextFonts::~odaDxfTextFonts() = default;

txtFont* odaDxfTextFonts::FontFor(const std::string& fontFile) {
    auto found = fonts_.find(fontFile);
    if (found != fonts_.end()) return found->second.get();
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
    if (!font) font = TrueTypeFont(kFallbackFace);
    if (font && !font->SetTextHeight(kFontHeight)) font.reset();
    return (fonts_[fontFile] = std::move(font)).get();
}

odaDxfTextLines odaDxfTextFonts::Layout(std::string_view text, const std::string& fontFile, double height,
                                        double widthFactor, double tolerance,
                                        const std::function<void(std::size_t)>& keep) {
    if (!(height > 0.0) || !(widthFactor > 0.0)) return {};
    return Layout(text, FontFor(fontFile), height, widthFactor, tolerance, keep);
}

odaDxfTextLines odaDxfTextFonts::Layout(std::string_view text, txtFont* font, double height, double widthFactor,
                                        double tolerance, const std::function<void(std::size_t)>& keep) {
    odaDxfTextLines lines;
    if (!(height > 0.0) || !(widthFactor > 0.0)) return lines;
    if (!font) return lines;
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
        // before: each is placed as it is made, and only the one before is
        // held, so that a line of millions of characters holds no more than
        // the outlines kept (each shown to `keep` first).
        const double baseline = -kOdaTextLineSpacing * height * lines.count;
        std::unique_ptr<txtChar> previous;
        double pen = 0.0;
        for (std::size_t at = 0; at < line.size();) {
            std::unique_ptr<txtChar> c = font->GetChar(txtSupport::DecodeUtf8(line, at), previous.get());
            if (!c) continue;
            if (previous) pen += previous->GetCellAdvance();
            if (const vdContourGroup* outline = c->GetOutline()) {
                for (auto p = outline->GetHeadPosition(); p;) {
                    const vdContour* contour = vdContourGroup::GetNext(p);
                    std::vector<gePoint2> points;
                    if (contour->Polygonize(points, glyphTolerance) < 2) continue;
                    if (keep) keep(points.size());
                    for (gePoint2& q : points)
                        q = {(pen + q.x + c->GetCentreOffset()) * scale * widthFactor, baseline + q.y * scale};
                    lines.outlines.push_back(std::move(points));
                    lines.closed.push_back(contour->IsClosed());
                }
            }
            previous = std::move(c);
        }
        if (previous) pen += previous->GetCellAdvance();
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
