#include <gtest/gtest.h>

#include "geTestShapes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geTestPrinters.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourCleanup.h"

namespace unity_vdContourCleanupTest {

namespace {

constexpr double kTol = 0.001;
constexpr double kEps = 1e-9;
constexpr double kPi = std::numbers::pi;
const double kRoot2 = std::sqrt(2.0);

constexpr gePoint3 P(double x, double y, double z = 0.0) { return {x, y, z}; }
gePoint3 OnCircle(const gePoint3& centre, double r, double degrees) {
    const double a = degrees * kPi / 180.0;
    return {centre.x + r * std::cos(a), centre.y + r * std::sin(a), centre.z};
}

::testing::AssertionResult Near(const gePoint3& a, const gePoint3& b, double eps = kEps) {
    return tp::testing::NearPoint3(a, b, eps);
}


// Every span starts where the previous one ends (within eps), and a closed
// contour's first span where its last ends.
::testing::AssertionResult Chained(const vdContour& c, bool closed, double eps = kEps) {
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(c);
    for (std::size_t i = 1; i < s.size(); ++i) {
        auto r = Near(s[i - 1]->EndPoint3D(), s[i]->StartPoint3D(), eps);
        if (!r) return r << " before span " << i;
    }
    if (closed && !s.empty()) {
        auto r = Near(s.back()->EndPoint3D(), s.front()->StartPoint3D(), eps);
        if (!r) return r << " at the joint";
    }
    return ::testing::AssertionSuccess();
}

bool AnyMarked(const vdContour& c) {
    for (const vdSpan* s : tp::testing::ContourSpans(c))
        if (s->Attribute() & kCornerArcMark) return true;
    return false;
}

// Builds a contour span by span, with the kinds given.
class Builder {
public:
    explicit Builder(double tol = kTol) : c_(std::make_unique<vdContour>(tol)) {}
    Builder& Line(const gePoint3& a, const gePoint3& b, vdSpanType kind = vdSpanType::NormalLine) {
        std::unique_ptr<vdSpan> s = std::make_unique<vdLineSpan>(a, b, kind);
        EXPECT_TRUE(c_->AppendSpan(s));
        return *this;
    }
    Builder& Out(const gePoint3& a, const gePoint3& b) { return Line(a, b, vdSpanType::TempLine3); }
    Builder& Back(const gePoint3& a, const gePoint3& b) { return Line(a, b, vdSpanType::TempLine2); }
    Builder& Arc(const gePoint3& a, const gePoint3& b, double bulge) {
        std::unique_ptr<vdSpan> s = std::make_unique<vdArcSpan>(a, b, bulge);
        EXPECT_TRUE(c_->AppendSpan(s));
        return *this;
    }
    // A marked corner arc about centre, anticlockwise.
    Builder& CornerArc(const gePoint3& a, const gePoint3& b, const gePoint3& centre) {
        std::unique_ptr<vdSpan> s = std::make_unique<vdArcSpan>(a, b, centre, true);
        s->SetAttribute(s->Attribute() | kCornerArcMark);
        EXPECT_TRUE(c_->AppendSpan(s));
        return *this;
    }
    std::unique_ptr<vdContour> Done() { return std::move(c_); }

private:
    std::unique_ptr<vdContour> c_;
};

}  // namespace

// ---- predicates ------------------------------------------------------------------------

TEST(vdContourCleanup, Predicates) {
    vdContour empty(kTol);
    EXPECT_TRUE(ConsistsOfCornerLines(empty));
    auto corners =
        Builder().Out(P(0, 0), P(1, 0)).Back(P(1, 0), P(1, 1)).Out(P(1, 1), P(0, 1)).Back(P(0, 1), P(0, 0)).Done();
    EXPECT_TRUE(ConsistsOfCornerLines(*corners));
    auto mixed = Builder().Out(P(0, 0), P(1, 0)).Line(P(1, 0), P(1, 1)).Done();
    EXPECT_FALSE(ConsistsOfCornerLines(*mixed));

    EXPECT_TRUE(IsSpanFlatAtZero(vdLineSpan(P(0, 0, 1e-14), P(1, 0, -1e-14)), 1e-13));
    EXPECT_FALSE(IsSpanFlatAtZero(vdLineSpan(P(0, 0, 0), P(1, 0, 1e-12)), 1e-13));

    struct Case {
        const char* name;
        std::unique_ptr<vdContour> c;
        bool degenerate;
    };
    Case cases[] = {
        {"three TempLine1 of four",
         Builder().Line(P(0, 0), P(1, 0), vdSpanType::TempLine1).Line(P(1, 0), P(1, 1), vdSpanType::TempLine1)
             .Line(P(1, 1), P(0, 1), vdSpanType::TempLine1).Line(P(0, 1), P(0, 0)).Done(),
         true},
        {"two normal of four",
         Builder().Line(P(0, 0), P(1, 0), vdSpanType::TempLine1).Line(P(1, 0), P(1, 1))
             .Line(P(1, 1), P(0, 1), vdSpanType::TempLine1).Line(P(0, 1), P(0, 0)).Done(),
         false},
        {"one span shorter than the tolerance", Builder().Line(P(0, 0), P(0.0005, 0)).Done(), true},
        {"one long span", Builder().Line(P(0, 0), P(1, 0)).Done(), false},
        {"three spans", Builder().Line(P(0, 0), P(1, 0), vdSpanType::TempLine1)
                            .Line(P(1, 0), P(1, 1), vdSpanType::TempLine1).Line(P(1, 1), P(0, 0), vdSpanType::TempLine1)
                            .Done(),
         false},
    };
    for (const Case& k : cases) EXPECT_EQ(IsDegenerateOffset(*k.c), k.degenerate) << k.name;
}

// ---- spikes ------------------------------------------------------------------------------

TEST(vdContourCleanup, SpikeDisappears) {
    // A closed square with a spike down from the middle of its bottom edge; the
    // way back ends a little off the spike's base (within the tolerance).
    auto c = Builder()
                 .Line(P(0, 0), P(5, 0))
                 .Out(P(5, 0), P(5, -3))
                 .Back(P(5, -3), P(5.0000004, 0))
                 .Line(P(5.0000004, 0), P(10, 0))
                 .Line(P(10, 0), P(10, 10))
                 .Line(P(10, 10), P(0, 10))
                 .Line(P(0, 10), P(0, 0))
                 .Done();
    EXPECT_TRUE(RemoveSpikePairs(*c, 1.0));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[1]->StartPoint3D(), P(5, 0));  // where the spike began
    EXPECT_TRUE(Chained(*c, true, 0.0));
    EXPECT_TRUE(c->IsClosed());
}

