// The main window's rules as text: read-outs, widths, grey pictures, page tables,
// window-state and screen-layout strings. Run in the "C" locale and again in a
// locale with a decimal comma, which must change nothing.
#include "apFrameRules.h"
#include "q3dScreenLayout.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "vwmStateList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace unity_apFrameRulesTest {

namespace {

// Runs the body once per locale (C, then a comma locale when one can be had).
template <class Body>
void InEachLocale(Body body) {
    // Copied into a string because setlocale returns a pointer to storage that a later setlocale
    // call may overwrite.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const std::string& locale : {std::string("C"), tp::testing::CommaLocale()}) {
        // An empty name means no comma locale was found; the body then runs in "C" only.
        if (locale.empty()) continue;
        std::setlocale(LC_NUMERIC, locale.c_str());
        SCOPED_TRACE("locale " + locale);
        body();
    }
    // Still reached when an ASSERT fails in the body, since that returns from the body alone, so
    // later tests get the locale they started with.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// Builds a valid selection of one object on a known layer; the tests then spoil one field at a
// time to reach the other read-outs.
apSelectionSize One(double w, double h, const std::string& layer) {
    apSelectionSize s;
    s.boxValid = true, s.width = w, s.height = h, s.count = 1, s.layerFound = true, s.layerName = layer;
    return s;
}

}  // namespace

TEST(FrameRules, ReadOutsInEachLocale) {
    InEachLocale([] {
        // The layer name is left empty here because a count above one shows "S:4" in place of the
        // layer.
        apSelectionSize several = One(12.5, 3, "");
        several.count = 4;
        apSelectionSize lost = One(1, 1, "x");
        lost.layerFound = false;
        apSelectionSize invalid = One(1, 1, "x");
        invalid.boxValid = false;
        // Sizes have three decimals in millimetres and four otherwise. A layer name of 24
        // characters is shown whole; one of 25 is cut to 21 plus "...", which makes 24 again. A
        // width of 1000000 is refused while a height of 999999.99 still prints. A lost layer, an
        // invalid box or a default selection gives no text at all.
        struct Case {
            apSelectionSize size;
            bool inMM;
            std::string text;
        } cases[] = {
            {One(12.5, 3, "Layer 1"), true, "W:12.500   H:3.000  L:Layer 1 "},
            {One(12.5, 3, "Layer 1"), false, "W:12.5000   H:3.0000  L:Layer 1 "},
            {One(1, 2, std::string(24, 'a')), true, "W:1.000   H:2.000  L:" + std::string(24, 'a') + " "},
            {One(1, 2, std::string(25, 'a')), true, "W:1.000   H:2.000  L:" + std::string(21, 'a') + "... "},
            {several, true, "W:12.500   H:3.000  S:4 "},
            {several, false, "W:12.5000   H:3.0000  S:4 "},
            {One(1000000, 3, "L"), true, "* INVALID SIZE *"},
            {One(3, 999999.99, "L"), true, "W:3.000   H:999999.990  L:L "},
            {lost, true, ""},
            {invalid, true, ""},
            {apSelectionSize{}, true, ""},
        };
        for (const Case& c : cases) EXPECT_EQ(apSelectionSizeText(c.size, c.inMM), c.text);

        // A minus sign takes the place of a padding space, so 1.5000 and -2.0000 end in the same
        // column. The last flag adds the Z part, and the first one being false leaves a single
        // space rather than an empty text.
        EXPECT_EQ(apCursorPaneText(true, 1.5, -2, 3, true), "X:  1.5000 Y: -2.0000 Z:  3.0000 ");
        EXPECT_EQ(apCursorPaneText(true, 1.5, -2, 3, false), "X:  1.5000 Y: -2.0000 ");
        EXPECT_EQ(apCursorPaneText(false, 1, 2, 3, true), " ");
        // Unlike the selection read-out, this line adds no padding zeros: 12.5 stays 12.5, and
        // 12.34567 is rounded to 12.3457.
        EXPECT_EQ(apModelSizeLine("Width  ", 'X', 12.5, true, "mm"), "Width  (X): 12.5 mm");
        EXPECT_EQ(apModelSizeLine("Width  ", 'X', 12.34567, false, "inches"), "Width  (X): 12.3457 inches");
        EXPECT_EQ(apModelSizeLine("Height ", 'Z', 0.25, true, "mm"), "Height (Z): 0.25 mm");
    });
}

