// The geometric value classes of scripts (module "luaGeometry"): Point2D,
// Point3D, Vector2D, Vector3D, Box2D, Box3D and Matrix2D, their operators and the
// free geometry functions. Each script value holds the shared value type itself;
// operators and the functions that build values push a new value the script owns.
//
//     local v = 2 * Vector2D(1, 2)                       -- only number-first scales
//     local p = RotationMatrix2D(Point2D(0, 0), 90) * Point2D(1, 0)
//     local d, t = PointOntoLineVector(p, a, b, false, nil)   -- t: the parameter
//
// Pointer out-arguments take nil (or any value, ignored) and their values come
// back as extra results.
#include <optional>
#include <tuple>

#include "geBox.h"
#include "geFunctions.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "lbBind.h"
#include "luaScriptModule.h"

namespace {

using P2 = gePoint2;
using P3 = gePoint3;
using V2 = geVector2;
using V3 = geVector3;

// Adds the x and y accessors shared by the 2D and 3D points and vectors; T needs public x and y
// members of a type that converts to and from double.
template <class T>
void Coordinates2(lbClass<T>& c) {
    // Both spellings get the same getter and setter, so a script that writes v.X sees the change
    // in v.x.
    for (const char* name : {"X", "x"})
        c.Property(name, [](const T& v) { return v.x; }, [](T& v, double x) { v.x = x; });
    for (const char* name : {"Y", "y"})
        c.Property(name, [](const T& v) { return v.y; }, [](T& v, double y) { v.y = y; });
}

// Builds on Coordinates2, so a 3D class gets X and Y from there and adds Z in both spellings.
template <class T>
void Coordinates3(lbClass<T>& c) {
    Coordinates2(c);
    for (const char* name : {"Z", "z"})
        c.Property(name, [](const T& v) { return v.z; }, [](T& v, double z) { v.z = z; });
}

// Several entries share a name here, which relies on lbClass keeping them side by side as
// overloads. The two __sub entries of a class differ in the right operand, a point or a vector,
// and __add takes a vector only: there is no entry for point plus point.
void BindPoints(lua_State* L) {
    lbClass<P2> p2(L, "Point2D");
    p2.Constructor<>().Constructor<double, double>().Constructor<const P2&>();
    Coordinates2(p2);
    p2.Method("Set", [](P2& p, double x, double y) { p.Set(x, y); })
        .Method("IsInvalid", &P2::IsInvalid)
        .Method("SetInvalid", &P2::SetInvalid)
        .Method("IsCoincident", &P2::IsCoincident)
        .Operator("__sub", [](const P2& a, const P2& b) { return a - b; })
        .Operator("__add", [](const P2& a, V2 b) { return a + b; })
        .Operator("__sub", [](const P2& a, V2 b) { return a - b; });

    // Besides three numbers, a Point3D can be built from a Point2D and a height, and Set below
    // takes the same two forms. A script can therefore lift a plan point to a z without unpacking
    // its coordinates.
    lbClass<P3> p3(L, "Point3D");
    p3.Constructor<>().Constructor<double, double, double>().Constructor<const P3&>().Constructor<const P2&, double>();
    Coordinates3(p3);
    p3.Method("Set", [](P3& p, double x, double y, double z) { p.Set(x, y, z); })
        .Method("Set", [](P3& p, const P2& q, double z) { p.Set(q, z); })
        .Method("IsInvalid", &P3::IsInvalid)
        .Method("SetInvalid", &P3::SetInvalid)
        .Method("IsCoincident", &P3::IsCoincident)
        .Operator("__sub", [](const P3& a, const P3& b) { return a - b; })
        .Operator("__add", [](const P3& a, V3 b) { return a + b; })
        .Operator("__sub", [](const P3& a, V3 b) { return a - b; });
}

void BindVectors(lua_State* L) {
    lbClass<V2> v2(L, "Vector2D");
    v2.Constructor<>().Constructor<double, double>().Constructor<const V2&>();
    Coordinates2(v2);
    // Length and LengthSq are computed by the member functions when read and are registered
    // without a setter. A script changes a vector through its coordinates, Set, Normalize or
    // SetInvalid.
    v2.Property("Length", &V2::Length)
        .Property("LengthSq", &V2::LengthSq)
        .Method("Set", [](V2& v, double x, double y) { v.Set(x, y); })
        .Method("IsInvalid", &V2::IsInvalid)
        .Method("SetInvalid", &V2::SetInvalid)
        .Method("Normalize", [](V2& v) { return v.Normalize(); })
        .Method("NormalTo", &V2::NormalTo)
        .Method("Dot", &V2::Dot)
        .Method("Cross", &V2::Cross)
        .Operator("__add", [](const V2& a, V2 b) { return a + b; })
        .Operator("__sub", [](const V2& a, V2 b) { return a - b; })
        .Operator("__mul", [](double d, V2 v) { return d * v; })
        .Operator("__unm", [](const V2& v) { return -v; });

    lbClass<V3> v3(L, "Vector3D");
    v3.Constructor<>().Constructor<double, double, double>().Constructor<const V3&>();
    Coordinates3(v3);
    // The lambdas around Dot fix the parameter type, which gives two script overloads: one for a
    // vector and one for a point. Taking the address of an overloaded member would not say which
    // one is meant.
    v3.Property("Length", &V3::Length)
        .Property("LengthSq", &V3::LengthSq)
        .Method("Set", [](V3& v, double x, double y, double z) { v.Set(x, y, z); })
        .Method("Dot", [](const V3& v, const V3& o) { return v.Dot(o); })
        .Method("Dot", [](const V3& v, const P3& p) { return v.Dot(p); })
        .Method("Cross", &V3::Cross)
        .Method("IsInvalid", &V3::IsInvalid)
        .Method("SetInvalid", &V3::SetInvalid)
        .Method("Normalize", [](V3& v) { return v.Normalize(); })
        .Operator("__add", [](const V3& a, V3 b) { return a + b; })
        .Operator("__sub", [](const V3& a, V3 b) { return a - b; })
        .Operator("__mul", [](double d, V3 v) { return d * v; })
        .Operator("__unm", [](const V3& v) { return -v; });
}

// Registers what Box2D and Box3D have in common, so a change here reaches both classes. The limits
// have getters but no setters: a script alters a box through Merge, Expand or SetInvalid.
// IsInvalid is a property on boxes but a method on points and vectors, so scripts write
// box.IsInvalid but p:IsInvalid(). The lambda for Intersects has no default arguments, so touch
// and tol are both part of the bound signature.
template <class B>
void BoxCommon(lbClass<B>& c) {
    c.Property("MinX", [](const B& b) { return b.MinX; })
        .Property("MinY", [](const B& b) { return b.MinY; })
        .Property("MaxX", [](const B& b) { return b.MaxX; })
        .Property("MaxY", [](const B& b) { return b.MaxY; })
        .Property("XLength", &B::XLength)
        .Property("YLength", &B::YLength)
        .Property("MaxLength", &B::MaxLength)
        .Property("MinLength", &B::MinLength)
        .Property("BLC", &B::BLC)
        .Property("BRC", &B::BRC)
        .Property("TRC", &B::TRC)
        .Property("TLC", &B::TLC)
        .Property("Centre", &B::Centre)
        .Property("Center", &B::Center)
        .Property("IsInvalid", &B::IsInvalid)
        .Method("SetInvalid", &B::SetInvalid)
        .Method("Expand", &B::Expand)
        .Method("Intersects", [](const B& b, const B& o, bool touch, double tol) { return b.Intersects(o, touch, tol); });
}

void BindBoxes(lua_State* L) {
    lbClass<geBox2> b2(L, "Box2D");
    b2.Constructor<>().Constructor<const P2&, const P2&>().Constructor<const geBox2&>();
    BoxCommon(b2);
    // Merge is chosen by its arguments: two numbers, a point or another box. IsInside likewise
    // takes either a point with a tolerance or a box without one.
    b2.Method("Merge", [](geBox2& b, double x, double y) { b.Merge(x, y); })
        .Method("Merge", [](geBox2& b, const P2& p) { b.Merge(p); })
        .Method("Merge", [](geBox2& b, const geBox2& o) { b.Merge(o); })
        .Method("IsInside", [](const geBox2& b, const P2& p, double tol) { return b.IsInside(p, tol); })
        .Method("IsInside", [](const geBox2& b, const geBox2& o) { return b.IsInside(o); })
        .Method("IsInsideOrOn", &geBox2::IsInsideOrOn);

    lbClass<geBox3> b3(L, "Box3D");
    b3.Constructor<>().Constructor<const P3&, const P3&>().Constructor<const geBox3&>();
    BoxCommon(b3);
    // This adds a second Intersects beside the box-to-box one from BoxCommon. It takes a point, a
    // direction and two points to write into. Those last two are references, not pointers, so a
    // script has to pass Point3D values it already holds rather than nil.
    b3.Property("MinZ", [](const geBox3& b) { return b.MinZ; })
        .Property("MaxZ", [](const geBox3& b) { return b.MaxZ; })
        .Property("ZLength", &geBox3::ZLength)
        .Method("Merge", [](geBox3& b, double x, double y, double z) { b.Merge(x, y, z); })
        .Method("Merge", [](geBox3& b, const P3& p) { b.Merge(p); })
        .Method("Merge", [](geBox3& b, const geBox3& o) { b.Merge(o); })
        .Method("IsInside", [](const geBox3& b, const P3& p, double tol) { return b.IsInside(p, tol); })
        .Method("IsInside", [](const geBox3& b, const geBox3& o) { return b.IsInside(o); })
        .Method("IsInsideOrOn", &geBox3::IsInsideOrOn)
        .Method("Intersects", [](const geBox3& b, const P3& p, const V3& d, P3& in, P3& out) {
            // The result of ClipLine is reduced to yes or no; the clipped ends reach the script
            // only through the two points it passed.
            return b.ClipLine(p, d, in, out) != 0;
        });
}

// A script can construct just a default matrix; others come from the matrix functions in
// BindFunctions or from these operators. The right operand picks the __mul overload: matrix,
// Vector2D, Point2D or Point3D. In the Point3D form, z weighs the third column: with m[0] = (1, 0,
// 5) and x = 2, z = 1 gives x = 7, z = 0 leaves 2 and z = 2 gives 12. A plan point with z = 0 is
// thus not moved by that column.
void BindMatrix(lua_State* L) {
    using M = geMatrix3;
    lbClass<M>(L, "Matrix2D")
        .Constructor<>()
        .Operator("__add", [](const M& a, M b) { return a + b; })
        .Operator("__sub", [](const M& a, M b) { return a - b; })
        .Operator("__mul", [](const M& a, M b) { return a * b; })
        .Operator("__mul", [](const M& m, V2 v) { return m * v; })
        .Operator("__mul", [](const M& m, P2 p) { return m * p; })
        .Operator("__mul", [](const M& m, P3 p) {
            // Scripts get the full product with the point's own z, unlike the
            // plan-point form the program's drawings use.
            return P3{m[0].x * p.x + m[0].y * p.y + m[0].z * p.z, m[1].x * p.x + m[1].y * p.y + m[1].z * p.z,
                      m[2].x * p.x + m[2].y * p.y + m[2].z * p.z};
        });
}

// Names that appear twice are overloads chosen by their arguments. A lambda with explicit
// parameter types picks one C++ overload; a plain function address is enough where the name has a
// single one.
void BindFunctions(lua_State* L) {
    // The two forms differ in the number of arguments: a point and the factors, or the factors
    // alone.
    lbFunction(L, "ScalingMatrix2D", [](const P2& c, const V2& s) { return ScalingMatrix2D(c, s); });
    lbFunction(L, "ScalingMatrix2D", [](const V2& s) { return ScalingMatrix2D(s); });
    lbFunction(L, "RotationMatrix2D", &RotationMatrix2D);
    lbFunction(L, "TranslationMatrix2D", [](const V2& v) { return TranslationMatrix2D(v); });
    lbFunction(L, "IdentityMatrix2D", [] { return IdentityMatrix2D(); });
    lbFunction(L, "ParameterPoint", [](const P3& a, const P3& b, double t) { return ParameterPoint(a, b, t); });
    lbFunction(L, "MidPoint", [](const P3& a, const P3& b) { return MidPoint(a, b); });
    lbFunction(L, "DistBetweenPointsSq", [](const P3& a, const P3& b) { return DistBetweenPointsSq(a, b); });
    // The same three names as above for Point2D. Both points have to be of one kind, as no
    // overload mixes Point2D with Point3D.
    lbFunction(L, "ParameterPoint", [](const P2& a, const P2& b, double t) { return ParameterPoint(a, b, t); });
    lbFunction(L, "MidPoint", [](const P2& a, const P2& b) { return MidPoint(a, b); });
    lbFunction(L, "DistBetweenPointsSq", [](const P2& a, const P2& b) { return DistBetweenPointsSq(a, b); });
    lbFunction(L, "SideOfPointOnLine", [](const P2& p, const P2& a, const P2& b) { return SideOfPointOnLine(p, a, b); });
    lbFunction(L, "PointIsRightOfLine", [](const P2& p, const P2& a, const P2& b) { return PointIsRightOfLine(p, a, b); });
    lbFunction(L, "PointIsLeftOfLine", [](const P2& p, const P2& a, const P2& b) { return PointIsLeftOfLine(p, a, b); });
    // The fifth script argument stands where C++ takes the pointer for t and is swallowed by
    // lbIgnored. The parameter is collected in a local instead and returned after the vector, so a
    // script gets it whether or not it passed nil.
    lbFunction(L, "PointOntoLineVector", [](const P2& p, const P2& a, const P2& b, bool unbounded, lbIgnored) {
        // Starting from zero gives the second result a defined value even if the call does not
        // write it.
        double t = 0.0;
        const V2 v = PointOntoLineVector(p, a, b, unbounded, &t);
        return std::tuple<V2, double>(v, t);
    });
    lbFunction(L, "ClosestParameterOnLine",
               [](const P2& p, const P2& a, const P2& b) { return ClosestParameterOnLine(p, a, b); });
    lbFunction(L, "AngleCCWBetween", &AngleCCWBetween);
    lbFunction(L, "CrossProduct", [](const V3& u, const V3& v) { return CrossProduct(u, v); });
    lbFunction(L, "DotProduct", [](const V3& u, const V3& v) { return DotProduct(u, v); });
}

// Registers the classes first and the functions that take and return them last. A null state is
// refused with false before anything is registered.
bool InitGeometryModule(lua_State* L) {
    if (!L) return false;
    BindPoints(L);
    BindVectors(L);
    BindBoxes(L);
    BindMatrix(L);
    BindFunctions(L);
    return true;
}

// Constructed during static initialisation, this object hands the module name and its init
// function to luaScriptModule. Nothing else here refers to InitGeometryModule, and the file has no
// external names, so a linker taking it from a static library would have no reason of its own to
// pull it in.
const luaScriptModule geometryModule(u"luaGeometry", InitGeometryModule);

}  // namespace
