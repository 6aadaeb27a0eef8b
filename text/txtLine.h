#pragma once
// The three levels below a text block: lines of words, words of characters,
// characters with their glyph outline and metrics; the placement walk that puts
// every glyph on the block's base curve; positions and hit records.
//
//     txtLine line(nullptr, 0.0, font);
//     line.AddChar(font.GetChar('A', nullptr));
//     txtPlacement at{&curve};              // from txtBlock::PlacementOf in a block
//     geBox2 box = line.GetBounds(at);
//
// Nothing is laid out ahead of time: every draw, hit test, box test, bounds and
// contour export walks the base curve character by character (txtCurveWalker,
// with wrapping) from the stored metrics. A line of length L starts at the
// curve's start (justification 0), ends at its end (1) or is centred on its
// middle (2); its baseline is the curve shifted by -lineOffset along the
// left-hand normal. Each glyph is placed at its box centre on the baseline,
// turned to the curve's normal when alignToCurve is set, then mapped by the
// block transform when there is one.
//
// Lengths are drawing units. A walk never fails for lack of curve; heights
// that cannot be read count as 1 so that layouts never divide by zero.
//
// Stored forms (each i32 version first; an unknown version throws
// "<class>::Serialize - wrong version", a negative count, a second reference to
// an owned object or a value that is not finite and within 1e9 throws
// "<class>::Serialize - invalid value" or the archive's own text):
//   txtLine v1: i32 words, txtWord objects, f64 spacing, string description,
//               f64 xScale, yScale, kerningScale, spaceScale
//   txtWord v1: i32 count, txtChar objects
//   txtChar v3 (reads 1-3): i32 code, string description, f64 advance,
//               vdContourGroup or null, f64 centreOffset, extraSpacing, xScale,
//               yScale, kerningScale, f64 width (v2), f64 1.0 (v3, ignored);
//               v1 takes width = 2 x centreOffset; the outline gets Z 0
//   txtPosition v1: i32 line, word, character
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "vcHitTest.h"

class txtBaseCurve;
class txtBlock;
class txtFont;
class txtLine;
class txtWord;
class vcCadView;
class vdContourGroup;
class vdContourGroupList;

// What a line walk needs of its block.
struct txtPlacement {
    const txtBaseCurve* curve = nullptr;
    double lineOffset = 0.0;                 // txtBlock::LineOffset of the line
    int justification = 0;                   // 0 left, 1 right, 2 centre; others as 0
    bool alignToCurve = true;
    const geMatrix3* transform = nullptr;    // the block transform, or null
};

// Outlines scaled alike, shared between the characters of one scaling: every
// copy of a glyph is transformed once.
//
//     txtScaledOutlines shared;
//     for (line : lines) line->Scale(a, b, c, d, e, &shared);
class txtScaledOutlines {
public:
    txtScaledOutlines();
    ~txtScaledOutlines();
    txtScaledOutlines(const txtScaledOutlines&) = delete;
    txtScaledOutlines& operator=(const txtScaledOutlines&) = delete;

