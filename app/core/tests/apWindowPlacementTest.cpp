/*
 * Tests how the main window's placement is stored as text, read back and fitted to the screens.
 * DecideWindowPlacement combines the stored text with the show command the program was started
 * with, and FitOntoScreens then deals with screens that have changed since.
 */
#include "apWindowPlacement.h"

#include <gtest/gtest.h>

namespace unity_apWindowPlacementTest {

// The text holds exactly ten numbers: two for flags and show state, four that are -1 here, then
// left, top, right and bottom. An unreadable text leaves the placement empty, and the window opens
// normally.
TEST(WindowPlacementTest, StoredTextTable) {
    const struct {
        const char* text;
        int requested;
        bool read;
        int show;
    } rows[] = {
        {"", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
        {"0,1,-1,-1,-1,-1,10,20,810,620", apSW_SHOWNORMAL, true, apSW_SHOWNORMAL},
        {"2,3,-1,-1,-1,-1,10,20,810,620", apSW_SHOW, true, apSW_SHOWMAXIMIZED},
        // The program asked to start maximised: that wins over the stored state.
        {"0,1,-1,-1,-1,-1,10,20,810,620", apSW_SHOWMAXIMIZED, true, apSW_SHOWMAXIMIZED},
        // A stored minimised state never starts the window minimised.
        {"0,2,-1,-1,-1,-1,10,20,810,620", apSW_SHOWNORMAL, true, apSW_SHOWNORMAL},
        {"0,2,-1,-1,-1,-1,10,20,810,620", apSW_SHOWMINIMIZED, true, apSW_SHOWNORMAL},
        // Fewer than ten numbers, junk, or numbers out of range: the default.
        {"0,1,-1,-1,-1,-1,10,20,810", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
        {"0,1,-1,-1,-1,-1,10,20,810,620,5", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
        {"0,1,-1,-1,-1,-1,10,20,810,x", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
        {"0,1,-1,-1,-1,-1,810,20,10,620", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
        {"0,1,-1,-1,-1,-1,10,20,99999999,620", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
        {"-1,1,-1,-1,-1,-1,10,20,810,620", apSW_SHOWNORMAL, false, apSW_SHOWNORMAL},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const apPlacementDecision d = DecideWindowPlacement(r.text, r.requested);
        EXPECT_EQ(d.placement.has_value(), r.read);
        EXPECT_EQ(d.showCommand, r.show);
    }
}

TEST(WindowPlacementTest, WrittenTextReadsBackAndOffScreenWindowsMoveToThePrimary) {
    // A maximised window is written as 2,3, and a negative left edge is valid and must survive the
    // round trip.
    const apWindowPlacement w = CurrentWindowPlacement({-5, 30, 1200, 900}, true, false);
    EXPECT_EQ(FormatWindowPlacement(w), "2,3,-1,-1,-1,-1,-5,30,1200,900");
    EXPECT_EQ(ParseWindowPlacement(FormatWindowPlacement(w)), w);

    const apRect primary{0, 0, 1920, 1080}, second{1920, 0, 3840, 1080};
    // The window lies wholly on the second screen and stays there. With that screen gone, its 800
    // by 600 size is kept and it moves to the primary's corner.
    EXPECT_EQ(FitOntoScreens({2000, 100, 2800, 700}, {primary, second}, primary), (apRect{2000, 100, 2800, 700}));
    // The second screen is gone.
    EXPECT_EQ(FitOntoScreens({2000, 100, 2800, 700}, {primary}, primary), (apRect{0, 0, 800, 600}));
    // At 4000 by 2900 the window is larger than the primary, so it is cut down to 1920 by 1080 as
    // well as moved.
    EXPECT_EQ(FitOntoScreens({5000, 100, 9000, 3000}, {primary}, primary), (apRect{0, 0, 1920, 1080}));
}

}  // namespace unity_apWindowPlacementTest
