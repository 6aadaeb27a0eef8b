#pragma once
// Text of a drawing as glyph outlines: TEXT, ATTRIB and MTEXT strings laid out
// with the program's fonts. Internal to the import.
//
//     odaDxfTextFonts fonts;
//     odaDxfTextLines lines = fonts.Layout("Wände", "arial.ttf", 2.5, 1.0, 0.001);
//     // lines.outlines: polygons (closed glyph outlines, or the open strokes of a
//     // single-line font) with the first baseline on y = 0, the text starting
//     // at x = 0; lines.width, lines.count for justification
//
// A style's font file picks the face: a TrueType or OpenType file by its name
// without extension (fontconfig's best match), an SHX shape font by the first
// single-line font the program lists, and no file or no match DejaVu Sans.
// Lines are 5/3 of the height apart; a code the font cannot make is skipped.
// Glyph curves become polygons within `tolerance` (drawing units). One thread.
//
// Cost: a character laid out costs a lookup of its glyph and of its pair's
// kerning, and the copy of its outline's points; what each font makes of a
// code, of a pair and of a glyph's polygons at a tolerance is kept here, made
// once and never again for this object. What is made once is shown to `spend`
// first, in the import's units of work (odaDrawingImport::kMaxWork), below.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gePoint.h"

class txtFont;

// Baselines of text lines lie this many text heights apart.
inline constexpr double kOdaTextLineSpacing = 5.0 / 3.0;

// The work of what a layout makes once, in the import's units (a step of
// about 1.5 ns; BM_DxfTextWork measures each): a font found by its file's name
// (fontconfig's match and the face's metrics, about 0.4 ms), a code's glyph
// made (loaded, converted, measured), a pair's kerning found (two characters
// made and the pair shaped).
inline constexpr long long kOdaTextFontWork = 300'000;
inline constexpr long long kOdaTextGlyphWork = 20'000;
inline constexpr long long kOdaTextPairWork = 12'000;

// Shown the work of what a layout is about to make once; may throw to stop it.
using odaDxfTextSpend = std::function<void(long long work)>;

struct odaDxfTextLines {
    std::vector<std::vector<gePoint2>> outlines;
    std::vector<bool> closed;   // per outline: a filled glyph's, or an open stroke
    double width = 0.0;   // the longest line's advance
    int count = 0;        // lines
};

class odaDxfTextFonts {
public:
    odaDxfTextFonts();
    ~odaDxfTextFonts();
    odaDxfTextFonts(const odaDxfTextFonts&) = delete;
    odaDxfTextFonts& operator=(const odaDxfTextFonts&) = delete;

    // `text`: UTF-8, lines separated by '\n'. Nothing for a height that is not
    // above 0 or a font that cannot be had. `keep`, when given, is shown the
    // point count of each outline before it is kept, and may throw to stop the
    // layout there (a budget of what a text may take); `spend` likewise what is
    // made once (see kOdaTextGlyphWork).
    odaDxfTextLines Layout(std::string_view text, const std::string& fontFile, double height, double widthFactor,
                           double tolerance, const std::function<void(std::size_t points)>& keep = nullptr,
                           const odaDxfTextSpend& spend = nullptr);
    // The same in a font FontFor gave (nothing for null).
    odaDxfTextLines Layout(std::string_view text, txtFont* font, double height, double widthFactor,
                           double tolerance, const std::function<void(std::size_t points)>& keep = nullptr,
                           const odaDxfTextSpend& spend = nullptr);
    // The font of a style's font file, made at its first asking (shown to
    // `spend` first, as kOdaTextFontWork) and kept as long as this; null when
    // none can be had.
    txtFont* FontFor(const std::string& fontFile, const odaDxfTextSpend& spend = nullptr);

    // What was made once so far: fonts, glyphs (a code asked of a font, made
    // or not) and kerning pairs.
    struct Made {
        long long fonts = 0, glyphs = 0, pairs = 0;
    };
    const Made& GetMade() const { return made_; }

private:
    struct Glyph;
    struct FontGlyphs;
    Glyph& GlyphOf(txtFont& font, FontGlyphs& glyphs, std::int32_t code, const odaDxfTextSpend& spend);
    double Kerning(txtFont& font, FontGlyphs& glyphs, std::int32_t first, std::int32_t second,
                   const odaDxfTextSpend& spend);

    std::map<std::string, std::unique_ptr<txtFont>> fonts_;
    std::map<const txtFont*, std::unique_ptr<FontGlyphs>> glyphs_;
    Made made_;
};

// The plain text of an MTEXT value: "\P" breaks lines, "\~" is a space, braces
// and formatting codes ("\f...;", "\H...;", "\L", ...) go, "\\", "\{" and "\}"
// stay as their character.
std::string odaMTextPlain(std::string_view text);
// TEXT's control codes: "%%d" degree, "%%p" plus-minus, "%%c" diameter, "%%%"
// percent; "%%u" and "%%o" (underline, overline switches) go.
std::string odaTextPlain(std::string_view text);
