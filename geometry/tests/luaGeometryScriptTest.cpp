// Scripts reach points, vectors, boxes, matrices, spans, contours and groups by
// the names they have always used; positions and borrowed objects that went stale
// are script errors, never reads of freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptCheck.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "tpTestSupport.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace unity_luaGeometryScriptTest {

namespace {

// Collects what scripts pass to Report, one line for each call. It outlives a single test, so a
// test that reads it has to clear it first.
std::string reported;
// Being at namespace scope, the module exists before any test runs. Its Report function needs no
// capture because the text it appends to has static storage.
const luaScriptModule reportModule(u"luaGeometryScriptTestModule", [](lua_State* L) {
    lbFunction(L, "Report", [](const std::string& line) { reported += line + "\n"; });
    return true;
});

// The name is used only to label failures; the script is the Lua text to run.
struct ScriptCase {
    const char* name;
    const char* script;
};

// Helpers every case may use: near(a, b) and a failing check names its values.
const char* const kPrelude = R"lua(
    function near(a, b, tol) return math.abs(a - b) <= (tol or 1e-9) end
    function check(ok, what) if not ok then error(what, 2) end end
    function fails(f) return not pcall(f) end
)lua";

// Fixture that runs Lua snippets against a recording shell. A script counts as passed when the
// check returns an empty string, so a failed check inside Lua surfaces as the text compared in
// RunAll.
class GeometryScript : public ::testing::Test {
protected:
    // Members are built in declaration order, so shell_ exists before installed_ receives it, and
    // installed_ is destroyed first. Swapping the two declarations would hand over a shell that is
    // not yet constructed.
    GeometryScript() : installed_(shell_) {}
    std::string Run(const std::string& script) { return RunScriptCheck(kPrelude + script, shell_); }
    // Uses EXPECT and a trace per case, so one failing script neither hides the later ones nor
    // leaves its name out of the message.
    void RunAll(std::initializer_list<ScriptCase> cases) {
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Run(c.script), "");
        }
    }

    utRecordingShell shell_;

private:
    // Must stay declared after shell_, which it refers to until it is destroyed.
    utScopedAppShell installed_;
};