TEST(FrameRules, ToolboxWidthMarker) {
    // found tells only whether the marker occurs in the text, not whether its number was usable.
    // So 500, 200 and a missing number give 245 with found true, while a text without the marker
    // gives 245 with found false. In the last case the leading x shifts everything by one, so
    // reading at 18 meets "=300" and falls back to 245.
    struct Case {
        std::string text;
        int width;
        bool found;
    } cases[] = {
        {"TOOLBOX_TAB_WIDTH=245", 245, true}, {"TOOLBOX_TAB_WIDTH=246", 246, true},
        {"TOOLBOX_TAB_WIDTH=499", 499, true}, {"TOOLBOX_TAB_WIDTH=500", 245, true},
        {"TOOLBOX_TAB_WIDTH=200", 245, true}, {"TOOLBOX_TAB_WIDTH=", 245, true},
        {"TOOLBOX_WIDTH=300", 245, false},    {"", 245, false},
        // The number is read where the marker should stand, 18 characters in.
        {"xTOOLBOX_TAB_WIDTH=300", 245, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected value, so a call that never writes to found fails
        // the check.
        bool found = !c.found;
        EXPECT_EQ(apReadToolboxTabWidth(c.text, kDefaultToolboxWidth, &found), c.width);
        EXPECT_EQ(found, c.found);
    }
    // 96 dpi is the base at which a width is unchanged; others scale by dpi / 96 and round to the
    // nearest pixel.
    EXPECT_EQ(ScaleByDpi(245, 96), 245);
    EXPECT_EQ(ScaleByDpi(245, 144), 368);  // 367.5 rounds up
    EXPECT_EQ(ScaleByDpi(35, 120), 44);    // 43.75
}

TEST(FrameRules, GreyPixelsWorkedOutByHand) {
    // 255 * ((0.587 G + 0.299 R + 0.114 B) / 255) ^ 0.9, truncated:
    // (100,150,200): 140.75 / 255 = 0.55196; ^0.9 = 0.58578; * 255 = 149.37.
    // (255,0,0): 0.299 ^ 0.9 = 0.33737 -> 86.03; (0,0,255): 0.114 ^ 0.9 = 0.14149 -> 36.08.
    EXPECT_EQ(apGreyLevel(100, 150, 200), 149);
    EXPECT_EQ(apGreyLevel(255, 0, 0), 86);
    EXPECT_EQ(apGreyLevel(0, 0, 255), 36);
    EXPECT_EQ(apGreyLevel(255, 255, 255), 255);
    EXPECT_EQ(apGreyLevel(0, 0, 0), 0);
    // The value passed to apGreyPixels marks pixels to leave alone, so 0xFFFF00FF comes back
    // unchanged. In the others the top byte is kept and the lower three all become the grey level:
    // 0x80646496 gives 115, which is 0x73, hence 0x80737373.
    std::vector<std::uint32_t> pixels = {0xFFFF00FF, 0x80646496, 0xFFFF00FF, 0xFFFFFFFF};
    apGreyPixels(pixels, 0xFFFF00FF);
    // (0x64, 0x64, 0x96) = (100, 100, 150): 0.587*100 + 29.9 + 17.1 = 105.7; /255 = 0.41451 -> 0.45267 -> 115.43
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFFFF00FF, 0x80737373, 0xFFFF00FF, 0xFFFFFFFF}));
}

TEST(FrameRules, MenusLoseHiddenCommandsAndTakeTheProductName) {
    EXPECT_TRUE(apIsHiddenCommand(881));
    EXPECT_TRUE(apIsHiddenCommand(33171));
    EXPECT_TRUE(apIsHiddenCommand(33265));
    EXPECT_FALSE(apIsHiddenCommand(57600));
    // Each occurrence of the full two-word name is replaced, even two in a row, but its first word
    // alone is left as it is.
    EXPECT_EQ(apReplaceProductName("&About Tapercut Pro...", "Carver"), "&About Carver...");
    EXPECT_EQ(apReplaceProductName("Tapercut ProTapercut Pro", "X"), "XX");
    EXPECT_EQ(apReplaceProductName("Tapercut", "X"), "Tapercut");
}