    // The outline scaled by (a, b) about the origin: made on the first call for
    // that outline and those factors, the same group on later ones.
    std::shared_ptr<vdContourGroup> Scaled(const std::shared_ptr<vdContourGroup>& outline, double a, double b);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class txtChar : public arObject {
    AR_DECLARE_SERIAL(txtChar)
public:
    static constexpr std::int32_t kVersion = 3;
    static constexpr std::int32_t kSpace = 32;

    txtChar() = default;
    // Stores the values (extra spacing 0, scales 1) and centres the outline on
    // x = 0: its box at tolerance 0.001 gives centreOffset and width.
    txtChar(std::int32_t code, std::string fontDescription, std::unique_ptr<vdContourGroup> outline, double advance);
    // The same for an outline centred already, with the centring's offset and
    // width: a font that made the glyph before hands out its outline without
    // measuring it again. The outline may be shared: a character copies it
    // before changing it, and never changes it otherwise.
    txtChar(std::int32_t code, std::string fontDescription, std::shared_ptr<vdContourGroup> centredOutline,
            double advance, double centreOffset, double width);
    ~txtChar() override;
    // Characters made with their values on this thread so far: laying text
    // out makes one for each character, at about 80 ns, which a caller with a
    // budget for text is to charge (or avoid).
    static long long GetMadeCount();

    void Serialize(arArchive& ar) override;

    // Factors: width a, height b, kerning c, space d, letter e. A space scales
    // its metrics by d, a letter its width by a and centre and advance by a x e;
    // the outline by (a, b) about the origin either way (through `shared` when
    // given, so that characters with one outline keep sharing one).
    void Scale(double a, double b, double c, double d, double e, txtScaledOutlines* shared = nullptr);

    bool IsSpace() const { return code_ == kSpace; }
    std::int32_t GetCode() const { return code_; }
    const std::string& GetFontDescription() const { return fontDescription_; }
    double GetCentreOffset() const { return centreOffset_; }
    double GetWidth() const { return width_; }
    double GetAdvance() const { return advance_; }
    double GetExtraSpacing() const { return extraSpacing_; }
    void SetExtraSpacing(double spacing) { extraSpacing_ = spacing; }
    double GetXScale() const { return xScale_; }
    double GetYScale() const { return yScale_; }
    double GetKerningScale() const { return kerningScale_; }
    const vdContourGroup* GetOutline() const { return outline_.get(); }
    bool HasContours() const;

    // advance + extraSpacing.
    double GetCellAdvance() const { return advance_ + extraSpacing_; }
    // The description's text height x yScale; 1 when it cannot be read.
    double GetHeight() const;
    // Top of the outline's box when above 0, else 0; bottom of that box (0
    // without an outline).
    double GetTop() const;
    double GetBottom() const;

private:
    // The description's text height, read once (walks ask for it per character).
    void ReadDescriptionHeight();

    std::int32_t code_ = 0;
    std::string fontDescription_;
    double descriptionHeight_ = 0.0;
    bool descriptionReadable_ = false;
    double centreOffset_ = 0.0;
    double width_ = 0.0;
    double advance_ = 0.0;
    std::shared_ptr<vdContourGroup> outline_;  // shared with characters made or scaled alike
    double extraSpacing_ = 0.0;
    double xScale_ = 1.0;
    double yScale_ = 1.0;
    double kerningScale_ = 1.0;
};

class txtWord : public arObject {
    AR_DECLARE_SERIAL(txtWord)
public:
    static constexpr std::int32_t kVersion = 1;

    txtWord();
    ~txtWord() override;
    void Serialize(arArchive& ar) override;

    // Refuses (and deletes) a null character, one without an outline group, and
    // one that would mix spaces and other characters.
    bool AddChar(std::unique_ptr<txtChar> character);
    bool IsBlank() const;
    double GetAdvance() const;
    int GetCount() const { return static_cast<int>(characters_.size()); }
    txtChar* GetChar(int index) const;
    const std::vector<std::unique_ptr<txtChar>>& Characters() const { return characters_; }

private:
    std::vector<std::unique_ptr<txtChar>> characters_;
};

// Hit on a character: kind 1 a span end, kind 2 a span.
class txtCursorHitInfo : public vCursorHitInfo {
public:
    txtCursorHitInfo(int kind, const gePoint2& hitPoint, const gePoint2& cursor)
        : vCursorHitInfo(kind, nullptr, hitPoint, cursor) {}

    txtChar* character = nullptr;
    txtWord* word = nullptr;
    txtLine* line = nullptr;
    const vdContour* contour = nullptr;
    double parameter = 0.0;
    int span = 0;              // index of the span in the contour
    geMatrix3 placement = IdentityMatrix2D();
};

// What the kerning tool points at.
struct txtKernTarget {
    enum Kind : std::int32_t { kNothing = 0, kLineGap = 1, kSpaceWord = 2, kCharacter = 3 };
    std::int32_t kind = kNothing;
    txtBlock* block = nullptr;
    txtLine* line = nullptr;
    txtWord* word = nullptr;
    txtChar* character = nullptr;
    bool leftHalf = false;

    void Clear() { *this = txtKernTarget{}; }
};

class txtLine : public arObject {
    AR_DECLARE_SERIAL(txtLine)
public:
    static constexpr std::int32_t kVersion = 1;

    txtLine();
    // The font's description becomes the line's; the font is only read.
    txtLine(txtBlock* owner, double spacing, const txtFont& font);
    ~txtLine() override;
    void Serialize(arArchive& ar) override;

