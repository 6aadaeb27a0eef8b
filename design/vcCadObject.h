#pragma once
// The base of every design object: identity, layer and sheet, state word and
// attribute flags, modification count, optional named parameters, the virtual
// operations the view, tools, lists and scripts call, and the stored form.
//
//     auto c = std::make_unique<vcCadContour>(std::move(contour));
//     c->SetFlag(vcCadObject::kLocked, true);
//     c->Serialize(ar);   // through arArchive::WriteObject
//
// Ownership: an object is owned by exactly one owning container (a layer's
// list, a group, an owning vcCadObjectList, an undo snapshot). The selection
// only refers to it; an object destroyed while selected leaves its selection
// first, so the selection never holds a dead pointer. Scripts reach an object
// through its script value, which dies with the object (lbForget).
//
// Stored form, version 5: u32 5, id (16 bytes), layer id (16 bytes), u32 colour,
// u32 reserved, u32 attributes, u32 state without the selected bit, i32
// modification count, i32 entity number (v2), the parameter list as an object or
// null (v3), i32 sheet (v5). Reading a version above 5 throws
// "vcCadObject::Serialize - wrong version"; below 4 the attributes gain 0x82.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arObject.h"
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "luaParameterList.h"
#include "utParameterList.h"
#include "utUuid.h"
#include "vdSnapPoint.h"
#include "veDesignServices.h"

class vcCadView;
class vcCadLayer;
class vcCadObjectGroup;
class vcSelectionList;
class vdContour;
class vdContourGroup;
class vdSpan;
struct vcHitTestRequest;

class vcHandleList;  // vcHandle.h

// What the snap tool asks for.
struct vcSnapOptions {
    bool nodes = true;
    bool midpoints = false;
    bool centres = false;
    bool centroidFirst = false;
};

// Keeps the nearest of the snap candidates offered to it, measured from the
// cursor; a later candidate replaces the kept one only when strictly nearer.
class vcNearestSnapPoint {
public:
    explicit vcNearestSnapPoint(const gePoint2& cursor) : cursor_(cursor) {}
    void Offer(const std::optional<vdSnapPoint>& candidate) {
        if (!candidate) return;
        const double dx = candidate->point.x - cursor_.x, dy = candidate->point.y - cursor_.y;
        const double d = dx * dx + dy * dy;
        if (!found_ || d < bestSq_) {
            found_ = true;
            best_ = *candidate;
            bestSq_ = d;
        }
    }
    // The kept candidate, or null when none was offered.
    const vdSnapPoint* Best() const { return found_ ? &best_ : nullptr; }

private:
    gePoint2 cursor_;
    bool found_ = false;
    vdSnapPoint best_;
    double bestSq_ = 0.0;
};

// Transformation kinds asked of CanTransform, one bit at a time.
namespace vcTransformKind {
constexpr int kMove = 1;
constexpr int kRotate = 2;
constexpr int kOther = 4;
constexpr int kCornerScale = 8;
constexpr int kEdgeScale = 16;
}  // namespace vcTransformKind

// How far an object's drawing may reach past its bounding box, so a paint can
// skip the objects that cannot touch it: `world` in the job's units (tool
// widths) plus `pixels` in client pixels (markers, arrows, tab glyphs). An
// unbounded reach (world infinite) keeps the object in every paint: drawing
// that depends on text metrics or on another object's picture.
struct vcDrawReach {
    double world = 0.0;
    int pixels = 0;
    static vcDrawReach Unbounded();
    bool IsUnbounded() const;
    // The larger of both parts.
    void Merge(const vcDrawReach& other);
};

// Select-tool handle numbers 4 to 7 are the corner scaling handles.
bool IsCornerScaleHandle(int handle);

class vcCadObject : public arObject, public luaParameterList, public veDesignObject {
    AR_DECLARE_SERIAL(vcCadObject)
public:
    // State word bits.
    static constexpr std::uint32_t kVisible = 0x02;
    static constexpr std::uint32_t kLocked = 0x04;
    static constexpr std::uint32_t kSnapTarget = 0x08;
    static constexpr std::uint32_t kSelected = 0x10;
    static constexpr std::uint32_t kCopyExact = 0x20;
    static constexpr std::uint32_t kEditMark = 0x40;
    static constexpr std::uint32_t kDefaultState = 0x2A;
    // Attribute bits.
    static constexpr std::uint32_t kDrawWhenHidden = 0x02;
    static constexpr std::uint32_t kUseLayerColour = 0x80;
    static constexpr std::uint32_t kDefaultAttributes = 0x82;
    static constexpr std::uint32_t kVersion = 5;

    vcCadObject();
    vcCadObject(const vcCadObject&) = delete;
    vcCadObject& operator=(const vcCadObject&) = delete;
    ~vcCadObject() override;

    void Serialize(arArchive& ar) override;

