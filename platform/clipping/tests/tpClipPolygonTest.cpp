#include "tpClipPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

namespace unity_tpClipPolygonTest {

namespace {

using Points = std::vector<tpClipVertex>;

// A polygon record that is always released, whatever the test does.
struct Polygon {
    tpClipPolygon p;
    Polygon() = default;
    Polygon(const Polygon&) = delete;
    Polygon& operator=(const Polygon&) = delete;
    ~Polygon() { tpClipFreePolygon(p); }
    Polygon& Add(const Points& v, bool hole = false) {
        EXPECT_TRUE(tpClipAddContour(p, v.data(), static_cast<int>(v.size()), hole));
        return *this;
    }
};

Points Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Points Rotated(const Points& in, double angle) {
    Points out;
    for (const tpClipVertex& v : in)
        out.push_back({v.x * std::cos(angle) - v.y * std::sin(angle), v.x * std::sin(angle) + v.y * std::cos(angle)});
    return out;
}

double SignedArea(const tpClipContour& c) {
    double a = 0.0;
    for (int i = 0; i < c.numVertices; ++i) {
        const tpClipVertex& p = c.vertices[i];
        const tpClipVertex& q = c.vertices[(i + 1) % c.numVertices];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

// Holes count negative, whatever their direction.
double RegionArea(const tpClipPolygon& p) {
    double a = 0.0;
    for (int i = 0; i < p.numContours; ++i) a += (p.holes[i] ? -1.0 : 1.0) * std::fabs(SignedArea(p.contours[i]));
    return a;
}

int VertexCount(const tpClipPolygon& p) {
    int n = 0;
    for (int i = 0; i < p.numContours; ++i) n += p.contours[i].numVertices;
    return n;
}

// ---- an allocation hook that counts and can refuse ---------------------------------

std::set<void*> g_live;
int g_refuseAfter = -1;   // allocations left before the hook throws; -1 never

void* CountingMalloc(std::size_t bytes) {
    if (g_refuseAfter == 0) throw std::bad_alloc();
    if (g_refuseAfter > 0) --g_refuseAfter;
    void* p = std::malloc(bytes);
    g_live.insert(p);
    return p;
}
void CountingFree(void* p) {
    if (g_live.erase(p) != 1) ADD_FAILURE() << "released storage the hook never gave";
    std::free(p);
}

class HookedTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_live.clear();
        g_refuseAfter = -1;
        tpClipSetAllocator(&CountingMalloc, &CountingFree);
    }
    void TearDown() override { tpClipSetAllocator(nullptr, nullptr); }
};

}  // namespace

TEST(tpClipPolygonTest, OperationsOnOverlappingSquares) {
    struct Case {
        int operation;
        double area;
        int contours;
    };
    // Squares 0..10 and 5..15: overlap 25.
    const Case cases[] = {
        {tpClipUnion, 175.0, 1},
        {tpClipIntersection, 25.0, 1},
        {tpClipDifference, 75.0, 1},
        {tpClipExclusiveOr, 150.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        Polygon a, b, r;
        a.Add(Rect(0, 0, 10, 10));
        b.Add(Rect(5, 5, 15, 15));
        ASSERT_TRUE(tpClipPolygons(c.operation, a.p, b.p, r.p));
        EXPECT_EQ(r.p.numContours, c.contours);
        EXPECT_NEAR(RegionArea(r.p), c.area, 1e-9);
    }
}

TEST(tpClipPolygonTest, EvenOddOnBothOperandsAndHoleFlagsInTheResult) {
    // The subject's inner square is a hole by nesting alone: both run the same way
    // and neither is flagged.
    Polygon ring, clip, r;
    ring.Add(Rect(0, 0, 30, 30)).Add(Rect(10, 10, 20, 20));
    clip.Add(Rect(-5, -5, 35, 35)).Add(Rect(-1, -1, 31, 31));   // a frame around the ring
    ASSERT_TRUE(tpClipPolygons(tpClipUnion, ring.p, clip.p, r.p));
    // Frame, the gap inside it, the ring, the ring's hole.
    EXPECT_NEAR(RegionArea(r.p), 40.0 * 40.0 - 32.0 * 32.0 + 30.0 * 30.0 - 10.0 * 10.0, 1e-9);
    ASSERT_EQ(r.p.numContours, 4);
    int holes = 0;
    for (int i = 0; i < r.p.numContours; ++i) {
        // Outer boundaries anticlockwise, holes clockwise.
        EXPECT_EQ(r.p.holes[i] != 0, SignedArea(r.p.contours[i]) < 0.0);
        holes += r.p.holes[i];
    }
    EXPECT_EQ(holes, 2);
}

TEST(tpClipPolygonTest, RefusesUnknownOperationsAndNonFiniteVertices) {
    Polygon a, b, r;
    a.Add(Rect(0, 0, 1, 1));
    b.Add(Rect(0.5, 0.5, 2, 2));
    EXPECT_FALSE(tpClipPolygons(4, a.p, b.p, r.p));
    EXPECT_FALSE(tpClipPolygons(-1, a.p, b.p, r.p));
    b.Add({{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}, {1, 1}});
    EXPECT_FALSE(tpClipPolygons(tpClipUnion, a.p, b.p, r.p));
    EXPECT_EQ(r.p.numContours, 0);
    // Empty operands are fine: nothing in, nothing out.
    Polygon e1, e2;
    EXPECT_TRUE(tpClipPolygons(tpClipUnion, e1.p, e2.p, r.p));
    EXPECT_EQ(r.p.numContours, 0);
}

TEST(tpClipPolygonTest, ResultVerticesLieWithinHalfAGridStepOfTheExactAnswer) {
    // Far from the origin and rotated, so that no vertex is a grid point by luck.
    const double angle = 0.6457718;
    const tpClipVertex shift{12345.678, -9876.5};
    auto place = [&](Points pts) {
        for (tpClipVertex& v : pts) v = {v.x + shift.x, v.y + shift.y};
        return pts;
    };
    Polygon a, b, r;
    a.Add(place(Rotated(Rect(0, 0, 100, 60), angle)));
    b.Add(place(Rotated(Rect(30, -10, 70, 90), angle)));
    ASSERT_TRUE(tpClipPolygons(tpClipIntersection, a.p, b.p, r.p));
    ASSERT_EQ(r.p.numContours, 1);
    const Points exact = place(Rotated(Rect(30, 0, 70, 60), angle));
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Points& pts : {place(Rotated(Rect(0, 0, 100, 60), angle)), place(Rotated(Rect(30, -10, 70, 90), angle))})
        for (const tpClipVertex& v : pts) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
    const double unit = tpClipRoundingUnit(minX, minY, maxX, maxY);
    EXPECT_GT(unit, 0.0);
    EXPECT_LT(unit, 1e-6);
    const tpClipContour& c = r.p.contours[0];
    ASSERT_EQ(c.numVertices, 4);
    bool anyOff = false;
    for (int i = 0; i < c.numVertices; ++i) {
        double best = 1e300;
        for (const tpClipVertex& e : exact)
            best = std::min(best, std::hypot(c.vertices[i].x - e.x, c.vertices[i].y - e.y));
        EXPECT_LE(best, unit);   // half a step each way, plus the intersection's own rounding
        anyOff = anyOff || best > 0.0;
    }
    EXPECT_TRUE(anyOff) << "the grid should move some vertex: this test would not see a missing snap";
}

TEST(tpClipPolygonTest, ChainsOfOperationsKeepTheirVertexCounts) {
    // A slanted square gains, from each union with a small square across its
    // edge, two vertices on that edge, which the intersection with the square
    // leaves behind a fraction of a grid step off the edge. Unless they are taken
    // out, they pile up from operation to operation.
    const double angle = 0.6457718;
    const Points square = Rotated(Rect(0, 0, 100, 100), angle);
    Polygon s, acc;
    s.Add(square);
    acc.Add(square);
    for (int k = 0; k < 100; ++k) {
        const double x = 1 + k * 0.97;
        Polygon bump, merged;
        bump.Add(Rotated(Rect(x, -0.5, x + 0.6, 0.5), angle));
        ASSERT_TRUE(tpClipPolygons(tpClipUnion, acc.p, bump.p, merged.p));
        ASSERT_TRUE(tpClipPolygons(tpClipIntersection, merged.p, s.p, acc.p));
    }
    ASSERT_EQ(acc.p.numContours, 1);
    EXPECT_LE(VertexCount(acc.p), 6);
    EXPECT_NEAR(RegionArea(acc.p), 10000.0, 1e-3);
}

TEST(tpClipPolygonTest, UniteEachReadsEveryPolygonEvenOddOnItsOwn) {
    const double kPi = 3.14159265358979323846;
    // A pentagram turns the same way at every corner but goes round twice: its
    // even-odd region is the five tips, its middle pentagon a hole.
    Points star, outline, pentagon;
    const double inner = 10.0 * std::cos(2 * kPi / 5) / std::cos(kPi / 5);
    for (int k = 0; k < 5; ++k) {
        const double a = kPi / 2 + 4 * kPi * k / 5, b = kPi / 2 + 2 * kPi * k / 5;
        star.push_back({10 * std::cos(a), 10 * std::sin(a)});
        outline.push_back({10 * std::cos(b), 10 * std::sin(b)});
        outline.push_back({inner * std::cos(b + kPi / 5), inner * std::sin(b + kPi / 5)});
        pentagon.push_back({inner * std::cos(b + kPi / 5), inner * std::sin(b + kPi / 5)});
    }
    auto area = [](const Points& v) {
        Polygon p;
        p.Add(v);
        return std::fabs(SignedArea(p.p.contours[0]));
    };
    const double tips = area(outline) - area(pentagon);
    const Points bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};   // lobes of 25 left and right
    auto reversed = [](Points v) { return Points(v.rbegin(), v.rend()); };
    struct Case {
        const char* name;
        std::vector<std::vector<Points>> polygons;   // each polygon's contours
        double area;
        int contours;
    };
    const Case cases[] = {
        {"squares running either way", {{Rect(0, 0, 10, 10)}, {reversed(Rect(5, 5, 15, 15))}}, 175.0, 1},
        {"a bow tie's right lobe under a square", {{bowTie}, {Rect(5, 0, 15, 10)}}, 125.0, 2},   // touch at (5, 5)
        {"a ring whose hole another fills in part",
         {{Rect(0, 0, 30, 30), Rect(10, 10, 20, 20)}, {Rect(12, 12, 18, 18)}}, 900.0 - 100.0 + 36.0, 3},
        // The tips come out as the star's outline with the pentagon as its hole.
        {"a pentagram beside a square", {{star}, {Rect(20, -5, 30, 5)}}, tips + 100.0, 3},
        {"a pentagram alone in one pass", {{star}, {}}, tips, 2},
        {"apart", {{Rect(0, 0, 1, 1)}, {reversed(Rect(2, 0, 3, 1))}, {Rect(4, 0, 5, 1)}}, 3.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Polygon> polygons(c.polygons.size());
        std::vector<const tpClipPolygon*> operands;
        for (std::size_t i = 0; i < c.polygons.size(); ++i) {
            for (const Points& contour : c.polygons[i]) polygons[i].Add(contour);
            operands.push_back(&polygons[i].p);
        }
        operands.push_back(nullptr);   // counts as empty
        Polygon r;
        ASSERT_TRUE(tpClipUniteEach(operands.data(), static_cast<int>(operands.size()), r.p));
        EXPECT_EQ(r.p.numContours, c.contours);
        EXPECT_NEAR(RegionArea(r.p), c.area, 1e-6);
        for (int i = 0; i < r.p.numContours; ++i) EXPECT_EQ(r.p.holes[i] != 0, SignedArea(r.p.contours[i]) < 0.0);
    }
    Polygon bad, r;
    bad.Add({{0, 0}, {std::numeric_limits<double>::infinity(), 1}, {1, 1}});
    const tpClipPolygon* one = &bad.p;
    EXPECT_FALSE(tpClipUniteEach(&one, 1, r.p));
    EXPECT_EQ(r.p.numContours, 0);
}

TEST_F(HookedTest, RecordsTakeAndReturnAllTheirStorageThroughTheHook) {
    {
        Polygon a, b, r;
        for (int i = 0; i < 20; ++i) a.Add(Rect(3.0 * i, 0, 3.0 * i + 2, 2));   // grows its arrays
        b.Add(Rect(-1, 1, 100, 5));
        ASSERT_TRUE(tpClipPolygons(tpClipUnion, a.p, b.p, r.p));
        EXPECT_FALSE(g_live.empty());
        EXPECT_EQ(r.p.numContours, 1);
    }
    EXPECT_TRUE(g_live.empty());
}

TEST_F(HookedTest, ARefusingHookLeavesTheRecordsWhole) {
    Polygon a;
    a.Add(Rect(0, 0, 1, 1)).Add(Rect(2, 0, 3, 1)).Add(Rect(4, 0, 5, 1)).Add(Rect(6, 0, 7, 1));
    // The fifth contour needs new vertex storage and larger arrays.
    for (int allowed = 0; allowed < 3; ++allowed) {
        g_refuseAfter = allowed;
        const Points v = Rect(8, 0, 9, 1);
        EXPECT_THROW(tpClipAddContour(a.p, v.data(), 4, false), std::bad_alloc);
        EXPECT_EQ(a.p.numContours, 4);
        EXPECT_EQ(a.p.contours[3].vertices[2].x, 7.0);
    }
    g_refuseAfter = -1;
    Polygon b, r;
    b.Add(Rect(0, 0, 10, 10));
    // The result's storage is refused part way: the result is left empty.
    g_refuseAfter = 2;
    EXPECT_THROW(tpClipPolygons(tpClipExclusiveOr, a.p, b.p, r.p), std::bad_alloc);
    EXPECT_EQ(r.p.numContours, 0);
    g_refuseAfter = -1;
}

}  // namespace unity_tpClipPolygonTest
