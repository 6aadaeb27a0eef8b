// Clipping segments to boxes, axis by axis.
#include <gtest/gtest.h>

#include <random>

#include "geBox.h"
#include "geFunctions.h"
#include "geTestPrinters.h"

namespace unity_geClipTest {

namespace {

TEST(geClipTest, SlabCodes) {
    struct Case {
        double p, d, lo, hi, tIn0, tOut0;
        int code;
        double tIn, tOut;
    };
    const Case cases[] = {
        // parallel: inside (bounds inclusive) or out
        {0.5, 0.0, 0, 1, 0, 1, 0, 0, 1},
        {1.0, 1e-15, 0, 1, 0, 1, 0, 0, 1},
        {2.0, 1e-15, 0, 1, 0, 1, 1, 0, 1},
        // crosses the whole slab, either direction
        {-1, 3, 0, 1, 0, 1, 2, 1.0 / 3, 2.0 / 3},
        {2, -3, 0, 1, 0, 1, 2, 1.0 / 3, 2.0 / 3},
        // one end inside: only one bound moves
        {0.5, 1, 0, 1, 0, 1, 2, 0, 0.5},
        // the slab holds the whole range, ends on the bounds included
        {0.2, 0.5, 0, 1, 0, 1, 0, 0, 1},
        {0, 1, 0, 1, 0, 1, 0, 0, 1},
        // misses the slab within the range
        {2, 1, 0, 1, 0, 1, 1, 0, 1},
        {-1, 3, 0, 1, 0.8, 1, 1, 0.8, 1},
        {-1, 3, 0, 1, 0, 0.2, 1, 0, 0.2},
        // an earlier axis already narrowed the range further than this one
        {-1, 3, 0, 1, 0.5, 1, 2, 0.5, 2.0 / 3},
        // reaches the slab exactly at the end: narrowed to a single parameter
        {-1, 1, 0, 1, 0, 1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        double tIn = c.tIn0, tOut = c.tOut0;
        EXPECT_EQ(ClipLineToSlab(c.p, c.d, c.lo, c.hi, tIn, tOut), c.code) << "p " << c.p << " d " << c.d;
        EXPECT_DOUBLE_EQ(tIn, c.tIn) << "p " << c.p << " d " << c.d;
        EXPECT_DOUBLE_EQ(tOut, c.tOut) << "p " << c.p << " d " << c.d;
    }
}

TEST(geClipTest, ClipSegmentToBox2) {
    const geBox2 box(gePoint2(0, 0), gePoint2(10, 10));
    const gePoint2 untouched(-99, -99);
    struct Case {
        const char* what;
        gePoint2 p1, p2;
        int result;
        gePoint2 in, out;
    };
    const Case cases[] = {
        {"wholly inside", {2, 2}, {8, 8}, 0, untouched, untouched},
        {"inside, ending on an edge", {5, 5}, {10, 5}, 0, untouched, untouched},
        {"along an edge, inside", {0, 0}, {10, 0}, 0, untouched, untouched},
        {"crossing one edge", {5, 5}, {15, 5}, 1, {5, 5}, {10, 5}},
        {"entering through one edge", {5, -5}, {5, 5}, 1, {5, 0}, {5, 5}},
        {"crossing two edges", {-5, 5}, {15, 5}, 1, {0, 5}, {10, 5}},
        {"reversed", {15, 5}, {-5, 5}, 1, {10, 5}, {0, 5}},
        {"corner to corner", {-1, -1}, {11, 11}, 1, {0, 0}, {10, 10}},
        {"along an edge, beyond it", {-5, 0}, {15, 0}, 1, {0, 0}, {10, 0}},
        {"parallel outside", {12, 0}, {12, 10}, 0, untouched, untouched},
        {"missing a corner", {-5, 6}, {6, 20}, 0, untouched, untouched},
        {"stopping short", {-5, 5}, {-1, 5}, 0, untouched, untouched},
        {"ends within 1e-10", {10 - 4e-11, 5}, {10 + 4e-11, 5}, 0, untouched, untouched},
    };
    for (const Case& c : cases) {
        gePoint2 in = untouched, out = untouched;
        EXPECT_EQ(box.ClipSegment(c.p1, c.p2, in, out), c.result) << c.what;
        EXPECT_EQ(in, c.in) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }

    // The line clip itself has no coincidence test: a short piece across an
    // edge is clipped.
    gePoint2 in, out;
    EXPECT_EQ(box.ClipLine(gePoint2(10 - 4e-11, 5), geVector2(8e-11, 0), in, out), 1);
    EXPECT_EQ(out.x, 10.0);

    // The outputs may be the inputs themselves.
    gePoint2 p1(-5, 5), p2(15, 5);
    EXPECT_EQ(box.ClipSegment(p1, p2, p1, p2), 1);
    EXPECT_EQ(p1, gePoint2(0, 5));
    EXPECT_EQ(p2, gePoint2(10, 5));
}

// Checks the clip against what it must mean geometrically, over many random
// segments: a success gives a piece of the segment that lies in the box and
// ends on its boundary (or at an inside end); a failure means the segment
// either lies in the box or never enters it.
TEST(geClipTest, RandomSegmentsAgreeWithTheBox) {
    const geBox2 box(gePoint2(0, 0), gePoint2(10, 6));
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> coord(-15.0, 25.0);
    const double eps = 1e-9;
    auto onBoundary = [&](const gePoint2& q) {
        return box.IsInsideOrOn(q, eps) && !box.IsInside(q, -eps);
    };
    int hits = 0;
    for (int n = 0; n < 3000; ++n) {
        const gePoint2 p1(coord(rng), coord(rng)), p2(coord(rng), coord(rng));
        gePoint2 in, out;
        const int r = box.ClipSegment(p1, p2, in, out);
        if (r == 1) {
            ++hits;
            const double tIn = ClosestParameterOnLine(in, p1, p2), tOut = ClosestParameterOnLine(out, p1, p2);
            EXPECT_LE(tIn, tOut);
            EXPECT_LT(DistBetweenPointsSq(in, ParameterPoint(p1, p2, tIn)), eps);
            EXPECT_LT(DistBetweenPointsSq(out, ParameterPoint(p1, p2, tOut)), eps);
            const bool inAtEnd = DistBetweenPointsSq(in, p1) < eps, outAtEnd = DistBetweenPointsSq(out, p2) < eps;
            EXPECT_TRUE(inAtEnd ? box.IsInsideOrOn(p1, 0) : onBoundary(in));
            EXPECT_TRUE(outAtEnd ? box.IsInsideOrOn(p2, 0) : onBoundary(out));
            EXPECT_FALSE(box.IsInsideOrOn(p1, 0) && box.IsInsideOrOn(p2, 0));
        } else {
            ASSERT_EQ(r, 0);
            if (box.IsInsideOrOn(p1, 0) && box.IsInsideOrOn(p2, 0)) continue;
            for (int k = 0; k <= 1000; ++k)
                ASSERT_FALSE(box.IsInside(ParameterPoint(p1, p2, k / 1000.0), -eps))
                    << "missed a segment through the box: " << p1.x << "," << p1.y << " " << p2.x << "," << p2.y;
        }
    }
    EXPECT_GT(hits, 300);  // the sample really exercised the clip
}

TEST(geClipTest, ClipLineToBox3) {
    const geBox3 box(gePoint3(0, 0, 0), gePoint3(2, 2, 2));
    gePoint3 in(-9, -9, -9), out(-9, -9, -9);

    // Down through the top face and out of the bottom.
    EXPECT_EQ(box.Intersects(gePoint3(1, 1, 5), geVector3(0, 0, -10), in, out), 1);
    EXPECT_EQ(in, gePoint3(1, 1, 2));
    EXPECT_EQ(out, gePoint3(1, 1, 0));

    // Diagonally through, z narrowing last.
    EXPECT_EQ(box.ClipLine(gePoint3(-1, -1, -2), geVector3(4, 4, 8), in, out), 1);
    EXPECT_EQ(in, gePoint3(0, 0, 0));
    EXPECT_EQ(out, gePoint3(1, 1, 2));

    // Wholly inside, or passing above: no clip, outputs untouched.
    in = out = gePoint3(-9, -9, -9);
    EXPECT_EQ(box.ClipLine(gePoint3(0.5, 0.5, 0.5), geVector3(1, 1, 1), in, out), 0);
    EXPECT_EQ(box.ClipLine(gePoint3(-1, 1, 3), geVector3(4, 0, 0), in, out), 0);
    EXPECT_EQ(in, gePoint3(-9, -9, -9));
    EXPECT_EQ(out, gePoint3(-9, -9, -9));
}

}  // namespace

}  // namespace unity_geClipTest
