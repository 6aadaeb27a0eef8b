/*
 * Checks how an object node combines its height with the height below, copies its property groups,
 * applies tilt and fade, transforms itself, samples its surface and walks its parents. Most tests
 * build a cmTestPlaneNode, whose surface is a known plane, so expected heights can be worked out
 * by hand and compared with what the shared node code returns. FillDistinct, SampledNode and Chain
 * supply the recurring set-ups: a node with non-default fields, a tilted plane with a hole, and a
 * line of parents. Order matters in many tests, since boxes refresh on a notified transform and
 * effect points are read through the transform in force.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "cmGroupNode.h"
#include "cmObjectNodeTestNode.h"
#include "cmPaletteImage.h"
#include "gePlane.h"
#include "utParallelRows.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

namespace unity_cmObjectNodeTest {

namespace {

// Short name for the tables below. The value compares equal to itself, so EXPECT_EQ can check for
// it directly, which would fail with a NaN.
constexpr float N = cmNoDataHeight;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBelowColour = 0x00FF00;

double TanDegrees(double degrees) { return std::tan(degrees * std::numbers::pi / 180.0); }

// The tilt (or fade) contribution at a local point of a node with a flat 0 surface.
float EffectAt(const cmObjectNodeProperties& node, const gePoint2& local, float height = 0.0f)
{
    // ApplyEffects changes both height and offset in place. The offset starts at 0 and is dropped
    // here, so this helper shows the effect on the height alone; the fade's effect on an offset is
    // checked separately in FadeFactorIsOneAtStartAndOneLessAmountAtEnd.
    float offset = 0.0f;
    node.ApplyEffects(height, offset, local);
    return height;
}

// With r = 4 the table reads: mode 0 adds (3 + 4 = 7), 1 subtracts (3 - 4 = -1), 2 takes the
// higher, 3 the lower and 4 multiplies (3 * 4 = 12). Modes 7 and -1 stand for unknown values,
// which hand back the height below. Without data below, modes 0, 2 and 3 give r, mode 1 gives -r,
// and mode 4 stays without data.
TEST(cmObjectNodeCombine, EveryModeOverDataAndNoDataWithAndWithoutColour)
{
    // c = 2, scale 1.5, offset 1: r = 4.
    struct Case {
        std::int32_t mode;
        float below;
        float expected;
        // True where the component's colour replaces the one below. In modes 2 and 3 that happens
        // when r wins, so mode 2 over 5 keeps the lower colour; multiplying keeps it as well.
        bool reportsColour;
    };
    const Case cases[] = {
        {0, 3, 7, true},     {0, N, 4, true},   {1, 3, -1, true},   {1, N, -4, true},
        {2, 3, 4, true},     {2, 5, 5, false},  {2, N, 4, true},    {3, 3, 3, false},
        {3, 5, 4, true},     {3, N, 4, true},   {4, 3, 12, false},  {4, N, N, false},
        {7, 3, 3, false},    {-1, N, N, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " below " << c.below);
        for (std::uint32_t colour : {kRed, cmNoColour}) {
            // Preset to the colour below, so an untouched output can be told apart from a written
            // one.
            std::uint32_t out = kBelowColour;
            EXPECT_EQ(cmObjectNodeProperties::CombineHeight(c.below, 2.0f, c.mode, 1.5f, 1.0f, colour, &out),
                      c.expected);
            // A component without a colour of its own must leave the output alone even where its
            // height wins.
            EXPECT_EQ(out, c.reportsColour && colour != cmNoColour ? colour : kBelowColour);
        }
        // No component height: below unchanged, whatever the mode.
        std::uint32_t out = kBelowColour;
        EXPECT_EQ(cmObjectNodeProperties::CombineHeight(c.below, N, c.mode, 1.5f, 1.0f, kRed, &out), c.below);
        EXPECT_EQ(out, kBelowColour);
        // The colour output is optional: a null pointer must give the same height.
        EXPECT_EQ(cmObjectNodeProperties::CombineHeight(c.below, 2.0f, c.mode, 1.5f, 1.0f, kRed, nullptr), c.expected);
    }
}

// --- Copies -------------------------------------------------------------------------------

// A block whose every field differs from the defaults.
void FillDistinct(cmTestPlaneNode& n, cmGroupNode& parent)
{
    // The transform is set before the tilt and fade because their points are given in world units
    // and converted with the transform in force. A failed ASSERT in here returns from this helper,
    // not from the calling test.
    n.SetName("Source");
    n.SetCombineMode(3);
    n.SetColourMode(1);
    n.colour_ = kRed;
    n.SetHeightScale(2.5f);
    n.SetTransform(ScalingMatrix2D(gePoint2(0, 0), geVector2(2, 2)), false);
    n.SetBaseHeight(3.0f);
    n.SetTiltEnabled(true);
    ASSERT_TRUE(n.SetTilt({0, 0}, {4, 0}, 20));
    n.SetFadeEnabled(true);
    ASSERT_TRUE(n.SetFade({0, 0}, {0, 4}, 0.25));
    // Gives the node a parameter list; the copy test compares whether a list is present, so one
    // entry is enough.
    n.SetInt("Count", 3);
    n.SetParent(&parent);
}

// Crosses the ten flags with the ten checks: after a copy with one flag, the check of that flag
// must hold and the other nine must fail. This works because a fresh node differs from
// FillDistinct's node in all ten groups, so a property that gets a new copy flag needs a distinct
// value there and a row here.
TEST(cmObjectNodeCopy, EachFlagCopiesItsFieldsAndNothingElse)
{
    cmGroupNode parent;
    cmTestPlaneNode source;
    FillDistinct(source, parent);

    // Which getters each flag must change.
    using Check = bool (*)(const cmObjectNodeProperties&, const cmObjectNodeProperties&);
    // One copy flag with the comparison of the fields it covers. The lambdas capture nothing, so
    // they convert to the plain function pointer.
    struct Group {
        std::uint32_t flag;
        Check same;
    };
    const Group groups[] = {
        {cmCopyId, [](auto& a, auto& b) { return a.GetId() == b.GetId(); }},
        {cmCopyName, [](auto& a, auto& b) { return a.GetName() == b.GetName(); }},
        {cmCopyCombineMode, [](auto& a, auto& b) { return a.GetCombineMode() == b.GetCombineMode(); }},
        {cmCopyColour, [](auto& a, auto& b) { return a.GetColourMode() == b.GetColourMode() && a.GetColour() == b.GetColour(); }},
        {cmCopyScales, [](auto& a, auto& b) {
             return a.GetHeightScale() == b.GetHeightScale() && a.GetBaseHeight() == b.GetBaseHeight() &&
                    a.GetXYScale() == b.GetXYScale();
         }},
        {cmCopyTilt, [](auto& a, auto& b) {
             return a.IsTiltEnabled() == b.IsTiltEnabled() && a.GetTiltAngle() == b.GetTiltAngle() &&
                    (a.GetTiltPlane() != nullptr) == (b.GetTiltPlane() != nullptr) &&
                    a.GetTiltStart().x == b.GetTiltStart().x;
         }},
        {cmCopyFade, [](auto& a, auto& b) {
             return a.IsFadeEnabled() == b.IsFadeEnabled() && a.GetFadeAmount() == b.GetFadeAmount() &&
                    (a.GetFadePlane() != nullptr) == (b.GetFadePlane() != nullptr) &&
                    a.GetFadeEnd().y == b.GetFadeEnd().y;
         }},
        {cmCopyParameters, [](auto& a, auto& b) { return (a.GetParameters() != nullptr) == (b.GetParameters() != nullptr); }},
        {cmCopyGeometry, [](auto& a, auto& b) {
             return a.GetToWorld() == b.GetToWorld() && a.GetToLocal() == b.GetToLocal() &&
                    a.GetLocalBox() == b.GetLocalBox() && a.GetWorldBox() == b.GetWorldBox();
         }},
        {cmCopyParent, [](auto& a, auto& b) { return a.GetParent() == b.GetParent() && a.GetParentId() == b.GetParentId(); }},
    };
    for (const Group& copied : groups) {
        SCOPED_TRACE(testing::Message() << "flag 0x" << std::hex << copied.flag);
        // A fresh target for each flag, so nothing from the previous copy remains. Its box differs
        // from the default one of the source, which keeps the geometry check false until geometry
        // is copied.
        cmTestPlaneNode target(geBox2(gePoint2(-1, -1), gePoint2(1, 1)));
        target.CopyProperties(source, copied.flag);
        for (const Group& g : groups) EXPECT_EQ(g.same(source, target), g.flag == copied.flag) << std::hex << g.flag;

        cmTestPlaneNode other(geBox2(gePoint2(-1, -1), gePoint2(1, 1)));
        // The same copy started from the source side must follow the same flags.
        source.CopyPropertiesTo(other, copied.flag);
        for (const Group& g : groups) EXPECT_EQ(g.same(source, other), g.flag == copied.flag) << std::hex << g.flag;
    }
    // Copies own their planes and list: the source can go.
    auto target = std::make_unique<cmTestPlaneNode>();
    {
        // Destroyed at the closing brace, before the copy is read. A copy that shared the list or
        // planes would then be using freed memory.
        cmTestPlaneNode temporary;
        FillDistinct(temporary, parent);
        target->CopyProperties(temporary, cmCopyAll);
    }
    EXPECT_EQ(target->GetInt("Count", 0, false), 3);
    // A fade multiplies, so it cannot move a height of 0; a result other than 0 must come from the
    // copied tilt plane.
    EXPECT_NE(EffectAt(*target, {2, 0}), 0.0f);
}

TEST(cmObjectNodeCopy, CopyFromKeepsTheSourcesEffectiveBaseHeight)
{
    cmTestPlaneNode source;
    // With scale 2 the base height of 3 has an effective value of 6, so raw and effective base
    // differ and a mix-up would show. The surface is 1 all over the box, so the two heights at (4,
    // 2) can differ through base and scale but not through the position on the surface.
    ASSERT_TRUE(source.SetTransform(ScalingMatrix2D(gePoint2(0, 0), geVector2(2, 2)), false));
    source.SetBaseHeight(3.0f);
    cmTestPlaneNode copy;
    copy.CopyFrom(source);
    EXPECT_FLOAT_EQ(copy.GetEffectiveBaseHeight(), source.GetEffectiveBaseHeight());
    EXPECT_FLOAT_EQ(copy.GetHeightAtPoint({4, 2}, N, nullptr, false, false, {}),
                    source.GetHeightAtPoint({4, 2}, N, nullptr, false, false, {}));
}

// --- Effects --------------------------------------------------------------------------------

TEST(cmObjectNodeEffects, TiltRisesByTheTangentPerUnitAndClampsTo80Degrees)
{
    // An angle beyond 80 degrees either way is accepted and stored as the limit, so SetTilt still
    // returns true for 95 and -95.
    struct Case {
        double angle, stored;
    };
    for (const Case c : {Case{30, 30}, Case{95, 80}, Case{-95, -80}, Case{-10, -10}}) {
        SCOPED_TRACE(c.angle);
        cmTestPlaneNode node;
        node.SetTiltEnabled(true);
        // The distance between the points gives a direction, not a slope: the rise depends on the
        // angle alone. At 30 degrees the point two units along gains 2 * 0.577 = 1.155, and the
        // one a unit before the start loses 0.577, so the tilt is not cut off at its end points.
        ASSERT_TRUE(node.SetTilt({1, 1}, {1, 4}, c.angle));   // along +y
        EXPECT_EQ(node.GetTiltAngle(), c.stored);
        EXPECT_NEAR(EffectAt(node, {1, 1}), 0.0, 1e-6);
        EXPECT_NEAR(EffectAt(node, {7, 1}), 0.0, 1e-5);        // level across the direction
        EXPECT_NEAR(EffectAt(node, {1, 3}), 2 * TanDegrees(c.stored), 1e-4);
        EXPECT_NEAR(EffectAt(node, {1, 0}), -TanDegrees(c.stored), 1e-4);
        EXPECT_EQ(EffectAt(node, {1, 3}, N), N);               // no data stays no data
    }
}

TEST(cmObjectNodeEffects, FadeFactorIsOneAtStartAndOneLessAmountAtEnd)
{
    cmTestPlaneNode node;
    node.SetFadeEnabled(true);
    // The factor along x is 1 - 0.75 * (x - 2) / 4: 1 at x = 2, 0.625 at x = 4 and 0.25 at x = 6.
    // It keeps falling past the end point until it reaches 0, which is why x = 50 gives 0 and not
    // 2.5.
    ASSERT_TRUE(node.SetFade({2, 0}, {6, 0}, 0.75));
    float h = 10.0f, offset = 2.0f;
    node.ApplyEffects(h, offset, {2, 1});
    EXPECT_NEAR(h, 10.0, 1e-5);
    EXPECT_NEAR(offset, 2.0, 1e-5);
    // Both values were changed in place by the call above, so they are set again. The offset must
    // fade along with the height: 2 * 0.25 = 0.5.
    h = 10.0f, offset = 2.0f;
    node.ApplyEffects(h, offset, {6, 3});
    EXPECT_NEAR(h, 2.5, 1e-5);
    EXPECT_NEAR(offset, 0.5, 1e-5);
    EXPECT_NEAR(EffectAt(node, {4, 0}, 10.0f), 6.25, 1e-5);
    EXPECT_NEAR(EffectAt(node, {-5, 0}, 10.0f), 10.0, 1e-5);   // the factor is clamped to [0, 1]
    EXPECT_NEAR(EffectAt(node, {50, 0}, 10.0f), 0.0, 1e-5);

    // An amount above 1 is accepted and stored as 1.
    ASSERT_TRUE(node.SetFade({0, 0}, {1, 0}, 1.5));
    EXPECT_EQ(node.GetFadeAmount(), 1.0);
}

TEST(cmObjectNodeEffects, FadeThenTilt)
{
    cmTestPlaneNode node;
    node.SetFadeEnabled(true);
    node.SetTiltEnabled(true);
    // The numbers tell the two orders apart: fading first gives 10 * 0.5 + 2 = 7, while tilting
    // first would give (10 + 2) * 0.5 = 6.
    ASSERT_TRUE(node.SetFade({0, 0}, {4, 0}, 1.0));
    ASSERT_TRUE(node.SetTilt({0, 0}, {4, 0}, 45));
    // At x = 2: fade 0.5 of 10, then the tilt adds 2.
    EXPECT_NEAR(EffectAt(node, {2, 0}, 10.0f), 7.0, 1e-4);
    // Switched off, the planes stay but do nothing.
    node.SetFadeEnabled(false);
    node.SetTiltEnabled(false);
    EXPECT_EQ(EffectAt(node, {2, 0}, 10.0f), 10.0f);
    // HasTilt follows the switch, not the mere presence of a plane.
    EXPECT_FALSE(node.HasTilt());
}

TEST(cmObjectNodeEffects, BadPointsAndNumbersAreRefusedAndKeepTheOldEffect)
{
    cmTestPlaneNode node;
    node.SetTiltEnabled(true);
    ASSERT_TRUE(node.SetTilt({0, 0}, {1, 0}, 45));
    // A default-constructed point counts as invalid.
    const gePoint2 invalid;
    const struct {
        gePoint2 start, end;
        double value;
    } bad[] = {
        {{0, 0}, {0.000001, 0}, 10},   // coinciding within 0.00001
        {invalid, {1, 0}, 10},
        {{0, 0}, invalid, 10},
        {{0, 0}, {NAN, 0}, 10},
        {{0, 0}, {1, 0}, NAN},
        {{0, 0}, {1, 0}, INFINITY},
    };
    // The first four rows pair bad points with a good value and the last two good points with a
    // bad value, so each row has a single reason for refusal. Infinity is refused, not clamped to
    // the limit of 80 degrees or 1.
    for (const auto& b : bad) {
        EXPECT_FALSE(node.SetTilt(b.start, b.end, b.value));
        EXPECT_FALSE(node.SetFade(b.start, b.end, b.value));
    }
    EXPECT_EQ(node.GetTiltAngle(), 45.0);
    // The tilt set before the loop still works: one unit at 45 degrees rises by tan 45 = 1. No
    // SetFade call succeeded, so there must be no fade plane either.
    EXPECT_NEAR(EffectAt(node, {1, 0}), 1.0, 1e-5);
    EXPECT_EQ(node.GetFadePlane(), nullptr);
}

TEST(cmObjectNodeEffects, ResetTransformsClearsGeometryAndBothEffects)
{
    cmGroupNode parent;
    cmTestPlaneNode node;
    FillDistinct(node, parent);
    node.ResetTransforms();
    // A tolerance of 0 demands the exact identity, not a matrix that merely comes close after
    // undoing the scaling.
    EXPECT_TRUE(node.GetToWorld().IsIdentity(0.0));
    EXPECT_TRUE(node.GetToLocal().IsIdentity(0.0));
    EXPECT_TRUE(node.GetLocalBox().IsInvalid());
    EXPECT_TRUE(node.GetWorldBox().IsInvalid());
    EXPECT_FALSE(node.IsTiltEnabled());
    EXPECT_FALSE(node.IsFadeEnabled());
    EXPECT_EQ(node.GetTiltPlane(), nullptr);
    EXPECT_EQ(node.GetFadePlane(), nullptr);
    EXPECT_TRUE(node.GetTiltStart().IsInvalid());
    // The amount goes back to 0.5, the starting value, from the 0.25 that FillDistinct set.
    EXPECT_EQ(node.GetFadeAmount(), 0.5);
}

// --- Transforms ------------------------------------------------------------------------------

TEST(cmObjectNodeTransform, ScaleByTwoDoublesXYScaleAndTheEffectiveBaseAndKeepsWorldSlopes)
{
    cmTestPlaneNode node;
    node.SetBaseHeight(1.0f);
    // The scale is measured as the length of a transformed diagonal. With 0.7071 per axis,
    // doubling gives sqrt(2) * 1.4142, about 1.99998, hence the 1e-4 tolerance here and for the
    // effective base.
    ASSERT_TRUE(node.SetTransform(ScalingMatrix2D(gePoint2(0, 0), geVector2(2, 2)), true));
    // |F(0.7071, 0.7071) - F(0, 0)| with the rounded diagonal.
    EXPECT_NEAR(node.GetXYScale(), 2.0, 1e-4);
    EXPECT_NEAR(node.GetEffectiveBaseHeight(), 2.0 * node.GetBaseHeight(), 1e-4);
    EXPECT_EQ(node.GetWorldBox(), geBox2(gePoint2(0, 0), gePoint2(20, 10)));

    // A tilt set in world units rises by tan(angle) per world unit: 4 world units
    // are 2 local ones.
    node.SetTiltEnabled(true);
    // World x of 2 and 6 become local 1 and 3. The point at the end must gain 4 * 0.577 = 2.309,
    // although it lies just 2 local units from the start.
    ASSERT_TRUE(node.SetTilt({2, 2}, {6, 2}, 30));
    EXPECT_NEAR(EffectAt(node, node.GetToLocal() * gePoint2(6, 2)), 4 * TanDegrees(30), 1e-3);

    // Scaling again rescales the angle and the tilt stays on the component.
    ASSERT_TRUE(node.TransformRelative(ScalingMatrix2D(gePoint2(0, 0), geVector2(1.5, 1.5)), false));
    // The angle itself is multiplied by the scale change, 30 * 1.5 = 45, not its tangent. The end
    // points are kept in local units, so they stay at 1 and 3 while their world positions move.
    EXPECT_NEAR(node.GetTiltAngle(), 45.0, 1e-3);
    EXPECT_NEAR(node.GetTiltStart().x, 1.0, 1e-9);
    EXPECT_NEAR(node.GetTiltEnd().x, 3.0, 1e-9);
}

TEST(cmObjectNodeTransform, NonFiniteAndSingularMatricesChangeNothing)
{
    cmTestPlaneNode node;
    // A translation other than the identity, so that a refused call which reset the matrix would
    // be noticed.
    const geMatrix3 before = TranslationMatrix2D(geVector2(3, 4));
    ASSERT_TRUE(node.SetTransform(before, false));
    const float scale = node.GetXYScale();
    geMatrix3 nan = IdentityMatrix2D();
    nan[0][2] = NAN;
    geMatrix3 infinite = IdentityMatrix2D();
    infinite[1][1] = INFINITY;
    // A zero scale on one axis leaves no inverse, so world points could not be turned back into
    // local ones.
    const geMatrix3 singular = ScalingMatrix2D(gePoint2(0, 0), geVector2(0, 1));
    for (const geMatrix3& m : {nan, infinite, singular}) {
        EXPECT_FALSE(node.SetTransform(m, true));
        EXPECT_FALSE(node.TransformRelative(m, true));
        EXPECT_EQ(node.GetToWorld(), before);
        EXPECT_EQ(node.GetXYScale(), scale);
    }
}

// --- Heights --------------------------------------------------------------------------------

TEST(cmObjectNodeHeight, HiddenMarkedAndOutsideAnswerTheHeightBelow)
{
    cmGroupNode parent;
    cmTestPlaneNode node;   // 1 everywhere over (0, 0)-(10, 5)
    const cmCellIndex cell;
    // The default combine mode lets the higher value win, so 1 over 0.5 shows that the node took
    // part and 0.5 that it was skipped.
    EXPECT_EQ(node.GetHeightAtPoint({5, 2}, 0.5f, nullptr, false, false, cell), 1.0f);
    EXPECT_EQ(node.GetHeightAtPoint({11, 2}, 0.5f, nullptr, true, false, cell), 0.5f);
    node.SetVisible(false);
    EXPECT_EQ(node.GetHeightAtPoint({5, 2}, 0.5f, nullptr, false, false, cell), 0.5f);
    // The first flag makes a hidden node answer. It does not widen the box: the point at x = 11
    // above was asked with the flag set and still got the height below.
    EXPECT_EQ(node.GetHeightAtPoint({5, 2}, 0.5f, nullptr, true, false, cell), 1.0f);
    node.SetVisible(true);
    // Marked-only passes skip unmarked nodes that have a parent.
    EXPECT_EQ(node.GetHeightAtPoint({5, 2}, 0.5f, nullptr, false, true, cell), 1.0f);
    node.SetParent(&parent);
    EXPECT_EQ(node.GetHeightAtPoint({5, 2}, 0.5f, nullptr, false, true, cell), 0.5f);
    node.SetRenderMark(true);
    EXPECT_EQ(node.GetHeightAtPoint({5, 2}, 0.5f, nullptr, false, true, cell), 1.0f);
}

// The range is taken relative to the base and then stretched to include 0: 2..5 over base 1
// becomes 1..4 and then 0..4. Without data the markers pass through with no base subtracted.
TEST(cmObjectNodeHeight, RangeAboveBase)
{
    struct Case {
        float minZ, maxZ, base, low, high;
    };
    const Case cases[] = {
        {2, 5, 1, 0, 4},     // both above: starts at 0
        {-5, -2, 0, -5, 0},  // both below: ends at 0
        {-1, 3, 1, -2, 2},   // across the base
        {N, N, 1, N, N},     // unknown
    };
    for (const Case& c : cases) {
        cmTestPlaneNode node;
        node.SetBaseHeight(c.base);
        // Written straight into the stored fields, so the test depends on the range arithmetic and
        // not on sampling.
        node.minZ_ = c.minZ;
        node.maxZ_ = c.maxZ;
        float low = 0, high = 0;
        node.GetHeightRangeAboveBase(low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(cmObjectNodeHeight, ColourModes)
{
    cmGroupNode group;
    cmTestPlaneNode node;
    struct Case {
        std::int32_t mode;
        bool accepted;
        std::int32_t after;
    };
    for (const Case c : {Case{1, true, 1}, Case{0, true, 0}, Case{2, false, 0}, Case{3, false, 0}}) {
        // Starting from 1 shows that a refused mode falls back to 0 and does not keep the previous
        // value. Mode 3 is refused by this node but accepted by a group.
        node.SetColourMode(1);
        EXPECT_EQ(node.SetColourMode(c.mode), c.accepted) << c.mode;
        EXPECT_EQ(node.GetColourMode(), c.after) << c.mode;
    }
    EXPECT_FALSE(node.SetColourMode(9));
    EXPECT_EQ(node.GetColourMode(), 0);
    EXPECT_TRUE(group.SetColourMode(3));
    EXPECT_EQ(group.GetColourMode(), 3);
}

// --- Sampling ----------------------------------------------------------------------------

// A tilted plane with a hole, placed off the origin: every sampling path is used.
std::unique_ptr<cmTestPlaneNode> SampledNode()
{
    auto node = std::make_unique<cmTestPlaneNode>(geBox2(gePoint2(0, 0), gePoint2(10, 4)));
    node->a = 1.0;
    node->b = 0.5;
    node->c = -0.25;
    // Local x from 0 to 2 has no data, so the visible surface starts inside the box and not at its
    // edge.
    node->holeBelowX = 2.0;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(node->SetTransform(TranslationMatrix2D(geVector2(5, 7)), true));   // notify: boxes follow
    return node;
}

TEST(cmObjectNodeSampling, ZRangeOfAPlaneIsItsClosedFormRange)
{
    auto node = SampledNode();
    // Mode 4 over no data yields no data, as the combine table shows, so sampling in that mode
    // would find no height at all.
    node->SetCombineMode(4);   // sampled as add, and the mode comes back
    node->RecomputeZRange();
    EXPECT_EQ(node->GetCombineMode(), 4);
    // Over x in [2, 10], y in [0, 4]: 1 + 0.5 x - 0.25 y; the grid reaches x = 10 at
    // most one spacing short.
    EXPECT_NEAR(node->GetMinZ(), 1.0, 0.03);
    EXPECT_NEAR(node->GetMaxZ(), 6.0, 0.03);

    // With a default-constructed box there is nothing to sample, and both ends report no data.
    cmTestPlaneNode empty(geBox2{});
    empty.RecomputeZRange();
    EXPECT_EQ(empty.GetMinZ(), N);
    EXPECT_EQ(empty.GetMaxZ(), N);
}

// Compared without tolerance: how the rows are shared out among threads must not change a single
// bit of the range, box or pixels.
TEST(cmObjectNodeSampling, SameResultsOnOneAndEightThreads)
{
    auto run = [](std::int32_t threads, float& minZ, float& maxZ, geBox2& box) {
        // Lives until the lambda returns, so the thread count covers both the range and the
        // preview. The node is built anew for each run, so nothing carries over from the first.
        utScopedParallelThreads scoped(threads);
        auto node = SampledNode();
        node->RecomputeZRange();
        minZ = node->GetMinZ();
        maxZ = node->GetMaxZ();
        return node->CreatePreviewImage(20000, box, 3);
    };
    float min1 = 0, max1 = 0, min8 = 0, max8 = 0;
    geBox2 box1, box8;
    const auto one = run(1, min1, max1, box1);
    const auto eight = run(8, min8, max8, box8);
    ASSERT_TRUE(one && eight);
    EXPECT_EQ(min1, min8);
    EXPECT_EQ(max1, max8);
    EXPECT_EQ(box1, box8);
    EXPECT_EQ(one->width, eight->width);
    EXPECT_EQ(one->height, eight->height);
    EXPECT_TRUE(one->pixels == eight->pixels);
}

TEST(cmObjectNodeSampling, PreviewIsGreyOverGreenTransparentWithABorder)
{
    auto node = SampledNode();
    geBox2 box;
    const auto image = node->CreatePreviewImage(20000, box, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->transparentIndex, 0);
    EXPECT_EQ(image->palette[0].red, 0);
    EXPECT_EQ(image->palette[0].green, 255);
    EXPECT_EQ(image->palette[0].blue, 0);
    // Palette index and brightness are the same number, so the pixel comparisons below can read an
    // index as a grey level.
    for (int i = 1; i < 256; ++i) EXPECT_TRUE(image->palette[i].red == i && image->palette[i].blue == i);
    // The data starts at x = 2 in local coordinates, 7 in world ones: the box starts
    // there less the 3-pixel border.
    const double spacing = box.XLength() / image->width;
    // The edge of the hole can fall between two sample columns, so x may be off by one spacing. In
    // y the data starts exactly at the edge of the box, world 7, which allows a tight tolerance.
    EXPECT_NEAR(box.MinX, 7.0 - 3 * spacing, spacing);
    EXPECT_NEAR(box.MinY, 7.0 - 3 * spacing, 1e-9);
    // The border rows and columns are transparent; the surface is grey, lower on
    // the left (low x) than on the right.
    for (std::int32_t x = 0; x < image->width; ++x) EXPECT_EQ(image->At(x, 0), 0);
    for (std::int32_t y = 0; y < image->height; ++y) EXPECT_EQ(image->At(0, y), 0);
    const std::int32_t mid = image->height / 2;
    // Column 4 and column width - 5 lie one pixel inside the data, just past the 3-pixel border on
    // either side. The expected grey level runs from 5 at the lowest height to 250 at the highest,
    // so 5.5 in the range 1 to 6 gives 5 + 0.9 * 245 = 225.5.
    EXPECT_GE(image->At(4, mid), 1);
    EXPECT_LT(image->At(4, mid), image->At(image->width - 5, mid));
    // Right edge, mid height: 1 + 0.5 * 10 - 0.25 * 2 = 5.5 over the range 1..6.
    EXPECT_NEAR(image->At(image->width - 5, mid), 5 + 4.5 / 5 * 245, 4);
    // The range is filled in by now, although this test makes no RecomputeZRange call of its own.
    EXPECT_NEAR(node->GetMinZ(), 1.0, 0.05);

    // Nothing to show.
    node->holeBelowX = 1e9;
    EXPECT_FALSE(node->CreatePreviewImage(20000, box, 3));
    EXPECT_FALSE(SampledNode()->CreatePreviewImage(0, box, 3));
    EXPECT_FALSE(SampledNode()->RenderPreviewImage(20000, box, -1));
    // A border this wide, added on both sides, does not fit in 32 bits and must be refused before
    // the image size is computed. A border of 0 is the smallest valid one.
    EXPECT_FALSE(SampledNode()->RenderPreviewImage(20000, box, std::numeric_limits<std::int32_t>::max()));
    EXPECT_TRUE(SampledNode()->RenderPreviewImage(20000, box, 0));
}

// --- Damaged trees -------------------------------------------------------------------------

// A chain of `depth` groups above a node: groups[0] is the parent, the last the root.
struct Chain {
    // Held by pointer so that the groups keep their addresses while the vector grows. Members are
    // destroyed in reverse order, so the node goes before the groups it points to.
    std::vector<std::unique_ptr<cmGroupNode>> groups;
    cmTestPlaneNode node;

    // Needs a depth of at least 1, since front() of an empty vector is undefined.
    explicit Chain(int depth)
    {
        for (int i = 0; i < depth; ++i) groups.push_back(std::make_unique<cmGroupNode>());
        node.SetParent(groups.front().get());
        for (int i = 0; i + 1 < depth; ++i) groups[i]->SetParent(groups[i + 1].get());
    }
};

TEST(cmObjectNodeTree, AParentChainOver100GroupsIsRefusedWithAMessageAndChangesNothing)
{
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    const geMatrix3 move = TranslationMatrix2D(geVector2(1, 1));
    {
        // Exactly at the limit: 100 groups still work. The last group, index 99, is the root, so
        // the top-level node is the one below it, index 98.
        Chain fine(100);
        EXPECT_TRUE(fine.node.SetTransform(move, true));
        geBox2 box;
        geMatrix3 m;
        EXPECT_TRUE(fine.node.GetRealWorldBounds(box, m));
        EXPECT_EQ(fine.node.GetTopLevelNode(), fine.groups[98].get());
        EXPECT_TRUE(shell.Messages().empty());
    }
    Chain deep(101);
    EXPECT_FALSE(deep.node.SetTransform(move, true));
    EXPECT_TRUE(deep.node.GetToWorld().IsIdentity(0.0));
    geBox2 box;
    geMatrix3 m;
    EXPECT_FALSE(deep.node.GetRealWorldBounds(box, m));
    // These two lookups answer null without a message, which is why just three messages are
    // expected further down.
    EXPECT_EQ(deep.node.GetTopLevelNode(), nullptr);
    EXPECT_EQ(deep.node.FindOwningTree(), nullptr);
    // Without usable bounds there is nothing to sample, so the range becomes no data.
    deep.node.RecomputeZRange();
    EXPECT_EQ(deep.node.GetMinZ(), N);
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 3u);   // SetTransform, GetRealWorldBounds, RecomputeZRange's bounds
    EXPECT_EQ(messages[0].text, "ObjectNode::SetTransform - Internal Tree Error");
    EXPECT_EQ(messages[1].text, "ObjectNode::GetRealWorldBounds - Internal Tree Error");

    // A loop of parents is the same damage, and ends.
    cmGroupNode a, b;
    // Such a walk never meets a null parent, so the limit on its length is what ends it.
    a.SetParent(&b);
    b.SetParent(&a);
    cmTestPlaneNode looped;
    looped.SetParent(&a);
    EXPECT_FALSE(looped.SetTransform(move, true));
    EXPECT_EQ(looped.FindOwningTree(), nullptr);
    // Locals are destroyed in reverse order, b before a, so without this a would be left pointing
    // at a destroyed parent.
    a.SetParent(nullptr);
}

TEST(cmObjectNodeTree, TopLevelNodeAndInsideGroup)
{
    // The top-level node is the ancestor directly below the root. g1 is therefore its own
    // top-level node and not inside a group, while the root has none.
    Chain chain(3);   // node -> g0 -> g1 -> root g2
    EXPECT_EQ(chain.node.GetTopLevelNode(), chain.groups[1].get());
    EXPECT_TRUE(chain.node.IsInsideGroup());
    EXPECT_EQ(chain.groups[1]->GetTopLevelNode(), chain.groups[1].get());
    EXPECT_FALSE(chain.groups[1]->IsInsideGroup());
    EXPECT_EQ(chain.groups[2]->GetTopLevelNode(), nullptr);
    EXPECT_EQ(chain.groups[0]->GetParentId(), chain.groups[1]->GetId());
}

TEST(cmObjectNodeTree, ANotifiedTransformRefreshesTheBoundsUpToTheRoot)
{
    cmGroupNode root;
    std::unique_ptr<cmObjectNode> group = std::make_unique<cmGroupNode>("inner");
    // Plain pointers are taken before AddChild receives the owning ones, because the test still
    // needs the nodes afterwards.
    cmGroupNode* inner = static_cast<cmGroupNode*>(group.get());
    ASSERT_TRUE(root.AddChild(group, true));
    std::unique_ptr<cmObjectNode> leaf = std::make_unique<cmTestPlaneNode>();
    cmObjectNode* node = leaf.get();
    ASSERT_TRUE(inner->AddChild(leaf, true));
    // Fills the boxes first, so that a later change or the lack of one can be seen.
    root.GetBoundingBox();
    ASSERT_EQ(inner->GetWorldBox(), geBox2(gePoint2(0, 0), gePoint2(10, 5)));

    ASSERT_TRUE(node->SetTransform(TranslationMatrix2D(geVector2(100, 0)), false));
    EXPECT_EQ(inner->GetWorldBox(), geBox2(gePoint2(0, 0), gePoint2(10, 5)));   // not told
    // The matrix is the same as before; the notification alone must bring both ancestors up to
    // date.
    ASSERT_TRUE(node->SetTransform(TranslationMatrix2D(geVector2(100, 0)), true));
    EXPECT_EQ(inner->GetWorldBox(), geBox2(gePoint2(100, 0), gePoint2(110, 5)));
    EXPECT_EQ(root.GetWorldBox(), geBox2(gePoint2(100, 0), gePoint2(110, 5)));
}

TEST(cmObjectNodeTree, RealWorldBoundsComposeEveryAncestor)
{
    Chain chain(2);
    // The transforms apply from the node outwards: scale, then move, then turn. A quarter turn
    // maps (x, y) to (-y, x), so x 100..120 and y 0..10 become x -10..0 and y 100..120. Moving
    // after the turn would put the box at x 90..100. No call notifies, so the result has to come
    // from the matrices and not from refreshed boxes.
    ASSERT_TRUE(chain.node.SetTransform(ScalingMatrix2D(gePoint2(0, 0), geVector2(2, 2)), false));
    ASSERT_TRUE(chain.groups[0]->SetTransform(TranslationMatrix2D(geVector2(100, 0)), false));
    ASSERT_TRUE(chain.groups[1]->SetTransform(RotationMatrix2D(gePoint2(0, 0), 90), false));
    geBox2 box;
    geMatrix3 m;
    ASSERT_TRUE(chain.node.GetRealWorldBounds(box, m));
    // (0, 0)-(10, 5) scaled to (0, 0)-(20, 10), moved to x 100..120, turned a quarter.
    EXPECT_NEAR(box.MinX, -10, 1e-9);
    EXPECT_NEAR(box.MaxX, 0, 1e-9);
    EXPECT_NEAR(box.MinY, 100, 1e-9);
    EXPECT_NEAR(box.MaxY, 120, 1e-9);
    // The returned matrix must agree with the box: the local origin moves to (100, 0) and turns to
    // (0, 100).
    const gePoint2 p = m * gePoint2(0, 0);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 100, 1e-9);
}

}  // namespace

}  // namespace unity_cmObjectNodeTest
