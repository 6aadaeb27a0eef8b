#pragma once
// A design object that bends other geometry into a closed four-sided outline,
// the envelope. The envelope is the object's own contour, edited with the
// node-edit tool; four corner span indices split it into four sides, and the
// distortable (vcDistortableObject.h) is mapped from its unit square onto the
// area between the sides by a vdEnvelopeDistorter (the mapping).
//
//     vcContourEnvelopeDistorter d(selection, GetUnitsTolerance(), 0);   // a rectangle
//     d.SetEnvelope(&arch, {0, 3, 4, 7});                                 // bend
//     d.BeforeInsertNode(span, 0.5);   // corners follow node edits
//
// vcContourEnvelopeDistorter is made from selected vectors (the last one or two
// open vectors of the selection may serve as guide curves); vcComponentEnvelope-
// Distorter is the 2D face of a distorted 3D component, reached by UUID through
// vcComponentHost. Clone keeps the class, the show-grid flag and the distortable.
//
// Corners: four span indices c0 < c1 < c2 < c3 into the envelope (default 0, 1,
// 2, 3, a four-span rectangle). Indices that do not name increasing spans of the
// envelope give no mapping. Inserting a node inside a span moves the corners
// after it on by one; deleting a node moves them back, and a corner node, or any
// node of a four-span envelope, cannot be deleted.
//
// Mappings are built with resolution kResolution. A box narrower than kMinExtent
// on both sides cannot be distorted.
//
// Stored form, after vcCadContour's: u32 version 1, u8 show grid, the distortable
// as an object (or null), four i32 corners, the mapping as a vdEnvelopeDistorter
// object (or null). The subclasses add u32 1. A version above 1 throws
// "vcEnvelopeDistorter::Serialize - wrong version"; a subclass version other
// than 1 throws "vcContourEnvelopeDistorter::Serialize - wrong version" or
// "vcComponentEnvelopeDistorter::Serialize - wrong version". The closed-copies
// flag and the node-editing state are not stored. A read that fails after a
// component's face was read drops the face without removing its node from the
// tree (deleting a face otherwise deletes its component).
//
// User-interface thread only.
#include <array>
#include <cstdint>
#include <memory>

#include "vcCadContour.h"
#include "vcHandle.h"

class vcCadObjectList;
class vcComponentPreview;
class vcCadModelPreview;
class vcDistortableObject;
class vcDistortableComponentPreview;
class vcSelectionList;
class vdEnvelopeDistorter;

using vcCorners = std::array<int, 4>;

class vcEnvelopeDistorter : public vcCadContour {
    AR_DECLARE_SERIAL(vcEnvelopeDistorter)
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr int kResolution = 100;
    // Below this a box side has no extent (world units).
    static constexpr double kMinExtent = 0.00001;
    // The envelope's colour while it is node-edited.
    static constexpr std::uint32_t kEnvelopeColour = 0xC8C8C8;  // RGB 200, 200, 200
    // Grid lines each way drawn over the envelope while node-editing.
    static constexpr int kGridLines = 9;

    vcEnvelopeDistorter();
    ~vcEnvelopeDistorter() override;

    void Serialize(arArchive& ar) override;

    // ---- distortion ---------------------------------------------------------------
    // Takes the distortable and maps it. The working box is *box, or when that is
    // null or invalid the distortable's source box. With a template the envelope
    // and corners become the template's; otherwise the envelope stays, or for a
    // distorter without one becomes the box's rectangle. False (and no
    // distortable nor mapping) for an empty distortable, a degenerate box, a
    // rectangle that is not four spans or a mapping that cannot be built.
    bool SetDistortable(std::unique_ptr<vcDistortableObject> distortable, const geBox2* box,
                        const vdEnvelopeDistorter* templateMapping);
    // Rebuilds the mapping from the envelope and corners and maps the
    // distortable; false without a mapping or when it cannot be rebuilt.
    bool ApplyDistortion();
    // A copy of the contour becomes the envelope with these corners; then as
    // ApplyDistortion. False for fewer than four spans or without a mapping.
    bool SetEnvelope(const vdContour* contour, const vcCorners& corners);
    // The mapping's envelope (owned by the mapping) and its corners; null without
    // a mapping.
    const vdContour* GetEnvelope(vcCorners& corners) const;
    // Deletes the mapping and the distortable.
    void ClearDistortion();

