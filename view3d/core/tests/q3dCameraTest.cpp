// The camera against libGLU: gluProject and gluUnProject read the matrices the
// camera computes (no graphics context needed), on random boxes, orientations,
// windows, pans and zooms in both projections; then the fits' own numbers.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <random>

#include "q3dCamera.h"

namespace unity_q3dCameraTest {

// A snapshot of the camera's matrices and viewport in the types libGLU takes. It does not follow
// later changes, so a new one has to be built after each fit, pan or zoom.
struct Glu {
    GLdouble mv[16], proj[16];
    GLint vp[4];
    explicit Glu(const q3dCamera& c) {
        // The entries are copied in the camera's own order. libGLU reads them column by column, so
        // a camera that stored rows first would fail the comparisons.
        for (int i = 0; i < 16; ++i) mv[i] = c.ModelView()[i], proj[i] = c.Projection()[i];
        for (int i = 0; i < 4; ++i) vp[i] = c.Viewport()[i];
    }
    gePoint3 Project(const gePoint3& p) const {
        gePoint3 w;
        // An EXPECT is used because gtest's fatal ASSERT macros cannot return from a function that
        // yields a value. The window y that comes back counts from the bottom.
        EXPECT_EQ(gluProject(p.x, p.y, p.z, mv, proj, vp, &w.x, &w.y, &w.z), GL_TRUE);
        return w;
    }
    gePoint3 UnProject(double x, double y, double z) const {
        gePoint3 p;
        EXPECT_EQ(gluUnProject(x, y, z, mv, proj, vp, &p.x, &p.y, &p.z), GL_TRUE);
        return p;
    }
};

bcUnitQuaternion RandomOrientation(std::mt19937& rng) {
    std::normal_distribution<float> n;
    // Four independent normal draws favour no direction in four dimensions, so scaled to unit
    // length they spread evenly over all rotations.
    return bcUnitQuaternion(bcQuaternion(n(rng), n(rng), n(rng), n(rng)));
}

// Every way the camera maps a point agrees with libGLU on the loaded matrices.
void ExpectAgreesWithGlu(const q3dCamera& camera, const geBox3& box, std::mt19937& rng) {
    const Glu glu(camera);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 20; ++i) {
        const gePoint3 p(box.MinX + u(rng) * (box.MaxX - box.MinX), box.MinY + u(rng) * (box.MaxY - box.MinY),
                         box.MinZ + u(rng) * (box.MaxZ - box.MinZ));
        const gePoint3 g = glu.Project(p);
        gePoint3 ours;
        // WorldToWindow is compared with libGLU directly, so its y counts from the bottom as well;
        // only ProjectToWindow below flips it.
        ASSERT_TRUE(q3dMatrix::TransformPoint(camera.WorldToWindow(), p, ours));
        EXPECT_NEAR(ours.x, g.x, 1e-6);
        EXPECT_NEAR(ours.y, g.y, 1e-6);
        int px = 0, py = 0;
        ASSERT_TRUE(camera.ProjectToWindow(p, px, py));
        EXPECT_EQ(px, std::lround(g.x));
        // The flip to rows counted from the top: at height 600, g.y = 599.2 rounds to 599 and
        // gives row 0.
        EXPECT_EQ(py, camera.Height() - std::lround(g.y) - 1);

        // Unprojection of a pixel (y from the top).
        const double wx = u(rng) * camera.Width(), wy = u(rng) * camera.Height(), z = box.MinZ + u(rng) * 3.0;
        // The height z matters only to the orthographic branch; the perspective one expects the
        // near-plane point whatever z is.
        gePoint3 back;
        ASSERT_TRUE(camera.UnprojectWindowPoint(wx, wy, z, back));
        if (camera.IsOrthographic()) {
            // On the plane at height z, under that pixel.
            EXPECT_NEAR(back.z, z, 1e-9);
            const gePoint3 again = glu.Project(back);
            EXPECT_NEAR(again.x, wx, 1e-6);
            EXPECT_NEAR(again.y, camera.Height() - wy, 1e-6);
        } else {
            // Window depth 0 is the near plane. The y flip has no extra -1 here because wy is a
            // continuous position, not a pixel row.
            const gePoint3 nearPoint = glu.UnProject(wx, camera.Height() - wy, 0.0);
            // The tolerance grows with the coordinates, as the rounding error does; the leading 1
            // keeps it above zero near the origin.
            const double scale = 1.0 + std::fabs(nearPoint.x) + std::fabs(nearPoint.y) + std::fabs(nearPoint.z);
            EXPECT_NEAR(back.x, nearPoint.x, 1e-9 * scale);
            EXPECT_NEAR(back.y, nearPoint.y, 1e-9 * scale);
            EXPECT_NEAR(back.z, nearPoint.z, 1e-9 * scale);
            // Every pixel's ray comes from the eye: the eye lies on the line
            // through the pixel's near and far points.
            const gePoint3 farPoint = glu.UnProject(wx, camera.Height() - wy, 1.0);
            const gePoint3 eye = camera.EyeToWorld({0, 0, 0});
            const geVector3 ray = farPoint - nearPoint, toEye = eye - nearPoint;
            // The length of the cross product divided by the ray's length is the distance from the
            // eye to the line.
            const double off = ray.Cross(toEye).Length() / ray.Length();
            EXPECT_LT(off, 1e-6 * (scale + toEye.Length())) << "eye off the pixel's ray";
        }
    }
    // The view direction runs from the viewer into the scene along the window's
    // axis: it keeps the window centre's pixel and goes deeper.
    const gePoint3 c = camera.RotationCentre();
    const geVector3& d = camera.ViewDirection();
    const gePoint3 a = glu.Project(c), b = glu.Project(gePoint3(c.x + d.x, c.y + d.y, c.z + d.z));
    // In perspective a line along the view direction keeps its pixel only if it passes through the
    // eye, which a panned centre need not do, so there only the depth is compared.
    if (camera.IsOrthographic()) {
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
    }
    EXPECT_GT(b.z, a.z);
}