TEST(FrameRules, PageTables) {
    const auto& pages = apDrawingPages();
    // An ASSERT, because pages[17] below would read past the end of a shorter table.
    ASSERT_EQ(pages.size(), 18u);
    EXPECT_EQ(pages[0].commands, (std::vector<int>{57600, 57601, 57603, 32849, 33125}));
    EXPECT_EQ(pages[17].group, 375);
    EXPECT_EQ(pages[17].commands.size(), 11u);
    EXPECT_EQ(apDrawingImages().size(), 26u);
    EXPECT_EQ(apToolpathImages().size(), 20u);
    ASSERT_EQ(apToolpathPages().size(), 2u);
    EXPECT_EQ(apToolpathPages()[0].commands.size(), 26u);  // nine rows of three, the last row two
    EXPECT_EQ(apRecentFileCaption("/home/u/jobs/sign.ktp"), "sign.ktp");
    EXPECT_EQ(apRecentFileCaption("sign.ktp"), "sign.ktp");
}

TEST(FrameRules, ModelSizeLayout) {
    // 96 dpi: u = 10; the block starts 90 pixels above the bottom.
    apModelSizeLayout l = apLayoutModelSize(false, true, 700, 605, 96);
    // The block starts at 700 - 90 = 610, the title's place. The first line follows 2u lower at
    // 630 and the third at 670, so lines are 20 pixels apart.
    ASSERT_TRUE(l.draw);
    EXPECT_EQ(l.titleY, 610);
    EXPECT_EQ(l.lineX, 20);
    EXPECT_EQ(l.lineY[0], 630);
    EXPECT_EQ(l.lineY[2], 670);
    EXPECT_FALSE(apLayoutModelSize(false, true, 694, 605, 96).draw);  // 604 < 605: too short
    // 695 - 90 = 605 just reaches the limit, so equality is enough to draw.
    EXPECT_TRUE(apLayoutModelSize(false, true, 695, 605, 96).draw);
    EXPECT_FALSE(apLayoutModelSize(false, false, 2000, 605, 96).draw);  // no material
    EXPECT_FALSE(apLayoutModelSize(true, true, 2000, 605, 96).draw);    // a form covers it
    // 192 dpi: u = 20 and the room needed doubles.
    EXPECT_FALSE(apLayoutModelSize(false, true, 1389, 605, 192).draw);
    // The 605 is given at 96 dpi and scaled inside: at 192 dpi the block takes 180 and the limit
    // is 1210, so 1390 fits and 1389 does not.
    EXPECT_TRUE(apLayoutModelSize(false, true, 1390, 605, 192).draw);
    // Labels are padded to the longest one plus a space, here seven characters, so the axis
    // letters line up in apModelSizeLine.
    EXPECT_EQ(apPadAxisLabels({"Width", "Height", "Thick"}),
              (std::vector<std::string>{"Width  ", "Height ", "Thick  "}));
    // The splitter keeps 175 pixels free on both sides: of 600, it may stand between 175 and 600 -
    // 175 = 425.
    EXPECT_EQ(apLimitSplitterDrag(10, 600), 175);
    EXPECT_EQ(apLimitSplitterDrag(590, 600), 425);
    EXPECT_EQ(apLimitSplitterDrag(300, 600), 300);
}

