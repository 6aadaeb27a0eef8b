#pragma once
// The design object that holds text: lines of words of characters (txtLine.h)
// laid along one base curve (txtBaseCurve.h), optionally bent round an arc
// (txtArcText.h), under one accumulated transform.
//
//     txtBlock block("Hello\r\nworld", font, 0, 0, {1, 0}, false);
//     block.SetJustification(2);
//     vdContourGroupList glyphs(true);  block.GetContours(&glyphs);
//
// Nothing is laid out ahead of time: every draw, hit test, bounds and contour
// export walks the base curve from the stored metrics. The base curve and the
// lines live in the block's own space; `transform` maps them into the document
// after layout. A transform whose inverse is unusable (|det| < 1e-12 x scale^2)
// is still applied, but the inverse is marked missing: FindKernTarget and arc
// handle drags then fail, and the identity is written in its place.
//
// Line offsets: the first line starts at its spacing when the text is on a
// vector, else at the arc's first-line drop, else 0; each later line adds its
// own spacing; a vertical block negates the sum. A line is walked at the
// perpendicular offset -LineOffset, so later lines lie to the curve's right.
//
// Stored form, after the vcCadObject record: i32 4, i32 lines, txtLine
// objects, 16 UUID bytes, i32 mod count, txtBaseCurve or null, i32
// justification, i32 alignToCurve, u8 hasTransform, 9 f64 transform (rows),
// 9 f64 inverse, txtArcText or null, u8 vertical (v2), u8 onCurve (v3),
// i32 curvePosition (v4). Versions 1-4 read; others throw
// "txtBlock::Serialize - wrong version"; a matrix that is not finite, or a
// negative line count, throws "txtBlock::Serialize - invalid value". A stored
// inverse is kept when transform x inverse is the identity within 1e-9, else
// recomputed, so consistent files save again byte for byte.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "txtLine.h"
#include "vcCadObject.h"

class txtArcText;
class txtBaseCurve;
class txtConstraints;
class txtFont;
class txtVariableList;
class vcCadObjectList;
class vdContourGroupList;

class txtBlock : public vcCadObject {
    AR_DECLARE_SERIAL(txtBlock)
public:
    static constexpr std::int32_t kVersion = 4;
    // Length of the straight base line a new block lays its text on.
    static constexpr double kBaseLineLength = 3000.0;
    // Spacing of a new line, in font text heights.
    static constexpr double kLineSpacing = 1.5;

    txtBlock();
    // A block of the text (UTF-8, lines broken at CR, LF or CR LF) on a base line
    // from (x, y) along direction; the font is only borrowed.
    txtBlock(std::string_view text, txtFont& font, double x, double y, const geVector2& direction, bool vertical);
    // A one-line block from one line of a source block (see SplitIntoLines).
    txtBlock(const txtBlock& source, const txtLine& line);
    ~txtBlock() override;

    void Serialize(arArchive& ar) override;

    // ---- structure -------------------------------------------------------------------
    bool AddFirstLine(const txtFont& font);
    txtLine* AddLine(const txtFont& font);
    // Appends a line filled from the text up to the first NUL, CR or LF; returns
    // the text after the break (CR LF is one), or nothing when nothing follows
    // or a character could not be made or placed.
    std::optional<std::string_view> AddTextLine(std::string_view text, txtFont& font);
    int GetLineCount() const { return static_cast<int>(lines_.size()); }
    txtLine* GetLine(int index) const;
    double GetMaxLineLength() const;
    // The offset of the line (the first line's for null), see above.
    double LineOffset(const txtLine* line) const;
    // What a walk of the line needs, with the block transform or `extra` x it.
    txtPlacement PlacementOf(const txtLine* line) const;
    bool IsBlank() const;

    const txtBaseCurve* GetBaseCurve() const { return baseCurve_.get(); }
    // Replaces the base curve; null, the current curve or one without a contour
    // is ignored (and deleted when handed over).
    void SetBaseCurve(std::unique_ptr<txtBaseCurve> curve);
    // Moves the base curve (arc handles).
    void TransformBaseCurve(const geMatrix3& matrix);

    bool HasArcText() const { return arcText_ != nullptr; }
    txtArcText* GetArcText() const { return arcText_.get(); }
    bool CreateArcText();

