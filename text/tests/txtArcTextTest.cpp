/*
 * Drives the arc layout of a text block by dragging its handles or loading a record into it, then
 * measures the block's base curve against plain circle geometry. The layout holds radius, centre,
 * apex and an inside flag, and a radius of 0 means straight text. Rebuild turns these values into
 * the polyline the text stands on, so it has to follow a load; a drag updates the curve by itself.
 * Most numbers come from the test line, 1.4 long and 1 high, centred on (1500, 0). The last tests
 * check that the layout survives being stored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "txtArcText.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtTestFont.h"
#include "vdContourGroupList.h"

namespace unity_txtArcTextTest {

using tp::testing::ByteWriter;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

constexpr double kPi = std::numbers::pi;

// A one-line block "AB" (1.4 long, 1 high) with a straight arc layout rebuilt
// round the middle of its base line, (1500, 0).
std::unique_ptr<txtBlock> ArcBlock(txtTestFont& font, const std::string& text = "AB") {
    auto block = std::make_unique<txtBlock>(text, font, 0, 0, geVector2{1, 0}, false);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns the block.
    EXPECT_TRUE(block->CreateArcText());
    EXPECT_TRUE(block->GetArcText()->Rebuild());
    return block;
}

// Loads an arc record into the block's arc layout and rebuilds it.
void SetArc(txtBlock& block, double radius, gePoint2 centre, gePoint2 apex, bool inside = false) {
    // The order is version, radius, a double left at 0, the inside flag, centre and apex. Loading
    // allows values that no drag is asked for here, such as a radius below the minimum or a
    // negative one.
    const auto bytes = ByteWriter().i32(1).f64(radius).f64(0).u8(inside).f64(centre.x).f64(centre.y).f64(apex.x)
                           .f64(apex.y).b;
    txtArcText* arc = block.GetArcText();
    // A failed load leaves only this helper; the calling test runs on.
    ASSERT_TRUE(LoadAll(bytes, [&](arArchive& ar) { arc->Serialize(ar); }));
    arc->Rebuild();
}

// Every polyline point of the block's base curve lies |radius| from the centre.
void ExpectOnCircle(const txtBlock& block, double tol = 1e-9) {
    const txtArcText& arc = *block.GetArcText();
    const double r = std::fabs(arc.GetRadius());
    // A radius of 0 is a straight layout, for which there is no circle to check.
    ASSERT_GT(r, 0.0);
    const auto& points = block.GetBaseCurve()->GetPoints();
    // The two ends of a single chord lie on the circle too, so at least one point between them is
    // needed to show a real arc.
    ASSERT_GT(points.size(), 2u);
    for (const gePoint2& p : points) EXPECT_NEAR(std::hypot(p.x - arc.GetCentre().x, p.y - arc.GetCentre().y), r, tol);
}

void ExpectPoint(const gePoint2& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

}  // namespace

TEST(TxtArcText, ANewLayoutIsStraightRoundTheMiddleOfTheBaseLine) {
    txtTestFont font;
    // Built by hand because ArcBlock rebuilds at once, and the state before the first rebuild is
    // what is checked here.
    auto block = std::make_unique<txtBlock>("AB", font, 0, 0, geVector2{1, 0}, false);
    ASSERT_TRUE(block->CreateArcText());
    const txtArcText& arc = *block->GetArcText();
    EXPECT_EQ(arc.GetRadius(), 0.0);
    ExpectPoint(arc.GetApex(), 1500, 0);
    EXPECT_EQ(arc.GetCentre(), arc.GetApex());
    // Relies on the kinds from kStartTop to kEndBase having consecutive numbers. None of them
    // exists while the text is straight.
    for (int k = txtArcText::kStartTop; k <= txtArcText::kEndBase; ++k) EXPECT_TRUE(arc.GetHandle(k).IsInvalid());
    // The three handles of straight text stand above each other at the middle: the top of the line
    // at 1, the base at 0 and half the height at 0.5.
    ExpectPoint(arc.GetHandle(txtArcText::kBend), 1500, 1);
    ExpectPoint(arc.GetHandle(txtArcText::kApex), 1500, 0);
    ExpectPoint(arc.GetHandle(txtArcText::kMove), 1500, 0.5);
    // The bounds cover just the handles that exist; the invalid ones must not stretch the box.
    const geBox2 handles = arc.GetHandleBounds();
    ExpectPoint(handles.Min(), 1500, 0);
    ExpectPoint(handles.Max(), 1500, 1);
    // Rebuilding cuts the base line to the first line, centred on the apex.
    ASSERT_TRUE(block->GetArcText()->Rebuild());
    ExpectPoint(block->GetBaseCurve()->GetStartPoint(), 1499.3, 0);
    ExpectPoint(block->GetBaseCurve()->GetEndPoint(), 1500.7, 0);

    // A block without text has no line to lay out, so it gets no arc.
    txtBlock empty;
    EXPECT_FALSE(empty.CreateArcText());
}

TEST(TxtArcText, BendingUpFarAboveStopsShortOfAHalfCircleAndBelowTheBaselineStraightens) {
    txtTestFont font;
    auto block = ArcBlock(font);
    txtArcText& arc = *block->GetArcText();
    const gePoint2 moved = arc.DragHandle(txtArcText::kBend, {1500, 500}, false, {});
    ASSERT_FALSE(moved.IsInvalid());
    // The apex rises at most L / pi above the chord: the circle through the
    // chord ends (+-0.7, 0) and (0, 1.4 / pi).
    const double s = 1.4 / kPi;
    // With half the chord 0.7 and the rise s = 0.4456, the radius is (0.49 + 0.1986) / 0.8913,
    // about 0.7726. Dragging to 500 gives the same result as dragging to s, because the rise is
    // capped.
    EXPECT_NEAR(arc.GetRadius(), (0.49 + s * s) / (2 * s), 1e-9);
    ExpectOnCircle(*block);
    EXPECT_NEAR(block->GetBaseCurve()->GetStartPoint().y, 0.0, 1e-9);  // back on the old chord line
    // The circle through the chord ends would run about 1.75 between them, but the curve is cut to
    // the 1.4 of the text. The tolerance is there because the chords of a polyline add up to
    // slightly less than the arc.
    EXPECT_NEAR(block->GetBaseCurve()->GetLength(), 1.4, 0.01);
    EXPECT_FALSE(arc.GetHandle(txtArcText::kStartTop).IsInvalid());
    EXPECT_TRUE(arc.GetHandle(txtArcText::kApex).IsInvalid());

    // A drag below the baseline ends at straight and does not carry on into inside text.
    ASSERT_FALSE(arc.DragHandle(txtArcText::kBend, {1500, -5}, false, {}).IsInvalid());
    EXPECT_EQ(arc.GetRadius(), 0.0);
    EXPECT_EQ(arc.GetApex(), arc.GetCentre());
}

TEST(TxtArcText, TheMinimumRadiusOfALineOf100) {
    txtTestFont font;
    font.SetGlyph('W', {0, 100, 100, 1});
    auto block = ArcBlock(font, "W");
    txtArcText& arc = *block->GetArcText();
    const gePoint2 apex = arc.GetApex();
    SetArc(*block, 1.0, {apex.x, apex.y - 1.0}, apex);  // below the minimum: raised
    // The circumference must be 1.001 times the text: 100.1 / (2 x pi) is about 15.93. Without
    // that margin the two ends of the text would meet.
    EXPECT_NEAR(arc.GetRadius(), 100 * 1.001 / (2 * kPi), 1e-12);
    EXPECT_NEAR(arc.GetRadius(), 15.93, 0.005);
    ExpectOnCircle(*block);
    // The first and last points leave a gap of 1 - 0.999 of the circle.
    const gePoint2 a = block->GetBaseCurve()->GetStartPoint(), b = block->GetBaseCurve()->GetEndPoint();
    // The gap is an angle in radians: 1 - 100 / 100.1 of the full turn, about 0.00628. On this
    // radius the ends are therefore about 0.1 apart.
    const double gap = 2 * kPi * (1 - 100 / (2 * kPi * arc.GetRadius()));
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 2 * arc.GetRadius() * std::sin(gap / 2), 1e-9);
    EXPECT_NEAR(100 / (2 * kPi * arc.GetRadius()), 0.999, 1e-6);
    // Dragging a radius handle onto the centre's neighbourhood keeps the minimum.
    const gePoint2 c = arc.GetCentre();
    // The point is 2 from the centre, so a radius of 2 is asked for. The drag succeeds but the
    // minimum is kept.
    EXPECT_TRUE(arc.DragHandle(txtArcText::kStartBase, {c.x + 2, c.y}, false, {}).IsInvalid() == false);
    EXPECT_NEAR(arc.GetRadius(), 100 * 1.001 / (2 * kPi), 1e-12);
    // Exactly on the centre the drag is refused outright and not raised to the minimum.
    EXPECT_TRUE(arc.DragHandle(txtArcText::kStartBase, c, false, {}).IsInvalid());
    // The distance from the centre, 40, is above the minimum and becomes the radius as it is; the
    // apex moves out to match.
    ASSERT_FALSE(arc.DragHandle(txtArcText::kEndBase, {c.x, c.y + 40}, false, {}).IsInvalid());
    EXPECT_NEAR(arc.GetRadius(), 40, 1e-12);
    ExpectPoint(arc.GetApex(), c.x, c.y + 40);
    ExpectOnCircle(*block);
}

TEST(TxtArcText, RotatingWithTheConstraintSnapsTheApexTo15Degrees) {
    txtTestFont font;
    auto block = ArcBlock(font);
    // The start angle is chosen so that only snapping the result passes. 80 + 6 = 86 goes to 90,
    // whereas snapping the turn of 6 would leave 80, and snapping before turning would give 75 +
    // 6.
    const double a80 = 80 * kPi / 180;
    SetArc(*block, 10, {0, 0}, {10 * std::cos(a80), 10 * std::sin(a80)});
    txtArcText& arc = *block->GetArcText();
    const gePoint2 handle = arc.GetHandle(txtArcText::kStartTop);
    const double turn = 6 * kPi / 180;
    // The handle turned by 6 degrees about the origin, which is the centre, so its distance from
    // the centre stays the same.
    const gePoint2 target{handle.x * std::cos(turn) - handle.y * std::sin(turn),
                          handle.x * std::sin(turn) + handle.y * std::cos(turn)};
    ASSERT_FALSE(arc.DragHandle(txtArcText::kStartTop, target, true, {}).IsInvalid());
    EXPECT_NEAR(std::atan2(arc.GetApex().y, arc.GetApex().x) * 180 / kPi, 90.0, 1e-9);
    ExpectOnCircle(*block);
    // Without the constraint the turn is the one asked for.
    const gePoint2 h2 = arc.GetHandle(txtArcText::kEndTop);
    ASSERT_FALSE(arc.DragHandle(txtArcText::kEndTop, {h2.x * std::cos(turn) - h2.y * std::sin(turn),
                                                      h2.x * std::sin(turn) + h2.y * std::cos(turn)},
                                false, {})
                     .IsInvalid());
    EXPECT_NEAR(std::atan2(arc.GetApex().y, arc.GetApex().x) * 180 / kPi, 96.0, 1e-9);
    // A point on the centre has no direction, so no turn can be worked out from it.
    EXPECT_TRUE(arc.DragHandle(txtArcText::kStartTop, {0, 0}, false, {}).IsInvalid());  // on the centre
}

TEST(TxtArcText, BendingDownTurnsTheTextInsideAndBackAgain) {
    txtTestFont font;
    auto block = ArcBlock(font);
    txtArcText& arc = *block->GetArcText();
    ASSERT_FALSE(arc.DragHandle(txtArcText::kApex, {1500, -0.3}, false, {}).IsInvalid());
    EXPECT_TRUE(arc.IsInside());
    EXPECT_GT(arc.GetRadius(), 0.0);
    // Inside text hangs from the curve by the full height of its first line, which is 1 here.
    EXPECT_DOUBLE_EQ(arc.GetFirstLineDrop(), 1.0);
    EXPECT_GT(arc.GetCentre().y, arc.GetApex().y);  // bent towards a centre above
    ExpectOnCircle(*block);
    EXPECT_TRUE(arc.GetHandle(txtArcText::kBend).IsInvalid());

    // Like the way down, the way back stops at straight: dragging up to 30 clears the inside flag
    // but does not bend the text outwards in the same drag.
    ASSERT_FALSE(arc.DragHandle(txtArcText::kApex, {1500, 30}, false, {}).IsInvalid());
    EXPECT_FALSE(arc.IsInside());
    EXPECT_EQ(arc.GetRadius(), 0.0);
    // Back on the original baseline.
    EXPECT_NEAR(block->GetBaseCurve()->GetStartPoint().y, 0.0, 1e-9);
}

TEST(TxtArcText, MovingWithTheConstraintKeepsTheLargerPart) {
    txtTestFont font;
    auto block = ArcBlock(font);
    txtArcText& arc = *block->GetArcText();
    const gePoint2 handle = arc.GetHandle(txtArcText::kMove);
    // The last argument is where the drag began. The move from there is (3, 1), so x is kept and y
    // goes back to its start; the returned point is the constrained one.
    const gePoint2 moved = arc.DragHandle(txtArcText::kMove, {handle.x + 3, handle.y + 1}, true, handle);
    ExpectPoint(moved, handle.x + 3, handle.y);
    ExpectPoint(arc.GetApex(), 1503, 0);
    // The apex at 1503 less half the line, 0.7.
    ExpectPoint(block->GetBaseCurve()->GetStartPoint(), 1502.3, 0);
    // Starts from the returned point, so the free move adds (1, -2) to the apex.
    arc.DragHandle(txtArcText::kMove, {moved.x + 1, moved.y - 2}, false, {});
    ExpectPoint(arc.GetApex(), 1504, -2);
}

TEST(TxtArcText, HandlesAreHitInTheirOrderAndOnlyOnOneLineText) {
    txtTestFont font;
    auto block = ArcBlock(font);
    const txtArcText& arc = *block->GetArcText();
    int kind = 0;
    gePoint2 at;
    // The handles stand at heights 1, 0.5 and 0. The point is 0.05 from the top one, within the
    // reach of 0.1.
    EXPECT_TRUE(arc.HitHandle({1500, 1.05}, 0.1, kind, at));
    EXPECT_EQ(kind, txtArcText::kBend);
    EXPECT_TRUE(arc.HitHandle({1500, 0.45}, 0.1, kind, at));
    EXPECT_EQ(kind, txtArcText::kMove);
    EXPECT_FALSE(arc.HitHandle({1500, 3}, 0.1, kind, at));

    auto twoLines = std::make_unique<txtBlock>("AB\nC", font, 0, 0, geVector2{1, 0}, false);
    ASSERT_TRUE(twoLines->CreateArcText());
    EXPECT_TRUE(twoLines->GetArcText()->HitHandle({1500, 0.5}, 0.1, kind, at));
    EXPECT_EQ(kind, txtArcText::kMove);
    // On one line the bend handle would be hit at this height; with two lines there is none, and
    // the move handle is too far away.
    EXPECT_FALSE(twoLines->GetArcText()->HitHandle({1500, 1.0}, 0.1, kind, at));
}

TEST(TxtArcText, HandlesFollowTheBlockTransformAndACollapsedOneRefusesDrags) {
    txtTestFont font;
    auto block = ArcBlock(font);
    block->Transform(TranslationMatrix2D({10, 20}));
    txtArcText& arc = *block->GetArcText();
    // Handles are given after the block's transform, (1500, 1) + (10, 20), while the apex stays in
    // the block's own coordinates. The move of 1 below thus takes the apex to 1501 and not to
    // 1511.
    ExpectPoint(arc.GetHandle(txtArcText::kBend), 1510, 21);
    ASSERT_FALSE(arc.DragHandle(txtArcText::kMove, {1511, 20.5}, false, {}).IsInvalid());
    ExpectPoint(arc.GetApex(), 1501, 0);

    // Scaling y by 0 leaves a matrix without an inverse, so a dragged point cannot be brought back
    // into the block's coordinates. The drags must fail and leave the apex alone.
    block->Transform(ScalingMatrix2D(geVector2{1, 0}));
    const gePoint2 apex = arc.GetApex();
    EXPECT_TRUE(arc.DragHandle(txtArcText::kMove, {0, 0}, false, {}).IsInvalid());
    EXPECT_TRUE(arc.DragHandle(txtArcText::kBend, {1500, 30}, false, {}).IsInvalid());
    EXPECT_EQ(arc.GetApex(), apex);
}

TEST(TxtArcText, ANegativeRadiusIsLaidOutByItsMagnitude) {
    txtTestFont font;
    auto block = ArcBlock(font);
    SetArc(*block, -10, {1500, -10}, {1500, 0});
    const txtArcText& arc = *block->GetArcText();
    // The sign is kept in the stored value; only the layout works with the magnitude 10.
    EXPECT_EQ(arc.GetRadius(), -10.0);
    ExpectOnCircle(*block);
    EXPECT_NEAR(block->GetBaseCurve()->GetLength(), 1.4, 1e-3);
    EXPECT_TRUE(arc.GetHandle(txtArcText::kMove).IsInvalid());
    EXPECT_FALSE(arc.GetHandle(txtArcText::kApex).IsInvalid());
}

TEST(TxtArcText, ExtremeHeightsAgainstTheRadiusStillGiveABoundedArc) {
    struct Case {
        const char* name;
        double heightScale;
        double radius;
    };
    // A tiny height makes the chord tolerance vanish; a huge one exceeds the
    // diameter, which took acos out of its domain.
    const Case cases[] = {{"tiny height", 1e-300, 10.0}, {"height above the diameter", 1000.0, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        txtTestFont font;
        auto block = ArcBlock(font);
        block->GetLine(0)->Scale(1, c.heightScale, 1, 1, 1);
        // The layout keeps a cached height, which has to be renewed after the line is scaled
        // directly.
        block->GetArcText()->RefreshHeight();
        // The radius 0.3 is above the minimum of about 0.223 for this line, so it is not raised
        // and the height really exceeds the diameter of 0.6.
        SetArc(*block, c.radius, {1500, -c.radius}, {1500, 0});
        const auto& points = block->GetBaseCurve()->GetPoints();
        // A polyline of n chords has n + 1 points.
        EXPECT_LE(points.size(), static_cast<std::size_t>(txtArcText::kMaxChords) + 1);
        ExpectOnCircle(*block, 1e-9);
    }
}

TEST(TxtArcText, ScaledInsideTextKeepsItsPlaceThroughSaveAndReopen) {
    txtTestFont font;
    auto block = ArcBlock(font);
    ASSERT_FALSE(block->GetArcText()->DragHandle(txtArcText::kApex, {1500, -0.3}, false, {}).IsInvalid());
    ASSERT_TRUE(block->FitToCurve(0.5));
    vdContourGroupList before(true), after(true);
    ASSERT_TRUE(block->GetContours(&before));
    // The offset of inside text has to follow the scaled height, not the height from before the
    // fit.
    EXPECT_NEAR(block->LineOffset(nullptr), block->GetLine(0)->GetHeight(), 1e-12);
    const auto bytes = StoreBytes([&](arArchive& ar) { ar.WriteObject(block.get()); });
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    // The arc record does not hold the height, so the reopened block has to find it again; an old
    // value would shift the contours.
    auto reopened = ar.ReadObjectAs<txtBlock>();
    ASSERT_TRUE(reopened && reopened->GetContours(&after));
    ASSERT_EQ(before.Count(), after.Count());
    for (int i = 0; i < before.Count(); ++i) {
        const geBox2 a = before[i]->BoundingBox2D(), b = after[i]->BoundingBox2D();
        EXPECT_NEAR(a.MinX, b.MinX, 1e-9);
        EXPECT_NEAR(a.MinY, b.MinY, 1e-9);
        EXPECT_NEAR(a.MaxY, b.MaxY, 1e-9);
    }
}

TEST(TxtArcText, StoredForm) {
    txtTestFont font;
    auto block = ArcBlock(font);
    // Four different coordinates, so that exchanged ones would show. They need not fit the radius:
    // the rebuild keeps them as loaded, although centre and apex are not 12.5 apart.
    SetArc(*block, 12.5, {1, 2}, {3, 4}, true);
    const auto expected = ByteWriter().i32(1).f64(12.5).f64(0).u8(1).f64(1).f64(2).f64(3).f64(4).b;
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { block->GetArcText()->Serialize(ar); }), expected);
    // The record ends after its version, so the version has to be refused before anything else is
    // read.
    txtArcText read;
    EXPECT_EQ(LoadError(ByteWriter().i32(2).b, [&](arArchive& ar) { read.Serialize(ar); }),
              "txtArcText::Serialize - wrong version");
    // Nothing follows the NaN, so this message can only come if the radius is tested as soon as it
    // is read.
    EXPECT_EQ(LoadError(ByteWriter().i32(1).f64(std::nan("")).b, [&](arArchive& ar) { read.Serialize(ar); }),
              "txtArcText::Serialize - invalid value");
    // A copy made for a split keeps everything but the cached height.
    txtArcText copy(block.get(), *block->GetArcText());
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { copy.Serialize(ar); }), expected);
}

}  // namespace unity_txtArcTextTest
