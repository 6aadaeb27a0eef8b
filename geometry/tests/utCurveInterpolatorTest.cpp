// The curve interpolator: table sizes and the drawing rule, the shape of an arc
// profile, Evaluate against numpy.interp (inside and outside the range), and
// the archive form with its refusals.
#include "utCurveInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "arArchive.h"
#include "tpTestSupport.h"
#include "vdBulgePolyline.h"

namespace unity_utCurveInterpolatorTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<vdBulgePolyline> Line(std::vector<gePoint2> pts) { return BulgePolylineFromPoints(pts); }

// A ball-nose profile of radius 3: a quarter circle from the tip (0, 0) to
// (3, 3) about (0, 3), then straight up the shank to (3, 8).
std::unique_ptr<vdBulgePolyline> BallNose() {
    auto p = BulgePolylineFromPoints({{0, 0}, {3, 3}, {3, 8}});
    p->SetArc(0, std::tan(M_PI / 8));  // 90 degrees, counter-clockwise
    return p;
}

Bytes Store(utCurveInterpolator& c) {
    Bytes out;
    arArchive ar(out);
    c.Serialize(ar);
    return out;
}

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutF(Bytes& b, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}

}  // namespace

TEST(CurveInterpolatorTest, SampleCountsAndTheDrawingRule) {
    auto line = Line({{0, 0}, {10, 5}});
    utCurveInterpolator fine(line.get(), 0, 0.05, false);
    EXPECT_EQ(fine.Count(), 800);
    EXPECT_FLOAT_EQ(fine.Extent(), 10.0f);
    EXPECT_FLOAT_EQ(fine.Step(), 10.0f / 800);
    // One segment from sample 0 to the last sample (10 / step rounds past the
    // end and is held to it), rising evenly.
    for (int k : {0, 1, 400, 798, 799}) EXPECT_NEAR(fine.Table()[k], 5.0 * k / 799, 1e-5) << k;
    for (int k = 800; k < 803; ++k) EXPECT_EQ(fine.Table()[k], fine.Table()[799]);
    EXPECT_EQ(fine.Evaluate(10.0f), fine.Table()[799]);  // reads sample count and the first extra entry

    utCurveInterpolator coarse(line.get(), 0, 1.0, false);
    EXPECT_EQ(coarse.Count(), 100);  // 40 by the resolution, 100 at least

    float lo, hi;
    fine.GetRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 5.0f);
}

TEST(CurveInterpolatorTest, DegenerateProfiles) {
    // A vertical line sampled along x: one sample of its top (bottom with the
    // lower envelope).
    auto vertical = Line({{0, 0}, {0, 5}});
    utCurveInterpolator top(vertical.get(), 0, 0.1, false), bottom(vertical.get(), 0, 0.1, true);
    ASSERT_EQ(top.Count(), 1);
    EXPECT_EQ(top.Evaluate(0.0f), 5.0f);
    EXPECT_EQ(top.Evaluate(3.0f), 5.0f);
    EXPECT_FLOAT_EQ(top.Extent(), 1e-6f);
    ASSERT_EQ(bottom.Count(), 1);
    EXPECT_EQ(bottom.Evaluate(0.0f), 0.0f);

    // Along y, the profile must start at y = 0.
    auto raised = Line({{0, 0.001}, {2, 4}});
    EXPECT_TRUE(utCurveInterpolator(raised.get(), 1, 0.1, false).IsEmpty());
    // Flat along y, a point on the axis, no profile, no resolution.
    EXPECT_TRUE(utCurveInterpolator(Line({{0, 0}, {5, 0}}).get(), 1, 0.1, false).IsEmpty());
    EXPECT_TRUE(utCurveInterpolator(Line({{0, 2}, {0, 2}}).get(), 0, 0.1, false).IsEmpty());
    EXPECT_TRUE(utCurveInterpolator(nullptr, 0, 0.1, false).IsEmpty());
    EXPECT_TRUE(utCurveInterpolator(vertical.get(), 0, 0.0, false).IsEmpty());
    EXPECT_TRUE(utCurveInterpolator(vertical.get(), 0, std::nan(""), false).IsEmpty());
    // More samples than a table may hold: empty, as when memory runs out.
    EXPECT_TRUE(utCurveInterpolator(Line({{0, 0}, {1e6, 1}}).get(), 0, 1e-3, false).IsEmpty());

    utCurveInterpolator empty;
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    float lo = 1, hi = 1;
    empty.GetRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
}

