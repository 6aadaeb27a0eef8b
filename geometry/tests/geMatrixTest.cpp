// 2-D transforms, the 4 x 4 view matrix and matrix inversion.
#include <gtest/gtest.h>

#include "utRecordingShell.h"

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "geMatrix.h"
#include "tpTestSupport.h"
#include "geTestPrinters.h"

namespace unity_geMatrixTest {

namespace {

void ExpectNear(const gePoint2& a, const gePoint2& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(geMatrixTest, RotationTurnsCounterClockwiseAboutItsCentre) {
    const gePoint2 c(3, -2);
    const geMatrix3 r = RotationMatrix2D(c, 90);
    ExpectNear(r * (c + geVector2(1, 0)), c + geVector2(0, 1));
    ExpectNear(r * (c + geVector2(0, 1)), c + geVector2(-1, 0));
    ExpectNear(r * c, c);
    ExpectNear(RotationMatrix2D(c, -30) * (RotationMatrix2D(c, 30) * gePoint2(7, 11)), gePoint2(7, 11));
    EXPECT_TRUE(RotationMatrix2D(c, 360).IsIdentity(1e-12));
}

TEST(geMatrixTest, ScalingAboutACentreKeepsTheCentre) {
    const gePoint2 c(4, 5);
    const geMatrix3 s = ScalingMatrix2D(c, geVector2(2, -3));
    EXPECT_EQ(s * c, c);
    EXPECT_EQ(s * gePoint2(5, 6), gePoint2(6, 2));
    EXPECT_EQ(ScalingMatrix2D(geVector2(2, -3)) * gePoint2(5, 6), gePoint2(10, -18));
}

TEST(geMatrixTest, ProductAppliesTheRightHandMatrixFirst) {
    const geMatrix3 t = TranslationMatrix2D(geVector2(10, 0));
    const geMatrix3 r = RotationMatrix2D(gePoint2(0, 0), 90);
    const gePoint2 p(1, 0);
    ExpectNear((t * r) * p, gePoint2(10, 1));  // rotate, then move
    ExpectNear((r * t) * p, gePoint2(0, 11));  // move, then rotate
    ExpectNear((t * r) * p, t * (r * p));

    const geMatrix3 s = ScalingMatrix2D(geVector2(2, 3));
    EXPECT_EQ(t + s - s, t);
    EXPECT_EQ(t + s, geMatrix3({3, 0, 10}, {0, 4, 0}, {0, 0, 2}));
}

TEST(geMatrixTest, ApplyingToPointsAndVectors) {
    geMatrix3 m({2, 0, 1}, {0, 3, 2}, {0, 0, 1});
    // A point in space: its own z is ignored, the result's z comes from row 2.
    EXPECT_EQ(m * gePoint3(1, 1, 99), gePoint3(3, 5, 1));
    // A vector is taken as the point (x, y, 1): the translation moves it.
    EXPECT_EQ(m * geVector2(1, 1), geVector2(3, 5));
    // A projective third row divides the vector, not the plan point.
    m[2] = gePoint3(0, 1, 1);
    EXPECT_EQ(m * geVector2(1, 1), geVector2(1.5, 2.5));
    EXPECT_EQ(m * gePoint2(1, 1), gePoint2(3, 5));
    EXPECT_EQ(m * gePoint3(1, 1, 0), gePoint3(3, 5, 2));
}

TEST(geMatrixTest, IsIdentityToleranceIsInclusive) {
    geMatrix3 m = IdentityMatrix2D();
    EXPECT_TRUE(m.IsIdentity(0));
    m[0][1] = 0.25;
    EXPECT_FALSE(m.IsIdentity(0.2));
    EXPECT_TRUE(m.IsIdentity(0.25));
    m[0][1] = 0;
    m[2][2] = 0.75;
    EXPECT_TRUE(m.IsIdentity(0.25));
    EXPECT_FALSE(m.IsIdentity(0.125));
    EXPECT_FALSE(geMatrix3().IsIdentity(1));
}

// ---- inversion -------------------------------------------------------------------

// Random matrices whose entries and determinant are of order one, drawn
// without any diagonal dominance so that the elimination has to swap rows.
template <class M, int N>
M RandomWellConditioned(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (;;) {
        M m;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) m[i][j] = u(rng);
        // Determinant by cofactors, enough to turn away the near-singular draws.
        auto det3 = [&](int r0, int r1, int r2, int c0, int c1, int c2) {
            return m[r0][c0] * (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) -
                   m[r0][c1] * (m[r1][c0] * m[r2][c2] - m[r1][c2] * m[r2][c0]) +
                   m[r0][c2] * (m[r1][c0] * m[r2][c1] - m[r1][c1] * m[r2][c0]);
        };
        double det;
        if constexpr (N == 3) {
            det = det3(0, 1, 2, 0, 1, 2);
        } else {
            det = m[0][0] * det3(1, 2, 3, 1, 2, 3) - m[0][1] * det3(1, 2, 3, 0, 2, 3) +
                  m[0][2] * det3(1, 2, 3, 0, 1, 3) - m[0][3] * det3(1, 2, 3, 0, 1, 2);
        }
        if (std::fabs(det) > 0.5) return m;
    }
}

template <class M, int N>
void ExpectProductIsIdentity(const M& a, const M& b, double tol) {
    const M p = a * b;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, tol) << i << "," << j;
}

TEST(geMatrixTest, InverseOfRandomMatrices) {
    std::mt19937 rng(2024);
    for (int n = 0; n < 200; ++n) {
        const geMatrix3 a = RandomWellConditioned<geMatrix3, 3>(rng);
        geMatrix3 inv;
        ASSERT_TRUE(a.Inverse(inv));
        ExpectProductIsIdentity<geMatrix3, 3>(a, inv, 1e-11);
        ExpectProductIsIdentity<geMatrix3, 3>(inv, a, 1e-11);

        const geMatrix4 b = RandomWellConditioned<geMatrix4, 4>(rng);
        geMatrix4 inv4;
        ASSERT_TRUE(b.Inverse(inv4));
        ExpectProductIsIdentity<geMatrix4, 4>(b, inv4, 1e-11);
        ExpectProductIsIdentity<geMatrix4, 4>(inv4, b, 1e-11);
    }
}

TEST(geMatrixTest, InverseAgreesWithNumpy) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::mt19937 rng(7);
    std::vector<geMatrix4> mats;
    std::ostringstream in;
    in.precision(17);
    for (int n = 0; n < 20; ++n) {
        mats.push_back(RandomWellConditioned<geMatrix4, 4>(rng));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) in << mats.back()[i][j] << ' ';
        in << '\n';
    }
    const auto r = tp::testing::RunPython(
        "import sys, numpy as np\n"
        "for line in sys.stdin:\n"
        "    m = np.array([float(v) for v in line.split()]).reshape(4, 4)\n"
        "    print(' '.join(repr(float(v)) for v in np.linalg.inv(m).flatten()))\n",
        in.str());
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream out(r.out);
    for (const geMatrix4& m : mats) {
        geMatrix4 inv;
        ASSERT_TRUE(m.Inverse(inv));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double expected = 0;
                ASSERT_TRUE(out >> expected);
                EXPECT_NEAR(inv[i][j], expected, 1e-11 * (1 + std::fabs(expected)));
            }
    }
}

