// The management window's rules and the summary text, on a real toolpath manager.
#include "uiToolpathManagementDialogModel.h"

#include <gtest/gtest.h>

#include "../../../../tools/tests/mcTestJob.h"
#include "mcMoveStream.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathSummary.h"
#include "mcToolpathTime.h"
#include "rsStringTable.h"
#include "utAppShell.h"

namespace unity_uiToolpathManagementDialogModelTest {

namespace {

// With feed and plunge both at 1 mm/s, a move's length in mm is also its time in seconds, which
// lets the tests choose times by choosing lengths.
std::unique_ptr<mcTool> Tool() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    d.FeedRate = 60;  // 1 mm/s
    d.PlungeRate = 60;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    return std::make_unique<mcEndMillTool>(d);
}

// The summary settings and the time estimator are global, so each test sets them and puts them
// back. The job is declared before the manager, so it is built first and outlives it.
class ManagementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSummarySettings();
        // These values must follow the reset, which would otherwise overwrite them. A scale factor
        // of 1 leaves the estimated times as they are.
        GetSummarySettings().Loaded = true;
        GetSummarySettings().ScaleFactor = 1;
        SetMachiningTimeEstimator(&EstimateToolpathTime);
    }
    void TearDown() override {
        SetMachiningTimeEstimator(nullptr);
        ResetSummarySettings();
    }
    // A toolpath feeding `feed` mm at 1 mm/s.
    mcToolpath* Add(const char* name, float feed = 0) {
        auto t = std::make_unique<mcToolpath>(name, Tool(), mcToolpathPosData(), nullptr);
        t->SetMoveData(mcBuildMoveStream([&](auto& sink) {
            const mcMovePoint a{0, 0, 0, 0}, b{feed, 0, 0, 0};
            // Each writer is given the offset where its record starts and returns the size it
            // wrote. The running sum is therefore the next offset, and at the end the total length
            // of the stream.
            std::size_t at = WritePointMove(sink, mcMoveKind::Start, a, 0);
            at += WritePointMove(sink, mcMoveKind::SectionStart, a, at);
            at += WriteLineMove(sink, mcMoveKind::Feed, a, b, at);
            at += WritePointMove(sink, mcMoveKind::SectionEnd, b, at);
            return at + WritePointMove(sink, mcMoveKind::End, b, at);
        }));
        // The pointer is taken before the move, since the manager owns the toolpath afterwards.
        mcToolpath* raw = t.get();
        EXPECT_TRUE(m.AppendToolpath(std::move(t)));
        return raw;
    }
    std::vector<bool> Visible() const {
        std::vector<bool> v;
        for (int i = 0; i < m.GetCount(); ++i) v.push_back(m.GetToolpath(i)->IsVisible());
        return v;
    }
    mcTestJob job;
    mcToolpathManager m;
};

}  // namespace

// One visible of four is fewer than half, so the switch shows all. Two of four is exactly half and
// hides all. A single toolpath simply flips: one of one hides it, none of one shows it.
TEST_F(ManagementTest, TheSwitchShowsAllWhenFewerThanHalfAreVisibleElseHidesAll) {
    for (const char* n : {"A", "B", "C", "D"}) Add(n);
    m.SetToolpathsVisible(false, false, 0);  // only the first visible
    EXPECT_EQ(GetAllVisibleState(m), uiAllVisibleState::Some);
    ToggleAllVisible(m);
    EXPECT_EQ(GetAllVisibleState(m), uiAllVisibleState::All);
    m.SetToolpathVisible(0, false, false);
    m.SetToolpathVisible(1, false, false);  // two of four visible
    ToggleAllVisible(m);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(GetAllVisibleState(m), uiAllVisibleState::None);

    mcToolpathManager single;
    single.AppendToolpath(std::make_unique<mcToolpath>("S", Tool(), mcToolpathPosData(), nullptr));
    ToggleAllVisible(single);
    EXPECT_FALSE(single.GetToolpath(0)->IsVisible());
    ToggleAllVisible(single);
    EXPECT_TRUE(single.GetToolpath(0)->IsVisible());
}

