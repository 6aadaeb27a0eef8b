// Rotary wrapping: the state set from a block, and the two point transforms.
#include "mcRotaryWrap.h"

#include <gtest/gtest.h>

#include <numbers>

#include "mcMaterialBlock.h"

namespace unity_mcRotaryWrapTest {

namespace {

class RotaryWrapTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRotaryWrap(); }
    void TearDown() override { ResetRotaryWrap(); }
};

// A state with the circumference and offset the examples use.
void SetState(int mode, float circumference, float offset) {
    mcMaterialBlock block;
    ASSERT_TRUE(block.Setup(true, 10, 10, offset, 0, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    ASSERT_TRUE(SetRotaryWrapMode(mode, block, circumference / std::numbers::pi));
}

void ExpectPoint(const mcMovePoint& p, float x, float y, float z, float a) {
    EXPECT_NEAR(p.X, x, 1e-5);
    EXPECT_NEAR(p.Y, y, 1e-5);
    EXPECT_NEAR(p.Z, z, 1e-5);
    EXPECT_NEAR(p.A, a, 1e-4);
}

}  // namespace

TEST_F(RotaryWrapTest, PointsWrapAndLandOnTheCylinder) {
    const struct {
        int mode;
        mcMovePoint in;
        mcMovePoint wrapped;   // WrapPoint
        mcMovePoint cylinder;  // WrapPointToCylinder
    } cases[] = {
        {1, {25, 10, 0, 0}, {0, 10, 5, 90}, {5, 10, 0, 0}},
        {2, {10, 50, 0, 0}, {10, 0, 5, 270}, {10, 0, -5, 0}},   // the bottom of the cylinder
        {1, {0, 3, -2, 0}, {0, 3, 3, 0}, {0, 3, 3, 0}},         // flat 0 is the top
        {2, {4, 0, -5, 0}, {4, 0, 0, 90}, {4, 0, 0, 0}},        // Z = -offset: on the axis
        {1, {-25, 0, 1, 0}, {0, 0, 6, -90}, {-6, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x " << c.in.X << " y " << c.in.Y);
        SetState(c.mode, 100, 5);
        mcMovePoint w = c.in;
        ASSERT_TRUE(WrapPoint(&w));
        ExpectPoint(w, c.wrapped.X, c.wrapped.Y, c.wrapped.Z, c.wrapped.A);
        mcMovePoint p = c.in;
        ASSERT_TRUE(WrapPointToCylinder(&p));
        ExpectPoint(p, c.cylinder.X, c.cylinder.Y, c.cylinder.Z, 0);
    }
    EXPECT_FALSE(WrapPoint(nullptr));
    EXPECT_FALSE(WrapPointToCylinder(nullptr));
}

TEST_F(RotaryWrapTest, StateFromTheBlock) {
    mcMaterialBlock block;
    ASSERT_TRUE(block.Setup(true, 300, 100, 20, 0, gePoint2(0, 0), mcMBZOrigin::Z_CENTRE));
    ASSERT_TRUE(SetRotaryWrapMode(2, block, 0));
    const mcRotaryWrapState& s = GetRotaryWrapState();
    EXPECT_EQ(s.WrapMode, 2);
    EXPECT_FLOAT_EQ(s.WrapCircumference, static_cast<float>(40 * std::numbers::pi));
    EXPECT_EQ(s.WrapZOffset, 10.0f);
    EXPECT_TRUE(IsRotaryWrapOn());

    // The block changed: the current mode again for its new thickness and origin.
    block.SetZOrigin(mcMBZOrigin::Z_BOTTOM);
    block.SetThickness(30);
    ASSERT_TRUE(ReapplyRotaryWrapMode(block));
    EXPECT_FLOAT_EQ(s.WrapCircumference, static_cast<float>(60 * std::numbers::pi));
    EXPECT_EQ(s.WrapZOffset, 0.0f);

    // A diameter decides the circumference; the offset still comes from the block.
    ASSERT_TRUE(SetRotaryWrapMode(1, block, 10));
    EXPECT_FLOAT_EQ(s.WrapCircumference, static_cast<float>(10 * std::numbers::pi));

    // Without material and without a diameter there is nothing to wrap round.
    ASSERT_TRUE(SetRotaryWrapMode(1, mcMaterialBlock(), 0));
    EXPECT_EQ(s.WrapCircumference, 0.0f);
    EXPECT_FALSE(IsRotaryWrapOn());
    mcMovePoint p{25, 10, 0, 0};
    EXPECT_TRUE(WrapPointToCylinder(&p));  // unchanged, never divided by 0
    ExpectPoint(p, 25, 10, 0, 0);

    ASSERT_TRUE(SetRotaryWrapMode(1, block, 10));
    EXPECT_FALSE(SetRotaryWrapMode(3, block, 10));
    EXPECT_EQ(s.WrapMode, 0);
    EXPECT_EQ(s.WrapCircumference, 0.0f);
    EXPECT_TRUE(SetRotaryWrapMode(0, block, 10));
    EXPECT_FALSE(IsRotaryWrapOn());
}

}  // namespace unity_mcRotaryWrapTest
