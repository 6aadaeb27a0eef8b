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
// an object the script owns, which nothing would keep alive for it. The
// selection takes only objects that the document's layers list (false for any
// other: the script's own, one removed from the document, one of a list or
// layer the script holds), since the program's commands and toolpaths work the
// selection as the document's objects. A referring
// list of a script's making loses a member the moment it is deleted (by the
// document, by an owning list or with a collected value), so no walk of it
// reaches a freed object.
//
// In a restricted state a list's nodes count against the memory cap (lbBind.h,
// "Memory"), as a group's contours do: adding to a list the script does not own
// (the selection) stays counted until the state closes.
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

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

// The object argument of AddHead/AddTail sits at stack index 2 (the list at 1).
constexpr int kObjectArgument = 2;

// A referring list a script made. Its members belong to others (the document,
// an owning list, the script's own values), any of which may delete one while
// the list lives, so it watches each and drops the dead: a death only marks the
// member (it may come in the middle of another list's teardown, where nothing
// may be allocated), and the next use of the list unlinks the marked members'
// nodes, which each member chains, so that a death costs its own nodes, never a
// walk of the list (a walk whose every step sees a member die stays linear).
// For the same reason it checks a position handed back by its own record of the
// nodes, where a list that lost a node since the position was made walks itself
// to find it. It lives only as the script's value (no binding takes a list from
// a script), so it never outlives the state it watches in.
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
        while (Member* member = dead_) {
            dead_ = member->nextDead;
            // Only the nodes are touched: the object is gone.
            for (Position node = member->first; node;) {
                ++nodesVisited_;
                const Position next = links_.at(node).next;
                links_.erase(node);
                Objects().RemoveAt(node);
                node = next;
            }
            members_.erase(member->identity);
        }
    }
    std::size_t MemberCount() const { return members_.size(); }
    // The node of a script's position, as vdListPosition finds it, in one
    // lookup (after Prune: a dead member's node is no longer a member's).
    Position PositionOf(const lbPosition& position) const {
        return vdListPosition(Nodes(), position, [this](Position node) {
            ++lookups_;
            return links_.count(node) != 0;
        });
    }
    // The nodes Prune has visited, and the positions PositionOf looked up, so far.
    std::pair<std::uint64_t, std::uint64_t> Work() const { return {nodesVisited_, lookups_}; }

    bool AddHead(vcCadObject* object) override {
        return Linked(object, [&] { return Objects().AddHead(object); });
    }
    bool AddTail(vcCadObject* object) override {
        return Linked(object, [&] { return Objects().AddTail(object); });
    }
    bool InsertAfter(Position position, vcCadObject* object) override {
        return Linked(object, [&] { return Objects().InsertAfter(position, object); });
    }
    bool InsertBefore(Position position, vcCadObject* object) override {
        return Linked(object, [&] { return Objects().InsertBefore(position, object); });
    }
    void Transform(const geMatrix3& matrix) override {
        Prune();
        vcCadObjectList::Transform(matrix);
    }
    vcCadObject* RemoveHead() override { return IsEmpty() ? nullptr : Unlinked(GetHeadPosition()); }
    vcCadObject* RemoveTail() override { return IsEmpty() ? nullptr : Unlinked(GetTailPosition()); }
    void RemoveAt(Position position) override {
        if (position) Unlinked(position);
    }

