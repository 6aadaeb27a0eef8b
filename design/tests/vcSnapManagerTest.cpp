// The snapping engine: the rounding rules, the chain of guides, grid, geometry
// and constraints, the geometry snap over layers, and the settings in the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "utProfile.h"
#include "vcCadContour.h"
#include "vcDesignTestSupport.h"
#include "vcSnapTestSupport.h"
#include "vdContour.h"

namespace unity_vcSnapManagerTest {

using vcTest::SnapDocument;
using vcTest::SnapTest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- rules ---------------------------------------------------------------------------------

TEST(vcSnapRules, RoundLengthTakesTheStepOfTheFirstRowTheBaseExceedsAndRoundsHalvesAwayFromZero) {
    // The base only chooses the step and the value is then rounded to a multiple of it. For 149:
    // base 50.5 gives step 100 and 1.49 rounds to 1, so 100; base 50.0 gives step 50 and 2.98
    // rounds to 3, so 150; base 20.0 gives step 20 and 7.45 rounds to 7, so 140.
    struct Case {
        double value, base, expected;
    };
    // Each boundary of the step table twice: just above it, and exactly on it
    // (which falls to the next row).
    const Case cases[] = {
        {149.0, 50.5, 100},  {149.0, 50.0, 150},       {149.0, 20.5, 150},    {149.0, 20.0, 140},
        {149.0, 10.5, 140},  {149.0, 10.0, 150},       {149.0, 1.5, 150},     {149.3, 1.0, 149},
        {2.34, 0.15, 2},     {2.34, 0.1, 2.5},         {2.34, 0.07, 2.5},     {2.34, 0.05, 2.3},
        {2.34, 0.02, 2.3},   {2.344, 0.01, 2.34},      {2.344, 0.005, 2.34},  {2.3444, 0.001, 2.344},
        {2.3444, 0.0005, 2.344}, {2.34444, 0.0001, 2.34444}, {2.34444, 0.0, 2.34444},
        // Halves away from zero, both signs.
        {-7.5, 0.2, -8},     {7.5, 0.2, 8},            {-2.4, 0.2, -2},       {0.04, 0.00005, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "RoundLength(" << c.value << ", " << c.base << ")");
        // Compared with a tolerance because steps such as 0.1 have no exact binary form.
        EXPECT_NEAR(RoundLength(c.value, c.base), c.expected, 1e-9);
    }
}

TEST(vcSnapRules, RoundingOfHugeQuotientsStaysInDoubleInsteadOfOverflowingAnInteger) {
    // 1e30 / 0.00001 does not fit any integer type.
    EXPECT_NEAR(RoundLength(1e30, 0.0) / 1e30, 1.0, 1e-12);
    // Dividing by the value makes the tolerance relative; an absolute 1e-12 means nothing at this
    // size. The quotient here is -3e20, beyond the range of a 64-bit integer.
    EXPECT_NEAR(RoundLength(-3e15, 0.0) / -3e15, 1.0, 1e-12);
    // The quotient is about 7.4e300, still below the largest double, so rounding it and
    // multiplying back returns the value.
    EXPECT_NEAR(vcRoundToStep(7.4, 1e-300), 7.4, 1e-12);
}

TEST_F(SnapTest, GridSpacingAndRoundingFollowTheSharedValues) {
    vcSnapGrid grid;  // mm: the shared spacing 0 becomes 5
    EXPECT_EQ(grid.GetSpacing(), 5.0);
    EXPECT_FALSE(grid.IsSnapping());
    // A point that no snap below can produce; it shows that a failed Snap leaves the output alone.
    gePoint2 out{-1, -1};
    EXPECT_FALSE(grid.Snap({7.4, 2.6}, 10.0, out)) << "snap switch off";
    grid.SetSnapOn(true);
    EXPECT_TRUE(grid.IsSnapping());

    // The candidate of (7.4, 2.6) is (5, 5), 3.394 away: the test is strict.
    EXPECT_FALSE(grid.Snap({7.4, 2.6}, 3.39, out));
    EXPECT_EQ(out, (gePoint2{-1, -1}));
    EXPECT_TRUE(grid.Snap({7.4, 2.6}, 3.4, out));
    EXPECT_EQ(out, (gePoint2{5, 5}));
    // -7.5 / 5 is -1.5, which goes to -2 and so to -10.
    EXPECT_EQ(grid.RoundToGrid(-7.5, 1.0), -10.0);  // half away from zero
    // The factor multiplies the spacing: 7.4 / 15 is 0.49, which rounds to 0.
    EXPECT_EQ(grid.RoundToGrid(7.4, 3.0), 0.0);     // spacing 15
    // A factor of 0.2 would make the spacing 1 and give 7. It is raised to 1, so the spacing stays
    // 5.
    EXPECT_EQ(grid.RoundToGrid(7.4, 0.2), 5.0);     // factor at least 1
    EXPECT_NEAR(vcSnapGrid().RoundToGrid(7.4, 1.0), 5.0, 0.0) << "a second grid shares the values";

    grid.SetSpacing(0.0);
    // The switch is still on; a spacing of 0 is enough to stop the grid. Rounding then returns its
    // argument unchanged and never divides by 0.
    EXPECT_FALSE(grid.IsSnapping());
    EXPECT_FALSE(grid.Snap({7.4, 2.6}, 100.0, out));
    EXPECT_EQ(grid.RoundToGrid(7.4, 1.0), 7.4);
}

TEST_F(SnapTest, AGridSpacingThatIsNoPositiveNumberTurnsTheGridOffInsteadOfGivingNaNPoints) {
    vcSnapGrid grid;
    grid.SetSnapOn(true);
    // These values need more than one kind of check: NaN fails every comparison, so a test for
    // "zero or less" lets it through, and positive infinity passes a test for "greater than zero".
    for (double spacing : {kInf, -kInf, kNaN, -5.0}) {
        SCOPED_TRACE(spacing);
        grid.SetSpacing(spacing);
        EXPECT_EQ(grid.GetSpacing(), 0.0);
        EXPECT_FALSE(grid.IsSnapping());
        EXPECT_EQ(grid.RoundToGrid(7.4, 1.0), 7.4);
    }
    grid.SetSpacing(1e-300);  // tiny but finite: kept, and rounding stays exact enough
    EXPECT_NEAR(grid.RoundToGrid(7.4, 1.0), 7.4, 1e-12);
}

TEST_F(SnapTest, SnapAngleRoundsTheDirectionToAStepAndKeepsTheDistance) {
    // An engine of its own, so that the odd settings tried below do not reach the shared one.
    vcSnapManager engine;
    const gePoint2 ref{1, 1};
    gePoint2 out;
    // 44 degrees from ref, 10 away: the 45-degree point is 0.1745 away.
    const double r = 44.0 * M_PI / 180.0;
    const gePoint2 p{1 + 10 * std::cos(r), 1 + 10 * std::sin(r)};
    // The snapped point keeps its distance from ref, so the gap is the chord of one degree at
    // radius 10: 2 * 10 * sin(0.5 degrees) = 0.1745. That lies between the two tolerances tried
    // here.
    EXPECT_FALSE(engine.SnapAngle(p, ref, out, 0.17));
    ASSERT_TRUE(engine.SnapAngle(p, ref, out, 0.18));
    EXPECT_NEAR(out.x, 1 + 10 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(out.y, 1 + 10 * std::sqrt(0.5), 1e-12);

    // 7.5 degrees is half a step: rounds up to 15, 7.5 away, beyond the 3-degree tolerance.
    const double h = 7.5 * M_PI / 180.0;
    // The point tolerance of 10 is far larger than the gap, so it is the angle tolerance alone
    // that refuses.
    EXPECT_FALSE(engine.SnapAngle({1 + std::cos(h), 1 + std::sin(h)}, ref, out, 10.0));
    // 359 degrees is one degree from 360.
    const double w = 359.0 * M_PI / 180.0;
    // 359 / 15 is 23.93, which rounds to 24 steps or 360 degrees. The distance of 2 is kept, so
    // the result is (3, 1).
    ASSERT_TRUE(engine.SnapAngle({1 + 2 * std::cos(w), 1 + 2 * std::sin(w)}, ref, out, 1.0));
    EXPECT_NEAR(out.x, 3.0, 1e-12);
    EXPECT_NEAR(out.y, 1.0, 1e-12);

    engine.Settings().constraintAngleTol = 0.0;
    // The cursor lies on the reference, where the distance is 0 and no point tolerance could
    // refuse it. The refusals here and below therefore come from the unusable settings.
    EXPECT_FALSE(engine.SnapAngle(ref, ref, out, 1.0));
    engine.Settings().constraintAngleTol = 3.0;
    engine.Settings().constraintAngle = -15.0;
    EXPECT_FALSE(engine.SnapAngle(ref, ref, out, 1.0));
    // A step far too small for an integer count still answers sensibly.
    engine.Settings().constraintAngle = 1e-300;
    // With such a step each direction is already a multiple of it, so the point comes back as its
    // own answer, even within a tolerance of 1e-9.
    ASSERT_TRUE(engine.SnapAngle(p, ref, out, 1e-9));
    EXPECT_NEAR(out.x, p.x, 1e-12);
    EXPECT_NEAR(out.y, p.y, 1e-12);
}

// ---- the chain -----------------------------------------------------------------------------

TEST_F(SnapTest, WithoutADocumentNothingSnapsAndTheCursorPointComesBack) {
    gePoint2 out;
    int cursor = -1;
    // The reference equals the cursor point, which the constraints would accept at once if they
    // were asked. The result shows that the chain does not get that far without a document.
    EXPECT_EQ(vcSnapManager::Get().Snap({3, 4}, out, 100.0, &cursor, {3, 4}), vcSnapCode::kNone);
    EXPECT_EQ(out, (gePoint2{3, 4}));
    EXPECT_EQ(cursor, 475);
}

TEST_F(SnapTest, GuidesThenGridThenGeometryThenConstraintsTheFirstSuccessWins) {
    // The document is never handed to the engine; creating it is enough for the engine to find its
    // guides, grid and layers.
    SnapDocument doc;
    // The last argument is the direction in degrees: 90 makes a vertical guide at x = 0.7.
    doc.guides.AddGuide(std::make_unique<vcGuideLine>(0.7, 0.0, 90.0));
    doc.grid.SetSnapOn(true);  // spacing 5
    doc.layers.AddLayer(new vcCadLayer("cuts"), -1);
    doc.layers.GetLayerAt(0)->AddObject(new vcCadContour(vcTest::Square(0.1, -0.1, 10)), false);
    vcSnapManager& engine = vcSnapManager::Get();
    // Every link has an answer within 0.5 of p.
    const gePoint2 p{0.3, 0.2}, ref{20.0, 0.0};

    struct Step {
        const char* what;
        int code, cursor;
        gePoint2 out;
    };
    // The answers lie 0.4, 0.36, 0.36 and 0.2 away from p. The guide is the farthest and still
    // comes first, so the order of the links decides and not the distance.
    const Step steps[] = {
        {"guide", 1, 465, {0.7, 0.2}},
        {"grid", 5, 468, {0, 0}},
        {"geometry", 6, 469, {0.1, -0.1}},
        {"level with the reference", 11, 473, {0.3, 0.0}},
        {"nothing", 0, 475, p},
    };
    // The steps build on each other: each one switches off the link that answered, and the next
    // row expects it to stay off. Rows cannot be reordered or run singly.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        gePoint2 out;
        int cursor = -1;
        EXPECT_EQ(engine.Snap(p, out, 0.5, &cursor, ref), s.code);
        EXPECT_EQ(cursor, s.cursor);
        EXPECT_NEAR(out.x, s.out.x, 1e-12);
        EXPECT_NEAR(out.y, s.out.y, 1e-12);
        // Switch off what answered, so that the next link is asked.
        if (s.code == 1) doc.guides.SetVisible(false);
        if (s.code == 5) doc.grid.SetSnapOn(false);
        if (s.code == 6) engine.Settings().snapGeometry = false;
        if (s.code == 11) engine.Settings().snapConstraints = false;
    }
}

TEST_F(SnapTest, AGuideCrossingBeatsANearerGridPoint) {
    SnapDocument doc;
    doc.grid.SetSnapOn(true);
    doc.guides.AddGuide(std::make_unique<vcGuideLine>(10.9, 0.0, 90.0));
    doc.guides.AddGuide(std::make_unique<vcGuideLine>(0.0, 10.9, 0.0));
    gePoint2 out;
    int cursor = 0;
    // The tolerance is applied to each guide and not to the crossing. Both guides are 0.8 away,
    // within 1.0, while the crossing itself is 1.13 away and still wins. The grid point (10, 10),
    // only 0.14 away, is not reached.
    EXPECT_EQ(vcSnapManager::Get().Snap({10.1, 10.1}, out, 1.0, &cursor), vcSnapCode::kGuideCrossing);
    EXPECT_EQ(out, (gePoint2{10.9, 10.9}));
    EXPECT_EQ(cursor, 467);
}

TEST_F(SnapTest, AGuideExactlyAtTheToleranceSnapsWhileTheReferenceExactlyAtItDoesNot) {
    SnapDocument doc;
    gePoint2 out;
    // Constraints first, no guide: 1 away in y is not "within" 1.
    EXPECT_EQ(vcSnapManager::Get().Snap({10, 1}, out, 1.0, nullptr, {0, 0}), vcSnapCode::kNone);
    // Strictly less than the tolerance in y, so the cursor drops to the level of the reference.
    EXPECT_EQ(vcSnapManager::Get().Snap({10, 0.75}, out, 1.0, nullptr, {0, 0}), vcSnapCode::kLevelWithReference);
    // The angle constraint does not step in either: the direction is 84.3 degrees, 5.7 away from
    // 90 and so outside the 3 degrees allowed. The point (10, 1) above misses 0 degrees by the
    // same amount.
    EXPECT_EQ(vcSnapManager::Get().Snap({1, 10}, out, 1.0, nullptr, {0, 0}), vcSnapCode::kNone);
    EXPECT_EQ(vcSnapManager::Get().Snap({0.75, 10}, out, 1.0, nullptr, {0, 0}), vcSnapCode::kPlumbWithReference);
    EXPECT_EQ(out, (gePoint2{0, 10}));

    doc.guides.AddGuide(std::make_unique<vcGuideLine>(2.0, 0.0, 90.0));
    // The guide is at x = 2 and the cursor at x = 3, so the distance equals the tolerance of 1.
    // Guides include that limit, unlike the constraints above. No reference is passed, so only the
    // guide can answer.
    EXPECT_EQ(vcSnapManager::Get().Snap({3, 50}, out, 1.0, nullptr), vcSnapCode::kVerticalGuide);
    EXPECT_EQ(out, (gePoint2{2, 50}));
}

TEST_F(SnapTest, WithOnlyTheAngleConstraintAPointOnTheReferenceSnapsToItself) {
    SnapDocument doc;
    // With this left on, the level constraint would answer first and the angle would not be
    // reached. The change is made to the shared engine, and other tests count on the default
    // without setting it.
    vcSnapManager::Get().Settings().snapVertHoriz = false;
    gePoint2 out;
    int cursor = 0;
    // A cursor on the reference has no direction to round. The angle constraint must still answer,
    // with the point unchanged.
    EXPECT_EQ(vcSnapManager::Get().Snap({4, 5}, out, 0.5, &cursor, {4, 5}), vcSnapCode::kConstraintAngle);
    EXPECT_EQ(out, (gePoint2{4, 5}));
    EXPECT_EQ(cursor, 474);
    // Without a reference the constraints are not asked.
    EXPECT_EQ(vcSnapManager::Get().Snap({4, 5}, out, 0.5, &cursor), vcSnapCode::kNone);
}

TEST_F(SnapTest, OfTwoGuidesInReachTheNearerWinsAndHiddenGuidesDoNotSnap) {
    SnapDocument doc;
    doc.guides.AddGuide(std::make_unique<vcGuideLine>(10.0, 0.0, 90.0));
    doc.guides.AddGuide(std::make_unique<vcGuideLine>(10.5, 0.0, 90.0));
    gePoint2 out;
    // The guides are 0.3 and 0.2 away, both within 0.4. The second one added wins, so it is the
    // distance that decides between guides, not their order.
    EXPECT_EQ(vcSnapManager::Get().Snap({10.3, 7}, out, 0.4, nullptr), vcSnapCode::kVerticalGuide);
    EXPECT_EQ(out, (gePoint2{10.5, 7}));
    doc.guides.SetVisible(false);
    EXPECT_EQ(vcSnapManager::Get().Snap({10.3, 7}, out, 0.4, nullptr), vcSnapCode::kNone);
    // On failure the output is the cursor point itself, not what the previous call left in it.
    EXPECT_EQ(out, (gePoint2{10.3, 7}));
}

// ---- geometry ------------------------------------------------------------------------------

namespace {

// Layers in which only some objects may offer snap points. Every object that
// must not be asked lies nearer to the test cursors than the ones that may.
struct GeometryFixture {
    // Fills the manager it is given and keeps nothing, so the fixture object itself has no further
    // use once built.
    explicit GeometryFixture(vcCadLayerManager& layers) {
        auto* cuts = new vcCadLayer("cuts");
        auto* hidden = new vcCadLayer("hidden");
        auto* noSnap = new vcCadLayer("no snap");
        layers.AddLayer(cuts, -1);
        layers.AddLayer(hidden, -1);
        layers.AddLayer(noSnap, -1);
        // The two layers are shut out by different switches, one by visibility and one by its snap
        // setting, so that each rule is tested by itself.
        hidden->SetVisible(false);
        noSnap->SetSnapEnabled(false);

        // Offers: ends (0,0) (10,0) (10,10) (0,10), midpoints (5,0) (10,5) (5,10)
        // (0,5), centre (5,5).
        cuts->AddObject(new vcCadContour(vcTest::Square(0, 0, 10)), false);
        // A quarter arc around (35, 0) from (40, 0) to (35, 5): ends, arc centre
        // (35, 0), centre of gravity (37.5, 2.5) (the chord's middle).
        auto arc = std::make_unique<vdContour>(0.001);
        arc->AppendPoint(40.0, 0.0);
        arc->ArcTo(gePoint2{35, 5}, gePoint2{35, 0}, true);
        cuts->AddObject(new vcCadContour(std::move(arc)), false);

        // Its corner (0.1, 0.1) is 0.22 from the cursor (0.3, 0.2), nearer than the permitted end
        // (0, 0) at 0.36. If the flag were ignored, this corner would win and the test would fail.
        auto* notTarget = new vcCadContour(vcTest::Square(0.1, 0.1, 3));
        notTarget->SetFlag(vcCadObject::kSnapTarget, false);
        cuts->AddObject(notTarget, false);
        // The same trap for the midpoint (5, 0): from the cursor (5.2, 0.4) this corner is 0.32
        // away and the midpoint 0.45.
        auto* invisible = new vcCadContour(vcTest::Square(5.1, 0.1, 3));
        invisible->SetFlag(vcCadObject::kVisible, false);
        cuts->AddObject(invisible, false);
        // Traps for the arc centre (35, 0) and the square's centre (5, 5): in both cases the
        // corner of the barred object is nearer to the test cursor.
        hidden->AddObject(new vcCadContour(vcTest::Square(35.1, 0.1, 3)), false);
        noSnap->AddObject(new vcCadContour(vcTest::Square(5.2, 5.2, 3)), false);
    }
};

}  // namespace

TEST_F(SnapTest, GeometryAsksOnlyVisibleSnappingLayersAndVisibleTargetObjects) {
    SnapDocument doc;
    GeometryFixture fixture(doc.layers);
    struct Case {
        gePoint2 cursor;
        bool ends, mids, arcCentres, objCentres;
        int code;
        gePoint2 out;
    };
    // The codes tell the kinds apart: 6 end, 7 midpoint, 8 arc centre, 9 object centre. A result
    // of 0 goes with the cursor point returned as it was.
    const Case cases[] = {
        {{0.3, 0.2}, true, true, true, true, 6, {0, 0}},
        {{5.2, 0.4}, true, true, true, true, 7, {5, 0}},
        {{5.3, 5.4}, true, true, true, true, 9, {5, 5}},
        {{35.3, 0.4}, true, true, true, true, 8, {35, 0}},
        {{39.6, 0.3}, true, true, true, true, 6, {40, 0}},
        {{37.2, 2.2}, true, true, true, true, 9, {37.5, 2.5}},
        // Switched off kinds are not offered.
        {{0.3, 0.2}, false, true, true, true, 0, {0.3, 0.2}},
        {{5.2, 0.4}, true, false, true, true, 0, {5.2, 0.4}},
        {{35.3, 0.4}, true, true, false, true, 0, {35.3, 0.4}},
        {{5.3, 5.4}, true, true, true, false, 0, {5.3, 5.4}},
        {{20, 20}, true, true, true, true, 0, {20, 20}},
    };
    vcGeomSnap& geom = vcSnapManager::Get().GeomSnap();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor.x << ", " << c.cursor.y << " switches " << c.ends
                                        << c.mids << c.arcCentres << c.objCentres);
        // All four switches are written for every case, so nothing carries over from the case
        // before.
        geom.snapEnds = c.ends;
        geom.snapMidPoints = c.mids;
        geom.snapArcCentres = c.arcCentres;
        geom.snapObjCentres = c.objCentres;
        gePoint2 out;
        // Without guides, a grid switched on or a reference point, geometry is the only link of
        // the chain that can answer. Null is allowed for the cursor argument.
        EXPECT_EQ(vcSnapManager::Get().Snap(c.cursor, out, 1.0, nullptr), c.code);
        EXPECT_NEAR(out.x, c.out.x, 1e-9);
        EXPECT_NEAR(out.y, c.out.y, 1e-9);
    }
}