// The invalid marker is the largest double, and for a vector x carries it: setting z alone leaves
// the vector valid. Lua sends both 2 * v and v * 2 to the same operator handler, so the binding
// has to look at the operand order to accept the first and refuse the second. For boxes, merging
// (3, 4) into an invalid box makes both corners (3, 4), and expanding by 1 then gives 2 to 4 in x
// and 3 to 5 in y, whereas expanding an invalid box leaves it invalid.
TEST_F(GeometryScript, ValueClassesComputeAsTheSharedTypes) {
    // Adding two identity matrices gives a third row of (0, 0, 2), which separates the two
    // products: the vector (1, 1) becomes (2, 2) and is divided by 2 back to (1, 1), while the
    // point (1, 1) stays at (2, 2). In PointOntoLineVector the point (3, 1) projects to (3, 0) on
    // the line from (0, 0) to (2, 0). That is parameter 3 / 2 = 1.5 and vector (0, -1); with the
    // flag false the parameter is clamped to 1.
    RunAll({
        {"invalid marker and strict coincidence", R"lua(
            check(Point2D():IsInvalid() and Point2D().x == 1.7976931348623157e308, "Point2D()")
            check(not Point2D(1, 2):IsCoincident(Point2D(1, 2), 0), "strict")
            local v = Vector3D(0, 0, 0); v.z = 1.7976931348623157e308
            check(not v:IsInvalid(), "z alone"); v.X = 1.7976931348623157e308; check(v:IsInvalid(), "x")
            local p = Point3D(Point2D(1, 2), 3); check(p.Z == 3 and p.y == 2, "Point3D(Point2D, z)")
            p:Set(Point2D(4, 5), 6); check(p.x == 4 and p.z == 6, "Set(Point2D, z)"))lua"},
        {"operators keep points and vectors apart", R"lua(
            local d = Point2D(3, 4) - Point2D(1, 1)
            check(d.Length == math.sqrt(13) and d.LengthSq == 13, "point - point is a vector")
            local q = Point2D(1, 1) + Vector2D(2, 3); check(q.x == 3 and q.y == 4 and q.IsInvalid, "point + vector")
            local s = 2 * Vector2D(1, 2); check(s.x == 2 and s.y == 4, "number first")
            check(fails(function() return Vector2D(1, 2) * 2 end), "vector * number is an error")
            local n = -Vector3D(1, 2, 3); check(n.z == -3, "unm")
            local c = Vector2D(1, 0):Cross(Vector2D(0, 1)); check(c.z == 1 and c.x == 0, "2-D cross")
            check(Vector3D(1, 2, 3):Dot(Point3D(1, 1, 1)) == 6, "Dot(Point3D)")
            local u = Vector2D(3, 4); local r = u:Normalize(); check(near(u.x, 0.6) and near(r.y, 0.8), "in place"))lua"},
        {"boxes merge, expand and test as stated", R"lua(
            local b = Box2D(); b:Merge(3, 4)
            check(b.MinX == 3 and b.MaxY == 4 and b.XLength == 0, "merge into invalid")
            b:Expand(1); check(b.MinX == 2 and b.MinY == 3 and b.MaxX == 4 and b.MaxY == 5, "expand")
            local e = Box2D(); e:Expand(1); check(e.IsInvalid and e.XLength == 0, "invalid stays")
            local k = Box3D(Point3D(0, 0, 0), Point3D(10, 10, 10))
            check(k:IsInside(Box3D(Point3D(1, 1, 1), Point3D(10, 10, 10))), "box inclusive")
            check(not k:IsInside(Point3D(10, 5, 5), 0) and k:IsInsideOrOn(Point3D(10, 5, 5), 0), "point strict")
            local c = Box3D(Point3D(0, 0, 0), Point3D(1, 2, 3))
            check(c.BRC.x == 1 and c.BRC.y == 0 and c.TLC.y == 2 and c.TLC.z == 3, "corners")
            local g = Box3D(Point3D(0, 0, 0), Point3D(2, 2, 2)); g:Expand(1)
            check(g.MinZ == -1 and g.MaxX == 3, "3-D expand")
            local i, o = Point3D(), Point3D()
            check(k:Intersects(Point3D(-5, 5, 5), Vector3D(20, 0, 0), i, o) and near(i.x, 0) and near(o.x, 10), "clip")
            check(fails(function() b.MinX = 0 end), "bounds are read-only"))lua"},
        {"matrices: vectors divide by the third row, points do not", R"lua(
            local p = IdentityMatrix2D() * Point2D(3, 4); check(p.x == 3 and p.y == 4, "identity")
            local v = TranslationMatrix2D(Vector2D(1, 1)) * Vector2D(3, 4); check(v.x == 4 and v.y == 5, "vector moved")
            local r = RotationMatrix2D(Point2D(0, 0), 90) * Point2D(1, 0)
            check(near(r.x, 0) and near(r.y, 1), "counter-clockwise")
            local s = ScalingMatrix2D(Point2D(1, 1), Vector2D(2, 3)) * Point2D(2, 2)
            check(near(s.x, 3) and near(s.y, 4), "scaling about a centre")
            local m = IdentityMatrix2D() + IdentityMatrix2D()
            local w = m * Vector2D(1, 1); check(w.x == 1 and w.y == 1, "projective: (2,2)/2")
            local q = m * Point2D(1, 1); check(q.x == 2 and q.y == 2, "affine")
            local z = m * Point3D(1, 1, 5); check(z.z == 10, "full product with z"))lua"},
        {"free functions", R"lua(
            check(near(AngleCCWBetween(Vector2D(1, 0), Vector2D(1, 0)), math.pi), "straight on")
            check(near(AngleCCWBetween(Vector2D(1, 0), Vector2D(0, -1)), math.pi / 2), "right turn")
            check(AngleCCWBetween(Vector2D(0, 0), Vector2D(1, 0)) == 0, "zero vector")
            local a = AngleCCWBetween(Vector2D(1, 0), Vector2D(1, 1e-300))
            check(a >= 0 and a < 2 * math.pi, "in [0, 2pi)")
            check(SideOfPointOnLine(Point2D(0, 1), Point2D(0, 0), Point2D(1, 0)) == 1, "left")
            check(SideOfPointOnLine(Point2D(5, 0), Point2D(0, 0), Point2D(1, 0)) == 0, "on")
            check(PointIsRightOfLine(Point2D(0, -1), Point2D(0, 0), Point2D(1, 0)), "right")
            local v, t = PointOntoLineVector(Point2D(3, 1), Point2D(0, 0), Point2D(2, 0), true, nil)
            check(near(t, 1.5) and near(v.x, 0) and near(v.y, -1), "unbounded parameter returned")
            local _, c = PointOntoLineVector(Point2D(3, 1), Point2D(0, 0), Point2D(2, 0), false)
            check(c == 1, "clamped, out-argument left out")
            check(ClosestParameterOnLine(Point2D(1, 5), Point2D(0, 0), Point2D(0, 0)) == 0, "degenerate")
            check(MidPoint(Point3D(0, 0, 0), Point3D(2, 4, 6)).z == 3, "MidPoint 3-D")
            check(DistBetweenPointsSq(Point2D(0, 0), Point2D(3, 4)) == 25, "DistBetweenPointsSq")
            check(ParameterPoint(Point2D(0, 0), Point2D(10, 0), 0.25).x == 2.5, "ParameterPoint")
            check(CrossProduct(Vector3D(1, 0, 0), Vector3D(0, 1, 0)).z == 1, "CrossProduct")
            check(DotProduct(Vector3D(1, 2, 3), Vector3D(4, 5, 6)) == 32, "DotProduct"))lua"},
    });
}