TEST(q3dCamera, ProjectionsAgreeWithGluOnRandomBoxesOrientationsPansAndZooms) {
    std::mt19937 rng(66);
    std::uniform_real_distribution<double> coord(-500.0, 500.0), size(0.5, 400.0), pan(-0.3, 0.3);
    std::uniform_int_distribution<int> pixels(50, 1600);
    // Odd and even runs alternate the projection, and i % 3 - 1 cycles the zoom step through -1, 0
    // and 1, so six runs in a row meet each pairing once. The fixed seed makes a failure
    // repeatable.
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        q3dCamera camera;
        camera.SetOrthographic(i % 2 == 0);
        ASSERT_TRUE(camera.SetWindowSize(pixels(rng), pixels(rng)));
        const gePoint3 lo(coord(rng), coord(rng), coord(rng) / 10);
        // The box is made ten times flatter in z than in plan, both in its position and in its
        // size range.
        const geBox3 box(lo, gePoint3(lo.x + size(rng), lo.y + size(rng), lo.z + size(rng) / 10));
        camera.Trackball().SetOrientation(RandomOrientation(rng));
        ASSERT_TRUE(camera.ZoomToExtents(box));
        ExpectAgreesWithGlu(camera, box, rng);
        // A second fit narrows an orthographic window through the screen basis.
        ASSERT_TRUE(camera.FitProjectionToBox(box));
        ExpectAgreesWithGlu(camera, box, rng);
        // The fitted box lies in the window.
        q3dWindowRect r;
        ASSERT_TRUE(camera.GetWindowBoundsOfBox(box, r, false));
        // One pixel of slack allows for rounding to whole pixels. In perspective only the call's
        // success is checked here; a later test checks the edges in that projection.
        if (camera.IsOrthographic()) {
            EXPECT_GE(r.left, -1);
            EXPECT_LE(r.right, camera.Width() + 1);
            EXPECT_GE(r.top, -1);
            EXPECT_LE(r.bottom, camera.Height() + 1);
        }
        camera.SetPan(pan(rng), pan(rng));
        ASSERT_TRUE(camera.ZoomBy(i % 3 - 1, 0.2));
        // Loads the new pan and zoom into the model view before libGLU reads it.
        camera.ApplyModelView();
        ExpectAgreesWithGlu(camera, box, rng);
    }
}