TEST_F(SnapTest, OfEquallyNearCandidatesTheFirstAskedStays) {
    // The geometry snap takes the layers directly, so no document is needed here.
    vcCadLayerManager layers;
    auto* a = new vcCadLayer("a");
    auto* b = new vcCadLayer("b");
    layers.AddLayer(a, -1);
    layers.AddLayer(b, -1);
    // The cursor (5, 1) is 1 from a's end (5, 0)... and from b's end (5, 2).
    a->AddObject(new vcCadContour(vcTest::Open({{5, 0}, {9, 0}})), false);
    b->AddObject(new vcCadContour(vcTest::Open({{5, 2}, {9, 2}})), false);
    gePoint2 out;
    // Both ends are exactly 1 away. The one found first is replaced only by a strictly nearer one,
    // so the order of the layers settles a tie.
    EXPECT_EQ(vcGeomSnap().Snap({5, 1}, out, 1.5, &layers), vcSnapCode::kEnd);
    EXPECT_EQ(out, (gePoint2{5, 0}));
    // Now the ends are 1.001 and 0.999 away, and the second layer wins on distance.
    EXPECT_EQ(vcGeomSnap().Snap({5, 1.001}, out, 1.5, &layers), vcSnapCode::kEnd);
    EXPECT_EQ(out, (gePoint2{5, 2}));
    EXPECT_EQ(vcGeomSnap().Snap({5, 1}, out, 1.5, nullptr), vcSnapCode::kNone);
}

