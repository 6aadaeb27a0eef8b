// Script classes of design objects (module "luaCadObject"): CadObject with its
// virtual operations, its kinds, CadMarker, the casts and the constructors of
// contour and group objects from geometry.
//
//     local o = CreateCadContour(CreateCircle(0, 0, 5, 0.01, 0))   -- the script owns it
//     print(o.Id, CastCadObjectToCadContour(o) ~= nil)
//     layer:AddObject(o)                                           -- now the layer's
//
// An object's id is what toolpaths and undo find it by, so an id that another
// object of the open document carries is refused with a script error. Transform
// refuses (false) an unset or non-finite matrix, and nothing moves.
#include "vcCadObjectScript.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lbBind.h"
#include "luaFootprint.h"
#include "luaParameterList.h"
#include "luaScriptModule.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadMarker.h"
#include "vcCadObject.h"
#include "vcCadObjectGroup.h"
#include "vcCadToolpathOutline.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"

// The matrix test of the geometry bindings (geometry/luaContour.cpp).
bool luaIsUsableMatrix(const geMatrix3& m);

namespace {

std::vector<vcCadObjectScriptExtension>& Extensions() {
    static std::vector<vcCadObjectScriptExtension> extensions;
    return extensions;
}

vcCadObjectScriptDocument& Document() {
    static vcCadObjectScriptDocument document;
    return document;
}

// What an object holds, for the memory cap of restricted states (lbBind.h,
// "Memory"): the object, its parameters, and a contour's spans, a marker's text
// or a group's members. Linear in the members of a group.
std::size_t ObjectBytes(const vcCadObject& o) {
    constexpr std::size_t kObjectBytes = sizeof(vcCadContour);  // any kind, as a contour object
    std::size_t bytes = kObjectBytes + luaParameterBytes(static_cast<const luaParameterList&>(o).HeldParameters());
    if (const auto* group = dynamic_cast<const vcCadObjectGroup*>(&o)) {
        for (vcCadObjectGroup::Position p = group->GetHeadPosition(); p;) bytes += ObjectBytes(*group->GetNext(p));
    } else if (const vdContour* contour = o.GetContour()) {
        bytes += luaContourBytes(*contour);
    } else if (const auto* marker = dynamic_cast<const vcCadMarker*>(&o)) {
        bytes += marker->GetText().size();
    }
    return bytes;
}

// The contours AddContourCopy would copy.
std::size_t ContourCopyBytes(const vcCadObject& o) {
    std::size_t bytes = 0;
    if (const auto* group = dynamic_cast<const vcCadObjectGroup*>(&o)) {
        for (vcCadObjectGroup::Position p = group->GetHeadPosition(); p;) bytes += ContourCopyBytes(*group->GetNext(p));
    } else if (const vdContour* contour = o.GetContour()) {
        bytes += luaContourBytes(*contour);
    }
    return bytes;
}

void SetObjectId(vcCadObject& o, const std::string& text) {
    if (text.empty()) return;
    utUuid id;
    if (!UuidFromText(text, id)) throw std::runtime_error("\"" + text + "\" is not a UUID");
    const vcCadObjectScriptDocument& doc = Document();
    if (const vcCadObject* holder = doc.findObject ? doc.findObject(id) : nullptr; holder && holder != &o)
        throw std::runtime_error("the id " + UuidToText(id) + " belongs to another object of the document");
    o.SetId(id);
}

void BindObjectState(lbClass<vcCadObject, arObject, luaParameterList>& c) {
    using O = vcCadObject;
    c.Method("Clone",
             [](const O& o, lua_State* L) {
                 if (lbCountsObjects(L)) lbRequireRoom(L, ObjectBytes(o));
                 return o.Clone();
             })
        .Property("Id", [](const O& o) { return UuidToText(o.GetId()); }, &SetObjectId)
        .Property("LayerId", [](const O& o) { return UuidToText(o.GetLayerId()); })
        .Property("IsBitmap", [](const O& o) { return o.IsBitmap(); })
        .Property("IsSelected", &O::IsSelected)
        .Property("IsVisible", [](const O& o) { return o.TestFlag(O::kVisible); },
                  [](O& o, bool on) { o.SetFlag(O::kVisible, on); })
        .Property("IsLocked", [](const O& o) { return o.TestFlag(O::kLocked); },
                  [](O& o, bool on) { o.SetFlag(O::kLocked, on); })
        .Method("SetLayer",
                [](O& o, const vcCadLayer* layer) {
                    // The id labels the object as one of the document's layers';
                    // a layer no manager lists (one the script removed) is none.
                    if (layer && !layer->GetOwner())
                        throw std::runtime_error("the layer \"" + layer->GetName() + "\" is not in the document");
                    o.SetLayer(layer);
                })
        .Method("IncrementModificationCount", &O::IncrementModificationCount)
        .Method("GetModificationCount", &O::GetModificationCount)
        .Method("Modified", [](O& o) { o.Modified(); });
}

void BindObjectGeometry(lbClass<vcCadObject, arObject, luaParameterList>& c) {
    using O = vcCadObject;
    c.Method("GetBoundingBox", [](O& o) { return geBox2(o.GetBoundingBox()); })
        .Method("InvalidateBounds", [](O& o) { o.InvalidateBounds(); })
        .Method("CanTransform", [](const O& o, int kind) { return o.CanTransform(kind); })
        .Method("Transform",
                [](O& o, const geMatrix3& m) {
                    if (!luaIsUsableMatrix(m)) return false;
                    o.Transform(m);
                    return true;
                })
        .Method("GetContour", [](const O& o) { return o.GetContour(); })
        .Method("AddContourCopy", [](O& o, vdContourGroup* group, double tolerance, lbIgnored, lua_State* L) {
            // A referring group would keep the copies without anyone to free them.
            if (!group || !group->OwnsContours()) return false;
            const std::size_t copies = ContourCopyBytes(o);
            lbRequireRoom(L, copies);
            bool exact = true;
            const bool added = o.AddContourCopy(group, tolerance, &exact);
            // The copies are the group's (argument 2) now.
            lbChargeGrowth(L, 2, 0, copies);
            return added;
        });
}

void BindMarker(lua_State* L) {
    using M = vcCadMarker;
    lbClass<M, vcCadObject> marker(L, "CadMarker");
    marker.Constructor<std::string, const gePoint2&, std::uint32_t>()
        .Property("Text", [](const M& m) -> const char* { return m.GetText().empty() ? nullptr : m.GetText().c_str(); },
                  [](M& m, const char* text, lua_State* s) {
                      const std::size_t before = m.GetText().size(), after = text ? std::strlen(text) : 0;
                      if (after > before) lbRequireRoom(s, after - before);
                      m.SetText(text ? text : "");
                      lbChargeGrowth(s, 1, before, after);
                  })
        .Property("Position", [](const M& m) { return m.GetPosition(); },
                  [](M& m, const gePoint2& p) { m.SetPosition(p); });
    for (const char* name : {"SetColour", "SetColor"})
        marker.Method(name, [](M& m, double red, double green, double blue) { m.SetColour(red, green, blue); });
}

template <class T>
T* CastTo(vcCadObject* o) {
    return dynamic_cast<T*>(o);
}

void BindCasts(lua_State* L) {
    lbFunction(L, "CastCadObjectToCadBitmap", &CastTo<vcCadBitmap>);
    lbFunction(L, "CastCadObjectToCadContour", &CastTo<vcCadContour>);
    lbFunction(L, "CastCadObjectToCadObjectGroup", &CastTo<vcCadObjectGroup>);
    lbFunction(L, "CastCadObjectToCadPolyline", &CastTo<vcCadPolyline>);
    lbFunction(L, "CastCadObjectToCadToolpathOutline", &CastTo<vcCadToolpathOutline>);
    lbFunction(L, "CastCadObjectToCadToolpathPreview", &CastTo<vcCadToolpathPreview>);
}

std::unique_ptr<vcCadContour> CreateCadContour(const vdContour* contour, lua_State* L) {
    if (!contour || contour->IsEmpty() || contour->IsSinglePoint()) return nullptr;
    lbRequireRoom(L, luaContourBytes(*contour));
    std::unique_ptr<vdContour> copy = contour->Clone();
    return copy ? std::make_unique<vcCadContour>(std::move(copy)) : nullptr;
}

std::unique_ptr<vcCadObjectGroup> CreateCadGroup(const vdContourGroup* contours, lua_State* L) {
    if (!contours || contours->Count() == 0) return nullptr;
    if (lbCountsObjects(L)) lbRequireRoom(L, luaGroupBytes(*contours));
    auto group = std::make_unique<vcCadObjectGroup>();
    for (vdContourGroup::Position p = contours->GetHeadPosition(); p;) {
        std::unique_ptr<vdContour> copy = vdContourGroup::GetNext(p)->Clone();
        if (!copy) continue;
        std::unique_ptr<vcCadObject> member = std::make_unique<vcCadContour>(std::move(copy));
        group->AddObject(member);
    }
    return group;
}

bool InitCadObject(lua_State* L) {
    if (!L) return false;
    lbClass<vcCadObject, arObject, luaParameterList> object(L, "CadObject");
    object.Footprint<&ObjectBytes>();
    BindObjectState(object);
    BindObjectGeometry(object);
    lbClass<vcCadObjectGroup, vcCadObject>(L, "CadObjectGroup");
    lbClass<vcCadContour, vcCadObject>(L, "CadContour");
    lbClass<vcCadPolyline, vcCadContour>(L, "CadPolyline");
    lbClass<vcCadToolpathOutline, vcCadObject>(L, "CadToolpathOutline");
    lbClass<vcCadToolpathPreview, vcCadObject>(L, "CadToolpathPreview");
    BindMarker(L);
    BindCasts(L);
    lbFunction(L, "CreateCadContour", &CreateCadContour);
    lbFunction(L, "CreateCadGroup", &CreateCadGroup);
    for (vcCadObjectScriptExtension extension : Extensions()) extension(L);
    return true;
}

const luaScriptModule cadObjectModule(u"luaCadObject", InitCadObject);

}  // namespace

bool AddCadObjectScriptExtension(vcCadObjectScriptExtension extension) {
    if (extension) Extensions().push_back(extension);
    return true;
}

void SetCadObjectScriptDocument(const vcCadObjectScriptDocument& document) { Document() = document; }
const vcCadObjectScriptDocument& GetCadObjectScriptDocument() { return Document(); }
