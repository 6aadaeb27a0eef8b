#include "vdContour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "geTestPrinters.h"
#include "tpTestSupport.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdPolygonBox.h"

namespace unity_vdContourMeasureTest {

namespace {

constexpr double kPi = std::numbers::pi;

gePoint3 P3(double x, double y, double z = 0.0) { return {x, y, z}; }

// Chains spans into a contour through its continuity-checked AppendSpan.
std::unique_ptr<vdContour> Chain(std::vector<std::unique_ptr<vdSpan>> spans, double tol = 0.001) {
    auto c = std::make_unique<vdContour>(tol);
    for (auto& s : spans) {
        if (!c->AppendSpan(s)) throw std::runtime_error("span refused");
    }
    return c;
}

// Line spans through the points, in order (repeat the first point to close).
std::unique_ptr<vdContour> Polyline(const std::vector<gePoint2>& pts, double tol = 0.001) {
    std::vector<std::unique_ptr<vdSpan>> spans;
    for (std::size_t i = 1; i < pts.size(); ++i)
        spans.push_back(std::make_unique<vdLineSpan>(P3(pts[i - 1].x, pts[i - 1].y), P3(pts[i].x, pts[i].y)));
    return Chain(std::move(spans), tol);
}

std::unique_ptr<vdContour> UnitSquare(bool anticlockwise) {
    if (anticlockwise) return Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    return Polyline({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
}

// A circle of radius r about the origin from four anticlockwise quarter arcs.
std::unique_ptr<vdContour> QuarterArcCircle(double r, double tol) {
    const double bulge = std::tan(kPi / 8.0);
    const gePoint3 q[5] = {P3(r, 0), P3(0, r), P3(-r, 0), P3(0, -r), P3(r, 0)};
    std::vector<std::unique_ptr<vdSpan>> spans;
    for (int i = 0; i < 4; ++i) spans.push_back(std::make_unique<vdArcSpan>(q[i], q[i + 1], bulge));
    return Chain(std::move(spans), tol);
}

vdContour::Position PositionOf(const vdContour& c, int index) {
    return c.GetSpanPosition(c.GetSpanAt(index));
}

}  // namespace

// ---- orientation, area, centroid, length -----------------------------------------------

TEST(ContourMeasureTest, UnitSquareBothWays) {
    for (const bool ccw : {true, false}) {
        SCOPED_TRACE(ccw ? "anticlockwise" : "clockwise");
        auto c = UnitSquare(ccw);
        ASSERT_TRUE(c->IsClosed());
        EXPECT_DOUBLE_EQ(c->SignedArea(), ccw ? 1.0 : -1.0);
        EXPECT_DOUBLE_EQ(c->Area(), 1.0);
        EXPECT_EQ(c->IsAntiClockwise(), ccw);
        EXPECT_EQ(c->IsClockwise(), !ccw);
        EXPECT_EQ(c->CentreOfGravity(), (gePoint2{0.5, 0.5}));
        EXPECT_DOUBLE_EQ(c->Length(), 4.0);
        EXPECT_EQ(c->BoundingBox2D(), (geBox2{{0, 0}, {1, 1}}));
    }
}

TEST(ContourMeasureTest, CachesHoldUntilInvalidated) {
    auto c = UnitSquare(true);
    ASSERT_DOUBLE_EQ(c->SignedArea(), 1.0);
    ASSERT_EQ(c->CentreOfGravity(), (gePoint2{0.5, 0.5}));
    ASSERT_DOUBLE_EQ(c->BoundingBox2D().MaxX, 1.0);

    // Stretch the square to 2 x 1 behind the contour's back: the caches still
    // answer for the old shape until the contour is told.
    c->GetSpanAt(0)->SetEndPoint2D({2, 0});
    c->GetSpanAt(1)->SetStartPoint2D({2, 0});
    c->GetSpanAt(1)->SetEndPoint2D({2, 1});
    c->GetSpanAt(2)->SetStartPoint2D({2, 1});
    EXPECT_DOUBLE_EQ(c->SignedArea(), 1.0);
    EXPECT_EQ(c->CentreOfGravity(), (gePoint2{0.5, 0.5}));
    EXPECT_DOUBLE_EQ(c->BoundingBox2D().MaxX, 1.0);
    // The uncached measures see the change at once.
    EXPECT_EQ(c->ComputeCentroid(), (gePoint2{1.0, 0.5}));

    c->InvalidateBoundingBox();
    EXPECT_DOUBLE_EQ(c->SignedArea(), 2.0);
    EXPECT_EQ(c->CentreOfGravity(), (gePoint2{1.0, 0.5}));
    EXPECT_DOUBLE_EQ(c->BoundingBox2D().MaxX, 2.0);
}

TEST(ContourMeasureTest, OpenLShapeIsMeasuredClosedByAStraightLine) {
    // Three by one plus one by one, open between (0, 2) and (0, 0).
    auto c = Polyline({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    ASSERT_FALSE(c->IsClosed());
    EXPECT_DOUBLE_EQ(c->SignedArea(), 3.0);
    const gePoint2 g = c->CentreOfGravity();
    EXPECT_NEAR(g.x, 5.0 / 6.0, 1e-15);
    EXPECT_NEAR(g.y, 5.0 / 6.0, 1e-15);
    // The closing line is not part of the length.
    EXPECT_DOUBLE_EQ(c->Length(), 6.0);
}

TEST(ContourMeasureTest, FarFromTheOriginKeepsItsDigits) {
    // A 1 x 1 square a hundred million units away: the absolute shoelace terms
    // are around 1e16 and would cancel down to noise.
    const double o = 1e8;
    auto c = Polyline({{o, o}, {o + 1, o}, {o + 1, o + 1}, {o, o + 1}, {o, o}});
    EXPECT_DOUBLE_EQ(c->SignedArea(), 1.0);
    const gePoint2 g = c->CentreOfGravity();
    EXPECT_DOUBLE_EQ(g.x, o + 0.5);
    EXPECT_DOUBLE_EQ(g.y, o + 0.5);
}

TEST(ContourMeasureTest, CircleOfQuarterArcsIsJustInsideTheTrueCircle) {
    const double r = 10.0, tol = 0.001;
    auto c = QuarterArcCircle(r, tol);
    ASSERT_TRUE(c->IsClosed());
    EXPECT_TRUE(c->ContainsArcs());
    EXPECT_FALSE(c->ContainsBeziers());

    // The polygon's chords lie inside the circle by at most the tolerance.
    const double length = c->Length();
    EXPECT_LT(length, 2 * kPi * r);
    EXPECT_GT(length, 2 * kPi * r * (1 - tol / r));
    const double area = c->SignedArea();
    EXPECT_LT(area, kPi * r * r);
    EXPECT_GT(area, kPi * r * r - 2 * kPi * r * tol);
    const gePoint2 g = c->CentreOfGravity();
    EXPECT_NEAR(g.x, 0.0, 1e-9);
    EXPECT_NEAR(g.y, 0.0, 1e-9);
    const geBox2& b = c->BoundingBox2D();
    EXPECT_DOUBLE_EQ(b.MinX, -r);
    EXPECT_DOUBLE_EQ(b.MaxY, r);
    EXPECT_TRUE(c->IsPointInside({0, 0}, 0));
    EXPECT_TRUE(c->IsPointInside({r - 2 * tol, 0.01}, 0));
    EXPECT_FALSE(c->IsPointInside({r * 0.75, r * 0.75}, 0));  // in the box's corner
}

TEST(ContourMeasureTest, SinglePointContour) {
    auto c = std::make_unique<vdContour>(0.001);
    ASSERT_TRUE(c->AppendPoint(P3(3, 4, 5)));
    ASSERT_TRUE(c->IsSinglePoint());
    EXPECT_TRUE(c->IsClosed());
    EXPECT_EQ(c->Length(), 0.0);
    EXPECT_EQ(c->SignedArea(), 0.0);
    EXPECT_EQ(c->BoundingBox2D(), (geBox2{{3, 4}, {3, 4}}));
    EXPECT_FALSE(c->IsPointInside({3, 4}, 0));
    EXPECT_EQ(c->CentreOfGravity(), (gePoint2{3, 4}));
    EXPECT_EQ(c->LowestPoint(), (gePoint2{3, 4}));
    std::vector<gePoint2> pts;
    EXPECT_EQ(c->Polygonize(pts, 0.001), 0);
    EXPECT_EQ(c->FindCorner(nullptr, 10, 0), nullptr);
    const geBox3 b = c->BoundingBox3D();
    EXPECT_EQ(b.MinZ, 5.0);
    EXPECT_EQ(b.MaxZ, 5.0);
}

TEST(ContourMeasureTest, EmptyContourAnswersWithNothing) {
    vdContour c(0.001);
    EXPECT_EQ(c.Length(), 0.0);
    EXPECT_EQ(c.SignedArea(), 0.0);
    EXPECT_TRUE(c.IsAntiClockwise());
    EXPECT_TRUE(c.ComputeCentroid().IsInvalid());
    EXPECT_TRUE(c.BoundingBox2D().IsInvalid());
    EXPECT_TRUE(c.BoundingBox3D().IsInvalid());
    double lo = 7, hi = 7;
    EXPECT_FALSE(c.GetZRange(lo, hi));
    EXPECT_TRUE(c.LowestPoint().IsInvalid());
    EXPECT_FALSE(c.IsPointInside({0, 0}, 0));
    int index = 7;
    double param = 7;
    EXPECT_TRUE(c.FindClosestPoint({0, 0}, &index, &param, 0).IsInvalid());
    EXPECT_TRUE(c.FindClosestPointInRange({0, 0}, 1, true, &index, &param, 0).IsInvalid());
    EXPECT_EQ(index, 7);  // left alone
    EXPECT_EQ(param, 7.0);
    EXPECT_EQ(c.GetLeadInLength(0), 0.0);
    EXPECT_FALSE(c.HasCorner(10, 0));
}

// A closed contour of random Béziers (handles reaching well outside the ends),
// lines and (with `arcs`) arcs, scaled by `scale`.
std::unique_ptr<vdContour> RandomCurves(std::mt19937& rng, double scale, bool arcs = true) {
    std::uniform_real_distribution<double> at(-10.0, 10.0), handle(-25.0, 25.0), bulge(-1.5, 1.5);
    std::uniform_int_distribution<int> kind(0, 3);
    auto point = [&](double x, double y) { return P3(x * scale, y * scale); };
    std::vector<std::unique_ptr<vdSpan>> spans;
    const gePoint3 first = point(at(rng), at(rng));
    gePoint3 from = first;
    for (int i = 0; i < 12; ++i) {
        const gePoint3 to = i == 11 ? first : point(at(rng), at(rng));
        switch (kind(rng)) {
            case 0: spans.push_back(std::make_unique<vdLineSpan>(from, to)); break;
            case 1:
                if (arcs) {
                    spans.push_back(std::make_unique<vdArcSpan>(from, to, bulge(rng)));
                    break;
                }
                [[fallthrough]];
            default:
                spans.push_back(std::make_unique<vdBezierSpan>(from, to, gePoint2{handle(rng) * scale, handle(rng) * scale},
                                                               gePoint2{handle(rng) * scale, handle(rng) * scale}));
        }
        from = to;
    }
    return Chain(std::move(spans), 0.001);
}

// The box of the points Polygonize gives; false when it gives none.
bool PolygonizedBox(const vdContour& c, double tol, geBox2& box) {
    std::vector<gePoint2> pts;
    const int n = c.Polygonize(pts, tol);
    for (int i = 0; i < n; ++i) box.Merge(pts[static_cast<std::size_t>(i)]);
    return n > 0;
}

TEST(ContourMeasureTest, PolygonBoxIsTheBoxOfThePolygonPointsExactly) {
    std::mt19937 rng(20261219);
    // Plain sizes; sizes where halving a handle rounds (tiny) or squares overflow
    // (huge), which take the walk over every point.
    for (const double scale : {1.0, 1e-3, 1e-306, 1e295}) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " trial " << trial);
            // Without arcs every span's end goes into the box first.
            const std::unique_ptr<vdContour> c = RandomCurves(rng, scale, trial % 2 == 0);
            for (const double tol : {0.5 * scale, 0.01 * scale, 1e-4 * scale}) {
                geBox2 expected, box;
                ASSERT_TRUE(PolygonizedBox(*c, tol, expected));
                ASSERT_TRUE(MergePolygonBox(*c, tol, box));
                EXPECT_EQ(box, expected) << tol;
            }
            geBox2 expected;
            PolygonizedBox(*c, c->Tolerance(), expected);
            EXPECT_EQ(c->BoundingBox2D(), expected);
        }
    }
}

TEST(ContourMeasureTest, PolygonBoxFailsWherePolygonizeFails) {
    auto point = std::make_unique<vdContour>(0.001);
    ASSERT_TRUE(point->AppendPoint(P3(3, 4)));
    std::mt19937 rng(7);
    const std::unique_ptr<vdContour> curves = RandomCurves(rng, 1.0);
    struct Case {
        const char* name;
        const vdContour* contour;
        double tol;
    } cases[] = {{"empty", nullptr, 0.01},        {"single point", point.get(), 0.01},
                 {"zero tolerance", curves.get(), 0.0}, {"negative tolerance", curves.get(), -1.0}};
    const vdContour empty(0.001);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const vdContour& c = k.contour ? *k.contour : empty;
        std::vector<gePoint2> pts;
        EXPECT_EQ(c.Polygonize(pts, k.tol), 0);
        geBox2 box;
        EXPECT_FALSE(MergePolygonBox(c, k.tol, box));
    }
}

TEST(ContourMeasureTest, ZeroAreaShapeHasNoCentroid) {
    // There and back along a line: no area, so no centroid, and the cache
    // stays empty (the next call computes again).
    auto c = Polyline({{0, 0}, {4, 0}, {0, 0}});
    EXPECT_EQ(c->SignedArea(), 0.0);
    EXPECT_TRUE(c->IsAntiClockwise());
    EXPECT_TRUE(c->CentreOfGravity().IsInvalid());
    // One span alone: the middle of its chord.
    auto line = Polyline({{0, 0}, {4, 2}});
    EXPECT_EQ(line->CentreOfGravity(), (gePoint2{2, 1}));
}

// ---- the polygon walk -----------------------------------------------------------------------

TEST(ContourMeasureTest, PolygonizeWritesSharedNodesOnceAndNeverShrinks) {
    auto c = UnitSquare(true);
    std::vector<gePoint2> pts(10, gePoint2{-1, -1});
    ASSERT_EQ(c->Polygonize(pts, 0.001), 5);
    EXPECT_EQ(pts.size(), 10u);
    const std::vector<gePoint2> want{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_EQ(std::vector<gePoint2>(pts.begin(), pts.begin() + 5), want);
    EXPECT_EQ(pts[5], (gePoint2{-1, -1}));

    std::vector<gePoint2> grown(2);
    EXPECT_EQ(c->Polygonize(grown, 0.001), 5);
    EXPECT_EQ(grown, want);
    EXPECT_EQ(c->Polygonize(grown, 0.0), 0);  // no tolerance, no polygon
}

TEST(ContourMeasureTest, ForEachPolygonPointReportsPositionsAndStops) {
    auto c = Polyline({{0, 0}, {1, 0}, {1, 1}});
    struct Log {
        std::vector<int> positions;
        int stopAfter = 100;
    } log;
    auto record = [](const gePoint3&, int position, const vdSpan&, int kind, void* ctx) {
        auto* l = static_cast<Log*>(ctx);
        EXPECT_EQ(kind, 1);
        l->positions.push_back(position);
        return static_cast<int>(l->positions.size()) < l->stopAfter;
    };
    EXPECT_TRUE(c->ForEachPolygonPoint(record, &log, false, 0.001));
    EXPECT_EQ(log.positions, (std::vector<int>{0, 2, 0, 2}));

    log = Log{{}, 3};
    EXPECT_FALSE(c->ForEachPolygonPoint(record, &log, false, 0.001));
    EXPECT_EQ(log.positions.size(), 3u);

    EXPECT_FALSE(c->ForEachPolygonPoint(record, &log, false, 0.0));
    EXPECT_FALSE(c->ForEachPolygonPoint(record, &log, false, -1.0));

    // A callback that throws ends the walk as a refusal, not as an escape.
    auto thrower = [](const gePoint3&, int, const vdSpan&, int, void*) -> bool {
        throw std::runtime_error("stop");
    };
    EXPECT_FALSE(c->ForEachPolygonPoint(thrower, nullptr, false, 0.001));
}

// ---- boxes and Z --------------------------------------------------------------------------

TEST(ContourMeasureTest, ZRangeAndBox3D) {
    std::vector<std::unique_ptr<vdSpan>> spans;
    spans.push_back(std::make_unique<vdLineSpan>(P3(0, 0, 1), P3(5, 0, -2)));
    spans.push_back(std::make_unique<vdLineSpan>(P3(5, 0, -2), P3(5, 3, 4)));
    spans.push_back(std::make_unique<vdLineSpan>(P3(5, 3, 4), P3(1, 3, 0.5)));
    auto c = Chain(std::move(spans));
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->GetZRange(lo, hi));
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(hi, 4.0);
    const geBox3 b = c->BoundingBox3D();
    EXPECT_EQ(b.Min(), P3(0, 0, -2));
    EXPECT_EQ(b.Max(), P3(5, 3, 4));
}

TEST(ContourMeasureTest, LowestPoint) {
    // Closed: the lowest node, leftmost among equals.
    EXPECT_EQ(Polyline({{3, 1}, {5, 0}, {6, 2}, {2, 0}, {3, 1}})->LowestPoint(), (gePoint2{2, 0}));
    // Open: only the two ends count, whatever lies between.
    EXPECT_EQ(Polyline({{3, 1}, {5, -9}, {2, 1}})->LowestPoint(), (gePoint2{2, 1}));
    EXPECT_EQ(Polyline({{3, 0.5}, {5, -9}, {2, 1}})->LowestPoint(), (gePoint2{3, 0.5}));
}

// ---- classification ----------------------------------------------------------------------

TEST(ContourMeasureTest, FindCorner) {
    auto square = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // From the head, a closed contour's joint back to its start comes first.
    EXPECT_EQ(square->FindCorner(nullptr, 10, 0), square->GetHeadPosition());
    EXPECT_EQ(square->FindCorner(PositionOf(*square, 2), 10, 0), PositionOf(*square, 2));
    EXPECT_TRUE(square->HasCorner(10, 0));
    EXPECT_EQ(square->FindCorner(nullptr, 0, 0), nullptr);
    EXPECT_FALSE(square->HasCorner(-5, 0));
    // Right angles do not qualify when the limit is wider than 90 degrees.
    EXPECT_EQ(square->FindCorner(nullptr, 90.5, 0), nullptr);
    // The spans on both sides must be longer than the minimum.
    EXPECT_EQ(square->FindCorner(nullptr, 10, 9.99), square->GetHeadPosition());
    EXPECT_EQ(square->FindCorner(nullptr, 10, 10), nullptr);

    // The same square started mid-edge and forced open: the head has no joint,
    // so the first corner is at (10, 0).
    auto open = Polyline({{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}});
    open->SetForceOpen(true);
    EXPECT_EQ(open->FindCorner(nullptr, 10, 0), PositionOf(*open, 1));
    // Closed, the straight joint at the start is not a corner either.
    open->SetForceOpen(false);
    EXPECT_EQ(open->FindCorner(nullptr, 10, 0), PositionOf(*open, 1));

    // A short span between two long ones hides its corners from a minimum length.
    auto notch = Polyline({{0, 0}, {10, 0}, {10, 1}, {20, 1}});
    EXPECT_EQ(notch->FindCorner(nullptr, 10, 0), PositionOf(*notch, 1));
    EXPECT_EQ(notch->FindCorner(nullptr, 10, 2), nullptr);

    // A gentle curve: every joint turns by 5 degrees, either way.
    for (const double turn : {5.0, -5.0}) {
        std::vector<gePoint2> pts{{0, 0}};
        double heading = 0;
        for (int i = 0; i < 12; ++i, heading += turn * kPi / 180)
            pts.push_back({pts.back().x + std::cos(heading), pts.back().y + std::sin(heading)});
        auto curve = Polyline(pts);
        EXPECT_EQ(curve->FindCorner(nullptr, 10, 0), nullptr);
        EXPECT_EQ(curve->FindCorner(nullptr, 4.9, 0), PositionOf(*curve, 1));
    }
}

TEST(ContourMeasureTest, GetNeighbours) {
    auto square = UnitSquare(true);
    vdSpan* prev = nullptr;
    vdSpan* next = nullptr;
    EXPECT_TRUE(square->GetNeighbours(square->GetHeadPosition(), &prev, &next));
    EXPECT_EQ(prev, square->GetSpanAt(3));
    EXPECT_EQ(next, square->GetSpanAt(1));
    EXPECT_TRUE(square->GetNeighbours(square->GetTailPosition(), &prev, &next));
    EXPECT_EQ(prev, square->GetSpanAt(2));
    EXPECT_EQ(next, square->GetSpanAt(0));

    auto open = Polyline({{0, 0}, {1, 0}, {1, 1}});
    EXPECT_FALSE(open->GetNeighbours(open->GetHeadPosition(), &prev, &next));
    EXPECT_EQ(prev, nullptr);
    EXPECT_EQ(next, open->GetSpanAt(1));

    // Two spans closed on each other: both neighbours are the same span.
    auto pair = Polyline({{0, 0}, {1, 0}, {0, 0}});
    ASSERT_TRUE(pair->IsClosed());
    EXPECT_FALSE(pair->GetNeighbours(pair->GetHeadPosition(), &prev, &next));
    EXPECT_EQ(prev, next);
}

TEST(ContourMeasureTest, LeadInLengthCountsOnlyTheLeadingLeadIns) {
    std::vector<std::unique_ptr<vdSpan>> spans;
    auto arc = std::make_unique<vdArcSpan>(P3(-3, -1), P3(-2, 0), std::tan(kPi / 8), vdSpanType::LeadInArc);
    const double arcLength = arc->GetLength(0.001);
    spans.push_back(std::move(arc));
    spans.push_back(std::make_unique<vdLineSpan>(P3(-2, 0), P3(0, 0), vdSpanType::LeadInLine));
    spans.push_back(std::make_unique<vdLineSpan>(P3(0, 0), P3(5, 0)));
    spans.push_back(std::make_unique<vdLineSpan>(P3(5, 0), P3(6, 0), vdSpanType::LeadInLine));
    auto c = Chain(std::move(spans));
    EXPECT_GT(arcLength, 1.5);
    EXPECT_DOUBLE_EQ(c->GetLeadInLength(0), arcLength + 2.0);
    EXPECT_DOUBLE_EQ(c->GetLeadInLength(0.5), c->GetSpanAt(0)->GetLength(0.5) + 2.0);

    std::vector<std::unique_ptr<vdSpan>> tabbed;
    tabbed.push_back(std::make_unique<vdTabLineSpan>(P3(0, 0), P3(1, 0), 2.0));
    tabbed.push_back(std::make_unique<vdLineSpan>(P3(1, 0), P3(3, 0), vdSpanType::LeadInLine));
    EXPECT_EQ(Chain(std::move(tabbed))->GetLeadInLength(0), 0.0);
}

TEST(ContourMeasureTest, ContainsBeziersByKind) {
    std::vector<std::unique_ptr<vdSpan>> spans;
    spans.push_back(std::make_unique<vdLineSpan>(P3(0, 0), P3(1, 0)));
    spans.push_back(std::make_unique<vdBezierSpan>(P3(1, 0), P3(2, 1), gePoint2{1.5, 0}, gePoint2{2, 0.5}));
    auto c = Chain(std::move(spans));
    EXPECT_TRUE(c->ContainsBeziers());
    EXPECT_FALSE(c->ContainsArcs());
    // A marker bit above the kind does not hide it.
    c->GetSpanAt(1)->SetAttribute(c->GetSpanAt(1)->Attribute() | 0x100);
    EXPECT_TRUE(c->ContainsBeziers());
    EXPECT_FALSE(UnitSquare(true)->ContainsBeziers());
}

// ---- point queries ---------------------------------------------------------------------------

TEST(ContourMeasureTest, IsPointInsideSquareAndNotch) {
    auto square = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // A "U": the notch between x 4 and 6 reaches down to y 3.
    auto u = Polyline({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10}, {0, 10}, {0, 0}});
    struct Case {
        gePoint2 p;
        bool inSquare, inU;
    };
    const Case cases[] = {
        {{5, 5}, true, false},     // in the notch
        {{5, 2}, true, true},      // below it
        {{2, 3}, true, true},      // level with the notch's floor (a ray through two vertices)
        {{2, 10}, false, false},   // on the top edge: the box is strict
        {{0, 5}, false, false},    // on the left edge
        {{10, 5}, false, false},   // on the right edge
        {{5, 0}, false, false},    // on the bottom edge
        {{11, 5}, false, false},
        {{1e-9, 1e-9}, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.p));
        EXPECT_EQ(square->IsPointInside(k.p, 0), k.inSquare);
        EXPECT_EQ(u->IsPointInside(k.p, 0), k.inU);
    }
    // Orientation does not matter.
    auto cw = Polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
    EXPECT_TRUE(cw->IsPointInside({5, 5}, 0));
}