// ---- settings ------------------------------------------------------------------------------

TEST_F(SnapTest, SettingsSavedAreReadBackAndMissingOnesReadAsDefaults) {
    // Saved and loaded are separate engines, so the values can only travel through the profile.
    vcSnapManager saved;
    vcSnapSettings& s = saved.Settings();
    s.snapGeometry = s.snapConstraints = s.snapVertHoriz = s.snapAngular = false;
    s.dispCursorText = s.disp0_90Angles = s.snapLengths = s.snapGuideDragging = false;
    s.constraintAngle = 22.5;
    s.constraintAngleTol = 1.25;
    saved.GeomSnap().snapObjCentres = saved.GeomSnap().snapMidPoints = false;
    saved.SaveSettings();
    // Saving takes two calls, one for the engine and one for its geometry snap. The single
    // LoadSettings on the other engine below reads both back.
    saved.GeomSnap().SaveSettings();
    EXPECT_EQ(ProfileGetInt("vcSnapManager", "vcSM_Version", 0), 1);
    // The angle is stored as text with ten decimals.
    EXPECT_EQ(ProfileGetString("vcSnapManager", "vcSM_ConstraintAngle", ""), "22.5000000000");
    // The fallback of 7 is neither 0 nor 1, so a missing entry cannot pass for a stored switch.
    EXPECT_EQ(ProfileGetInt("vcSnapManager", "vcSM_Disp0_90_Angles", 7), 0);
    EXPECT_EQ(ProfileGetInt("vcGeomSnap", "vcGSM_SnapEnds", 7), 1);

    vcSnapManager loaded;
    loaded.LoadSettings();
    // A reference and not a copy: the checks after the second LoadSettings see the reloaded values
    // through it.
    const vcSnapSettings& l = loaded.Settings();
    EXPECT_FALSE(l.snapGeometry || l.snapConstraints || l.snapVertHoriz || l.snapAngular || l.dispCursorText ||
                 l.disp0_90Angles || l.snapLengths || l.snapGuideDragging);
    EXPECT_EQ(l.constraintAngle, 22.5);
    EXPECT_EQ(l.constraintAngleTol, 1.25);
    EXPECT_FALSE(loaded.GeomSnap().snapObjCentres);
    EXPECT_FALSE(loaded.GeomSnap().snapMidPoints);
    EXPECT_TRUE(loaded.GeomSnap().snapEnds);
    EXPECT_TRUE(loaded.GeomSnap().snapArcCentres);

    // A fresh profile: every value is its default, whatever the engine held.
    utRecordingShell fresh;
    // From here profile reads go to the empty shell, until this object goes out of scope.
    utScopedAppShell installed(fresh);
    // The engine still holds the values loaded above. They all have to be overwritten with
    // defaults, not merely left alone because no entry was found.
    loaded.LoadSettings();
    EXPECT_TRUE(l.snapGeometry && l.snapConstraints && l.snapVertHoriz && l.snapAngular && l.dispCursorText &&
                l.disp0_90Angles && l.snapLengths && l.snapGuideDragging);
    EXPECT_EQ(l.constraintAngle, 15.0);
    EXPECT_EQ(l.constraintAngleTol, 3.0);
    EXPECT_TRUE(loaded.GeomSnap().snapObjCentres && loaded.GeomSnap().snapMidPoints);
}

