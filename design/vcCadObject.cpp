/*
 * Holds what drawing objects have in common: ids, colour, flags, an optional parameter list and a
 * cached bounding box. Many of the virtual methods are neutral defaults that derived classes
 * replace where they have something to draw, hit or edit. The box is computed on demand:
 * InvalidateBounds empties it and bumps the design change stamp, and GetBoundingBox has
 * UpdateCachedBounds fill it again. On destruction the selection and the script binding are told,
 * so the object must still be intact at that point.
 */
#include "vcCadObject.h"

#include <algorithm>
#include <limits>

#include "arArchive.h"
#include "lbBind.h"
#include "vcCadLayer.h"
#include "vcHandle.h"
#include "vcCadView.h"
#include "vcObjectBoxIndex.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "vdContourGroup.h"

AR_IMPLEMENT_SERIAL(vcCadObject, arObject, 1)

bool IsCornerScaleHandle(int handle) { return handle >= 4 && handle <= 7; }

vcDrawReach vcDrawReach::Unbounded() { return {std::numeric_limits<double>::infinity(), 0}; }

// Negated so that a NaN reach also counts as unbounded, not just infinity.
bool vcDrawReach::IsUnbounded() const { return !(world <= std::numeric_limits<double>::max()); }

void vcDrawReach::Merge(const vcDrawReach& other) {
    // One unbounded side makes the result unbounded, and its pixel part is then reset to 0.
    if (IsUnbounded() || other.IsUnbounded()) {
        *this = Unbounded();
        return;
    }
    // The two parts grow separately: {2, 5} merged with {3, 1} gives {3, 5}.
    world = std::max(world, other.world);
    pixels = std::max(pixels, other.pixels);
}

// The address of the pointer is handed on, not a list, because the list does not exist until
// Parameters() creates it. The new id lasts until Serialize or CreateNewId replaces it.
vcCadObject::vcCadObject() : luaParameterList(&parameters_) { CreateUuid(id_); }

vcCadObject::~vcCadObject() {
    vcBumpDesignChangeStamp();
    // A selected object must not stay behind in its selection as a dead pointer.
    if (selection_) selection_->ObjectDestroyed(this);
    lbForget(this);
}

namespace {
// Sets the selected bit again however the write ends.
class SelectedBitRestorer {
public:
    SelectedBitRestorer(vcCadObject& object) : object_(object), was_(object.TestFlag(vcCadObject::kSelected)) {}
    // Runs during stack unwinding too, so an archive that throws halfway does not leave a selected
    // object looking unselected.
    ~SelectedBitRestorer() {
        if (was_) object_.SetFlag(vcCadObject::kSelected, true);
    }
    SelectedBitRestorer(const SelectedBitRestorer&) = delete;
    SelectedBitRestorer& operator=(const SelectedBitRestorer&) = delete;

private:
    vcCadObject& object_;
    bool was_;
};
}  // namespace

void vcCadObject::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // Must come before the bit is cleared, because the guard notes the bit's value when it is
        // constructed.
        const SelectedBitRestorer restore(*this);
        // Uses SetFlag and not SetSelected, which derived classes override: vcCadModelPreview
        // would pass the change on to its component while merely being saved.
        SetFlag(kSelected, false);
        ar << kVersion;
        ar.Write(id_.bytes, sizeof id_.bytes);
        ar.Write(layerId_.bytes, sizeof layerId_.bytes);
        ar << colour_ << reserved_ << attributes_ << state_ << modifications_ << entity_;
        ar.WriteObject(parameters_.get());
        ar << sheet_;
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcCadObject::Serialize - wrong version");
    ar.Read(id_.bytes, sizeof id_.bytes);
    ar.Read(layerId_.bytes, sizeof layerId_.bytes);
    ar >> colour_ >> reserved_ >> attributes_ >> state_ >> modifications_;
    // The stored state never holds the selected bit; an object read is unselected.
    state_ &= ~kSelected;
    // The later fields are read in the order they are written, each only if the stored version has
    // it. A version 3 object reads entity_ and parameters_, keeps its present sheet_ and has the
    // default attributes added below.
    if (version >= 2) ar >> entity_;
    if (version >= 3) parameters_ = ar.ReadObjectAs<utParameterList>();
    if (version >= 5) ar >> sheet_;
    // Has to follow the reading of attributes_, which would overwrite the added bits.
    if (version < 4) attributes_ |= kDefaultAttributes;
}

void vcCadObject::InvalidateBounds() {
    bounds_.SetInvalid();
    // The stamp moves even if the box was already invalid, so each call counts as a change of the
    // design.
    vcBumpDesignChangeStamp();
}

// The box can still be invalid afterwards, for an object with no extent, and is then computed anew
// at the next call; callers have to test it. The reference is to the cache itself, so copy the box
// if it must outlast a change to the object.
const geBox2& vcCadObject::GetBoundingBox() {
    if (bounds_.IsInvalid()) UpdateCachedBounds();
    return bounds_;
}

bool vcCadObject::CanTransform(int) const { return true; }
void vcCadObject::Transform(const geMatrix3&) {}
void vcCadObject::DrawTransformed(vcCadView*, const geMatrix3&, std::uint32_t) {}
void vcCadObject::Draw(vcCadView*, vcCadLayer*, vcCadObjectGroup*) {}
bool vcCadObject::HitTest(vcHitTestRequest&) { return false; }

// Judges by the bounding box alone and ignores both the crossing flag and the view. An object
// without a valid box is not selected.
bool vcCadObject::IsInSelectionBox(const geBox2& box, bool, vcCadView*) {
    const geBox2& own = GetBoundingBox();
    return !own.IsInvalid() && box.IsInside(own);
}

