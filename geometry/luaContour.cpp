// The contour classes of scripts (module "luaContour"): Contour with its path
// building, PathBuilder (its base, no members of its own), ContourCarriage and
// CreateCircle.
//
//     local c = Contour(0.01)
//     c:AppendPoint(0, 0); c:LineTo(10, 0); c:ArcTo(Point2D(10, 10), 1)
//     local pos = c:GetHeadPosition()
//     while pos do local s; s, pos = c:GetNext(pos) ... end
//
// Spans handed out are borrowed from the contour and die with it (or when an
// operation such as Smash replaces them); removed spans and copies are new. A
// position of another list, or of a span that left, is a script error. Path
// building refuses numbers that are not finite, and Transform a matrix that is
// unset (Matrix2D()) or not finite.
//
// In a restricted state every contour and span a script owns, and every span a
// call adds to a contour, counts against the memory cap (luaFootprint.h); the
// copies and flattenings whose size a request decides (CreatePolygonizedCopy,
// Smash, AppendSpanAsLines, Clone) are estimated first and refused past it.
#include <cfloat>
#include <memory>
#include <tuple>

#include "geBox.h"
#include "geMatrix.h"
#include "lbBind.h"
#include "luaFinite.h"
#include "luaFootprint.h"
#include "luaScriptModule.h"
#include "vdContour.h"
#include "vdContourCarriage.h"
#include "vdContourDerived.h"
#include "vdContourTabs.h"
#include "vdContourTransform.h"
#include "vdScriptPosition.h"

// Shared with the contour-group module (luaContourGroup.cpp).
bool luaIsUsableMatrix(const geMatrix3& m);

bool luaIsUsableMatrix(const geMatrix3& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j]) || m[i][j] == DBL_MAX) return false;
    return true;
}

