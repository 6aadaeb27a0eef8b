// The relief's software light: diffuse and half-vector specular over an ambient
// base, channels rounded down and held below full white.
#include <gtest/gtest.h>

#include <cmath>

#include "ReliefShadingLight.h"

namespace unity_rlfShadingLightTest {

TEST(ReliefShadingLightTest, ChannelsFollowTheFormula)
{
    // Light straight above, eye straight above: half vector (0, 0, 1).
    const ReliefShadingLight light(0x204060, 0.55, 0.6, 7, 0.4, {0, 0, 5}, 140.0, {0, 0, 1});
    const double tilt = std::sqrt(0.5);
    struct Case { geVector3 normal; std::uint32_t colour; std::uint32_t want; };
    const Case cases[] = {
        // d = 1: (0.4 + 0.55) c + 0.6 * 140 = 0.95 c + 84.
        {{0, 0, 1}, 0x000000, 0x545454},
        {{0, 0, 1}, 0x0A1464, 0x5D67B3},   // 10 -> 93, 20 -> 103, 100 -> 179
        // 45 degrees: d = h.n = 0.7071; specular 0.7071^7 * 84 = 7.42.
        {{tilt, 0, tilt}, 0x646464, static_cast<std::uint32_t>(std::floor((0.4 + 0.55 * tilt) * 100 +
                                                                          std::pow(tilt, 7) * 84)) * 0x010101},
        // Facing away: the ambient part alone, rounded down.
        {{0, 0, -1}, 0x0A1464, 0x040828},  // 4, 8, 40
        {{1, 0, 0}, 0xFFFFFF, 0x666666},   // d = 0 counts as away: 0.4 * 255 = 102
        // Bright highlight: 0.95 * 255 + 84 = 326, held at 254.
        {{0, 0, 1}, 0xFFFFFF, 0xFEFEFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " n " << c.normal.x << "," << c.normal.z);
        EXPECT_EQ(light.ShadeColour(c.normal, c.colour), c.want);
    }
    EXPECT_EQ(light.Shade({0, 0, 1}), light.ShadeColour({0, 0, 1}, 0x204060));
}

TEST(ReliefShadingLightTest, DirectionsAreUnitAndTheLevelIsTruncated)
{
    const ReliefShadingLight light(0xFFFFFF, 0.0, 1.0, 1, 0.0, {0, 0, 10}, 100.9, {1, 0, 0});
    EXPECT_DOUBLE_EQ(light.GetLightDirection().z, 1.0);
    EXPECT_NEAR(light.GetHalfVector().x, std::sqrt(0.5), 1e-12);
    // Specular only: |h.n|^1 * 1 * 100 (not 100.9) on every channel.
    EXPECT_EQ(light.ShadeColour({0, 0, 1}, 0), static_cast<std::uint32_t>(std::floor(std::sqrt(0.5) * 100)) * 0x010101);
}

}  // namespace unity_rlfShadingLightTest