// A bulge is the tangent of a quarter of the arc's angle, so bulge 1 from (0, 0) to (2, 0) is a
// half circle with radius 1, centre (1, 0) and angle pi. The sign gives the direction: passing
// through (1, 1) on the way to (2, 0) runs clockwise and yields -1. Out-arguments may be nil,
// since the values also come back as results, but a Point3D passed to RadiusAndCentre is filled in
// as well. A cast to a kind the span does not have gives nil, not an error.
TEST_F(GeometryScript, SpansAnswerForTheirKind) {
    RunAll({
        {"kinds, vectors and casts", R"lua(
            check(Span.Arc == 0 and Span.Undefined == -1 and Span.LeadInArc == 11 and Span.TabLine == 7, "kinds")
            local p = Span(Point3D(1, 2, 0)); check(p.Type == 5 and p.EndPoint3D.y == 2, "point span")
            local z = LineSpan(Point3D(0, 0, 0), Point3D(0, 0, 0)):StartVector(true)
            check(z.x == 1 and z.y == 0, "zero-length line")
            local a = ArcSpan(Point3D(0, 0, 0), Point3D(2, 0, 0), 1)
            local sv, ev = a:StartVector(true), a:EndVector(true)
            check(not (near(sv.x, ev.x) and near(sv.y, ev.y)), "arc tangents differ")
            check(a.IsCCW and not a.IsCW and a.NumberOfControlPoints == 1, "arc")
            local r, centre = a:RadiusAndCentre(nil); check(near(r, 1) and near(centre.x, 1), "radius and centre")
            local into = Point3D(); a:RadiusAndCentre(into); check(near(into.x, 1), "written into the point")
            local angle, radius = a:CalculateArcAngleInRadians(nil, nil)
            check(near(angle, math.pi) and near(radius, 1), "angle and radius as results")
            local d, t, q = LineSpan(Point3D(0, 0, 0), Point3D(10, 0, 0)):ClosestDistSq(Point2D(4, 3), nil, nil, 0.01)
            check(near(d, 9) and near(t, 0.4) and near(q.x, 4), "closest")
            local tab = TabLineSpan(Point3D(0, 0, 0), Point3D(5, 0, 0), 2)
            tab:Set3dTabParameters(-1, 2)
            check(tab.StartZParameter == 0 and tab.EndZParameter == 1 and tab.Is3D, "clamped")
            tab:ApplyZParameters(true); check(tab.EndPoint3D.z == 2, "absolute z")
            check(CastSpanToLineSpan(tab) == tab and CastSpanToTabLineSpan(tab) == tab, "same object")
            check(CastSpanToArcSpan(LineSpan(Point3D(0, 0, 0), Point3D(1, 0, 0))) == nil, "nil for another kind")
            local c = a:Clone(); check(c.Bulge == 1 and c ~= a, "clone of its own kind")
            check(near(ArcBulgeFromMidPoint(Point2D(0, 0), Point2D(1, 1), Point2D(2, 0)), -1), "mid point, clockwise")
            check(near(ArcBulgeFromRadiusAndCentre(Point3D(0, 0, 0), Point3D(2, 0, 0), 1, Point2D(1, 0)), 1), "radius"))lua"},
    });
}

