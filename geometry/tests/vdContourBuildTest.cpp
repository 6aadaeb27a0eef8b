/*
 * Exercises building and editing a vdContour, the ordered list of line, arc and Bezier spans,
 * through its public calls. A test typically makes a small contour with whole-number corners,
 * applies one edit, then checks the span count, the end points and, through Chained, that
 * neighbouring spans still meet exactly. Refusals matter as much as successes: they must leave the
 * contour as it was and the argument with its caller. The later tests read the area and box before
 * an edit, so that a cached value which outlives the edit shows up against one worked out afresh
 * on a clone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "geTestPrinters.h"
#include "geTestShapes.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

namespace unity_vdContourBuildTest {

namespace {

using tp::testing::MakeCheckedPolyline;

// Allows for rounding in computed coordinates only. It is far below kTol, so a point that is
// merely within the contour's tolerance still fails a Near check.
constexpr double kEps = 1e-12;
// The tolerance given to the contours built directly here. It also decides which gaps count as
// touching: the tests below expect a start 2 * kTol off a lone point to be refused and one kTol /
// 2 off a span's end to be accepted.
constexpr double kTol = 0.001;

::testing::AssertionResult Near(const gePoint3& a, const gePoint3& b, double eps = kEps) {
    // Each axis is compared on its own, so eps bounds a box and not a distance. An eps of 0 asks
    // for equal coordinates, and a NaN coordinate fails because its comparison is false.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}
::testing::AssertionResult Near(const gePoint2& a, const gePoint2& b, double eps = kEps) {
    // Plan points are lifted to height 0 so that both overloads share one comparison and one
    // failure message.
    return Near(gePoint3{a, 0.0}, gePoint3{b, 0.0}, eps);
}

// Every span starts exactly where the previous one ends.
::testing::AssertionResult Chained(const vdContour& c) {
    // Stays null until the first span has been read, so an empty contour or a single span passes.
    // The joint from the tail back to the head is not looked at; tests of closed contours check
    // that separately with IsClosed or the end points.
    const vdSpan* prev = nullptr;
    int i = 0;
    for (vdContour::Position pos = c.GetHeadPosition(); pos; ++i) {
        const vdSpan* s = c.GetNext(pos);
        // Compared with == and not with Near: after a join both ends must hold the same point, not
        // two points within tolerance.
        if (prev && !(prev->EndPoint3D() == s->StartPoint3D()))
            return ::testing::AssertionFailure() << "gap before span " << i;
        prev = s;
    }
    return ::testing::AssertionSuccess();
}

// Gives one point per span, so the end of the last span is not in the list. Comparing the result
// with a literal list checks the count, the order and the exact start coordinates together.
std::vector<gePoint3> Starts(const vdContour& c) {
    std::vector<gePoint3> out;
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos)->StartPoint3D());
    return out;
}

// The pointers stay owned by the contour and are good only until an edit deletes the spans.
// Comparing them shows whether an edit kept the same span objects or made new ones.
std::vector<const vdSpan*> Spans(const vdContour& c) {
    std::vector<const vdSpan*> out;
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos));
    return out;
}

// The anticlockwise square (0,0) (10,0) (10,10) (0,10), closed.
std::unique_ptr<vdContour> Square(double x0 = 0, double y0 = 0, double side = 10) {
    // The first corner is repeated as the fifth point, which gives four sides with the last ending
    // on the head's start. Side 0 is the bottom, 1 the right, 2 the top and 3 the left; many tests
    // below rely on that numbering.
    return MakeCheckedPolyline({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}});
}

// Returns NAN for a null span or one that is not an arc. NAN is neither near nor equal to
// anything, so a span of the wrong kind fails the bulge check instead of passing by chance.
double BulgeOf(const vdSpan* s) {
    const auto* arc = dynamic_cast<const vdArcSpan*>(s);
    return arc ? arc->Bulge() : NAN;
}

// ---- appending ---------------------------------------------------------------------------

TEST(vdContourBuild, JoiningRuleMovesBothEndsToTheMidpoint) {
    vdContour c(kTol);
    // Ends at (1,0,0). The next piece starts at (1,1,2), so the shared point is the mean on every
    // axis, z included: (1, 0.5, 1).
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 0}, gePoint3{1, 0, 0}));
    // The next piece starts a whole unit (and 2 in z) away: both ends meet halfway.
    ASSERT_TRUE(c.AppendLine(gePoint3{1, 1, 2}, gePoint3{2, 1, 0}, +vdSpanType::LeadOutLine));
    ASSERT_EQ(c.Count(), 2);
    EXPECT_TRUE(Near(c.GetFirstSpan()->EndPoint3D(), {1, 0.5, 1}));
    EXPECT_TRUE(Near(c.GetLastSpan()->StartPoint3D(), {1, 0.5, 1}));
    EXPECT_EQ(c.GetLastSpan()->Type(), +vdSpanType::LeadOutLine);
    EXPECT_TRUE(Chained(c));

    // Arcs and Beziers join the same way.
    ASSERT_TRUE(c.AppendArc(gePoint3{2, 3, 0}, gePoint3{4, 3, 0}, 0.5));
    EXPECT_TRUE(Near(c.GetLastSpan()->StartPoint3D(), {2, 2, 0}));
    ASSERT_TRUE(c.AppendBezier(gePoint3{4, 5, 0}, gePoint3{6, 5, 0}, {4.5, 6}, {5.5, 6}));
    EXPECT_TRUE(Near(c.GetLastSpan()->StartPoint3D(), {4, 4, 0}));
    EXPECT_TRUE(c.GetLastSpan()->IsBezierType());
    EXPECT_TRUE(Chained(c));
}

TEST(vdContourBuild, LineKindOfAnotherFamilyFallsBackToNormalLine) {
    // A line span carrying an arc kind would be taken for an arc by kind tests.
    vdContour c(kTol);
    // Only the kind part of the attribute is replaced. The extra 0x100 bit must come through,
    // which is why Type() and Attribute() are checked separately.
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 0}, gePoint3{1, 0, 0}, +vdSpanType::Arc | 0x100));
    EXPECT_EQ(c.GetFirstSpan()->Type(), +vdSpanType::NormalLine);
    EXPECT_EQ(c.GetFirstSpan()->Attribute(), 0x100 | +vdSpanType::NormalLine);
    // The same rule for arcs: a Bezier kind turns into a plain Arc, while LeadInArc belongs to the
    // arc family and is kept as given.
    ASSERT_TRUE(c.AppendArc(gePoint3{1, 0, 0}, gePoint3{2, 0, 0}, 0.3, +vdSpanType::Bezier));
    EXPECT_EQ(c.GetLastSpan()->Type(), +vdSpanType::Arc);
    ASSERT_TRUE(c.AppendArc(gePoint3{2, 0, 0}, gePoint3{3, 0, 0}, 0.3, +vdSpanType::LeadInArc));
    EXPECT_EQ(c.GetLastSpan()->Type(), +vdSpanType::LeadInArc);
}

TEST(vdContourBuild, VeryShortLineIsAPointOnAnEmptyContourAndAnEndMoveOtherwise) {
    vdContour empty(kTol);
    // The two ends are 1e-11 apart, too close for a line. With nothing before it the piece becomes
    // a Point at its start, (3,4,5), compared with an eps of 0.
    ASSERT_TRUE(empty.AppendLine(gePoint3{3, 4, 5}, gePoint3{3 + 1e-11, 4, 5}));
    ASSERT_EQ(empty.Count(), 1);
    EXPECT_TRUE(empty.IsSinglePoint());
    EXPECT_TRUE(Near(empty.StartPoint3D(), {3, 4, 5}, 0));

    vdContour c(kTol);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 0}, gePoint3{1, 0, 0}));
    // On a contour that already has a span, the same short piece adds none. The existing end goes
    // to the piece's own end exactly, not to the midpoint used when a real span is joined: y
    // becomes 0.25 and not 0.125.
    ASSERT_TRUE(c.AppendLine(gePoint3{1, 0.25, 0}, gePoint3{1 + 1e-11, 0.25, 0}));
    EXPECT_EQ(c.Count(), 1);
    EXPECT_TRUE(Near(c.EndPoint3D(), {1 + 1e-11, 0.25, 0}, 0));
}

TEST(vdContourBuild, LonePointGivesWayOnlyToLinesAndBeziersStartingOnIt) {
    // Makes a fresh contour holding one Point at (1,1) for each block, so an accepted append in
    // one block cannot affect the next.
    auto point = [] {
        auto c = std::make_unique<vdContour>(kTol);
        c->AppendPoint(1.0, 1.0);
        return c;
    };
    {
        auto c = point();
        // Starts 0.002 from the Point, twice the tolerance. Any gap is closed between spans, but a
        // Point is only replaced by something that starts on it.
        EXPECT_FALSE(c->AppendLine(gePoint3{1 + 2 * kTol, 1, 0}, gePoint3{5, 1, 0}));
        EXPECT_TRUE(c->IsSinglePoint());
        ASSERT_TRUE(c->AppendLine(gePoint3{1, 1, 0}, gePoint3{5, 1, 0}));
        // One span and not two: the line takes the Point's place instead of following it.
        ASSERT_EQ(c->Count(), 1);
        EXPECT_TRUE(c->GetFirstSpan()->IsLineType());
        EXPECT_TRUE(Near(c->StartPoint3D(), {1, 1, 0}));
    }
    {
        auto c = point();
        // Starts exactly on the Point and is still refused, since an arc does not replace a Point
        // even where a line or Bezier would.
        EXPECT_FALSE(c->AppendArc(gePoint3{1, 1, 0}, gePoint3{5, 1, 0}, 0.5));
        EXPECT_TRUE(c->IsSinglePoint());
        EXPECT_FALSE(c->ArcTo(gePoint3{1, 1, 0}, 0.0));  // nothing drawn: the Point stays
        EXPECT_TRUE(c->IsSinglePoint());
    }
    {
        auto c = point();
        EXPECT_FALSE(c->AppendBezier(gePoint3{3, 1, 0}, gePoint3{5, 1, 0}, {3, 2}, {5, 2}));
        EXPECT_TRUE(c->IsSinglePoint());
        ASSERT_TRUE(c->AppendBezier(gePoint3{1, 1, 0}, gePoint3{5, 1, 0}, {2, 2}, {4, 2}));
        ASSERT_EQ(c->Count(), 1);
        EXPECT_TRUE(c->GetFirstSpan()->IsBezierType());
    }
    {
        // A Bezier too short to draw adds nothing, and the Point stays.
        auto c = point();
        // Ends where it starts, so there is nothing to draw. The result is true all the same,
        // unlike ArcTo above, so a true result does not prove that a span was added.
        EXPECT_TRUE(c->BezierTo(gePoint2{1, 1}, {2, 2}, {3, 3}));
        EXPECT_TRUE(c->IsSinglePoint());
    }
    {
        // A span or contour never joins a lone point, nor a Point a path.
        auto c = point();
        auto line = std::make_unique<vdLineSpan>(gePoint3{1, 1, 0}, gePoint3{2, 1, 0});
        // Passes the bare pointer while the unique_ptr keeps ownership. That works only because
        // the call must refuse; had the contour taken the span, two owners would delete it.
        EXPECT_FALSE(c->AppendSpan(line.get()));
        auto path = MakeCheckedPolyline({{1, 1}, {2, 1}});
        EXPECT_FALSE(c->AppendContour(path.get()));
        EXPECT_FALSE(path->AppendContour(point()));
        EXPECT_EQ(path->Count(), 1);
        EXPECT_TRUE(c->IsSinglePoint());
    }
}

TEST(vdContourBuild, DegenerateBeziersAndArcs) {
    vdContour c(kTol);
    // Coinciding ends make a Bezier a successful no-op, whatever its handles are, while an arc
    // with coinciding ends is an error. Both must leave the contour empty.
    EXPECT_TRUE(c.AppendBezier(gePoint3{2, 2, 0}, gePoint3{2, 2, 0}, {3, 3}, {4, 3}));
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_FALSE(c.AppendArc(gePoint3{2, 2, 0}, gePoint3{2, 2, 0}, 0.0));
    EXPECT_FALSE(c.AppendArc(gePoint3{2, 2, 0}, gePoint3{2, 2, 0}, 1.5));
    // The ends are fine here and only the bulge is unusable; it has to be refused before a span is
    // stored.
    EXPECT_FALSE(c.AppendArc(gePoint3{0, 0, 0}, gePoint3{1, 0, 0}, NAN));
    EXPECT_TRUE(c.IsEmpty());
    // A refused arc leaves a non-empty contour's end where it was.
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 0}, gePoint3{1, 0, 0}));
    // The refusal has to come before the joining rule is applied. Joining first would have pulled
    // the line's end from (1,0,0) to (1,0.5,0) for an arc that is never added.
    EXPECT_FALSE(c.AppendArc(gePoint3{1, 1, 0}, gePoint3{1, 1, 0}, 2.0));
    EXPECT_TRUE(Near(c.EndPoint3D(), {1, 0, 0}, 0));
    // An arc of more than a half circle whose ends differ only in height is a line.
    ASSERT_TRUE(c.AppendArc(gePoint3{1, 0, 0}, gePoint3{1, 0, 3}, 1.5));
    EXPECT_EQ(c.GetLastSpan()->Type(), +vdSpanType::NormalLine);
}

TEST(vdContourBuild, ArcOfMoreThanAHalfCircleIsSplitAtItsHalfwayPoint) {
    // From (0,0) to (2,0) with bulge 1.5: 225 degrees counter-clockwise about
    // (1, -5/12), radius 13/12, halfway point (1, -1.5). Each half sweeps 112.5
    // degrees: bulge tan(112.5/4 deg) = 1.5 / (sqrt(3.25) + 1).
    const double half = 1.5 / (std::sqrt(3.25) + 1.0);
    // A negative bulge mirrors the arc in its chord, so the halfway point, the centre's y and the
    // bulges change sign while the radius stays the same.
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        vdContour c(kTol);
        ASSERT_TRUE(c.AppendArc(gePoint3{0, 0, 0}, gePoint3{2, 0, 0}, 1.5 * sign));
        ASSERT_EQ(c.Count(), 2);
        const vdSpan* a = c.GetFirstSpan();
        const vdSpan* b = c.GetLastSpan();
        EXPECT_NEAR(BulgeOf(a), half * sign, 1e-12);
        EXPECT_NEAR(BulgeOf(b), half * sign, 1e-12);
        // The arc's height over its chord is the bulge times half the chord, 1.5 * 1. A positive
        // bulge puts it to the right of the direction of travel, which is below a chord running
        // along +x.
        EXPECT_TRUE(Near(a->EndPoint3D(), {1, -1.5 * sign, 0}));
        EXPECT_TRUE(Chained(c));
        // Both halves lie on the circle of the whole arc.
        for (const vdSpan* s : {a, b}) {
            gePoint3 centre;
            const double r = static_cast<const vdArcSpan*>(s)->RadiusAndCentre(centre);
            EXPECT_NEAR(r, 13.0 / 12.0, 1e-12);
            EXPECT_TRUE(Near(centre, {1, -5.0 / 12.0 * sign, 0}));
        }
    }
}

TEST(vdContourBuild, SplitArcJoinsThePreviousEndOnceAtTheMidpoint) {
    vdContour c(kTol);
    // Ends at (0,0.2) while the arc starts at (0,0), so the joint must be (0,0.1). The gap is
    // shared out once for the whole arc; the joint between the two halves is then an exact one,
    // which Chained confirms.
    ASSERT_TRUE(c.AppendLine(gePoint3{-1, 0.2, 0}, gePoint3{0, 0.2, 0}));
    ASSERT_TRUE(c.AppendArc(gePoint3{0, 0, 0}, gePoint3{2, 0, 0}, 1.5));
    // The line plus the two halves of the arc.
    ASSERT_EQ(c.Count(), 3);
    EXPECT_TRUE(Near(c.GetFirstSpan()->EndPoint3D(), {0, 0.1, 0}));
    EXPECT_TRUE(Chained(c));
}

TEST(vdContourBuild, DrawingFromTheCurrentEnd) {
    vdContour c(kTol);
    // An empty contour has no current end to draw from, so all three calls fail.
    EXPECT_FALSE(c.LineTo(gePoint2{1, 1}));
    EXPECT_FALSE(c.ArcTo(gePoint2{1, 1}, 0.5));
    EXPECT_FALSE(c.BezierTo(gePoint2{1, 1}, {0, 1}, {1, 0}));

    // A lone Point serves as the current end and supplies the height. The first LineTo then
    // replaces it, which is why the count is still 1 afterwards.
    ASSERT_TRUE(c.AppendPoint(0.0, 0.0, 7.0));
    ASSERT_TRUE(c.LineTo(5.0, 0.0));  // keeps the current height
    EXPECT_TRUE(c.GetFirstSpan()->IsLineType());
    EXPECT_EQ(c.Count(), 1);
    EXPECT_TRUE(Near(c.EndPoint3D(), {5, 0, 7}));
    ASSERT_TRUE(c.LineTo(gePoint2{5, 5}));  // plan point: height 0
    EXPECT_TRUE(Near(c.EndPoint3D(), {5, 5, 0}));
    ASSERT_TRUE(c.LineTo(gePoint3{6, 5, 1}, +vdSpanType::LeadOutLine));
    EXPECT_EQ(c.GetLastSpan()->Type(), +vdSpanType::LeadOutLine);
    EXPECT_TRUE(Chained(c));
}

TEST(vdContourBuild, ArcToByCentreTakesTheDirectionGiven) {
    // A quarter circle anticlockwise from (1,0) to (0,1) about the origin; the
    // clockwise way round is three quarters and arrives as two arcs.
    vdContour ccw(kTol);
    ccw.AppendPoint(gePoint2{1, 0});
    ASSERT_TRUE(ccw.ArcTo(gePoint2{0, 1}, gePoint2{0, 0}, true));
    ASSERT_EQ(ccw.Count(), 1);
    // A quarter circle sweeps 90 degrees, and the bulge is the tangent of a quarter of that, 22.5
    // degrees or pi / 8.
    EXPECT_NEAR(BulgeOf(ccw.GetFirstSpan()), std::tan(std::numbers::pi / 8), 1e-12);

    vdContour cw(kTol);
    cw.AppendPoint(gePoint2{1, 0});
    ASSERT_TRUE(cw.ArcTo(gePoint2{0, 1}, gePoint2{0, 0}, false));
    ASSERT_EQ(cw.Count(), 2);
    // The long way round is 270 degrees. Each half sweeps 135, and a quarter of that is 33.75
    // degrees, or 3 pi / 16; the bulge is negative because the direction is clockwise.
    for (const vdSpan* s : Spans(cw)) EXPECT_NEAR(BulgeOf(s), -std::tan(3 * std::numbers::pi / 16), 1e-12);
    // The joint lies 135 degrees clockwise from (1,0), in the middle of the third quadrant, so
    // both coordinates are -sqrt(0.5).
    const double h = std::sqrt(0.5);
    EXPECT_TRUE(Near(cw.GetFirstSpan()->EndPoint3D(), {-h, -h, 0}));
    EXPECT_TRUE(Near(cw.EndPoint3D(), {0, 1, 0}));
}

TEST(vdContourBuild, AppendSpanChecksContinuityAndOwnership) {
    vdContour c(kTol);
    // The cast gives the null a vdSpan pointer type, so the call uses the form that takes a bare
    // pointer.
    EXPECT_FALSE(c.AppendSpan(static_cast<vdSpan*>(nullptr)));
    EXPECT_TRUE(c.IsEmpty());
    auto first = std::make_unique<vdLineSpan>(gePoint3{0, 0, 0}, gePoint3{1, 0, 0});
    // Held as a unique_ptr to the base type because AppendSpan works on the caller's own variable:
    // it is emptied when the span is taken and left alone when the span is refused.
    std::unique_ptr<vdSpan> owned(first.release());
    ASSERT_TRUE(c.AppendSpan(owned));
    EXPECT_EQ(owned, nullptr);

    // A gap of 0.0015 is beyond the tolerance of 0.001 and is refused, where AppendLine would have
    // closed it at the midpoint. The next span's gap of 0.0005 is accepted.
    std::unique_ptr<vdSpan> far = std::make_unique<vdLineSpan>(gePoint3{1 + 1.5 * kTol, 0, 0}, gePoint3{2, 0, 0});
    EXPECT_FALSE(c.CanAppendSpan(far.get()));
    EXPECT_FALSE(c.AppendSpan(far));
    EXPECT_NE(far, nullptr);  // refused: still the caller's
    std::unique_ptr<vdSpan> near = std::make_unique<vdLineSpan>(gePoint3{1 + kTol / 2, 0, 0}, gePoint3{2, 0, 0});
    EXPECT_TRUE(c.AppendSpan(near));
    // Lies exactly on the contour's end, so the refusal comes from its being a Point and not from
    // a gap.
    std::unique_ptr<vdSpan> point = std::make_unique<vdSpan>(gePoint3{2, 0, 0});
    EXPECT_FALSE(c.AppendSpan(point));
    EXPECT_EQ(c.Count(), 2);
}

TEST(vdContourBuild, AppendContourClosesTheGapAndKeepsTheSmallerId) {
    // Starts with id 7 and takes in a contour with id 3. The result must carry 3, though it is the
    // appended contour that brings it.
    vdContour c(7, kTol);
    c.AppendLine(gePoint3{0, 0, 0}, gePoint3{1, 0, 0});
    auto other = std::make_unique<vdContour>(3, kTol);
    other->AppendLine(gePoint3{1, 2, 0}, gePoint3{2, 2, 0});
    other->LineTo(3.0, 2.0);
    // The check and the append differ on purpose here: CanAppendContour wants the ends to touch
    // and the gap is 2, while AppendContour closes it by moving both ends to (1,1,0).
    EXPECT_FALSE(c.CanAppendContour(other.get()));
    ASSERT_TRUE(c.AppendContour(std::move(other)));  // any gap is closed
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Id(), 3);
    EXPECT_TRUE(Near(c.GetFirstSpan()->EndPoint3D(), {1, 1, 0}));
    EXPECT_TRUE(Chained(c));

    auto empty = std::make_unique<vdContour>(kTol);
    EXPECT_FALSE(c.CanAppendContour(empty.get()));
    // Passed by get() because an empty contour is refused. On success the contour owns what it is
    // given, which is why the accepted call further down uses release().
    EXPECT_FALSE(c.AppendContour(empty.get()));  // the caller keeps it

    vdContour fresh(9, kTol);
    auto moved = MakeCheckedPolyline({{0, 0}, {1, 0}});
    ASSERT_TRUE(fresh.AppendContour(moved.release()));
    EXPECT_EQ(fresh.Count(), 1);
}

TEST(vdContourBuild, AppendSpanAsLines) {
    vdContour c(kTol);
    EXPECT_FALSE(c.AppendSpanAsLines(nullptr, 0));
    // A half circle from (1,0) to (-1,0): its polygon points as NormalLines.
    const vdArcSpan arc(gePoint3{1, 0, 0}, gePoint3{-1, 0, 0}, 1.0);
    ASSERT_TRUE(c.AppendSpanAsLines(&arc, 0.01));
    std::vector<gePoint2> polygon;
    // Uses the same 0.01 as the append, so both cut the arc into the same steps. The n points
    // include both ends, which makes n - 1 lines.
    const int n = arc.Polygonize(polygon, 0.01, true);
    ASSERT_GT(n, 2);
    EXPECT_EQ(c.Count(), n - 1);
    for (const vdSpan* s : Spans(c)) EXPECT_EQ(s->Type(), +vdSpanType::NormalLine);
    EXPECT_TRUE(Near(c.EndPoint3D(), {-1, 0, 0}, 1e-12));
    EXPECT_TRUE(Chained(c));
    // A line goes in as a copy of itself, kind and all.
    const vdLineSpan lead(gePoint3{-1, 0, 0}, gePoint3{-2, 0, 0}, vdSpanType::LeadOutLine);
    // A line needs no cutting, so the 0 passed here does not matter, whereas the half circle was
    // given a real value.
    ASSERT_TRUE(c.AppendSpanAsLines(&lead, 0));
    EXPECT_EQ(c.GetLastSpan()->Type(), +vdSpanType::LeadOutLine);
    // The contour deletes its spans, so it must hold its own copy and not the address of this
    // local object.
    EXPECT_NE(c.GetLastSpan(), &lead);
}

// ---- inserting and deleting ------------------------------------------------------------------

TEST(vdContourBuild, RemoveAndDeleteAtTheEnds) {
    // Three spans, used up by one RemoveHead, one RemoveTail and one DeleteHead. After that the
    // Delete calls return false and the Remove calls return null.
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    const vdSpan* head = c->GetFirstSpan();
    std::unique_ptr<vdSpan> removed = c->RemoveHead();
    // The very object that was the head, not a copy. Remove hands ownership to the caller, while
    // Delete destroys the span.
    EXPECT_EQ(removed.get(), head);
    EXPECT_NE(c->RemoveTail(), nullptr);
    EXPECT_TRUE(c->DeleteHead());
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_FALSE(c->DeleteTail());
    EXPECT_EQ(c->RemoveHead(), nullptr);

    auto d = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}});
    d->SetCanJoinToParent(true);
    EXPECT_EQ(d->RemoveAt(nullptr), nullptr);
    EXPECT_FALSE(d->InsertAfter(nullptr, nullptr));
    EXPECT_FALSE(d->InsertBefore(d->GetHeadPosition(), nullptr));
    // Both new lines end or start exactly on their neighbours, (0,0) at the head and (2,0) at the
    // tail, so the chain stays whole. The contour takes ownership of them.
    ASSERT_TRUE(d->InsertBefore(d->GetHeadPosition(), new vdLineSpan({-1, 0, 0}, {0, 0, 0})));
    ASSERT_TRUE(d->InsertAfter(d->GetTailPosition(), new vdLineSpan({2, 0, 0}, {3, 0, 0})));
    EXPECT_EQ(d->Count(), 4);
    EXPECT_TRUE(Chained(*d));
    // Clears more than the list: the flag set above is reset too.
    d->DeleteAllSpans();
    EXPECT_TRUE(d->IsEmpty());
    EXPECT_FALSE(d->CanJoinToParent());
}

TEST(vdContourBuild, DeleteSpanRangeRunsToTheEndWhenLastDoesNotFollow) {
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    vdContour::Position p1 = c->GetHeadPosition();
    vdContour::Position p2 = vdSpanList::Next(p1);
    vdContour::Position p3 = vdSpanList::Next(p2);
    // Removes spans 1 and 2, both ends of the range included. The span behind them still starts at
    // x = 3 and not at a midpoint, so a caller that needs a connected contour has to close the gap
    // itself.
    c->DeleteSpanRange(p2, p3);
    EXPECT_EQ(Starts(*c), (std::vector<gePoint3>{{0, 0, 0}, {3, 0, 0}}));
    // Walking on from the tail never reaches the head, so the range runs to the end of the list,
    // which here is the tail alone.
    c->DeleteSpanRange(c->GetTailPosition(), c->GetHeadPosition());  // head is before: to the end
    EXPECT_EQ(Starts(*c), (std::vector<gePoint3>{{0, 0, 0}}));
}

TEST(vdContourBuild, DeleteSpanPairRejoinsItsNeighboursAtTheMidpoint) {
    // Open: spans 1 and 2 go; the ends of spans 0 and 3 meet halfway.
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}});
    EXPECT_FALSE(MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}})->DeleteSpanPair(nullptr, nullptr));
    vdContour::Position a = vdSpanList::Next(c->GetHeadPosition());
    vdContour::Position b = vdSpanList::Next(a);
    ASSERT_TRUE(c->DeleteSpanPair(a, b));
    ASSERT_EQ(c->Count(), 2);
    // Span 0 ended at (1,0) and span 3 starts at (2,1), so the mean is (1.5, 0.5).
    EXPECT_TRUE(Near(c->GetFirstSpan()->EndPoint3D(), {1.5, 0.5, 0}));
    EXPECT_TRUE(Chained(*c));

    // Closed: the pair at the head; the one before it is the tail, which meets
    // the third side halfway between (0,0) and (10,10).
    auto sq = Square();
    // Takes out the bottom and right sides. What is left runs from (5,5) to (0,10) and back, so
    // both the tail's end and the head's start must have moved.
    ASSERT_TRUE(sq->DeleteSpanPair(sq->GetHeadPosition(), vdSpanList::Next(sq->GetHeadPosition())));
    ASSERT_EQ(sq->Count(), 2);
    EXPECT_TRUE(Near(sq->GetLastSpan()->EndPoint3D(), {5, 5, 0}));
    EXPECT_TRUE(Near(sq->GetFirstSpan()->StartPoint3D(), {5, 5, 0}));

    // Two spans are never deleted as a pair.
    auto two = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_FALSE(two->DeleteSpanPair(two->GetHeadPosition(), two->GetTailPosition()));
    EXPECT_EQ(two->Count(), 2);
}

TEST(vdContourBuild, RemoveSpansBetween) {
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}});
    vdContour::Position a = c->GetHeadPosition();
    // Three steps from the head, span 3. The two given positions are kept and only spans 1 and 2
    // between them go.
    vdContour::Position b = vdSpanList::Next(vdSpanList::Next(vdSpanList::Next(a)));
    EXPECT_FALSE(c->RemoveSpansBetween(b, a));  // open: a does not follow b
    EXPECT_EQ(c->Count(), 4);
    ASSERT_TRUE(c->RemoveSpansBetween(a, b));
    // The later span still starts at (2,1). With the chain whole, this means the earlier span's
    // end was moved all the way to it, and not to a midpoint as DeleteSpanPair does.
    EXPECT_EQ(Starts(*c), (std::vector<gePoint3>{{0, 0, 0}, {2, 1, 0}}));
    EXPECT_TRUE(Chained(*c));

    // Closed: between the tail and the second span lies the head.
    auto sq = Square();
    ASSERT_TRUE(sq->RemoveSpansBetween(sq->GetTailPosition(), vdSpanList::Next(sq->GetHeadPosition())));
    EXPECT_EQ(sq->Count(), 3);
    // The left side is now stretched from (0,10) to (10,0), the point where the removed bottom
    // side ended.
    EXPECT_TRUE(Near(sq->EndPoint3D(), {10, 0, 0}));
}

TEST(vdContourBuild, ReplaceSpanStoresTheNewSpanInPlace) {
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}});
    vdSpan* old = c->GetFirstSpan();
    auto* replacement = new vdArcSpan({0, 0, 0}, {1, 0, 0}, 0.5);
    // Fails because the span to be replaced is not in the contour. The replacement is left
    // undeleted, so it can be used again in the next call.
    EXPECT_FALSE(c->ReplaceSpan(replacement, replacement));  // not in the list
    ASSERT_TRUE(c->ReplaceSpan(old, replacement));
    EXPECT_EQ(c->GetFirstSpan(), replacement);
    delete old;  // neither deleted nor returned: still the caller's
}

// ---- splitting and merging -----------------------------------------------------------------

TEST(vdContourBuild, SplitAtSpanMovesTheRestAndKeepsTheUuid) {
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    c->SetId(4);
    utUuid u;
    CreateUuid(u);
    c->SetUuid(u);
    c->SetIndex(12);
    vdSpan* third = c->GetSpanAt(2);
    // With false the span split at is kept and becomes the head of the new contour, as the same
    // object. The old contour keeps spans 0 and 1.
    std::unique_ptr<vdContour> rest = c->SplitAtSpan(third, false);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(rest->Count(), 2);
    EXPECT_EQ(rest->GetFirstSpan(), third);
    EXPECT_TRUE(rest->Uuid() == u);
    EXPECT_EQ(rest->Id(), 4);
    EXPECT_EQ(rest->Tolerance(), kTol);
    // The id, uuid and tolerance go along with the split, but the index does not: the new contour
    // has -1 although the old one was set to 12.
    EXPECT_EQ(rest->Index(), -1);

    // Deleting the span it splits at; an empty rest is no contour.
    std::unique_ptr<vdContour> after = rest->SplitAtSpan(rest->GetFirstSpan(), true);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(rest->IsEmpty());
    EXPECT_EQ(after->Count(), 1);
    // Nothing follows the only span, so null is returned, but the span has been deleted all the
    // same. A null result does not mean that nothing happened.
    EXPECT_EQ(after->SplitAtSpan(after->GetFirstSpan(), true), nullptr);
    EXPECT_TRUE(after->IsEmpty());
    EXPECT_EQ(c->SplitAtSpan(nullptr, false), nullptr);
    EXPECT_EQ(c->Count(), 2);
}

TEST(vdContourBuild, SplitLineSpan) {
    auto c = MakeCheckedPolyline({{0, 0}, {4, 0}});
    c->GetFirstSpan()->SetAttribute(+vdSpanType::LeadInLine);
    // Parameters 0 and 1 would leave one part without length, so only values strictly between them
    // are accepted. 0.25 of a length of 4 then splits at x = 1.
    EXPECT_FALSE(c->SplitLineSpan(c->GetHeadPosition(), 0.0));
    EXPECT_FALSE(c->SplitLineSpan(c->GetHeadPosition(), 1.0));
    ASSERT_TRUE(c->SplitLineSpan(c->GetHeadPosition(), 0.25));
    EXPECT_EQ(Starts(*c), (std::vector<gePoint3>{{0, 0, 0}, {1, 0, 0}}));
    // The first part keeps the lead-in kind and the second becomes a normal line, so splitting
    // does not make two lead-ins.
    EXPECT_EQ(c->GetFirstSpan()->Type(), +vdSpanType::LeadInLine);
    EXPECT_EQ(c->GetLastSpan()->Type(), +vdSpanType::NormalLine);
    EXPECT_TRUE(Chained(*c));
    vdContour arcs(kTol);
    arcs.AppendArc(gePoint3{0, 0, 0}, gePoint3{1, 0, 0}, 0.5);
    EXPECT_FALSE(arcs.SplitLineSpan(arcs.GetHeadPosition(), 0.5));
}

TEST(vdContourBuild, SetStartAtParameterOnASquare) {
    auto sq = Square();
    vdSpan* side = sq->GetSpanAt(1);  // (10,0) -> (10,10)
    // Any non-null value would do; it is never followed. It makes the later checks depend on the
    // call really writing both results.
    vdSpan* first = reinterpret_cast<vdSpan*>(1);
    vdSpan* second = first;
    ASSERT_TRUE(sq->SetStartAtParameter(side, 0.5, true, &first, &second));
    ASSERT_EQ(sq->Count(), 5);
    // The side is cut at (10,5) and the list turned so that the part behind the cut comes first
    // and the part before it last. Four sides become five spans and the contour stays closed.
    EXPECT_EQ(sq->GetFirstSpan(), second);
    EXPECT_EQ(sq->GetLastSpan(), first);
    EXPECT_TRUE(Near(sq->StartPoint3D(), {10, 5, 0}));
    EXPECT_TRUE(Near(sq->EndPoint3D(), {10, 5, 0}));
    EXPECT_TRUE(sq->IsClosed());
    EXPECT_TRUE(Chained(*sq));

    // At the ends of a span the start only moves (closed contours, with reorder).
    vdSpan* s2 = sq->GetSpanAt(2);
    EXPECT_TRUE(sq->SetStartAtParameter(s2, 0.0, true, &first, &second));
    // No span was split, so both results are set to null and do not keep the pointers from the
    // first call.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(sq->GetFirstSpan(), s2);
    EXPECT_FALSE(sq->SetStartAtParameter(s2, 0.0, true, nullptr, nullptr));  // already first
    EXPECT_TRUE(sq->SetStartAtParameter(s2, 1.0, true, nullptr, nullptr));
    // Starting at the end of a span makes the following span the head, which leaves this one last,
    // at index 4 of five.
    EXPECT_EQ(sq->GetSpanAt(4), s2);
    EXPECT_FALSE(sq->SetStartAtParameter(s2, 1.0, false, nullptr, nullptr));

    // Open: split in place, no reordering.
    auto open = MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_FALSE(open->SetStartAtParameter(open->GetFirstSpan(), 0.0, true, nullptr, nullptr));
    ASSERT_TRUE(open->SetStartAtParameter(open->GetFirstSpan(), 0.3, true, &first, &second));
    // On an open contour the reorder flag has no effect: the two parts stay where the old span
    // was, meeting at 0.3 of 10, x = 3.
    EXPECT_EQ(open->GetSpanAt(0), first);
    EXPECT_EQ(open->GetSpanAt(1), second);
    EXPECT_TRUE(Near(second->StartPoint3D(), {3, 0, 0}));
    EXPECT_FALSE(open->SetStartAtParameter(sq->GetFirstSpan(), 0.5, false, nullptr, nullptr));  // not its span
}

TEST(vdContourBuild, ReorderStart) {
    auto sq = Square();
    // The nearest corner is (10,10), about 1.4 away. Asking again returns true, while
    // SetStartAtParameter above returns false when the start is already in place.
    EXPECT_TRUE(sq->ReorderStartPoint(gePoint2{9, 11}));
    EXPECT_TRUE(Near(sq->StartPoint3D(), {10, 10, 0}));
    EXPECT_TRUE(sq->ReorderStartPoint(gePoint2{9, 11}));  // already first
    // There are only four spans, so index 7 is refused. Span 0 is now the top side, (10,10) to
    // (0,10), and its middle is (5,10).
    EXPECT_FALSE(sq->ReorderStartPoint(7, 0.5));
    EXPECT_TRUE(sq->ReorderStartPoint(0, 0.5));
    EXPECT_TRUE(Near(sq->StartPoint3D(), {5, 10, 0}));

    auto near = Square(-3, -3, 2);  // corners (-3,-3) .. (-1,-1)
    auto sq2 = Square();
    // The closest corners are (0,0) here and (-1,-1) on the other square. Each contour is turned
    // in its own call; the argument is only measured against.
    ASSERT_TRUE(sq2->ReorderStartNearContour(near.get()));
    EXPECT_TRUE(Near(sq2->StartPoint3D(), {0, 0, 0}));
    ASSERT_TRUE(near->ReorderStartNearContour(sq2.get()));
    EXPECT_TRUE(Near(near->StartPoint3D(), {-1, -1, 0}));

    auto open = MakeCheckedPolyline({{0, 0}, {1, 0}, {1, 1}});
    // The point is exactly a corner, but turning the list of an open contour would tear it apart,
    // so every way of choosing a start is refused.
    EXPECT_FALSE(open->ReorderStartPoint(gePoint2{1, 1}));
    EXPECT_FALSE(open->SetStartSpan(open->GetLastSpan()));
    EXPECT_FALSE(open->SetStartAtLowestZ());

    // The spans start at heights 0, -1, -3 and -3. The third and fourth tie, and the earlier one
    // is taken.
    vdContour ramp(kTol);
    ramp.AppendPoint(0.0, 0.0, 0.0);
    ramp.LineTo(1.0, 0.0, -1.0);
    ramp.LineTo(1.0, 1.0, -3.0);
    ramp.LineTo(0.0, 1.0, -3.0);
    ramp.LineTo(0.0, 0.0, 0.0);
    ASSERT_TRUE(ramp.SetStartAtLowestZ());
    EXPECT_TRUE(Near(ramp.StartPoint3D(), {1, 1, -3}));  // the first of the two lowest
}

TEST(vdContourBuild, ReverseTwiceRestoresTheContour) {
    vdContour c(kTol);
    c.AppendLine(gePoint3{0, 0, 1}, gePoint3{2, 0, 2});
    c.ArcTo(gePoint3{4, 0, 3}, 0.7);
    c.BezierTo(gePoint3{6, 1, 4}, {5, 2}, {6, 2});
    // Taken before the first reversal so that the second can be compared with it. Points and
    // bulges are compared without a tolerance, so two reversals may not leave any drift.
    const std::vector<gePoint3> starts = Starts(c);
    const std::vector<const vdSpan*> order = Spans(c);

    ASSERT_TRUE(c.Reverse());
    // The same span objects in the opposite order: each is turned round in place, not replaced. An
    // arc turned round changes the sign of its bulge.
    EXPECT_EQ(Spans(c), (std::vector<const vdSpan*>{order[2], order[1], order[0]}));
    EXPECT_TRUE(Near(c.StartPoint3D(), {6, 1, 4}));
    EXPECT_EQ(BulgeOf(c.GetSpanAt(1)), -0.7);
    EXPECT_TRUE(Chained(c));

    ASSERT_TRUE(c.Reverse());
    EXPECT_EQ(Spans(c), order);
    EXPECT_EQ(Starts(c), starts);
    EXPECT_EQ(BulgeOf(c.GetSpanAt(1)), 0.7);
    // An empty contour has nothing to turn round, and that counts as success.
    EXPECT_TRUE(vdContour(kTol).Reverse());
}

TEST(vdContourBuild, CloseIfNearlyClosed) {
    auto c = MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 0.4}});
    c->SetForceOpen(true);
    // The gap is exactly 0.4 and a limit of 0.4 is not enough; it has to be smaller than the
    // limit. With 0.5 both ends move to the mean, y = 0.2.
    EXPECT_FALSE(c->CloseIfNearlyClosed(0.4));
    ASSERT_TRUE(c->CloseIfNearlyClosed(0.5));
    EXPECT_TRUE(Near(c->StartPoint3D(), {0, 0.2, 0}));
    EXPECT_TRUE(Near(c->EndPoint3D(), {0, 0.2, 0}));
    // The flag was set at the top of the test; closing the contour has to clear it as well as move
    // the ends.
    EXPECT_FALSE(c->ForceOpen());
    EXPECT_TRUE(c->IsClosed());
    EXPECT_FALSE(MakeCheckedPolyline({{0, 0}, {0, 0.0001}})->CloseIfNearlyClosed(1.0));  // needs two spans
}

// Merging pairs of adjacent spans, one row per pair of kinds.
TEST(vdContourBuild, MergeAdjacentSpansByKinds) {
    // Every first span runs from s to j and every second from j to e, so whatever the kinds are,
    // the merged span must run from s to e.
    const gePoint3 s{0, 0, 0}, j{4, 0, 0}, e{4, 4, 0};
    auto lineA = [&](vdContour& c) { c.AppendLine(s, j); };
    auto lineB = [&](vdContour& c) { c.AppendLine(j, e); };
    auto arcA = [&](vdContour& c) { c.AppendArc(s, j, 0.25); };
    auto arcB = [&](vdContour& c) { c.AppendArc(j, e, -0.5); };
    auto bezA = [&](vdContour& c) { c.AppendBezier(s, j, {1, -1}, {3, -1}); };
    auto bezB = [&](vdContour& c) { c.AppendBezier(j, e, {5, 1}, {5, 3}); };

    struct Row {
        const char* name;
        std::function<void(vdContour&)> a, b;
        int kind;
        double bulge;   // for an arc result
    };
    // A Bezier wins over everything and an arc over a line. Two arcs give an arc with the first
    // one's bulge, 0.25 and not -0.5.
    const std::vector<Row> rows = {
        {"line+line", lineA, lineB, +vdSpanType::NormalLine, 0},
        {"line+arc", lineA, arcB, +vdSpanType::Arc, -0.5},
        {"arc+line", arcA, lineB, +vdSpanType::Arc, 0.25},
        {"arc+arc", arcA, arcB, +vdSpanType::Arc, 0.25},
        {"bezier+bezier", bezA, bezB, +vdSpanType::Bezier, 0},
        {"bezier+line", bezA, lineB, +vdSpanType::Bezier, 0},
        {"line+bezier", lineA, bezB, +vdSpanType::Bezier, 0},
        {"arc+bezier", arcA, bezB, +vdSpanType::Bezier, 0},
        {"bezier+arc", bezA, arcB, +vdSpanType::Bezier, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vdContour c(kTol);
        row.a(c);
        row.b(c);
        // A third span gives the merged one a neighbour, so that Chained has a joint to check
        // after the merge.
        c.LineTo(gePoint2{0, 4});
        ASSERT_EQ(c.Count(), 3);
        ASSERT_TRUE(c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)));
        ASSERT_EQ(c.Count(), 2);
        const vdSpan* m = c.GetFirstSpan();
        EXPECT_EQ(m->Type(), row.kind);
        EXPECT_TRUE(Near(m->StartPoint3D(), s));
        EXPECT_TRUE(Near(m->EndPoint3D(), e));
        if (row.kind == +vdSpanType::Arc) {
            // Exact comparison: the bulge is carried over as it stands, although the chord of the
            // merged arc is a different one.
            EXPECT_EQ(BulgeOf(m), row.bulge);
        }
        EXPECT_TRUE(Chained(c));
    }
}

TEST(vdContourBuild, MergedBezierHandles) {
    const gePoint3 s{0, 0, 0}, j{4, 0, 0}, e{4, 4, 0};
    {
        vdContour c(kTol);
        c.AppendBezier(s, j, {1, -1}, {3, -1});
        c.AppendBezier(j, e, {5, 1}, {5, 3});
        ASSERT_TRUE(c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)));
        const auto* b = dynamic_cast<const vdBezierSpan*>(c.GetFirstSpan());
        ASSERT_NE(b, nullptr);
        // The outer handles survive: the first one of the first curve and the second one of the
        // second. The two handles around the old joint are dropped.
        EXPECT_TRUE(Near(b->ControlPoint1(), {1, -1}));
        EXPECT_TRUE(Near(b->ControlPoint2(), {5, 3}));
    }
    {
        // Bezier then line: the second handle half the line's length back along it.
        vdContour c(kTol);
        c.AppendBezier(s, j, {1, -1}, {3, -1});
        c.AppendLine(j, e);
        ASSERT_TRUE(c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)));
        const auto* b = dynamic_cast<const vdBezierSpan*>(c.GetFirstSpan());
        ASSERT_NE(b, nullptr);
        // The line is 4 long, so the handle lies 2 back from (4,4), at (4,2).
        EXPECT_TRUE(Near(b->ControlPoint2(), {4, 2}));
    }
    {
        // Line then Bezier: the first handle half the line's length along it.
        vdContour c(kTol);
        c.AppendLine(s, j);
        c.AppendBezier(j, e, {5, 1}, {5, 3});
        ASSERT_TRUE(c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)));
        const auto* b = dynamic_cast<const vdBezierSpan*>(c.GetFirstSpan());
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(Near(b->ControlPoint1(), {2, 0}));
        EXPECT_TRUE(Near(b->ControlPoint2(), {5, 3}));
    }
    {
        // A tiny line gives no handle: the pair becomes a line.
        vdContour c(kTol);
        // Long enough to be stored as a span of its own, unlike the 1e-11 pieces above, but too
        // short to give a direction for a handle.
        c.AppendLine(s, gePoint3{0.00001, 0, 0});
        c.AppendBezier(gePoint3{0.00001, 0, 0}, e, {1, 1}, {3, 3});
        ASSERT_TRUE(c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)));
        EXPECT_EQ(c.GetFirstSpan()->Type(), +vdSpanType::NormalLine);
    }
}

TEST(vdContourBuild, ArcMergedIntoABezierKeepsTheArcsTangentHandle) {
    // A half circle from (2,0) to (0,0) anticlockwise about (1,0) (bulge 1) runs
    // through (1,1) and leaves (2,0) straight up. Its cubic's handle lies 4/3 of
    // the radius along that tangent, and the merged span keeps it.
    vdContour c(kTol);
    ASSERT_TRUE(c.AppendArc(gePoint3{2, 0, 0}, gePoint3{0, 0, 0}, 1.0));
    EXPECT_TRUE(Near(static_cast<const vdArcSpan*>(c.GetFirstSpan())->ArcMidPoint(), {1, 1, 0}));
    ASSERT_TRUE(c.AppendBezier(gePoint3{0, 0, 0}, gePoint3{-2, 2, 0}, {0, 1}, {-1, 2}));
    ASSERT_TRUE(c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)));
    const auto* b = dynamic_cast<const vdBezierSpan*>(c.GetFirstSpan());
    ASSERT_NE(b, nullptr);
    // The handle length is 4/3 tan(sweep / 4) times the radius. For 180 degrees that is 4/3 *
    // tan(45 deg) * 1, measured upwards from (2,0).
    EXPECT_TRUE(Near(b->ControlPoint1(), {2, 4.0 / 3.0}));
    EXPECT_TRUE(Near(b->ControlPoint2(), {-1, 2}));

    // Bezier then a quarter circle clockwise about (0,-1): the arc arrives at
    // (1,-1) heading straight down, and the cubic's handle length for 90 degrees
    // is 4/3 tan(22.5 deg) times the radius.
    vdContour d(kTol);
    d.AppendBezier(gePoint3{-2, 0, 0}, gePoint3{0, 0, 0}, {-1.5, 1}, {-0.5, 1});
    const double bulge = -std::tan(std::numbers::pi / 8);
    d.AppendArc(gePoint3{0, 0, 0}, gePoint3{1, -1, 0}, bulge);  // centre (0,-1), r = 1
    ASSERT_TRUE(d.MergeAdjacentSpans(d.GetSpanAt(0), d.GetSpanAt(1)));
    const auto* m = dynamic_cast<const vdBezierSpan*>(d.GetFirstSpan());
    ASSERT_NE(m, nullptr);
    const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8);
    EXPECT_TRUE(Near(m->ControlPoint1(), {-1.5, 1}));
    // The handle lies behind the end point, against the direction of arrival. The arc comes down
    // to (1,-1), so the handle is k, about 0.552, above it.
    EXPECT_TRUE(Near(m->ControlPoint2(), {1, -1 + k}));
}

TEST(vdContourBuild, MergeAdjacentSpansRefusals) {
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    EXPECT_FALSE(c->MergeAdjacentSpans(c->GetSpanAt(0), c->GetSpanAt(2)));  // not adjacent
    EXPECT_FALSE(c->MergeAdjacentSpans(c->GetSpanAt(1), c->GetSpanAt(0)));  // wrong order
    EXPECT_FALSE(c->MergeAdjacentSpans(c->GetSpanAt(2), c->GetSpanAt(0)));  // open: no wrap
    EXPECT_FALSE(c->MergeAdjacentSpans(nullptr, c->GetSpanAt(0)));
    EXPECT_EQ(c->Count(), 3);

    // Closed: the tail and the head are adjacent.
    auto sq = Square();
    // Merges the left side with the bottom one. The result runs from (0,10) to (10,0) and stays at
    // the tail, which is why the contour's end is now (10,0).
    ASSERT_TRUE(sq->MergeAdjacentSpans(sq->GetSpanAt(3), sq->GetSpanAt(0)));
    EXPECT_EQ(sq->Count(), 3);
    EXPECT_TRUE(Near(sq->EndPoint3D(), {10, 0, 0}));

    // A pair that comes back to its start is a loop and both go.
    auto loop = MakeCheckedPolyline({{0, 0}, {5, 0}, {5, 1}, {5, 0}, {6, 0}});
    // Spans 1 and 2 go up to (5,1) and back to (5,0). A merged span would start and end on the
    // same point, so none is stored and the count drops from four to two.
    ASSERT_TRUE(loop->MergeAdjacentSpans(loop->GetSpanAt(1), loop->GetSpanAt(2)));
    EXPECT_EQ(Starts(*loop), (std::vector<gePoint3>{{0, 0, 0}, {5, 0, 0}}));
}

TEST(vdContourBuild, ReplaceSpanRange) {
    // Open: the middle two spans of a polyline become a three-span detour.
    auto c = MakeCheckedPolyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    auto detour = MakeCheckedPolyline({{1, 0}, {1, 1}, {3, 1}, {3, 0}});
    // The detour starts at (1,0) and ends at (3,0), the outer ends of the run it replaces. Four
    // spans less two plus three makes five. release() hands the detour over.
    ASSERT_TRUE(c->ReplaceSpanRange(c->GetSpanAt(1), c->GetSpanAt(2), detour.release()));
    EXPECT_EQ(Starts(*c), (std::vector<gePoint3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 1, 0}, {3, 0, 0}}));

    // Up to the tail: inserted after the span before the run.
    auto tailRun = MakeCheckedPolyline({{3, 0}, {3, -1}, {4, 0}});
    // A run of one span, given as both first and last. It is the tail, from (3,0) to (4,0), and
    // two spans replace it, giving six.
    ASSERT_TRUE(c->ReplaceSpanRange(c->GetSpanAt(4), c->GetSpanAt(4), tailRun.release()));
    EXPECT_EQ(c->Count(), 6);
    EXPECT_TRUE(Near(c->EndPoint3D(), {4, 0, 0}));
    EXPECT_TRUE(Chained(*c));

    // Ends that do not match are refused and the caller keeps the other contour.
    auto wrong = MakeCheckedPolyline({{0, 0}, {9, 9}});
    EXPECT_FALSE(c->ReplaceSpanRange(c->GetSpanAt(0), c->GetSpanAt(1), wrong.get()));
    EXPECT_FALSE(c->ReplaceSpanRange(c->GetSpanAt(0), c->GetSpanAt(0), nullptr));
    EXPECT_EQ(c->Count(), 6);

    // Closed, a run that wraps over the end: tail and head replaced by a corner cut.
    auto sq = Square();
    auto cut = MakeCheckedPolyline({{0, 10}, {0, 5}, {5, 0}, {10, 0}});
    // The run goes from side 3 over the end of the list to side 0, so it starts at (0,10) and ends
    // at (10,0). Two sides out and three lines in leave five.
    ASSERT_TRUE(sq->ReplaceSpanRange(sq->GetSpanAt(3), sq->GetSpanAt(0), cut.release()));
    EXPECT_EQ(sq->Count(), 5);
    EXPECT_TRUE(sq->IsClosed());
    EXPECT_TRUE(Chained(*sq));

    // Closed, the whole ring: rebuilt from the other contour.
    auto ring = Square();
    auto other = Square();
    other->SplitLineSpan(other->GetHeadPosition(), 0.5);
    // With all four sides replaced there is no neighbour left to attach to. The five spans are the
    // other square's four sides with its first one split.
    ASSERT_TRUE(ring->ReplaceSpanRange(ring->GetSpanAt(0), ring->GetSpanAt(3), other.release()));
    EXPECT_EQ(ring->Count(), 5);
    EXPECT_TRUE(ring->IsClosed());
}

TEST(vdContourBuild, LinkInContourTakesTheRingWithTwoLinkLines) {
    auto outer = Square();
    auto inner = Square(3, 4, 2);  // (3,4) .. (5,6)
    inner->Reverse();
    // Nothing is lost or merged: both rings keep all their sides, and one link line leads in and
    // one leads back.
    const int expected = outer->Count() + inner->Count() + 2;
    ASSERT_TRUE(outer->LinkInContour(inner.release(), 0.0, true));
    EXPECT_EQ(outer->Count(), expected);
    EXPECT_TRUE(outer->IsClosed());
    EXPECT_TRUE(Chained(*outer));
    // The nearest pair of starts is (0,0) and (3,4) (the first of two at that
    // distance): the ring goes in before the outer head, link lines around it.
    std::vector<int> kinds;
    for (const vdSpan* sp : Spans(*outer)) kinds.push_back(sp->Type());
    // The link in is at 0, the four inner sides at 1 to 4, the link back at 5 and the four outer
    // sides at 6 to 9.
    EXPECT_EQ(kinds, (std::vector<int>{14, 1, 1, 1, 1, 15, 1, 1, 1, 1}));
    EXPECT_TRUE(Near(outer->GetSpanAt(0)->StartPoint3D(), {0, 0, 0}));
    EXPECT_TRUE(Near(outer->GetSpanAt(0)->EndPoint3D(), {3, 4, 0}));
    EXPECT_TRUE(Near(outer->GetSpanAt(5)->StartPoint3D(), {3, 4, 0}));
    EXPECT_TRUE(Near(outer->GetSpanAt(5)->EndPoint3D(), {0, 0, 0}));

    // Only the first span tried: links at the outer start whatever is nearer.
    auto outer2 = Square();
    // Moves the start to (10,10), where the nearest inner corner is (5,6), about 6.4 away. The
    // pair (0,0) and (3,4) is only 5 apart, so the result shows that just the first span was
    // tried.
    outer2->ReorderStartPoint(gePoint2{10, 10});
    ASSERT_TRUE(outer2->LinkInContour(Square(3, 4, 2).release(), 0.0, false));
    EXPECT_EQ(outer2->GetFirstSpan()->Type(), +vdSpanType::LinkInLine);
    EXPECT_TRUE(Near(outer2->GetFirstSpan()->EndPoint3D(), {5, 6, 0}));

    // An open inner contour is refused and stays the caller's.
    auto open = MakeCheckedPolyline({{3, 3}, {4, 3}});
    EXPECT_FALSE(outer2->LinkInContour(open.get(), 0.0, true));
    EXPECT_FALSE(outer2->LinkInContour(nullptr, 0.0, true));
}

// ---- cached measures ------------------------------------------------------------------------

// The cached area against one worked out afresh on a copy.
double FreshArea(const vdContour& c) {
    // Works on a clone so that the contour under test keeps its cached value. The clone is
    // invalidated before it is measured, so its area cannot come from a cache.
    auto copy = c.Clone();
    copy->InvalidateBoundingBox();
    return copy->SignedArea();
}

TEST(vdContourBuild, EditsClearTheCachedMeasures) {
    using Edit = std::function<void(vdContour&)>;
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"InsertAfter", [](vdContour& c) {
             // Bends the top side down to (-5,5) first, so that the new line closes the outline
             // again. The area grows by a triangle of 25, from 100 to 125.
             c.GetLastSpan()->SetEndPoint3D({-5, 5, 0});
             c.InsertAfter(c.GetTailPosition(), new vdLineSpan({-5, 5, 0}, {0, 0, 0}));
         }},
        {"DeleteSpanPair", [](vdContour& c) { c.DeleteSpanPair(c.GetHeadPosition(), vdSpanList::Next(c.GetHeadPosition())); }},
        {"RemoveSpansBetween", [](vdContour& c) { c.RemoveSpansBetween(c.GetHeadPosition(), c.GetTailPosition()); }},
        {"MergeAdjacentSpans", [](vdContour& c) { c.MergeAdjacentSpans(c.GetSpanAt(0), c.GetSpanAt(1)); }},
        {"DeleteSpanRange", [](vdContour& c) { c.DeleteSpanRange(vdSpanList::Next(c.GetHeadPosition()), vdSpanList::Prev(c.GetTailPosition())); }},
        {"ReplaceSpanRange", [](vdContour& c) {
             // Pushes the right side out to a corner at (20,5), which adds a triangle of 50.
             c.ReplaceSpanRange(c.GetSpanAt(1), c.GetSpanAt(1), MakeCheckedPolyline({{10, 0}, {20, 5}, {10, 10}}).release());
         }},
        {"SplitAtSpan", [](vdContour& c) { c.SplitAtSpan(c.GetSpanAt(2), false); }},
        {"AppendContour", [](vdContour& c) { c.AppendContour(MakeCheckedPolyline({{0, 0}, {-5, 5}, {-5, 0}})); }},
        {"LinkInContour", [](vdContour& c) { c.LinkInContour(Square(2, 2, 3).release(), 0, true); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        auto c = Square();
        // Reads the area, and the box on the next line, so that both are cached before the edit.
        // Without this there would be no old value for the edit to clear.
        ASSERT_DOUBLE_EQ(c->SignedArea(), 100.0);
        c->BoundingBox2D();
        edit(*c);
        EXPECT_NEAR(c->SignedArea(), FreshArea(*c), 1e-9);
        // Guards the test itself: if an edit were refused or left the area at 100, a value that
        // was never cleared would pass the comparison above.
        EXPECT_NE(c->SignedArea(), 100.0);
        auto copy = c->Clone();
        copy->InvalidateBoundingBox();
        const geBox2& box = c->BoundingBox2D();
        const geBox2& fresh = copy->BoundingBox2D();
        EXPECT_EQ(box.MinX, fresh.MinX);
        EXPECT_EQ(box.MaxY, fresh.MaxY);
    }
}

TEST(vdContourBuild, ReverseNegatesTheCachedAreaAndKeepsTheBox) {
    auto c = Square();
    // The arc starts at the contour's end, (0,0). Its height is 0.4 times half the chord, so it
    // reaches down to y = -2 and the box is no longer that of the square.
    c->ArcTo(gePoint2{10, 0}, 0.4);  // a bulge below the bottom side
    const double area = c->SignedArea();
    const geBox2 box = c->BoundingBox2D();
    ASSERT_TRUE(c->Reverse());
    // Exactly the negative, as a sign change gives. The fresh value on the next line has a
    // tolerance because summing the spans in another order can round differently.
    EXPECT_EQ(c->SignedArea(), -area);
    EXPECT_NEAR(FreshArea(*c), -area, 1e-9);
    EXPECT_EQ(c->BoundingBox2D().MinY, box.MinY);
    ASSERT_TRUE(c->Reverse());
    EXPECT_EQ(c->SignedArea(), area);
}

TEST(vdContourBuild, LinkedHoleCountsAgainstTheArea) {
    // The two link lines run both ways along the same segment and cancel; a
    // clockwise hole of 2 x 2 takes 4 from the square's 100.
    auto outer = Square();
    auto hole = Square(3, 4, 2);
    // Turned clockwise so that its area counts as negative. Left anticlockwise it would add 4
    // instead of taking it away.
    hole->Reverse();
    ASSERT_TRUE(outer->LinkInContour(hole.release(), 0.0, true));
    EXPECT_NEAR(outer->SignedArea(), 96.0, 1e-9);
}

TEST(vdContourBuild, EditsThatKeepTheOutlineKeepTheCaches) {
    auto c = Square();
    const double area = c->SignedArea();
    c->BoundingBox2D();
    // Splitting a side at its middle and moving the start add a span but leave the outline as it
    // was, so the area read above must come back exactly.
    ASSERT_TRUE(c->SetStartAtParameter(c->GetSpanAt(1), 0.5, true, nullptr, nullptr));
    EXPECT_EQ(c->SignedArea(), area);
    ASSERT_TRUE(c->SplitLineSpan(c->GetHeadPosition(), 0.5));
    ASSERT_TRUE(c->SetStartSpan(c->GetSpanAt(3)));
    EXPECT_EQ(c->SignedArea(), area);
    EXPECT_NEAR(FreshArea(*c), area, 1e-9);
    // Four sides, one more from each of the two splits; SetStartSpan only turns the list.
    EXPECT_EQ(c->Count(), 6);
}

}  // namespace

}  // namespace unity_vdContourBuildTest