TEST(CurveInterpolatorTest, EnvelopesWhereTheProfileDoublesBack) {
    // Up to (6, 6), straight down to (6, 1), then on to (10, 1): the samples
    // around x = 6 are met twice.
    auto p = Line({{0, 0}, {6, 6}, {6, 1}, {10, 1}});
    utCurveInterpolator upper(p.get(), 0, 0.1, false), lower(p.get(), 0, 0.1, true);
    const int at6 = static_cast<int>(6.0f / upper.Step() + 0.5f);
    EXPECT_NEAR(upper.Table()[at6], 6.0f, 1e-4);
    EXPECT_NEAR(lower.Table()[at6], 1.0f, 1e-4);
    EXPECT_NEAR(upper.Evaluate(9.0f), 1.0f, 1e-5);
    EXPECT_NEAR(upper.Evaluate(3.0f), 3.0f, 0.01);
}

TEST(CurveInterpolatorTest, ArcProfileFollowsTheCircle) {
    auto p = BallNose();
    const double res = 0.01;
    utCurveInterpolator height(p.get(), 0, res, false);
    ASSERT_FALSE(height.IsEmpty());
    EXPECT_NEAR(height.Extent(), 3.0f, 1e-6);
    // Away from the wall the table is the circle within the flattening tolerance
    // and one sample of slope.
    for (double x = 0; x < 2.5; x += 0.037) {
        const double y = 3.0 - std::sqrt(9.0 - x * x);
        const double slope = x / std::sqrt(9.0 - x * x);
        EXPECT_NEAR(height.Evaluate(static_cast<float>(x)), y, res + slope * height.Step()) << x;
    }
    EXPECT_NEAR(height.Evaluate(3.0f), 8.0f, 1e-5);  // the shank is the top at the wall

    // Along y: the radius as a function of the height.
    utCurveInterpolator radius(p.get(), 1, res, false);
    ASSERT_FALSE(radius.IsEmpty());
    EXPECT_NEAR(radius.Extent(), 8.0f, 1e-5);
    EXPECT_NEAR(radius.Evaluate(1.5f), std::sqrt(9.0 - 1.5 * 1.5), 0.02);
    EXPECT_NEAR(radius.Evaluate(6.0f), 3.0f, 1e-5);
}

TEST(CurveInterpolatorTest, EvaluateMatchesNumpyInterp) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    auto p = BallNose();
    utCurveInterpolator c(p.get(), 0, 0.05, false);
    ASSERT_FALSE(c.IsEmpty());
    std::mt19937 rng(132);
    std::uniform_real_distribution<float> inside(0.0f, c.Extent());
    std::vector<float> xs;
    for (int i = 0; i < 300; ++i) xs.push_back(inside(rng));
    // Outside the range the value is held at the nearer end, as numpy does.
    for (float x : {-5.0f, -1e-3f, 0.0f, c.Extent(), c.Extent() + 1e-3f, 50.0f, 1e30f}) xs.push_back(x);

    std::ostringstream in;
    in.precision(9);
    in << c.Step() << "\n";
    for (int k = 0; k < c.Count(); ++k) in << c.Table()[k] << (k + 1 < c.Count() ? " " : "\n");
    for (std::size_t i = 0; i < xs.size(); ++i) in << xs[i] << (i + 1 < xs.size() ? " " : "\n");
    const auto r = tp::testing::RunPython(
        "import sys, numpy as np\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "step = np.float32(lines[0])\n"
        "fp = np.array(lines[1].split(), dtype=np.float32)\n"
        "xs = np.array(lines[2].split(), dtype=np.float32)\n"
        "xp = np.arange(len(fp), dtype=np.float64) * np.float64(step)\n"
        "for v in np.interp(xs.astype(np.float64), xp, fp.astype(np.float64)):\n"
        "    print(repr(float(v)))\n",
        in.str());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    for (float x : xs) {
        double expected = 0;
        out >> expected;
        EXPECT_NEAR(c.Evaluate(x), expected, 2e-5 * (1 + std::fabs(expected))) << "x = " << x;
    }
}

