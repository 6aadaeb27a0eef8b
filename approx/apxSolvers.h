#pragma once
// Real roots of polynomials of degree two, three and four, in closed form.
//
// Used by the segment/ellipse crossing test (quadratic) and the distance from a
// point to an elliptic arc (quartic, whose resolvent is the cubic).
//
//     double roots[4];
//     int n = apx::SolveQuartic(a, b, c, d, e, roots);   // n in -1..4
//
// Each solver writes its roots to the front of `roots` and returns how many there
// are: 0..degree, or -1 when every x is a root (all coefficients zero). Double
// roots are reported once, except the cubic's double root, which follows its simple
// root. A leading coefficient within +-1e-50 falls through to the lower degree.
// Zero guards: 1e-50 on coefficients and quotients, 1e-100 on discriminants; a
// quadratic whose three coefficients are all tiny is first scaled up by powers of
// 128, so that the absolute guards still mean "zero" rather than "small".
// No input raises an error or loops forever: NaN or infinite coefficients give some
// count within -1..degree. Pure functions; any thread.

namespace apx {

int SolveQuadratic(double a, double b, double c, double roots[2]);
int SolveCubic(double a, double b, double c, double d, double roots[3]);
int SolveQuartic(double a, double b, double c, double d, double e, double roots[4]);

}  // namespace apx