// A circle is four quarter arcs starting at the top, each with bulge tan(pi / 8) = 0.41421356. A
// radius of 0 or 1e9 gives nil, but NaN raises an error, so scripts meet two kinds of refusal.
// GetNext and GetPrev return the span together with the following position, which is nil after the
// last span and ends the loop.
TEST_F(GeometryScript, ContoursBuildWalkAndMeasure) {
    // The built path has four spans: two lines, an arc and a Bezier curve back to (0, 0). On its
    // first line the point nearest (5, -1) is (5, 0), at parameter 0.5 of span 0, and a carriage
    // placed at (2, 0) and moved by 3 stands at x = 5. Transforming by an unset matrix returns
    // false and leaves the start point as it was.
    RunAll({
        {"circles", R"lua(
            check(CreateCircle(0, 0, 0, 0.01, 0) == nil and CreateCircle(0, 0, 1e9, 0.01, 0) == nil, "out of range")
            local c = CreateCircle(0, 0, 10, 0.01, 0)
            check(c.IsClosed and c.IsCCW and c.Count == 4 and c.StartPoint2D.y == 10, "anticlockwise from the top")
            check(CastSpanToArcSpan(c:GetFirstSpan()).Bulge == 0.41421356237309515, "quarter arcs")
            check(CreateCircle(0, 0, -10, 0.01, 0).IsCW, "negative radius")
            check(fails(function() CreateCircle(0, 0, 0 / 0, 0.01, 0) end), "NaN is an error"))lua"},
        {"path building and walking", R"lua(
            local c = Contour(0.01)
            check(c:AppendPoint(0, 0) and c:LineTo(10, 0) and c:LineTo(Point2D(10, 10)), "lines")
            check(c:ArcTo(Point2D(0, 10), 0.5) and c:BezierTo(Point2D(0, 0), Point2D(-1, 7), Point2D(-1, 3)), "curves")
            check(c.Count == 4 and c.IsClosed and c.ContainsArcs and c.ContainsBeziers, "closed")
            local n, pos = 0, c:GetHeadPosition()
            while pos do local s; s, pos = c:GetNext(pos); n = n + 1 end
            check(n == 4 and pos == nil, "every span once")
            local back, tail = 0, c:GetTailPosition()
            while tail do local s; s, tail = c:GetPrev(tail); back = back + 1 end
            check(back == 4, "backwards")
            check(c:IsPointInside(Point2D(5, 5), 0) and not c:IsPointInside(Point2D(20, 5), 0), "inside")
            local q, index, t = c:FindClosestPoint(Point2D(5, -1), nil, nil, 0.01)
            check(near(q.x, 5) and near(q.y, 0) and index == 0 and near(t, 0.5), "closest point and span")
            check(fails(function() c:LineTo(1 / 0, 0) end), "infinity is an error")
            local k = ContourCarriage(-1, 0); check(k.IsInvalid and not k:Move(c, 1), "invalid carriage")
            local m = ContourCarriage(c, Point2D(2, 0)); check(m:Move(c, 0) and m.SpanIndex == 0, "move by 0")
            check(m:Move(c, 3) and near(m:Position(c).x, 5), "moved along"))lua"},
        {"transform refuses an unset matrix", R"lua(
            local c = CreateCircle(0, 0, 10, 0.01, 0)
            check(not c:Transform(Matrix2D()) and c.StartPoint2D.y == 10, "unset matrix refused")
            check(c:Transform(TranslationMatrix2D(Vector2D(1, 0))) and c.StartPoint2D.x == 1, "moved")
            local g = ContourGroup(true); g:AddTail(c:Clone())
            check(not g:Transform(Matrix2D()), "group too"))lua"},
    });
}