TEST(geMatrixTest, InverseNeedingRowSwaps) {
    // A permutation has a zero in every leading position until rows are swapped;
    // its inverse is its transpose, exactly.
    const geMatrix3 p({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    geMatrix3 inv;
    ASSERT_TRUE(p.Inverse(inv));
    EXPECT_EQ(inv, geMatrix3({0, 0, 1}, {1, 0, 0}, {0, 1, 0}));

    // A transform's inverse undoes it; result may be the matrix itself.
    geMatrix3 m = RotationMatrix2D(gePoint2(1, 2), 33) * ScalingMatrix2D(geVector2(2, 0.5));
    const gePoint2 q(-4, 9);
    const gePoint2 moved = m * q;
    ASSERT_TRUE(m.Inverse(m));
    ExpectNear(m * moved, q);
}

TEST(geMatrixTest, SingularMatricesLeaveTheResultUntouched) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    const geMatrix3 sentinel({7, 7, 7}, {7, 7, 7}, {7, 7, 7});
    const geMatrix3 singular[] = {
        {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}},  // zero row
        {{0, 2, 3}, {0, 1, 4}, {0, 5, 6}},  // zero column
        {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}},  // dependent rows
        {},                                  // all DBL_MAX: rows equal, eliminated to zero
    };
    for (const geMatrix3& m : singular) {
        geMatrix3 result = sentinel;
        EXPECT_FALSE(m.Inverse(result));
        EXPECT_EQ(result, sentinel);
    }

    geMatrix4 m4 = geMatrix4::Identity();
    m4[2] = geVector4(0, 0, 0, 0);
    geMatrix4 result4 = geMatrix4::Identity();
    EXPECT_FALSE(m4.Inverse(result4));
    EXPECT_EQ(result4, geMatrix4::Identity());

    // Every failure is reported to the user, with the program's own caption.
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 5u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.text, "Geometry Error");
        EXPECT_EQ(m.caption, "Tapercut Pro");
    }
}