TEST(vdContourCleanup, SpikeAcrossTheJointAndAtAnOpenEnd) {
    // Closed, the way out last in the list and the way back first.
    auto closed = Builder()
                      .Back(P(5, -3), P(5, 0))
                      .Line(P(5, 0), P(10, 0))
                      .Line(P(10, 0), P(10, 10))
                      .Line(P(10, 10), P(0, 10))
                      .Line(P(0, 10), P(0, 0))
                      .Line(P(0, 0), P(5, 0))
                      .Out(P(5, 0), P(5, -3))
                      .Done();
    ASSERT_TRUE(closed->IsClosed());
    EXPECT_TRUE(RemoveSpikePairs(*closed, 1.0));
    EXPECT_EQ(closed->Count(), 5);
    EXPECT_TRUE(Chained(*closed, true, 0.0));

    // Open, ending with the spike: the contour just ends at the spike's base,
    // and its first span is not taken for the way back.
    auto open = Builder()
                    .Back(P(0, 0), P(5, 0))
                    .Line(P(5, 0), P(8, 0))
                    .Out(P(8, 0), P(8, 3))
                    .Back(P(8, 3), P(8, 0))
                    .Done();
    ASSERT_FALSE(open->IsClosed());
    EXPECT_TRUE(RemoveSpikePairs(*open, 1.0));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*open);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->StartPoint3D(), P(0, 0));
    EXPECT_EQ(s[1]->EndPoint3D(), P(8, 0));
}

