// Script classes of object lists and the selection (module
// "luaVectorSelection"): CadObjectList, SelectionList and
// CreateCopyOfSelectedContours.
//
//     local list = CadObjectList(true)           -- owns what it is given
//     list:AddTail(CreateCadContour(c))          -- the script value dies
//     local sel = CadDocument().Selection
//     if sel:Add(obj, true, false) then ... end  -- false when a monitor refuses
//     local copies = CreateCopyOfSelectedContours(true, true, 0)
//
// An owning list takes the objects it is given and hands removed ones over to
// the script; a referring list (the selection among them) only points at objects
// someone else owns and lends what it removes. A referring list refuses (false)
// an object the script owns, which nothing would keep alive for it; the
// selection takes one, since a deleted object leaves its selection. A referring
// list of a script's making is no safer than the objects it points at: after
// deleting them a script must not walk it again.
#include <memory>
#include <optional>
#include <tuple>

#include "lbBind.h"
#include "luaFinite.h"
#include "luaScriptModule.h"
#include "utAppShell.h"
#include "vcCadObjectScript.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdScriptPosition.h"

bool luaIsUsableMatrix(const geMatrix3& m);  // geometry/luaContour.cpp

namespace {

using L = vcCadObjectList;
using Position = L::Position;

// The chord tolerance of the copies when a script gives none: 20 times the usual
// one of the job's units (0.02 mm, 0.0008 in), coarse enough for machining
// previews yet well inside any cutter's width.
constexpr double kCopyToleranceFactor = 20.0;

lbPosition FromList(const L& l, Position p) { return vdScriptPosition(l.Nodes(), p); }
Position ToList(const L& l, lbPosition p) { return vdListPosition(l.Nodes(), p); }

// The object argument of AddHead/AddTail sits at stack index 2 (the list at 1).
constexpr int kObjectArgument = 2;

bool AddToList(L& l, lua_State* state, vcCadObject* object, bool atTail) {
    if (!object) return false;
    if (!l.OwnsObjects()) {
        // Nothing would keep a script's own object alive for a list that only
        // points at it: collected, it would leave the list a dead pointer.
        if (lbIsScriptOwned(state, kObjectArgument) && !dynamic_cast<vcSelectionList*>(&l)) return false;
        return atTail ? l.AddTail(object) : l.AddHead(object);
    }
    // Taking the value kills it, so a script cannot reach the object through it
    // once the list may delete it; an object the program owns is a script error.
    auto* taken = static_cast<vcCadObject*>(lbTakeObject(state, kObjectArgument, lbClassOf<vcCadObject>()));
    if (atTail ? l.AddTail(taken) : l.AddHead(taken)) return true;
    delete taken;
    return false;
}

lbHandOver<vcCadObject> Removed(const L& l, vcCadObject* object) { return {object, l.OwnsObjects()}; }

void BindListWalk(lbClass<L>& c) {
    c.Method("GetHeadPosition", [](const L& l) { return FromList(l, l.GetHeadPosition()); })
        .Method("GetTailPosition", [](const L& l) { return FromList(l, l.GetTailPosition()); })
        .Method("GetNext",
                [](const L& l, lbPosition p) {
                    Position position = ToList(l, p);
                    vcCadObject* object = position ? L::GetNext(position) : nullptr;
                    return std::tuple<vcCadObject*, lbPosition>(object, FromList(l, position));
                })
        .Method("GetPrev",
                [](const L& l, lbPosition p) {
                    Position position = ToList(l, p);
                    vcCadObject* object = position ? L::GetPrev(position) : nullptr;
                    return std::tuple<vcCadObject*, lbPosition>(object, FromList(l, position));
                })
        .Method("GetAt", [](const L& l, lbPosition p) -> vcCadObject* {
            const Position position = ToList(l, p);
            return position ? L::GetAt(position) : nullptr;
        });
}

void BindObjectList(lua_State* state) {
    lbClass<L> c(state, "CadObjectList");
    c.Constructor<bool>()
        .Property("Count", &L::GetCount)
        .Property("IsEmpty", &L::IsEmpty)
        .Method("CanTransform", [](const L& l, int kind) { return l.CanTransform(kind); })
        .Method("Transform",
                [](L& l, const geMatrix3& m) {
                    if (!luaIsUsableMatrix(m)) return false;
                    l.Transform(m);
                    return true;
                })
        .Method("AddHead", [](L& l, lua_State* s, vcCadObject* o) { return AddToList(l, s, o, false); })
        .Method("AddTail", [](L& l, lua_State* s, vcCadObject* o) { return AddToList(l, s, o, true); })
        .Method("RemoveHead", [](L& l) { return Removed(l, l.RemoveHead()); })
        .Method("RemoveTail", [](L& l) { return Removed(l, l.RemoveTail()); });
    BindListWalk(c);
}

void BindSelection(lua_State* state) {
    using S = vcSelectionList;
    lbClass<S, L>(state, "SelectionList")
        .Method("Clear", &S::Clear)
        .Method("CanSelect", [](S& s, vcCadObject* o) { return o && s.CanSelect(o); })
        .Method("Add",
                [](S& s, vcCadObject* o, std::optional<bool> atTail, std::optional<bool> batch) {
                    return o && s.Add(o, atTail.value_or(true), batch.value_or(false));
                })
        .Method("Remove",
                [](S& s, vcCadObject* o, std::optional<bool> batch) { return o && s.Remove(o, batch.value_or(false)); })
        .Method("GroupSelectionFinished", &S::GroupSelectionFinished)
        .Method("GetBoundingBox", [](S& s) { return geBox2(s.GetBoundingBox()); })
        .Method("RemoveOnLayer", [](S& s, const utUuid& layerId) { return s.RemoveOnLayer(layerId); });
}

// Flattens what the flags ask for: Béziers (keeping arcs unless they go too),
// else arcs alone.
void SmashCopies(vdContourGroup& group, bool replaceBeziers, bool replaceArcs, double tolerance) {
    for (vdContourGroup::Position p = group.GetHeadPosition(); p;) {
        vdContour* c = vdContourGroup::GetNext(p);
        if (replaceBeziers && c->ContainsBeziers()) Smash(*c, tolerance, !replaceArcs);
        else if (replaceArcs && c->ContainsArcs()) Smash(*c, tolerance, false);
    }
}

std::unique_ptr<vdContourGroup> CreateCopyOfSelectedContours(bool replaceBeziers, bool replaceArcs, double tolerance) {
    luaRequireFinite({tolerance});
    const vcCadObjectScriptDocument& doc = GetCadObjectScriptDocument();
    if (!doc.copySelectedContours) return nullptr;
    if (tolerance <= 0.0) tolerance = kCopyToleranceFactor * GetUnitsTolerance();
    std::unique_ptr<vdContourGroup> group = doc.copySelectedContours();
    if (!group || group->Count() == 0) return nullptr;
    if (replaceBeziers || replaceArcs) SmashCopies(*group, replaceBeziers, replaceArcs, tolerance);
    return group;
}

bool InitVectorSelection(lua_State* state) {
    if (!state) return false;
    BindObjectList(state);
    BindSelection(state);
    lbFunction(state, "CreateCopyOfSelectedContours", &CreateCopyOfSelectedContours);
    return true;
}

const luaScriptModule vectorSelectionModule(u"luaVectorSelection", InitVectorSelection);

}  // namespace
