#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geTestPrinters.h"
#include "geTestShapes.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourTabs.h"

namespace unity_vdContourTabsTest {

namespace {

using tp::testing::MakeCheckedPolyline;

constexpr double kTol = 0.001;
constexpr double kEps = 1e-9;

::testing::AssertionResult Near(const gePoint3& a, const gePoint3& b, double eps = kEps) {
    return tp::testing::NearPoint3(a, b, eps);
}


// Every span starts exactly where the previous one ends (and, when closed, the
// first where the last ends).
::testing::AssertionResult Chained(const vdContour& c, bool closed) {
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(c);
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!(s[i - 1]->EndPoint3D() == s[i]->StartPoint3D()))
            return ::testing::AssertionFailure() << "gap before span " << i;
    if (closed && !s.empty() && !(s.back()->EndPoint3D() == s.front()->StartPoint3D()))
        return ::testing::AssertionFailure() << "gap at the joint";
    return ::testing::AssertionSuccess();
}

double TabLength(const vdContour& c) {
    double total = 0.0;
    for (const vdSpan* s : tp::testing::ContourSpans(c))
        if (s->IsType(vdSpanType::TabLine)) total += s->GetLength(kTol);
    return total;
}

}  // namespace

TEST(vdContourTabs, TabRampFraction) {
    struct Case {
        double x, expected;
    };
    for (const Case& k : {Case{0.0, 0.0}, Case{1.0, 0.0}, Case{0.5, 1.0}, Case{0.25, 0.5}, Case{0.75, 0.5},
                          Case{-0.1, 0.0}, Case{1.1, 0.0}})
        EXPECT_DOUBLE_EQ(TabRampFraction(k.x), k.expected) << k.x;
}

TEST(vdContourTabs, TabOnAStraightLineWithVerticalMoves) {
    auto c = MakeCheckedPolyline({{0, 0}, {100, 0}});
    ASSERT_TRUE(CreateTab(*c, gePoint2{50, 1}, 10.0, 2.0, false, 5.0));
    std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[1]->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), {45, 0, 0}));
    EXPECT_TRUE(Near(s[1]->EndPoint3D(), {55, 0, 0}));
    EXPECT_FALSE(s[0]->IsType(vdSpanType::TabLine));
    EXPECT_FALSE(s[2]->IsType(vdSpanType::TabLine));

    ASSERT_TRUE(AddZMovesToTabs(*c, false));
    s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 5u);
    // The profile: along at 0, straight up, along at the thickness, down, along.
    const gePoint3 profile[] = {{0, 0, 0}, {45, 0, 0}, {45, 0, 2}, {55, 0, 2}, {55, 0, 0}, {100, 0, 0}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_TRUE(Near(s[i]->StartPoint3D(), profile[i])) << i;
        EXPECT_TRUE(Near(s[i]->EndPoint3D(), profile[i + 1])) << i;
    }
    for (int i : {1, 2, 3}) {
        auto* tab = dynamic_cast<vdTabLineSpan*>(s[i]);
        ASSERT_TRUE(tab) << i;
        EXPECT_EQ(tab->Thickness(), 2.0);
    }
    EXPECT_EQ(dynamic_cast<vdTabLineSpan*>(s[1])->StartZParameter(), 0.0);
    EXPECT_EQ(dynamic_cast<vdTabLineSpan*>(s[3])->EndZParameter(), 0.0);
    EXPECT_TRUE(Chained(*c, false));
}

