#pragma once
// What an envelope distorter (vcEnvelopeDistorter.h) bends: geometry held in the
// unit square of its source box, with the positions the current mapping gives it.
//
//     bool exact = true;  geBox2 box;
//     auto d = std::make_unique<vcDistortableContours>(selection, 0.01, &exact, &box);
//     d->ApplyMapping(&mapping);   // every (u, v) to its (x, y)
//
// vcDistortableContours holds polygon copies of vector contours, one
// vcDistortedContour each: four 32-bit floats a point (u, v in the unit square,
// x, y mapped), so a re-mapping is one pass and no curve is flattened again.
// Curves are flattened once, at the build tolerance t, with no straight piece
// longer than 100 t (kMaxSegmentFactor), so that long lines bend smoothly too.
//
// vcDistortableComponentPreview wraps the 2D face (a vcCadModelPreview) of a
// distorted 3D component; the node does its own 3D distortion and is reached by
// UUID through vcComponentHost. Its owner is the component envelope distorter
// that holds it (not owned).
//
// Stored forms (all versions u32):
//   vcDistortableObject: version 1; above 1 throws
//     "vcDistortableObject::Serialize - wrong version".
//   vcDistortedContour: version 1 (0 reads alike), i32 count, count records of
//     f32 u, v, x, y. A count larger than the bytes left (16 a record) is refused
//     before anything is allocated; an allocation that fails throws
//     "vcDistortedContour::Serialize - insufficient memory".
//   vcDistortableContours: the base's, version 1, u32 count, that many
//     vcDistortedContour objects.
//   vcDistortableComponentPreview: the base's, version 1 (0 reads alike), the
//     model preview as an object, the owner as an object reference (the
//     distorter, written before). An owner stored as an object of its own is
//     refused.
// A higher version throws "<class>::Serialize - wrong version".
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "vcComponentPreview.h"

class vcCadLayer;
class vcCadModelPreview;
class vcCadObject;
class vcCadObjectList;
class vcCadView;
class vdContour;
class vdContourGroup;
class vdEnvelopeDistorter;
struct vcHitTestRequest;

// Geometry that a mapping of the unit square bends. The base does nothing.
class vcDistortableObject : public arObject {
    AR_DECLARE_SERIAL(vcDistortableObject)
public:
    static constexpr std::uint32_t kVersion = 1;

    void Serialize(arArchive& ar) override;

    virtual bool IsEmpty() const { return false; }
    virtual std::unique_ptr<vcDistortableObject> Clone() const { return nullptr; }
    // The box of the mapped geometry.
    virtual bool GetBounds(geBox2& box);
    // Moves the mapped geometry (not its unit-square form).
    virtual void Transform(const geMatrix3& matrix);
    // Maps the geometry again; false without a mapping.
    virtual bool ApplyMapping(const vdEnvelopeDistorter* mapping);
    // Drag feedback: transformed by the matrix in the colour, exclusive-or.
    virtual void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour);
    // In the owner's colour unless skipColour.
    virtual void Draw(vcCadView* view, vcCadLayer* layer, vcCadObject* owner, bool skipColour);
    virtual bool AddContourCopy(vdContourGroup* group);
    // Hits name the owner.
    virtual bool HitTest(vcHitTestRequest& request, vcCadObject* owner);
    virtual bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view);
    // The box of the undistorted source; the base answers GetBounds.
    virtual bool GetSourceBounds(geBox2& box) { return GetBounds(box); }
};

// One polygon in the unit square and its mapped positions.
class vcDistortedContour : public arObject {
    AR_DECLARE_SERIAL(vcDistortedContour)
public:
    static constexpr std::uint32_t kVersion = 1;
    struct Record {
        float u = 0.0f, v = 0.0f;  // in the unit square of the source box
        float x = 0.0f, y = 0.0f;  // where the mapping put it
    };
    static constexpr std::size_t kRecordBytes = 4 * sizeof(float);

    vcDistortedContour() = default;
    // From a polygon already in the unit square: its start, then every span's
    // end. x, y start as u, v until the first mapping. A contour without spans
    // gives no records.
    explicit vcDistortedContour(const vdContour& polygon);
    vcDistortedContour(const vcDistortedContour& other) : arObject(), records_(other.records_) {}
    vcDistortedContour& operator=(const vcDistortedContour&) = delete;

    void Serialize(arArchive& ar) override;

    int Count() const { return static_cast<int>(records_.size()); }
    const std::vector<Record>& Records() const { return records_; }
    std::vector<Record>& Records() { return records_; }
    // x, y through the matrix; u, v stay.
    void Transform(const geMatrix3& matrix);
    // The mapped positions as points.
    std::vector<gePoint2> MappedPoints() const;

private:
    std::vector<Record> records_;
};

