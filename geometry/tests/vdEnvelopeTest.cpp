/*
 * Tests a distorter that maps the unit square onto a patch bounded by four edges, which are cut
 * from a closed contour at four corner indexes. The mapping tests compare mapped points with a
 * bilinear blend of the corners or with a known arc. The next group covers how an envelope is set,
 * copied, transformed, compared and refused, and the last covers the archive form. Each test
 * builds its own distorters; a hand-built byte image serves as the reference for reading and
 * writing. A refused envelope, transform or archive must leave the distorter unset, and many
 * checks rest on that.
 */
#include "vdEnvelopeDistorter.h"

#include <gtest/gtest.h>

#include "geTestShapes.h"
#include "tpByteWriter.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "arArchive.h"
#include "geMatrix.h"
#include "vdContour.h"
#include "vdEdgeSampler.h"

namespace unity_vdEnvelopeTest {

namespace {

using tp::testing::MakeRing;

using tp::testing::Bytes;
using tp::testing::ByteWriter;

// Takes the base class, so the same helper serves a distorter and a plain vdMapper reference.
gePoint2 Map(const vdMapper& m, double u, double v) {
    gePoint2 p;
    return m.MapXY(p, u, v);
}

// The bilinear blend of four corners: what the patch must give when every edge is
// straight and sampled evenly.
gePoint2 Bilinear(const gePoint2 k[4], double u, double v) {
    // The weights follow the corner order (0,0), (1,0), (1,1), (0,1) in u and v and add up to 1.
    // At u = 0.25, v = 0.5 they are 0.375, 0.125, 0.125, 0.375, so on a 10 x 10 square at the
    // origin x is 2.5 and y is 5.
    const double w[4] = {(1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v};
    gePoint2 p{0, 0};
    for (int i = 0; i < 4; ++i) {
        p.x += w[i] * k[i].x;
        p.y += w[i] * k[i].y;
    }
    return p;
}

// Compares on an 11 x 11 grid that includes u and v of 0 and 1, so the four edges and corners are
// checked as well as the inside. Corners must be given in the order Bilinear uses.
void ExpectMapsBilinearly(const vdEnvelopeDistorter& d, const gePoint2 k[4], double tol = 1e-9) {
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const double u = i / 10.0, v = j / 10.0;
            const gePoint2 got = Map(d, u, v);
            const gePoint2 want = Bilinear(k, u, v);
            EXPECT_NEAR(got.x, want.x, tol) << u << ", " << v;
            EXPECT_NEAR(got.y, want.y, tol) << u << ", " << v;
        }
    }
}

}  // namespace

// ---- mapping -------------------------------------------------------------------------------

TEST(EnvelopeDistorterTest, BoxMapsAffinely) {
    // The box is 100 wide and 50 high, so the centre below is (10 + 50, 20 + 25).
    const geBox2 box({10, 20}, {110, 70});
    vdEnvelopeDistorter d(box, 100);
    ASSERT_TRUE(d.HasEnvelope());
    EXPECT_EQ(Map(d, 0, 0), (gePoint2{10, 20}));
    EXPECT_EQ(Map(d, 1, 1), (gePoint2{110, 70}));
    const gePoint2 centre = Map(d, 0.5, 0.5);
    EXPECT_NEAR(centre.x, 60, 1e-9);
    EXPECT_NEAR(centre.y, 45, 1e-9);
    const gePoint2 k[4] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
    ExpectMapsBilinearly(d, k);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.CornerPoint(i), k[i]);

    gePoint3 out;
    // x is 10 + 0.25 x 100 = 35 and y is 20 + 0.75 x 50 = 57.5. Only x and y are mapped; z passes
    // through unchanged.
    d.MapPoint(out, gePoint3{0.25, 0.75, -3});
    EXPECT_NEAR(out.x, 35, 1e-9);
    EXPECT_NEAR(out.y, 57.5, 1e-9);
    EXPECT_EQ(out.z, -3);

    const geBox2 b = d.EnvelopeBoundingBox();
    EXPECT_EQ(b.Min(), (gePoint2{10, 20}));
    EXPECT_EQ(b.Max(), (gePoint2{110, 70}));
}