TEST(vdContourTabs, TabOnAStraightLineRamped) {
    auto c = MakeCheckedPolyline({{0, 0}, {100, 0}});
    ASSERT_TRUE(CreateTab(*c, gePoint2{50, 1}, 10.0, 2.0, true, 5.0));
    ASSERT_TRUE(AddZMovesToTabs(*c, true));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    // The tab piece is cut at its middle: up to the full thickness, back to 0.
    ASSERT_EQ(s.size(), 4u);
    const gePoint3 profile[] = {{0, 0, 0}, {45, 0, 0}, {50, 0, 2}, {55, 0, 0}, {100, 0, 0}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_TRUE(Near(s[i]->StartPoint3D(), profile[i])) << i;
        EXPECT_TRUE(Near(s[i]->EndPoint3D(), profile[i + 1])) << i;
    }
    EXPECT_TRUE(s[1]->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(s[2]->IsType(vdSpanType::TabLine));
}

TEST(vdContourTabs, RampOverSeveralSpansFollowsTheTent) {
    // A run of four tab lines of length 2.5 each: heights at 0, 2.5, 5, 7.5, 10
    // along it follow the tent 0, 0.5, 1, 0.5, 0 times the thickness.
    auto c = MakeCheckedPolyline({{-5, 0}, {0, 0}});
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<vdSpan> tab = std::make_unique<vdTabLineSpan>(gePoint3{2.5 * i, 0, 0},
                                                                      gePoint3{2.5 * (i + 1), 0, 0}, 4.0);
        ASSERT_TRUE(c->AppendSpan(tab));
    }
    ASSERT_TRUE(c->LineTo(gePoint2{15, 0}));
    ASSERT_TRUE(AddZMovesToTabs(*c, true));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 6u);  // no span reaches across the middle: nothing is cut
    const double z[] = {0, 2, 4, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[1 + i]->StartPoint3D().z, z[i], kEps) << i;
        EXPECT_NEAR(s[1 + i]->EndPoint3D().z, z[i + 1], kEps) << i;
    }
}

TEST(vdContourTabs, RefusalsAndShortening) {
    auto c = MakeCheckedPolyline({{0, 0}, {100, 0}});
    EXPECT_FALSE(CreateTab(*c, gePoint2{50, 10}, 10.0, 2.0, false, 5.0));  // too far away
    EXPECT_FALSE(CreateTab(*c, gePoint2{50, 0}, 0.0, 2.0, false, 5.0));
    EXPECT_FALSE(CreateTab(*c, gePoint2{50, 0}, 10.0, 0.0, false, 5.0));
    EXPECT_FALSE(CreateTab(*c, gePoint2{}, 10.0, 2.0, false, 5.0));
    // Past the end of an open contour.
    EXPECT_FALSE(CreateTab(*c, gePoint2{98, 0}, 10.0, 2.0, false, 5.0));
    EXPECT_EQ(c->Count(), 1);
    vdContour empty(kTol);
    EXPECT_FALSE(CreateTab(empty, gePoint2{0, 0}, 1.0, 1.0, false, 5.0));

    // Longer than 0.9 of the contour: shortened to 90 units.
    ASSERT_TRUE(CreateTab(*c, gePoint2{50, 0}, 200.0, 2.0, false, 5.0));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), {5, 0, 0}));
    EXPECT_TRUE(Near(s[1]->EndPoint3D(), {95, 0, 0}));
}

TEST(vdContourTabs, TabAcrossAJointBetweenSpans) {
    auto c = MakeCheckedPolyline({{0, 0}, {50, 0}, {50, 50}});
    ASSERT_TRUE(CreateTab(*c, gePoint2{50, 0}, 10.0, 1.0, false, 1.0));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_FALSE(s[0]->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(s[1]->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(s[2]->IsType(vdSpanType::TabLine));
    EXPECT_FALSE(s[3]->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), {45, 0, 0}));
    EXPECT_TRUE(Near(s[2]->EndPoint3D(), {50, 5, 0}));
    EXPECT_TRUE(Chained(*c, false));
}

TEST(vdContourTabs, TabAcrossTheJointOfAClosedContour) {
    auto c = MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    ASSERT_TRUE(c->IsClosed());
    ASSERT_TRUE(CreateTab(*c, gePoint2{0, 0}, 4.0, 1.0, false, 1.0));
    std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_TRUE(s.front()->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(s.back()->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(Near(s.front()->EndPoint3D(), {2, 0, 0}));
    EXPECT_TRUE(Near(s.back()->StartPoint3D(), {0, 2, 0}));
    EXPECT_NEAR(TabLength(*c), 4.0, kEps);

    // The run crosses the joint and is shaped as one: up before its first span
    // (the last of the list), down after its last (the first of the list).
    ASSERT_TRUE(AddZMovesToTabs(*c, false));
    s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_TRUE(Near(s[0]->StartPoint3D(), {0, 0, 1}));
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), {2, 0, 1}));
    EXPECT_TRUE(Near(s[1]->EndPoint3D(), {2, 0, 0}));  // the way down
    EXPECT_TRUE(Near(s[6]->StartPoint3D(), {0, 2, 0}));  // the way up
    EXPECT_TRUE(Near(s[6]->EndPoint3D(), {0, 2, 1}));
    EXPECT_TRUE(Chained(*c, true));
}