TEST_F(ManagementTest, RenamingKeepsNamesUniqueIgnoringCase) {
    Add("Profile");
    mcToolpath* pocket = Add("Pocket");
    // Only this toolpath stores a base name. Renaming must keep that in step with the name, but
    // must not create it on a toolpath without one, as the end of the test checks.
    pocket->SetString("mcBaseToolpathName", "Pocket");
    m.SetCurrentToolpath(1, false);

    // Spaces around the name and differences in case are ignored, so this is no change at all and
    // there is nothing to apply.
    EXPECT_FALSE(NameCanBeApplied(m, "  pocket "));   // its own name
    EXPECT_FALSE(NameCanBeApplied(m, "   "));
    EXPECT_TRUE(NameCanBeApplied(m, " Clearance "));

    EXPECT_EQ(ApplyNameAndNotes(m, "PROFILE", "n1"), "Pocket");  // another's name
    EXPECT_EQ(pocket->GetName(), "Pocket");
    EXPECT_EQ(pocket->GetNotes(), "n1");                         // the notes still go in

    // An empty name rejects the whole entry, notes included. A name already in use rejects only
    // the name.
    EXPECT_EQ(ApplyNameAndNotes(m, "  ", "n2"), "Pocket");       // empty: nothing stored
    EXPECT_EQ(pocket->GetNotes(), "n1");

    // The tab is trimmed as well, and empty notes are a real value that clears the old ones.
    EXPECT_EQ(ApplyNameAndNotes(m, " Clearance\t", ""), "Clearance");
    EXPECT_EQ(pocket->GetName(), "Clearance");
    EXPECT_EQ(pocket->GetNotes(), "");
    EXPECT_EQ(pocket->GetString("mcBaseToolpathName", ""), "Clearance");

    m.SetCurrentToolpath(0, false);
    EXPECT_EQ(ApplyNameAndNotes(m, "New", ""), "New");
    EXPECT_FALSE(m.GetToolpath(0)->ParameterExists("mcBaseToolpathName", UTP_STRING));
}

TEST_F(ManagementTest, SummaryLinesAndTotal) {
    // With no toolpaths both texts are a single space, not an empty string.
    EXPECT_EQ(BuildToolpathSummary(m).Lines, " ");
    EXPECT_EQ(BuildToolpathSummary(m).Total, " ");
    Add("Profile 1", 125);
    Add("Pocket", 3600);
    const mcToolpathSummary s = BuildToolpathSummary(m);
    // 125 s is 2 min 5 s and 3600 s is one hour. Together they make 3725 s, or 01:02:05.
    EXPECT_EQ(s.Lines, "Profile 1\r\n      00:02:05\r\nPocket\r\n      01:00:00\r\n");
    EXPECT_EQ(s.Total, "01:02:05");
}

TEST_F(ManagementTest, TheTotalOfLongToolpathsDoesNotWrap) {
    GetSummarySettings().ScaleFactor = 1;
    for (const char* n : {"A", "B"}) {
        mcToolpath* t = Add(n, 10000);
        // 10000 mm at that rate would take 6,000,000,000 s, far above the limit for one toolpath.
        t->GetTool()->Data.FeedRate = 0;  // 10 m at 0.0001 mm/min: clamped to 2^31 - 1 s
    }
    const mcToolpathSummary s = BuildToolpathSummary(m);
    // Two clamped times add up to 4,294,967,294, which no longer fits a signed 32-bit integer, so
    // the sum has to be kept in a wider type.
    EXPECT_EQ(s.TotalSeconds, 2LL * kMaxToolpathSeconds);
}

TEST_F(ManagementTest, InformationLinesStepDownAndShowTolerancesOnlyWhenOff) {
    mcToolpath* t = Add("Profile 1", 125);
    t->GetTool()->Data.SetName("End Mill (6 mm)");
    t->GetTool()->Data.ToolNumber = 3;
    t->SetDouble("_2dToolpathTolerance", 0.01 * 1.005);  // within 1 % of 0.01 mm: no line
    // This is far from 0.01 mm, so it gets a line. The 2D value is off by only 0.5 % and gets
    // none, which makes the 3D tolerance the last of the 13 lines.
    t->SetDouble("_3dToolpathTolerance", 0.05);
    const int h = 12;
    const std::vector<mcToolpathInfoLine> lines = BuildToolpathInfoLines(*t, h);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_TRUE(lines[0].Title);
    EXPECT_EQ(lines[1].Value, "Profile 1");
    EXPECT_EQ(lines[1].Y, h + 5);
    EXPECT_EQ(lines[2].Label, rsGetString(180) + " End Mill (6 mm)");
    EXPECT_EQ(lines[3].Value, "3");
    EXPECT_EQ(lines[4].Value, "60.0 " + rsGetString(175));
    // The gap before this line is a third larger than the usual step: 12 + 12 / 3 = 16 instead of
    // 12.
    EXPECT_EQ(lines[7].Y, lines[6].Y + h + h / 3);                   // home
    EXPECT_EQ(lines[10].Value, "00:02:05");                           // the cached estimate
    EXPECT_EQ(lines[11].Colour, 0x963232u);                           // cut depth
    // Z origin on top: -lowest Z, which for a toolpath with no moves yet is 0,
    // shown without the minus sign it would otherwise keep.
    EXPECT_EQ(lines[11].Value, "0.0 " + GetAppUnitsText());
    EXPECT_EQ(lines[12].Label, rsGetString(763));                     // only the 3D tolerance
    EXPECT_EQ(lines[12].Y, lines[11].Y + h);
    EXPECT_EQ(lines[12].Value, "0.05 " + GetAppUnitsText());
}

}  // namespace unity_uiToolpathManagementDialogModelTest
