/*
 * Checks sampling along runs of contour spans, the index that puts source arcs back into flattened
 * contours, and two small point helpers, using shapes whose answers can be worked out by hand. The
 * restore tests share one path: a rounded square goes into a group, the group is indexed, a
 * flattened or hand-built contour is passed to the index, and the result is searched for its
 * single arc. Flattening and restoring must use the same tolerance, because the index recognises
 * an arc by the chords it breaks into. Raw span and contour pointers are used to identify objects,
 * so the group or index that holds them has to stay alive until the last check.
 */
#include "vdContourGroupOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "geMatrix.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"
#include "vdEdgeSampler.h"
#include "vdSourceSpanIndex.h"

namespace unity_vdContourGroupOpsTest {

namespace {

// Joins n points with n - 1 straight spans, so span i runs from pts[i] to pts[i + 1]. The list
// must hold at least one point, since pts[0] is read unconditionally.
std::unique_ptr<vdContour> Polyline(const std::vector<gePoint2>& pts, double tol = 0.001) {
    auto c = std::make_unique<vdContour>(tol);
    c->AppendPoint(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) c->LineTo(pts[i]);
    return c;
}

// Compares each coordinate separately rather than the distance between the points. A failure is
// reported at these lines, not at the caller, which is why looping tests add SCOPED_TRACE.
void ExpectNear(const gePoint2& p, const gePoint2& q, double tol = 1e-9) {
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
}

}  // namespace

// ---- edge sampler ---------------------------------------------------------------------------

TEST(EdgeSamplerTest, SingleStraightSpanKeepsItsEnds) {
    auto c = Polyline({{1, 1}, {4, 5}});
    vdEdgeSampler s(c.get(), 0, 0, false, 10);
    ASSERT_TRUE(s.HasPoints());
    // Ten intervals were requested, but one straight span needs only its two ends. Count drops to
    // 1 and the step becomes the whole length, hypot(3, 4) = 5.
    EXPECT_EQ(s.Count(), 1);
    EXPECT_DOUBLE_EQ(s.Step(), 5.0);
    ASSERT_EQ(s.Points().size(), 3u);
    EXPECT_EQ(s.Points()[0], (gePoint2{1, 1}));
    EXPECT_EQ(s.Points()[1], (gePoint2{4, 5}));
    // The end point is stored a second time after the last real sample, so Points() holds Count()
    // + 2 entries.
    EXPECT_EQ(s.Points()[2], (gePoint2{4, 5}));
    // Three tenths of the way: 1 + 0.3 * 3 = 1.9 and 1 + 0.3 * 4 = 2.2.
    ExpectNear(s.PointAtParameter(0.3), {1.9, 2.2});
    ExpectNear(s.PointAtParameter(1.0), {4, 5});
}

TEST(EdgeSamplerTest, SpacesSamplesEvenlyAlongSeveralSpans) {
    // Length 60 + 40 = 100: samples every 25 along it.
    auto c = Polyline({{0, 0}, {60, 0}, {60, 40}});
    vdEdgeSampler s(c.get(), 0, 1, false, 4);
    ASSERT_TRUE(s.HasPoints());
    EXPECT_EQ(s.Count(), 4);
    EXPECT_DOUBLE_EQ(s.Step(), 25.0);
    // The sample at length 75 is 75 - 60 = 15 up the second span, giving (60, 15). The corner at
    // length 60 falls between two samples and is not stored.
    const std::vector<gePoint2> expected = {{0, 0}, {25, 0}, {50, 0}, {60, 15}, {60, 40}, {60, 40}};
    ASSERT_EQ(s.Points().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ExpectNear(s.Points()[i], expected[i]);
    // The last real sample is the exact end, not where the walk got to.
    EXPECT_EQ(s.Points()[4], (gePoint2{60, 40}));

    struct Case { double t; gePoint2 p; };
    // Parameters interpolate between stored samples, not along the contour. With four intervals,
    // 0.625 is position 2.5, midway between (50, 0) and (60, 15), so it gives (55, 7.5) and cuts
    // the corner. Values beyond either end are clamped, and NaN gives the start.
    for (const Case& k : {Case{0.5, {50, 0}}, Case{0.625, {55, 7.5}}, Case{1.5, {60, 40}}, Case{-1.0, {0, 0}},
                          Case{std::numeric_limits<double>::quiet_NaN(), {0, 0}}}) {
        SCOPED_TRACE(k.t);
        ExpectNear(s.PointAtParameter(k.t), k.p);
    }

    // Reversed sampling walks from the end of the range to its start. The lengths are symmetric
    // here, so the same five places come back in opposite order.
    vdEdgeSampler back(c.get(), 0, 1, true, 4);
    ASSERT_TRUE(back.HasPoints());
    const std::vector<gePoint2> reversed = {{60, 40}, {60, 15}, {50, 0}, {25, 0}, {0, 0}};
    for (std::size_t i = 0; i < reversed.size(); ++i) ExpectNear(back.Points()[i], reversed[i]);
}

TEST(EdgeSamplerTest, FollowsAnArcByItsLength) {
    // A half circle of radius 10 about the origin, flattened at the contour's
    // tolerance: the samples lie on that polygon at equal lengths along it.
    auto c = std::make_unique<vdContour>(0.001);
    // A bulge is the tangent of a quarter of the sweep, so a half circle has tan(45 degrees) = 1.
    c->AppendArc(gePoint2{10, 0}, gePoint2{-10, 0}, 1.0);
    std::vector<gePoint2> polygon;
    ASSERT_GT(c->Polygonize(polygon, c->Tolerance()), 2);
    // Holds the running length from the first polygon point to each vertex, so it has one entry
    // per vertex and starts at 0.
    std::vector<double> along = {0.0};
    for (std::size_t i = 1; i < polygon.size(); ++i)
        along.push_back(along.back() + std::hypot(polygon[i].x - polygon[i - 1].x, polygon[i].y - polygon[i - 1].y));
    // Finds the polygon segment containing length d and interpolates inside it. The search starts
    // at segment 1, so d = 0 works, and stops at the last one, so a d that rounding pushes just
    // past the total still uses valid points.
    auto pointAlong = [&](double d) {
        std::size_t i = 1;
        while (i + 1 < polygon.size() && along[i] < d) ++i;
        const double f = (d - along[i - 1]) / (along[i] - along[i - 1]);
        return gePoint2{polygon[i - 1].x + f * (polygon[i].x - polygon[i - 1].x),
                        polygon[i - 1].y + f * (polygon[i].y - polygon[i - 1].y)};
    };

    const int n = 20;
    vdEdgeSampler s(c.get(), 0, c->Count() - 1, false, n);
    ASSERT_TRUE(s.HasPoints());
    EXPECT_NEAR(s.Step() * n, along.back(), 1e-9);
    // The chords are slightly shorter than the arc, so the comparison with the true half
    // circumference, about 31.416, needs a much looser tolerance than the one with the polygon's
    // own length.
    EXPECT_NEAR(s.Step() * n, std::numbers::pi * 10.0, 0.01);
    for (int i = 0; i <= n; ++i) {
        const gePoint2& p = s.Points()[static_cast<std::size_t>(i)];
        ExpectNear(p, pointAlong(i * s.Step()), 1e-7);
        // Samples sit on chords, which dip inside the circle, so the radius is checked only to
        // twice the 0.001 flattening tolerance.
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 0.002) << i;
    }
}

TEST(EdgeSamplerTest, RefusesWhatCannotBeSampled) {
    auto path = Polyline({{0, 0}, {10, 0}, {10, 10}});
    auto empty = std::make_unique<vdContour>(0.001);
    auto point = std::make_unique<vdContour>(0.001);
    point->AppendPoint(1, 1);
    auto tiny = Polyline({{0, 0}, {1e-9, 0}, {2e-9, 0}});
    // Both spans must really exist. Otherwise the refusal below could come from a bad index
    // instead of from the total length of 2e-9.
    ASSERT_EQ(tiny->Count(), 2);
    struct Case { const char* what; const vdContour* c; int first, last, resolution; };
    // The path has two spans, so only indices 0 and 1 are valid and a last index of 2 is already
    // one too far.
    for (const Case& k : {Case{"null", nullptr, 0, 0, 4}, Case{"empty", empty.get(), 0, 0, 4},
                          Case{"single point", point.get(), 0, 0, 4}, Case{"backwards", path.get(), 1, 0, 4},
                          Case{"negative first", path.get(), -1, 1, 4}, Case{"past the end", path.get(), 0, 2, 4},
                          Case{"no intervals", path.get(), 0, 1, 0}, Case{"too short", tiny.get(), 0, 1, 4}}) {
        SCOPED_TRACE(k.what);
        vdEdgeSampler s(k.c, k.first, k.last, false, k.resolution);
        EXPECT_FALSE(s.HasPoints());
        EXPECT_EQ(s.Count(), 0);
        // Without samples the answer is an invalid point, so a caller cannot mistake it for a real
        // position such as the origin.
        EXPECT_TRUE(s.PointAtParameter(0.5).IsInvalid());
    }
    // A failed rebuild leaves nothing of the old samples.
    vdEdgeSampler s(path.get(), 0, 1, false, 4);
    ASSERT_TRUE(s.HasPoints());
    // Build is called on a sampler that already holds good samples. Keeping them after a failure
    // would let a caller read points of the previous edge.
    EXPECT_FALSE(s.Build(path.get(), 0, 5, false, 4));
    EXPECT_FALSE(s.HasPoints());
}

TEST(EdgeSamplerTest, EqualityNeedsSameIntervalsStepAndSamples) {
    auto c = Polyline({{0, 0}, {60, 0}, {60, 40}});
    vdEdgeSampler a(c.get(), 0, 1, false, 4);
    vdEdgeSampler b(c.get(), 0, 1, false, 4);
    vdEdgeSampler finer(c.get(), 0, 1, false, 5);
    EXPECT_TRUE(a.IsEqual(b, 1e-9));
    // The same path cut into five intervals has a step of 20 instead of 25, so the samplers differ
    // although they cover the same edge.
    EXPECT_FALSE(a.IsEqual(finer, 1e-9));
    vdEdgeSampler none(c.get(), 0, 9, false, 4);
    // A sampler without samples equals nothing, not even itself.
    EXPECT_FALSE(none.IsEqual(none, 1e-9));
    EXPECT_FALSE(a.IsEqual(none, 1e-9));

    // Same start, same length, different end: not the same edge.
    auto east = Polyline({{0, 0}, {1, 0}});
    auto north = Polyline({{0, 0}, {0, 1}});
    vdEdgeSampler e(east.get(), 0, 0, false, 4);
    vdEdgeSampler n(north.get(), 0, 0, false, 4);
    // Both collapse to one interval of length 1 from the origin, so count, step and first sample
    // all agree. Only comparing the later samples tells them apart.
    EXPECT_FALSE(e.IsEqual(n, 1e-9));
}

// ---- source-span index --------------------------------------------------------------------

namespace {

// A 10 x 10 square whose corner at (10, 10) is rounded by a quarter arc of
// radius 2 (centre (8, 8)), anticlockwise from (0, 0).
constexpr double kQuarterBulge = 0.41421356237309503;  // tan(22.5 degrees)

// Builds five spans: bottom, right side, arc, top, left side. Tests below fetch the arc as span 2
// and expect five spans after a restore, so the order and number matter. The area is 100 - (4 -
// pi), about 99.14.
std::unique_ptr<vdContour> RoundedSquare() {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendPoint(0, 0);
    c->LineTo(10, 0);
    c->LineTo(10, 8);
    c->ArcTo(gePoint2{8, 10}, kQuarterBulge);
    c->LineTo(0, 10);
    c->LineTo(0, 0);
    return c;
}

// Takes over the contour, so callers reach it afterwards through the group's head.
std::unique_ptr<vdContourGroup> GroupOf(std::unique_ptr<vdContour> c) {
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(std::move(c));
    return g;
}

std::vector<vdSpan*> Spans(const vdContour& c) {
    std::vector<vdSpan*> out;
    for (auto pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos));
    return out;
}

// Returns null when there is no arc and also when there is more than one, so a non-null result
// proves that the contour holds exactly one.
const vdArcSpan* OnlyArc(const vdContour& c) {
    const vdArcSpan* found = nullptr;
    for (vdSpan* s : Spans(c)) {
        if (!s->IsArcType()) continue;
        if (found) return nullptr;
        found = dynamic_cast<const vdArcSpan*>(s);
    }
    return found;
}

double DistanceFromCentre(const gePoint2& p) { return std::hypot(p.x - 8.0, p.y - 8.0); }

constexpr double kTol = 0.01;  // the arc becomes several chords at this tolerance

}  // namespace