bool vcCadObject::AddContourCopy(vdContourGroup* group, double, bool* exact) {
    const vdContour* contour = GetContour();
    if (!contour || !group) return false;
    std::unique_ptr<vdContour> copy = contour->Clone();
    if (!copy) return false;
    // The copy carries the object's id, so a contour in the group can be traced back to the object
    // it came from.
    copy->SetUuid(id_);
    if (!group->AddTail(std::move(copy))) return false;
    // The flag is only ever cleared here. A caller can set it to true once, collect copies from
    // several objects and learn at the end whether one of them was inexact.
    if (exact && !IsCopyExact()) *exact = false;
    return true;
}

vcCadObject* vcCadObject::FindObjectWithId(const utUuid&) { return nullptr; }
void vcCadObject::PrepareDrawCache(vcCadView*) {}
void vcCadObject::ReleaseDrawCache(vcCadView*) {}
std::unique_ptr<vcHandleList> vcCadObject::CreateHandleList() { return nullptr; }
void vcCadObject::DrawNodeEdit(vcCadView*, vcHandleList*, std::uint32_t) {}
bool vcCadObject::ApplyHandleEdits(vcHandleList*) { return false; }
bool vcCadObject::BeforeInsertNode(vdSpan*, double) { return true; }
bool vcCadObject::BeforeDeleteNode(vdSpan*, vdSpan*) { return true; }

std::optional<vdSnapPoint> vcCadObject::FindSnapPoint(const gePoint2&, double, const vcSnapOptions&) {
    return std::nullopt;
}

void vcCadObject::SetLayer(const vcCadLayer* layer) {
    // A null layer keeps the former layer id; it does not clear it.
    if (layer) layerId_ = layer->GetId();
}

// Takes over layer, colour, flags and modifications; the object keeps its own id, parameters,
// entity_ and sheet_.
void vcCadObject::CopyAttributes(const vcCadObject* source) {
    if (!source) return;
    layerId_ = source->layerId_;
    colour_ = source->colour_;
    reserved_ = source->reserved_;
    attributes_ = source->attributes_;
    state_ = source->state_;
    modifications_ = source->modifications_;
    // The copied state may hold the source's selected bit, although this object was not put in a
    // selection. The virtual call lets derived classes react as well.
    SetSelected(false);
}

void vcCadObject::ApplyDrawColour(vcCadView* view, vcCadLayer* layer) {
    if (!view) return;
    // Objects that follow their layer take its colour; without a layer their own.
    std::uint32_t colour = (attributes_ & kUseLayerColour) && layer ? layer->GetColour() : colour_;
    bool dotted = false;
    if (IsSelected()) {
        // Without a selection colour a selected object keeps the colour chosen above and takes its
        // dotting from the view's present pen. With one, that colour overrides both the layer's
        // and the object's own.
        if (view->GetSelectionColour() != vcCadView::kNoSelectionColour) {
            colour = static_cast<std::uint32_t>(view->GetSelectionColour());
            dotted = view->IsSelectionDotted();
        } else {
            dotted = view->IsDrawDotted();
        }
    }
    view->SetDrawColour(colour, dotted, false);
}

// Creates the list at first use, so objects without parameters carry none. The reference ends when
// Serialize reads another list in.
utParameterList& vcCadObject::Parameters() {
    if (!parameters_) parameters_ = std::make_unique<utParameterList>();
    return *parameters_;
}

bool vcCadObject::ParameterExists(std::string_view name, std::int32_t type) const {
    return parameters_ && parameters_->ParameterExists(name, type);
}
// Like the other getters, this makes no list: without one the default comes back and nothing is
// stored, whatever create says.
double vcCadObject::GetDoubleParameter(std::string_view name, double defaultValue, bool create) {
    return parameters_ ? parameters_->GetDouble(name, defaultValue, create) : defaultValue;
}
std::int32_t vcCadObject::GetIntParameter(std::string_view name, std::int32_t defaultValue, bool create) {
    return parameters_ ? parameters_->GetInt(name, defaultValue, create) : defaultValue;
}
bool vcCadObject::GetBoolParameter(std::string_view name, bool defaultValue, bool create) {
    return parameters_ ? parameters_->GetBool(name, defaultValue, create) : defaultValue;
}
// The default is copied into a string of its own, so the result does not depend on the caller's
// buffer.
std::string vcCadObject::GetStringParameter(std::string_view name, std::string_view defaultValue, bool create) {
    return parameters_ ? parameters_->GetString(name, defaultValue, create) : std::string(defaultValue);
}
utUuid vcCadObject::GetUuidParameter(std::string_view name, const utUuid& defaultValue, bool create) {
    return parameters_ ? parameters_->GetUuid(name, defaultValue, create) : defaultValue;
}
// The setters go through Parameters(), so the first value written creates the list that Serialize
// then stores with the object.
void vcCadObject::SetDoubleParameter(std::string_view name, double value) { Parameters().SetDouble(name, value); }
void vcCadObject::SetIntParameter(std::string_view name, std::int32_t value) { Parameters().SetInt(name, value); }
void vcCadObject::SetBoolParameter(std::string_view name, bool value) { Parameters().SetBool(name, value); }
void vcCadObject::SetStringParameter(std::string_view name, std::string_view value) {
    Parameters().SetString(name, value);
}
void vcCadObject::SetUuidParameter(std::string_view name, const utUuid& value) { Parameters().SetUuid(name, value); }
