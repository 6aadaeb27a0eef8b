// The machining-time estimate: the rate table, the estimate's steps and
// truncations, and the settings read from the profile.
#include "mcToolpathTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../../../tools/tests/mcTestJob.h"
#include "mcMoveStream.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "utFormat.h"
#include "utProfile.h"

namespace unity_mcToolpathTimeTest {

namespace {

constexpr char kSection[] = "ToolpathSummaryForm";

std::unique_ptr<mcTool> Tool(double feed, double plunge, mcFeedRateUnits units, bool inMM = true) {
    mcToolData d;
    d.InMM = inMM;
    d.ToolDia = 6;
    d.Stepdown = 2;
    d.FeedRate = feed;
    d.PlungeRate = plunge;
    d.RateUnits = units;
    return std::make_unique<mcEndMillTool>(d);
}

// From home at Z 20: rapid `rapid` along X at safe height, plunge `plunge`, feed
// `feed` along Y; no retract.
std::vector<std::uint8_t> Stream(float rapid, float plunge, float feed) {
    return mcBuildMoveStream([&](auto& sink) {
        const mcMovePoint home{0, 0, 20, 0}, a{rapid, 0, 20, 0}, b{rapid, 0, 20 - plunge, 0},
            c{rapid, feed, 20 - plunge, 0};
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
        at += WriteLineMove(sink, mcMoveKind::Rapid, home, a, at);
        at += WriteLineMove(sink, mcMoveKind::Plunge, a, b, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, b, at);
        at += WriteLineMove(sink, mcMoveKind::Feed, b, c, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, c, at);
        return at + WritePointMove(sink, mcMoveKind::End, home, at);
    });
}

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSummarySettings(); }
    void TearDown() override { ResetSummarySettings(); }

    std::int32_t Estimate(std::unique_ptr<mcTool> tool, float rapid, float plunge, float feed, bool inMM = true) {
        mcToolpathPosData pos;
        pos.InMM = inMM;
        mcToolpath tp("T", std::move(tool), pos, nullptr);
        tp.SetMoveData(Stream(rapid, plunge, feed));
        return EstimateToolpathTime(tp);
    }
    mcTestJob job;
};

}  // namespace

TEST(TimeForLength, EveryRateCodeAgainstHandWorkedSeconds) {
    const struct {
        double length;
        bool inMM;
        double rate;
        int units;
        double seconds;
    } cases[] = {
        {100, true, 10, 0, 10},           // mm/s
        {1000, true, 1000, 1, 60},        // mm/min
        {3000, true, 3, 2, 60},           // m/min
        {2, false, 1, 3, 2},              // in/s, inch length
        {254, true, 60, 4, 10},           // in/min
        {304.8, true, 1, 5, 60},          // ft/min: one foot at one foot a minute
        {12, false, 2, 5, 30},            // ft/min, inch length: a foot at 2 ft/min
        {100, true, 10, 9, 10},           // unknown code as mm/s
        {1, true, 0, 0, 10000},           // zero rate taken as 0.0001
        {1, true, -5, 1, 600000},         // negative rate too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " at " << c.rate << " code " << c.units);
        EXPECT_NEAR(TimeForLength(c.length, c.inMM, c.rate, c.units), c.seconds, 1e-9 * c.seconds);
    }
}

TEST_F(TimeTest, FeedAndRapidsGiveTheWorkedExample) {
    // Feed 1000 mm at 1000 mm/min, rapid 500 mm at 100 mm/s, scale 2:
    // 60 s x 2 + 5 s = 125 s, "00:02:05".
    const std::int32_t s = Estimate(Tool(1000, 300, mcFeedRateUnits::MM_MIN), 500, 0, 1000);
    EXPECT_EQ(s, 125);
    EXPECT_EQ(FormatElapsedTime(s), "00:02:05");
}