    txtBlock* GetOwner() const { return owner_; }
    void SetOwner(txtBlock* owner) { owner_ = owner; }
    double GetSpacing() const { return spacing_; }
    void SetSpacing(double spacing) { spacing_ = spacing; }
    const std::string& GetFontDescription() const { return fontDescription_; }
    double GetXScale() const { return xScale_; }
    double GetYScale() const { return yScale_; }
    double GetKerningScale() const { return kerningScale_; }
    double GetSpaceScale() const { return spaceScale_; }

    // ---- structure ---------------------------------------------------------------
    // Into the last word when it agrees (or is empty), else into a new word;
    // false when the character is refused (and deleted).
    bool AddChar(std::unique_ptr<txtChar> character);
    void TrimBlankWords(bool leading, bool trailing);
    int GetWordCount() const { return static_cast<int>(words_.size()); }
    txtWord* GetWord(int index) const;
    const std::vector<std::unique_ptr<txtWord>>& Words() const { return words_; }
    int GetCharCount() const;
    bool IsBlank() const;
    // The characters as UTF-8, spaces included.
    std::string GetText() const;

    // ---- metrics -------------------------------------------------------------------
    // Left edge of the first glyph box to the right edge of the last.
    double GetLength() const;
    double GetSpaceLength() const;
    double GetNominalHeight() const;
    double GetHeight() const;
    double GetMaxTop() const;
    // Lowest bottom and highest top; false for a line without words.
    bool GetVerticalExtent(double& bottom, double& top) const;

    // ---- edits ---------------------------------------------------------------------
    // Every character's Scale; `shared` as there (one of the line's own when null).
    void Scale(double widthScale, double heightScale, double kerningScale, double spaceScale, double letterScale,
               txtScaledOutlines* shared = nullptr);
    void AddSpacing(double amount);
    // One kerning step on the target's character (or, for its left half, the
    // gap before it); never lets a cell advance fall below a tenth of the advance.
    bool KernCharacter(const txtKernTarget& target, bool decrease, double step);
    // Keeps the text within its base curve: fits it to an attached vector, or
    // lengthens a straight base line, when the line comes near the curve's end.
    void GrowBaseCurve();

    // ---- walks -----------------------------------------------------------------------
    gePoint2 GetStartPoint(const txtPlacement& at) const;
    gePoint2 GetEndPoint(const txtPlacement& at) const;
    gePoint2 GetAnchorPoint(const txtPlacement& at) const;
    void Draw(vcCadView* view, const txtPlacement& at, bool xorMode) const;
    bool HitTest(vcHitTestRequest& request, const txtPlacement& at);
    bool IsInBox(const geBox2& box, bool touching, vcCadView* view, const txtPlacement& at) const;
    geBox2 GetBounds(const txtPlacement& at) const;
    bool AddContours(vdContourGroup& group, const txtPlacement& at, bool reversed) const;
    bool GetCharacterGroups(vdContourGroupList& list, const txtPlacement& at, bool reversed) const;
    bool FindKernCell(const gePoint2& point, const txtPlacement& at, txtKernTarget& target);

private:
    std::vector<std::unique_ptr<txtWord>> words_;
    txtBlock* owner_ = nullptr;
    double spacing_ = 0.0;
    std::string fontDescription_;
    double xScale_ = 1.0;
    double yScale_ = 1.0;
    double kerningScale_ = 1.0;
    double spaceScale_ = 1.0;
};

// A character position in a block; -1 in any index is invalid.
struct txtPosition {
    static constexpr std::int32_t kVersion = 1;
    std::int32_t line = -1;
    std::int32_t word = -1;
    std::int32_t character = -1;

    void Reset() { line = word = character = -1; }
    bool IsInvalid() const { return line < 0 || word < 0 || character < 0; }
    bool IsSameLine(const txtPosition& other) const {
        return !IsInvalid() && !other.IsInvalid() && line == other.line;
    }
    bool First(const txtBlock& block);
    bool Next(const txtBlock& block);
    txtChar* GetChar(const txtBlock& block) const;
    // i32 1, then the three indexes; any other version throws
    // "txtPosition::Serialize - wrong version".
    void Serialize(arArchive& ar);
};