// Adding a contour to an owning group ends the script's hold on it, so open.Count fails
// afterwards; RemoveAt hands a contour back in a usable state. An empty contour is accepted but
// not kept, so the call succeeds with the count still 0. The expected length is that of circles of
// radius 5 and 50, 2 * pi * 55.
TEST_F(GeometryScript, GroupsOwnWhatTheyAreGiven) {
    // The removal loop fetches the next position before it removes the current one, because a
    // position is no longer valid once its element has left the list.
    RunAll({
        {"add, delete and remove", R"lua(
            local g = ContourGroup(true)
            check(g:AddTail(Contour(0.01)) and g.Count == 0, "an empty contour is deleted")
            check(g:AddTail(nil) and g:AddHead(nil) and not g:AppendGroup(nil), "nil")
            local open = Contour(0.01); open:AppendPoint(0, 0); open:LineTo(5, 0)
            g:AddTail(open); g:AddTail(CreateCircle(0, 0, 5, 0.01, 0))
            check(g.Count == 2 and g.OpenCount == 1 and g.ClosedCount == 1, "counts")
            check(fails(function() return open.Count end), "a given contour is the group's")
            check(g:DeleteOpenVectors() == 1 and g.Count == 1, "open one deleted")
            local c = g:RemoveAt(g:GetHeadPosition())
            check(c and c.Count == 4 and g.Count == 0, "RemoveAt hands the contour back")
            local o = ContourGroup(true); o:AddTail(c); o:AddTail(CreateCircle(0, 0, 50, 0.01, 0))
            local off = o:Offset(1, 0, 1, true); check(off.Count >= 1 and off.OwnsContours, "offset is new")
            check(near(o:GetLength(), 2 * math.pi * 55, 0.05), "length at the tolerance")
            local both = ContourGroup(true); check(both:AppendGroup(o) and both.Count == 2, "append group")
            local removed, walked = 0, both:GetHeadPosition()
            while walked do
                local here = walked
                local _; _, walked = both:GetNext(walked)
                both:RemoveAt(here); removed = removed + 1
            end
            check(removed == 2 and both.IsEmpty, "the loop that removes as it goes"))lua"},
    });
}

// A referring group never deletes its contours: one a script gave it outlived
// every value and the state (115 MB a Save Toolpaths, then the program ended for
// memory). Such a group now refuses what it would never free, and the script
// keeps it; no append mixes the two kinds of group.
TEST_F(GeometryScript, AReferringGroupRefusesContoursItWouldNeverFree) {
    // After each refusal both sides must be unchanged, which is why c can still be read and later
    // be given to an owning group. Appending that group brings own from 1 contour to 2. A group is
    // also refused as its own argument.
    RunAll({
        {"contours and groups refused", R"lua(
            local r, c = ContourGroup(false), CreateCircle(0, 0, 5, 0.01, 0)
            check(not r:AddTail(c) and not r:AddHead(c) and r.Count == 0, "refused")
            check(c.Count == 4, "the script keeps its contour")
            local own = ContourGroup(true); own:AddTail(CreateCircle(0, 0, 1, 0.01, 0))
            check(not r:AppendGroup(own) and own.Count == 1 and r.Count == 0, "an owning group's contours stay")
            check(not own:AppendGroup(r) and r.Count == 0 and not r.OwnsContours, "nor the other way")
            check(not own:AppendGroup(own) and own.Count == 1, "nor a group into itself")
            local more = ContourGroup(true); more:AddTail(c)
            check(own:AppendGroup(more) and own.Count == 2, "owning into owning"))lua"},
    });
}

// The leak loop of a definition, run to its end in a fresh restricted state
// each time as Save Toolpaths runs one: what the allocator holds after the
// eighth run is what it held after the first.
TEST_F(GeometryScript, AReferringGroupLoopGivesItsMemoryBackWhenTheStateCloses) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    TP_SKIP_BY_DESIGN() << "only glibc's own allocator says what it holds";
#else
    // Each run makes 300 clones, 100 in each of three rounds. The referring group refuses them, so
    // they remain the script's and the full collection can free them. The loop uses none of the
    // prelude's helpers and is therefore run without it.
    const char* const loop = R"lua(
        local proto = CreateCircle(0, 0, 100, 0.01, 0):CreatePolygonizedCopy(0.01, 1)
        for round = 1, 3 do
            local g = ContourGroup(false)
            for i = 1, 100 do g:AddTail(proto:Clone()) end
            g = nil collectgarbage()
        end)lua";
    // Large blocks that glibc maps directly are counted in hblkhd and not in uordblks, so both are
    // needed for the total.
    const auto held = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    ASSERT_EQ(RunScriptCheck(loop, shell_, lbProfile::Restricted), "");
    // The baseline is taken after a complete run so that memory set up once, on first use, does
    // not count as growth.
    const std::size_t afterFirst = held();
    for (int run = 2; run <= 8; ++run) ASSERT_EQ(RunScriptCheck(loop, shell_, lbProfile::Restricted), "");
    // The allowance of 1 MiB covers all seven later runs together, so a steady loss of 150,000
    // bytes a run, 1,050,000 in all, would already fail.
    EXPECT_LT(held(), afterFirst + (std::size_t(1) << 20)) << "held after the first run: " << afterFirst;
