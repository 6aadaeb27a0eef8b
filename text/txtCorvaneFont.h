#pragma once
// Single-line (engraving) fonts: glyphs made of strokes that a tool follows
// once, read from the program's own font files (kind 1 and above).
//
// A font file ("*.qfont") is a compound file:
//   storage "CorvaneFontInfo", stream "Info": the shared font fields
//     (txtFont::SerializeVersionInfo, v3), then i32 single-line version 1
//     (0 and 1 are read) and i32 font value;
//   storage "CorvaneFontData", stream "GLYPHS_0_255": i32 version 1 (0 and 1
//     are read), then 256 archived objects in code order, each a txtCorvaneChar
//     (schema 1) or null.
// A txtCorvaneChar is i32 version 1, i32 code, f64 advance (font units), and its
// strokes as an archived vdContourGroup or null, in font units relative to the
// character origin on the baseline.
//
//     ScanSingleLineFontFolder(programFolder + "/Fonts", false);   // at start-up
//     std::unique_ptr<txtCorvaneFont> font = CreateSingleLineFont("Roman Simplex", 1.0);
//     if (font && !font->IsInvalid()) ... font->GetChar('A', nullptr) ...
//
// Metrics and kerning come from the file as stored. A code above 255, or one
// without a glyph, gives the space glyph (its code, 32, and its advance). Every
// character's description ends with the font value: "1,<value>,".
//
// Failure: a missing storage or stream, a damaged record or an unknown version
// makes the font invalid (Load false); the reason is kept (GetLoadError).
// The program only reads font files; Save is for the font converter and tests.
//
// Threads: the font list is filled and read on the user-interface thread; a font
// belongs to one thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"
#include "txtFont.h"

class vdContourGroup;

class txtCorvaneChar : public arObject {
    AR_DECLARE_SERIAL(txtCorvaneChar)
public:
    static constexpr std::int32_t kVersion = 1;

    txtCorvaneChar() = default;
    txtCorvaneChar(std::int32_t code, double advance, std::unique_ptr<vdContourGroup> strokes);
    ~txtCorvaneChar() override;

    void Serialize(arArchive& ar) override;

    // A character of the stored code with the strokes scaled by (scale, scale)
    // about the origin and advance x scale; null for a scale of 0.
    std::unique_ptr<txtChar> MakeChar(double scale, const std::string& description) const;

    std::int32_t GetCode() const { return code_; }
    double GetAdvance() const { return advance_; }
    const vdContourGroup* GetStrokes() const { return strokes_.get(); }

private:
    std::int32_t code_ = 0;
    double advance_ = 0.0;
    std::unique_ptr<vdContourGroup> strokes_;
};

class txtCorvaneFont : public txtFont {
public:
    static constexpr std::int32_t kVersionSingleLine = 1;
    static constexpr std::int32_t kVersionGlyphs = 1;
    static constexpr int kGlyphSlots = 256;

    // An empty font of kind 1, to be filled and saved by the font converter.
    txtCorvaneFont();
    // Reads the file (the height is not used: the file gives the metrics); an
    // empty path or a failed Load makes the font invalid.
    txtCorvaneFont(const std::string& path, double height, bool loadGlyphs);
    ~txtCorvaneFont() override;

    bool Load(const std::string& path, bool loadInfo, bool loadGlyphs);

    std::unique_ptr<txtChar> GetChar(std::int32_t code, txtChar* previous) override;
    std::string GetDescription() const override;

    // The information record: the shared fields, then the single-line part.
    void SerializeVersionInfo(arArchive& ar);
    // The glyph record: the version and the 256 slots.
    void SerializeGlyphData(arArchive& ar);

    const std::string& GetPath() const { return path_; }
    std::int32_t GetFontValue() const { return fontValue_; }
    const std::string& GetLoadError() const { return loadError_; }
    // The glyph of a slot (0-255), or null.
    const txtCorvaneChar* GetGlyph(int code) const;

    // Writing, for the font converter and tests. Metrics in text units except
    // the reference height (font units); the scale becomes 1 / reference height.
    void SetInfo(const std::string& name, double referenceHeight, double ascent, double descent,
                 std::int32_t fontValue);
    void SetKerning(std::unique_ptr<txtKerningPairs> pairs) { kerning_ = std::move(pairs); }
    void SetGlyph(int code, std::unique_ptr<txtCorvaneChar> glyph);
    // Writes the font file at `path` (replacing one there); false with the reason.
    bool Save(const std::string& path, std::string& error);

private:
    std::string path_;
    std::string description_;
    std::int32_t fontValue_ = 0;
    std::array<std::unique_ptr<txtCorvaneChar>, kGlyphSlots> glyphs_;
    std::string loadError_;
};

// One entry of the single-line font list.
struct txtCorvaneFontInfo {
    std::string name;
    std::int32_t kind = 0;
    std::string path;
};

// Fills the process-wide list from the folder's "*.qfont" files (not its
// sub-folders), by file name without regard to case; unless `keep`, the list is
// emptied first. False for an empty folder name.
bool ScanSingleLineFontFolder(const std::string& folder, bool keep);
// The entry of one file (information only), or null when it is no usable font.
std::unique_ptr<txtCorvaneFontInfo> ReadSingleLineFontInfo(const std::string& path);
// The path of the first entry whose name equals `name` exactly (case-sensitive);
// empty when there is none.
std::string FindSingleLineFontPath(const std::string& name);
// A font with glyphs for the name; null for a height <= 0, an empty or unknown
// name. The font may be invalid: the caller tests it.
std::unique_ptr<txtCorvaneFont> CreateSingleLineFont(const std::string& name, double height);
void ClearSingleLineFontList();
// The list in order (the text form offers the entries whose kind is not 0).
const std::vector<std::unique_ptr<txtCorvaneFontInfo>>& GetSingleLineFontList();