TEST(EnvelopeDistorterTest, StraightEdgesMapBilinearlyByLength) {
    // A parallelogram (affine), and a trapezoid whose bottom is two unequal spans:
    // u must run along the bottom by length, not by span.
    auto parallelogram = MakeRing({{0, 0}, {100, 0}, {130, 40}, {30, 40}});
    // A corner index names the span that starts at that corner, so a ring of four lines has
    // corners 0 to 3.
    vdEnvelopeDistorter p(parallelogram.get(), 0, 1, 2, 3, 50);
    ASSERT_TRUE(p.HasEnvelope());
    const gePoint2 kp[4] = {{0, 0}, {100, 0}, {130, 40}, {30, 40}};
    ExpectMapsBilinearly(p, kp);

    auto trapezoid = MakeRing({{0, 0}, {30, 0}, {100, 0}, {80, 60}, {10, 50}});
    // Index 1, the point (30, 0), is left out, which makes the bottom edge two spans of 30 and 70.
    // At u = 0.5 the result must be x = 50; giving each span half of u would put it at 30.
    vdEnvelopeDistorter t(trapezoid.get(), 0, 2, 3, 4, 100);
    ASSERT_TRUE(t.HasEnvelope());
    const gePoint2 kt[4] = {{0, 0}, {100, 0}, {80, 60}, {10, 50}};
    ExpectMapsBilinearly(t, kt);
}

TEST(EnvelopeDistorterTest, CurvedTopIsFollowed) {
    // The top is an arc over the chord (100, 50)-(0, 50) rising 15 above it.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendPoint(0, 0);
    c->LineTo(100, 0);
    c->LineTo(100, 50);
    c->ArcTo(gePoint2{0, 50}, 0.3);  // sagitta = 0.3 x 100 / 2
    c->LineTo(0, 0);
    vdEnvelopeDistorter d(c.get(), 0, 1, 2, 3, 100);
    ASSERT_TRUE(d.HasEnvelope());
    // Radius from half chord 50 and sagitta 15: (2500 + 225) / 30, about 90.83. The centre lies
    // that far below the arc's top at y = 65, so at about y = -25.83.
    const double r = (50.0 * 50.0 + 15.0 * 15.0) / 30.0;
    const gePoint2 centre{50, 65 - r};
    for (int i = 0; i <= 20; ++i) {
        const double u = i / 20.0;
        const gePoint2 top = Map(d, u, 1);
        // Checks only the distance from the centre, not the place along the arc. The tolerance is
        // wider than for the straight edges because 100 chords over an arc about 106 long would
        // each bow by about 0.0015.
        EXPECT_NEAR(std::hypot(top.x - centre.x, top.y - centre.y), r, 0.002) << u;
        const gePoint2 bottom = Map(d, u, 0);
        EXPECT_NEAR(bottom.x, 100 * u, 1e-9);
        EXPECT_NEAR(bottom.y, 0, 1e-9);
    }
    EXPECT_NEAR(Map(d, 0.5, 1).y, 65, 0.002);
    // The sides stay straight.
    const gePoint2 left = Map(d, 0, 0.4);
    EXPECT_NEAR(left.x, 0, 1e-9);
    EXPECT_NEAR(left.y, 20, 1e-9);
}

TEST(EnvelopeDistorterTest, FirstCornerAfterTheStartStillClosesTheLeftEdge) {
    // The rectangle (10, 20)-(110, 70) starting half-way up its left side: the
    // first span belongs to the left edge, after the last.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendPoint(10, 45);
    for (gePoint2 p : {gePoint2{10, 20}, gePoint2{110, 20}, gePoint2{110, 70}, gePoint2{10, 70}, gePoint2{10, 45}})
        c->LineTo(p);
    // Five spans for four sides, since the start point splits the left side. The left edge is
    // therefore span 4, from (10, 70) to (10, 45), followed by span 0, down to (10, 20).
    ASSERT_EQ(c->Count(), 5);
    vdEnvelopeDistorter d(c.get(), 1, 2, 3, 4, 100);
    ASSERT_TRUE(d.HasEnvelope());
    const gePoint2 k[4] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
    // Stopping at the last span would end the left edge at y = 45, and the points at u = 0 would
    // miss the blend.
    ExpectMapsBilinearly(d, k);
}