TEST_F(SnapTest, GridSettingsFollowTheJobsUnitsAndLoadSnapSettingsReadsBoth) {
    // Only some entries are written; the visibility is left out on purpose of the check below,
    // which finds it false.
    WriteProfileInt("vcSnapManager", "vcSM_SnapAngular", 0);
    WriteProfileInt("vcSnapGrid", "vcSnapGridDoSnap", 1);
    ProfileWriteDouble("vcSnapGrid", "vcSnapGridSpacingMM", 2.5);
    ProfileWriteDouble("vcSnapGrid", "vcSnapGridSpacingInches", 0.125);
    // One call loads the shared engine and the shared grid values, so the grid created after it
    // already has them.
    LoadSnapSettings();
    EXPECT_FALSE(vcSnapManager::Get().Settings().snapAngular);
    vcSnapGrid grid;
    EXPECT_TRUE(grid.IsSnapping());
    EXPECT_FALSE(grid.IsVisible());
    EXPECT_EQ(grid.GetSpacing(), 2.5);

    // Each unit has its own spacing entry. After the switch the values are loaded again, this time
    // from the inch entry.
    SetInMM(false);
    vcSnapGrid::LoadSettings();
    EXPECT_EQ(grid.GetSpacing(), 0.125);
    grid.SetSpacing(0.5);
    grid.SetVisible(true);
    vcSnapGrid::SaveSettings();
    EXPECT_EQ(ProfileGetDouble("vcSnapGrid", "vcSnapGridSpacingInches", 0), 0.5);
    // Saving writes the spacing of the current unit only, so the millimetre entry keeps its 2.5.
    EXPECT_EQ(ProfileGetDouble("vcSnapGrid", "vcSnapGridSpacingMM", 0), 2.5);
    EXPECT_EQ(ProfileGetInt("vcSnapGrid", "vcSnapGridVisible", 0), 1);
    EXPECT_EQ(ProfileGetInt("vcSnapGrid", "vcSnapGridVersion", 0), 1);

    // Without stored values a fresh grid in inches starts at 0.25; a stored
    // spacing that is no positive number turns the grid off.
    utRecordingShell fresh;
    fresh.inMM = false;
    utScopedAppShell installed(fresh);
    // The shared values outlive a change of shell and still hold the 0.5 set above; without this
    // reset the default would not show.
    vcSnapGrid::ResetSharedValues();
    EXPECT_EQ(vcSnapGrid().GetSpacing(), 0.25);
    ProfileWriteDouble("vcSnapGrid", "vcSnapGridSpacingInches", -1.0);
    // Creating another grid is enough to pick up the entry just written; no LoadSettings call
    // stands in between.
    EXPECT_EQ(vcSnapGrid().GetSpacing(), 0.0);
}