TEST(vdContourCleanup, SpikeLeavingNothingUsable) {
    // Out and back along a short base with a spike on it: two spans are left,
    // both ending within tol of the spike's tip, so the contour goes.
    auto c = Builder()
                 .Line(P(0, 0), P(0.5, 0))
                 .Out(P(0.5, 0), P(0.5, 0.3))
                 .Back(P(0.5, 0.3), P(0.5, 0))
                 .Line(P(0.5, 0), P(0, 0))
                 .Done();
    EXPECT_FALSE(RemoveSpikePairs(*c, 1.0));
    EXPECT_TRUE(c->IsEmpty());

    auto corners = Builder().Out(P(0, 0), P(1, 0)).Back(P(1, 0), P(0, 0)).Done();
    EXPECT_FALSE(RemoveSpikePairs(*corners, 1.0));
    EXPECT_FALSE(ResolveSquareCornerLines(*corners, 1.0));
}

// ---- corner arcs --------------------------------------------------------------------------

TEST(vdContourCleanup, JoinByCornerArcRoundsTheCornerOnTheTipSide) {
    // Turning right at the tip (1, 1): the arc through both outer ends bulges to
    // the left of their chord, tangent to both lines (centre (1, -1), radius sqrt 2).
    const vdLineSpan out(P(0, 0), P(1, 1), vdSpanType::TempLine3);
    const vdLineSpan back(P(1, 1), P(2, 0), vdSpanType::TempLine2);
    auto arc = JoinByCornerArc(out, back, kTol);
    ASSERT_TRUE(arc);
    EXPECT_TRUE(Near(arc->ArcMidPoint(), P(1, kRoot2 - 1.0)));
    gePoint3 centre;
    EXPECT_NEAR(arc->RadiusAndCentre(centre), kRoot2, kEps);
    EXPECT_TRUE(Near(centre, P(1, -1)));

    // Turning left: the same arc mirrored, on the right of the chord.
    const vdLineSpan outLeft(P(0, 0), P(1, -1), vdSpanType::TempLine3);
    const vdLineSpan backLeft(P(1, -1), P(2, 0), vdSpanType::TempLine2);
    arc = JoinByCornerArc(outLeft, backLeft, kTol);
    ASSERT_TRUE(arc);
    EXPECT_TRUE(Near(arc->ArcMidPoint(), P(1, 1.0 - kRoot2)));

    // Back where it started in plan: no arc.
    const vdLineSpan up(P(0, 0, 0), P(0, 1, 0), vdSpanType::TempLine3);
    const vdLineSpan down(P(0, 1, 0), P(0, 0, 5), vdSpanType::TempLine2);
    EXPECT_FALSE(JoinByCornerArc(up, down, kTol));
}

TEST(vdContourCleanup, CornerPairBecomesAMarkFreeArc) {
    // A clockwise contour with one square corner, tip (1, 1) between outer ends
    // 2 apart.
    auto c = Builder()
                 .Out(P(0, 0), P(1, 1))
                 .Back(P(1, 1), P(2, 0))
                 .Line(P(2, 0), P(2, -5))
                 .Line(P(2, -5), P(0, -5))
                 .Line(P(0, -5), P(0, 0))
                 .Done();
    ASSERT_TRUE(ResolveSquareCornerLines(*c, 1.0));
    EXPECT_FALSE(AnyMarked(*c));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    // The corner arc, cut at its middle into two halves on one circle.
    ASSERT_EQ(s.size(), 5u);
    for (int i : {0, 1}) {
        auto* arc = dynamic_cast<vdArcSpan*>(s[i]);
        ASSERT_TRUE(arc && arc->IsArcType()) << i;
        gePoint3 centre;
        EXPECT_NEAR(arc->RadiusAndCentre(centre), kRoot2, 1e-9) << i;
        EXPECT_TRUE(Near(centre, P(1, -1), 1e-9)) << i;
    }
    EXPECT_TRUE(Near(s[0]->StartPoint3D(), P(0, 0)));
    EXPECT_TRUE(Near(s[0]->EndPoint3D(), P(1, kRoot2 - 1.0)));
    EXPECT_TRUE(Near(s[1]->EndPoint3D(), P(2, 0)));
    EXPECT_TRUE(Chained(*c, true));
}