#endif
}

// Each of these used to reach freed memory (under ASan: heap-use-after-free).
TEST_F(GeometryScript, StaleBorrowedObjectsAndPositionsAreScriptErrors) {
    // Script values must notice when the C++ object behind them has changed hands or been deleted.
    // AppendContour shows the difference: b is deleted, but its span has moved into a and stays
    // readable through the value taken earlier. Positions are tied to their list and element, and
    // the two refusals have different messages: one for a position from another list, one for an
    // element no longer in its own list. RemoveHead returns a live span even though the position
    // that led to it has gone stale.
    RunAll({
        {"a span given to a contour", R"lua(
            local c = Contour(0.01)
            local s = LineSpan(Point3D(0, 0, 0), Point3D(1, 0, 0))
            check(c:AppendSpan(s) and c.Count == 1, "appended")
            check(fails(function() return s.Type end), "given away"))lua"},
        {"a borrowed span after Smash", R"lua(
            local c = CreateCircle(0, 0, 10, 0.01, 0)
            local s = c:GetFirstSpan()
            check(s.IsArcType and c:Smash(0.01, false), "smashed")
            check(fails(function() return s.Type end), "the arc is gone"))lua"},
        {"a borrowed contour after DeleteOpenVectors", R"lua(
            local g = ContourGroup(true)
            local open = Contour(0.01); open:AppendPoint(0, 0); open:LineTo(5, 0); g:AddTail(open)
            local held = g:GetHead()
            check(held.Count == 1 and g:DeleteOpenVectors() == 1, "deleted")
            check(fails(function() return held.Count end), "the contour is gone"))lua"},
        {"a borrowed contour after AppendContour", R"lua(
            local a = Contour(0.01); a:AppendPoint(0, 0); a:LineTo(1, 0)
            local b = Contour(0.01); b:AppendPoint(1, 0); b:LineTo(2, 0)
            local span = b:GetFirstSpan()
            check(a:AppendContour(b) and a.Count == 2 and span.EndPoint2D.x == 2, "spans moved, still alive")
            check(fails(function() return b.Count end), "b was deleted"))lua"},
        {"a foreign position", R"lua(
            local a, b = CreateCircle(0, 0, 1, 0.01, 0), CreateCircle(0, 0, 2, 0.01, 0)
            local ok, err = pcall(function() return b:GetNext(a:GetHeadPosition()) end)
            check(not ok and err:find("another list"), "refused: " .. tostring(err)))lua"},
        {"a position after RemoveHead", R"lua(
            local c = CreateCircle(0, 0, 1, 0.01, 0)
            local pos = c:GetHeadPosition()
            local s = c:RemoveHead()
            check(s.IsArcType and c.Count == 3, "removed")
            local ok, err = pcall(function() return c:GetAt(pos) end)
            check(not ok and err:find("no longer in the list"), "refused: " .. tostring(err))
            local g = ContourGroup(true); g:AddTail(c:Clone()); local gp = g:GetHeadPosition(); g:RemoveHead()
            check(fails(function() return g:GetNext(gp) end), "group positions too"))lua"},
    });
}