TEST_F(SnapTest, AContourChangedBehindItsObjectsBackStillOffersItsNewPoints) {
    vcCadLayerManager layers;
    auto* layer = new vcCadLayer("a");
    layers.AddLayer(layer, -1);
    auto* line = new vcCadContour(vcTest::Open({{0, 0}, {5, 0}}));
    layer->AddObject(line, false);
    gePoint2 out;
    // These two calls come before the change on purpose: if snap points are kept from one call to
    // the next, they are in place by now and would be out of date afterwards.
    EXPECT_EQ(vcGeomSnap().Snap({5.2, 0.1}, out, 0.5, &layers), vcSnapCode::kEnd);
    EXPECT_EQ(vcGeomSnap().Snap({20.2, 0.1}, out, 0.5, &layers), vcSnapCode::kNone);
    // Grown through the contour itself, without the object hearing of it.
    ASSERT_TRUE(line->GetContour()->LineTo(gePoint3{20, 0, 0}));
    // The same cursor as in the failed call above. The new end (20, 0) is 0.22 away, within 0.5,
    // and is found only if the points are taken from the contour as it is now.
    EXPECT_EQ(vcGeomSnap().Snap({20.2, 0.1}, out, 0.5, &layers), vcSnapCode::kEnd);
    EXPECT_EQ(out, (gePoint2{20, 0}));
}

}  // namespace unity_vcSnapManagerTest
