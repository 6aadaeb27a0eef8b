#include "gpcClipRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geBox.h"
#include "geTestShapes.h"
#include "gpcHeap.h"
#include "tpClipPolygon.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_gpcClipRegionTest {

namespace {

using tp::testing::MakeRect;
using tp::testing::MakeRingGroup;

using Points = std::vector<gePoint2>;

// The area of a group read by the even-odd rule, for groups whose contours do not
// cross: every contour's area counts with the sign of its nesting depth.
double EvenOddArea(const vdContourGroup& g) {
    std::vector<const vdContour*> cs;
    for (auto pos = g.GetHeadPosition(); pos;) cs.push_back(vdContourGroup::GetNext(pos));
    double area = 0.0;
    for (const vdContour* c : cs) {
        int depth = 0;
        const gePoint2 probe = c->GetFirstSpan()->StartPoint2D();
        for (const vdContour* o : cs)
            if (o != c && o->Area() > c->Area() && o->IsPointInside(probe, 0.0)) ++depth;
        area += (depth % 2 ? -1.0 : 1.0) * c->Area();
    }
    return area;
}

// The contours as Python literals: [[(x, y), ...], ...].
std::string PythonRings(const vdContourGroup* g) {
    std::ostringstream s;
    s.precision(17);
    s << "[";
    if (g) {
        for (auto pos = g->GetHeadPosition(); pos;) {
            const vdContour* c = vdContourGroup::GetNext(pos);
            s << "[";
            for (auto sp = c->GetHeadPosition(); sp;) {
                const gePoint2 p = c->GetNext(sp)->StartPoint2D();
                s << "(" << p.x << "," << p.y << "),";
            }
            s << "],";
        }
    }
    s << "]";
    return s.str();
}

// A star-shaped ring about c: simple, with radii between lo and hi.
Points Star(std::mt19937& rng, gePoint2 c, double lo, double hi, int n) {
    std::uniform_real_distribution<double> radius(lo, hi);
    Points pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        const double r = radius(rng);
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return pts;
}

int SpanCount(const vdContourGroup& g) {
    int n = 0;
    for (auto pos = g.GetHeadPosition(); pos;) n += vdContourGroup::GetNext(pos)->Count();
    return n;
}

class gpcClipRegionTest : public ::testing::Test {
protected:
    gpcHeap heap{1000000, 0, 40, 1000};
};

}  // namespace

TEST_F(gpcClipRegionTest, BooleansOfTwoOverlappingSquares) {
    struct Case {
        int kind;
        int contours;
        int spans;
        double area;
    };
    const Case cases[] = {
        {0, 1, 8, 175.0},   // union: one outline
        {1, 1, 6, 75.0},    // difference: an L
        {2, 1, 4, 25.0},    // intersection: the overlap
        {3, 2, 12, 150.0},  // exclusive-or: the two L-shaped parts
    };
    auto a = MakeRingGroup({MakeRect(0, 0, 10, 10)});
    auto b = MakeRingGroup({MakeRect(5, 5, 15, 15)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<vdContourGroup> r = ClipContourGroups(a.get(), b.get(), c.kind, 0.001);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Count(), c.contours);
        EXPECT_EQ(SpanCount(*r), c.spans);
        EXPECT_NEAR(EvenOddArea(*r), c.area, 1e-9);
        for (auto pos = r->GetHeadPosition(); pos;) {
            const vdContour* k = vdContourGroup::GetNext(pos);
            EXPECT_TRUE(k->IsClosed());
            EXPECT_EQ(k->Id(), -1);
            EXPECT_EQ(k->Tolerance(), 0.001);
            for (auto sp = k->GetHeadPosition(); sp;) {
                const vdSpan* s = k->GetNext(sp);
                EXPECT_TRUE(s->IsType(vdSpanType::NormalLine));
                EXPECT_EQ(s->StartPoint3D().z, 0.0);
            }
        }
    }
    EXPECT_EQ(ClipContourGroups(a.get(), b.get(), 4, 0.001), nullptr);
    EXPECT_EQ(ClipContourGroups(a.get(), b.get(), -1, 0.001), nullptr);
    EXPECT_EQ(ClipContourGroups(a.get(), b.get(), 0, 0.0), nullptr);
    vdContourGroup empty(true);
    EXPECT_EQ(ClipContourGroups(a.get(), &empty, 0, 0.001), nullptr);
    // Disjoint squares have no overlap.
    auto far = MakeRingGroup({MakeRect(50, 50, 60, 60)});
    EXPECT_EQ(ClipContourGroups(a.get(), far.get(), 2, 0.001), nullptr);
}