// A definition's script could make contours past its memory cap through the
// bindings, which the cap did not see: 4 GB and an abort during Save Toolpaths.
// Under a cap of 16 MB each way of growing ends at once with the cap's message,
// gives its memory back when collected, and the state runs the next script.
TEST_F(GeometryScript, ObjectsADefinitionMakesCountAgainstItsMemoryCap) {
    // Declared before the engine, which is opened with it, so it is destroyed after the engine.
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(OpenCappedDefinitionEngine(engine, scriptInterface, 16));
    // The engine takes its cap in megabytes but this text takes bytes: 16 shifted left by 20 is
    // 16777216.
    const std::string capText = DefinitionMemoryLimitText(std::size_t(16) << 20);
    // The wording is pinned here because the loop below searches for the helper's own result and
    // would accept any wording.
    EXPECT_EQ(capText,
              "The post-processor definition's script reached its memory limit of 16 MB "
              "(\"Scripting\"/DefinitionMemoryLimitMB).");
    // Measured before the first script, as the level that memory has to return to after each
    // failed run.
    const std::size_t idle = engine.GetState()->MemoryUsed();
    // Each script would need far more than 16 MB to finish. Forty doublings would mean 2 to the
    // power of 40 contours, and ten million lines would leave less than 2 bytes for each. The
    // cases differ in where memory grows: over many small calls, in objects kept in a table, in
    // garbage not yet collected, or inside one Smash call, where the limit has to take effect
    // before the call returns.
    const ScriptCase refused[] = {
        {"the issue's doubling group", R"lua(
            local g = ContourGroup(true)
            g:AddTail(CreateCircle(0, 0, 1000, 0.01, 0):CreatePolygonizedCopy(0.01, 0.01))
            for i = 1, 40 do g:AppendGroup(g:Clone()) end)lua"},
        {"a doubling group from a small start", R"lua(
            local g = ContourGroup(true)
            g:AddTail(CreateCircle(0, 0, 10, 0.01, 0):CreatePolygonizedCopy(0.01, 0.01))
            for i = 1, 40 do g:AppendGroup(g:Clone()) end)lua"},
        {"the issue's polygonised copies", R"lua(
            local c = CreateCircle(0, 0, 1000, 0.01, 0)
            while true do c:CreatePolygonizedCopy(0.001, 0.001) end)lua"},
        {"small polygonised copies kept", R"lua(
            local kept, c = {}, CreateCircle(0, 0, 10, 0.01, 0)
            for i = 1, 1000 do kept[i] = c:CreatePolygonizedCopy(0.01, 0.01) end)lua"},
        {"lines drawn one by one", R"lua(
            local c = Contour(0.01); c:AppendPoint(0, 0)
            for i = 1, 1e7 do c:LineTo(i, i % 2) end)lua"},
        // About 56000 lines a quarter circle (arcs give at most 100000 chords).
        {"a circle smashed at a tiny tolerance", "CreateCircle(0, 0, 1000, 0.01, 0):Smash(1e-7, false)"},
        {"a group smashed at a tiny tolerance", R"lua(
            local g = ContourGroup(true); g:AddTail(CreateCircle(0, 0, 1000, 0.01, 0)); g:Smash(1e-7, false))lua"},
        {"an arc drawn as lines again and again", R"lua(
            local c, arc = Contour(0.01), CreateCircle(0, 0, 1000, 0.01, 0):GetFirstSpan()
            c:AppendPoint(arc.StartPoint2D)
            for i = 1, 100 do c:AppendSpanAsLines(arc, 1e-7) end)lua"},
    };
    // All cases run on the same engine, so each one also shows that the state survived the failure
    // before it.
    for (const ScriptCase& c : refused) {
        SCOPED_TRACE(c.name);
        const std::size_t before = shell_.MessageTexts().size();
        EXPECT_EQ(engine.RunScriptCommand(c.script, false), kScriptFailed);
        const auto messages = shell_.MessageTexts();
        // Exactly one message is expected for each refused script. The assertion ends the test
        // otherwise, which also keeps back() below from being called on an empty list.
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_NE(messages.back().find(capText), std::string::npos) << messages.back();
        EXPECT_FALSE(engine.LastRunStopped()) << "refused for memory, not stopped by the time limit";
        // What the failed run made was collected and given back.
        EXPECT_LT(engine.GetState()->MemoryUsed(), idle + (std::size_t(1) << 20));
    }
    // Garbage does not count, nor does a contour that goes back and forth
    // between a group and the script, nor spans between a contour and the
    // script; what fits is made.
    EXPECT_EQ(engine.RunScriptCommand(R"lua(
        local c = CreateCircle(0, 0, 10, 0.01, 0)
        for i = 1, 200 do local copy = c:CreatePolygonizedCopy(0.01, 0.01) end
        local g = ContourGroup(true)
        for i = 1, 20000 do g:AddTail(c); c = g:RemoveHead() end
        local s = c:RemoveTail()
        for i = 1, 100000 do c:AppendSpan(s); s = c:RemoveTail() end
        local kept = ContourGroup(true)
        for i = 1, 20 do kept:AddTail(CreateCircle(0, 0, i / 4, 0.01, 0):CreatePolygonizedCopy(0.01, 0.01)) end
        if kept.Count ~= 20 or c.Count ~= 3 then error("wrong counts") end)lua",
                                      false),
              kScriptSucceeded)
        << (shell_.MessageTexts().empty() ? "" : shell_.MessageTexts().back());
}

