#include "apxSolvers.h"

#include <cmath>

namespace apx {
namespace {

// Coefficients and intermediate quotients within this are zero.
constexpr double kZero = 1e-50;
// Discriminants within this are zero.
constexpr double kZeroDisc = 1e-100;
// A quadratic whose coefficients are all at most this is scaled up by 128.
constexpr double kRescaleLimit = 1.0 / 128.0;
// 128^160 exceeds the whole double range, so the rescaling stops by then even if
// the comparisons misbehave.
constexpr int kMaxRescale = 160;
constexpr double kTwoThirdsPi = 2.0943951023931953;

bool IsZero(double v) { return std::fabs(v) <= kZero; }
bool IsZeroDisc(double v) { return std::fabs(v) <= kZeroDisc; }

double Sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// The quadratic after rescaling: the cancellation-free formula.
int QuadraticCore(double a, double b, double c, double roots[2]) {
    if (!IsZero(a)) {
        const double disc = b * b - 4.0 * a * c;
        if (!(disc > 0.0)) {
            if (!IsZeroDisc(disc)) return 0;
            roots[0] = -b / (2.0 * a);
            return 1;
        }
        const double sq = std::sqrt(disc);
        const double q = b > 0.0 ? -(b + sq) / 2.0 : -(b - sq) / 2.0;
        if (IsZero(q)) {
            roots[0] = q / a;
            return 1;
        }
        roots[0] = q / a;
        roots[1] = c / q;
        return 2;
    }
    if (IsZero(b)) return IsZero(c) ? -1 : 0;
    roots[0] = -c / b;
    return 1;
}

}  // namespace

int SolveQuadratic(double a, double b, double c, double roots[2]) {
    for (int i = 0; i < kMaxRescale; ++i) {
        const bool small = std::fabs(a) <= kRescaleLimit && std::fabs(b) <= kRescaleLimit &&
                           std::fabs(c) <= kRescaleLimit;
        if (!small || (a == 0.0 && b == 0.0 && c == 0.0)) break;
        a *= 128.0;
        b *= 128.0;
        c *= 128.0;
    }
    return QuadraticCore(a, b, c, roots);
}

int SolveCubic(double a, double b, double c, double d, double roots[3]) {
    if (a != 1.0) {  // exact: a monic cubic needs no division
        if (IsZero(a)) return SolveQuadratic(b, c, d, roots);
        b /= a;
        c /= a;
        d /= a;
    }
    // x = y - o gives y^3 - 3r*y + q = 0.
    const double o = b / 3.0;
    const double r = o * o - c / 3.0;
    const double q = d + o * (2.0 * o * o - c);
    if (IsZero(r)) {
        roots[0] = -std::cbrt(q) - o;
        return 1;
    }
    const double m = q / 2.0;
    const double disc = m * m - r * r * r;
    if (disc < 0.0) {
        // Three real roots: Viete's trigonometric form (r > 0 here).
        const double s = std::sqrt(r);
        double arg = m / (s * r);
        arg = arg > 1.0 ? 1.0 : (arg < -1.0 ? -1.0 : arg);
        const double phi = std::acos(arg);
        roots[0] = -2.0 * s * std::cos(phi / 3.0) - o;
        roots[1] = -2.0 * s * std::cos(phi / 3.0 + kTwoThirdsPi) - o;
        roots[2] = -2.0 * s * std::cos(phi / 3.0 - kTwoThirdsPi) - o;
        return 3;
    }
    const double t = -Sign(m) * std::cbrt(std::sqrt(disc) + std::fabs(m));
    if (IsZero(t)) {
        roots[0] = -o;
        return 1;
    }
    const double y = t + r / t;
    roots[0] = y - o;
    if (IsZero(t - r / t)) {
        roots[1] = -y / 2.0 - o;
        return 2;
    }
    return 1;
}

int SolveQuartic(double a, double b, double c, double d, double e, double roots[4]) {
    if (a != 1.0) {  // exact: a monic quartic needs no division
        if (IsZero(a)) {
            if (!IsZero(b)) return SolveCubic(1.0, c / b, d / b, e / b, roots);
            return SolveQuadratic(c, d, e, roots);
        }
        b /= a;
        c /= a;
        d /= a;
        e /= a;
    }
    // x = y - v gives y^4 + p*y^2 + q*y + r = 0.
    const double v = b / 4.0;
    const double p = c - 6.0 * v * v;
    const double q = d + v * (8.0 * v * v - 2.0 * c);
    const double r = e + v * (v * (c - 3.0 * v * v) - d);

    int n = 0;
    if (IsZero(q)) {
        // Biquadratic in z = y^2.
        const double disc = p * p - 4.0 * r;
        double z[2] = {0.0, 0.0};
        int nz = 0;
        if (IsZeroDisc(disc)) {
            z[nz++] = -p / 2.0;
        } else if (disc > 0.0) {
            const double sq = std::sqrt(disc);
            const double z1 = p > 0.0 ? -(p + sq) / 2.0 : -(p - sq) / 2.0;
            z[nz++] = z1;
            if (!IsZero(z1)) {
                double z2 = r / z1;
                if (!(z2 < -kZeroDisc)) {
                    if (IsZeroDisc(z2)) z2 = 0.0;
                    z[nz++] = z2;
                }
            }
        } else {
            return 0;  // negative discriminant (or NaN)
        }
        if (z[0] < -kZeroDisc) {
            z[0] = z[1];
            --nz;
        } else if (IsZeroDisc(z[0])) {
            z[0] = 0.0;
        }
        if (nz == 2 && std::fabs(z[0] - z[1]) <= kZeroDisc) {
            z[0] = z[0] == 0.0 ? 0.0 : (z[0] + z[1]) / 2.0;
            nz = 1;
        }
        for (int i = 0; i < nz; ++i) {
            if (z[i] > 0.0) {
                const double s = std::sqrt(z[i]);
                roots[n++] = s - v;
                roots[n++] = -s - v;
            } else if (z[i] == 0.0) {
                roots[n++] = -v;
            }
        }
        return n;
    }

    // Ferrari: (y^2 + z)^2 = (J*y - H)^2 with z a root of the resolvent cubic.
    double cubic[3];
    if (SolveCubic(1.0, -p / 2.0, -r, p * r / 2.0 - q * q / 8.0, cubic) < 1) return 0;
    const double z = cubic[0];
    double g = z * z - r;
    double j = 2.0 * z - p;
    if (g < -kZeroDisc || j < -kZeroDisc) return 0;
    const double h = g > kZeroDisc ? std::sqrt(g) : 0.0;
    double jj = j > kZeroDisc ? std::sqrt(j) : 0.0;
    if (q < 0.0) jj = -jj;
    double part[2];
    const int n1 = QuadraticCore(1.0, jj, z - h, part);
    for (int i = 0; i < n1 && i < 2; ++i) roots[n++] = part[i] - v;
    const int n2 = QuadraticCore(1.0, -jj, z + h, part);
    for (int i = 0; i < n2 && i < 2; ++i) roots[n++] = part[i] - v;
    return n;
}

}  // namespace apx