TEST_F(TimeTest, EachStepTruncatesAndPlungesUseThePlungeRate) {
    // Feed 10 mm at 1 mm/s = 10 s, plunge 0.5 mm at 1 mm/s: cutting 10.5 s x 2 =
    // 21 s; rapid 7.9 mm at 100 mm/s adds 0.079 s, truncated away.
    EXPECT_EQ(Estimate(Tool(1, 1, mcFeedRateUnits::MM_SEC), 7.9f, 0.5f, 10), 21);
    GetSummarySettings().ScaleFactor = 1.0;
    // 10.5 s truncates to 10; rapid 150 mm = 1.5 s truncates to 1.
    EXPECT_EQ(Estimate(Tool(1, 1, mcFeedRateUnits::MM_SEC), 150, 0.5f, 10), 11);
}

TEST_F(TimeTest, FeetPerMinuteIsTheTrueTime) {
    GetSummarySettings().ScaleFactor = 1.0;
    // 3048 mm at 10 ft/min = 60 s (the old formula gave 144 times that).
    EXPECT_EQ(Estimate(Tool(10, 10, mcFeedRateUnits::FEET_MIN), 0, 0, 3048), 60);
    // An inch job: 120 in at 10 ft/min = 60 s.
    EXPECT_EQ(Estimate(Tool(10, 10, mcFeedRateUnits::FEET_MIN, false), 0, 0, 120, false), 60);
}

TEST_F(TimeTest, AZeroFeedGivesALargeFiniteTimeAndARapidRateOfZeroUses50MmPerSecond) {
    // 1000 mm at 0.0001 mm/min is 6e8 s, x2 = 1.2e9: still an int.
    EXPECT_EQ(Estimate(Tool(0, 300, mcFeedRateUnits::MM_MIN), 0, 0, 1000), 1200000000);
    // 10 000 mm: 1.2e10 s, beyond 2^31: clamped, never undefined.
    EXPECT_EQ(Estimate(Tool(0, 300, mcFeedRateUnits::MM_MIN), 0, 0, 10000), kMaxToolpathSeconds);
    EXPECT_EQ(Estimate(Tool(0, 0, mcFeedRateUnits::MM_MIN), 9000, 9000, 9000), kMaxToolpathSeconds);

    GetSummarySettings().Loaded = true;
    GetSummarySettings().RapidRate = 0;
    GetSummarySettings().RapidUnits = 4;  // ignored with the fallback
    EXPECT_EQ(Estimate(Tool(1000, 300, mcFeedRateUnits::MM_MIN), 500, 0, 0), 10);
}

TEST_F(TimeTest, SettingsAreClampedAsTheyAreRead) {
    const struct {
        const char* rapid;
        int units;
        const char* scale;
        double wantRapid;
        int wantUnits;
        double wantScale;
    } cases[] = {
        {"250.5", 3, "1.5", 250.5, 3, 1.5},
        {"-1", 7, "0.5", 100, 0, 1},
        {"0", -1, "3", 0, 0, 3},
        {"nan", 5, "inf", 100, 5, 2},
        {"1e400", 2, "-inf", 100, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rapid);
        ResetSummarySettings();
        ProfileWriteString(kSection, "RapidRate", c.rapid);
        ProfileWriteInt(kSection, "RapidUnits", c.units);
        ProfileWriteString(kSection, "ScaleFactor", c.scale);
        LoadSummarySettings();
        const mcToolpathTimeSettings& s = GetSummarySettings();
        EXPECT_TRUE(s.Loaded);
        EXPECT_EQ(s.RapidRate, c.wantRapid);
        EXPECT_EQ(s.RapidUnits, c.wantUnits);
        EXPECT_EQ(s.ScaleFactor, c.wantScale);
    }
    GetSummarySettings().RapidRate = 42;
    SaveSummarySettings();
    EXPECT_EQ(ProfileGetDouble(kSection, "RapidRate", 0), 42);
}

}  // namespace unity_mcToolpathTimeTest
