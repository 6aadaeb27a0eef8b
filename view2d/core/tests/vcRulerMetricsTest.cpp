// The rulers' steps, formats and ticks from the cases a user sees.
#include "vcRulerMetrics.h"

#include <gtest/gtest.h>

#include <string>

namespace unity_vcRulerMetricsTest {

TEST(RulerMetrics, MajorStepTable) {
    struct Case {
        double d, major;
    } cases[] = {
        {6000, 50000}, {1001, 20000}, {1000, 1000}, {600, 1000}, {101, 500}, {51, 200}, {11, 100},
        {5, 10},       {0.5, 1},      {0.05, 0.1},  {0.005, 0.01}, {0.0005, 0.001}, {0.00005, 0.0001}, {1e-6, 0.00001},
    };
    for (const Case& c : cases) EXPECT_EQ(vcRulerMetrics::MajorStep(c.d), c.major) << c.d;
}

TEST(RulerMetrics, LabelFormats) {
    EXPECT_STREQ(vcRulerMetrics::LabelFormat(10), "%1.0f");
    EXPECT_STREQ(vcRulerMetrics::LabelFormat(1), "%1.1f");
    EXPECT_STREQ(vcRulerMetrics::LabelFormat(0.1), "%1.2f");  // exactly 0.1 is not above it
    EXPECT_STREQ(vcRulerMetrics::LabelFormat(0.01), "%1.3f");
    EXPECT_STREQ(vcRulerMetrics::LabelFormat(0.0001), "%1.4f");
}

TEST(RulerMetrics, TenPixelsPerUnit) {
    vcRulerMetrics m;
    m.scale = 10;
    m.major = vcRulerMetrics::MajorStep(50 / m.scale);
    EXPECT_EQ(m.major, 10);
    // A 400-pixel ruler from 0 shows 39.9 units: fewer than three label steps, labels every 10.
    m.pixelCount = 400;
    m.start = 0;
    m.end = 39.9;
    EXPECT_EQ(m.LabelStep(), 10);
    // 200 pixels: every 20.
    m.pixelCount = 200;
    m.end = 19.9;
    EXPECT_EQ(m.LabelStep(), 20);
    m.pixelCount = 1000;
    m.end = 99.9;
    const std::vector<vcRulerTick> ticks = m.Ticks();
    ASSERT_EQ(ticks.size(), 100u);
    EXPECT_TRUE(ticks[0].major && ticks[0].labelled);
    EXPECT_FALSE(ticks[1].major);
    EXPECT_TRUE(ticks[10].major);
    EXPECT_FALSE(ticks[10].labelled);
    EXPECT_EQ(ticks[20].label, "20");
    EXPECT_DOUBLE_EQ(ticks[20].pixel, 200);
}

TEST(RulerMetrics, TicksStartAtTheCutTowardZero) {
    vcRulerMetrics m;
    m.scale = 10;
    m.major = 10;
    m.pixelCount = 100;
    m.start = -3.7;
    m.end = 6.2;
    const std::vector<vcRulerTick> ticks = m.Ticks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.front().value, -3);
    EXPECT_NEAR(ticks.front().pixel, 7, 1e-9);
    // Zero is labelled "0", also when the walk reaches it from below.
    m.start = -0.05;
    m.end = 5;
    EXPECT_EQ(m.Ticks().front().label, "0");
}

TEST(RulerMetrics, WorkIsBoundedForStrayScales) {
    vcRulerMetrics m;
    m.scale = 1e-5;
    m.major = 1;  // not the step for that scale: a stray combination
    m.pixelCount = 1000;
    m.start = 0;
    m.end = 1e8;
    EXPECT_EQ(m.Ticks().size(), static_cast<std::size_t>(vcRulerMetrics::kMaxTicks));
}

TEST(RulerMarker, TheBandSitsInsideTheRulersBorder) {
    // A top ruler 100 long and 27 thick: the inner rectangle is x 2..98, y 2..25.
    EXPECT_EQ(vcRulerMarkerRect(true, 40, 1, 100, 27), (vcPixelRect{40, 2, 41, 25}));
    EXPECT_EQ(vcRulerMarkerRect(false, 40, 1, 100, 27), (vcPixelRect{2, 40, 25, 41}));
    EXPECT_EQ(vcRulerMarkerRect(true, 96, 5, 100, 27), (vcPixelRect{96, 2, 98, 25}));  // cut at the far end
    const vcPixelRect hidden{};
    for (int at : {1, 98, -7, 1 << 30}) EXPECT_EQ(vcRulerMarkerRect(true, at, 1, 100, 27), hidden) << at;
    EXPECT_EQ(vcRulerMarkerRect(true, 40, 0, 100, 27), hidden);
    EXPECT_EQ(vcRulerMarkerRect(true, 2, 1, 100, 27), (vcPixelRect{2, 2, 3, 25}));
}

TEST(RulerMarker, MovingInvertsOnlyThePixelsThatChange) {
    const vcPixelRect none{};
    const vcPixelRect at40{40, 2, 41, 25}, at41{41, 2, 42, 25}, wide40{40, 2, 43, 25}, wide41{41, 2, 44, 25};
    struct Case {
        vcPixelRect shown, next;
        std::vector<vcPixelRect> inverted;
    } cases[] = {
        {none, at40, {at40}},                                           // appears
        {at40, none, {at40}},                                           // leaves: erased
        {at40, at40, {}},                                               // stays: nothing
        {at40, at41, {at40, at41}},                                     // a step: old, then new
        {wide40, wide41, {{40, 2, 41, 25}, {43, 2, 44, 25}}},           // overlap kept
        {none, none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown.left << " -> " << c.next.left);
        EXPECT_EQ(vcRulerMarkerChanges(c.shown, c.next), c.inverted);
    }
}

}  // namespace unity_vcRulerMetricsTest
