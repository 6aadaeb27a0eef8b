// The mouse and wheel rules over a real camera: which drag does what, how far a
// wheel notch or a right drag zooms, the toolbar's buttons, and the rotation
// centre following a pan.
#include <gtest/gtest.h>

#include "q3dCamera.h"
#include "q3dViewNavigation.h"

namespace unity_q3dViewNavigationTest {

const geBox3 kScene(gePoint3(0, 0, 0), gePoint3(200, 100, 20));

struct Fixture {
    q3dCamera camera;
    q3dViewNavigation nav{camera};
    explicit Fixture(bool ortho = true, int width = 640, int height = 400) {
        camera.SetOrthographic(ortho);
        camera.SetWindowSize(width, height);
        camera.SetStandardView(q3dStandardView::Top, kScene);
        nav.SetSceneBox(kScene);
    }
};

TEST(q3dViewNavigation, ButtonsChooseTheDrag) {
    using A = q3dDragAction;
    const struct {
        bool left, right, middle, ctrl;
        A action;
    } cases[] = {
        {true, false, false, false, A::Turn},  {false, true, false, false, A::Zoom},
        {true, true, false, false, A::Pan},    {true, false, false, true, A::Pan},
        {false, true, false, true, A::Pan},    {false, false, true, false, A::Pan},
        {true, true, true, true, A::Pan},      {false, false, false, false, A::None},
        {false, false, false, true, A::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << c.right << c.middle << c.ctrl);
        EXPECT_EQ(q3dMoveAction(c.left, c.right, c.middle, c.ctrl), c.action);
    }
}

TEST(q3dViewNavigation, WheelNotchesAndRightDragsZoomByThePartsFactors) {
    for (const bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        const struct {
            int delta;
            bool ctrl;
            double factor;
        } wheel[] = {{120, false, 0.8}, {-120, false, 1.2}, {120, true, 0.6}, {-120, true, 1.4}};
        for (const auto& c : wheel) {
            Fixture f(ortho);
            const double w = f.camera.OrthoWidth();
            const q3dNavigationResult r = f.nav.Wheel(c.delta, c.ctrl);
            EXPECT_NEAR(f.camera.OrthoWidth() / w, c.factor, 1e-12);
            EXPECT_TRUE(r.repaint && r.imageStale);
        }
        // Right drags at a window 400 high: more than 5 pixels, or a tenth of the
        // height, zooms by 10 % (down: out).
        const struct {
            int dy;
            double factor;
        } drags[] = {{6, 1.1}, {-6, 0.9}, {5, 1.0}, {-5, 1.0}, {40, 1.1}, {200, 1.1}};
        for (const auto& c : drags) {
            SCOPED_TRACE(c.dy);
            Fixture f(ortho);
            const double w = f.camera.OrthoWidth();
            EXPECT_TRUE(f.nav.RightDown(100, 200).capture);
            const q3dNavigationResult r = f.nav.Move(100, 200 + c.dy, false, true, false, false, true);
            EXPECT_NEAR(f.camera.OrthoWidth() / w, c.factor, 1e-12);
            EXPECT_EQ(r.hitTest, c.factor == 1.0);
            EXPECT_TRUE(f.nav.RightUp(100, 200 + c.dy).release);
        }
    }
    // A window of 40 pixels zooms on a tenth of it, 4 pixels.
    EXPECT_EQ(q3dDragZoomStep(4, 40), -1);
    EXPECT_EQ(q3dDragZoomStep(3, 40), 0);
}

TEST(q3dViewNavigation, ToolbarButtonsAndClicksBesideIt) {
    const int width = 640;  // toolbar from x = 510 to 634, y = 7 to 26
    const struct {
        int x, y, command;
    } cases[] = {{510, 10, 32800}, {535, 10, 32977}, {560, 10, 32978}, {585, 26, 33045},
                 {634, 7, 33046},  {509, 10, 0},     {635, 10, 0},     {560, 6, 0},     {560, 27, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ',' << c.y);
        EXPECT_EQ(q3dHitTestViewToolbar(c.x, c.y, width), c.command);
    }
    // The third button asks for the top view and starts no drag; left of the
    // toolbar a click starts a turn.
    Fixture f;
    f.camera.Trackball().SetOrientation(q3dStandardViewOrientation(q3dStandardView::Iso));
    q3dNavigationResult r = f.nav.LeftDown(570, 15);
    EXPECT_EQ(r.command, static_cast<int>(q3dStandardView::Top));
    EXPECT_FALSE(f.nav.IsLeftDragging());
    f.camera.SetStandardView(static_cast<q3dStandardView>(r.command), kScene);
    EXPECT_FLOAT_EQ(f.camera.Trackball().GetOrientation().w, 1.0f);
    r = f.nav.LeftDown(300, 15);
    EXPECT_EQ(r.command, 0);
    EXPECT_TRUE(r.capture);
    EXPECT_TRUE(f.nav.IsLeftDragging());
    f.nav.Move(340, 60, true, false, false, false, true);
    EXPECT_LT(f.camera.Trackball().GetOrientation().w, 0.9999f);
    r = f.nav.LeftUp();
    EXPECT_TRUE(r.release);
    EXPECT_FALSE(f.nav.IsDragging());
}

TEST(q3dViewNavigation, PanMovesTheRotationCentreOnlyWithinTheScene) {
    // A small pan leaves the window centre over the scene: it becomes the
    // rotation centre and the pan is cleared, the picture unmoved.
    Fixture f;
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(f.camera.ProjectToWindow(gePoint3(150, 50, 0), x0, y0));
    f.nav.RightDown(320, 200);
    f.nav.LeftDown(320, 200);
    const q3dNavigationResult r = f.nav.Move(300, 210, true, true, false, false, true);
    EXPECT_TRUE(r.repaint && r.imageStale);
    EXPECT_EQ(f.camera.PanX(), 0.0);
    EXPECT_EQ(f.camera.PanY(), 0.0);
    EXPECT_NE(f.camera.RotationCentre().x, 100.0);
    int x1 = 0, y1 = 0;
    ASSERT_TRUE(f.camera.ProjectToWindow(gePoint3(150, 50, 0), x1, y1));
    EXPECT_EQ(x1, x0 - 20);
    EXPECT_EQ(y1, y0 + 10);

    // Panned far off the scene the old centre stays and the pan is kept.
    Fixture g;
    g.nav.LeftDown(320, 200);
    g.nav.Move(320, 200, true, false, false, true, true);
    g.nav.Move(0, 200, true, false, false, true, true);
    EXPECT_NEAR(g.camera.PanX(), -0.5, 1e-12);
    EXPECT_NEAR(g.camera.RotationCentre().x, 100.0, 1e-9);
    // Without the mouse captured a move only reports the point under it.
    EXPECT_TRUE(g.nav.Move(10, 10, true, false, false, false, false).hitTest);
}

}  // namespace unity_q3dViewNavigationTest