TEST(vdContourTabs, TabRoundTheStartOfASpanOfAClosedContour) {
    // A tab of 36 centred opposite the first span reaches round to it from both
    // sides: the tab is everything but the middle 4 units of the first span,
    // not those 4 units.
    auto c = MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    ASSERT_TRUE(CreateTab(*c, gePoint2{5, 10}, 100.0, 1.0, false, 1.0));
    EXPECT_NEAR(TabLength(*c), 36.0, 1e-9);
    int plain = 0;
    for (const vdSpan* s : tp::testing::ContourSpans(*c)) {
        if (s->IsType(vdSpanType::TabLine)) continue;
        ++plain;
        EXPECT_TRUE(Near(s->StartPoint3D(), {3, 0, 0}));
        EXPECT_TRUE(Near(s->EndPoint3D(), {7, 0, 0}));
    }
    EXPECT_EQ(plain, 1);
    EXPECT_TRUE(Chained(*c, true));
}

TEST(vdContourTabs, TabOnAnArcIsPolygonised) {
    auto c = std::make_unique<vdContour>(0.01);
    ASSERT_TRUE(c->AppendArc(gePoint3{10, 0, -1}, gePoint3{-10, 0, -1}, 1.0));  // upper half circle
    ASSERT_TRUE(CreateTab(*c, gePoint2{0, 12}, 5.0, 1.0, false, 3.0));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_GT(s.size(), 3u);
    EXPECT_TRUE(s.front()->IsArcType());
    EXPECT_TRUE(s.back()->IsArcType());
    double length = 0.0;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        ASSERT_TRUE(s[i]->IsType(vdSpanType::TabLine)) << i;
        EXPECT_NEAR(std::hypot(s[i]->EndPoint3D().x, s[i]->EndPoint3D().y), 10.0, 1e-6);
        EXPECT_EQ(s[i]->StartPoint3D().z, -1.0);
        length += s[i]->GetLength(0.01);
    }
    EXPECT_NEAR(length, 5.0, 0.01);
    EXPECT_TRUE(Chained(*c, false));
}

TEST(vdContourTabs, TabOnABezierHasTheLengthAskedFor) {
    // Handles of unequal length: the curve's parameter is far from its length.
    auto c = std::make_unique<vdContour>(0.001);
    ASSERT_TRUE(c->AppendBezier(gePoint2{0, 0}, gePoint2{10, 0}, gePoint2{0.5, 6}, gePoint2{2, 6}));
    for (const gePoint2 near : {gePoint2{2, 5}, gePoint2{7, 3}}) {
        SCOPED_TRACE(near.x);
        auto copy = c->Clone();
        ASSERT_TRUE(CreateTab(*copy, near, 2.0, 1.0, false, 3.0));
        EXPECT_NEAR(TabLength(*copy), 2.0, 0.01);
        EXPECT_NEAR(copy->Length(), c->Length(), 0.01);
        EXPECT_TRUE(Chained(*copy, false));
    }
}