TEST(vdContourCleanup, SquareCornersOfAnOutwardOffsetBecomeRoundCorners) {
    // The 10 x 10 square offset outwards by 1 with square corners, anticlockwise;
    // the list starts with the way back of the corner whose way out is last.
    auto c = Builder()
                 .Back(P(-1, -1), P(0, -1))
                 .Line(P(0, -1), P(10, -1))
                 .Out(P(10, -1), P(11, -1))
                 .Back(P(11, -1), P(11, 0))
                 .Line(P(11, 0), P(11, 10))
                 .Out(P(11, 10), P(11, 11))
                 .Back(P(11, 11), P(10, 11))
                 .Line(P(10, 11), P(0, 11))
                 .Out(P(0, 11), P(-1, 11))
                 .Back(P(-1, 11), P(-1, 10))
                 .Line(P(-1, 10), P(-1, 0))
                 .Out(P(-1, 0), P(-1, -1))
                 .Done();
    ASSERT_TRUE(c->IsClosed());
    ASSERT_TRUE(ResolveSquareCornerLines(*c, 1.0));
    EXPECT_FALSE(AnyMarked(*c));
    EXPECT_TRUE(c->IsClosed());
    EXPECT_TRUE(Chained(*c, true));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 12u);
    // Every arc is a quarter of the unit circle about a corner of the square.
    int arcs = 0;
    for (const vdSpan* span : s) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (!arc) continue;
        ++arcs;
        gePoint3 centre;
        EXPECT_NEAR(arc->RadiusAndCentre(centre), 1.0, 1e-9);
        EXPECT_NEAR(std::fabs(centre.x - 5.0), 5.0, 1e-9);
        EXPECT_NEAR(std::fabs(centre.y - 5.0), 5.0, 1e-9);
    }
    EXPECT_EQ(arcs, 8);
    // The area of the square grown by 1 with round corners: 100 + 4 x 10 + pi.
    EXPECT_NEAR(c->Area(), 140.0 + kPi, 0.01);
}

TEST(vdContourCleanup, IntersectAdjacentCornerArcs) {
    // Two corner arcs that cross each other: P about (0, 0) and Q about (1, 0),
    // meeting at the top crossing of their circles and crossing again at the
    // bottom one, which lies nearer the middle of the pair.
    const gePoint3 c1 = P(0, 0), c2 = P(1, 0);
    const gePoint3 s = OnCircle(c1, 1, 250), j = OnCircle(c1, 1, 60), e = OnCircle(c2, 1, 290);
    auto c = Builder()
                 .CornerArc(s, j, c1)
                 .CornerArc(j, e, c2)
                 .Line(e, P(e.x, -3))
                 .Line(P(e.x, -3), P(s.x, -3))
                 .Line(P(s.x, -3), s)
                 .Done();
    ASSERT_TRUE(c->IsClosed());
    IntersectAdjacentCornerArcs(*c);
    const std::vector<vdSpan*> spans = tp::testing::ContourSpans(*c);
    ASSERT_EQ(spans.size(), 5u);
    const gePoint3 x = P(0.5, -std::sqrt(3.0) / 2.0);
    EXPECT_TRUE(Near(spans[0]->EndPoint3D(), x, 1e-9));
    EXPECT_TRUE(Near(spans[1]->StartPoint3D(), x, 1e-9));
    EXPECT_TRUE(Near(dynamic_cast<vdArcSpan*>(spans[0])->ArcMidPoint(), OnCircle(c1, 1, 275), 1e-9));
    EXPECT_TRUE(Near(dynamic_cast<vdArcSpan*>(spans[1])->ArcMidPoint(), OnCircle(c2, 1, 265), 1e-9));
    EXPECT_FALSE(AnyMarked(*c));
    EXPECT_TRUE(Chained(*c, true));

    // A pair that comes back to its own start is a loop, and goes.
    auto loop = Builder()
                    .Line(P(0, 0), P(10, 0))
                    .CornerArc(P(10, 0), P(12, 2), P(12, 0))
                    .CornerArc(P(12, 2), P(10, 0), P(10, 2))
                    .Line(P(10, 0), P(0, 5))
                    .Line(P(0, 5), P(0, 0))
                    .Done();
    ASSERT_TRUE(loop->IsClosed());
    IntersectAdjacentCornerArcs(*loop);
    EXPECT_EQ(loop->Count(), 3);
    EXPECT_TRUE(Chained(*loop, true));
}

