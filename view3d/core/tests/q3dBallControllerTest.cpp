// The trackball against scipy's Rotation: compositions of angle-axis turns, the
// matrix the view loads, and drags replayed in the oracle from the lifted points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "q3dBallController.h"
#include "q3dCamera.h"
#include "tpTestSupport.h"

namespace unity_q3dBallControllerTest {

// Reads lines "rx ry rz angle" (one rotation vector each, the angle in radians)
// composed left to right, and prints the quaternion w x y z and the nine matrix
// entries row by row.
constexpr const char* kComposeOracle = R"(
import sys
from scipy.spatial.transform import Rotation as R
import numpy as np
for line in sys.stdin:
    steps = [float(v) for v in line.split()]
    r = R.identity()
    for i in range(0, len(steps), 4):
        axis = np.array(steps[i:i+3]); axis = axis / np.linalg.norm(axis)
        r = r * R.from_rotvec(axis * steps[i+3])
    x, y, z, w = r.as_quat()
    m = r.as_matrix()
    print(w, x, y, z, *m.flatten())
)";

struct Turn {
    bcVector axis;
    float angle;
};

// Our composition of the turns, and the oracle's quaternion (up to sign) and matrix.
void ExpectMatchesOracle(const std::vector<std::vector<Turn>>& cases, float tolerance) {
    std::ostringstream input;
    input.precision(9);
    for (const auto& turns : cases) {
        for (const Turn& t : turns) input << t.axis.x << ' ' << t.axis.y << ' ' << t.axis.z << ' ' << t.angle << ' ';
        input << '\n';
    }
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(kComposeOracle, input.str());
    ASSERT_EQ(oracle.exitCode, 0);
    std::istringstream out(oracle.out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        bcUnitQuaternion q = bcUnitQuaternion::FromAngleAxis(cases[i][0].angle, cases[i][0].axis);
        for (std::size_t k = 1; k < cases[i].size(); ++k)
            q.Multiply(bcUnitQuaternion::FromAngleAxis(cases[i][k].angle, cases[i][k].axis));
        double e[13];
        for (double& v : e) ASSERT_TRUE(out >> v);
        const double sign = (e[0] * q.w + e[1] * q.x + e[2] * q.y + e[3] * q.z) < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(q.w, sign * e[0], tolerance);
        EXPECT_NEAR(q.x, sign * e[1], tolerance);
        EXPECT_NEAR(q.y, sign * e[2], tolerance);
        EXPECT_NEAR(q.z, sign * e[3], tolerance);
        // m0..m2 is the matrix's first row (the graphics library then reads it as
        // the first column, loading the transpose).
        const std::array<float, 16> m = q.GetRotationMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r * 4 + c], e[4 + r * 3 + c], tolerance) << r << ',' << c;
        const std::array<float, 16> general = bcQuaternion(q.w * 3, q.x * 3, q.y * 3, q.z * 3).GetRotationMatrix();
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(general[k], m[k], tolerance);
    }
}

TEST(q3dBallController, StandardViewsAndRandomCompositionsMatchScipy) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    const bcVector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    std::vector<std::vector<Turn>> cases = {
        {{x, 1.5707964f}},
        {{x, 1.5707964f}, {y, -1.5707964f}},
        {{z, -0.2617994f}, {x, 0.5934119f}, {y, -0.1745329f}},
    };
    // The standard views come from the same compositions.
    const q3dStandardView views[] = {q3dStandardView::Front, q3dStandardView::Side, q3dStandardView::Iso};
    for (int i = 0; i < 3; ++i) {
        const bcUnitQuaternion a = q3dStandardViewOrientation(views[i]);
        bcUnitQuaternion b = bcUnitQuaternion::FromAngleAxis(cases[i][0].angle, cases[i][0].axis);
        for (std::size_t k = 1; k < cases[i].size(); ++k)
            b.Multiply(bcUnitQuaternion::FromAngleAxis(cases[i][k].angle, cases[i][k].axis));
        EXPECT_FLOAT_EQ(a.w, b.w);
        EXPECT_FLOAT_EQ(a.x, b.x);
    }
    std::mt19937 rng(66);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 40; ++i) {
        std::vector<Turn> turns;
        for (int k = 0; k < 1 + i % 4; ++k) turns.push_back({{u(rng), u(rng), u(rng) + 0.01f}, 3.0f * u(rng)});
        cases.push_back(turns);
    }
    ExpectMatchesOracle(cases, 2e-6f);
}