private:
    struct Member {
        const void* identity;
        Position first;              // its nodes, chained through links_
        Member* nextDead = nullptr;  // the chain of members waiting for Prune
        bool gone = false;
    };
    // A node's neighbours among the nodes of the same member.
    struct Link {
        Position prev;
        Position next;
    };

    // Watches the object (once per member) and chains the node `add` makes.
    template <class Add>
    bool Linked(vcCadObject* object, Add add) {
        Prune();  // a new object may sit where a dead member was
        const void* identity = lbIdentityOf(object);
        auto [it, added] = members_.try_emplace(identity, Member{identity, nullptr});
        if (added) {
            try {
                lbWatch(state_, *this, identity);
            } catch (...) {
                members_.erase(it);
                throw;
            }
        }
        Member& member = it->second;
        Position node = nullptr;
        try {
            node = add();
            links_.emplace(node, Link{nullptr, member.first});
        } catch (...) {
            if (node) Objects().RemoveAt(node);
            if (!member.first) {
                lbUnwatch(state_, *this, identity);
                members_.erase(it);
            }
            throw;
        }
        if (member.first) links_.at(member.first).prev = node;
        member.first = node;
        return true;
    }
    vcCadObject* Unlinked(Position node) {
        vcCadObject* object = GetAt(node);
        const void* identity = lbIdentityOf(object);
        const Link link = links_.at(node);
        links_.erase(node);
        if (link.prev) links_.at(link.prev).next = link.next;
        if (link.next) links_.at(link.next).prev = link.prev;
        Objects().RemoveAt(node);
        if (auto it = members_.find(identity); it != members_.end()) {
            if (it->second.first == node) it->second.first = link.next;
            if (!it->second.first) {
                lbUnwatch(state_, *this, identity);
                members_.erase(it);
            }
        }
        return object;
    }
    void Forgotten(const void* identity) noexcept override {
        if (auto it = members_.find(identity); it != members_.end() && !it->second.gone) {
            it->second.gone = true;
            it->second.nextDead = dead_;
            dead_ = &it->second;
        }
    }

    lua_State* state_;
    std::unordered_map<const void*, Member> members_;  // by complete-object address
    std::unordered_map<Position, Link> links_;         // every node of the list
    Member* dead_ = nullptr;
    std::uint64_t nodesVisited_ = 0;
    mutable std::uint64_t lookups_ = 0;
};

Position ToList(const L& l, lbPosition p) {
    if (const auto* own = dynamic_cast<const ScriptReferringList*>(&l)) return own->PositionOf(p);
    return vdListPosition(l.Nodes(), p);
}

// What a list holds beside its objects, for the memory cap: a node for each
// member (three pointers, as malloc rounds them) and, for a script's referring
// list, each node's link to its member's other nodes (a map entry) and the watch
// of each distinct member (a map entry here and in the state).
constexpr std::size_t kListNodeBytes = 32;
constexpr std::size_t kNodeLinkBytes = 48;
constexpr std::size_t kMemberWatchBytes = 128;

std::size_t ListBytes(const L& l) {
    const auto nodes = static_cast<std::size_t>(l.GetCount());
    std::size_t bytes = sizeof(L) + nodes * kListNodeBytes;
    if (const auto* own = dynamic_cast<const ScriptReferringList*>(&l))
        bytes += nodes * kNodeLinkBytes + own->MemberCount() * kMemberWatchBytes;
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

// Whether the selection may take the object: one the open document's layers list.
bool InDocument(const vcCadObject* object) {
    const vcCadObjectScriptDocument& doc = GetCadObjectScriptDocument();
    return object && doc.holdsObject && doc.holdsObject(object);
}

bool AddToList(L& l, lua_State* state, vcCadObject* object, bool atTail) {
    if (!object) return false;
    Live(l);
    if (!l.OwnsObjects()) {
        // Nothing would keep a script's own object alive for a list that only
        // points at it: collected, it would leave the list at once.
        const bool selection = dynamic_cast<vcSelectionList*>(&l) != nullptr;
        if (selection ? !InDocument(object) : lbIsScriptOwned(state, kObjectArgument)) return false;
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
        .Method("CanSelect", [](S& s, vcCadObject* o) { return InDocument(o) && s.CanSelect(o); })
        .Method("Add",
                [](S& s, vcCadObject* o, std::optional<bool> atTail, std::optional<bool> batch, lua_State* L) {
                    return InDocument(o) &&
                           Charged(L, s, [&] { return s.Add(o, atTail.value_or(true), batch.value_or(false)); });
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

// What a script's referring list has done to drop its dead members (the nodes
// it visited) and to check the positions handed back to it once it had lost a
// node (the lookups); nothing for any other list. Tests read it: a member's
// death costs its own nodes and a check one lookup, never a walk of the list.
std::pair<std::uint64_t, std::uint64_t> vcReferringListWork(const vcCadObjectList& list) {
    const auto* own = dynamic_cast<const ScriptReferringList*>(&list);
    return own ? own->Work() : std::pair<std::uint64_t, std::uint64_t>{};
}