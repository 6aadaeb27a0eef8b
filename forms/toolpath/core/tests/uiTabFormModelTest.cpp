// The holding-tabs form's rules without a window: placement by distance and by
// number on the selected vectors, the clamped counts, the stored values and
// the profile form's state carried through.
#include <gtest/gtest.h>

#include "mcToolpathManager.h"
#include "uiProfileFormTestSupport.h"
#include "uiTabFormModel.h"
#include "uiToolpathDialogData.h"
#include "utProfile.h"
#include "vcCadContour.h"
#include "vcToolpathTab.h"
#include "tpTestRun.h"

namespace unity_uiTabFormModelTest {

namespace {

using uiDrillFormTestSupport::Polygon;

// Turns each tab into a point on the object's own contour, in the order the tabs are stored.
std::vector<gePoint2> TabPoints(const vcCadContour& object) {
    std::vector<gePoint2> out;
    for (int i = 0; i < object.CountTabs(); ++i) out.push_back(object.GetTab(i)->Position(object.GetContour()));
    return out;
}

// The order counts, as points are compared index by index. The size check must be fatal because
// the loop indexes both vectors, though it ends only this helper and not the calling test.
void ExpectPoints(const std::vector<gePoint2>& got, const std::vector<gePoint2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << "tab " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << "tab " << i;
    }
}

class TabFormTest : public uiProfileFormTestSupport::ProfileDocumentTest {};

}  // namespace

TEST_F(TabFormTest, ByDistanceSpacesTabsEvenlyFromTheStartOrHalfASpacingOn) {
    // 1000 mm round: 250 mm sides from the origin, anticlockwise.
    vcCadContour* square = Add(Polygon({{0, 0}, {250, 0}, {250, 250}, {0, 250}}));
    struct Case {
        bool atStart;
        int maximum;
        std::vector<gePoint2> want;
    };
    // A 1000 mm perimeter at 200 mm gives five tabs. From the start they lie at 0, 200, 400, 600
    // and 800 along the outline, so 400 is 150 up the second side, at (250, 150). Half a spacing
    // on they lie at 100, 300, 500, 700 and 900, with 500 on the corner (250, 250). The case with
    // maximum 0 has to stay last, since the stored value checked after the loop is the one it
    // leaves.
    const Case cases[] = {
        {true, 10, {{0, 0}, {200, 0}, {250, 150}, {150, 250}, {0, 200}}},
        {false, 10, {{100, 0}, {250, 50}, {250, 250}, {50, 250}, {0, 100}}},
        {true, 0, {{0, 0}}},  // a maximum of 0 is raised to the minimum, 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at start " << c.atStart << ", maximum " << c.maximum);
        uiTabFormModel tabs(nullptr);
        tabs.Initialise();
        tabs.SetByNumber(false);
        tabs.tabData.TabDistance = 200;
        tabs.tabData.MinNumTabs = 1;
        tabs.tabData.MaxNumTabs = c.maximum;
        tabs.tabData.TabAtStart = c.atStart;
        ASSERT_TRUE(tabs.AddTabs());
        // The square is shared by all the cases, so matching the count also shows that AddTabs
        // replaces earlier tabs: the last case goes from five to one.
        ExpectPoints(TabPoints(*square), c.want);
    }
    // Stored as typed, before the clamping.
    EXPECT_EQ(ProfileGetInt(uiTabFormModel::kSection, "tabsMaxNumTabs", -1), 0);
}

TEST_F(TabFormTest, ByNumberOnAnOpenVectorStartsHalfASpacingIn) {
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine({0, 0}, {400, 0});
    vcCadContour* open = Add(std::move(line));
    uiTabFormModel tabs(nullptr);
    tabs.SetByNumber(true);
    tabs.tabData.NumTabs = 4;
    tabs.tabData.TabAtStart = true;
    ASSERT_TRUE(tabs.AddTabs());
    // The spacing is 400 / 4 = 100 with the first tab at 50, even though TabAtStart is set. On an
    // open vector that option does not move a tab onto the end point.
    ExpectPoints(TabPoints(*open), {{50, 0}, {150, 0}, {250, 0}, {350, 0}});

    ASSERT_TRUE(tabs.RemoveTabs());
    EXPECT_EQ(open->CountTabs(), 0);
}

TEST_F(TabFormTest, SpinsAndAddClampTheCounts) {
    uiTabFormModel tabs(nullptr);
    tabs.tabData.NumTabs = 100;
    // The spin's sign is reversed: a positive step lowers the count, while zero or a negative step
    // raises it. So -1 is held at the top limit of 100, 1 is held at the bottom limit of 1, and 0
    // goes from 1 to 2.
    EXPECT_EQ(tabs.SpinNumTabs(-1), 100);
    tabs.tabData.NumTabs = 1;
    EXPECT_EQ(tabs.SpinNumTabs(1), 1);
    EXPECT_EQ(tabs.SpinNumTabs(0), 2);
    tabs.tabData.MinNumTabs = 3;
    tabs.tabData.MaxNumTabs = 3;
    EXPECT_EQ(tabs.SpinMinTabs(-1), 3);  // never above the maximum
    EXPECT_EQ(tabs.SpinMaxTabs(1), 3);   // never below the minimum
    tabs.tabData.MaxNumTabs = 2147483647;
    // Adding one to the largest int would overflow, so the limit has to be applied without first
    // computing that sum.
    EXPECT_EQ(tabs.SpinMaxTabs(-1), 100);

    // A minimum typed above the maximum raises the maximum at Add.
    vcCadContour* square = Add(Polygon({{0, 0}, {250, 0}, {250, 250}, {0, 250}}));
    tabs.SetByNumber(false);
    // By distance alone, 1000 / 500 would give two tabs. The minimum of 6 wins over both that and
    // the typed maximum of 2.
    tabs.tabData.TabDistance = 500;
    tabs.tabData.MinNumTabs = 6;
    tabs.tabData.MaxNumTabs = 2;
    ASSERT_TRUE(tabs.AddTabs());
    EXPECT_EQ(square->CountTabs(), 6);
    // A distance that is no positive number falls back to the count.
    tabs.tabData.TabDistance = std::nan("");
    // NaN fails every ordered comparison, so a test for "zero or less" would let it through; only
    // a test for "greater than zero" rejects it. The fallback count is clamped as well, from 500
    // to 100.
    tabs.tabData.NumTabs = 500;
    ASSERT_TRUE(tabs.AddTabs());
    EXPECT_EQ(square->CountTabs(), 100);
}