TEST(ContourMeasureTest, ToggleRayCrossingHalfOpenInY) {
    // The edge from (1, 0) to (1, 2): the ray from p crosses at y in [0, 2).
    struct Case {
        gePoint2 p;
        bool toggles;
    };
    const Case cases[] = {{{0, 1}, true}, {{0, 0}, true}, {{0, 2}, false}, {{2, 1}, false}, {{0, -1}, false}};
    for (const Case& k : cases) {
        for (const bool reversed : {false, true}) {
            bool inside = false;
            const gePoint2 a{1, 0}, b{1, 2};
            ToggleRayCrossing(k.p, reversed ? b : a, reversed ? a : b, inside);
            EXPECT_EQ(inside, k.toggles) << testing::PrintToString(k.p) << (reversed ? " reversed" : "");
        }
    }
    bool inside = true;
    ToggleRayCrossing({0, 1}, {1, 1}, {5, 1}, inside);  // horizontal edge: never
    EXPECT_TRUE(inside);
}

TEST(ContourMeasureTest, FindClosestPoint) {
    auto square = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    int index = 99;
    double param = 99;
    EXPECT_EQ(square->FindClosestPoint({5, -3}, &index, &param, 0), (gePoint2{5, 0}));
    EXPECT_EQ(index, 0);
    EXPECT_DOUBLE_EQ(param, 0.5);
    EXPECT_EQ(square->FindClosestPoint({12, 7.5}, &index, &param, 0), (gePoint2{10, 7.5}));
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(param, 0.75);
    // Equally near the end of the last span and the start of the first: the first wins.
    EXPECT_EQ(square->FindClosestPoint({-1, -1}, &index, &param, 0), (gePoint2{0, 0}));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(param, 0.0);

    EXPECT_TRUE(square->FindClosestPoint({1e8, 0}, &index, &param, 0).IsInvalid());
    EXPECT_EQ(index, -1);
    EXPECT_EQ(param, 0.0);
    index = 5;
    EXPECT_TRUE(square->FindClosestPoint(gePoint2{}, &index, nullptr, 0).IsInvalid());
    EXPECT_EQ(index, 5);
}