TEST(SourceSpanIndexTest, SortsEndsByDistanceFromOutsideTheDrawing) {
    // Box (0, 0)-(4, 4): reference (8, 8). (4, 0) and (0, 4) lie at the same
    // distance; the tie keeps group order, the first contour's end first.
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(Polyline({{0, 0}, {4, 0}}));
    g->AddTail(Polyline({{0, 4}, {4, 4}}));
    // These addresses are taken before the group is moved into the index. The index takes over the
    // same spans, so the pointers can still be compared with its entries.
    const vdSpan* a = g->GetHead()->GetFirstSpan();
    const vdSpan* b = g->GetTail()->GetFirstSpan();
    vdSourceSpanIndex index(std::move(g));
    EXPECT_TRUE(index.OwnsSources());
    EXPECT_EQ(index.Reference(), (gePoint2{8, 8}));
    ASSERT_EQ(index.EntryCount(), 4);
    struct Want { const vdSpan* span; bool isStart; double dSq; };
    // Squared distances from (8, 8): (4, 4) gives 16 + 16 = 32, (4, 0) gives 16 + 64 = 80, (0, 4)
    // gives 64 + 16 = 80 and (0, 0) gives 64 + 64 = 128.
    const Want want[] = {{b, false, 32}, {a, false, 80}, {b, true, 80}, {a, true, 128}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& e = index.Entries()[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.span, want[i].span);
        EXPECT_EQ(e.isStart, want[i].isStart);
        EXPECT_DOUBLE_EQ(e.distanceSq, want[i].dSq);
    }

    // Lookups take every end within the window of the point's distance, the tie included.
    std::size_t first = 0, last = 0;
    // The point's squared distance is about 80 - 4e-7, close enough to match both ends at 80. The
    // range is half open: entries 1 and 2 match, and last is one past them.
    index.FindCandidates({4 + 5e-8, 0}, first, last);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(last, 3u);
    // Moving by 1e-3 changes the squared distance by about 0.008, which is outside the window, so
    // the range is empty.
    index.FindCandidates({4 + 1e-3, 0}, first, last);
    EXPECT_EQ(first, last);
}

