/*
 * Tests that vdContourRejoiner links loose contour pieces into longer open chains and closed
 * rings. Pieces go in through AddContour, Rejoin links them under a tolerance and two switches,
 * the counts are read, and DetachResult and DetachPoints hand the contours over. Counts are read
 * before detaching, because detaching sets them back to zero. Polyline builds the inputs, while
 * Points and Members turn results into plain vectors that can be compared. The last cases check
 * bulk random input against shapely and check that equal input gives equal output.
 */
#include "vdContourRejoiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geTestPrinters.h"
#include "tpTestSupport.h"
#include "utUuid.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"
#include "veEntityGroup.h"

namespace unity_vdContourRejoinerTest {

namespace {

// Joining distance for the hand-made cases: their small gaps, such as 0.004 or 0.005, lie under
// it, and separate pieces lie whole units apart.
constexpr double kTol = 0.01;

// An open polyline (a single point for one point); kinds give the first and last
// span's kind where a case needs corner lines.
std::unique_ptr<vdContour> Polyline(const std::vector<gePoint2>& pts, int firstKind = +vdSpanType::NormalLine,
                                    int lastKind = +vdSpanType::NormalLine) {
    // The contour's own tolerance, ten times finer than kTol; SinglePoints depends on the
    // difference between the two.
    auto c = std::make_unique<vdContour>(0.001);
    // One point makes no span, so the loop below would leave the contour empty. An empty pts does
    // end that way.
    if (pts.size() == 1) {
        c->AppendPoint(pts[0]);
        return c;
    }
    for (std::size_t i = 1; i < pts.size(); ++i) {
        int kind = +vdSpanType::NormalLine;
        if (i == 1) kind = firstKind;
        // With two points the single span is both first and last, and this later assignment wins:
        // firstKind is then ignored. Cases that set the two kinds apart need at least three
        // points.
        if (i + 1 == pts.size()) kind = lastKind;
        c->AppendLine(gePoint3{pts[i - 1], 0.0}, gePoint3{pts[i], 0.0}, kind);
    }
    return c;
}

// Copies the list into a vector for indexing. The pointers are borrowed, so the group must outlive
// their use; a null group gives an empty vector.
std::vector<vdContour*> Members(const vdContourGroup* g) {
    std::vector<vdContour*> out;
    if (!g) return out;
    for (auto pos = g->GetHeadPosition(); pos;) out.push_back(vdContourGroup::GetNext(pos));
    return out;
}

// The polygon points of a contour, for comparing shapes.
std::vector<gePoint2> Points(const vdContour& c) {
    std::vector<gePoint2> out;
    c.Polygonize(out, 0.001);
    return out;
}

// Compares in order, so a contour running the other way fails too. The ASSERT guards the indexing
// below but returns from this helper alone; the calling test carries on.
void ExpectPointsNear(const std::vector<gePoint2>& actual, const std::vector<gePoint2>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-12) << i;
    }
}

struct Outcome {
    int open = 0, closed = 0, points = 0;
};

// Runs one whole rejoin and returns just the counts. The rejoiner and its contours are gone on
// return, so callers build fresh pieces for each call and use a rejoiner of their own when they
// need to see the shapes.
Outcome Join(std::vector<std::unique_ptr<vdContour>> pieces, double tol, bool allowSameKind = false,
             bool skipDirectionTest = false) {
    vdContourRejoiner r;
    for (auto& p : pieces) EXPECT_TRUE(r.AddContour(std::move(p)));
    EXPECT_TRUE(r.Rejoin(tol, allowSameKind, nullptr, skipDirectionTest));
    Outcome o{r.OpenCount(), r.ClosedCount(), r.PointCount()};
    return o;
}

// A line span that cannot be reversed, to make a join fail.
class StubbornLineSpan : public vdLineSpan {
public:
    using vdLineSpan::vdLineSpan;
    // Reporting failure here makes a join fail as soon as it needs this span turned round, as when
    // two starts meet.
    bool Reverse() override { return false; }
};

}  // namespace

