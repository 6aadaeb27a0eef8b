#include "q3dFramePacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Offers a frame every `step` ms for `span` ms from `start`; the frames shown.
int Shown(std::int32_t start, std::int32_t step, std::int32_t span) {
    q3dFramePacer pacer;
    int shown = 0;
    for (std::int64_t t = 0; t < span; t += step) {
        const auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(t));
        if (!pacer.Due(now)) continue;
        pacer.Presented(now);
        ++shown;
    }
    return shown;
}

}  // namespace

TEST(q3dFramePacer, TheFirstFrameIsDueAndThenOneEveryFortyMilliseconds) {
    q3dFramePacer pacer;
    EXPECT_TRUE(pacer.Due(1000));
    pacer.Presented(1000);
    EXPECT_FALSE(pacer.Due(1000));
    EXPECT_FALSE(pacer.Due(1039));
    EXPECT_TRUE(pacer.Due(1040));
}

TEST(q3dFramePacer, OffersFasterThanTheRateGiveTwentyFiveFramesASecond) {
    const std::int32_t nearWrap = std::numeric_limits<std::int32_t>::max() - 500;
    const struct {
        std::int32_t start, step;
        int frames;
    } cases[] = {
        {0, 1, 25},        // a frame offered every millisecond
        {0, 20, 25},       // every tick of the walk
        {0, 30, 17},       // slower offers: every second one is shown (0, 60, 120, ...)
        {nearWrap, 5, 25}, // across the clock's wrap
        {-12345, 8, 25},   // a clock below zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " step " << c.step);
        EXPECT_EQ(Shown(c.start, c.step, 1000), c.frames);
    }
}
