#pragma once
// Installed faces: matching a face name to a font file (fontconfig), reading a
// face's metrics and glyph outlines (FreeType) and its pair kerning (HarfBuzz).
//
//     fnFontSet& set = fnFontSet::System();
//     fnMatch m;
//     if (!set.Match("Arial", 400, false, m, error)) ...
//     std::unique_ptr<fnFace> face = fnFace::FromMatch(m, error);
//     fnGlyph g;  face->LoadGlyph(face->GlyphIndex('H'), g, error);
//
// Units: everything a face answers is in font design units (its em square is
// GetMetrics().unitsPerEm), unhinted and unscaled; outline points are held as
// units x 65536 (16.16 fixed point), the form the glyph records of the text
// library use, so that a synthetic slant or emboldening from the match lands
// on that grid rather than on whole units.
//
// Only scalable sfnt faces are used: TrueType, and OpenType with CFF (cubic)
// outlines. Type 1 and bitmap faces are skipped by Match and ListFamilies.
//
// Failure: Match and the face makers return false/null with the reason in
// `error`. Face files are outside input: outlines are checked (contour ends
// rising and within the point count) before they are handed out.
//
// Threads: one FreeType library behind a lock serves every face; a font set is
// locked inside; a face belongs to one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a match found: the face to open and fontconfig's synthesis for it.
struct fnMatch {
    std::string file;
    int index = 0;             // face index inside the file
    std::string family;        // the family found (not the one asked for)
    bool embolden = false;     // fontconfig asks for synthetic bold
    double matrix[4] = {1.0, 0.0, 0.0, 1.0};  // xx, xy, yx, yy: synthetic oblique and the like
};

class fnFontSet {
public:
    // The system's configuration and installed fonts, built on first use.
    static fnFontSet& System();
    // The system's rules (aliases, synthesis) over exactly these font files:
    // tests pin the faces they measure this way. Null when fontconfig fails.
    static std::unique_ptr<fnFontSet> FromFiles(const std::vector<std::string>& files);

    ~fnFontSet();
    fnFontSet(const fnFontSet&) = delete;
    fnFontSet& operator=(const fnFontSet&) = delete;

    // The best usable face for a family, weight (OpenType scale: 400 normal,
    // 700 bold) and slant: fontconfig's sorted candidates, first one FreeType
    // opens as a scalable sfnt. False with the reason when none qualifies.
    bool Match(const std::string& family, int weight, bool italic, fnMatch& match, std::string& error) const;
    // Every family name of the usable faces, sorted, each once.
    std::vector<std::string> ListFamilies() const;

    struct Impl;

private:
    explicit fnFontSet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct fnMetrics {
    int unitsPerEm = 0;
    int winAscent = 0;      // OS/2 usWinAscent (hhea ascender without OS/2)
    int winDescent = 0;     // OS/2 usWinDescent, positive below the baseline (-hhea descender)
    int typoAscender = 0;   // OS/2 sTypoAscender (hhea ascender without OS/2)
};

// Point tags of a glyph outline.
enum class fnTag : std::uint8_t {
    On = 0,          // on the curve
    Quadratic = 1,   // quadratic control point
    Cubic = 2,       // cubic control point (they come in pairs)
};

// One glyph outline in units x 65536, y upwards, origin on the baseline.
struct fnGlyph {
    struct Point {
        std::int64_t x = 0, y = 0;
    };
    std::vector<Point> points;
    std::vector<fnTag> tags;
    std::vector<int> contourEnds;  // index of each contour's last point, rising
    double advance = 0.0;          // design units
    // Box of the outline's points in design units (0 when it has none).
    double xMin = 0.0, yMin = 0.0, xMax = 0.0, yMax = 0.0;
};

class fnFace {
public:
    // A face of a file; with a match's synthesis when made from a match.
    static std::unique_ptr<fnFace> FromFile(const std::string& path, int index, std::string& error);
    static std::unique_ptr<fnFace> FromMatch(const fnMatch& match, std::string& error);
    // A face of bytes in memory (the face keeps its own copy).
    static std::unique_ptr<fnFace> FromMemory(std::vector<std::uint8_t> bytes, int index, std::string& error);

    ~fnFace();
    fnFace(const fnFace&) = delete;
    fnFace& operator=(const fnFace&) = delete;

    const fnMetrics& GetMetrics() const;
    std::string GetFamily() const;
    // The glyph of a code point through the Unicode charmap; 0 (the missing
    // glyph) when unmapped.
    unsigned GlyphIndex(std::uint32_t code) const;
    // False with the reason for a glyph the face cannot load or a damaged outline.
    bool LoadGlyph(unsigned glyph, fnGlyph& out, std::string& error) const;
    // How far shaping the two code points with the face's default features
    // moves the second glyph's origin against the first one's advance, in
    // design units; 0 when shaping does not give back the two nominal glyphs
    // (a ligature, a substitution).
    int PairKerning(std::uint32_t first, std::uint32_t second) const;

    struct Impl;

private:
    explicit fnFace(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