TEST(WindowStates, StateStrings) {
    vwmState s;
    // After the leading number come the name, the visible, floating and maximised flags, and a
    // rectangle of four numbers.
    ASSERT_TRUE(vwmParseState("1|3dView|1|0|1|0 0 800 600|", s));
    EXPECT_EQ(s.name, "3dView");
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.floating);
    EXPECT_TRUE(s.maximised);
    EXPECT_EQ(s.rect, (q3dRect{0, 0, 800, 600}));
    EXPECT_EQ(vwmFormatState(s), "1|3dView|1|0|1|0 0 800 600|");
    // A leading 0 is accepted as well as 1, the closing bar may be missing, and negative
    // coordinates are allowed.
    ASSERT_TRUE(vwmParseState("0|Dlg|7|1|0|-10 20 -30 40", s));  // any non-zero number sets a flag
    EXPECT_TRUE(s.visible && s.floating && !s.maximised);
    // Each text breaks one thing: the leading number, the name, the rectangle's count or digits,
    // or the number of fields. A refused text must leave the target untouched, which the name
    // "keep" shows.
    for (const char* bad : {"2|3dView|1|0|1|0 0 800 600|", "|3dView|1|0|1|0 0 800 600|", "1||1|0|1|0 0 800 600|",
                            "1|3dView|1|0|1||", "1|3dView|1|0|1|0 0 800|", "1|3dView|1|0|1|0 0 800 600 5|",
                            "1|3dView|1|0|1|0 0 800 x|", "1|3dView|1|0", "x|3dView|1|0|1|0 0 800 600|", ""}) {
        SCOPED_TRACE(bad);
        vwmState untouched;
        untouched.name = "keep";
        EXPECT_FALSE(vwmParseState(bad, untouched));
        EXPECT_EQ(untouched.name, "keep");
    }
    EXPECT_EQ(vwmFormatState(vwmState{}), "");
}

TEST(WindowStates, ScreenLayoutStrings) {
    q3dScreenLayout l;
    l.monitors_ = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    l.further_ = {0, 0, 3200, 1080};
    // The order is a leading 1, the monitor count, the further rectangle, then one rectangle per
    // monitor.
    EXPECT_EQ(l.Format(), "1|2|0 0 3200 1080|0 0 1920 1080|1920 0 3200 1024|");
    q3dScreenLayout back;
    ASSERT_TRUE(back.Parse(l.Format()));
    EXPECT_TRUE(back.Equals(l));
    EXPECT_EQ(back.further_, l.further_);
    q3dScreenLayout moved = l;
    moved.further_ = {};
    EXPECT_TRUE(moved.Equals(l));  // the further rectangle is not compared
    // The order of monitors counts: the same two rectangles swapped make a different layout.
    std::swap(moved.monitors_[0], moved.monitors_[1]);
    EXPECT_FALSE(moved.Equals(l));
    // Refused are a leading 2, counts of 0 and 100, a count of 2 with one monitor rectangle given,
    // and rectangles with too few or unreadable numbers.
    for (const char* bad : {"", "2|1|0 0 1 1|0 0 1 1|", "1|0|0 0 1 1|", "1|100|0 0 1 1|", "1|2|0 0 1 1|0 0 1 1|",
                            "1|1|0 0 1|0 0 1 1|", "1|1|0 0 1 1|0 0 1 x|"}) {
        SCOPED_TRACE(bad);
        q3dScreenLayout r;
        EXPECT_FALSE(r.Parse(bad));
    }
}

namespace {

// FakeScreens gets no context argument, so the monitors it reports are kept here, where a test can
// change them.
std::vector<q3dRect> gMonitors;
void FakeScreens(std::vector<q3dRect>& monitors, q3dRect& desktop) {
    monitors = gMonitors;
    desktop = {0, 0, 5000, 5000};
}

// Gives each test a fake one-monitor screen, a list with two states and a profile section of its
// own.
class StateListTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMonitors = {{0, 0, 1920, 1080}};
        // Must come before list.Reset(), which captures the screen layout that Load later compares
        // with the saved one.
        q3dSetScreenSource(&FakeScreens);
        // The counter is shared by all tests of the fixture, so entries written by one do not turn
        // up in another's section.
        section = "WindowLayoutTest" + std::to_string(++serial);
        list.Reset();
        list.StoreState({"3dView", true, false, true, {0, 0, 800, 600}});
        list.StoreState({"2dView", true, false, false, {1, 2, 3, 4}});
    }
    // Drops the fake source again, so tests that follow do not see these monitors.
    void TearDown() override { q3dSetScreenSource(nullptr); }
    static inline int serial = 0;
    std::string section;
    vwmStateList list;
};

}  // namespace

