#include "psFonts.h"

#include <gtest/gtest.h>

#include "fnFont.h"

namespace unity_psFontsTest {

TEST(PostScriptFonts, StandardFacesCountAsMissingOnlyWithoutTheirFaces) {
    // fonts-urw-base35 (a package the program needs) has all thirteen.
    EXPECT_EQ(MissingPostScriptFontPercent(fnFontSet::System()), 0.0);
    // A font set of one unrelated face matches nothing to a standard family.
    std::unique_ptr<fnFontSet> none = fnFontSet::FromFiles({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    ASSERT_TRUE(none);
    EXPECT_EQ(MissingPostScriptFontPercent(*none), 100.0);
}

}  // namespace unity_psFontsTest
