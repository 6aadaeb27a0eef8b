// Script classes of layers, the layer manager and bitmaps: "CadLayer",
// "CadLayerManager" and "CadBitmap".
//
// Ownership as scripts see it: an object or layer handed to AddObject/AddLayer
// passes to the layer or manager (the script value dies); one taken out with
// RemoveObject/RemoveAt/RemoveLayer belongs to the script until handed back,
// and leaves the selection: the selection keeps only the document's objects
// (the program's commands work it as such).
// Positions are the list's own, as the scripts have always walked them:
//     local pos = layer:GetHeadPosition()
//     while pos do obj, pos = layer:GetNext(pos) ... end
// A position of another layer, or one whose object has left, is a script error.
// The manager's layers are held in an array, so its positions are indexes + 1.
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "vcCadBitmap.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "vdScriptPosition.h"

namespace {

using Position = vcCadLayer::Position;

Position ToList(const vcCadLayer& l, lbPosition p) { return vdListPosition(l.GetObjects().Nodes(), p); }
lbPosition FromList(const vcCadLayer& l, Position p) { return vdScriptPosition(l.GetObjects().Nodes(), p); }

// The objects of a layer the script took out of the document leave the
// document's selection, as one change of it.
void Deselect(const vcCadLayer& layer) {
    vcSelectionList* selection = nullptr;
    layer.GetObjects().ForEach([&](vcCadObject* o) {
        if (!o->GetOwningSelection()) return;
        selection = o->GetOwningSelection();
        selection->Remove(o, true);
    });
    if (selection) selection->GroupSelectionFinished();
}

// A layer's object handed to the script.
std::unique_ptr<vcCadObject> Removed(vcCadLayer& l, vcCadObject* object) {
    std::unique_ptr<vcCadObject> removed(object);
    if (!removed) return removed;
    if (vcSelectionList* s = removed->GetOwningSelection()) s->Remove(removed.get(), false);
    l.NotifyChanged();
    return removed;
}

bool InitCadLayer(lua_State* L) {
    if (!L) return false;
    lbClass<vcCadBitmap, vcCadObject>(L, "CadBitmap")
        .Property("Brightness", &vcCadBitmap::GetBrightness, &vcCadBitmap::SetBrightness);

    lbClass<vcCadLayer, arObject> layer(L, "CadLayer");
    for (const char* name : {"SetColour", "SetColor"}) {
        layer.Method(name, [](vcCadLayer& l, std::uint32_t colour) {
                 l.SetColour(colour);
                 l.NotifyChanged();
             })
            .Method(name, [](vcCadLayer& l, double red, double green, double blue) { l.SetColour(red, green, blue); });
    }
    for (const char* name : {"Colour", "Color"}) layer.Property(name, &vcCadLayer::GetColour);
    // A script's change of the objects is told like its other layer changes: the
    // document hears of it and counts as modified, or closing it after a gadget
    // drew threw the drawing away without asking.
    layer.Method("AddObject",
                 [](vcCadLayer& l, std::unique_ptr<vcCadObject> object, std::optional<bool> stampSheet) {
                     vcCadObject* o = object.release();
                     if (l.AddObject(o, stampSheet.value_or(true))) {
                         l.NotifyChanged();
                         return true;
                     }
                     delete o;
                     return false;
                 })
        .Method("RemoveObject",
                [](vcCadLayer& l, vcCadObject* object) { return Removed(l, l.RemoveObject(object)); })
        .Property("Name", [](const vcCadLayer& l) { return l.GetName(); },
                  [](vcCadLayer& l, const std::string& name) { l.SetName(name); })
        .Property("IsSystemLayer", &vcCadLayer::IsSystemLayer)
        .Property("IsBitmapLayer", &vcCadLayer::IsBitmapLayer)
        .Property("Locked", &vcCadLayer::IsLocked, [](vcCadLayer& l, bool locked) { l.SetLocked(locked); })
        .Property("Visible", &vcCadLayer::IsVisible,
                  [](vcCadLayer& l, bool visible) {
                      l.SetVisible(visible);
                      l.NotifyChanged();
                  })
        .Property("Count", &vcCadLayer::GetCount)
        .Property("IsEmpty", [](const vcCadLayer& l) { return l.GetCount() == 0; })
        .Property("Id", [](const vcCadLayer& l) { return l.GetId(); })
        .Method("GetHeadPosition", [](const vcCadLayer& l) { return FromList(l, l.GetObjects().GetHeadPosition()); })
        .Method("GetTailPosition", [](const vcCadLayer& l) { return FromList(l, l.GetObjects().GetTailPosition()); })
        .Method("GetNext",
                [](vcCadLayer& l, lbPosition p) {
                    Position position = ToList(l, p);
                    vcCadObject* object = position ? vcCadObjectList::GetNext(position) : nullptr;
                    return std::tuple<vcCadObject*, lbPosition>(object, FromList(l, position));
                })
        .Method("GetPrev",
                [](vcCadLayer& l, lbPosition p) {
                    Position position = ToList(l, p);
                    vcCadObject* object = position ? vcCadObjectList::GetPrev(position) : nullptr;
                    return std::tuple<vcCadObject*, lbPosition>(object, FromList(l, position));
                })
        .Method("GetAt",
                [](vcCadLayer& l, lbPosition p) -> vcCadObject* {
                    Position position = ToList(l, p);
                    return position ? vcCadObjectList::GetNext(position) : nullptr;
                })
        .Method("Find", [](const vcCadLayer& l, const utUuid& id) { return FromList(l, l.Find(id)); })
        .Method("RemoveAt",
                [](vcCadLayer& l, lbPosition p) { return Removed(l, p.node ? l.RemoveAt(ToList(l, p)) : nullptr); });
    return true;
}

// Manager positions: index + 1, so that null stays "none".
lbPosition LayerPosition(const vcCadLayerManager& m, int index) {
    return {index >= 0 && index < m.GetCount() ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(index) + 1)
                                               : nullptr};
}
int LayerIndex(lbPosition p) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(p.node)) - 1; }