// ---- the view matrix ---------------------------------------------------------------

TEST(geMatrix4Test, SixteenValuesInColumnOrRowOrder) {
    double v[16];
    float f[16];
    for (int k = 0; k < 16; ++k) v[k] = f[k] = static_cast<float>(k);

    // Column order (OpenGL): element (i, j) is value 4j + i.
    const geMatrix4 gl(v, true);
    const geMatrix4 rows(v, false);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(gl[i][j], 4 * j + i);
            EXPECT_EQ(rows[i][j], 4 * i + j);
        }
    EXPECT_EQ(geMatrix4(f, true), gl);
    EXPECT_EQ(geMatrix4(f, false), rows);

    double back[16];
    gl.TransposeInto(back);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(back[k], v[k]);

    // A translation lands in the last column, which OpenGL keeps in values 12-14.
    geMatrix4::Translation(geVector3(5, 6, 7)).TransposeInto(back);
    EXPECT_EQ(back[12], 5.0);
    EXPECT_EQ(back[13], 6.0);
    EXPECT_EQ(back[14], 7.0);
    EXPECT_EQ(back[15], 1.0);
}

TEST(geMatrix4Test, TransformAndProjectPoints) {
    const geMatrix4 m = geMatrix4::Translation(geVector3(1, 2, 3)) * geMatrix4::Scaling(geVector3(2, 2, 2));
    EXPECT_EQ(m.TransformPoint(gePoint3(1, 1, 1)), gePoint3(3, 4, 5));
    EXPECT_EQ(m * geVector4(gePoint3(1, 1, 1)), geVector4(3, 4, 5, 1));

    // A perspective row: w = z. Transform keeps the raw values, Project divides.
    geMatrix4 p = geMatrix4::Identity();
    p[3] = geVector4(0, 0, 1, 0);
    EXPECT_EQ(p.TransformPoint(gePoint3(2, 4, 2)), gePoint3(2, 4, 2));
    EXPECT_EQ(p.ProjectPoint(gePoint3(2, 4, 2)), gePoint3(1, 2, 1));

    geMatrix4 inv;
    ASSERT_TRUE(m.Inverse(inv));
    EXPECT_EQ(inv.TransformPoint(gePoint3(3, 4, 5)), gePoint3(1, 1, 1));
}

TEST(geMatrix4Test, Vector4Operations) {
    geVector4 a(2, 4, 6, 8), b(1, 1, 1, 1);
    a -= b;
    EXPECT_EQ(a, geVector4(1, 3, 5, 7));
    EXPECT_EQ(a / 0.5, geVector4(2, 6, 10, 14));
    EXPECT_EQ(2.0 * a, geVector4(2, 6, 10, 14));
    swap(a, b);
    EXPECT_EQ(a, geVector4(1, 1, 1, 1));
    EXPECT_EQ(b[3], 7.0);
}

}  // namespace

}  // namespace unity_geMatrixTest
