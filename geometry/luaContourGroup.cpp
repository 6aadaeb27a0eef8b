// The contour-group class of scripts (module "luaContourGroup"): ContourGroup,
// the list of contours that offsets, toolpaths and design objects pass around.
//
//     local g = ContourGroup(true)                 -- owns (deletes) its contours
//     g:AddTail(CreateCircle(0, 0, 10, 0.01, 0))   -- given: the group owns it now
//     local c = g:RemoveAt(g:GetHeadPosition())     -- new: the script owns it again
//
// Contours handed out are borrowed and die with the group or when an operation
// (DeleteOpenVectors, AppendGroup) deletes them; a group that does not own its
// contours hands removed ones out borrowed too, since they belong elsewhere.
// Such a group never deletes what it holds, so it refuses (false) a contour or
// a group's contours that a script would give it, which nobody would free: the
// script keeps them. Appending mixes no ownership either way.
//
// In a restricted state a group the script owns counts against the memory cap
// with its contours (luaFootprint.h); Clone and Smash are estimated first and
// refused past it, and a contour added or removed takes its charge along. The
// offsets are not for restricted states: their work in C++ is out of reach of
// the cap and the time limit.
#include <memory>
#include <tuple>

#include "geMatrix.h"
#include "lbBind.h"
#include "luaFootprint.h"
#include "luaScriptModule.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdOffset.h"
#include "vdScriptPosition.h"

// luaContour.cpp: a matrix with every element set and finite.
bool luaIsUsableMatrix(const geMatrix3& m);

namespace {

using G = vdContourGroup;
using GroupPosition = vdContourGroup::Position;

struct RemovedContour {
    std::unique_ptr<vdContour> owned;
    vdContour* borrowed = nullptr;
};

}  // namespace

// A removed contour reaches the script as one value, owned or borrowed.
template <>
inline int lbPushResult<RemovedContour>(lua_State* L, RemovedContour&& r, int) {
    if (r.owned) return lbPushResult(L, std::move(r.owned), 0);
    return lbPushResult(L, r.borrowed, 0);
}

