// The span classes of scripts (module "luaSpan"): Span with the span kinds as its
// constants, LineSpan, ArcSpan, BezierSpan and TabLineSpan, the bulge helpers and
// the casts that narrow a span to its kind.
//
//     local s = contour:GetFirstSpan()                 -- borrowed from the contour
//     local arc = CastSpanToArcSpan(s)                 -- the same object, or nil
//     if arc then local r, centre = arc:RadiusAndCentre(nil) end
//
// Spans a script builds are its own until it appends them to a contour (given).
// Pointer out-arguments take nil or a point to write into; their values come back
// as extra results.
#include <tuple>

#include "gePoint.h"
#include "lbBind.h"
#include "luaFootprint.h"
#include "luaScriptModule.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdSpan.h"

namespace {

struct SpanKind {
    const char* name;
    vdSpanType type;
};
// BindSpan turns each row into a constant of the script class Span, such as Span.Arc. A kind added
// to vdSpanType is visible to scripts by name only once it has a row here.
constexpr SpanKind kSpanKinds[] = {
    {"Undefined", vdSpanType::Undefined},   {"Arc", vdSpanType::Arc},
    {"NormalLine", vdSpanType::NormalLine}, {"TempLine1", vdSpanType::TempLine1},
    {"TempLine2", vdSpanType::TempLine2},   {"TempLine3", vdSpanType::TempLine3},
    {"Point", vdSpanType::Point},           {"Bezier", vdSpanType::Bezier},
    {"TabLine", vdSpanType::TabLine},       {"LeadInLine", vdSpanType::LeadInLine},
    {"LeadOutLine", vdSpanType::LeadOutLine}, {"OvercutLine", vdSpanType::OvercutLine},
    {"LeadInArc", vdSpanType::LeadInArc},
};

// Registers what the span kinds share. The end points are readable as properties without setters;
// scripts move them through the SetStartPoint and SetEndPoint methods, in 3D or 2D form.
void BindSpan(lua_State* L) {
    using S = vdSpan;
    lbClass<S, arObject> span(L, "Span");
    span.Footprint<&luaSpanBytes>();
    // The unary plus turns the enumerator into its number, which is what the constant holds.
    for (const SpanKind& k : kSpanKinds) span.Constant(k.name, +k.type);
    span.Constructor<const gePoint3&>()
        .Method("Clone", [](const S& s) { return s.Clone(); })
        .Property("StartPoint3D", &S::StartPoint3D)
        .Property("EndPoint3D", &S::EndPoint3D)
        .Property("StartPoint2D", &S::StartPoint2D)
        .Property("EndPoint2D", &S::EndPoint2D)
        .Property("Type", &S::Type)
        .Property("IsLineType", &S::IsLineType)
        .Property("IsArcType", &S::IsArcType)
        .Property("IsBezierType", &S::IsBezierType)
        .Property("IsLeadInType", &S::IsLeadInType)
        .Property("IsLeadOutType", &S::IsLeadOutType)
        .Property("IsOvercutType", &S::IsOvercutType)
        .Method("StartVector", [](const S& s, bool normalise) { return s.StartVector(normalise); })
        .Method("EndVector", [](const S& s, bool normalise) { return s.EndVector(normalise); })
        .Method("Reverse", [](S& s) { return s.Reverse(); })
        .Method("GetLength", [](const S& s, double tol) { return s.GetLength(tol); })
        .Method("ChordLength", &S::ChordLength)
        .Method("ClosestDistSq",
                [](const S& s, const gePoint2& p, lbIgnored, gePoint2* closest, double tol) {
                    // The results are gathered in locals because the script's point may be nil.
                    // The caller gets the squared distance, the parameter and the closest point,
                    // in that order, and a point it passed is filled in as well.
                    double t = 0.0;
                    gePoint2 c;
                    const double d = s.ClosestDistSq(p, &t, &c, tol);
                    if (closest) *closest = c;
                    return std::tuple<double, double, gePoint2>(d, t, c);
                })
        .Method("PointAtParameter", [](const S& s, double t, double tol) { return s.PointAtParameter(t, tol); })
        .Method("SetStartPoint3D", [](S& s, const gePoint3& p) { s.SetStartPoint3D(p); })
        .Method("SetEndPoint3D", [](S& s, const gePoint3& p) { s.SetEndPoint3D(p); })
        .Method("SetStartPoint2D", [](S& s, const gePoint2& p) { s.SetStartPoint2D(p); })
        .Method("SetEndPoint2D", [](S& s, const gePoint2& p) { s.SetEndPoint2D(p); })
        .Property("NumberOfControlPoints", [](const S& s) { return s.NumberOfControlPoints(); })
        .Method("GetControlPointPosition", [](const S& s, int index) { return s.GetControlPointPosition(index); })
        .Method("MoveControlPoint", [](S& s, int index, const gePoint2& p) { return s.MoveControlPoint(index, p); });
}

// A class is registered after the base it names: LineSpan, ArcSpan and BezierSpan build on Span,
// and TabLineSpan comes last on top of LineSpan.
void BindKinds(lua_State* L) {
    // The longer constructor takes a span kind as its third argument, for example Span.LeadInLine.
    lbClass<vdLineSpan, vdSpan>(L, "LineSpan")
        .Constructor<const gePoint3&, const gePoint3&>()
        .Constructor<const gePoint3&, const gePoint3&, vdSpanType>()
        .Method("ClosestParameterToPoint", &vdLineSpan::ClosestParameterToPoint);

    using A = vdArcSpan;
    lbClass<A, vdSpan> arc(L, "ArcSpan");
    // The third argument tells the constructors apart: a number, a Point3D followed by a boolean,
    // or a Point2D. A Point3D without the boolean matches none of them.
    arc.Constructor<const gePoint3&, const gePoint3&, double>()
        .Constructor<const gePoint3&, const gePoint3&, const gePoint3&, bool>()
        .Constructor<const gePoint3&, const gePoint3&, const gePoint2&>()
        .Property("Bulge", &A::Bulge);
    // Two names for one getter, as in the line after it.
    for (const char* name : {"IsAntiClockwise", "IsCCW"}) arc.Property(name, &A::IsAntiClockwise);
    for (const char* name : {"IsClockwise", "IsCW"}) arc.Property(name, &A::IsClockwise);
    arc.Method("SetBulge", &A::SetBulge)
        .Method("RadiusAndCentre",
                [](const A& a, gePoint3* centre) {
                    // The native call needs a real point to write to, so it gets a local, which is
                    // then copied to the script's point if one was given.
                    gePoint3 c;
                    const double r = a.RadiusAndCentre(c);
                    if (centre) *centre = c;
                    return std::tuple<double, gePoint3>(r, c);
                })
        .Method("ArcMidPoint", &A::ArcMidPoint)
        .Method("CalculateArcAngleInRadians", [](const A& a, lbIgnored, gePoint3* centre) {
            // The native call has two outputs, radius and centre. The script's argument for the
            // radius is ignored and the one for the centre may be nil; both values come back after
            // the angle.
            double radius = 0.0;
            gePoint3 c;
            const double angle = a.CalculateArcAngleInRadians(&radius, &c);
            if (centre) *centre = c;
            return std::tuple<double, double, gePoint3>(angle, radius, c);
        });

    lbClass<vdBezierSpan, vdSpan>(L, "BezierSpan")
        .Constructor<const gePoint3&, const gePoint3&, const gePoint2&, const gePoint2&>();

    using T = vdTabLineSpan;
    // Thickness can be assigned directly. The two Z parameters are read-only as properties and are
    // set through Set3dTabParameters.
    lbClass<T, vdLineSpan>(L, "TabLineSpan")
        .Constructor<const gePoint3&, const gePoint3&, double>()
        .Property("Thickness", &T::Thickness, &T::SetThickness)
        .Property("Is3D", &T::Is3D)
        .Property("StartZParameter", &T::StartZParameter)
        .Property("EndZParameter", &T::EndZParameter)
        .Method("Set3dTabParameters", &T::Set3dTabParameters)
        .Method("ApplyZParameters", &T::ApplyZParameters);
}

// Uses the run-time type of the object, not its Type value, and gives null for a null span or
// another class. A tab line also passes as a LineSpan because it derives from it, so a script that
// tells the two apart should try CastSpanToTabLineSpan first.
template <class T>
T* CastSpan(vdSpan* s) {
    return dynamic_cast<T*>(s);
}

void BindSpanFunctions(lua_State* L) {
    lbFunction(L, "ArcBulgeFromRadiusAndCentre",
               [](const gePoint3& start, const gePoint3& end, double radius, const gePoint2& centre) {
                   // The bulge is worked out in plan: the heights of both end points are dropped.
                   return ArcBulgeFromRadiusAndCentre(start.XY(), end.XY(), radius, centre);
               });
    lbFunction(L, "ArcBulgeFromMidPoint", [](const gePoint2& start, const gePoint2& mid, const gePoint2& end) {
        // Scripts give the points in the order met along the arc, start, mid, end, while the C++
        // function wants the mid point last. All three have the same type, so the compiler would
        // not notice a wrong order.
        return ArcBulgeFromMidPoint(start, end, mid);
    });
    lbFunction(L, "CastSpanToLineSpan", &CastSpan<vdLineSpan>);
    lbFunction(L, "CastSpanToArcSpan", &CastSpan<vdArcSpan>);
    lbFunction(L, "CastSpanToBezierSpan", &CastSpan<vdBezierSpan>);
    lbFunction(L, "CastSpanToTabLineSpan", &CastSpan<vdTabLineSpan>);
}

// BindSpan has to come first, since the kinds registered by BindKinds name vdSpan as their base.
bool InitSpanModule(lua_State* L) {
    if (!L) return false;
    BindSpan(L);
    BindKinds(L);
    BindSpanFunctions(L);
    return true;
}

// Ties the module name to InitSpanModule during static initialisation; the init function is
// reached only through this object.
const luaScriptModule spanModule(u"luaSpan", InitSpanModule);

}  // namespace
