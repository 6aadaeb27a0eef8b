/*
 * Checks the strokes vrRandomStrokes lays over a box along parallel raster lines. Each test that
 * needs positions calls BuildRasterLines with the same box, spacing and angle, then measures the
 * strokes against those lines. Strokes flattens the resulting contour group into plain values, so
 * they can be examined after the group is gone. Tests use either fixed draws, where exact
 * positions can be worked out, or seeded random ones, where ranges and repeatability are checked.
 */
#include "vrRandomStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geFunctions.h"
#include "utRecordingShell.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vrRasterPassBuilder.h"

namespace unity_vrRandomStrokesTest {

namespace {

// The bounds are factors on v: 3.0 with 0.5 and 1.5 draws from 1.5 to 4.5, and the default factors
// of 1 fix the draw at v. For the line spacing they scale the sideways wander instead, so 0 and 0
// keep strokes on their line.
utRandomValue Value(double v, double lo = 1.0, double hi = 1.0) {
    utRandomValue r;
    r.Set(v, lo, hi);
    return r;
}

struct Stroke {
    gePoint2 start, end;
    double tol;
};

// A null group gives an empty list. Each stroke must be a contour of one span with id -1.
std::vector<Stroke> Strokes(const vdContourGroup* g) {
    std::vector<Stroke> out;
    if (!g) return out;
    for (auto pos = g->GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        EXPECT_EQ(c->Count(), 1);
        EXPECT_EQ(c->Id(), -1);
        out.push_back({c->StartPoint2D(), c->EndPoint2D(), c->Tolerance()});
    }
    return out;
}

}  // namespace

TEST(vrRandomStrokesTest, AnOverlapOfOneHalfStartsEachStrokeHalfwayAlongThePreviousOne) {
    // Fixed draws: strokes of 2, overlap 0.5, no sideways wander.
    const geBox2 box(gePoint2{0, 0}, gePoint2{10, 3});
    vrRandomStrokes strokes(box, Value(2.0), Value(1.0, 0.0, 0.0), Value(0.5), Value(0.0));
    std::unique_ptr<vdContourGroup> result = strokes.TakeResult();
    ASSERT_TRUE(result);
    // The first call hands over ownership, so a second has nothing left to give.
    EXPECT_EQ(strokes.TakeResult(), nullptr);

    std::vector<std::unique_ptr<vrRasterLineData>> lines;
    ASSERT_TRUE(BuildRasterLines(lines, box, 1.0, 0.0));
    const std::vector<Stroke> all = Strokes(result.get());
    std::size_t k = 0;
    for (const auto& line : lines) {
        // Along the line, alternate lines the other way, from x = 0 in steps of 1.
        const gePoint2 end = line->origin + line->length * line->direction;
        const gePoint2 from = line->alternate ? end : line->origin;
        const geVector2 dir = line->alternate ? -line->direction : line->direction;
        // The step is 2 x (1 - 0.5) = 1. Lines are 1.05 x sqrt(109), about 10.96, long, so each
        // takes 11 strokes, and those starting at 9 and 10 are cut off at the line end.
        for (double x = 0.0; x < line->length; x += 1.0, ++k) {
            // Stops before reading past the list if too few strokes were made; the check after the
            // loops catches too many.
            ASSERT_LT(k, all.size());
            EXPECT_LT(DistBetweenPointsSq(all[k].start, from + x * dir), 1e-20);
            EXPECT_LT(DistBetweenPointsSq(all[k].end, from + std::min(x + 2.0, line->length) * dir), 1e-20);
        }
    }
    EXPECT_EQ(k, all.size());
}

TEST(vrRandomStrokesTest, StrokeEndsWanderToEitherSideWithinTheirSpacing) {
    utSeedRandom(99);
    const geBox2 box(gePoint2{0, 0}, gePoint2{50, 40});
    vrRandomStrokes strokes(box, Value(3.0, 0.5, 1.5), Value(2.0, 0.25, 0.5), Value(0.2, 0.5, 1.0), Value(30.0));
    const std::vector<Stroke> all = Strokes(strokes.TakeResult().get());
    ASSERT_GT(all.size(), 100u);
    std::vector<std::unique_ptr<vrRasterLineData>> lines;
    ASSERT_TRUE(BuildRasterLines(lines, box, 2.0, 30.0));
    int left = 0, right = 0;
    for (const Stroke& s : all) {
        EXPECT_EQ(s.tol, 0.001);   // a millimetre job
        for (const gePoint2& p : {s.start, s.end}) {
            // The nearest pass line is within the drawn wander of 0.5 to 1 (the
            // lines are 2 apart, so it is the stroke's own line).
            double best = 1e300, signedBest = 0;
            for (const auto& l : lines) {
                // Signed distance from the line, positive on the side its normal points to.
                const double d = (p - l->origin).Dot(l->normal);
                if (std::fabs(d) < best) best = std::fabs(d), signedBest = d;
            }
            EXPECT_GE(best, 0.5 - 1e-9);
            EXPECT_LE(best, 1.0 + 1e-9);
            (signedBest > 0 ? left : right)++;
        }
        // Stroke lengths along the line lie in [1.5, 4.5].
        const double along = std::fabs((s.end - s.start).Dot(lines[0]->direction));
        // Only the upper limit is checked, since a stroke cut off at the line end may be shorter
        // than 1.5.
        EXPECT_LE(along, 4.5 + 1e-9);
    }
    // Each stroke counts twice, once per end, so each side must hold more than a quarter of all
    // ends.
    EXPECT_GT(left, static_cast<int>(all.size()) / 2);
    EXPECT_GT(right, static_cast<int>(all.size()) / 2);
}

TEST(vrRandomStrokesTest, TheSameSeedGivesTheSameTexture) {
    const geBox2 box(gePoint2{0, 0}, gePoint2{20, 20});
    auto make = [&](unsigned seed) {
        // Seeding comes before the strokes are made, so that it governs their draws.
        utSeedRandom(seed);
        vrRandomStrokes strokes(box, Value(3.0, 0.5, 1.5), Value(1.0, 0.1, 0.4), Value(0.3, 0.5, 1.0),
                                Value(10.0, 0.5, 1.5));
        return Strokes(strokes.TakeResult().get());
    };
    const std::vector<Stroke> a = make(5), b = make(5), c = make(6);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].start, b[i].start);
        EXPECT_EQ(a[i].end, b[i].end);
    }
    bool differs = a.size() != c.size();
    // The loop runs only when the sizes are equal, so indexing c by a's size stays in range.
    for (std::size_t i = 0; !differs && i < a.size(); ++i) differs = !(a[i].start == c[i].start);
    EXPECT_TRUE(differs);
}

