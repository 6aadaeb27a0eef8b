#include "odaDxfText.h"

#include "tpTestRun.h"
#include "txtCorvaneFont.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace unity_odaDxfTextTest {

namespace {

TEST(odaDxfText, FormattingCodesLeaveThePlainText) {
    const struct {
        bool mtext;
        const char* in;
        const char* out;
    } cases[] = {
        {true, "Hi\\PThere", "Hi\nThere"},
        {true, "{\\fArial|b1|i0;Bold} and \\H2.5x;big", "Bold and big"},
        {true, "a\\~b \\Lunder\\l \\\\ \\{x\\}", "a b under \\ {x}"},
        {true, "cut\\fArial", "cut"},   // a code without its ';' ends the text
        {false, "45%%d %%p0.1 %%c8", "45\xC2\xB0 \xC2\xB1" "0.1 \xE2\x8C\x80" "8"},
        {false, "%%uLink%%u 100%%%", "Link 100%"},
        {false, "50%", "50%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.mtext ? odaMTextPlain(c.in) : odaTextPlain(c.in), c.out);
    }
}

// A budget seeing the first outline of a line of 100,000 characters sees it
// before the rest of the line is made: until then the layout holds no more
// than a glyph or two (all of them made first took about 80 MB here).
TEST(odaDxfText, AnOutlineIsShownToItsBudgetBeforeTheRestOfItsLineIsMade) {
#ifdef TP_SANITIZED_BUILD
    TP_SKIP_BY_DESIGN() << "the sanitizer's allocator keeps no glibc heap count";
#endif
    odaDxfTextFonts fonts;
    fonts.Layout("W", "", 1.0, 1.0, 0.001);   // the font, loaded before the count
    const std::size_t before = mallinfo2().uordblks;
    std::size_t heldAtFirst = 0;
    struct Stop {};
    EXPECT_THROW(fonts.Layout(std::string(100'000, 'W'), "", 1.0, 1.0, 0.001,
                              [&](std::size_t) {
                                  heldAtFirst = mallinfo2().uordblks - before;
                                  throw Stop{};
                              }),
                 Stop);
    EXPECT_LT(heldAtFirst, 1u << 20) << "bytes held when the first outline was shown";
}

TEST(odaDxfText, LinesStackDownwardsAndAnUnusableHeightGivesNothing) {
    odaDxfTextFonts fonts;
    const odaDxfTextLines two = fonts.Layout("H\nH", "", 3.0, 1.0, 0.001);
    ASSERT_EQ(two.count, 2);
    double lowest = 0.0;
    for (const auto& outline : two.outlines)
        for (const gePoint2& q : outline) lowest = std::min(lowest, q.y);
    EXPECT_NEAR(lowest, -5.0, 1e-6);   // the second baseline, 5/3 of the height down
    const odaDxfTextLines wide = fonts.Layout("H", "missing-face.ttf", 3.0, 2.0, 0.001);
    const odaDxfTextLines narrow = fonts.Layout("H", "missing-face.ttf", 3.0, 1.0, 0.001);
    EXPECT_NEAR(wide.width, 2.0 * narrow.width, 1e-9);
    for (double height : {0.0, -1.0, std::nan("")})
        EXPECT_TRUE(fonts.Layout("H", "", height, 1.0, 0.001).outlines.empty());
}

// A shape font's text takes the program's single-line font: open strokes for a
// tool to follow, where a TrueType face gives closed outlines.
TEST(odaDxfText, ShapeFontsTakeTheSingleLineFontsStrokes) {
    ASSERT_TRUE(ScanSingleLineFontFolder(TP_FONTS_DIR, false));
    ASSERT_FALSE(GetSingleLineFontList().empty());
    odaDxfTextFonts fonts;
    const odaDxfTextLines strokes = fonts.Layout("H", "txt.SHX", 2.0, 1.0, 0.001);
    const odaDxfTextLines filled = fonts.Layout("H", "DejaVuSans.ttf", 2.0, 1.0, 0.001);
    ClearSingleLineFontList();
    ASSERT_FALSE(strokes.outlines.empty());
    EXPECT_EQ(std::count(strokes.closed.begin(), strokes.closed.end(), true), 0);
    ASSERT_EQ(filled.outlines.size(), 1u);
    EXPECT_TRUE(filled.closed[0]);
}

}  // namespace

}  // namespace unity_odaDxfTextTest