TEST(vdContourCleanup, IntersectCornerArcsCutsCrossingArcs) {
    // Two corner arcs bulging into each other across their circles' crossings
    // (0.5, +-sqrt(3)/2): each is cut between the crossings and bridged by a line.
    const gePoint3 c1 = P(0, 0), c2 = P(1, 0);
    auto c = Builder()
                 .CornerArc(OnCircle(c1, 1, 290), OnCircle(c1, 1, 70), c1)
                 .Line(OnCircle(c1, 1, 70), OnCircle(c2, 1, 110))
                 .CornerArc(OnCircle(c2, 1, 110), OnCircle(c2, 1, 250), c2)
                 .Line(OnCircle(c2, 1, 250), OnCircle(c1, 1, 290))
                 .Done();
    ASSERT_TRUE(c->IsClosed());
    IntersectCornerArcs(*c);
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 8u);
    const gePoint3 top = P(0.5, std::sqrt(3.0) / 2.0), bottom = P(0.5, -std::sqrt(3.0) / 2.0);
    EXPECT_TRUE(s[0]->IsArcType());
    EXPECT_TRUE(s[1]->IsType(vdSpanType::NormalLine));
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), bottom, 1e-9));
    EXPECT_TRUE(Near(s[1]->EndPoint3D(), top, 1e-9));
    EXPECT_TRUE(s[2]->IsArcType());
    EXPECT_TRUE(s[4]->IsArcType());
    EXPECT_TRUE(s[5]->IsType(vdSpanType::NormalLine));
    EXPECT_TRUE(Near(s[5]->StartPoint3D(), top, 1e-9));
    EXPECT_TRUE(Near(s[5]->EndPoint3D(), bottom, 1e-9));
    EXPECT_TRUE(s[6]->IsArcType());
    EXPECT_FALSE(AnyMarked(*c));
    EXPECT_TRUE(Chained(*c, true, 1e-9));
}

TEST(vdContourCleanup, SplitCornerArcs) {
    auto c = Builder().CornerArc(P(1, 0), P(-1, 0), P(0, 0)).Line(P(-1, 0), P(1, 0)).Done();
    c->GetLastSpan()->SetAttribute(c->GetLastSpan()->Attribute() | kCornerArcMark);  // a stray mark
    SplitCornerArcs(*c);
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(Near(s[0]->EndPoint3D(), P(0, 1)));
    EXPECT_TRUE(s[0]->IsArcType() && s[1]->IsArcType());
    EXPECT_TRUE(s[2]->IsType(vdSpanType::NormalLine));
    EXPECT_FALSE(AnyMarked(*c));
    EXPECT_TRUE(Chained(*c, true));
}

// ---- trimming next to short corner lines ------------------------------------------------------

