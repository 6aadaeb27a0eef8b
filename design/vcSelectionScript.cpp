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
// list of a script's making loses a member the moment it is deleted (by the
// document, by an owning list or with a collected value), so no walk of it
// reaches a freed object.
//
// In a restricted state a list's nodes count against the memory cap (lbBind.h,
// "Memory"), as a group's contours do: adding to a list the script does not own
// (the selection) stays counted until the state closes.
#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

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

// A referring list a script made. Its members belong to others (the document,
// an owning list, the script's own values), any of which may delete one while
// the list lives, so it watches each and drops the dead: a death only marks the
// member (it may come in the middle of another list's teardown, where nothing
// may be allocated), and the next use of the list unlinks every marked member in
// one walk, so that deleting many members costs one walk, not one each. It
// lives only as the script's value (no binding takes a list from a script), so
// it never outlives the state it watches in.
class ScriptReferringList final : public vcCadObjectList, private lbWatcher {
public:
    explicit ScriptReferringList(lua_State* state) : vcCadObjectList(false), state_(state) {}
    ScriptReferringList(const ScriptReferringList&) = delete;
    ScriptReferringList& operator=(const ScriptReferringList&) = delete;
    ~ScriptReferringList() override {
        for (const auto& [identity, member] : members_)
            if (!member.gone) lbUnwatch(state_, *this, identity);
    }

    // Unlinks the members that died: before anything walks or changes the list.
    void Prune() {
        if (!dirty_) return;
        std::vector<const vcCadObject*> dead;
        for (const auto& [identity, member] : members_)
            if (member.gone) dead.push_back(member.object);
        std::sort(dead.begin(), dead.end());
        // Only the nodes' pointers are compared: the objects are gone.
        for (Position p = GetHeadPosition(); p;) {
            const Position here = p;
            if (std::binary_search(dead.begin(), dead.end(), GetNext(p))) Objects().RemoveAt(here);
        }
        std::erase_if(members_, [](const auto& entry) { return entry.second.gone; });
        dirty_ = false;
    }
    std::size_t MemberCount() const { return members_.size(); }

    bool AddHead(vcCadObject* object) override { return Watch(object) && vcCadObjectList::AddHead(object); }
    bool AddTail(vcCadObject* object) override { return Watch(object) && vcCadObjectList::AddTail(object); }
    bool InsertAfter(Position position, vcCadObject* object) override {
        return Watch(object) && vcCadObjectList::InsertAfter(position, object);
    }
    bool InsertBefore(Position position, vcCadObject* object) override {
        return Watch(object) && vcCadObjectList::InsertBefore(position, object);
    }
    void Transform(const geMatrix3& matrix) override {
        Prune();
        vcCadObjectList::Transform(matrix);
    }
    vcCadObject* RemoveHead() override { return Unwatched(vcCadObjectList::RemoveHead()); }
    vcCadObject* RemoveTail() override { return Unwatched(vcCadObjectList::RemoveTail()); }
    void RemoveAt(Position position) override {
        if (!position) return;
        vcCadObject* object = GetAt(position);
        vcCadObjectList::RemoveAt(position);
        Unwatched(object);
    }

private:
    struct Member {
        const vcCadObject* object;
        int nodes;   // how many times the list holds it
        bool gone;   // deleted: its nodes wait for Prune
    };

    bool Watch(vcCadObject* object) {
        Prune();  // a new object may sit where a dead member was
        const void* identity = lbIdentityOf(object);
        auto [it, added] = members_.try_emplace(identity, Member{object, 0, false});
        if (added) {
            try {
                lbWatch(state_, *this, identity);
            } catch (...) {
                members_.erase(it);
                throw;
            }
        }
        ++it->second.nodes;
        return true;
    }
    vcCadObject* Unwatched(vcCadObject* object) {
        if (!object) return nullptr;
        const void* identity = lbIdentityOf(object);
        if (auto it = members_.find(identity); it != members_.end() && --it->second.nodes == 0) {
            lbUnwatch(state_, *this, identity);
            members_.erase(it);
        }
        return object;
    }
    void Forgotten(const void* identity) noexcept override {
        if (auto it = members_.find(identity); it != members_.end()) {
            it->second.gone = true;
            dirty_ = true;
        }
    }

    lua_State* state_;
    std::unordered_map<const void*, Member> members_;  // by complete-object address
    bool dirty_ = false;
};

// What a list holds beside its objects, for the memory cap: a node for each
// member (three pointers, as malloc rounds them) and, for a script's referring
// list, the watch of each distinct member (a map entry here and in the state).
constexpr std::size_t kListNodeBytes = 32;
constexpr std::size_t kMemberWatchBytes = 128;

std::size_t ListBytes(const L& l) {
    std::size_t bytes = sizeof(L) + static_cast<std::size_t>(l.GetCount()) * kListNodeBytes;
    if (const auto* own = dynamic_cast<const ScriptReferringList*>(&l)) bytes += own->MemberCount() * kMemberWatchBytes;
    return bytes;
}