TEST_F(gpcClipRegionTest, OpenContoursAndArcsAreHandledAsTheRegionDescribes) {
    // An open contour takes no part; a circle goes in polygonised at the tolerance.
    auto a = MakeRingGroup({MakeRect(0, 0, 10, 10)});
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine(gePoint2{-5, 5}, gePoint2{20, 5});
    a->AddTail(std::move(open));
    auto circle = std::make_unique<vdContour>(0.001);
    circle->AppendArc(gePoint2{15, 5}, gePoint2{25, 5}, 1.0);
    circle->AppendArc(gePoint2{25, 5}, gePoint2{15, 5}, 1.0);
    auto b = std::make_unique<vdContourGroup>(true);
    b->AddTail(std::move(circle));
    std::unique_ptr<vdContourGroup> r = ClipContourGroups(a.get(), b.get(), 0, 0.001);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Count(), 2);
    EXPECT_NEAR(EvenOddArea(*r), 100.0 + 25.0 * std::numbers::pi, 0.05);

    // A group of open contours alone makes a polygon with no contours.
    vdContourGroup opens(true);
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine(gePoint2{0, 0}, gePoint2{1, 1});
    opens.AddTail(std::move(line));
    gpcPolygonPtr p = ContourGroupToGpc(&opens, 0.001);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->numContours, 0);
    EXPECT_EQ(GpcToContourGroup(p.get(), 0.001), nullptr);
    gpcClipRegion region(&opens, 0.001);
    EXPECT_FALSE(region.HasPolygon());
}

TEST_F(gpcClipRegionTest, AllFourKindsAgreeWithShapelyOnRandomPolygonsWithHoles) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> place(-30.0, 30.0);
    std::ostringstream program;
    program << "from functools import reduce\n"
               "from shapely.geometry import Polygon\n"
               "def region(rings):\n"
               "    ps = [Polygon(r).buffer(0) for r in rings if len(r) >= 3]\n"
               "    return reduce(lambda a, b: a.symmetric_difference(b), ps, Polygon())\n"
               "ops = [lambda a, b: a.union(b), lambda a, b: a.difference(b),\n"
               "       lambda a, b: a.intersection(b), lambda a, b: a.symmetric_difference(b)]\n"
               "cases = []\n";
    std::vector<double> bounds;
    for (int trial = 0; trial < 6; ++trial) {
        // Two shapes a side, each with a hole, so that holes and islands meet.
        std::vector<Points> ringsA, ringsB;
        for (int i = 0; i < 2; ++i) {
            const gePoint2 ca{place(rng), place(rng)}, cb{place(rng), place(rng)};
            ringsA.push_back(Star(rng, ca, 18, 30, 40));
            ringsA.push_back(Star(rng, ca, 4, 10, 17));
            ringsB.push_back(Star(rng, cb, 18, 30, 33));
            ringsB.push_back(Star(rng, cb, 4, 10, 23));
        }
        auto a = MakeRingGroup(ringsA), b = MakeRingGroup(ringsB);
        geBox2 extent = a->BoundingBox2D();
        b->MergeBoundingBoxes(extent);
        // Every vertex moves by at most about a grid step: an area changes by at
        // most the outlines' length times that.
        const double bound = 2.0 * (a->GetLength() + b->GetLength()) * gpcRoundingUnit(extent);
        for (int kind = 0; kind < 4; ++kind) {
            std::unique_ptr<vdContourGroup> r = ClipContourGroups(a.get(), b.get(), kind, 0.001);
            program << "cases.append((" << PythonRings(a.get()) << ", " << PythonRings(b.get()) << ", "
                    << PythonRings(r.get()) << ", " << kind << "))\n";
            bounds.push_back(bound);
        }
    }
    program << "for a, b, r, k in cases:\n"
               "    want = ops[k](region(a), region(b))\n"
               "    got = region(r)\n"
               "    print(repr(abs(want.area - got.area)), repr(want.symmetric_difference(got).area),\n"
               "          repr(want.area))\n";
    const tp::testing::ProcessResult out = tp::testing::RunPython(program.str());
    ASSERT_EQ(out.exitCode, 0) << out.out;
    std::istringstream lines(out.out);
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        double areaDiff = -1, symDiff = -1, area = -1;
        ASSERT_TRUE(lines >> areaDiff >> symDiff >> area) << "case " << i << ": " << out.out;
        SCOPED_TRACE("case " + std::to_string(i) + " kind " + std::to_string(i % 4));
        EXPECT_GT(area, 100.0);   // the case tests something
        EXPECT_LE(areaDiff, bounds[i]);
        EXPECT_LE(symDiff, bounds[i]);
    }
}

