#pragma once
// The 2D picture of one calculated toolpath: its centre lines with direction
// arrows, tab marks and, while the process-wide tool-width switch is on, the
// band the tool sweeps (or hole discs, or variable-width hulls).
//
//     auto p = std::make_unique<vcCadToolpathPreview>(toolpath.GetId(), std::move(group), 0, 6.0, true, true);
//     layer->AddObject(p.release(), false);     // the document does this (AddToolpathPreview)
//     vcCadToolpathPreview::SetToolWidthsShown(true);   // the toolpath list's toggle
//
// The preview draws only while the toolpath manager lists a visible toolpath of
// its id. Kinds: 0 fixed width, 1 variable width (each span end's z is the tool
// radius there), 2 holes (each contour's start is a hole, its z the diameter),
// 3 no width display. The tool width is a diameter, in millimetres or inches
// (widthInMM), converted to the job's units when drawn. Arrows, markers and
// bands are sized in screen pixels; bands wider than kMaxBandPixels fall back
// to centre lines, and discs of a larger (or non-finite) radius are skipped.
//
// Stored form, after the object's fields: u32 version 4, 16-byte toolpath id,
// the contour group as an object (null tag when none), f64 tool width, u8 width
// in millimetres, u8 show start (v2), u8 has tabs (v3), i32 kind (v4). A version
// above 4 throws "vcCadToolpathPreview::Serialize - wrong version"; older
// versions leave the later fields at their defaults.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "vcCadObject.h"

class vdContourGroup;

// Halves round away from zero: adds 0.5 (subtracts 0.5 below zero) and truncates.
// The caller keeps the value within the range of an int.
std::int32_t RoundToInt(double value);

// The drilling preview's marker of one hole: a circle of the diameter about the
// centre with a cross through it, every point at z = diameter. Null for a centre
// that is not finite or a diameter not above 0 (or not finite).
std::unique_ptr<vdContour> MakeHoleMarkerContour(const gePoint2& centre, double diameter);

class vcCadToolpathPreview : public vcCadObject {
    AR_DECLARE_SERIAL(vcCadToolpathPreview)
public:
    static constexpr std::uint32_t kVersion = 4;
    // RGB 200, 150, 150 (red in the low byte).
    static constexpr std::uint32_t kDefaultColour = 0x009696C8;
    static constexpr std::uint32_t kArrowColour = 0x00323232;     // RGB 50, 50, 50
    static constexpr std::uint32_t kTabColour = 0x0096C896;       // RGB 150, 200, 150
    static constexpr std::uint32_t kStartFillColour = 0x0000C800; // RGB 0, 200, 0
    static constexpr int kArrowSpacingPixels = 60;
    static constexpr int kArrowSizePixels = 6;
    static constexpr int kMarkerHalfSize = 3;
    // Bands and discs of a larger pixel radius are not drawn.
    static constexpr int kMaxBandPixels = 2000;
    static constexpr const char* kErrorVersion = "vcCadToolpathPreview::Serialize - wrong version";

    enum Kind : std::int32_t { kFixedWidth = 0, kVariableWidth = 1, kHoles = 2, kNoWidth = 3 };

    // A new random toolpath id, no contours, kind 0, width 0, millimetres, show start.
    vcCadToolpathPreview();
    // Takes the group over. Has tabs is set when the width is above 0 and any
    // span of the group is a tab span.
    vcCadToolpathPreview(const utUuid& toolpathId, std::unique_ptr<vdContourGroup> contours, std::int32_t kind,
                         double toolWidth, bool widthInMM, bool showStart);
    ~vcCadToolpathPreview() override;

    void Serialize(arArchive& ar) override;

    bool CanTransform(int kind) const override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    // Hit only with mode bit 0x10 and a visible toolpath: a node record (kind 1,
    // parameter 0 start / 1 end) or an edge record (kind 2) naming the preview.
    bool HitTest(vcHitTestRequest& request) override;
    void UpdateCachedBounds() override;
    // Arrows and markers in pixels; the tool band, tab marks, variable widths and
    // hole discs in world units, taken in whichever job unit is the larger, so a
    // change of units cannot outgrow it.
    vcDrawReach GetDrawReach() override;

    const utUuid& GetToolpathId() const { return toolpathId_; }
    void SetToolpathId(const utUuid& id) { toolpathId_ = id; }
    const vdContourGroup* GetContours() const { return contours_.get(); }
    std::int32_t GetKind() const { return kind_; }
    void SetKind(std::int32_t kind) { kind_ = kind; }
    double GetToolWidth() const { return toolWidth_; }
    bool IsWidthInMM() const { return widthInMM_; }
    bool GetShowStart() const { return showStart_; }
    void SetShowStart(bool on) { showStart_ = on; }
    bool HasTabs() const { return hasTabs_; }

    // The process-wide switch for drawing tool widths; off at start.
    static void SetToolWidthsShown(bool on);
    static bool AreToolWidthsShown();

    // The drawing steps, in world units unless said (spacing and size of the
    // arrows are world lengths; the start marker is in pixels).
    void DrawDirectionArrows(vcCadView* view, double spacing, double size, const std::vector<gePoint2>& points);
    void DrawTabs(vcCadView* view, const vdContour& contour);
    bool DrawToolWidth(vcCadView* view, std::vector<gePoint2>& points, double tolerance);

private:
    bool ToolpathShown() const;
    // Half the tool width in the job's units.
    double RadiusInJobUnits() const;
    void DrawTabMark(vcCadView* view, const gePoint2& point, geVector2 direction, bool forward);
    void DrawToolBand(vcCadView* view, const std::vector<gePoint2>& points, int pixelRadius);
    void DrawVariableWidths(vcCadView* view, std::vector<gePoint2>& points, double tolerance);
    void DrawHoles(vcCadView* view);

    utUuid toolpathId_;
    std::unique_ptr<vdContourGroup> contours_;
    std::int32_t kind_ = kFixedWidth;
    double toolWidth_ = 0.0;
    bool widthInMM_ = true;
    bool showStart_ = true;
    bool hasTabs_ = false;
    // The largest span-end z (variable widths and holes draw from it), found
    // with the bounds.
    double largestZ_ = 0.0;
};