// The list at stack index 1 of a call, its dead members dropped: every binding
// of a list starts here.
L& Live(L& l) {
    if (auto* own = dynamic_cast<ScriptReferringList*>(&l)) own->Prune();
    return l;
}

// Runs a change of the list at stack index 1 and charges (or gives back) the
// bytes it grew (or shrank) by.
template <class F>
auto Charged(lua_State* state, L& l, F change) {
    const std::size_t before = ListBytes(l);
    auto result = change();
    lbChargeGrowth(state, 1, before, ListBytes(l));
    return result;
}

bool AddToList(L& l, lua_State* state, vcCadObject* object, bool atTail) {
    if (!object) return false;
    Live(l);
    if (!l.OwnsObjects()) {
        // Nothing would keep a script's own object alive for a list that only
        // points at it: collected, it would leave the list at once.
        if (lbIsScriptOwned(state, kObjectArgument) && !dynamic_cast<vcSelectionList*>(&l)) return false;
        return Charged(state, l, [&] { return atTail ? l.AddTail(object) : l.AddHead(object); });
    }
    // Taking the value kills it, so a script cannot reach the object through it
    // once the list may delete it; an object the program owns is a script error.
    auto* taken = static_cast<vcCadObject*>(lbTakeObject(state, kObjectArgument, lbClassOf<vcCadObject>()));
    const std::size_t before = ListBytes(l);
    if (!(atTail ? l.AddTail(taken) : l.AddHead(taken))) {
        delete taken;
        return false;
    }
    lbChargeGrowth(state, 1, before, ListBytes(l));
    return true;
}

lbHandOver<vcCadObject> Removed(lua_State* state, L& l, bool head) {
    Live(l);
    vcCadObject* object = Charged(state, l, [&] { return head ? l.RemoveHead() : l.RemoveTail(); });
    return {object, l.OwnsObjects()};
}

std::unique_ptr<L> NewList(bool owns, lua_State* state) {
    if (owns) return std::make_unique<L>(true);
    return std::make_unique<ScriptReferringList>(state);
}

void BindListWalk(lbClass<L>& c) {
    c.Method("GetHeadPosition", [](L& l) { return FromList(l, Live(l).GetHeadPosition()); })
        .Method("GetTailPosition", [](L& l) { return FromList(l, Live(l).GetTailPosition()); })
        .Method("GetNext",
                [](L& l, lbPosition p) {
                    Position position = ToList(Live(l), p);
                    vcCadObject* object = position ? L::GetNext(position) : nullptr;
                    return std::tuple<vcCadObject*, lbPosition>(object, FromList(l, position));
                })
        .Method("GetPrev",
                [](L& l, lbPosition p) {
                    Position position = ToList(Live(l), p);
                    vcCadObject* object = position ? L::GetPrev(position) : nullptr;
                    return std::tuple<vcCadObject*, lbPosition>(object, FromList(l, position));
                })
        .Method("GetAt", [](L& l, lbPosition p) -> vcCadObject* {
            const Position position = ToList(Live(l), p);
            return position ? L::GetAt(position) : nullptr;
        });
}

void BindObjectList(lua_State* state) {
    lbClass<L> c(state, "CadObjectList");
    c.ConstructWith(&NewList)
        .Footprint<&ListBytes>()
        .Property("Count", [](L& l) { return Live(l).GetCount(); })
        .Property("IsEmpty", [](L& l) { return Live(l).IsEmpty(); })
        .Method("CanTransform", [](L& l, int kind) { return Live(l).CanTransform(kind); })
        .Method("Transform",
                [](L& l, const geMatrix3& m) {
                    if (!luaIsUsableMatrix(m)) return false;
                    Live(l).Transform(m);
                    return true;
                })
        .Method("AddHead", [](L& l, lua_State* s, vcCadObject* o) { return AddToList(l, s, o, false); })
        .Method("AddTail", [](L& l, lua_State* s, vcCadObject* o) { return AddToList(l, s, o, true); })
        .Method("RemoveHead", [](L& l, lua_State* s) { return Removed(s, l, true); })
        .Method("RemoveTail", [](L& l, lua_State* s) { return Removed(s, l, false); });
    BindListWalk(c);
}

void BindSelection(lua_State* state) {
    using S = vcSelectionList;
    lbClass<S, L>(state, "SelectionList")
        .Method("Clear", &S::Clear)
        .Method("CanSelect", [](S& s, vcCadObject* o) { return o && s.CanSelect(o); })
        .Method("Add",
                [](S& s, vcCadObject* o, std::optional<bool> atTail, std::optional<bool> batch, lua_State* L) {
                    return o && Charged(L, s, [&] { return s.Add(o, atTail.value_or(true), batch.value_or(false)); });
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