TEST_F(StateListTest, SavedListLoadsBackAndNamesCompareWithoutCase) {
    // The name differs from "3dView" only in case, so the count stays at two, and the stored
    // spelling becomes the new one.
    list.StoreState({"3DVIEW", false, false, false, {5, 6, 7, 8}});  // replaces, keeps its place
    ASSERT_EQ(list.States().size(), 2u);
    ASSERT_TRUE(list.Save(section));
    vwmStateList other;
    other.Reset();
    ASSERT_TRUE(other.Load(section));
    ASSERT_EQ(other.States().size(), 2u);
    const vwmState* s = other.FindState("3dview");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "3DVIEW");
    EXPECT_EQ(s->rect, (q3dRect{5, 6, 7, 8}));
    EXPECT_EQ(other.FindState(""), nullptr);
}

// Saves a good list, then damages the stored entries one way at a time. Every refused Load must
// leave "Old" as the sole entry, even when the first stored states were readable.
TEST_F(StateListTest, BadLoadsKeepTheOldList) {
    ASSERT_TRUE(list.Save(section));
    vwmStateList other;
    other.Reset();
    other.StoreState({"Old", true, false, false, {}});
    auto kept = [&] { return other.States().size() == 1 && other.FindState("Old"); };

    // Entries are numbered from 0, so a count of 3 asks for WindowInfo2, which Save did not write.
    WriteProfileInt(section, "WindowInfoCount", 3);  // more than were stored
    EXPECT_FALSE(other.Load(section));
    EXPECT_TRUE(kept());
    WriteProfileInt(section, "WindowInfoCount", 1001);
    // Index 1000 is the last one a count of 1001 would reach.
    WriteProfileString(section, "WindowInfo1000", "1|x|1|1|1|0 0 1 1|");
    EXPECT_FALSE(other.Load(section));
    EXPECT_TRUE(kept());
    // Puts the count right again, so the malformed entry is the only thing left to refuse.
    WriteProfileInt(section, "WindowInfoCount", 2);
    WriteProfileString(section, "WindowInfo1", "1|2dView|1|0|0|1 2 3|");  // malformed
    EXPECT_FALSE(other.Load(section));
    EXPECT_TRUE(kept());
    WriteProfileString(section, "WindowInfo1", "1|2dView|1|0|0|1 2 3 4|");
    gMonitors.push_back({1920, 0, 3000, 1000});  // another monitor arrangement
    // Reset runs after the second monitor was added, so this list holds a two-monitor layout that
    // does not match the saved one.
    vwmStateList elsewhere;
    elsewhere.Reset();
    EXPECT_FALSE(elsewhere.Load(section));
    gMonitors.pop_back();
    // With the entries repaired the load succeeds and replaces the old content: two states, not
    // three.
    EXPECT_TRUE(other.Load(section));
    EXPECT_EQ(other.States().size(), 2u);
    EXPECT_FALSE(vwmStateList().Load(section));  // no screen layout captured
    EXPECT_FALSE(other.Load(""));
}

TEST(FrameRules, ViewFrameAndMainWindowTitles) {
    struct Case {
        bool hasDocument;
        const char* document;
        const char* frame;
        const char* text;
    } cases[] = {
        {true, "Sign", "3D View", "Sign - 3D View"},
        {true, "Sign", "", "Sign"},
        {false, "Sign", "3D View", "3D View"},
        {false, "", "", ""},
    };
    // The document's title is used only when there is a document, and the dash only when both
    // parts have text.
    for (const Case& c : cases) EXPECT_EQ(apChildFrameText(c.hasDocument, c.document, c.frame), c.text) << c.text;

    // A missing view frame leaves the product name alone; a maximised one adds its
    // window text in brackets; otherwise the document's title wins over the frame's own.
    EXPECT_EQ(apMainFrameTitle("P", false, false, true, "Sign", "3D View"), "P");
    EXPECT_EQ(apMainFrameTitle("P", true, true, true, "Sign", "3D View"), "P - [Sign - 3D View]");
    EXPECT_EQ(apMainFrameTitle("P", true, true, true, "Sign", ""), "P - [Sign]");
    EXPECT_EQ(apMainFrameTitle("P", true, true, false, "", ""), "P");
    EXPECT_EQ(apMainFrameTitle("P", true, false, true, "Sign", "3D View"), "P - Sign");
    EXPECT_EQ(apMainFrameTitle("P", true, false, false, "", "3D View"), "P - 3D View");
    EXPECT_EQ(apMainFrameTitle("P", true, false, false, "", ""), "P");

    // Without a known area the frame gets 4000 by 4000; with one it is 20 pixels larger each way,
    // so 1200 by 800 gives 1220 by 820.
    EXPECT_EQ(apChildFrameInitialRect(false, 0, 0), (apRect{0, 0, 4000, 4000}));
    EXPECT_EQ(apChildFrameInitialRect(true, 1200, 800), (apRect{0, 0, 1220, 820}));
}

