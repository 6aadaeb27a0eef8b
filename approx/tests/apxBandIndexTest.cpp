// The band test of a search looks at long boundary stretches through a box tree;
// it must answer exactly as the plain walk over every site does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "apxApproximator.h"
#include "apxTestCurves.h"

namespace unity_apxBandIndexTest {

namespace {

using namespace apx;
using apx::testing::BandRun;
using apx::testing::FourierCurve;
using apx::testing::MakeCurve;
using apx::testing::RunBand;
using apx::testing::StarPolygon;

// Derives from the approximator so that a test can choose whether `IndexBoundaries` runs: left
// uncalled, the object keeps the plain walk. The base depends on T, hence the `this->` on the
// call.
template <class T>
class Probe : public Approximator<T> {
public:
    using Approximator<T>::Approximator;
    void AllowIndex() { this->IndexBoundaries(); }
};

struct Counts {
    int crossing = 0, clear = 0;
};

// Builds two approximators over the same curve, indexes only one, and puts identical random
// elements to both. A failed ASSERT returns from this function alone, so the caller still goes on
// to its next element kind.
template <class T, class Make>
void CompareWalkAndTree(Curve& curve, std::mt19937& rng, Make make, Counts& counts) {
    std::vector<BreakPoint> bps;
    for (const BreakPoint& b : *curve.m_anodes) bps.push_back(b);
    // The draw of start points below subtracts 401 from an unsigned size, which would wrap round
    // for a short list.
    ASSERT_GT(bps.size(), 600u);
    Probe<T> walk(curve, 5), tree(curve, 5);
    tree.AllowIndex();
    // Start and reach together never pass the last break point: with 601 of them the start is at
    // most 200, the reach at most 400, and j at most 600.
    std::uniform_int_distribution<std::size_t> start(0, bps.size() - 401), reach(1, 400);
    const double shapes[] = {0.0, 0.5, -1.0};
    for (int k = 0; k < 120; ++k) {
        const std::size_t i = start(rng), j = i + reach(rng);
        for (double x : shapes) {
            const auto e = make(bps[i], bps[j], x);
            const bool a = walk.CrossesBand(*e, bps[i], bps[j], true);
            const bool b = tree.CrossesBand(*e, bps[i], bps[j], true);
            ASSERT_EQ(a, b) << "break points " << i << " to " << j << ", shape " << x;
            ++(a ? counts.crossing : counts.clear);
        }
    }
}

TEST(ApxBandIndex, TreeAndWalkAgreeForEveryElementKind) {
    std::mt19937 rng(27);
    struct Case {
        const char* name;
        std::vector<Vec2> pts;
        double dl, dr;
    };
    // The curves are drawn from the generator in list order and the comparisons go on drawing from
    // it, so adding or moving a case changes the elements tested afterwards.
    const Case cases[] = {
        {"smooth curve, two-sided band", FourierCurve(rng, 1500, 4, 0.04), 0.002, -0.002},
        {"star with sharp corners, two-sided band", StarPolygon(rng, 7, 0.15, 0.4, 120), 0.003, -0.003},
        {"smooth curve, band on the left only", FourierCurve(rng, 1500, 3, 0.03), 0.003, 0.001},
        {"smooth curve, band from the curve inwards", FourierCurve(rng, 1500, 3, 0.05), 0.003, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandRun run;
        run.object.curves.push_back(MakeCurve(true, c.pts));
        RunBand(run, c.dl, c.dr);
        ASSERT_TRUE(run.resolved);
        Curve& curve = *run.object.curves.front();
        curve.elementKind = kSpline;
        curve.SetSplineFlatness();
        const double flatness = curve.splineFlatness;
        // Shared by the three element kinds of a case, 3 * 120 * 3 = 1080 answers in all; the
        // minimums below therefore hold for the case, not for each kind.
        Counts counts;
        CompareWalkAndTree<ApxBiarc>(
            curve, rng, [](const BreakPoint& s, const BreakPoint& t, double x) { return std::make_unique<ApxBiarc>(s, t, x); },
            counts);
        CompareWalkAndTree<ApxSeg>(
            curve, rng, [](const BreakPoint& s, const BreakPoint& t, double) { return std::make_unique<ApxSeg>(s, t); },
            counts);
        CompareWalkAndTree<ApxSpline>(
            curve, rng,
            [flatness](const BreakPoint& s, const BreakPoint& t, double x) {
                return std::make_unique<ApxSpline>(s, t, x, flatness);
            },
            counts);
        // Both answers occur, so the agreement says something.
        EXPECT_GT(counts.crossing, 20);
        EXPECT_GT(counts.clear, 20);
    }
}

}  // namespace

namespace {

// A box's squared distance, written out for speed, gives what the library's
// three-way maximum gives, bit for bit: points on every side of boxes, on their
// edges, with signed zeros, infinities and NaN among the coordinates.
TEST(ApxBox, Dist2MatchesTheThreeWayMaximum) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-2.0, 2.0);
    const double odd[] = {0.0, -0.0, 1.0, std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // Every seventh index takes a special value, cycling through the six: 0 gives 0.0, 7 gives
    // -0.0, 14 gives 1.0.
    const auto pick = [&](int i) { return i % 7 == 0 ? odd[(i / 7) % 6] : coord(rng); };
    for (int i = 0; i < 20000; ++i) {
        Box box;
        box.minX = pick(i);
        box.minY = pick(i + 1);
        // Every third box has no width. Otherwise the bounds are left unsorted, so a minimum may
        // exceed its maximum.
        box.maxX = i % 3 == 0 ? box.minX : pick(i + 2);
        box.maxY = pick(i + 3);
        const Vec2 p = i % 5 == 0 ? Vec2{box.minX, box.maxY} : Vec2{pick(i + 4), pick(i + 5)};
        // The order of the three matters for NaN: `std::max` keeps a NaN in first place but passes
        // over a later one.
        const double dx = std::max({box.minX - p.x, 0.0, p.x - box.maxX});
        const double dy = std::max({box.minY - p.y, 0.0, p.y - box.maxY});
        const double expected = dx * dx + dy * dy, got = box.Dist2(p);
        // Compares bytes because == would reject two equal NaN results.
        ASSERT_TRUE(std::memcmp(&expected, &got, sizeof got) == 0) << i;
    }
}

}  // namespace

}  // namespace unity_apxBandIndexTest