TEST(q3dCamera, FitsGiveThePartsNumbers) {
    q3dCamera camera;
    ASSERT_TRUE(camera.SetWindowSize(800, 600));
    // An empty scene fits +-50 on every axis.
    const geBox3 empty;
    const geBox3 cube = q3dCamera::SceneBoxOrDefault(empty);
    EXPECT_EQ(cube.MinX, -50.0);
    EXPECT_EQ(cube.MaxZ, 50.0);
    ASSERT_TRUE(camera.ZoomToExtents(empty));
    // The diagonal of the 100-unit default cube, about 173.2. The window is then 181.87 high and
    // 242.49 wide, the far distance is 364.73, and the eye distance is 182.87, halfway between
    // near and far.
    const double d = std::sqrt(3.0) * 100.0;
    EXPECT_NEAR(camera.OrthoHeight(), d * 1.05, 1e-9);
    EXPECT_NEAR(camera.OrthoWidth(), d * 1.05 * 800 / 600, 1e-9);
    EXPECT_DOUBLE_EQ(camera.NearDistance(), 1.0);
    EXPECT_NEAR(camera.FarDistance(), d * 2.1 + 1.0, 1e-9);
    EXPECT_NEAR(camera.EyeDistance(), (d * 2.1 + 2.0) / 2.0, 1e-9);

    // Perspective at the 30 degree setting.
    camera.SetOrthographic(false);
    ASSERT_TRUE(camera.ZoomToExtents(empty));
    EXPECT_NEAR(camera.NearDistance(), 5.598, 5e-4);
    EXPECT_NEAR(camera.ReferenceSize(), 4.098, 5e-4);
    const double s = camera.ReferenceSize();
    // The window is wider than high, so the second term is the smaller: 4.098 / 1.333 / 100 x 1.2
    // is about 0.0369. The eye distance is then about 11.54 and the far distance 15.64.
    EXPECT_NEAR(camera.ModelScale(), std::min(s / 100.0, s / (800.0 / 600) / 100.0) * 1.2, 1e-12);
    const double eye = 100.0 * camera.ModelScale() / 2 + camera.NearDistance() + s;
    EXPECT_NEAR(camera.EyeDistance(), eye, 1e-9);
    EXPECT_NEAR(camera.FarDistance(), eye + s, 1e-9);
    // The frustum reaches three times the far distance.
    const double n = camera.NearDistance(), f = 3.0 * camera.FarDistance();
    // Entry 14 is the depth offset of a standard perspective matrix, -2fn / (f - n). With f about
    // 46.9 and n about 5.6 it is near -12.7, which would differ if the plain far distance had been
    // used.
    EXPECT_NEAR(camera.Projection()[14], -2.0 * f * n / (f - n), 1e-9);
    // The orthographic byte refuses the perspective fit.
    camera.SetOrthographic(true);
    EXPECT_FALSE(camera.SetPerspectiveProjection(cube));
}

TEST(q3dCamera, APerspectiveFitAfterATurnKeepsTheBoxInTheWindow) {
    const geBox3 box(gePoint3(0, 0, 0), gePoint3(1, 1, 1));
    for (const q3dStandardView v : {q3dStandardView::Iso, q3dStandardView::Front, q3dStandardView::Side}) {
        SCOPED_TRACE(static_cast<int>(v));
        q3dCamera camera;
        camera.SetOrthographic(false);
        ASSERT_TRUE(camera.SetWindowSize(320, 240));
        // Starting from Top makes the second call a real change of orientation, so its fit has to
        // use the new view and not the one before. Each view gets its own camera so that no state
        // carries over.
        camera.SetStandardView(q3dStandardView::Top, box);
        camera.SetStandardView(v, box);
        q3dWindowRect r;
        ASSERT_TRUE(camera.GetWindowBoundsOfBox(box, r, false));
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 320);
        EXPECT_LE(r.bottom, 240);
    }
}