bool InitCadLayerManager(lua_State* L) {
    if (!L) return false;
    using M = vcCadLayerManager;
    lbClass<M, arObject>(L, "CadLayerManager")
        .Method("AddLayer",
                [](M& m, std::unique_ptr<vcCadLayer> layer, std::optional<int> position) {
                    vcCadLayer* l = layer.release();
                    if (m.AddLayer(l, position.value_or(-1))) return true;
                    delete l;
                    return false;
                })
        .Method("RemoveLayer",
                [](M& m, vcCadLayer* layer) {
                    std::unique_ptr<vcCadLayer> removed(m.RemoveLayer(layer));
                    if (removed) Deselect(*removed);
                    return removed;
                })
        .Method("GetLayerWithId", [](const M& m, const utUuid& id) { return m.GetLayerWithId(id); })
        .Method("FindLayerWithName", [](const M& m, const std::string& name) { return m.LookupLayerByName(name); })
        .Method("GetLayerWithName", [](M& m, const std::string& name) { return m.GetLayerWithName(name); })
        .Method("GetActiveLayer", [](M& m) { return m.GetActiveLayer(); })
        .Method("SetActiveLayer", [](M& m, vcCadLayer* layer) { return m.SetActiveLayer(layer); })
        .Property("Count", &M::GetCount)
        .Property("IsEmpty", [](const M& m) { return m.GetCount() == 0; })
        .Method("GetHeadPosition", [](const M& m) { return LayerPosition(m, 0); })
        .Method("GetTailPosition", [](const M& m) { return LayerPosition(m, m.GetCount() - 1); })
        .Method("GetNext",
                [](const M& m, lbPosition p) {
                    const int index = LayerIndex(p);
                    return std::tuple<vcCadLayer*, lbPosition>(m.GetLayerAt(index), LayerPosition(m, index + 1));
                })
        .Method("GetPrev",
                [](const M& m, lbPosition p) {
                    const int index = LayerIndex(p);
                    return std::tuple<vcCadLayer*, lbPosition>(m.GetLayerAt(index), LayerPosition(m, index - 1));
                })
        .Method("GetAt", [](const M& m, lbPosition p) { return m.GetLayerAt(LayerIndex(p)); });
    return true;
}

const luaScriptModule cadLayerModule(u"luaCadLayer", InitCadLayer);
const luaScriptModule cadLayerManagerModule(u"luaCadLayerManager", InitCadLayerManager);

}  // namespace