TEST(SourceSpanIndexTest, NothingToIndex) {
    vdSourceSpanIndex none(static_cast<const vdContourGroup*>(nullptr));
    EXPECT_EQ(none.EntryCount(), 0);
    EXPECT_TRUE(none.Reference().IsInvalid());
    vdContourGroup empty(true);
    vdSourceSpanIndex alsoNone(&empty);
    EXPECT_FALSE(alsoNone.OwnsSources());
    auto c = RoundedSquare();
    EXPECT_EQ(none.RestoreSourceSpans(c.get(), kTol), nullptr);

    auto g = GroupOf(RoundedSquare());
    vdSourceSpanIndex index(g.get());
    // Five spans contribute two ends each.
    EXPECT_EQ(index.EntryCount(), 10);
    vdContour blank(0.001);
    EXPECT_EQ(index.RestoreSourceSpans(nullptr, kTol), nullptr);
    EXPECT_EQ(index.RestoreSourceSpans(&blank, kTol), nullptr);
    // A tolerance of zero is refused with null, just like a missing or blank contour, even though
    // the contour itself matches the source.
    EXPECT_EQ(index.RestoreSourceSpans(c.get(), 0.0), nullptr);
}

TEST(SourceSpanIndexTest, PutsTheArcBackIntoItsPolygon) {
    auto g = GroupOf(RoundedSquare());
    const vdContour& source = *g->GetHead();
    vdSourceSpanIndex index(g.get());
    std::vector<gePoint2> arcPts;
    // Flattening yields one more point than chords, hence the subtraction.
    const int chords = source.GetSpanAt(2)->Polygonize(arcPts, kTol, true) - 1;
    ASSERT_GE(chords, 4);
    auto polygon = CreatePolygonizedCopy(source, kTol, 0.0);
    // The four straight spans stay as they are and the arc is replaced by its chords, which
    // therefore occupy spans 2 to 1 + chords.
    ASSERT_EQ(polygon->Count(), 4 + chords);

    // As rebuilt; starting part-way round the arc (the run wraps from the last
    // span to the first); the other way round; and with every point moved a
    // little, as integer clipping leaves them.
    auto midArc = polygon->Clone();
    // With four chords this starts at span 4, so two chords of the arc open the contour and the
    // other two close it.
    ASSERT_TRUE(midArc->SetStartSpan(midArc->GetSpanAt(2 + chords / 2)));
    auto reversed = polygon->Clone();
    ASSERT_TRUE(reversed->Reverse());
    auto moved = polygon->Clone();
    ASSERT_TRUE(Transform(*moved, TranslationMatrix2D({3e-9, 3e-9})));
    // Squared distances from the reference then differ by far more than the move.
    const gePoint2 ref = index.Reference();
    const gePoint2 p = source.GetSpanAt(2)->StartPoint2D();
    const gePoint2 q = moved->GetSpanAt(2)->StartPoint2D();
    // A shift d in x and y changes the squared distance by about 2 * d * (dx + dy), where dx and
    // dy are the offsets from the reference. For d = 3e-9 that exceeds 1e-8 once dx + dy is above
    // about 1.7.
    ASSERT_GT(std::fabs((p - ref).LengthSq() - (q - ref).LengthSq()), 1e-8);

    struct Case { const char* what; const vdContour* rebuilt; bool backwards; };
    for (const Case& k : {Case{"as rebuilt", polygon.get(), false}, Case{"from mid-arc", midArc.get(), false},
                          Case{"reversed", reversed.get(), true}, Case{"moved", moved.get(), false}}) {
        SCOPED_TRACE(k.what);
        auto restored = index.RestoreSourceSpans(k.rebuilt, kTol);
        ASSERT_TRUE(restored);
        EXPECT_NE(restored.get(), k.rebuilt);
        EXPECT_EQ(restored->Count(), 5);
        EXPECT_TRUE(restored->IsClosed());
        const vdArcSpan* arc = OnlyArc(*restored);
        ASSERT_NE(arc, nullptr);
        // Running the arc the other way swaps its ends and flips the sign of its bulge, while the
        // magnitude stays the same.
        EXPECT_NEAR(arc->Bulge(), k.backwards ? -kQuarterBulge : kQuarterBulge, 1e-12);
        ExpectNear(arc->StartPoint2D(), k.backwards ? gePoint2{8, 10} : gePoint2{10, 8}, 1e-8);
        ExpectNear(arc->EndPoint2D(), k.backwards ? gePoint2{10, 8} : gePoint2{8, 10}, 1e-8);
        // Reversing a contour negates its signed area, so only magnitudes are compared.
        EXPECT_NEAR(std::fabs(restored->SignedArea()), std::fabs(source.SignedArea()), 1e-6);
    }
}