TEST(vdContourCleanup, TrimAfterShortCornerLine) {
    // A TempLine2 of half the radius, then a span wholly inside the circle about
    // its start, then a long line that leaves the circle at x = sqrt(0.75).
    auto c = Builder()
                 .Line(P(-5, 0), P(0, 0))
                 .Back(P(0, 0), P(0, 0.5))
                 .Line(P(0, 0.5), P(0.3, 0.5))
                 .Line(P(0.3, 0.5), P(10, 0.5))
                 .Done();
    EXPECT_EQ(TrimAfterShortCornerLines(*c, 1.0), 1);
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 3u);
    const gePoint3 cut = P(std::sqrt(0.75), 0.5);
    EXPECT_TRUE(s[1]->IsType(vdSpanType::TempLine2));
    EXPECT_TRUE(Near(s[1]->EndPoint3D(), cut, 1e-12));
    EXPECT_TRUE(Near(s[2]->StartPoint3D(), cut, 1e-12));
    EXPECT_TRUE(s[2]->IsType(vdSpanType::NormalLine));
    EXPECT_TRUE(Chained(*c, false, 0.0));

    // A TempLine3 in between ends the trimming.
    auto stopped = Builder()
                       .Back(P(0, 0), P(0, 0.5))
                       .Out(P(0, 0.5), P(0.2, 0.5))
                       .Line(P(0.2, 0.5), P(10, 0.5))
                       .Done();
    EXPECT_EQ(TrimAfterShortCornerLines(*stopped, 1.0), 1);
    EXPECT_EQ(stopped->Count(), 3);
    EXPECT_EQ(stopped->GetLastSpan()->StartPoint3D(), P(0.2, 0.5));
}

TEST(vdContourCleanup, TrimBeforeShortCornerLine) {
    // The mirror image: a long line and a short one inside the circle about the
    // end of a short TempLine3.
    auto c = Builder()
                 .Line(P(-10, 0.5), P(-0.3, 0.5))
                 .Line(P(-0.3, 0.5), P(0, 0.5))
                 .Out(P(0, 0.5), P(0, 0))
                 .Line(P(0, 0), P(5, 0))
                 .Done();
    EXPECT_EQ(TrimBeforeShortCornerLines(*c, 1.0), 1);
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 3u);
    const gePoint3 cut = P(-std::sqrt(0.75), 0.5);
    EXPECT_TRUE(Near(s[0]->EndPoint3D(), cut, 1e-12));
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), cut, 1e-12));
    EXPECT_TRUE(s[1]->IsType(vdSpanType::TempLine3));
    EXPECT_TRUE(Chained(*c, false, 0.0));
}

TEST(vdContourCleanup, TrimArcToCircle) {
    // The upper half of the unit circle from (1, 0) to (-1, 0), trimmed by the
    // unit circle about either end: the rest stays on the arc's own circle.
    const vdArcSpan arc(P(1, 0), P(-1, 0), 1.0);
    std::unique_ptr<vdSpan> rest;
    ASSERT_TRUE(TrimSpanStartToCircle(arc, P(1, 0), 1.0, kTol, rest));
    ASSERT_TRUE(rest);
    EXPECT_TRUE(Near(rest->StartPoint3D(), OnCircle(P(0, 0), 1, 60), 1e-12));
    EXPECT_TRUE(Near(rest->EndPoint3D(), P(-1, 0)));
    gePoint3 centre;
    auto* restArc = dynamic_cast<vdArcSpan*>(rest.get());
    ASSERT_TRUE(restArc);
    EXPECT_NEAR(restArc->RadiusAndCentre(centre), 1.0, 1e-12);
    EXPECT_TRUE(Near(centre, P(0, 0), 1e-12));
    EXPECT_TRUE(Near(restArc->ArcMidPoint(), OnCircle(P(0, 0), 1, 120), 1e-12));

    ASSERT_TRUE(TrimSpanEndToCircle(arc, P(-1, 0), 1.0, kTol, rest));
    ASSERT_TRUE(rest);
    EXPECT_TRUE(Near(rest->EndPoint3D(), OnCircle(P(0, 0), 1, 120), 1e-12));

    // Starting outside: not trimmed. Wholly inside: true without a remainder.
    EXPECT_FALSE(TrimSpanStartToCircle(arc, P(-1, 0), 1.0, kTol, rest));
    EXPECT_TRUE(TrimSpanStartToCircle(arc, P(0, 0), 1.5, kTol, rest));
    EXPECT_FALSE(rest);
}