TEST(vdContourTabs, ConvertSpanRangeToTab) {
    // A sliver of a short span is not worth converting: nothing changes.
    auto c = MakeCheckedPolyline({{0, 0}, {0.1, 0}});
    EXPECT_TRUE(ConvertSpanRangeToTab(*c, c->GetFirstSpan(), 0.4, 0.405, 1.0));
    ASSERT_EQ(c->Count(), 1);
    EXPECT_TRUE(c->GetFirstSpan()->IsType(vdSpanType::NormalLine));

    auto d = MakeCheckedPolyline({{0, 0}, {10, 0}});
    EXPECT_TRUE(ConvertSpanRangeToTab(*d, d->GetFirstSpan(), 0.0, 0.3, 1.0));
    EXPECT_EQ(d->Count(), 2);
    EXPECT_TRUE(d->GetFirstSpan()->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(Near(d->GetFirstSpan()->EndPoint3D(), {3, 0, 0}));
    EXPECT_TRUE(ConvertSpanRangeToTab(*d, d->GetLastSpan(), 0.5, 1.0, 1.0));
    EXPECT_EQ(d->Count(), 3);
    EXPECT_TRUE(d->GetLastSpan()->IsType(vdSpanType::TabLine));
    EXPECT_TRUE(Near(d->GetLastSpan()->StartPoint3D(), {6.5, 0, 0}));

    vdLineSpan stranger(gePoint3{0, 0, 0}, gePoint3{1, 0, 0});
    EXPECT_FALSE(ConvertSpanRangeToTab(*d, &stranger, 0.2, 0.6, 1.0));
    EXPECT_FALSE(ConvertSpanToTab(*d, &stranger, 1.0));
    EXPECT_FALSE(ConvertSpanToTab(*d, nullptr, 1.0));
}

TEST(vdContourTabs, RunsAtTheEndsOfAnOpenContourAreShaped) {
    // A tab on the first span and a tab that is the last span alone: both get
    // their moves up and down.
    auto c = std::make_unique<vdContour>(kTol);
    std::unique_ptr<vdSpan> first = std::make_unique<vdTabLineSpan>(gePoint3{0, 0, 0}, gePoint3{5, 0, 0}, 1.0);
    ASSERT_TRUE(c->AppendSpan(first));
    ASSERT_TRUE(c->LineTo(gePoint2{10, 0}));
    std::unique_ptr<vdSpan> last = std::make_unique<vdTabLineSpan>(gePoint3{10, 0, 0}, gePoint3{15, 0, 0}, 1.0);
    ASSERT_TRUE(c->AppendSpan(last));
    ASSERT_TRUE(AddZMovesToTabs(*c, false));
    const std::vector<vdSpan*> s = tp::testing::ContourSpans(*c);
    ASSERT_EQ(s.size(), 7u);
    EXPECT_TRUE(Near(s[1]->StartPoint3D(), {0, 0, 1}));
    EXPECT_TRUE(Near(s[5]->EndPoint3D(), {15, 0, 1}));
    EXPECT_TRUE(Near(s[6]->EndPoint3D(), {15, 0, 0}));
    EXPECT_TRUE(Chained(*c, false));

    vdContour empty(kTol);
    EXPECT_TRUE(AddZMovesToTabs(empty, false));
}

// Tabs that meet all along their contour (three on a small hole) once left every
// span a tab line at the cut's bottom: the part was cut free. An open contour is
// one run from end to end; round a closed one there is no end to rise from, so
// every span stands at the top, ramped or not.
TEST(vdContourTabs, TabLinesAllAlongTheContourAreRaised) {
    for (bool ramp : {false, true}) {
        SCOPED_TRACE(ramp);
        auto open = std::make_unique<vdContour>(kTol);
        std::unique_ptr<vdSpan> only = std::make_unique<vdTabLineSpan>(gePoint3{0, 0, 0}, gePoint3{6, 0, 0}, 1.0);
        ASSERT_TRUE(open->AppendSpan(only));
        ASSERT_TRUE(AddZMovesToTabs(*open, ramp));
        double top = 0;
        for (const vdSpan* span : tp::testing::ContourSpans(*open))
            top = std::max({top, span->StartPoint3D().z, span->EndPoint3D().z});
        EXPECT_NEAR(top, 1.0, 1e-9);
        EXPECT_TRUE(Near(open->GetFirstSpan()->StartPoint3D(), {0, 0, 0}));
        EXPECT_TRUE(Near(open->GetLastSpan()->EndPoint3D(), {6, 0, 0}));
        EXPECT_TRUE(Chained(*open, false));

        auto ring = std::make_unique<vdContour>(kTol);
        const gePoint3 corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<vdSpan> side = std::make_unique<vdTabLineSpan>(corners[i], corners[(i + 1) % 4], 1.0);
            ASSERT_TRUE(ring->AppendSpan(side));
        }
        ASSERT_TRUE(AddZMovesToTabs(*ring, ramp));
        ASSERT_EQ(ring->Count(), 4);
        for (const vdSpan* span : tp::testing::ContourSpans(*ring)) {
            EXPECT_NEAR(span->StartPoint3D().z, 1.0, 1e-9);
            EXPECT_NEAR(span->EndPoint3D().z, 1.0, 1e-9);
        }
        EXPECT_TRUE(Chained(*ring, true));
    }
}

TEST(vdContourTabs, RunWithoutThicknessIsRefused) {
    auto c = MakeCheckedPolyline({{0, 0}, {5, 0}});
    std::unique_ptr<vdSpan> tab = std::make_unique<vdTabLineSpan>(gePoint3{5, 0, 0}, gePoint3{10, 0, 0}, 0.0);
    ASSERT_TRUE(c->AppendSpan(tab));
    ASSERT_TRUE(c->LineTo(gePoint2{15, 0}));
    EXPECT_FALSE(AddZMovesToTabs(*c, false));
    EXPECT_EQ(c->Count(), 3);
}

}  // namespace unity_vdContourTabsTest