TEST(SourceSpanIndexTest, KeepsThePartOfTheArcThatTheContourFollows) {
    auto g = GroupOf(RoundedSquare());
    const vdContour& source = *g->GetHead();
    vdSourceSpanIndex index(g.get());
    std::vector<gePoint2> arcPts;
    source.GetSpanAt(2)->Polygonize(arcPts, kTol, true);
    // Six points guarantee that arcPts[4] is not the arc's end, so the cut made below before that
    // point leaves a real part of the arc unused.
    ASSERT_GE(arcPts.size(), 6u);

    // An open path that leaves the arc's polygon at its third point.
    {
        auto open = Polyline({{10, 0}, arcPts[0], arcPts[1], arcPts[2], arcPts[3]});
        auto restored = index.RestoreSourceSpans(open.get(), kTol);
        ASSERT_TRUE(restored);
        // The three chords merge into one arc behind the line from (10, 0).
        ASSERT_EQ(restored->Count(), 2);
        const vdArcSpan* arc = OnlyArc(*restored);
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->EndPoint2D(), arcPts[3]);
        // The middle of the shortened arc must still be 2 from (8, 8). This shows that it keeps
        // the source's circle and was not simply given new ends.
        EXPECT_NEAR(DistanceFromCentre(arc->PointAtParameter(0.5, kTol)), 2.0, 1e-9);
    }
    // A closed outline cut across the arc: the line to the cut ends on the arc and
    // is taken into it.
    {
        // Half-way round between the third and fourth chord points.
        const double a = 0.5 * (std::atan2(arcPts[3].y - 8, arcPts[3].x - 8) + std::atan2(arcPts[4].y - 8, arcPts[4].x - 8));
        // The cut lies on the true circle, not on the chord between its neighbours, so it is not a
        // point of the flattened arc.
        const gePoint2 cut{8 + 2 * std::cos(a), 8 + 2 * std::sin(a)};
        auto closed = Polyline({{0, 0}, {10, 0}, arcPts[0], arcPts[1], arcPts[2], arcPts[3], cut, {0, 10}, {0, 0}});
        auto restored = index.RestoreSourceSpans(closed.get(), kTol);
        ASSERT_TRUE(restored);
        // The outline has eight spans. The three chords and the line to the cut become one arc,
        // leaving 8 - 4 + 1 = 5.
        ASSERT_EQ(restored->Count(), 5);
        const vdArcSpan* arc = OnlyArc(*restored);
        ASSERT_NE(arc, nullptr);
        ExpectNear(arc->StartPoint2D(), {10, 8});
        EXPECT_EQ(arc->EndPoint2D(), cut);
        EXPECT_EQ(restored->IndexOfSpan(arc), 2);
        EXPECT_EQ(restored->GetSpanAt(3)->StartPoint2D(), cut);
        EXPECT_TRUE(restored->IsClosed());
    }
}

