#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "geTestPrinters.h"
#include "vdArcSpan.h"
#include "vdContour.h"

namespace unity_vdContourSnapTest {

namespace {

gePoint3 P3(double x, double y) { return {x, y, 0.0}; }

std::unique_ptr<vdContour> Chain(std::vector<std::unique_ptr<vdSpan>> spans, double tol = 0.001) {
    auto c = std::make_unique<vdContour>(tol);
    for (auto& s : spans) {
        if (!c->AppendSpan(s)) throw std::runtime_error("span refused");
    }
    return c;
}

// The 10 x 10 square from the origin, anticlockwise.
std::unique_ptr<vdContour> Square() {
    const gePoint3 q[5] = {P3(0, 0), P3(10, 0), P3(10, 10), P3(0, 10), P3(0, 0)};
    std::vector<std::unique_ptr<vdSpan>> spans;
    for (int i = 0; i < 4; ++i) spans.push_back(std::make_unique<vdLineSpan>(q[i], q[i + 1]));
    return Chain(std::move(spans));
}

std::vector<int> Kinds(const vdContourSnapCache& cache) {
    std::vector<int> kinds;
    for (const vdSnapPoint& s : cache.Points()) kinds.push_back(s.kind);
    return kinds;
}

}  // namespace

TEST(ContourSnapTest, ClosedSquareHasCentroidThenCornerAndMidpointPairs) {
    auto c = Square();
    vdContourSnapCache* cache = c->GetSnapCache();
    EXPECT_FALSE(cache->IsValid());
    ASSERT_TRUE(cache->BuildSnapPoints());
    EXPECT_TRUE(cache->IsValid());
    EXPECT_EQ(Kinds(*cache), (std::vector<int>{4, 1, 2, 1, 2, 1, 2, 1, 2}));
    const std::vector<gePoint2> where{{5, 5}, {0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}};
    for (std::size_t i = 0; i < where.size(); ++i) EXPECT_EQ(cache->Points()[i].point, where[i]) << i;
}

TEST(ContourSnapTest, OpenArcHasBothNodesItsMidpointAndCentre) {
    // A quarter circle of radius 10 about the origin, from (10, 0) to (0, 10).
    std::vector<std::unique_ptr<vdSpan>> spans;
    spans.push_back(std::make_unique<vdArcSpan>(P3(10, 0), P3(0, 10), std::tan(std::numbers::pi / 8)));
    auto c = Chain(std::move(spans));
    vdContourSnapCache* cache = c->GetSnapCache();
    ASSERT_TRUE(cache->BuildSnapPoints());
    ASSERT_EQ(Kinds(*cache), (std::vector<int>{4, 1, 2, 3, 1}));
    const auto& pts = cache->Points();
    EXPECT_EQ(pts[0].point, (gePoint2{5, 5}));  // one span: the middle of its chord
    EXPECT_EQ(pts[1].point, (gePoint2{10, 0}));
    EXPECT_NEAR(pts[2].point.x, 10 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(pts[2].point.y, 10 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(pts[3].point.x, 0.0, 1e-9);
    EXPECT_NEAR(pts[3].point.y, 0.0, 1e-9);
    EXPECT_EQ(pts[4].point, (gePoint2{0, 10}));
}

TEST(ContourSnapTest, SinglePointHasOnlyItsCentroid) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendPoint(3.0, 4.0));
    const vdSnapPoint* s = c.GetSnapCache()->FindSnapPoint({3, 4}, 1, true, true, true, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 4);
    EXPECT_EQ(c.GetSnapCache()->Points().size(), 1u);
    // Without centroidFirst nothing else is on offer.
    EXPECT_EQ(c.GetSnapCache()->FindSnapPoint({3, 4}, 1, true, true, true, false), nullptr);
}

TEST(ContourSnapTest, FindSnapPointIsStrictAndFiltersKinds) {
    auto c = Square();
    vdContourSnapCache* cache = c->GetSnapCache();
    // Exactly 3 from the corner (0, 0): out of reach; a hair further in: found.
    EXPECT_EQ(cache->FindSnapPoint({-3, 0}, 3, true, true, true, false), nullptr);
    const vdSnapPoint* s = cache->FindSnapPoint({-3, 0}, 3.0001, true, true, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->point, (gePoint2{0, 0}));

    // Nearer the corner (10, 0) than the midpoint (5, 0): without nodes, the midpoint.
    s = cache->FindSnapPoint({8, 0}, 4, false, true, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->point, (gePoint2{5, 0}));
    EXPECT_EQ(cache->FindSnapPoint({8, 0}, 4, false, false, true, false), nullptr);

    // The centroid only with centroidFirst, and then ahead of a nearer node.
    EXPECT_EQ(cache->FindSnapPoint({5, 5}, 1, true, true, true, false), nullptr);
    auto small = Chain([] {
        std::vector<std::unique_ptr<vdSpan>> spans;
        spans.push_back(std::make_unique<vdLineSpan>(P3(0, 0), P3(1, 0)));
        spans.push_back(std::make_unique<vdLineSpan>(P3(1, 0), P3(0, 1)));
        spans.push_back(std::make_unique<vdLineSpan>(P3(0, 1), P3(0, 0)));
        return spans;
    }());
    // Centroid (1/3, 1/3); the query lies nearer the node (0, 0) than the centroid.
    const gePoint2 q{0.1, 0.1};
    s = small->GetSnapCache()->FindSnapPoint(q, 1, true, true, true, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 4);
    s = small->GetSnapCache()->FindSnapPoint(q, 1, true, true, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->point, (gePoint2{0, 0}));

    // Equally near two entries: the earlier one (the midpoint (5, 0) of span 0
    // against the corner (10, 0) of span 1, 2.5 either way).
    s = cache->FindSnapPoint({7.5, 0}, 3, true, true, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->point, (gePoint2{5, 0}));
}

TEST(ContourSnapTest, MovedContourRebuildsOnTheNextQuery) {
    auto c = Square();
    const vdSnapPoint* s = c->GetSnapCache()->FindSnapPoint({10, 10}, 0.5, true, true, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->point, (gePoint2{10, 10}));

    // Move everything by (100, 0), as an editing operation would, then let the
    // contour clear its caches.
    for (auto pos = c->GetHeadPosition(); pos;) {
        vdSpan* span = c->GetNext(pos);
        span->SetStartPoint2D({span->StartPoint2D().x + 100, span->StartPoint2D().y});
        span->SetEndPoint2D({span->EndPoint2D().x + 100, span->EndPoint2D().y});
    }
    c->InvalidateBoundingBox();
    EXPECT_FALSE(c->GetSnapCache()->IsValid());
    EXPECT_EQ(c->GetSnapCache()->FindSnapPoint({10, 10}, 0.5, true, true, true, false), nullptr);
    s = c->GetSnapCache()->FindSnapPoint({110, 10}, 0.5, true, true, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->point, (gePoint2{110, 10}));
    s = c->GetSnapCache()->FindSnapPoint({105, 5}, 0.5, true, true, true, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 4);
}

}  // namespace unity_vdContourSnapTest