    vcDistortableObject* GetDistortable() const { return distortable_.get(); }
    const vdEnvelopeDistorter* GetMapping() const { return mapping_.get(); }
    const vcCorners& GetCorners() const { return corners_; }
    bool GetClosedCopies() const { return closedCopies_; }
    bool GetShowGrid() const { return showGrid_; }
    bool IsNodeEditing() const { return nodeEditing_; }

    // Nine lines of constant u and nine of constant v (11 points each) of the
    // mapping of the list's edited contour, exclusive-or, in the colour. Nothing
    // for a list that edits no contour or a distorter without a contour.
    void DrawMappingGrid(vcCadView* view, vcHandleList* handles, std::uint32_t colour);

    // ---- object operations ------------------------------------------------------------
    std::unique_ptr<vcCadObject> Clone() const override;
    void Transform(const geMatrix3& matrix) override;
    // The envelope only while selected and node-edited; the distortable always.
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    bool HitTest(vcHitTestRequest& request) override;
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;
    // The distorted geometry (not the envelope).
    bool AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) override;
    bool BeginNodeEdit() override;
    void EndNodeEdit() override;
    void DrawNodeEdit(vcCadView* view, vcHandleList* handles, std::uint32_t colour) override;
    bool ApplyHandleEdits(vcHandleList* handles) override;
    bool BeforeInsertNode(vdSpan* span, double parameter) override;
    void AfterNodeEdit() override;
    bool BeforeDeleteNode(vdSpan* span, vdSpan* following) override;
    vdSpan* ConvertSpanToBezier(vdSpan* span) override;
    bool ConvertSpanToLine(vdSpan* span) override;
    bool ConvertSpanToArc(vdSpan* span) override;
    bool CanDeleteSelectedNodes() const override { return false; }
    bool OffersNodeMenu() const override { return false; }
    bool OffersNodeMenu2() const override { return false; }
    bool OffersNodeMenu3() const override { return false; }

protected:
    std::unique_ptr<vcCadContour> CreateEmpty() const override { return std::make_unique<vcEnvelopeDistorter>(); }
    void SetShowGrid(bool show) { showGrid_ = show; }
    void SetClosedCopies(bool closed) { closedCopies_ = closed; }
    // SetDistortable that hands the distortable back in `distortable` when it
    // fails, so that the caller decides what becomes of it.
    bool AdoptDistortable(std::unique_ptr<vcDistortableObject>& distortable, const geBox2* box,
                          const vdEnvelopeDistorter* templateMapping);
    // The distortable when it is a component's face.
    vcDistortableComponentPreview* ComponentWrapper() const;
    // A face that was read but will not be kept must leave its node in the tree.
    void DetachFace();

private:
    // The mapping made again from the contour and corners; false when the corners
    // do not fit the contour or the mapping cannot be built.
    bool RebuildMapping();
    // Draws the envelope in grey (while selected and node-edited).
    void DrawEnvelope(vcCadView* view);

    std::unique_ptr<vcDistortableObject> distortable_;
    std::unique_ptr<vdEnvelopeDistorter> mapping_;
    vcCorners corners_{0, 1, 2, 3};
    bool closedCopies_ = true;
    bool nodeEditing_ = false;
    bool showGrid_ = false;

};

// Made by the envelope distortion command from selected vectors.
class vcContourEnvelopeDistorter : public vcEnvelopeDistorter {
    AR_DECLARE_SERIAL(vcContourEnvelopeDistorter)
public:
    static constexpr std::uint32_t kVersion = 1;