// Vector contours as distorted polygons.
class vcDistortableContours : public vcDistortableObject {
    AR_DECLARE_SERIAL(vcDistortableContours)
public:
    static constexpr std::uint32_t kVersion = 1;
    // Below this a box side has no extent to normalise by (world units).
    static constexpr double kMinExtent = 0.00001;
    // The longest straight piece of a polygon copy, in build tolerances.
    static constexpr double kMaxSegmentFactor = 100.0;

    vcDistortableContours() = default;
    // The contours of every listed object (AddContourCopy at the tolerance; exact
    // is cleared when a copy is not exact) in the unit square of their common
    // box, which goes to box. Empty for an empty list, a tolerance not above 0,
    // no contours, a degenerate box or a failed build. exact and box may be null.
    vcDistortableContours(const vcCadObjectList& objects, double tolerance, bool* exact, geBox2* box);
    ~vcDistortableContours() override;

    void Serialize(arArchive& ar) override;

    // Polygon copies of the group's contours normalised to the box's unit square,
    // replacing what was held. False for an empty group, an invalid or degenerate
    // box (both sides below kMinExtent) or a contour that gives no polygon.
    bool Build(const vdContourGroup& group, const geBox2& box, double tolerance);
    int Count() const { return static_cast<int>(contours_.size()); }
    const vcDistortedContour* GetContour(int index) const { return contours_[static_cast<std::size_t>(index)].get(); }

    bool IsEmpty() const override { return contours_.empty(); }
    std::unique_ptr<vcDistortableObject> Clone() const override;
    bool GetBounds(geBox2& box) override;
    void Transform(const geMatrix3& matrix) override;
    bool ApplyMapping(const vdEnvelopeDistorter* mapping) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObject* owner, bool skipColour) override;
    // Each polygon as a contour of lines through its mapped points.
    bool AddContourCopy(vdContourGroup* group) override;
    bool HitTest(vcHitTestRequest& request, vcCadObject* owner) override;
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;

private:
    std::vector<std::unique_ptr<vcDistortedContour>> contours_;
};

// The face of a distorted 3D component inside its envelope distorter.
class vcDistortableComponentPreview : public vcDistortableObject, public vcComponentPreview {
    AR_DECLARE_SERIAL(vcDistortableComponentPreview)
public:
    static constexpr std::uint32_t kVersion = 1;

    vcDistortableComponentPreview();
    // Keeps the preview when its node is a non-empty distorted node and copies the
    // node's source box to box (may be null); otherwise the preview is detached
    // from its node (the tree keeps the node) and dropped, leaving this empty.
    vcDistortableComponentPreview(std::unique_ptr<vcCadModelPreview> preview, geBox2* box);
    ~vcDistortableComponentPreview() override;

    void Serialize(arArchive& ar) override;

    vcCadModelPreview* GetModelPreview() const { return preview_.get(); }
    void SetOwner(vcCadObject* owner) { owner_ = owner; }
    vcCadObject* GetOwner() const { return owner_; }
    // Leaves the node in the tree when this face goes (a face that never became
    // a component's face must not take the component with it).
    void Detach();

    // ---- vcDistortableObject ---------------------------------------------------
    bool IsEmpty() const override { return !preview_; }
    // A wrapper round a copy of the preview, showing the same node; no owner.
    std::unique_ptr<vcDistortableObject> Clone() const override;
    bool GetBounds(geBox2& box) override;
    void Transform(const geMatrix3& matrix) override;
    // Gives the node the mapping's envelope, renders the face again and rebuilds
    // the composite; false when the preview, the mapping or the distorted node is
    // missing or the node refuses the envelope.
    bool ApplyMapping(const vdEnvelopeDistorter* mapping) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObject* owner, bool skipColour) override;
    bool AddContourCopy(vdContourGroup*) override { return false; }
    // The preview's hit, handed back as a node hit (kind 1) naming the owner.
    bool HitTest(vcHitTestRequest& request, vcCadObject* owner) override;
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;
    bool GetSourceBounds(geBox2& box) override;

    // ---- vcComponentPreview ------------------------------------------------------
    vcCadObject* GetObject() override { return owner_; }
    const utUuid& GetNodeId() const override;
    void ClearNodeId() override;
    void SetNodeId(const utUuid& node) override;
    // The preview's, then the owner's UUID becomes the node's associated preview.
    void CreateNewId() override;
    bool DuplicateNode() override;
    bool HasNode() override;
    bool UpdateImage() override;
    void ReleaseImage() override;

private:
    std::unique_ptr<vcCadModelPreview> preview_;
    vcCadObject* owner_ = nullptr;
};