TEST(EnvelopeDistorterTest, FlatAndEmptyBoxes) {
    // A box without height still counts as an envelope: the patch collapses to a line, and y is 5
    // whatever v is.
    vdEnvelopeDistorter flat(geBox2({0, 5}, {100, 5}), 10);
    ASSERT_TRUE(flat.HasEnvelope());
    const gePoint2 p = Map(flat, 0.3, 0.7);
    EXPECT_NEAR(p.x, 30, 1e-9);
    EXPECT_NEAR(p.y, 5, 1e-9);

    vdEnvelopeDistorter tiny(geBox2({0, 0}, {1e-9, 1e-9}), 10);
    EXPECT_FALSE(tiny.HasEnvelope());
    vdEnvelopeDistorter invalid(geBox2{}, 10);
    EXPECT_FALSE(invalid.HasEnvelope());
    // Without an envelope the mapper gives an invalid point, not the unmapped input.
    EXPECT_TRUE(Map(invalid, 0.5, 0.5).IsInvalid());
}

// ---- setting the envelope -------------------------------------------------------------------

TEST(EnvelopeDistorterTest, RefusesCornersThatDoNotGiveFourEdges) {
    auto square = MakeRing({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case { int c[4]; };
    // In turn: corners out of order, a repeated corner, an index past the last span (four spans
    // end at 3), a negative index, and a last edge with no spans.
    for (const Case& k : {Case{{0, 2, 1, 3}}, Case{{0, 1, 1, 3}}, Case{{0, 1, 2, 4}}, Case{{-1, 1, 2, 3}},
                          Case{{0, 1, 2, 2}}}) {
        SCOPED_TRACE(::testing::Message() << k.c[0] << k.c[1] << k.c[2] << k.c[3]);
        vdEnvelopeDistorter d(square.get(), k.c[0], k.c[1], k.c[2], k.c[3], 10);
        EXPECT_FALSE(d.HasEnvelope());
        for (int e = 0; e < 4; ++e) EXPECT_EQ(d.Edge(e), nullptr);
    }
    vdEnvelopeDistorter d(square.get(), 0, 1, 2, 3, 10);
    ASSERT_TRUE(d.HasEnvelope());
    // A failed call does not keep the earlier envelope, so a caller cannot fall back on it.
    EXPECT_FALSE(d.SetEnvelope(nullptr, 0, 1, 2, 3));
    EXPECT_FALSE(d.HasEnvelope());
}

TEST(EnvelopeDistorterTest, ResolutionOutsideRangeBecomesHundred) {
    auto square = MakeRing({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case { int given, taken; };
    // The accepted range is 1 to 100 inclusive. Values outside are replaced by 100, not clamped to
    // the nearer end: -3 gives 100, not 1.
    for (const Case& k : {Case{0, 100}, Case{250, 100}, Case{-3, 100}, Case{1, 1}, Case{7, 7}, Case{100, 100}}) {
        vdEnvelopeDistorter d(square.get(), 0, 1, 2, 3, k.given);
        EXPECT_EQ(d.Resolution(), k.taken) << k.given;
        ASSERT_TRUE(d.HasEnvelope());
        EXPECT_EQ(d.Edge(0)->Count(), 1);  // one straight span per side
    }
    // The extra point (5, 0) makes the bottom edge two spans, and such an edge is resampled into
    // as many spans as the resolution. A single straight span stays one, so the square above could
    // not show this.
    auto path = MakeRing({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    vdEnvelopeDistorter d(path.get(), 0, 2, 3, 4, 250);
    ASSERT_TRUE(d.HasEnvelope());
    EXPECT_EQ(d.Edge(0)->Count(), 100);
}

TEST(EnvelopeDistorterTest, SetOwnEnvelopeCopyCloneAndTransform) {
    auto square = MakeRing({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    vdEnvelopeDistorter d(square.get(), 0, 1, 2, 3, 20);
    int c[4] = {};
    // The returned contour belongs to the distorter and is not the one passed in. The four ints
    // receive the corner indexes.
    const vdContour* own = d.GetEnvelope(c[0], c[1], c[2], c[3]);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, square.get());
    EXPECT_EQ((std::vector<int>(c, c + 4)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(d.SetEnvelope(own, 0, 1, 2, 3));  // its own envelope, copied before it goes
    EXPECT_TRUE(d.HasEnvelope());

    vdEnvelopeDistorter other;
    // Copies the envelope but not the resolution: the target keeps its default of 100 although the
    // source has 20.
    EXPECT_TRUE(other.CopyEnvelopeFrom(d));
    EXPECT_EQ(other.Resolution(), 100);
    EXPECT_EQ(Map(other, 1, 1), (gePoint2{10, 10}));

    // Unlike CopyEnvelopeFrom, Clone carries the resolution over. An unset distorter has no clone
    // and gives null.
    auto copy = d.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Resolution(), 20);
    EXPECT_FALSE(copy->IsDifferentFrom(&d));
    EXPECT_EQ(vdEnvelopeDistorter().Clone(), nullptr);

    // Scaling by 2 and 3 about the origin turns the 10 x 10 square into 20 x 30, so the middle
    // moves to (10, 15) and corner 2 to (20, 30).
    ASSERT_TRUE(d.Transform(ScalingMatrix2D(gePoint2{0, 0}, geVector2{2, 3})));
    const gePoint2 p = Map(d, 0.5, 0.5);
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 15, 1e-9);
    EXPECT_EQ(d.CornerPoint(2), (gePoint2{20, 30}));
    // The clone kept the old shape, so it shares no envelope with the original.
    EXPECT_TRUE(d.IsDifferentFrom(copy.get()));

    EXPECT_FALSE(d.Transform(geMatrix3{}));  // unset matrix
    EXPECT_FALSE(d.HasEnvelope());
    // The failed transform above dropped the envelope, so even the identity now has nothing to
    // work on and returns false.
    EXPECT_FALSE(d.Transform(IdentityMatrix2D()));
}

TEST(EnvelopeDistorterTest, IsDifferentFrom) {
    auto square = MakeRing({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto nudged = MakeRing({{0, 0}, {10, 0}, {10, 10 + 1e-6}, {0, 10}});
    auto fine = MakeRing({{0, 0}, {10, 0}, {10, 10 + 1e-12}, {0, 10}});
    // The same outline as the square with one more point on the bottom, so that span count and
    // corner indexes can differ while the shape does not.
    auto five = MakeRing({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    const vdEnvelopeDistorter a(square.get(), 0, 1, 2, 3, 20);
    const vdEnvelopeDistorter same(square.get(), 0, 1, 2, 3, 20);
    const vdEnvelopeDistorter moved(nudged.get(), 0, 1, 2, 3, 20);
    const vdEnvelopeDistorter barely(fine.get(), 0, 1, 2, 3, 20);
    const vdEnvelopeDistorter moreSpans(five.get(), 0, 2, 3, 4, 20);
    // Differs from moreSpans in the resolution alone, which isolates that part of the comparison.
    const vdEnvelopeDistorter coarser(five.get(), 0, 2, 3, 4, 10);
    const vdEnvelopeDistorter otherCorners(five.get(), 1, 2, 3, 4, 20);
    const vdEnvelopeDistorter unset;

    struct Case { const char* what; const vdEnvelopeDistorter* x; const vdEnvelopeDistorter* y; bool different; };
    // A change of 1e-12 already counts as different, so the comparison is far stricter than the
    // 1e-9 used for mapped points. Null and unset arguments must give an answer too, with the
    // unset one on either side.
    for (const Case& k : {Case{"same", &a, &same, false}, Case{"itself", &a, &a, false},
                          Case{"step changed by 1e-12", &a, &barely, true}, Case{"corner moved 1e-6", &a, &moved, true},
                          Case{"null", &a, nullptr, true}, Case{"unset", &a, &unset, true},
                          Case{"unset other way", &unset, &a, true}, Case{"span count", &a, &moreSpans, true},
                          Case{"resolution", &moreSpans, &coarser, true},
                          Case{"corner index", &moreSpans, &otherCorners, true}}) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.x->IsDifferentFrom(k.y), k.different);
    }
}

TEST(EnvelopeDistorterTest, IsAnObjectMapper) {
    vdEnvelopeDistorter d(geBox2({0, 0}, {2, 2}), 10);
    vdMapper& m = d;
    EXPECT_TRUE(m.IsObjectMapper());
    // The object behind the mapper is the distorter itself, compared by address, not a copy.
    EXPECT_EQ(m.GetMapperObject(), static_cast<arObject*>(&d));
    EXPECT_EQ(Map(m, 0.5, 0.5), (gePoint2{1, 1}));
}

// ---- archive ---------------------------------------------------------------------------------

namespace {

// A distorter of version `version` over the square (0, 0)-(10, 10) made of four
// lines, as the framework writes it: the contour (version 3, tolerance 0.5) with
// its spans, then the corners and the resolution.
ByteWriter SquareArchive(std::int32_t version, const int (&corners)[4], std::int32_t resolution) {
    ByteWriter w;
    w.i32(version);
    w.newClass("vdContour");  // class 1, the contour object 2
    // The closing 4 is the number of spans and must match the loop below.
    w.i32(3).i32(-1).f64(0.5).u8(0).f64(0.0).u8(0).i32(4);
    const double pts[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        if (i == 0) w.newClass("vdLineSpan");  // class 3
        else w.u16(0x8003);
        // Each line stores both its ends, so neighbouring lines repeat a point. The fifth entry of
        // pts equals the first and closes the ring.
        w.i32(2).i32(1).pt(pts[i][0], pts[i][1], 0).pt(pts[i + 1][0], pts[i + 1][1], 0);
        w.i32(1);
    }
    w.raw(utUuid{}.bytes, 16).i32(-1);
    for (int c : corners) w.i32(c);
    w.i32(resolution);
    return w;
}

}  // namespace

TEST(EnvelopeArchiveTest, ReadsVersionOneAndWritesItBack) {
    const ByteWriter golden = SquareArchive(1, {0, 1, 2, 3}, 20);
    vdEnvelopeDistorter d;
    {
        arArchive ar(std::span<const std::uint8_t>(golden.b));
        d.Serialize(ar);
        // Nothing left over shows that the reader consumed exactly the fields the writer helper
        // laid down.
        EXPECT_EQ(ar.Remaining(), 0u);
    }
    ASSERT_TRUE(d.HasEnvelope());
    EXPECT_EQ(d.Resolution(), 20);
    EXPECT_EQ(d.CornerPoint(2), (gePoint2{10, 10}));
    const gePoint2 p = Map(d, 0.25, 0.5);
    EXPECT_NEAR(p.x, 2.5, 1e-9);
    EXPECT_NEAR(p.y, 5, 1e-9);

    Bytes out;
    {
        // The same Serialize reads or writes depending on how the archive was built: over a
        // growing byte vector it writes, over a const span it reads.
        arArchive ar(out);
        d.Serialize(ar);
    }
    EXPECT_EQ(out, golden.b);

    // As an object of its own, through the class registry.
    Bytes wrapped;
    {
        arArchive ar(wrapped);
        ar.WriteObject(&d);
    }
    arArchive in{std::span<const std::uint8_t>(wrapped)};
    std::unique_ptr<vdEnvelopeDistorter> back = in.ReadObjectAs<vdEnvelopeDistorter>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->IsDifferentFrom(&d));
}

TEST(EnvelopeArchiveTest, RefusesNewerVersionsAndUnbuildableEdges) {
    {
        // Only the version number differs from the archive that reads well, so nothing else can
        // cause the refusal.
        const ByteWriter v2 = SquareArchive(2, {0, 1, 2, 3}, 20);
        vdEnvelopeDistorter d;
        arArchive ar(std::span<const std::uint8_t>(v2.b));
        try {
            d.Serialize(ar);
            FAIL() << "version 2 was read";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), "vdEnvelopeDistorter::Serialize - wrong version");
        }
    }
    // INT_MIN as a later corner: its index less one overflowed before the edges
    // were refused (the sanitizer build stops there).
    for (const ByteWriter& bad : {SquareArchive(1, {0, 2, 1, 3}, 20), SquareArchive(1, {0, 1, 2, 9}, 20),
                                  SquareArchive(1, {-5, 1, 2, 3}, 20), SquareArchive(1, {0, INT_MIN, 2, 3}, 20),
                                  SquareArchive(1, {0, 1, 2, INT_MIN}, 20)}) {
        // Starts with a valid box envelope, so that the last check proves the failed read removed
        // it.
        vdEnvelopeDistorter d(geBox2({0, 0}, {1, 1}), 10);
        arArchive ar(std::span<const std::uint8_t>(bad.b));
        try {
            d.Serialize(ar);
            FAIL() << "bad corners were read";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), "vdEnvelopeDistorter::Serialize - failed to create edge curves");
        }
        EXPECT_FALSE(d.HasEnvelope());
    }
}

TEST(EnvelopeArchiveTest, UnsetDistorterAndUntrustedFields) {
    // An unset distorter goes out with a null object and comes back unset.
    ByteWriter unset;
    // Version 1, a null object reference in two bytes, then the default corners 0 to 3 and the
    // default resolution 100.
    unset.i32(1).u16(0).i32(0).i32(1).i32(2).i32(3).i32(100);
    {
        Bytes out;
        vdEnvelopeDistorter none;
        arArchive ar(out);
        none.Serialize(ar);
        EXPECT_EQ(out, unset.b);
    }
    {
        vdEnvelopeDistorter d;
        arArchive ar(std::span<const std::uint8_t>(unset.b));
        d.Serialize(ar);
        EXPECT_FALSE(d.HasEnvelope());
    }
    // A resolution out of range is taken as 100.
    {
        const ByteWriter w = SquareArchive(1, {0, 1, 2, 3}, 0x7FFFFFFF);
        vdEnvelopeDistorter d;
        arArchive ar(std::span<const std::uint8_t>(w.b));
        d.Serialize(ar);
        EXPECT_EQ(d.Resolution(), 100);
        EXPECT_TRUE(d.HasEnvelope());
    }
    // Cut anywhere, the archive fails cleanly.
    const ByteWriter whole = SquareArchive(1, {0, 1, 2, 3}, 20);
    // Cuts at every seventh length from 0, so the empty archive is tried too. The full length is
    // excluded, as it would read without an exception.
    for (std::size_t n = 0; n < whole.b.size(); n += 7) {
        const std::vector<std::uint8_t> cut(whole.b.begin(), whole.b.begin() + static_cast<std::ptrdiff_t>(n));
        vdEnvelopeDistorter d;
        arArchive ar{std::span<const std::uint8_t>(cut)};
        EXPECT_THROW(d.Serialize(ar), arException) << n;
    }
}

// The fuzz target's seeds must stay what they are meant to be: distorters our
// writer saved, which read back whole (a seed the reader refuses starts the
// fuzzer from nothing).
TEST(vdEnvelopeDistorterTest, FuzzSeedsReadBack) {
    const std::filesystem::path seeds =
        std::filesystem::path(TP_TEST_DATA_DIR).parent_path().parent_path() / "fuzz/corpus/vdEnvelopeDistorterFuzz";
    int withEnvelope = 0, count = 0;
    // A missing folder makes the iterator throw, which fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        vdEnvelopeDistorter d;
        arArchive ar{std::span<const std::uint8_t>(bytes)};
        // Damaged inputs that once went wrong are kept as seeds too: refused cleanly.
        if (entry.path().filename().string().starts_with("damaged-")) {
            EXPECT_THROW(d.Serialize(ar), arException);
            EXPECT_FALSE(d.HasEnvelope());
        } else {
            EXPECT_NO_THROW(d.Serialize(ar));
        }
        if (d.HasEnvelope()) ++withEnvelope;
        ++count;
    }
    // The fixed totals also catch an empty folder, where the loop would check nothing. Adding or
    // removing a seed means updating them: a damaged one counts only here, one with an envelope in
    // both.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(withEnvelope, 3);
}

}  // namespace unity_vdEnvelopeTest