namespace {

using C = vdContour;
using SpanPosition = vdSpanList::Position;

double ContourTolerance(const C& c, double tol) { return tol > 0.0 ? tol : c.Tolerance(); }

// Runs `change` on the contour at stack index 1 (the value the method was called
// on) and charges or gives back what it added or removed.
template <class F>
auto Changing(lua_State* L, C& k, F&& change) {
    const std::size_t before = luaContourBytes(k);
    auto result = change();
    lbChargeGrowth(L, 1, before, luaContourBytes(k));
    return result;
}

void BindContourShape(lbClass<C, arObject, vdVoronoiPathBuilder>& c) {
    c.Constructor<double>()
        .Footprint<&luaContourBytes>()
        .Method("Clone",
                [](const C& k, lua_State* L) {
                    lbRequireRoom(L, luaContourBytes(k));
                    return k.Clone();
                })
        .Method("CreateTolerancedCopy",
                [](const C& k, double tol) { return tol > 0.0 ? CreateTolerancedCopy(k, tol) : nullptr; })
        .Method("CreatePolygonizedCopy",
                [](const C& k, double tol, double second, lua_State* L) {
                    if (lbCountsObjects(L)) lbRequireRoom(L, luaPolygonizedBytes(k, tol, second, lbObjectLimit(L)));
                    return CreatePolygonizedCopy(k, ContourTolerance(k, tol), second);
                })
        .Property("StartPoint3D", &C::StartPoint3D)
        .Property("EndPoint3D", &C::EndPoint3D)
        .Property("StartPoint2D", &C::StartPoint2D)
        .Property("EndPoint2D", &C::EndPoint2D);
    for (const char* name : {"IsClockwise", "IsCW"}) c.Property(name, &C::IsClockwise);
    for (const char* name : {"IsAntiClockwise", "IsCCW"}) c.Property(name, &C::IsAntiClockwise);
    c.Property("IsEmpty", &C::IsEmpty)
        .Property("Count", &C::Count)
        .Property("IsClosed", &C::IsClosed)
        .Property("IsOpen", &C::IsOpen)
        .Property("IsSinglePoint", &C::IsSinglePoint)
        .Property("ContainsBeziers", &C::ContainsBeziers)
        .Property("ContainsArcs", &C::ContainsArcs)
        .Property("Area", &C::Area)
        .Property("Length", &C::Length)
        .Property("CentreOfGravity", &C::CentreOfGravity)
        .Property("Tolerance", &C::Tolerance, [](C& k, double tol) {
            luaRequireFinite({tol});
            k.SetTolerance(tol);
        })
        .Property("BoundingBox2D", &C::BoundingBox2D)
        .Property("BoundingBox3D", &C::BoundingBox3D)
        .Method("IsPointInside",
                [](const C& k, const gePoint2& p, double tol) { return k.IsPointInside(p, ContourTolerance(k, tol)); })
        .Method("ReorderStartPoint",
                [](C& k, const gePoint2& p, lua_State* L) {
                    return Changing(L, k, [&] { return k.ReorderStartPoint(p); });
                })
        .Method("ReorderStartPoint",
                [](C& k, int index, double t, lua_State* L) {
                    return Changing(L, k, [&] { return k.ReorderStartPoint(index, t); });
                })
        .Method("SetZHeight", [](C& k, double z) { SetZHeight(k, z); })
        .Method("OffsetInZ", [](C& k, double dz) { OffsetInZ(k, dz); })
        .Method("Transform", [](C& k, const geMatrix3& m) { return luaIsUsableMatrix(m) && Transform(k, m); })
        .Method("Smash",
                [](C& k, double tol, bool keepArcs, lua_State* L) {
                    if (lbCountsObjects(L)) {
                        const std::size_t now = luaContourBytes(k);
                        const std::size_t smashed = luaSmashedBytes(k, tol, keepArcs, lbObjectLimit(L));
                        if (smashed > now) lbRequireRoom(L, smashed - now);
                    }
                    return Changing(L, k, [&] { return Smash(k, tol, keepArcs); });
                })
        .Method("Reverse", &C::Reverse)
        .Method("GetLeadInLength", [](const C& k, double tol) { return k.GetLeadInLength(ContourTolerance(k, tol)); })
        .Method("CreateTab",
                [](C& k, const gePoint2& p, double length, double thickness, bool ramp, double distance,
                   lua_State* L) {
                    return Changing(L, k, [&] { return CreateTab(k, p, length, thickness, ramp, distance); });
                })
        .Method("AddZMovesToTabs",
                [](C& k, bool ramp, lua_State* L) { return Changing(L, k, [&] { return AddZMovesToTabs(k, ramp); }); })
        .Method("FindClosestPoint",
                [](const C& k, const gePoint2& p, lbIgnored, lbIgnored, double tol) {
                    int index = -1;
                    double t = 0.0;
                    const gePoint2 q = k.FindClosestPoint(p, &index, &t, tol);
                    return std::tuple<gePoint2, int, double>(q, index, t);
                })
        .Method("InvalidateBoundingBox", [](C& k) { k.InvalidateBoundingBox(); })
        .Method("MakeOffsetsSquare", [](C& k, double distance, bool convex, double maxExtension, lua_State* L) {
            return Changing(L, k, [&] { return MakeOffsetsSquare(k, distance, convex, maxExtension); });
        })
        .Method("SetCanJoinToParent", &C::SetCanJoinToParent);
}

// The four forms of a step to a point (gePoint2, gePoint3, x y, x y z), as
// AppendPoint and LineTo take them: `Step` (a lambda without captures) calls the
// contour's own, once the coordinates are known to be finite.
template <class Step>
void BindPointStep(lbClass<C, arObject, vdVoronoiPathBuilder>& c, const char* name, Step) {
    c.Method(name,
             [](C& k, const gePoint2& p, lua_State* L) {
                 luaRequireFinite({p.x, p.y});
                 return Changing(L, k, [&] { return Step{}(k, p); });
             })
        .Method(name,
                [](C& k, const gePoint3& p, lua_State* L) {
                    luaRequireFinite({p.x, p.y, p.z});
                    return Changing(L, k, [&] { return Step{}(k, p); });
                })
        .Method(name,
                [](C& k, double x, double y, lua_State* L) {
                    luaRequireFinite({x, y});
                    return Changing(L, k, [&] { return Step{}(k, x, y); });
                })
        .Method(name, [](C& k, double x, double y, double z, lua_State* L) {
            luaRequireFinite({x, y, z});
            return Changing(L, k, [&] { return Step{}(k, x, y, z); });
        });
}

void BindContourBuilding(lbClass<C, arObject, vdVoronoiPathBuilder>& c) {
    c.Method("GetFirstSpan", &C::GetFirstSpan)
        .Method("GetLastSpan", &C::GetLastSpan)
        .Method("CanAppendContour", [](const C& k, const C* other) { return other && k.CanAppendContour(other); })
        .Method("CanAppendSpan", [](const C& k, const vdSpan* span) { return k.CanAppendSpan(span); })
        .Method("AppendSpan",
                [](C& k, std::unique_ptr<vdSpan> span) {
                    // Taken either way: a refused span dies with the script's value.
                    return k.AppendSpan(span);
                })
        .Method("AppendContour", [](C& k, std::unique_ptr<C> other) { return k.AppendContour(std::move(other)); })
        .Method("AppendSpanAsLines",
                [](C& k, const vdSpan& span, double tol, lua_State* L) {
                    if (lbCountsObjects(L))
                        lbRequireRoom(L, luaSpanLinesBytes(span, ContourTolerance(k, tol), lbObjectLimit(L)));
                    return Changing(L, k, [&] { return k.AppendSpanAsLines(&span, tol); });
                });
    BindPointStep(c, "AppendPoint", [](C& k, const auto&... at) { return k.AppendPoint(at...); });
    BindPointStep(c, "LineTo", [](C& k, const auto&... at) { return k.LineTo(at...); });
    c.Method("ArcTo",
             [](C& k, const gePoint2& end, double bulge, lua_State* L) {
                 luaRequireFinite({end.x, end.y, bulge});
                 return Changing(L, k, [&] { return k.ArcTo(end, bulge); });
             })
        .Method("ArcTo", [](C& k, const gePoint3& end, double bulge, lua_State* L) {
            luaRequireFinite({end.x, end.y, end.z, bulge});
            return Changing(L, k, [&] { return k.ArcTo(end, bulge); });
        })
        .Method("ArcTo", [](C& k, const gePoint2& end, const gePoint2& centre, bool anticlockwise, lua_State* L) {
            luaRequireFinite({end.x, end.y, centre.x, centre.y});
            return Changing(L, k, [&] { return k.ArcTo(end, centre, anticlockwise); });
        })
        .Method("BezierTo", [](C& k, const gePoint2& end, const gePoint2& c1, const gePoint2& c2, lua_State* L) {
            luaRequireFinite({end.x, end.y, c1.x, c1.y, c2.x, c2.y});
            return Changing(L, k, [&] { return k.BezierTo(end, c1, c2); });
        })
        .Method("BezierTo", [](C& k, const gePoint3& end, const gePoint2& c1, const gePoint2& c2, lua_State* L) {
            luaRequireFinite({end.x, end.y, end.z, c1.x, c1.y, c2.x, c2.y});
            return Changing(L, k, [&] { return k.BezierTo(end, c1, c2); });
        })
        // The removed span is charged as new and its contour gives back as much.
        .Method("RemoveHead", [](C& k, lua_State* L) { return Changing(L, k, [&] { return k.RemoveHead(); }); })
        .Method("RemoveTail", [](C& k, lua_State* L) { return Changing(L, k, [&] { return k.RemoveTail(); }); });
}

void BindContourPositions(lbClass<C, arObject, vdVoronoiPathBuilder>& c) {
    c.Method("GetHeadPosition", [](const C& k) { return vdScriptPosition(k.Spans(), k.GetHeadPosition()); })
        .Method("GetTailPosition", [](const C& k) { return vdScriptPosition(k.Spans(), k.GetTailPosition()); })
        .Method("GetNext",
                [](const C& k, lbPosition p) {
                    SpanPosition pos = vdListPosition(k.Spans(), p);
                    vdSpan* s = pos ? k.GetNext(pos) : nullptr;
                    return std::tuple<vdSpan*, lbPosition>(s, vdScriptPosition(k.Spans(), pos));
                })
        .Method("GetPrev",
                [](const C& k, lbPosition p) {
                    SpanPosition pos = vdListPosition(k.Spans(), p);
                    vdSpan* s = pos ? k.GetPrev(pos) : nullptr;
                    return std::tuple<vdSpan*, lbPosition>(s, vdScriptPosition(k.Spans(), pos));
                })
        .Method("GetAt", [](const C& k, lbPosition p) {
            const SpanPosition pos = vdListPosition(k.Spans(), p);
            return pos ? k.GetAt(pos) : nullptr;
        });
}

void BindCarriage(lua_State* L) {
    using K = vdContourCarriage;
    lbClass<K, arObject>(L, "ContourCarriage")
        .Constructor<const C*, const gePoint2&>()
        .Constructor<int, double>()
        .Property("IsInvalid", &K::IsInvalid)
        .Property("SpanIndex", &K::SpanIndex)
        .Property("SpanParameter", &K::SpanParameter)
        .Method("Position", [](const K& k, const C* c) { return k.Position(c); })
        .Method("Move", [](K& k, const C* c, double distance) {
            luaRequireFinite({distance});
            return k.Move(c, distance);
        })
        .Method("UpdatePosition", [](K& k, const C* c, const gePoint2& p) { return k.UpdatePosition(c, p); });
}

bool InitContourModule(lua_State* L) {
    if (!L) return false;
    lbClass<vdVoronoiPathBuilder>(L, "PathBuilder");
    lbClass<C, arObject, vdVoronoiPathBuilder> contour(L, "Contour");
    BindContourShape(contour);
    BindContourBuilding(contour);
    BindContourPositions(contour);
    BindCarriage(L);
    lbFunction(L, "CreateCircle", [](double cx, double cy, double radius, double tolerance, double z) {
        luaRequireFinite({cx, cy, radius, tolerance, z});
        return CreateCircle(cx, cy, radius, tolerance, z);
    });
    return true;
}

const luaScriptModule contourModule(u"luaContour", InitContourModule);

}  // namespace