TEST_F(TabFormTest, TheProfileFormsValuesWinAndTravelBack) {
    // Three different counts show where a value came from: 3 is in the stored settings, 8 comes
    // from the profile form, and 5 is typed later in this form.
    ProfileWriteInt(uiTabFormModel::kSection, "tabsNumTabs", 3);
    auto profile = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    profile->tabData.NumTabs = 8;
    uiTabFormModel tabs(profile->PackDialogData());
    tabs.Initialise();
    EXPECT_EQ(tabs.tabData.NumTabs, 8);
    Add(Polygon({{0, 0}, {250, 0}, {250, 250}, {0, 250}}));
    tabs.tabData.NumTabs = 5;
    ASSERT_TRUE(tabs.AddTabs());
    // Ownership of the dialog data passes to the caller, so the tab model holds none afterwards.
    std::unique_ptr<uiToolpathDialogData> data = tabs.TakeDialogData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(tabs.HasDialogData());
    // A new profile model is filled from the returned data alone, so the count of 5 and the tool
    // must both have travelled inside it.
    uiProfileMachineFormModel back(data->Mode());
    back.RestoreFromDialogData(*data);
    EXPECT_EQ(back.tabData.NumTabs, 5);
    EXPECT_NE(back.tool, nullptr);
}

TEST_F(TabFormTest, TheToolpathRisesOverTheTabs) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    Add(Polygon({{20, 20}, {80, 20}, {80, 80}, {20, 80}}));
    uiTabFormModel tabs(nullptr);
    tabs.SetByNumber(true);
    tabs.tabData.NumTabs = 4;
    // The perimeter of 240 split in four gives a spacing of 60, so the first tab lies 30 along the
    // first side, at (50, 20).
    tabs.tabData.TabAtStart = false;  // half a side in: the middle of each side
    ASSERT_TRUE(tabs.AddTabs());
    // Cutting on the line keeps the tool centre on the square itself, so raised stretches can be
    // compared with tab positions without an offset.
    auto m = Profile(6, PROFILE_ON, CLIMB_DIRECTION);
    m->record.UseTabs = true;
    m->record.TabLength = 4;
    m->record.TabThickness = 2;
    mcToolpath* tp = m->CreateToolpath(true, true);
    ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
    const std::vector<uiProfileFormTestSupport::CanonPoint> path = uiProfileFormTestSupport::MachinePath(*tp, folder.path);
    // On the last pass (Z -6) the tool rises to -4 (bottom + thickness) over
    // 2 r + length = 10 mm about each tab, half a side from each corner.
    struct Run {
        double length = 0;
        gePoint2 from, to;
    };
    std::vector<Run> runs;
    bool inRun = false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const auto& p = path[i];
        const auto& q = path[i - 1];
        // Both ends must be at -4, which leaves out the moves that climb to that height or come
        // down from it.
        const bool raised = p.feed && std::fabs(p.z + 4) < 1e-3 && std::fabs(q.z + 4) < 1e-3;
        // A run begins at the previous point, where the raised move starts, and the moves that
        // follow extend its length and end point.
        if (raised && !inRun) runs.push_back({0, {q.x, q.y}, {q.x, q.y}});
        if (raised) {
            runs.back().length += std::hypot(p.x - q.x, p.y - q.y);
            runs.back().to = {p.x, p.y};
        }
        inRun = raised;
    }
    ASSERT_EQ(runs.size(), 4u);
    std::vector<gePoint2> centres;
    for (const Run& r : runs) {
        EXPECT_NEAR(r.length, 10.0, 0.05);
        // The midpoint of the two ends is the tab's centre because each run lies on one straight
        // side.
        centres.push_back({(r.from.x + r.to.x) / 2, (r.from.y + r.to.y) / 2});
    }
    const gePoint2 want[] = {{50, 20}, {80, 50}, {50, 80}, {20, 50}};
    // The runs may come in any order, since the path can start anywhere on the square. With four
    // runs and four well separated targets, finding each target also means that no run is left
    // over.
    for (const gePoint2& w : want) {
        bool found = false;
        for (const gePoint2& c : centres) found = found || std::hypot(c.x - w.x, c.y - w.y) < 0.05;
        EXPECT_TRUE(found) << w.x << ", " << w.y << " in " << testing::PrintToString(centres.size());
    }
}

}  // namespace unity_uiTabFormModelTest