    // ---- fields ---------------------------------------------------------------------------
    const utUuid& GetSourceCurveId() const { return sourceCurveId_; }
    std::int32_t GetSourceCurveModCount() const { return sourceCurveModCount_; }
    std::int32_t GetJustification() const { return justification_; }
    bool GetAlignToCurve() const { return alignToCurve_ != 0; }
    bool HasTransform() const { return hasTransform_; }
    const geMatrix3& GetTransform() const { return transform_; }
    // False when the transform has no usable inverse.
    bool HasInverse() const { return inverseValid_; }
    const geMatrix3& GetInverseTransform() const { return inverseTransform_; }
    bool IsVertical() const { return vertical_; }
    bool IsOnCurve() const { return onCurve_; }
    std::int32_t GetCurvePosition() const { return curvePosition_; }

    // ---- layout edits (true on success; each rebuilds the cached bounds) --------------------
    bool SetJustification(std::int32_t value);
    bool SetAlignToCurve(bool value);
    bool ScaleLines(double spaceScale, double kerningScale, double widthScale, double letterScale, bool growBaseLine);
    bool FitToCurve(double fraction);
    bool ExtendBaseLine(double length);
    // Lays the text along the object's contour; position 0-4 places it above,
    // centred on or below the vector at distance (see the .cpp).
    bool AttachToCurve(const vcCadObject* contourObject, bool fitToLength, double fitFraction, bool reverse,
                       std::int32_t position, double distance);

    // ---- automatic layout (txtLayoutSettings.h; true on success) ----------------------------
    // Scales and spaces the lines into the box less the constraints' margins;
    // fails on a blank block or a box that is invalid, not finite or empty.
    bool FitIntoBox(const geBox2& box, const txtConstraints& constraints);
    // Scales the first line to `height` and stands the text at the point (left,
    // right or centred by justification; vertical blocks left).
    bool FitAtPoint(double height, const gePoint2& point, std::int32_t justification);
    // Moves the base curve's start to x and spaces the lines, stretched to fill
    // `available` when asked.
    void SetLineSpacing(double x, bool stretch, double available);
    // The base curve becomes a straight line of that length from its start
    // towards its end; nothing for a closed or missing curve or a length <= 0.
    void SetStraightBaseLine(double length);

    // ---- variable fields ------------------------------------------------------------------
    // Appends one text variable per "!!name!!" field (on one line, name trimmed
    // and not empty); false for null or a block without characters.
    bool CollectVariables(txtVariableList* list) const;

    // ---- kerning ---------------------------------------------------------------------------------
    bool FindKernTarget(const gePoint2& point, txtKernTarget* target);
    bool ApplyKern(const txtKernTarget* target, bool decrease, double charStep, double lineStep);

    // ---- copies and export ------------------------------------------------------------------------
    // One new block per line that has words; null when there is none.
    std::unique_ptr<vcCadObjectList> SplitIntoLines() const;
    // One owning group per character with contours, in document space; lines
    // alternate direction (first in reading order, second reversed, ...).
    bool GetContours(vdContourGroupList* listOfGroups) const;

    // ---- object operations ------------------------------------------------------------------------
    std::unique_ptr<vcCadObject> Clone() const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    bool HitTest(vcHitTestRequest& request) override;
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;
    bool AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) override;
    void UpdateCachedBounds() override;

private:
    void AppendLine(std::unique_ptr<txtLine> line);
    void SetTransformPair(const geMatrix3& transform);
    void ReadTransformPair(arArchive& ar);
    bool HasUsableCurve() const;
    // The arc's cached height follows scaled lines.
    void LinesScaled();

    std::vector<std::unique_ptr<txtLine>> lines_;
    utUuid sourceCurveId_{};
    std::int32_t sourceCurveModCount_ = -1;
    std::unique_ptr<txtBaseCurve> baseCurve_;
    bool hasTransform_ = false;
    geMatrix3 transform_ = IdentityMatrix2D();
    geMatrix3 inverseTransform_ = IdentityMatrix2D();
    bool inverseValid_ = true;
    std::int32_t justification_ = 0;
    std::int32_t alignToCurve_ = 1;
    std::unique_ptr<txtArcText> arcText_;
    bool vertical_ = false;
    bool onCurve_ = false;
    std::int32_t curvePosition_ = 0;
};