TEST(ContourRejoinerTest, JoinsEndToStartAndClosesRings) {
    {
        vdContourRejoiner r;
        // A null contour is refused, and the rejoiner still works normally afterwards.
        EXPECT_FALSE(r.AddContour(static_cast<vdContour*>(nullptr)));
        r.AddContour(Polyline({{0, 0}, {10, 0}}));
        // The gap is 0.004, under kTol, so the ends meet. Both move to x = (10 + 10.004) / 2 =
        // 10.002, the vertex expected below.
        r.AddContour(Polyline({{10.004, 0}, {10, 10}}));
        ASSERT_TRUE(r.Rejoin(kTol, false, nullptr, false));
        EXPECT_EQ(r.OpenCount(), 1);
        EXPECT_EQ(r.ClosedCount(), 0);
        auto result = r.DetachResult();
        ASSERT_EQ(result->Count(), 1);
        // The gap closes at its midpoint.
        ExpectPointsNear(Points(*result->GetHead()), {{0, 0}, {10.002, 0}, {10, 10}});
        // Taking the result empties the rejoiner's counts. With no single points held,
        // DetachPoints gives null rather than an empty group.
        EXPECT_EQ(r.OpenCount(), 0);
        EXPECT_EQ(r.DetachPoints(), nullptr);
    }
    {
        vdContourRejoiner r;
        r.AddContour(Polyline({{10, 10}, {0, 0}}));
        r.AddContour(Polyline({{0, 0}, {10, 0}}));
        // The finish misses the first piece's start (10, 10) by 0.005, so the ring has to close
        // across a gap.
        r.AddContour(Polyline({{10, 0}, {10, 10.005}}));
        ASSERT_TRUE(r.Rejoin(kTol, false, nullptr, false));
        EXPECT_EQ(r.OpenCount(), 0);
        ASSERT_EQ(r.ClosedCount(), 1);
        auto result = r.DetachResult();
        EXPECT_TRUE(result->GetHead()->IsClosed());
        EXPECT_EQ(result->GetHead()->Count(), 3);
        // Closing at the midpoint puts the corner at y = 10.0025 and gives an area of 10 * 10.0025
        // / 2 = 50.0125, within 0.02 of 50. Snapping to 10.005 would give 50.025 and fail.
        EXPECT_NEAR(result->GetHead()->Area(), 50.0, 0.02);
    }
}

TEST(ContourRejoinerTest, ToleranceDecidesWhetherEndsMeet) {
    for (double gap : {0.5 * kTol, 1.5 * kTol}) {
        SCOPED_TRACE(gap);
        std::vector<std::unique_ptr<vdContour>> pieces;
        pieces.push_back(Polyline({{0, 0}, {10, 0}}));
        // The offsets 0.6 and 0.8 form a vector of length 1, so the ends lie exactly gap apart on
        // a slant: 0.005 joins, 0.015 does not.
        pieces.push_back(Polyline({{10 + gap * 0.6, gap * 0.8}, {20, 5}}));
        const Outcome o = Join(std::move(pieces), kTol);
        EXPECT_EQ(o.open, gap < kTol ? 1 : 2);
    }
}

TEST(ContourRejoinerTest, TwoStartsMeetOnlyWhenAllowedAndTheFirstIsReversed) {
    // A function rather than a shared vector, because each run moves the contours out.
    auto pieces = [] {
        std::vector<std::unique_ptr<vdContour>> p;
        p.push_back(Polyline({{0, 0}, {10, 0}}));
        p.push_back(Polyline({{0, 0}, {0, 10}}));
        return p;
    };
    // Both pieces run outwards from the origin. No finish meets a start, so without same-kind
    // joins they stay two.
    EXPECT_EQ(Join(pieces(), kTol, false).open, 2);

    vdContourRejoiner r;
    for (auto& p : pieces()) r.AddContour(std::move(p));
    ASSERT_TRUE(r.Rejoin(kTol, true, nullptr, false));
    auto result = r.DetachResult();
    ASSERT_EQ(result->Count(), 1);
    ExpectPointsNear(Points(*result->GetHead()), {{10, 0}, {0, 0}, {0, 10}});

    // Two finishes: the second contour is reversed and appended.
    vdContourRejoiner f;
    f.AddContour(Polyline({{10, 0}, {0, 0}}));
    // Both pieces finish at the origin. The first keeps its direction, so the chain starts at (10,
    // 0) and ends at (0, 10), where the second one began.
    f.AddContour(Polyline({{0, 10}, {0, 0}}));
    ASSERT_TRUE(f.Rejoin(kTol, true, nullptr, false));
    result = f.DetachResult();
    ASSERT_EQ(result->Count(), 1);
    ExpectPointsNear(Points(*result->GetHead()), {{10, 0}, {0, 0}, {0, 10}});
}