namespace {

// The group is the value at stack index 1: a contour it owned leaves with its
// charge (charged again to the contour's own value).
RemovedContour Take(lua_State* L, const G& g, vdContour* c) {
    RemovedContour r;
    if (g.OwnsContours()) {
        r.owned.reset(c);
        if (c) lbChargeGrowth(L, 1, luaContourBytes(*c), 0);
    } else {
        r.borrowed = c;
    }
    return r;
}

// Smash's growth: what the members would hold flattened, against what they hold.
std::size_t SmashGrowth(const G& g, double tol, bool keepArcs, std::size_t limit) {
    std::size_t now = 0, smashed = 0;
    for (G::Position pos = g.GetHeadPosition(); pos && smashed <= limit;) {
        const vdContour& c = *G::GetNext(pos);
        now += luaContourBytes(c);
        smashed += luaSmashedBytes(c, tol, keepArcs, limit);
    }
    return smashed > now ? smashed - now : 0;
}

void BindGroupShape(lbClass<G, arObject>& g) {
    g.Constructor<bool>()
        .Footprint<&luaGroupBytes>()
        .Method("Clone",
                [](const G& k, lua_State* L) {
                    lbRequireRoom(L, luaGroupBytes(k));
                    return k.Clone();
                })
        .Method("Offset",
                [](const G& k, double distance, double stepover, int count, bool keepArcs) {
                    return Offset(k, distance, stepover, count, keepArcs);
                })
        .Method("OffsetWithOpenVectors",
                [](const G& k, double distance, double stepover, int count, bool keepArcs) {
                    return OffsetWithOpenVectors(k, distance, stepover, count, keepArcs);
                })
        .Method("CreateTolerancedCopy", &G::CreateTolerancedCopy)
        .Property("IsEmpty", &G::IsEmpty)
        .Property("Count", &G::Count)
        .Property("ClosedCount", &G::ClosedCount)
        .Property("OpenCount", &G::OpenCount)
        .Property("OwnsContours", &G::OwnsContours)
        .Property("BoundingBox2D", &G::BoundingBox2D)
        .Property("BoundingBox3D", &G::BoundingBox3D)
        .Method("GetLength", &G::GetLength)
        .Method("DeleteOpenVectors", &G::DeleteOpenVectors)
        .Method("SetZHeight", &G::SetZHeight)
        .Method("OffsetInZ", &G::OffsetInZ)
        .Method("Reverse", &G::Reverse)
        .Method("Transform", [](G& k, const geMatrix3& m) { return luaIsUsableMatrix(m) && k.Transform(m); })
        .Method("ContainsBeziers", &G::ContainsBeziers)
        .Method("Smash",
                [](G& k, double tol, bool keepArcs, lua_State* L) {
                    if (lbCountsObjects(L)) lbRequireRoom(L, SmashGrowth(k, tol, keepArcs, lbObjectLimit(L)));
                    const std::size_t before = luaGroupBytes(k);
                    const bool done = k.Smash(tol, keepArcs);
                    lbChargeGrowth(L, 1, before, luaGroupBytes(k));
                    return done;
                })
        .Method("MakeOffsetsSquare", &G::MakeOffsetsSquare);
}

// The contour or group a script gives sits at stack index 2 (the group at 1).
constexpr int kGivenArgument = 2;

bool AddGiven(G& k, lua_State* L, bool atTail) {
    if (!k.OwnsContours()) return false;
    std::unique_ptr<vdContour> c(static_cast<vdContour*>(lbTakeObject(L, kGivenArgument, lbClassOf<vdContour>())));
    return atTail ? k.AddTail(std::move(c)) : k.AddHead(std::move(c));
}

bool AppendGiven(G& k, const G& other, lua_State* L) {
    // Contours an owning group gave a referring one would leak; those a
    // referring one gave an owning one would be freed twice.
    if (&other == &k || k.OwnsContours() != other.OwnsContours()) return false;
    return k.AppendGroup(std::unique_ptr<G>(static_cast<G*>(lbTakeObject(L, kGivenArgument, lbClassOf<G>()))));
}

void BindGroupList(lbClass<G, arObject>& g) {
    g.Method("AppendGroup", [](G& k, const G& other, lua_State* L) { return AppendGiven(k, other, L); })
        .Method("AppendGroup", [](G&, lbNil) { return false; })
        .Method("AddHead", [](G& k, const vdContour&, lua_State* L) { return AddGiven(k, L, false); })
        .Method("AddHead", [](G&, lbNil) { return true; })
        .Method("AddTail", [](G& k, const vdContour&, lua_State* L) { return AddGiven(k, L, true); })
        .Method("AddTail", [](G&, lbNil) { return true; })
        .Method("RemoveHead", [](G& k, lua_State* L) { return Take(L, k, k.RemoveHead()); })
        .Method("RemoveTail", [](G& k, lua_State* L) { return Take(L, k, k.RemoveTail()); })
        .Method("GetHeadPosition", [](const G& k) { return vdScriptPosition(k.Contours(), k.GetHeadPosition()); })
        .Method("GetTailPosition", [](const G& k) { return vdScriptPosition(k.Contours(), k.GetTailPosition()); })
        .Method("GetNext",
                [](const G& k, lbPosition p) {
                    GroupPosition pos = vdListPosition(k.Contours(), p);
                    vdContour* c = pos ? G::GetNext(pos) : nullptr;
                    return std::tuple<vdContour*, lbPosition>(c, vdScriptPosition(k.Contours(), pos));
                })
        .Method("GetPrev",
                [](const G& k, lbPosition p) {
                    GroupPosition pos = vdListPosition(k.Contours(), p);
                    vdContour* c = pos ? G::GetPrev(pos) : nullptr;
                    return std::tuple<vdContour*, lbPosition>(c, vdScriptPosition(k.Contours(), pos));
                })
        .Method("GetAt",
                [](const G& k, lbPosition p) {
                    const GroupPosition pos = vdListPosition(k.Contours(), p);
                    return pos ? G::GetAt(pos) : nullptr;
                })
        // Once out of the list the contour belongs to nobody but the script.
        .Method("RemoveAt",
                [](G& k, lbPosition p, lua_State* L) {
                    const GroupPosition pos = vdListPosition(k.Contours(), p);
                    return Take(L, k, pos ? k.DetachAt(pos) : nullptr);
                })
        .Method("GetHead", &G::GetHead)
        .Method("GetTail", &G::GetTail);
}

bool InitContourGroupModule(lua_State* L) {
    if (!L) return false;
    lbClass<G, arObject> group(L, "ContourGroup");
    BindGroupShape(group);
    BindGroupList(group);
    return true;
}

const luaScriptModule contourGroupModule(u"luaContourGroup", InitContourGroupModule);

}  // namespace