TEST(FrameRules, ViewFramesFollowTheAreaInProportion) {
    using A = apChildResize;
    // Both new sides must exceed 100, so 101 by 101 passes. An empty old area gives no ratio to
    // scale by. A maximised frame is not placed, only posted to.
    struct Case {
        bool shown, active, maximised;
        int oldW, oldH, newW, newH;
        A action;
    } cases[] = {
        {true, true, false, 800, 600, 1000, 900, A::PlaceAndPost},
        {true, true, true, 800, 600, 1000, 900, A::PostOnly},
        {false, true, false, 800, 600, 1000, 900, A::Nothing},  // minimised
        {true, false, false, 800, 600, 1000, 900, A::Nothing},  // no active frame
        {true, true, false, 800, 600, 100, 900, A::Nothing},    // must be over 100 by 100
        {true, true, false, 800, 600, 101, 101, A::PlaceAndPost},
        {true, true, false, 0, 600, 1000, 900, A::Nothing},  // old area empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(apChildResizeAction(c.shown, c.active, c.maximised, c.oldW, c.oldH, c.newW, c.newH), c.action)
            << c.oldW << "x" << c.oldH << " -> " << c.newW << "x" << c.newH;

    // Each edge is scaled by new / old, then 0.5 is added and the fraction dropped. In the first
    // move 100 * 1000 / 800 = 125; in the second 1 * 100 / 3 + 0.5 = 33.83, giving 33. For
    // negative edges this ends one pixel higher: -80 becomes -40 + 0.5 = -39.5, so -39.
    struct Move {
        apRect from;
        int oldW, oldH, newW, newH;
        apRect to;
    } moves[] = {
        {{100, 60, 500, 300}, 800, 600, 1000, 900, {125, 90, 625, 450}},
        {{1, 1, 2, 2}, 3, 3, 100, 100, {33, 33, 67, 67}},             // 33.83 and 67.17 truncated
        {{0, 0, 1600, 1200}, 800, 600, 400, 300, {0, 0, 400, 300}},   // beyond the area: pulled in
        {{-80, -60, 400, 300}, 800, 600, 400, 300, {-39, -29, 200, 150}},  // -39.5 truncates towards zero
    };
    for (const Move& m : moves)
        EXPECT_EQ(apProportionalRect(m.from, m.oldW, m.oldH, m.newW, m.newH), m.to) << m.from.left << "," << m.from.top;
}

// A form's OK and Cancel (rows 520 to 546 of a 560-pixel form) in a panel that
// shows only part of it.
TEST(FrameRules, AButtonRowStaysInSightWhileItsPanelScrolls) {
    // The shift is the visible bottom minus 546 when the row would lie below it, as in 300 - 546 =
    // -246, and never moves the row down. If the panel is lower than the row's 26 pixels, the
    // row's top wins: 200 - 520 = -320 rather than 210 - 546 = -336.
    const struct Case {
        const char* what;
        int visibleTop, visibleBottom;
        int shift;
    } cases[] = {
        {"the whole form in sight", 0, 600, 0},
        {"its own place just in sight", 100, 546, 0},
        {"the top part shown: up to the visible bottom", 0, 300, -246},
        {"scrolled part of the way", 120, 420, -126},
        {"scrolled past its place: it stays there", 540, 840, 0},
        {"the form starts lower in the panel", -200, 100, -446},
        {"a panel lower than the row: at the visible top", 200, 210, -320},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apButtonRowShift(520, 546, c.visibleTop, c.visibleBottom), c.shift) << c.what;
}

}  // namespace unity_apFrameRulesTest