TEST(ContourRejoinerTest, APathThatTurnsStraightBackIsNotJoinedUnlessAsked) {
    struct Case {
        const char* name;
        std::vector<gePoint2> a, b;
        bool allowSameKind;
    };
    // In each case the second piece lies back along the first. For finish to start, the path
    // arrives at (10, 0) heading in +x and would leave in -x. For two starts, both leave the
    // origin in +x, so reversing either one gives the same doubling back.
    const Case cases[] = {
        {"finish to start", {{0, 0}, {10, 0}}, {{10, 0}, {5, 0}}, false},
        {"start to finish", {{10, 0}, {20, 0}}, {{15, 0}, {10, 0}}, false},
        {"two starts", {{0, 0}, {10, 0}}, {{0, 0}, {4, 0}}, true},
        {"two finishes", {{0, 0}, {10, 0}}, {{4, 0}, {10, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ends coincide exactly, so the direction test alone decides: with it the pieces stay
        // two, without it they become one.
        for (bool skip : {false, true}) {
            std::vector<std::unique_ptr<vdContour>> pieces;
            pieces.push_back(Polyline(c.a));
            pieces.push_back(Polyline(c.b));
            EXPECT_EQ(Join(std::move(pieces), kTol, c.allowSameKind, skip).open, skip ? 1 : 2);
        }
    }
    // A right angle or a straight continuation is joined.
    std::vector<std::unique_ptr<vdContour>> pieces;
    pieces.push_back(Polyline({{0, 0}, {10, 0}}));
    pieces.push_back(Polyline({{10, 0}, {20, 0}}));
    EXPECT_EQ(Join(std::move(pieces), kTol).open, 1);
}

TEST(ContourRejoinerTest, CornerLinesPairOnlyWithEachOther) {
    constexpr int kNormal = +vdSpanType::NormalLine;
    constexpr int kCorner2 = +vdSpanType::TempLine2;
    constexpr int kCorner3 = +vdSpanType::TempLine3;
    struct Case {
        int finishKind, startKind;  // last span of the first piece, first span of the second
        bool joins;
    };
    // The table covers all nine pairings. Normal meets normal, and the two corner kinds meet each
    // other in either order; a corner line meets neither its own kind nor a normal line.
    const Case cases[] = {
        {kNormal, kNormal, true},    {kCorner2, kCorner3, true}, {kCorner3, kCorner2, true},
        {kCorner2, kCorner2, false}, {kCorner3, kCorner3, false}, {kCorner2, kNormal, false},
        {kNormal, kCorner3, false},  {kCorner3, kNormal, false},  {kNormal, kCorner2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.finishKind << " meets " << c.startKind);
        // Either piece first in the list, so either end may be the one that asks.
        for (bool swap : {false, true}) {
            std::vector<std::unique_ptr<vdContour>> pieces;
            // Three points give two spans, which keeps the kind under test on the joining span and
            // a normal line at the far end. The pieces meet at a right angle, so the direction
            // test does not interfere.
            pieces.push_back(Polyline({{0, 0}, {5, 0}, {10, 0}}, kNormal, c.finishKind));
            pieces.push_back(Polyline({{10, 0}, {10, 5}, {10, 10}}, c.startKind, kNormal));
            if (swap) std::swap(pieces[0], pieces[1]);
            EXPECT_EQ(Join(std::move(pieces), kTol).open, c.joins ? 1 : 2);
        }
    }
}

TEST(ContourRejoinerTest, SinglePoints) {
    {
        // A point on the end of a contour is dropped; a lone point is kept apart;
        // of two lone points at one place one survives.
        vdContourRejoiner r;
        r.AddContour(Polyline({{0, 0}, {10, 0}}));
        // 0.0002 from the finish of the line, inside the contour tolerance of 0.001, so the point
        // adds nothing and goes.
        r.AddContour(Polyline({{10.0002, 0}}));
        r.AddContour(Polyline({{50, 50}}));
        r.AddContour(Polyline({{70, 70}}));
        // 0.0001 from the previous point. The one added later is the survivor, as the expected
        // list below shows.
        r.AddContour(Polyline({{70, 70.0001}}));
        ASSERT_TRUE(r.Rejoin(kTol, true, nullptr, false));
        EXPECT_EQ(r.OpenCount(), 1);
        EXPECT_EQ(r.PointCount(), 2);
        auto points = r.DetachPoints();
        ASSERT_TRUE(points);
        std::vector<gePoint2> kept;
        for (vdContour* m : Members(points.get())) kept.push_back(m->StartPoint2D());
        // Sorted so that the check does not depend on the order in which points are held. The
        // comparison is exact, so the kept points must not have been moved.
        std::sort(kept.begin(), kept.end(), [](gePoint2 a, gePoint2 b) { return a.x < b.x; });
        EXPECT_EQ(kept, (std::vector<gePoint2>{{50, 50}, {70, 70.0001}}));
        EXPECT_EQ(r.PointCount(), 0);
    }
    {
        // Within the joining tolerance but outside its own: the point stays a point
        // and the join still succeeds.
        vdContourRejoiner r;
        r.AddContour(Polyline({{0, 0}, {10, 0}}));
        r.AddContour(Polyline({{10.005, 0}}));
        // The direction test is off, so it cannot be what keeps the point and the line apart. The
        // distance of 0.005 lies between 0.001 and kTol.
        ASSERT_TRUE(r.Rejoin(kTol, true, nullptr, true));
        EXPECT_EQ(r.OpenCount(), 1);
        EXPECT_EQ(r.PointCount(), 1);
    }
    {
        vdContourRejoiner r;
        r.AddContour(Polyline({{3, 4}}));
        // A lone point counts as neither open nor closed; it appears in PointCount alone.
        ASSERT_TRUE(r.Rejoin(kTol, false, nullptr, false));
        EXPECT_EQ(r.OpenCount(), 0);
        EXPECT_EQ(r.ClosedCount(), 0);
        EXPECT_EQ(r.PointCount(), 1);
    }
}

TEST(ContourRejoinerTest, ClosedAndSingleContoursNeedNoPartner) {
    vdContourRejoiner r;
    auto square = Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    // Taken before the move, to check later that the very same object comes out and not a copy.
    const vdContour* squarePtr = square.get();
    ASSERT_TRUE(r.AddContour(std::move(square)));
    // A ring is counted as closed as soon as it is added, before Rejoin runs.
    EXPECT_EQ(r.ClosedCount(), 1);
    EXPECT_TRUE(r.AddContour(std::make_unique<vdContour>(0.001)));  // empty: deleted
    EXPECT_EQ(r.OpenCount(), 0);
    ASSERT_TRUE(r.Rejoin(kTol, false, nullptr, false));
    EXPECT_EQ(r.ClosedCount(), 1);

    // One open contour whose ends nearly meet is closed on its own.
    r.AddContour(Polyline({{5, 5}, {6, 5}, {6, 6}, {5.003, 5}}));
    ASSERT_TRUE(r.Rejoin(kTol, false, nullptr, false));
    EXPECT_EQ(r.OpenCount(), 0);
    EXPECT_EQ(r.ClosedCount(), 2);
    auto result = r.DetachResult();
    const auto members = Members(result.get());
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], squarePtr);
    EXPECT_TRUE(members[1]->IsClosed());

    // Closed contours come first in the result, open ones after.
    r.AddContour(Polyline({{0, 0}, {1, 0}}));
    // This ring passes through (0, 0), where the open line starts, yet the two stay separate: a
    // closed contour offers no end to join.
    r.AddContour(Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    r.AddContour(Polyline({{5, 0}, {6, 0}}));
    ASSERT_TRUE(r.Rejoin(kTol, false, nullptr, false));
    result = r.DetachResult();
    const auto mixed = Members(result.get());
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_TRUE(mixed[0]->IsClosed());
    EXPECT_FALSE(mixed[1]->IsClosed());
    EXPECT_FALSE(mixed[2]->IsClosed());
}

TEST(ContourRejoinerTest, AbsorbedContoursAreRecordedByUuid) {
    utUuid ids[4];
    for (utUuid& u : ids) CreateUuid(u);
    vdContourRejoiner r;
    // Each finish is the next start, so no reversal is needed and same-kind joins can stay off.
    const std::vector<std::vector<gePoint2>> chain = {
        {{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}, {{2, 1}, {3, 0}}, {{3, 0}, {4, 0}}};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        auto c = Polyline(chain[i]);
        // Leaving out one UUID shows that a piece without one is absorbed without being recorded.
        if (i != 2) c->SetUuid(ids[i]);  // piece 2 has none
        r.AddContour(std::move(c));
    }
    veEntityGroup absorbed;
    ASSERT_TRUE(r.Rejoin(kTol, false, &absorbed, false));
    auto result = r.DetachResult();
    ASSERT_EQ(result->Count(), 1);
    // The first piece's contour takes the others in, whatever order they join in.
    EXPECT_EQ(result->GetHead()->Uuid(), ids[0]);
    EXPECT_FALSE(absorbed.IsIdMode());
    EXPECT_EQ(absorbed.GetCount(), 2);  // three absorbed, one of them without a UUID
    EXPECT_TRUE(absorbed.ContainsGuid(ids[1]));
    EXPECT_TRUE(absorbed.ContainsGuid(ids[3]));
}

TEST(ContourRejoinerTest, AFailedJoinKeepsItsRecordsUntilTheResultIsTaken) {
    auto stubborn = [](gePoint2 a, gePoint2 b) {
        auto c = std::make_unique<vdContour>(0.001);
        EXPECT_TRUE(c->AppendSpan(new StubbornLineSpan(gePoint3{a, 0.0}, gePoint3{b, 0.0})));
        return c;
    };
    vdContourRejoiner r;
    r.AddContour(stubborn({0, 0}, {10, 0}));
    // Both stubborn pieces start at the origin and their finishes lie apart, so the one possible
    // join needs a reversal.
    r.AddContour(stubborn({0, 0}, {0, 10}));
    r.AddContour(Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    EXPECT_FALSE(r.Rejoin(kTol, true, nullptr, false));  // a start must be reversed and cannot be
    auto extra = Polyline({{50, 50}, {60, 60}});
    // After the failure new contours are refused. The refused one still belongs to extra, which
    // hands it over successfully once the result has been detached.
    EXPECT_FALSE(r.AddContour(extra.get()));
    // The failed state persists: a second Rejoin fails as well, until DetachResult clears it.
    EXPECT_FALSE(r.Rejoin(kTol, true, nullptr, false));

    auto result = r.DetachResult();  // the pieces still held by the records are gone
    // The closed triangle was not part of the failed join, so it is what remains.
    EXPECT_EQ(result->Count(), 1);
    EXPECT_TRUE(r.AddContour(std::move(extra)));
    EXPECT_TRUE(r.Rejoin(kTol, true, nullptr, false));
    EXPECT_EQ(r.OpenCount(), 1);
}

// Random polylines are cut into pieces, shuffled and some reversed; joining them
// again must give the chains and rings that shapely's linemerge finds.
TEST(ContourRejoinerTest, MatchesShapelyLinemergeOnShuffledPieces) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        int polylines, maxVertices;
        bool reverseSome;
        unsigned seed;
    };
    const Case cases[] = {
        {60, 12, true, 1},
        {60, 12, false, 2},   // every piece runs the original way: two starts never need to meet
        {800, 120, true, 3},  // tens of thousands of pieces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        std::mt19937 rng(c.seed);
        // Starting points are spread over a 1000 by 1000 square, which makes it very unlikely that
        // ends of different walks fall within the joining tolerance of 1e-6.
        std::uniform_real_distribution<double> coord(0.0, 1000.0);
        // The walk never turns back by more than 150 degrees: a path that turns
        // straight back is refused on purpose, and linemerge would join it.
        std::uniform_real_distribution<double> turn(-2.6, 2.6);
        std::uniform_real_distribution<double> stepLength(0.5, 3.0);
        std::uniform_real_distribution<double> heading0(-3.14, 3.14);
        std::uniform_int_distribution<int> vertices(2, c.maxVertices);
        std::bernoulli_distribution coin(0.5);

        // Each polyline is a random walk; a third of them return to their start.
        std::vector<std::vector<gePoint2>> pieces;
        for (int k = 0; k < c.polylines; ++k) {
            std::vector<gePoint2> pts{{coord(rng), coord(rng)}};
            const int n = vertices(rng);
            double heading = heading0(rng);
            for (int i = 1; i < n; ++i) {
                heading += turn(rng);
                const double len = stepLength(rng);
                pts.push_back({pts.back().x + len * std::cos(heading), pts.back().y + len * std::sin(heading)});
            }
            // With two vertices, returning to the start would retrace the same segment, a straight
            // turn back, so such walks stay open.
            if (n >= 3 && k % 3 == 0) pts.push_back(pts.front());
            std::size_t i = 0;
            while (i + 1 < pts.size()) {
                // Cuts off one to three segments, limited to what is left. Neighbours share the
                // cut vertex: six points with a first cut of 3 give points 0 to 3, after which at
                // most 6 - 1 - 3 = 2 segments remain, points 3 to 5.
                const std::size_t len = std::min<std::size_t>(1 + rng() % 3, pts.size() - 1 - i);
                pieces.emplace_back(pts.begin() + static_cast<long>(i), pts.begin() + static_cast<long>(i + len + 1));
                i += len;
            }
        }
        std::shuffle(pieces.begin(), pieces.end(), rng);
        if (c.reverseSome)
            for (auto& p : pieces)
                if (coin(rng)) std::reverse(p.begin(), p.end());

        std::ostringstream in;
        // Seventeen significant digits carry a double through text unchanged. The default six
        // would shift the coordinates enough to spoil the 1e-6 length comparison.
        in.precision(17);
        for (const auto& p : pieces) {
            for (const gePoint2& q : p) in << q.x << ' ' << q.y << ' ';
            in << '\n';
        }
        // The script prints the open and closed counts, then each part's length in ascending
        // order. linemerge may return a single line instead of a collection, hence the check for
        // geoms.
        const auto py = tp::testing::RunPython(
            "import sys\n"
            "from shapely.geometry import LineString\n"
            "from shapely.ops import linemerge\n"
            "lines = []\n"
            "for row in sys.stdin:\n"
            "    v = [float(t) for t in row.split()]\n"
            "    lines.append(LineString(list(zip(v[0::2], v[1::2]))))\n"
            "m = linemerge(lines)\n"
            "parts = list(m.geoms) if hasattr(m, 'geoms') else [m]\n"
            "print(sum(1 for g in parts if not g.is_closed), sum(1 for g in parts if g.is_closed))\n"
            "for g in sorted(parts, key=lambda g: g.length):\n"
            "    print(repr(g.length))\n",
            in.str());
        ASSERT_EQ(py.exitCode, 0) << py.out;
        std::istringstream out(py.out);
        int expectOpen = 0, expectClosed = 0;
        out >> expectOpen >> expectClosed;
        std::vector<double> expectLengths;
        // Reads until extraction fails at the end of the output, so the number of lengths need not
        // be known beforehand.
        for (double len; out >> len;) expectLengths.push_back(len);

        vdContourRejoiner r;
        for (const auto& p : pieces) {
            auto contour = Polyline(p);
            // Each piece needs a UUID, since absorbed pieces without one are not recorded and the
            // count below would fall short. Three pieces forming one ring, for example, must leave
            // two records.
            utUuid u;
            CreateUuid(u);
            contour->SetUuid(u);
            r.AddContour(std::move(contour));
        }
        veEntityGroup absorbed;
        // Same-kind joins are allowed just when pieces were reversed; otherwise finish-to-start
        // joins have to be enough.
        ASSERT_TRUE(r.Rejoin(1e-6, c.reverseSome, &absorbed, false));
        EXPECT_EQ(r.OpenCount(), expectOpen);
        EXPECT_EQ(r.ClosedCount(), expectClosed);
        auto result = r.DetachResult();
        // Every join absorbs one piece.
        EXPECT_EQ(absorbed.GetCount(), static_cast<int>(pieces.size()) - result->Count());

        std::vector<double> lengths;
        // Lengths are compared because they do not depend on where a ring starts or which way a
        // chain runs. Sorting removes the difference in order between the two results.
        for (vdContour* m : Members(result.get())) lengths.push_back(m->Length());
        std::sort(lengths.begin(), lengths.end());
        ASSERT_EQ(lengths.size(), expectLengths.size());
        for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], expectLengths[i], 1e-6) << i;
    }
}

TEST(ContourRejoinerTest, SameInputJoinsTheSameWay) {
    // Pieces whose ends all lie at one distance from the reference point: the
    // result must not depend on anything but the input order.
    auto run = [] {
        vdContourRejoiner r;
        // All six pieces start at the origin and finish at different points, (1, 1), (2, 3) and so
        // on, so each start has five equally near partners and the choice among them must be
        // repeatable.
        for (int i = 0; i < 6; ++i) r.AddContour(Polyline({{0, 0}, {double(i + 1), double(2 * i + 1)}}));
        EXPECT_TRUE(r.Rejoin(kTol, true, nullptr, false));
        std::vector<std::vector<gePoint2>> shapes;
        auto result = r.DetachResult();
        for (vdContour* m : Members(result.get())) shapes.push_back(Points(*m));
        return shapes;
    };
    const auto first = run();
    EXPECT_EQ(first.size(), 3u);  // six starts at one point pair off
    // Compares contour order, direction and coordinates exactly, with a new rejoiner and new
    // contours for each run.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run(), first);
}

}  // namespace unity_vdContourRejoinerTest
