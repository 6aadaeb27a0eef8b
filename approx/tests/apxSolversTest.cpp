/*
 * Checks the real-root solvers for degrees two to four in three ways: against numpy on seeded
 * random polynomials, against worked cases with a fixed count and order, and on NaN, infinite and
 * tiny coefficients, where just the returned count is checked. The numpy test sends one polynomial
 * per line to a Python process and reads one line of roots back for each, so writing and reading
 * must walk the list in the same order.
 */
#include "apxSolvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tpTestSupport.h"

namespace unity_apxSolversTest {

namespace {

using apx::SolveCubic;
using apx::SolveQuadratic;
using apx::SolveQuartic;

// Solves by degree; coefficients highest first.
int Solve(const std::vector<double>& c, double* roots) {
    // The size picks the solver, not the true degree: {0, 2, -3} still goes to SolveQuadratic,
    // which has to cope with the zero lead. Any size other than 3 or 4 reads c[4], so it must be
    // 5.
    switch (c.size()) {
    case 3: return SolveQuadratic(c[0], c[1], c[2], roots);
    case 4: return SolveCubic(c[0], c[1], c[2], c[3], roots);
    default: return SolveQuartic(c[0], c[1], c[2], c[3], c[4], roots);
    }
}

// Multiplies out lead * prod(x - r) * prod(x^2 - 2 re x + |z|^2).
std::vector<double> Expand(double lead, const std::vector<double>& real, const std::vector<std::pair<double, double>>& pairs) {
    std::vector<double> p{lead};
    const auto mul = [&](const std::vector<double>& f) {
        // Factors of m and n coefficients give m + n - 1, e.g. {1, -2} times {1, -3} gives {1, -5,
        // 6}. The product needs its own vector because p is still being read.
        std::vector<double> out(p.size() + f.size() - 1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t j = 0; j < f.size(); ++j) out[i + j] += p[i] * f[j];
        p = out;
    };
    for (double r : real) mul({1.0, -r});
    for (auto [re, im] : pairs) mul({1.0, -2.0 * re, re * re + im * im});
    return p;
}

// The imaginary-part tolerance lets a real root that picked up rounding noise still count as real.
// The thread setting has to come before the numpy import to take effect.
constexpr const char* kRootsOracle = R"(
import os; os.environ["OPENBLAS_NUM_THREADS"] = "1"
import sys, numpy as np
for line in sys.stdin:
    c = [float(v) for v in line.split()]
    r = np.roots(c)
    real = sorted(float(z.real) for z in r if abs(z.imag) <= 1e-7 * max(1.0, abs(z)))
    print(len(real), *['%.17g' % v for v in real])
)";

TEST(ApxSolvers, RealRootsMatchNumpyOnRandomPolynomials) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::mt19937 rng(25);
    std::uniform_real_distribution<double> root(-5.0, 5.0), lead(0.5, 3.0), im(0.5, 3.0);
    std::vector<std::vector<double>> polys;
    for (int i = 0; i < 300; ++i) {
        // For i = 6, 7, 8 the degrees are 2, 3, 4 with one pair each, leaving 0, 1 and 2 real
        // roots.
        const int degree = 2 + i % 3;
        // Every third polynomial trades two real roots for a complex pair.
        const int pairs = (i / 3) % 3 == 2 ? 1 : 0;
        std::vector<double> real;
        while (static_cast<int>(real.size()) < degree - 2 * pairs) {
            const double r = root(rng);
            // Nearly equal roots are ill-conditioned and could miss the 1e-9 tolerance below, so a
            // draw within 0.5 of a kept root is redrawn.
            if (std::all_of(real.begin(), real.end(), [&](double o) { return std::fabs(o - r) > 0.5; }))
                real.push_back(r);
        }
        std::vector<std::pair<double, double>> cp;
        for (int k = 0; k < pairs; ++k) cp.emplace_back(root(rng), im(rng));
        polys.push_back(Expand((i % 2 ? -1.0 : 1.0) * lead(rng), real, cp));
    }
    std::ostringstream in;
    // 17 significant digits carry a double through text unchanged, so both sides solve the same
    // polynomial.
    in.precision(17);
    for (const auto& p : polys) {
        for (double c : p) in << c << ' ';
        in << '\n';
    }
    const auto result = tp::testing::RunPython(kRootsOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (const auto& p : polys) {
        SCOPED_TRACE(::testing::PrintToString(p));
        int expected = -1;
        ASSERT_TRUE(out >> expected);
        std::vector<double> want(static_cast<std::size_t>(expected));
        for (double& w : want) out >> w;
        double roots[4];
        const int n = Solve(p, roots);
        ASSERT_EQ(n, expected);
        std::vector<double> got(roots, roots + n);
        // The script prints its roots ascending, while the solvers have their own order.
        std::sort(got.begin(), got.end());
        for (int k = 0; k < n; ++k) EXPECT_NEAR(got[k], want[k], 1e-9 * std::max(1.0, std::fabs(want[k])));
    }
}

TEST(ApxSolvers, EdgeCasesGiveTheirCountsAndRootOrder) {
    struct Case {
        const char* name;
        std::vector<double> coeffs;
        int count;
        std::vector<double> roots;  // in the reported order
    };
    // A count of -1 means every x is a root. A double root is listed once: x^3 - 3x + 2 = (x +
    // 2)(x - 1)^2 gives -2, then 1. With a lead of 1e-60 the extra root near -1e60 is left out.
    const Case cases[] = {
        {"tiny quadratic rescaled, double root once", {1.0 / 256, 1.0 / 128, 1.0 / 256}, 1, {-1.0}},
        {"all zero: every x", {0, 0, 0}, -1, {}},
        {"constant: no root", {0, 0, 1}, 0, {}},
        {"linear", {0, 2, -3}, 1, {1.5}},
        {"negative discriminant", {1, 0, 1}, 0, {}},
        {"x^3 - 8", {1, 0, 0, -8}, 1, {2.0}},
        {"x^3 + 8", {1, 0, 0, 8}, 1, {-2.0}},
        {"x^3 - 3x + 2: simple then double", {1, 0, -3, 2}, 2, {-2.0, 1.0}},
        {"cubic with tiny lead is a quadratic", {1e-60, 1, -3, 2}, 2, {2.0, 1.0}},
        {"x^4 - 5x^2 + 4 biquadratic", {1, 0, -5, 0, 4}, 4, {2.0, -2.0, 1.0, -1.0}},
        {"quartic with tiny lead is a cubic", {1e-60, 1, 0, 0, -8}, 1, {2.0}},
        {"x^4 + 1: none", {1, 0, 0, 0, 1}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double roots[4];
        const int n = Solve(c.coeffs, roots);
        // Stops before the loop could index past c.roots; a count of -1 skips the loop.
        ASSERT_EQ(n, c.count);
        for (int k = 0; k < n; ++k) EXPECT_NEAR(roots[k], c.roots[k], 1e-12);
    }
}

TEST(ApxSolvers, NonFiniteCoefficientsEndWithACountInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double denorm = std::numeric_limits<double>::denorm_min();
    const double values[] = {nan, inf, -inf, 0.0, 1.0, denorm, 1e-300};
    for (double a : values)
        for (double b : values)
            for (double c : values) {
                double roots[4];
                const int n2 = SolveQuadratic(a, b, c, roots);
                EXPECT_TRUE(n2 >= -1 && n2 <= 2);
                const int n3 = SolveCubic(a, b, c, 1.0, roots);
                EXPECT_TRUE(n3 >= -1 && n3 <= 3);
                const int n4 = SolveQuartic(a, b, c, nan, 1.0, roots);
                EXPECT_TRUE(n4 >= -1 && n4 <= 4);
                // The lead stays 1 here, so the odd values reach the middle coefficients of a true
                // quartic.
                const int n5 = SolveQuartic(1.0, a, b, c, 1.0, roots);
                EXPECT_TRUE(n5 >= -1 && n5 <= 4);
            }
}

}  // namespace

}  // namespace unity_apxSolversTest