TEST(q3dBallController, RandomDragsFollowTheLiftedPointsAsScipyComposesThem) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    // Each drag step turns by 2 asin(|p - q| / 2r) about q x p; the oracle composes
    // the same steps and must land on the controller's orientation.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> px(0, 639), py(0, 479);
    for (const bool arcball : {false, true}) {
        SCOPED_TRACE(arcball ? "arcball" : "hyperbolic sheet");
        CBallController ball(0.8f, bcUnitQuaternion());
        ball.SetWindowSize(0, 0, 640, 480);
        ball.SetArcball(arcball);
        const auto nx = [](int x) { return (2.0f * x - 640.0f) / 640.0f; };
        const auto ny = [](int y) { return (480.0f - 2.0f * y) / 480.0f; };
        std::vector<Turn> turns;
        int x = px(rng), y = py(rng);
        ball.MouseDown(x, y);
        for (int step = 0; step < 12; ++step) {
            const int x2 = px(rng), y2 = py(rng);
            const bcVector p = ball.ProjectOnBall(nx(x), ny(y)), q = ball.ProjectOnBall(nx(x2), ny(y2));
            const bcUnitQuaternion turn = ball.RotationBetween(p, q);
            const float half = std::acos(std::clamp(turn.w, -1.0f, 1.0f));
            if (std::sin(half) > 1e-6f) turns.push_back({{turn.x, turn.y, turn.z}, 2.0f * half});
            ball.MouseMove(x2, y2);
            x = x2;
            y = y2;
        }
        ball.MouseUp();
        // The oracle's product of the turns is compared with the one the ball holds.
        bcUnitQuaternion product = bcUnitQuaternion::FromAngleAxis(turns[0].angle, turns[0].axis);
        for (std::size_t k = 1; k < turns.size(); ++k)
            product.Multiply(bcUnitQuaternion::FromAngleAxis(turns[k].angle, turns[k].axis));
        const bcUnitQuaternion& held = ball.GetOrientation();
        const float dot = held.w * product.w + held.x * product.x + held.y * product.y + held.z * product.z;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
        ExpectMatchesOracle({turns}, 2e-5f);
        // The stored matrix and the body axes follow at the end of the drag.
        const std::array<float, 16> m = ball.GetRotationMatrix();
        EXPECT_EQ(ball.StoredMatrix(), m);
        EXPECT_FLOAT_EQ(ball.BodyAxis(1).x, m[4]);
    }
}

TEST(q3dBallController, EdgeCasesOfTheDrag) {
    CBallController ball(0.8f, bcUnitQuaternion());
    ball.SetWindowSize(0, 0, 400, 300);
    // Coinciding points: no turn (zero angle about X).
    ball.MouseDown(123, 45);
    ball.MouseMove(123, 45);
    EXPECT_FLOAT_EQ(ball.GetOrientation().w, 1.0f);
    const bcUnitQuaternion still = ball.RotationBetween(ball.ProjectOnBall(0.3f, 0.2f), ball.ProjectOnBall(0.3f, 0.2f));
    EXPECT_FLOAT_EQ(still.w, 1.0f);
    EXPECT_FLOAT_EQ(still.x, 0.0f);
    // Far outside the ball the sheet is still finite: r^2 / 2d.
    const bcVector far = ball.ProjectOnBall(1000.0f, 0.0f);
    EXPECT_FLOAT_EQ(far.z, 0.64f / 2000.0f);
    // Moving without the button turns nothing.
    ball.MouseUp();
    ball.MouseMove(10, 10);
    EXPECT_FLOAT_EQ(ball.GetOrientation().w, 1.0f);
    // The radius is limited to 0.1 .. 1.
    EXPECT_FLOAT_EQ(CBallController(0.01f, bcUnitQuaternion()).Radius(), 0.1f);
    EXPECT_FLOAT_EQ(CBallController(5.0f, bcUnitQuaternion()).Radius(), 1.0f);
    // SetOrientation with the identity gives the identity matrix and resets a drag.
    ball.MouseDown(0, 0);
    ball.MouseMove(200, 100);
    ball.SetOrientation(bcUnitQuaternion());
    EXPECT_FALSE(ball.IsDragging());
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(ball.GetRotationMatrix(), identity);
    EXPECT_EQ(ball.StoredMatrix(), identity);
    // The zero quaternion's general matrix scales by 0.
    EXPECT_EQ(bcQuaternion(0, 0, 0, 0).GetRotationMatrix(), identity);
}

}  // namespace unity_q3dBallControllerTest