// ---- short spans and flat arcs ------------------------------------------------------------

TEST(vdContourCleanup, RemoveShortSpans) {
    auto c = Builder(1e-9).Line(P(0, 0), P(5, 0)).Line(P(5, 0), P(5 + 1e-6, 0)).Line(P(5 + 1e-6, 0), P(10, 0)).Done();
    EXPECT_EQ(RemoveShortSpans(*c, 0.00001), 1);
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Near(s[0]->EndPoint3D(), P(5 + 5e-7, 0), 1e-15));
    EXPECT_TRUE(Chained(*c, false, 0.0));

    // At the end of an open contour the previous span takes its end.
    auto end = Builder(1e-9).Line(P(0, 0), P(5, 0)).Line(P(5, 0), P(5 + 1e-6, 0)).Done();
    EXPECT_EQ(RemoveShortSpans(*end, 0.00001), 1);
    EXPECT_EQ(end->EndPoint3D(), P(5 + 1e-6, 0));

    vdContour point(kTol);
    ASSERT_TRUE(point.AppendPoint(P(1, 1)));
    EXPECT_EQ(RemoveShortSpans(point, 1.0), 0);
    EXPECT_EQ(point.Count(), 1);
}

TEST(vdContourCleanup, SimplifySpansFlattensShallowArcs) {
    // An arc of bulge 0.01 on a chord of 1 (sagitta 0.005) between collinear lines.
    struct Case {
        double tol;
        bool becomesLine;
    };
    for (const Case& k : {Case{0.01, true}, Case{0.001, false}}) {
        auto c = Builder(k.tol).Line(P(-1, 0), P(0, 0)).Arc(P(0, 0), P(1, 0), 0.01).Line(P(1, 0), P(2, 0)).Done();
        SimplifySpans(*c);
        const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
        ASSERT_EQ(s.size(), 3u) << k.tol;
        EXPECT_EQ(s[1]->IsType(vdSpanType::NormalLine), k.becomesLine) << k.tol;
        EXPECT_EQ(dynamic_cast<vdArcSpan*>(s[1]) == nullptr, k.becomesLine) << k.tol;
        EXPECT_TRUE(Chained(*c, false, 0.0));
    }
}

TEST(vdContourCleanup, SimplifySpansTakesLinesToTheirCorner) {
    // The lines meet at (0.5, 0.005), which is the flat arc's midpoint: the arc
    // goes and the lines run to their corner.
    auto c = Builder(0.01)
                 .Line(P(-1, -0.01), P(0, 0))
                 .Arc(P(0, 0), P(1, 0), -0.01)
                 .Line(P(1, 0), P(2, -0.01))
                 .Done();
    SimplifySpans(*c);
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Near(s[0]->EndPoint3D(), P(0.5, 0.005), 1e-12));
    EXPECT_TRUE(Chained(*c, false, 0.0));

    // A span of no length between two others goes; they meet at its midpoint.
    auto zero = Builder().Line(P(0, 0), P(1, 0)).Line(P(1, 0), P(1, 0)).Line(P(1, 0), P(1, 1)).Done();
    SimplifySpans(*zero);
    EXPECT_EQ(zero->Count(), 2);
}

// ---- runs at height 0 -------------------------------------------------------------------