TEST(SourceSpanIndexTest, LeavesUnrelatedLinesAndRestoresFlatCurves) {
    auto g = GroupOf(RoundedSquare());
    // A flat arc whose polygon is its chord.
    auto flat = std::make_unique<vdContour>(0.001);
    // The arc rises bulge * chord / 2 = 5e-5 above its chord, far below kTol, so flattening adds
    // no points between the ends.
    flat->AppendArc(gePoint2{20, 0}, gePoint2{21, 0}, 1e-4);
    g->AddTail(std::move(flat));
    vdSourceSpanIndex index(g.get());

    auto elsewhere = Polyline({{50, 50}, {60, 50}, {60, 60}, {50, 50}});
    // Finding no match is not a failure: the result is a contour with equal lines, not null.
    auto same = index.RestoreSourceSpans(elsewhere.get(), kTol);
    ASSERT_TRUE(same);
    ASSERT_EQ(same->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same->GetSpanAt(i)->IsLineType());
        EXPECT_EQ(same->GetSpanAt(i)->StartPoint3D(), elsewhere->GetSpanAt(i)->StartPoint3D());
    }

    auto chord = Polyline({{20, 0}, {21, 0}});
    auto back = index.RestoreSourceSpans(chord.get(), kTol);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 1);
    // A single line is enough to bring back a curve when both its ends match those of the source
    // arc.
    ASSERT_TRUE(back->GetFirstSpan()->IsArcType());
    EXPECT_DOUBLE_EQ(static_cast<const vdArcSpan*>(back->GetFirstSpan())->Bulge(), 1e-4);
}

// ---- point helpers --------------------------------------------------------------------------

TEST(PointHelpersTest, FloatDistanceRoundsTheSum) {
    const float o[3] = {0, 0, 0};
    const float a[3] = {1, 2, 3};
    const float b[3] = {4, 6, 3};
    EXPECT_EQ(DistanceSqFloat3(a, b), 25.0f);
    // 1 + 2^-24 lies halfway between two floats: the sum rounds to even, 1.
    const float c[3] = {1.0f, std::ldexp(1.0f, -12), 0.0f};
    EXPECT_EQ(DistanceSqFloat3(c, o), 1.0f);
}

TEST(PointHelpersTest, ReversesInPlace) {
    std::vector<gePoint3> pts = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    ReversePoints3(pts);
    EXPECT_EQ(pts, (std::vector<gePoint3>{{3, 0, 0}, {2, 0, 0}, {1, 0, 0}}));
    // Empty input must be accepted and stay empty.
    std::vector<gePoint3> none;
    ReversePoints3(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace unity_vdContourGroupOpsTest
