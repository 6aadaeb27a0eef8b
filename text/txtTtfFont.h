#pragma once
// A font over an installed TrueType or OpenType face (kind 0).
//
// The face is found by name through fontconfig (a leading "@" asks for the
// vertical form: it is dropped for matching and sets the vertical flag); an
// unknown name gets fontconfig's best match, while the font's name and every
// description keep the name asked for. Glyphs come out normalised to a capital
// height of 1:
//
//     txtTtfFont font("Arial", 400, false);
//     if (font.IsInvalid()) ...                       // no usable face
//     std::unique_ptr<txtChar> a = font.GetChar('A', nullptr);
//     std::unique_ptr<txtChar> v = font.GetChar('V', a.get());   // kerns a
//
// Metrics in design units: ascent usWinAscent, descent usWinDescent, reference
// height sTypoAscender, or the "H" box height when sTypoAscender / that height
// lies in (0.3, 3); scale = 1 / reference height. A face whose reference height
// comes out 0 makes an invalid font.
//
// Outlines go through the native outline records of txtGlyphOutline.h;
// kerning is the face's pair kerning as shaping gives it.
//
// Faces opened by name stay open for the thread, with the glyphs converted at
// each scale and the kerning amounts found: text is remade from its settings
// on every edit, and a new font over the same face then converts nothing. A
// face file that changes on disk (time, size or inode) is opened afresh.
// ClearFaceCache closes the thread's faces (fonts still alive keep theirs).
//
// A font is used on one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "txtFont.h"

class fnFace;
class fnFontSet;
class vdContourGroup;

class txtTtfFont : public txtFont {
public:
    // The face matching the name, weight (400 normal, 700 bold) and slant in
    // `set`, the system's fonts when null.
    txtTtfFont(const std::string& faceName, std::int32_t weight, bool italic, const fnFontSet* set = nullptr);
    // A face already opened (from memory when fuzzing), under the given name.
    txtTtfFont(std::unique_ptr<fnFace> face, const std::string& faceName, std::int32_t weight, bool italic);
    ~txtTtfFont() override;

    std::unique_ptr<txtChar> GetChar(std::int32_t code, txtChar* previous) override;
    std::string GetDescription() const override;

    // Design units of the em square (0 for an invalid font).
    std::int32_t GetEmSquare() const { return em_; }
    // The family of the face that was matched (empty for an invalid font).
    std::string GetFamilyFound() const;
    // Closes the faces this thread keeps open.
    static void ClearFaceCache();
    // What the fonts of this thread have done so far that costs far more
    // than a character laid out: faces matched by name through fontconfig
    // (about 0.4 ms each) and glyphs converted from a face (some 10 to 40 us).
    static long long GetFacesMatched();
    static long long GetGlyphsConverted();

    // A face with what was made of it, shared by the fonts over it.
    struct Face;

private:
    struct Glyph {
        std::shared_ptr<vdContourGroup> outline;  // scaled to text units, centred; never changed once made
        double advance = 0.0;                     // text units
        double centreOffset = 0.0, width = 0.0;   // of the character's centring
    };

    bool LoadMetrics();
    const Glyph* FindGlyph(std::int32_t code);

    std::shared_ptr<Face> face_;
    std::int32_t em_ = 0;
    bool italic_ = false;
    std::string description_;
    std::unordered_map<std::int32_t, Glyph>* glyphs_ = nullptr;  // the face's glyphs at scale_
    double glyphsScale_ = 0.0;                                  // the scale glyphs_ is for
};