TEST(q3dCamera, FieldAngleIsLimitedToOneTo88Degrees) {
    const struct {
        double given, used;
    } cases[] = {{30, 30}, {88, 88}, {100, 88}, {0, 1}, {-5, 1}, {NAN, 30}, {INFINITY, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        q3dCamera camera;
        camera.SetOrthographic(false);
        camera.SetFieldAngle(c.given);
        EXPECT_EQ(camera.FieldAngle(), c.used);
        ASSERT_TRUE(camera.SetWindowSize(640, 480));
        // The empty box stands for the default cube, so the fit has a real size to work with even
        // at the extreme angles.
        ASSERT_TRUE(camera.ZoomToExtents(geBox3()));
        for (double v : camera.Projection()) EXPECT_TRUE(std::isfinite(v));
        for (double v : camera.ModelView()) EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(camera.HasScreenBasis());
    }
}

TEST(q3dCamera, EndlessZoomStopsWithinTheSceneLimitsAndComesBack) {
    for (const bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        q3dCamera camera;
        camera.SetOrthographic(ortho);
        ASSERT_TRUE(camera.SetWindowSize(640, 480));
        const geBox3 box(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        ASSERT_TRUE(camera.ZoomToExtents(box));
        const double d = std::sqrt(100.0 * 100 + 50 * 50 + 10 * 10);
        // The results inside the loops are ignored; what counts is that one step the other way
        // succeeds afterwards, so the camera does not stick at its limit.
        for (int i = 0; i < 400; ++i) camera.ZoomBy(1, 0.2);
        // The diagonal d is about 112.2, so the width must stay between about 0.00011 and 1.1e9.
        EXPECT_GE(camera.OrthoWidth(), 1e-6 * d);
        EXPECT_TRUE(camera.HasScreenBasis());
        EXPECT_TRUE(camera.ZoomBy(-1, 0.2));
        for (int i = 0; i < 400; ++i) camera.ZoomBy(-1, 0.4);
        EXPECT_LE(camera.OrthoWidth(), 1e7 * d);
        EXPECT_GT(camera.ModelScale(), 0.0);
        EXPECT_TRUE(camera.ZoomBy(1, 0.2));
        camera.ApplyModelView();
        for (double v : camera.ModelView()) EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(camera.HasScreenBasis());
    }
}

TEST(q3dCamera, ATooSmallWindowOrAnEmptyBoxLeavesTheProjection) {
    q3dCamera camera;
    ASSERT_TRUE(camera.SetWindowSize(300, 200));
    ASSERT_TRUE(camera.ZoomToExtents(geBox3()));
    // A copy taken before the refused calls, so that the comparison below shows none of them
    // changed the projection.
    const q3dMatrix4 before = camera.Projection();
    EXPECT_FALSE(camera.SetWindowSize(0, 200));
    EXPECT_FALSE(camera.SetWindowSize(300, 0));
    EXPECT_EQ(camera.Width(), 300);
    // Unlike ZoomToExtents, this fit does not replace an empty box with the default cube. A single
    // point and an infinite side are refused too.
    EXPECT_FALSE(camera.FitProjectionToBox(geBox3()));
    EXPECT_FALSE(camera.FitProjectionToBox(geBox3(gePoint3(1, 1, 1), gePoint3(1, 1, 1))));
    EXPECT_FALSE(camera.FitProjectionToBox(geBox3(gePoint3(0, 0, 0), gePoint3(INFINITY, 1, 1))));
    EXPECT_EQ(camera.Projection(), before);
    // Without a window size even the default cube cannot be fitted.
    q3dCamera fresh;
    EXPECT_FALSE(fresh.ZoomToExtents(geBox3()));
}

TEST(q3dCamera, TopViewPixelsWalkTheGroundPlane) {
    q3dCamera camera;
    ASSERT_TRUE(camera.SetWindowSize(400, 300));
    camera.SetStandardView(q3dStandardView::Top, geBox3(gePoint3(0, 0, 0), gePoint3(40, 30, 5)));
    EXPECT_NEAR(camera.ViewDirection().z, -1.0, 1e-12);
    // x grows to the right, y upwards, and the window bounds hold the box.
    const gePoint3 a = camera.PixelToWorld(0, 299), b = camera.PixelToWorld(399, 0);
    EXPECT_LT(a.x, 0.0);
    EXPECT_LT(a.y, 0.0);
    EXPECT_GT(b.x, 40.0);
    EXPECT_GT(b.y, 30.0);
    int x = 0, y = 0;
    ASSERT_TRUE(camera.ProjectToWindow(gePoint3(20, 15, 0), x, y));
    // The middle of the box falls on the middle of the window; the slack of 1 covers the row flip,
    // where 300 - 150 - 1 gives 149.
    EXPECT_NEAR(x, 200, 1);
    EXPECT_NEAR(y, 150, 1);
    q3dWindowRect r;
    // With true as the last argument a box wholly outside the window is refused, and one partly
    // outside is cut to it: the box starting at x = -1000 reports a left edge of 0.
    EXPECT_FALSE(camera.GetWindowBoundsOfBox(geBox3(gePoint3(1e4, 1e4, 0), gePoint3(1e4 + 1, 1e4 + 1, 1)), r, true));
    ASSERT_TRUE(camera.GetWindowBoundsOfBox(geBox3(gePoint3(-1e3, 10, 0), gePoint3(20, 20, 1)), r, true));
    EXPECT_EQ(r.left, 0);
    // A second fit narrows to the box seen from above: 5 % around its width.
    ASSERT_TRUE(camera.FitProjectionToBox(geBox3(gePoint3(0, 0, 0), gePoint3(40, 20, 5))));
    // 40 x 1.05 = 42 for the width, and 42 x 300 / 400 = 31.5 for the height. The width decides,
    // as the box's 20 units of height would need only 21.
    EXPECT_NEAR(camera.OrthoWidth(), 42.0, 0.3);
    EXPECT_NEAR(camera.OrthoHeight(), 31.5, 0.3);
}

}  // namespace unity_q3dCameraTest
