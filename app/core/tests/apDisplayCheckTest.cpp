/*
 * Checks that one named display out of three sources is enough for an empty reason, and that with
 * none the same text comes back from arguments and environment.
 */
#include "apDisplayCheck.h"

#include <gtest/gtest.h>

#include "apTestSupport.h"

namespace unity_apDisplayCheckTest {

TEST(DisplayCheckTest, AnyNamedDisplayWillDoAndNoneGivesTheReason) {
    EXPECT_TRUE(apMissingDisplayReason("offscreen", nullptr, nullptr).empty());
    EXPECT_TRUE(apMissingDisplayReason(nullptr, ":0", nullptr).empty());
    EXPECT_TRUE(apMissingDisplayReason(nullptr, nullptr, "wayland-0").empty());
    // Set but empty counts as unset, as the toolkit treats it.
    const std::string reason = apMissingDisplayReason("", "", nullptr);
    EXPECT_NE(reason.find("DISPLAY"), std::string::npos);
    EXPECT_EQ(reason, apMissingDisplayReason(nullptr, nullptr, nullptr));

    // The call without arguments is compared under these three emptied variables, so a display set
    // where the tests run cannot change its answer.
    apScopedEnv qpa("QT_QPA_PLATFORM", "");
    apScopedEnv x11("DISPLAY", "");
    apScopedEnv wayland("WAYLAND_DISPLAY", "");
    EXPECT_EQ(apMissingDisplayReason(), reason);
}

}  // namespace unity_apDisplayCheckTest
