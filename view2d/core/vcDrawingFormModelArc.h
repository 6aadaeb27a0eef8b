#pragma once
// The arc form's model: one circular arc from a start point, an end point and
// a bulge set by a radius, an arc height or a point on the arc; the grey XOR
// preview in the design view; creating the arc (undo 904) or changing the
// first arc span of the selected vector in place (one undo step, 342).
//
//     uiArcFormModel m;                 // values from the "uiArcForm" profile section
//     m.SetStartPoint({0, 0});  m.SetEndPoint({10, 0});  m.SetBulgeFromPoint({5, 5});
//     m.CreateArc(true);                // the half circle through (5, 5)
//
// The radius and height the form shows are negated: a positive shown value is
// a clockwise arc. A stored bulge outside [-1, 1] is clamped, a non-finite one
// is 0. User-interface thread only.
#include <vector>

#include "gePoint.h"
#include "vcDrawingFormModel.h"

class vcCadView;
class vdArcSpan;

inline constexpr int kArcUndoId = 904;
inline constexpr int kArcRadiusTooSmallText = 2076, kArcHeightTooLargeText = 2077;
inline constexpr std::uint32_t kArcPreviewColour = 0x808080;  // RGB(128, 128, 128)

class uiArcFormModel : public vcDrawingFormModel {
public:
    enum InputMode { kRadius = 0, kHeight = 1, kArcPoint = 2 };

    uiArcFormModel();
    ~uiArcFormModel() override;

    gePoint3 startPoint{0, 0, 0}, endPoint{0, 0, 0};
    double bulge = 0.0;
    int inputMode = kHeight;
    // What the shape fields hold (the radius and height negated, as shown).
    double radiusField = 0, heightField = 0;
    gePoint2 arcPointField{0, 0};

    // The tool's calls.
    void SetStartPoint(const gePoint2& point);
    void SetEndPoint(const gePoint2& point);
    void SetBulgeFromPoint(const gePoint2& point);
    void UpdatePreview(vcCadView* view, bool erase);
    void CreateArc(bool select);

    // Field edits made by the user (the Qt form forwards only edits with focus).
    // which: 0 start X, 1 start Y, 2 end X, 3 end Y.
    void EditCoordinate(int which, double value);
    void EditRadius(double shown);
    void EditHeight(double shown);
    void EditArcPoint(const gePoint2& point);

    // The create button: the mode's checks (messages 2076, 2077), then edit in place or create.
    void OnCreate();
    // The first span of the single selected vector when it is an arc, else null.
    vdArcSpan* GetSelectedEditableArcSpan() const;
    // Radius, height and arc-point fields from the bulge.
    void RecomputeFields();
    void ReadBulgeFromFields();

    bool SelectionIsEditable() override { return GetSelectedEditableArcSpan() != nullptr; }
    void SelectionChanged() override;
    const std::vector<gePoint2>& PreviewPoints() const { return previewPoints_; }

private:
    // Sets x and y of the start or end; the bulge follows the mode's field.
    void MoveEnd(gePoint3& end, const gePoint2& point);
    void RebuildPreview(vcCadView* view);
    void ResetToolStep();
    void EditSelectedInPlace();
    void WriteProfile() const;

    std::vector<gePoint2> previewPoints_;
    bool previewDrawn_ = false;
    bool previewDirty_ = false;
};