// Seeded random star polygons that a script builds and measures; shapely measures
// the same vertices.
TEST_F(GeometryScript, ContourMeasuresAgreeWithShapely) {
    if (!tp::testing::PythonHasModule("shapely")) TP_SKIP_MISSING() << "python3-shapely is not installed";
    // The text is shared by the whole program, so lines from an earlier run would be measured
    // again and spoil the count at the end.
    reported.clear();
    // The script has its own seeded generator, so the polygons are the same on each run. Each has
    // 5 to 24 vertices at even angles with radii from 10 to 50, which keeps the outline from
    // crossing itself, and is shifted in x by up to 100. Closing through StartPoint2D repeats the
    // first vertex exactly. A reported line holds vertices, area, length, centroid and eight
    // probes, separated by semicolons; 17 significant digits let Python read back the same
    // doubles.
    ASSERT_EQ(Run(R"lua(
        local seed = 12345
        local function random() seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 end
        for n = 1, 12 do
            local c, points = Contour(0.001), {}
            local count, ox = 5 + math.floor(random() * 20), 100 * random()
            for i = 0, count - 1 do
                local a, r = 2 * math.pi * i / count, 10 + 40 * random()
                local x, y = r * math.cos(a) + ox, r * math.sin(a)
                points[#points + 1] = string.format("%.17g,%.17g", x, y)
                if i == 0 then c:AppendPoint(x, y) else c:LineTo(x, y) end
            end
            c:LineTo(c.StartPoint2D)
            local probes = {}
            for k = 1, 8 do
                local p = Point2D(-60 + 220 * random(), -60 + 120 * random())
                probes[#probes + 1] = string.format("%.17g,%.17g,%d", p.x, p.y, c:IsPointInside(p, 0) and 1 or 0)
            end
            local g = c.CentreOfGravity
            Report(table.concat(points, " ") .. ";" .. string.format("%.17g;%.17g;%.17g,%.17g", c.Area, c.Length,
                   g.x, g.y) .. ";" .. table.concat(probes, " "))
        end)lua"),
              "");
    // Area and length are compared with a relative tolerance of 1e-7, the centroid with an
    // absolute one, and the inside answers must match exactly. Each mismatch prints its values and
    // raises the count printed on the last line.
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(R"PY(
import sys
from shapely.geometry import Polygon, Point
bad = 0
for line in sys.stdin.read().splitlines():
    pts, area, length, centre, probes = line.split(";")
    poly = Polygon([tuple(map(float, p.split(","))) for p in pts.split()])
    cx, cy = map(float, centre.split(","))
    if abs(poly.area - float(area)) > 1e-7 * poly.area or abs(poly.length - float(length)) > 1e-7 * poly.length:
        bad += 1; print("measure", poly.area, area, poly.length, length)
    if abs(poly.centroid.x - cx) > 1e-7 or abs(poly.centroid.y - cy) > 1e-7:
        bad += 1; print("centroid", poly.centroid, centre)
    for probe in probes.split():
        x, y, inside = probe.split(",")
        if poly.contains(Point(float(x), float(y))) != (inside == "1"):
            bad += 1; print("inside", x, y, inside)
print("bad", bad)
)PY",
                                                                     reported);
    // The last "bad" starts the summary, since any mismatch details come before it. An empty
    // report is turned into a failure here, because Python would find nothing wrong with no input
    // and print "bad 0".
    EXPECT_EQ(reported.empty() ? "" : oracle.out.substr(oracle.out.rfind("bad")), "bad 0\n") << oracle.out;
    // One line for each of the 12 polygons, so a script that reported fewer cannot pass on the
    // remaining ones.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 12);
}

}  // namespace

}  // namespace unity_luaGeometryScriptTest
