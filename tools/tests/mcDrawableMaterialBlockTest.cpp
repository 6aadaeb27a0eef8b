// The material-block drawables: the flat box, and the wrapped cylinder's box and
// wireframe checked against the cylinder it stands for (every drawn point lies on
// the axis or at the radius from it, within the block's length).
#include "mcDrawableMaterialBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../../geometry/tests/q3dRecordingView.h"
#include "mcMaterialBlock.h"

namespace unity_mcDrawableMaterialBlockTest {

namespace {

// Spans x 0 to 300 and y 0 to 100; with the origin on top, z runs from -25 up to 0.
mcMaterialBlock Block300x100x25() {
    mcMaterialBlock block;
    block.Setup(true, 300, 100, 25, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    return block;
}

// The exact event list pins the order: the depth test is switched on just before the box and off
// again right after it.
TEST(mcDrawableMaterialBlockTest, FlatBlockDrawsItsBoxWithDepthTestOnlyAroundIt) {
    mcMaterialBlock block = Block300x100x25();
    mcDrawableMaterialBlock flat(&block);
    EXPECT_EQ(flat.Colour, 5242880u);
    flat.Colour = 10537120;
    q3dRecordingView view;
    EXPECT_TRUE(flat.Draw(&view));
    EXPECT_EQ(view.events, (std::vector<std::string>{"Colour", "DepthTestOn", "Box", "DepthTestOff"}));
    EXPECT_EQ(view.colour, 10537120u);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(view.boxes[0].MinZ, -25.0);
    EXPECT_DOUBLE_EQ(flat.GetBoundingBox().MaxX, 300.0);
    EXPECT_FALSE(flat.Draw(nullptr));
}

// Having nothing to draw still counts as success; it is a null view that makes Draw return false,
// as the test above shows.
TEST(mcDrawableMaterialBlockTest, EmptyBlockOrKindZeroDrawsNothingAndHasNoBox) {
    mcMaterialBlock empty;
    mcDrawableMaterialBlock flat(&empty);
    q3dRecordingView view;
    EXPECT_TRUE(flat.Draw(&view));
    EXPECT_TRUE(flat.GetBoundingBox().IsInvalid());

    mcMaterialBlock block = Block300x100x25();
    // The block has a size here, so it is kind 0 alone that keeps it unwrapped.
    mcDrawableWrappedMaterialBlock kind0(&block, 0);
    EXPECT_FALSE(kind0.IsWrapped);
    EXPECT_TRUE(kind0.Draw(&view));
    EXPECT_TRUE(kind0.GetBoundingBox().IsInvalid());
    EXPECT_EQ(kind0.GetDiameter(), 0.0);
    // Both drawables drew into this one view, so a single check covers them.
    EXPECT_TRUE(view.events.empty());
}

// The thickness of 25 becomes the radius, giving a diameter of 50. Kind 2 runs along x for the
// block's 300 and kind 1 along y for its 100, with the axis through zero in the other two
// directions.
TEST(mcDrawableMaterialBlockTest, WrappedBoxAndDiameterForBothKinds) {
    mcMaterialBlock block = Block300x100x25();
    mcDrawableWrappedMaterialBlock kind2(&block, 2);
    EXPECT_TRUE(kind2.IsWrapped);
    EXPECT_DOUBLE_EQ(kind2.GetDiameter(), 50.0);
    const geBox3 b2 = kind2.GetBoundingBox();
    EXPECT_EQ(b2, geBox3(gePoint3(0, -25, -25), gePoint3(300, 25, 25)));

    mcDrawableWrappedMaterialBlock kind1(&block, 1);
    EXPECT_EQ(kind1.GetBoundingBox(), geBox3(gePoint3(-25, 0, -25), gePoint3(25, 100, 25)));
}

// Every point of every strip lies on the axis or on the cylinder of radius T, the
// ends at the block's extent; consecutive spokes turn by 2 pi / 49.
TEST(mcDrawableMaterialBlockTest, WireframeLiesOnTheCylinder) {
    mcMaterialBlock block = Block300x100x25();
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        mcDrawableWrappedMaterialBlock wrapped(&block, kind);
        wrapped.Colour = 13158600;
        q3dRecordingView view;
        EXPECT_TRUE(wrapped.Draw(&view));
        ASSERT_EQ(view.polylines3.size(), 50u);
        EXPECT_EQ(view.polylines3[0].colour, 13158600u);
        // Starting from 0 requires the first strip to lie one step past angle zero already. Fifty
        // strips at 49 steps to the turn make the last one fall on the first.
        double previousAngle = 0.0;
        for (std::size_t s = 0; s < view.polylines3.size(); ++s) {
            const auto& pts = view.polylines3[s].points;
            ASSERT_EQ(pts.size(), 6u);
            for (const gePoint3& p : pts) {
                const double along = kind == 1 ? p.y : p.x;
                const double radius = kind == 1 ? std::hypot(p.x, p.z) : std::hypot(p.y, p.z);
                EXPECT_TRUE(along == 0.0 || along == (kind == 1 ? 100.0 : 300.0));  // exact: block corners
                EXPECT_TRUE(radius < 1e-9 || std::abs(radius - 25.0) < 1e-9) << radius;
            }
            // The third point is used as the strip's point on the cylinder; a point on the axis
            // would have no angle.
            const gePoint3& h = pts[2];
            // Kind 1 measures from x towards z, kind 2 from z towards y, so that the turn comes
            // out positive for both.
            const double angle = kind == 1 ? std::atan2(h.z, h.x) : std::atan2(h.y, h.z);
            double turn = angle - previousAngle;
            // atan2 jumps from pi to -pi, which would make one step look like almost a full turn
            // backwards.
            if (turn < 0) turn += 2 * std::numbers::pi;
            EXPECT_NEAR(turn, 2 * std::numbers::pi / 49, 1e-12);
            previousAngle = angle;
        }
    }
}

// The drawable keeps the block's address, so assigning a new value to `block` is enough for the
// next Draw to find a size and wrap it.
TEST(mcDrawableMaterialBlockTest, WrappedMadeOverAnEmptyBlockDrawsOnceItHasASize) {
    mcMaterialBlock block;
    mcDrawableWrappedMaterialBlock wrapped(&block, 2);
    EXPECT_FALSE(wrapped.IsWrapped);
    q3dRecordingView view;
    EXPECT_TRUE(wrapped.Draw(&view));
    EXPECT_TRUE(view.polylines3.empty());

    block = Block300x100x25();
    EXPECT_TRUE(wrapped.Draw(&view));
    EXPECT_TRUE(wrapped.IsWrapped);
    // The first Draw added no strips, so all 50 come from the second.
    EXPECT_EQ(view.polylines3.size(), 50u);
    // Dropped first so that the box is worked out from the new size; 25 is half the diameter.
    wrapped.InvalidateBoundingBox();
    EXPECT_DOUBLE_EQ(wrapped.GetBoundingBox().MaxY, 25.0);
}

}  // namespace

}  // namespace unity_mcDrawableMaterialBlockTest