TEST(vrRandomStrokesTest, NothingIsMadeWithoutRoomOrPositiveSettings) {
    // Lines of about 0.03 are shorter than 0.05 x the stroke length of 1.
    vrRandomStrokes tiny(geBox2(gePoint2{0, 0}, gePoint2{0.02, 0.02}), Value(1.0), Value(0.01), Value(0.5),
                         Value(0.0));
    EXPECT_EQ(tiny.TakeResult(), nullptr);
    const geBox2 box(gePoint2{0, 0}, gePoint2{10, 10});
    // In turn: an empty box, zero stroke length, negative spacing and zero overlap. A zero angle
    // is no obstacle, as the first test shows.
    EXPECT_EQ(vrRandomStrokes(geBox2{}, Value(1), Value(1), Value(0.5), Value(0)).TakeResult(), nullptr);
    EXPECT_EQ(vrRandomStrokes(box, Value(0), Value(1), Value(0.5), Value(0)).TakeResult(), nullptr);
    EXPECT_EQ(vrRandomStrokes(box, Value(1), Value(-1), Value(0.5), Value(0)).TakeResult(), nullptr);
    EXPECT_EQ(vrRandomStrokes(box, Value(1), Value(1), Value(0), Value(0)).TakeResult(), nullptr);
}

TEST(vrRandomStrokesTest, AnOverlapOfOneOrMoreStillReachesTheLineEnd) {
    // Strokes that would never advance move on by the least step instead.
    utRecordingShell shell;
    shell.inMM = false;
    // Installed before the strokes are made, because their tolerance follows the job's unit.
    utScopedAppShell installed(shell);
    const geBox2 box(gePoint2{0, 0}, gePoint2{1, 1});
    // Advancing by 1 x (1 - 1.5) = -0.5 would move backwards, so the least step has to take over.
    vrRandomStrokes strokes(box, Value(1.0), Value(0.5, 0.0, 0.0), Value(1.5), Value(0.0));
    const std::vector<Stroke> all = Strokes(strokes.TakeResult().get());
    std::vector<std::unique_ptr<vrRasterLineData>> lines;
    ASSERT_TRUE(BuildRasterLines(lines, box, 0.5, 0.0));
    double expected = 0;
    // With a stroke length of 1, the ratio is itself the distance of the least step. The check
    // below allows a difference of one stroke per line.
    for (const auto& l : lines) expected += std::ceil(l->length / vrRandomStrokes::kMinAdvanceRatio);
    EXPECT_NEAR(static_cast<double>(all.size()), expected, static_cast<double>(lines.size()));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].tol, 0.00004);   // an inch job
}

}  // namespace unity_vrRandomStrokesTest