TEST(ContourMeasureTest, FindClosestPointInRange) {
    // Two parallel runs 1 apart: both within range 2 of (5, 0.4).
    auto c = Polyline({{0, 0}, {10, 0}, {10, 1}, {0, 1}});
    int index = 99;
    double param = 99;
    EXPECT_EQ(c->FindClosestPointInRange({5, 0.4}, 2, true, &index, &param, 0), (gePoint2{5, 0}));
    EXPECT_EQ(index, 0);
    EXPECT_DOUBLE_EQ(param, 0.5);
    EXPECT_EQ(c->FindClosestPointInRange({5, 0.4}, 2, false, &index, &param, 0), (gePoint2{5, 1}));
    EXPECT_EQ(index, 2);
    EXPECT_DOUBLE_EQ(param, 0.5);
    // The range is inclusive.
    EXPECT_EQ(c->FindClosestPointInRange({5, -2}, 2, false, &index, &param, 0), (gePoint2{5, 0}));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(c->FindClosestPointInRange({5, -2.5}, 2, true, &index, &param, 0).IsInvalid());
    EXPECT_EQ(index, -1);
    EXPECT_EQ(param, 0.0);
}

// ---- against an independent geometry library --------------------------------------------------

// Random simple polygons (star-shaped about a centre far from the origin), in
// both orientations, some left open: area, orientation, centroid, length and
// containment of random points are compared with GEOS through shapely.
TEST(ContourMeasureTest, MatchesShapelyOnRandomPolygons) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    struct Shape {
        std::vector<gePoint2> ring;  // without the repeated first point
        bool open;
        std::vector<gePoint2> queries;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < 40; ++i) {
        Shape s;
        const int n = 3 + static_cast<int>(unit(rng) * 60);
        const double cx = (unit(rng) - 0.5) * 2e5, cy = (unit(rng) - 0.5) * 2e5;
        const double scale = 0.5 + unit(rng) * 100;
        std::vector<double> angles(n);
        for (double& a : angles) a = unit(rng) * 2 * kPi;
        std::sort(angles.begin(), angles.end());
        if (i % 2) std::reverse(angles.begin(), angles.end());
        for (double a : angles) {
            const double r = scale * (0.2 + unit(rng));
            s.ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        s.open = i % 3 == 0;
        for (int k = 0; k < 50; ++k)
            s.queries.push_back({cx + (unit(rng) - 0.5) * 2.4 * scale, cy + (unit(rng) - 0.5) * 2.4 * scale});
        shapes.push_back(std::move(s));
    }

    std::string input;
    char buf[64];
    for (const Shape& s : shapes) {
        input += std::to_string(s.ring.size()) + " " + std::to_string(s.queries.size());
        for (const gePoint2& p : s.ring) {
            std::snprintf(buf, sizeof buf, " %.17g %.17g", p.x, p.y);
            input += buf;
        }
        for (const gePoint2& p : s.queries) {
            std::snprintf(buf, sizeof buf, " %.17g %.17g", p.x, p.y);
            input += buf;
        }
        input += "\n";
    }
    const auto r = tp::testing::RunPython(R"(
import sys
from shapely.geometry import Polygon, Point, LinearRing
for line in sys.stdin:
    v = line.split()
    n, m = int(v[0]), int(v[1])
    f = [float(t) for t in v[2:]]
    ring = [(f[2*i], f[2*i+1]) for i in range(n)]
    qs = [(f[2*n+2*i], f[2*n+2*i+1]) for i in range(m)]
    poly = Polygon(ring)
    sign = 1 if LinearRing(ring).is_ccw else -1
    c = poly.centroid
    inside = ''.join('1' if poly.contains(Point(q)) else '0' for q in qs)
    print(repr(sign * poly.area), repr(c.x), repr(c.y), repr(poly.exterior.length), inside)
)",
                                          input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(&s - shapes.data());
        double area, gx, gy, perimeter;
        std::string inside;
        ASSERT_TRUE(out >> area >> gx >> gy >> perimeter >> inside);
        std::vector<gePoint2> pts = s.ring;
        if (s.open) {
            // Without the closing edge: measured as closed all the same.
            perimeter -= std::hypot(s.ring.back().x - s.ring.front().x, s.ring.back().y - s.ring.front().y);
        } else {
            pts.push_back(s.ring.front());
        }
        auto c = Polyline(pts);
        ASSERT_EQ(c->IsClosed(), !s.open);
        const double size = std::sqrt(std::fabs(area));
        EXPECT_NEAR(c->SignedArea(), area, 1e-9 * std::fabs(area));
        EXPECT_EQ(c->IsClockwise(), area < 0);
        const gePoint2 g = c->CentreOfGravity();
        EXPECT_NEAR(g.x, gx, 1e-9 * size);
        EXPECT_NEAR(g.y, gy, 1e-9 * size);
        EXPECT_NEAR(c->Length(), perimeter, 1e-9 * perimeter);
        if (s.open) continue;  // an open contour is not closed for the inside test
        ASSERT_EQ(inside.size(), s.queries.size());
        for (std::size_t k = 0; k < s.queries.size(); ++k)
            EXPECT_EQ(c->IsPointInside(s.queries[k], 0), inside[k] == '1') << testing::PrintToString(s.queries[k]);
    }
}

}  // namespace unity_vdContourMeasureTest