    vcContourEnvelopeDistorter() = default;
    // The objects of the list distorted into a rectangle, or with guideCount 1
    // or 2, between guide curves: the last (and the one before it) of the list
    // when they are open vectors (IsDistortableContour) and others remain. Empty
    // for an empty list or a tolerance not above 0.
    vcContourEnvelopeDistorter(const vcCadObjectList& objects, double tolerance, int guideCount);

    void Serialize(arArchive& ar) override;

protected:
    std::unique_ptr<vcCadContour> CreateEmpty() const override {
        return std::make_unique<vcContourEnvelopeDistorter>();
    }
};

// The 2D face of a distorted 3D component.
class vcComponentEnvelopeDistorter : public vcEnvelopeDistorter {
    AR_DECLARE_SERIAL(vcComponentEnvelopeDistorter)
public:
    static constexpr std::uint32_t kVersion = 1;

    // Empty, for reading; shows the grid.
    vcComponentEnvelopeDistorter();
    // The face of a distorted node: a model preview of it (no outline) in the
    // node's own envelope; the node records this object as its preview. Empty
    // when the node is missing, not distorted or cannot be mapped; the node then
    // stays in the tree untouched.
    explicit vcComponentEnvelopeDistorter(const utUuid& node);

    void Serialize(arArchive& ar) override;

    // The face's component interface and model preview; null when empty.
    vcComponentPreview* GetComponentPreview() const;
    vcCadModelPreview* GetModelPreview() const;

    bool IsComponentPreview() const override { return true; }
    void SetId(const utUuid& id) override;
    void CreateNewId() override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    void PrepareDrawCache(vcCadView* view) override;
    void ReleaseDrawCache(vcCadView* view) override;
    void AfterRestore() override { ApplyDistortion(); }

protected:
    std::unique_ptr<vcCadContour> CreateEmpty() const override {
        return std::make_unique<vcComponentEnvelopeDistorter>();
    }

private:
    // The inner preview takes the distorter's selected state before drawing.
    void SyncPreviewSelection();
};

// ---- guide curves -----------------------------------------------------------------------

// The envelope between guide 1 and guide 2, or with no guide 2 between guide 1
// and its offset by -offset as an open vector (arc-fitted when guide 1 has
// Béziers). Corners 0, n, n + 1, n + 1 + m for guides of n and m spans. Null
// without guide 1, for an offset not above 0, or when the offset gives nothing
// open.
std::unique_ptr<vdContour> BuildEnvelopeFromGuideCurves(const vdContour* guide1, const vdContour* guide2,
                                                        double offset, vcCorners& corners);
// True when the segment from the guides' starts crosses the segment from their
// ends: the guides run opposite ways, and the second needs no reversing.
bool GuideCurvesRunOpposite(const vdContour& guide1, const vdContour& guide2);

// ---- queries on design objects ----------------------------------------------------------

// A model preview or a component envelope distorter.
bool IsComponentPreview(const vcCadObject* object);
// The component interface of either; null for anything else.
vcComponentPreview* AsComponentPreview(vcCadObject* object);
bool ListHasComponentPreview(const vcCadObjectList* list);
// Takes every model preview and component envelope distorter out of the
// selection; the number taken out.
int DeselectComponentPreviews(vcSelectionList* selection);
// A contour object (not an envelope distorter) whose contour is open and more
// than a point: what can serve as a guide curve.
bool IsDistortableContour(const vcCadObject* object);

// Kinds of the node-edit tool's contour handles; 0 to 2 are nodes, the rest
// control points.
enum class vcContourHandleKind : std::int32_t {
    kFirstNode = 0,
    kInnerNode = 1,
    kLastNode = 2,
    kArcMidpoint = 3,
    kFirstControl = 4,
    kSecondControl = 5,
};
bool IsNodeHandle(std::int32_t kind);