TEST_F(gpcClipRegionTest, RegionClipsGroupsContoursAndSegments) {
    auto square = MakeRingGroup({MakeRect(0, 0, 10, 10)});
    gpcClipRegion region(square.get(), 0.001);
    ASSERT_TRUE(region.HasPolygon());

    auto other = MakeRingGroup({MakeRect(5, -5, 15, 5)});
    std::unique_ptr<vdContourGroup> r = region.Clip(other.get(), 2);
    ASSERT_TRUE(r);
    EXPECT_NEAR(EvenOddArea(*r), 25.0, 1e-9);
    r = region.ClipContour(other->GetHead(), 1);   // the contour minus the region
    ASSERT_TRUE(r);
    EXPECT_NEAR(EvenOddArea(*r), 75.0, 1e-9);
    EXPECT_EQ(region.Clip(other.get(), 4), nullptr);
    vdContour open(0.001);
    open.AppendLine(gePoint2{0, 0}, gePoint2{5, 5});
    EXPECT_EQ(region.ClipContour(&open, 2), nullptr);

    // A segment across the square: inside, one line; outside, the two ends.
    const gePoint2 s{-5, 4}, e{15, 6};
    std::unique_ptr<vdContourGroup> inside = region.ClipSegmentToRegion(s, e, 2);
    ASSERT_TRUE(inside);
    ASSERT_EQ(inside->Count(), 1);
    const vdContour* in = inside->GetHead();
    ASSERT_EQ(in->Count(), 1);
    // The piece runs from x = 0 to x = 10 along the segment, within the strip's
    // half width at the square's sides (the sides cut the strip across).
    EXPECT_NEAR(in->StartPoint2D().x, 0.0, 0.01);
    EXPECT_NEAR(in->EndPoint2D().x, 10.0, 0.01);
    EXPECT_NEAR(in->StartPoint2D().y, 4.5, 0.01);
    std::unique_ptr<vdContourGroup> outside = region.ClipSegmentToRegion(s, e, 1);
    ASSERT_TRUE(outside);
    ASSERT_EQ(outside->Count(), 2);
    double total = 0.0;
    for (auto pos = outside->GetHeadPosition(); pos;) total += vdContourGroup::GetNext(pos)->Length();
    EXPECT_NEAR(total, std::hypot(20.0, 2.0) / 2.0, 0.02);
    // A segment wholly outside has nothing inside; one shorter than the tolerance is refused.
    EXPECT_EQ(region.ClipSegmentToRegion({20, 20}, {30, 30}, 2), nullptr);
    EXPECT_EQ(region.ClipSegmentToRegion({5, 5}, {5.0005, 5}, 2), nullptr);
    EXPECT_EQ(region.ClipSegmentToRegion(gePoint2{}, {5, 5}, 2), nullptr);
}

TEST(gpcClipRegionNoHeapTest, ClippingWithoutAHeapThrowsOnTheFirstAllocation) {
    ASSERT_EQ(gpcHeap::Current(), nullptr);
    auto a = MakeRingGroup({MakeRect(0, 0, 10, 10)});
    auto b = MakeRingGroup({MakeRect(5, 5, 15, 15)});
    try {
        ClipContourGroups(a.get(), b.get(), 0, 0.001);
        FAIL() << "no exception";
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "gpcHeap::Malloc - no heap");
    }
    // A region made without a heap has no polygon and clips nothing.
    gpcClipRegion region(a.get(), 0.001);
    EXPECT_FALSE(region.HasPolygon());
    EXPECT_EQ(region.Clip(b.get(), 0), nullptr);
}

TEST(gpcClipRegionNoHeapTest, ARegionOutlivingItsHeapLeavesItsPolygonToIt) {
    auto a = MakeRingGroup({MakeRect(0, 0, 10, 10)});
    std::unique_ptr<gpcClipRegion> region;
    {
        gpcHeap heap(1000000, 0, 40, 1000);
        region = std::make_unique<gpcClipRegion>(a.get(), 0.001);
        ASSERT_TRUE(region->HasPolygon());
    }
    // The heap took the polygon's storage with it: destroying the region touches
    // nothing, not even under a later heap (a sanitizer build would catch a use
    // after free).
    gpcHeap later(1000000, 0, 40, 1000);
    region.reset();
    EXPECT_EQ(later.GetHeapAllocCount(), 0);
}

}  // namespace unity_gpcClipRegionTest
