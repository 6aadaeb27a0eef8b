/*
 * Checks a position on a contour that is held as a span index and a parameter from 0 to 1 within
 * that span. Carriages are set up from such a pair, from the closest point to a given point or
 * from an archive, then moved by signed distances and turned back into points. The contour is
 * handed to each move and position call, so one index can name a span on one contour and nothing
 * on another. Straight contours go through a shared table runner with exact expected ends. Curved
 * ones are compared with circle geometry or with a separately sampled length, because there equal
 * steps of parameter need not be equal steps of length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <memory>
#include <vector>

#include "arArchive.h"
#include "geTestPrinters.h"
#include "geTestShapes.h"
#include "vdContour.h"
#include "vdContourCarriage.h"

namespace unity_vdContourCarriageTest {

namespace {

using tp::testing::MakeCheckedPolyline;

// Tolerance for the contours built directly here and for the length queries. Ten times this, 0.01,
// is the overshoot that a move off an open end may have and still succeed.
constexpr double kTol = 0.001;

// Three spans of length 10: (0,0) -> (10,0) -> (10,10) -> (20,10).
std::unique_ptr<vdContour> OpenZigzag() { return MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}, {20, 10}}); }

// The closed square of side 10 (perimeter 40), anticlockwise from the origin.
std::unique_ptr<vdContour> ClosedSquare() { return MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}); }

// Three spans along the x axis, the middle one of zero length at x = 10.
std::unique_ptr<vdContour> WithZeroLengthSpan() {
    auto c = std::make_unique<vdContour>(kTol);
    EXPECT_TRUE(c->AppendLine(gePoint3{0, 0, 0}, gePoint3{10, 0, 0}));
    // AppendSpan is handed a named unique_ptr<vdSpan>, so the line is first re-owned through the
    // base type.
    auto zero = std::make_unique<vdLineSpan>(gePoint3{10, 0, 0}, gePoint3{10, 0, 0});
    std::unique_ptr<vdSpan> span(zero.release());
    EXPECT_TRUE(c->AppendSpan(span));
    auto last = std::make_unique<vdLineSpan>(gePoint3{10, 0, 0}, gePoint3{20, 0, 0});
    std::unique_ptr<vdSpan> span2(last.release());
    EXPECT_TRUE(c->AppendSpan(span2));
    // The move cases name spans 1 and 2, so the zero-length span must really be in the list and
    // not have been dropped on appending.
    EXPECT_EQ(c->Count(), 3);
    return c;
}

}  // namespace

// A bad pair is not kept as given: it collapses to the default state, index -1 with parameter 0.
// The constructor sees no contour, so it can refuse a negative index but accepts 3 without an
// upper limit. Both ends of the parameter range are allowed, and NaN is refused along with values
// outside it.
TEST(vdContourCarriage, ConstructionChecksTheInvariant) {
    EXPECT_TRUE(vdContourCarriage().IsInvalid());
    EXPECT_EQ(vdContourCarriage().SpanIndex(), -1);
    EXPECT_EQ(vdContourCarriage().SpanParameter(), 0.0);

    struct Case {
        int index;
        double t;
        bool valid;
    };
    const Case cases[] = {
        {2, 1.5, false}, {-1, 0.5, false}, {0, 1.0, true}, {3, 0.0, true},
        {0, -0.1, false}, {0, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& k : cases) {
        const vdContourCarriage c(k.index, k.t);
        EXPECT_EQ(!c.IsInvalid(), k.valid) << k.index << " " << k.t;
        if (!k.valid) {
            EXPECT_EQ(c.SpanIndex(), -1);
            EXPECT_EQ(c.SpanParameter(), 0.0);
        }
    }
}

TEST(vdContourCarriage, PlacedAtTheClosestPoint) {
    auto c = OpenZigzag();
    // The point (13, 4) is 3 from the upright span at (10, 4), 5 from the first span's end and 6
    // from the last span, so span 1 wins with parameter 4 / 10 = 0.4.
    const vdContourCarriage car(c.get(), gePoint2{13, 4});
    EXPECT_EQ(car.SpanIndex(), 1);
    EXPECT_DOUBLE_EQ(car.SpanParameter(), 0.4);
    EXPECT_EQ(car.Position(c.get()), (gePoint2{10, 4}));

    EXPECT_TRUE(vdContourCarriage(nullptr, gePoint2{1, 1}).IsInvalid());
    vdContour empty(kTol);
    EXPECT_TRUE(vdContourCarriage(&empty, gePoint2{1, 1}).IsInvalid());
    // A default gePoint2 gives no place either, even with a usable contour.
    EXPECT_TRUE(vdContourCarriage(c.get(), gePoint2{}).IsInvalid());
}

TEST(vdContourCarriage, PositionAndUpdatePosition) {
    auto c = OpenZigzag();
    EXPECT_EQ(vdContourCarriage(2, 0.25).Position(c.get()), (gePoint2{12.5, 10}));
    EXPECT_TRUE(vdContourCarriage(3, 0.5).Position(c.get()).IsInvalid());  // past the last span
    EXPECT_TRUE(vdContourCarriage().Position(c.get()).IsInvalid());
    EXPECT_TRUE(vdContourCarriage(0, 0.5).Position(nullptr).IsInvalid());

    vdContourCarriage car(0, 0.5);
    // The search covers the whole contour and not just the current span: the carriage jumps from
    // span 0 to span 2, where (19, 12) drops to (19, 10) and the parameter is 9 / 10.
    EXPECT_EQ(car.UpdatePosition(c.get(), gePoint2{19, 12}), (gePoint2{19, 10}));
    EXPECT_EQ(car.SpanIndex(), 2);
    EXPECT_DOUBLE_EQ(car.SpanParameter(), 0.9);
    // Refused updates leave the carriage where it was.
    EXPECT_TRUE(car.UpdatePosition(c.get(), gePoint2{DBL_MAX, 1}).IsInvalid());
    EXPECT_TRUE(car.UpdatePosition(nullptr, gePoint2{1, 1}).IsInvalid());
    EXPECT_EQ(car, vdContourCarriage(2, 0.9));
}

namespace {

// One move: the starting place, the signed distance, the expected result and the expected end. The
// end counts for failed moves too, since a failure clamps the carriage on an open contour but
// leaves it unmoved on a closed one.
struct MoveCase {
    const char* name;
    int index;
    double t;
    double distance;
    bool ok;
    int endIndex;
    double endT;
};

// Each case starts from a fresh carriage, so cases do not depend on their order. A fatal assertion
// returns only from this helper: it skips the remaining cases while the calling test carries on.
void RunMoves(const vdContour& c, const std::vector<MoveCase>& cases) {
    for (const MoveCase& k : cases) {
        vdContourCarriage car(k.index, k.t);
        ASSERT_FALSE(car.IsInvalid()) << k.name;
        EXPECT_EQ(car.Move(&c, k.distance), k.ok) << k.name;
        EXPECT_EQ(car.SpanIndex(), k.endIndex) << k.name;
        EXPECT_NEAR(car.SpanParameter(), k.endT, 1e-12) << k.name;
        EXPECT_FALSE(std::isnan(car.SpanParameter())) << k.name;
    }
}

}  // namespace

TEST(vdContourCarriage, MovesOnAnOpenContour) {
    auto c = OpenZigzag();
    // Distances from the start are 10 per span plus 10 times the parameter. "Two spans on" starts
    // at 2.5 and goes to 25, which is span 2 at 0.5. A move that ends exactly on a joint stays on
    // the span it was crossing: 10 from the start gives span 0 at 1.0, not span 1 at 0.0.
    RunMoves(*c, {
                     {"inside the span", 0, 0.0, 5.0, true, 0, 0.5},
                     {"lands on the span end", 0, 0.0, 10.0, true, 0, 1.0},
                     {"into the next span", 0, 0.5, 10.0, true, 1, 0.5},
                     {"two spans on", 0, 0.25, 22.5, true, 2, 0.5},
                     {"back two spans", 2, 0.5, -20.0, true, 0, 0.5},
                     {"back onto a span start", 1, 0.0, -10.0, true, 0, 0.0},
                     {"zero", 1, 0.3, 0.0, true, 1, 0.3},
                     // Past the ends: clamped, and successful only within ten tolerances.
                     {"overshoot within tolerance", 0, 0.0, 30.0005, true, 2, 1.0},
                     {"overshoot", 0, 0.0, 31.0, false, 2, 1.0},
                     {"back within tolerance", 1, 0.5, -15.0005, true, 0, 0.0},
                     {"back too far", 1, 0.5, -16.0, false, 0, 0.0},
                 });
}

TEST(vdContourCarriage, OpenContourOfLengthHundred) {
    auto c = MakeCheckedPolyline({{0, 0}, {40, 0}, {40, 60}});  // total length 100
    // The overshoot of 1 still fails on this longer contour, and the one of 0.0005 still passes,
    // with spans of unequal length 40 and 60.
    RunMoves(*c, {
                     {"just past the end", 0, 0.0, 100.0005, true, 1, 1.0},
                     {"one past the end", 0, 0.0, 101.0, false, 1, 1.0},
                 });
}

TEST(vdContourCarriage, MovesWrapOnAClosedContour) {
    auto c = ClosedSquare();
    // Wrapping depends on this; on an open contour the same moves would be clamped at the ends.
    ASSERT_TRUE(c->IsClosed());
    // Places count modulo the perimeter of 40. "Back more than a perimeter" goes from 15 to -32,
    // which is 8, so span 0 at 0.8. Four spans allow eight steps: 85 from the start takes exactly
    // eight to return to span 0, and -75 takes eight backwards. From 5, a move of 100 either way
    // would need ten, so it fails.
    RunMoves(*c, {
                     {"past the start", 3, 0.5, 10.0, true, 0, 0.5},
                     {"back past the start", 0, 0.0, -5.0, true, 3, 0.5},
                     {"more than a perimeter", 0, 0.0, 45.0, true, 0, 0.5},
                     {"exactly a perimeter and more", 0, 0.0, 50.0, true, 0, 1.0},
                     {"back more than a perimeter", 1, 0.5, -47.0, true, 0, 0.8},
                     // Up to twice the span count of span steps: just over two
                     // perimeters still reaches the first span again.
                     {"two perimeters and a bit", 0, 0.0, 85.0, true, 0, 0.5},
                     {"back two perimeters less a bit", 0, 0.0, -75.0, true, 0, 0.5},
                     // Longer moves fail and leave the carriage where it was.
                     {"two and a half perimeters", 0, 0.5, 100.0, false, 0, 0.5},
                     {"back two and a half perimeters", 0, 0.5, -100.0, false, 0, 0.5},
                 });
}

TEST(vdContourCarriage, ZeroLengthSpanGivesNoNaN) {
    auto c = WithZeroLengthSpan();
    // The middle span uses up no distance, and a parameter on it adds none. From span 0 at 0.5, a
    // move of 10 spends 5 reaching x = 10, nothing on the middle span and 5 on the last, ending at
    // 0.5. Dividing by the middle span's length would be 0 / 0, hence the NaN check in the runner.
    RunMoves(*c, {
                     {"over the zero span", 0, 0.5, 10.0, true, 2, 0.5},
                     {"back over the zero span", 2, 0.5, -10.0, true, 0, 0.5},
                     {"off the zero span forwards", 1, 0.5, 5.0, true, 2, 0.5},
                     {"off the zero span backwards", 1, 0.5, -5.0, true, 0, 0.5},
                     {"onto the zero span's end", 0, 0.0, 10.0, true, 0, 1.0},
                 });
    vdContourCarriage car(1, 0.5);
    EXPECT_FALSE(car.Move(c.get(), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(car.Move(c.get(), std::numeric_limits<double>::infinity()));
    // The one-way moves take a distance that is not negative; -1 is refused rather than turned
    // into a move the other way. None of these four refusals shifts the carriage.
    EXPECT_FALSE(car.MoveForward(c.get(), -1.0));
    EXPECT_FALSE(car.MoveBackward(c.get(), -1.0));
    EXPECT_EQ(car, vdContourCarriage(1, 0.5));
}

TEST(vdContourCarriage, MoveGuards) {
    auto c = ClosedSquare();
    vdContourCarriage invalid;
    // An invalid carriage fails even a move of zero, which a valid one accepts without changing.
    EXPECT_FALSE(invalid.Move(c.get(), 0.0));
    EXPECT_FALSE(invalid.Move(c.get(), 1.0));
    vdContourCarriage car(0, 0.25);
    EXPECT_TRUE(car.Move(c.get(), 0.0));
    EXPECT_EQ(car, vdContourCarriage(0, 0.25));
    EXPECT_FALSE(car.Move(nullptr, 1.0));
    vdContour empty(kTol);
    EXPECT_FALSE(car.Move(&empty, 1.0));
    // This is valid by itself, since construction knows no span count. Only the move can compare 7
    // with the square's spans 0 to 3, and it must refuse without altering the carriage.
    vdContourCarriage beyond(7, 0.5);  // names no span of the square
    EXPECT_FALSE(beyond.Move(c.get(), 1.0));
    EXPECT_EQ(beyond, vdContourCarriage(7, 0.5));
}

TEST(vdContourCarriage, ArchiveForm) {
    vdContourCarriage car(3, 0.1);
    std::vector<std::uint8_t> bytes;
    {
        arArchive ar(bytes);
        car.Serialize(ar);
    }
    // Version 1, the index, then the parameter as a little-endian double.
    std::vector<std::uint8_t> expected = {1, 0, 0, 0, 3, 0, 0, 0};
    // The double nearest to 0.1 is 0x3FB999999999999A, listed here lowest byte first. Its rounded
    // last digit shows that the full precision is written.
    const std::uint8_t tenth[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F};  // 0.1
    expected.insert(expected.end(), tenth, tenth + 8);
    EXPECT_EQ(bytes, expected);

    vdContourCarriage back;
    // An archive over a span of const bytes reads, while one over the vector writes. The braces
    // matter: with round brackets this line would declare a function.
    arArchive in{std::span<const std::uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.SpanIndex(), 3);
    EXPECT_EQ(back.SpanParameter(), 0.1);

    // Through the object tags, created by class name.
    std::vector<std::uint8_t> tagged;
    {
        arArchive ar(tagged);
        ar.WriteObject(&car);
    }
    arArchive tin{std::span<const std::uint8_t>(tagged)};
    std::unique_ptr<vdContourCarriage> read = tin.ReadObjectAs<vdContourCarriage>();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, car);
    EXPECT_STREQ(read->GetRuntimeClass().name, "vdContourCarriage");
}

TEST(vdContourCarriage, ArchiveRefusesNewerVersionsAndBadValues) {
    // Lays out the same 16 bytes as the written form. The copies use the host's byte order, so
    // they match the archive's little-endian form only on a little-endian machine.
    auto bytesOf = [](std::int32_t version, std::int32_t index, double t) {
        std::vector<std::uint8_t> b(16);
        std::memcpy(b.data(), &version, 4);
        std::memcpy(b.data() + 4, &index, 4);
        std::memcpy(b.data() + 8, &t, 8);
        return b;
    };
    {
        const auto b = bytesOf(2, 0, 0.5);
        arArchive in{std::span<const std::uint8_t>(b)};
        vdContourCarriage car;
        try {
            car.Serialize(in);
            // Reached only if reading did not throw; it ends the test at once.
            FAIL() << "version 2 was read";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), "vdContourCarriage::Serialize - wrong version");
        }
    }
    {
        const auto b = bytesOf(0, 4, 0.75);  // older versions read alike
        arArchive in{std::span<const std::uint8_t>(b)};
        vdContourCarriage car;
        car.Serialize(in);
        EXPECT_EQ(car, vdContourCarriage(4, 0.75));
    }
    for (double bad : {1.5, -0.25, std::numeric_limits<double>::quiet_NaN()}) {
        const auto b = bytesOf(1, 2, bad);
        arArchive in{std::span<const std::uint8_t>(b)};
        // Starts from a valid place so that the reset shows: a bad parameter does not throw, but
        // discards both the old place and the index 2 that was read.
        vdContourCarriage car(1, 0.5);
        car.Serialize(in);
        EXPECT_TRUE(car.IsInvalid()) << bad;
        EXPECT_EQ(car.SpanParameter(), 0.0);
    }
    {
        std::vector<std::uint8_t> b = bytesOf(1, 2, 0.5);
        // Leaves version and index whole but only 4 of the parameter's 8 bytes, which must throw
        // instead of giving an invalid carriage.
        b.resize(12);  // truncated parameter
        arArchive in{std::span<const std::uint8_t>(b)};
        vdContourCarriage car;
        EXPECT_THROW(car.Serialize(in), arException);
    }
}

TEST(vdContourCarriage, MovesOnAnArcByArcLength) {
    // The upper half circle of radius 10 about the origin, from (10, 0) to (-10, 0).
    vdContour c(kTol);
    // A bulge is the tangent of a quarter of the arc's angle, so 1.0 means 180 degrees, and
    // positive runs anticlockwise.
    ASSERT_TRUE(c.AppendArc(gePoint3{10, 0, 0}, gePoint3{-10, 0, 0}, 1.0));
    const double length = c.GetFirstSpan()->GetLength(kTol);
    ASSERT_NEAR(length, 10.0 * std::numbers::pi, 0.01);

    // A quarter of the way along is 45 degrees round, wherever the arc's own
    // parameter puts that point.
    vdContourCarriage car(0, 0.0);
    ASSERT_TRUE(car.Move(&c, length / 4.0));
    const gePoint2 p = car.Position(&c);
    EXPECT_NEAR(p.x, 10.0 * std::cos(std::numbers::pi / 4.0), 1e-9);
    EXPECT_NEAR(p.y, 10.0 * std::sin(std::numbers::pi / 4.0), 1e-9);
    // Half way is the arc's midpoint; back to the start again.
    ASSERT_TRUE(car.Move(&c, length / 4.0));
    // The parameter is compared only at the middle and the start, where it is known; the quarter
    // point above is compared by position.
    EXPECT_NEAR(car.SpanParameter(), 0.5, 1e-12);
    ASSERT_TRUE(car.Move(&c, -length / 2.0));
    EXPECT_EQ(car.SpanIndex(), 0);
    EXPECT_NEAR(car.SpanParameter(), 0.0, 1e-12);

    // From a point placed by the closest-point search, a move there and back
    // returns to it.
    vdContourCarriage placed(&c, gePoint2{-3, 20});
    const gePoint2 before = placed.Position(&c);
    ASSERT_TRUE(placed.Move(&c, 7.0));
    ASSERT_TRUE(placed.Move(&c, -7.0));
    const gePoint2 after = placed.Position(&c);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

namespace {

// A Bézier whose handles differ in length, so its parameter runs unevenly.
std::unique_ptr<vdContour> UnevenBezier(double tol) {
    auto c = std::make_unique<vdContour>(tol);
    // The first two points are the curve's ends, the other two its handles.
    EXPECT_TRUE(c->AppendBezier(gePoint2{0, 0}, gePoint2{10, 0}, gePoint2{0.5, 6}, gePoint2{2, 6}));
    return c;
}

// The length along the span from its start to the point nearest p, by dense
// sampling of its parameter (independent of how the carriage measures).
double SampledLengthTo(const vdSpan& span, const gePoint2& p) {
    // Adds up the chords between samples and remembers the running total at the sample nearest p.
    // The start itself is not a candidate, so a p there gives the length of the first tiny chord
    // rather than 0.
    constexpr int kSamples = 50000;
    double length = 0.0, best = 1e300, atBest = 0.0;
    gePoint2 last = span.PointAtParameter(0.0, 0.0);
    for (int i = 1; i <= kSamples; ++i) {
        const gePoint2 q = span.PointAtParameter(double(i) / kSamples, 0.0);
        length += std::hypot(q.x - last.x, q.y - last.y);
        last = q;
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        if (d < best) best = d, atBest = length;
    }
    return atBest;
}

}  // namespace

TEST(vdContourCarriage, MovesOnABezierByLengthAlongTheCurve) {
    auto c = UnevenBezier(kTol);
    const vdSpan& span = *c->GetFirstSpan();
    const double length = span.GetLength(kTol);
    // Checks the sampling against the span's own length first, since the comparisons below rely on
    // both agreeing.
    ASSERT_NEAR(SampledLengthTo(span, gePoint2{10, 0}), length, 1e-3);
    vdContourCarriage car(0, 0.0);
    for (double along : {length / 4.0, length / 2.0, 0.9 * length}) {
        SCOPED_TRACE(along);
        // Back to the start for each distance, so that the moves do not add up.
        car = vdContourCarriage(0, 0.0);
        ASSERT_TRUE(car.Move(c.get(), along));
        EXPECT_NEAR(SampledLengthTo(span, car.Position(c.get())), along, 0.01);
        // Going back a third leaves two thirds: from 0.9 of the length, back 0.3 to 0.6. This
        // measures a backward move that starts inside the curve, not at an end.
        ASSERT_TRUE(car.Move(c.get(), -along / 3.0));
        EXPECT_NEAR(SampledLengthTo(span, car.Position(c.get())), 2.0 * along / 3.0, 0.01);
    }
}

}  // namespace unity_vdContourCarriageTest