TEST(CurveInterpolatorTest, ScaleAndClone) {
    auto line = Line({{0, 0}, {10, 5}});
    utCurveInterpolator c(line.get(), 0, 0.05, false);
    auto copy = c.Clone();
    ASSERT_TRUE(copy);
    c.Scale(2.0f);
    EXPECT_FLOAT_EQ(c.Extent(), 20.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(20.0f), 10.0f);
    EXPECT_FLOAT_EQ(c.Table()[802], 10.0f);
    // The copy is its own.
    EXPECT_FLOAT_EQ(copy->Extent(), 10.0f);
    EXPECT_EQ(copy->Count(), 800);
    EXPECT_FLOAT_EQ(copy->Evaluate(10.0f), 5.0f);
    EXPECT_TRUE(utCurveInterpolator().Clone()->IsEmpty());
}

TEST(CurveInterpolatorTest, ArchiveRoundTripAndBytes) {
    auto line = Line({{0, 0}, {10, 5}});
    utCurveInterpolator c(line.get(), 0, 1.0, false);
    const Bytes bytes = Store(c);
    ASSERT_EQ(bytes.size(), 16u + 4u * 100);
    Bytes head;
    Put32(head, 1);
    PutF(head, c.Extent());
    PutF(head, c.Step());
    Put32(head, 100);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    Bytes wrapped;
    {
        arArchive ar(wrapped);
        ar.WriteObject(&c);
    }
    arArchive in{std::span<const std::uint8_t>(wrapped)};
    auto back = in.ReadObjectAs<utCurveInterpolator>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 100);
    for (int k = 0; k < 103; ++k) EXPECT_EQ(back->Table()[k], c.Table()[k]) << k;

    // An empty interpolator stores a count of 0 and reads back empty.
    utCurveInterpolator empty;
    Bytes e = Store(empty);
    EXPECT_EQ(e.size(), 16u);
    utCurveInterpolator again(line.get(), 0, 1.0, false);
    arArchive ein{std::span<const std::uint8_t>(e)};
    again.Serialize(ein);
    EXPECT_TRUE(again.IsEmpty());
}

TEST(CurveInterpolatorTest, RefusesBadArchives) {
    auto header = [](std::uint32_t version, float extent, float step, std::uint32_t count) {
        Bytes b;
        Put32(b, version);
        PutF(b, extent);
        PutF(b, step);
        Put32(b, count);
        return b;
    };
    auto read = [](const Bytes& b) {
        utCurveInterpolator c;
        arArchive ar{std::span<const std::uint8_t>(b)};
        c.Serialize(ar);
    };
    try {
        read(header(2, 1, 0.01f, 0));
        ADD_FAILURE() << "version 2 accepted";
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "utCurveInterpolator::Serialize - wrong version");
    }
    EXPECT_THROW(read(header(0, 1, 0.01f, 0)), arException);
    EXPECT_THROW(read(header(1, 1, 0.01f, 1000)), arException);      // samples missing
    EXPECT_THROW(read(header(1, 1, 0.01f, 0x7FFFFFFF)), arException);
    EXPECT_NO_THROW(read(header(1, 1, 0.01f, 0xFFFFFFFF)));          // negative: no table

    // A damaged step never leads Evaluate outside the table.
    for (float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f,
                       std::numeric_limits<float>::infinity()}) {
        Bytes b = header(1, 1, step, 3);
        PutF(b, 1.0f);
        PutF(b, 2.0f);
        PutF(b, 3.0f);
        utCurveInterpolator c;
        arArchive ar{std::span<const std::uint8_t>(b)};
        c.Serialize(ar);
        for (float x : {-1.0f, 0.0f, 0.5f, 1e9f}) {
            const float v = c.Evaluate(x);
            EXPECT_TRUE(v >= 1.0f && v <= 3.0f) << "step " << step << " x " << x << " gave " << v;
        }
    }
}

}  // namespace unity_utCurveInterpolatorTest