    // ---- virtual operations -------------------------------------------------
    virtual void SetId(const utUuid& id) { id_ = id; }
    virtual void CreateNewId() { CreateUuid(id_); }
    virtual void InvalidateBounds();
    virtual std::unique_ptr<vcCadObject> Clone() const { return nullptr; }
    virtual const geBox2& GetBoundingBox();
    virtual bool CanTransform(int kind) const;
    virtual void Transform(const geMatrix3& matrix);
    virtual void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour);
    virtual void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group);
    virtual bool HitTest(vcHitTestRequest& request);
    virtual bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view);
    virtual vdContour* GetContour() const { return nullptr; }
    bool AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) override;
    virtual vcCadObject* FindObjectWithId(const utUuid& id);
    virtual bool HasPropertiesDialog() const { return false; }
    virtual void ShowPropertiesDialog() {}
    virtual void PrepareDrawCache(vcCadView* view);
    virtual void ReleaseDrawCache(vcCadView* view);
    virtual bool CanEditNodes() const { return false; }
    virtual bool BeginNodeEdit() { return false; }
    virtual std::unique_ptr<vcHandleList> CreateHandleList();
    virtual void DrawNodeEdit(vcCadView* view, vcHandleList* handles, std::uint32_t colour);
    virtual bool ApplyHandleEdits(vcHandleList* handles);
    virtual void EndNodeEdit() {}
    virtual bool BeforeInsertNode(vdSpan* span, double parameter);
    virtual void AfterNodeEdit() {}
    virtual bool BeforeDeleteNode(vdSpan* span, vdSpan* following);
    virtual bool AcceptsNodeKeys() const { return true; }
    virtual void Modified() {}
    virtual void AfterRestore() {}
    virtual void CopyAttributes(const vcCadObject* source);
    bool IsBitmap() const override { return false; }
    // Component previews keep together in one block of their layer.
    virtual bool IsComponentPreview() const { return false; }
    virtual void SetSheetIndex(std::int32_t sheet) { sheet_ = sheet; }
    virtual void SetSelected(bool selected) { SetFlag(kSelected, selected); }
    virtual bool IsCopyExact() const { return TestFlag(kCopyExact); }
    virtual void SetCopyExact(bool exact) { SetFlag(kCopyExact, exact); }
    virtual bool IsEditMarked() const { return TestFlag(kEditMark); }
    virtual void SetEditMarked(bool marked) { SetFlag(kEditMark, marked); }
    virtual std::optional<vdSnapPoint> FindSnapPoint(const gePoint2& cursor, double tolerance,
                                                     const vcSnapOptions& options);
    virtual void UpdateCachedBounds() {}
    // Past the bounding box; none in the base (objects that draw inside it).
    // Must not move the design change stamp: the box index reads it while it
    // rebuilds.
    virtual vcDrawReach GetDrawReach() { return {}; }

    // ---- fields ---------------------------------------------------------------
    const utUuid& GetId() const override { return id_; }
    const utUuid& GetLayerId() const { return layerId_; }
    void SetLayerId(const utUuid& id) { layerId_ = id; }
    // Takes the layer's id as the object's layer id (null: nothing). It only
    // labels the object: the layer's list is not touched (the layer's
    // AddObject and MoveObjectTo move objects between layers).
    void SetLayer(const vcCadLayer* layer);
    std::int32_t GetSheetIndex() const { return sheet_; }
    std::uint32_t GetColour() const { return colour_; }
    void SetColour(std::uint32_t colour) { colour_ = colour; }
    std::uint32_t GetReserved() const { return reserved_; }
    std::uint32_t GetAttributes() const { return attributes_; }
    std::uint32_t GetState() const { return state_; }
    std::int32_t GetEntityNumber() const { return entity_; }
    void SetEntityNumber(std::int32_t entity) { entity_ = entity; }

    bool TestFlag(std::uint32_t mask) const override { return (state_ & mask) != 0; }
    void SetFlag(std::uint32_t mask, bool on) { state_ = on ? (state_ | mask) : (state_ & ~mask); }
    void SetAttributeFlag(std::uint32_t mask, bool on) {
        attributes_ = on ? (attributes_ | mask) : (attributes_ & ~mask);
    }
    bool IsSelected() const { return TestFlag(kSelected); }

    // Picks the pen for drawing this object (selection colour, else own colour).
    void ApplyDrawColour(vcCadView* view, vcCadLayer* layer);

    std::int32_t GetModificationCount() const { return modifications_; }
    // Past the largest count it starts again at 0: a count read from a file may
    // be anything, and the count only tells that an edit happened.
    void IncrementModificationCount() { modifications_ = modifications_ == INT32_MAX ? 0 : modifications_ + 1; }
    void SetModificationCount(std::int32_t count) { modifications_ = count; }

    // ---- parameters (names and texts UTF-8) -----------------------------------
    // Getters return the default without a list and never create one unless
    // create is set and a list exists.
    const utParameterList* GetParameterList() const { return parameters_.get(); }
    bool ParameterExists(std::string_view name, std::int32_t type) const;
    double GetDoubleParameter(std::string_view name, double defaultValue, bool create);
    std::int32_t GetIntParameter(std::string_view name, std::int32_t defaultValue, bool create);
    bool GetBoolParameter(std::string_view name, bool defaultValue, bool create);
    std::string GetStringParameter(std::string_view name, std::string_view defaultValue, bool create);
    utUuid GetUuidParameter(std::string_view name, const utUuid& defaultValue, bool create);
    void SetDoubleParameter(std::string_view name, double value);
    void SetIntParameter(std::string_view name, std::int32_t value);
    void SetBoolParameter(std::string_view name, bool value);
    void SetStringParameter(std::string_view name, std::string_view value);
    void SetUuidParameter(std::string_view name, const utUuid& value);

    // The selection that holds this object, or null (kept by vcSelectionList).
    vcSelectionList* GetOwningSelection() const { return selection_; }

protected:
    geBox2& CachedBounds() { return bounds_; }

private:
    friend class vcSelectionList;
    utParameterList& Parameters();

    utUuid id_;
    utUuid layerId_;
    std::int32_t sheet_ = 0;
    geBox2 bounds_;
    std::uint32_t colour_ = 0;
    std::uint32_t reserved_ = 0;
    std::uint32_t attributes_ = kDefaultAttributes;
    std::uint32_t state_ = kDefaultState;
    std::int32_t modifications_ = 0;
    std::int32_t entity_ = -1;
    std::unique_ptr<utParameterList> parameters_;
    vcSelectionList* selection_ = nullptr;
};