TEST(vdContourCleanup, RemoveFlatLoops) {
    auto flat = Builder().Line(P(0, 0), P(10, 0)).Line(P(10, 0), P(10, 10)).Line(P(10, 10), P(0, 0)).Done();
    EXPECT_TRUE(RemoveFlatLoops(*flat));
    EXPECT_TRUE(flat->IsEmpty());

    // A path at -1 that climbs to 0, runs a loop there and goes back down.
    auto c = Builder()
                 .Line(P(0, 0, -1), P(10, 0, -1))
                 .Line(P(10, 0, -1), P(10, 0, 0))
                 .Line(P(10, 0, 0), P(15, 0, 0))
                 .Line(P(15, 0, 0), P(15, 5, 0))
                 .Line(P(15, 5, 0), P(10, 0, 0))
                 .Line(P(10, 0, 0), P(10, 0, -1))
                 .Line(P(10, 0, -1), P(10, 10, -1))
                 .Line(P(10, 10, -1), P(0, 0, -1))
                 .Done();
    ASSERT_TRUE(c->IsClosed());
    EXPECT_TRUE(RemoveFlatLoops(*c));
    EXPECT_EQ(c->Count(), 5);
    for (const vdSpan* s : tp::testing::ContourSpans(*c)) EXPECT_FALSE(IsSpanFlatAtZero(*s, 1e-13));
    EXPECT_TRUE(Chained(*c, true));

    auto open = Builder().Line(P(0, 0), P(1, 0)).Done();
    EXPECT_FALSE(RemoveFlatLoops(*open));
    vdContour empty(kTol);
    EXPECT_FALSE(RemoveFlatLoops(empty));
}

TEST(vdContourCleanup, LowerFlatRuns) {
    auto c = Builder()
                 .Line(P(0, 0, -1), P(5, 0, 0))
                 .Line(P(5, 0, 0), P(10, 0, 0))
                 .Line(P(10, 0, 0), P(15, 0, 0))
                 .Line(P(15, 0, 0), P(20, 0, -1))
                 .Done();
    EXPECT_TRUE(LowerFlatRuns(*c, 2.0));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 6u);
    const gePoint3 profile[] = {P(0, 0, -1), P(5, 0, 0),  P(5, 0, 2),  P(10, 0, 2),
                                P(15, 0, 2), P(15, 0, 0), P(20, 0, -1)};
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i]->StartPoint3D(), profile[i]) << i;
        EXPECT_EQ(s[i]->EndPoint3D(), profile[i + 1]) << i;
    }
    EXPECT_FALSE(LowerFlatRuns(*c, 0.0));
    vdContour empty(kTol);
    EXPECT_FALSE(LowerFlatRuns(empty, 1.0));
}

TEST(vdContourCleanup, LowerFlatRunsAtTheJointOfAClosedContour) {
    // The last span lies at 0; after it comes the first span again, rising from
    // 0: the run needs its way down there too.
    auto c = Builder()
                 .Line(P(0, 0, 0), P(10, 0, 1))
                 .Line(P(10, 0, 1), P(10, 10, 1))
                 .Line(P(10, 10, 1), P(0, 10, 0))
                 .Line(P(0, 10, 0), P(0, 0, 0))
                 .Done();
    ASSERT_TRUE(c->IsClosed());
    EXPECT_TRUE(LowerFlatRuns(*c, 2.0));
    EXPECT_EQ(c->Count(), 6);
    EXPECT_TRUE(Chained(*c, true, 0.0));
    EXPECT_EQ(c->GetLastSpan()->StartPoint3D(), P(0, 0, 2));
    EXPECT_EQ(c->GetLastSpan()->EndPoint3D(), P(0, 0, 0));

    auto flat = Builder().Line(P(0, 0), P(10, 0)).Line(P(10, 0), P(10, 10)).Line(P(10, 10), P(0, 0)).Done();
    EXPECT_TRUE(LowerFlatRuns(*flat, 1.0));
    EXPECT_TRUE(flat->IsEmpty());
}

}  // namespace unity_vdContourCleanupTest
