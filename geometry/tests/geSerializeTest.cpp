/*
 * Stores points, a box and a matrix through an archive into a byte vector, compares the bytes with
 * a hand-built list of doubles, then loads them back in the same order. The format carries no
 * tags, so the reading order must match the writing order. A second test feeds hand-made bytes to
 * the box reader alone.
 */
#include "geSerialize.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "arArchive.h"
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"

namespace unity_geSerializeTest {

namespace {
using Bytes = std::vector<std::uint8_t>;

// Copies the doubles as they lie in memory, eight bytes each in the machine's byte order, with no
// count in front.
Bytes Doubles(std::initializer_list<double> v) {
    Bytes b(v.size() * 8);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}
}  // namespace

TEST(GeSerializeTest, FixedLayouts) {
    gePoint2 p2{1, 2};
    gePoint3 p3{3, 4, DBL_MAX};
    geBox2 box(gePoint2{5, 6}, gePoint2{-1, 9});
    geMatrix3 m3 = RotationMatrix2D(gePoint2{1, 1}, 30);
    Bytes out;
    {
        arArchive ar(out);
        SerializePoint2(p2, ar);
        SerializePoint3(p3, ar);
        SerializeBox2(box, ar);
        SerializeMatrix3(m3, ar);
    }
    // The box was built from (5, 6) and (-1, 9), but is stored as its minimum corner (-1, 6), then
    // its maximum (5, 9).
    Bytes expected = Doubles({1, 2, 3, 4, DBL_MAX, -1, 6, 5, 9});
    const Bytes m = Doubles({m3[0].x, m3[0].y, m3[0].z, m3[1].x, m3[1].y, m3[1].z, m3[2].x, m3[2].y, m3[2].z});
    expected.insert(expected.end(), m.begin(), m.end());
    EXPECT_EQ(out, expected);

    arArchive in{std::span<const std::uint8_t>(out)};
    gePoint2 q2;
    // Starts at zero, so the DBL_MAX in z can only come from the bytes.
    gePoint3 q3{0, 0, 0};
    geBox2 qb;
    geMatrix3 q3m;
    SerializePoint2(q2, in);
    SerializePoint3(q3, in);
    SerializeBox2(qb, in);
    SerializeMatrix3(q3m, in);
    EXPECT_EQ(q2, p2);
    EXPECT_EQ(q3, p3);  // the invalid value comes back bit for bit
    EXPECT_EQ(qb, box);
    EXPECT_EQ(q3m, m3);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(GeSerializeTest, BoxCornersHoldingTheLargestDoubleAreSkipped) {
    struct Case { Bytes bytes; bool invalid; double minX, maxX; };
    const Case cases[] = {
        {Doubles({DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX}), true, 0, 0},   // stored empty, loads empty
        {Doubles({DBL_MAX, 1, 3, 4}), false, 3, 3},                    // one invalid corner
        {Doubles({2, 1, 3, DBL_MAX}), false, 2, 2},
    };
    for (const Case& c : cases) {
        // Starts non-empty, so extents left over from before the load would show up as -5 or 5.
        geBox2 b(gePoint2{-5, -5}, gePoint2{5, 5});
        arArchive in{std::span<const std::uint8_t>(c.bytes)};
        SerializeBox2(b, in);
        EXPECT_EQ(b.IsInvalid(), c.invalid);
        if (!c.invalid) {
            EXPECT_EQ(b.MinX, c.minX);
            EXPECT_EQ(b.MaxX, c.maxX);
            EXPECT_EQ(b.XLength(), 0.0);
        }
    }
}

}  // namespace unity_geSerializeTest
