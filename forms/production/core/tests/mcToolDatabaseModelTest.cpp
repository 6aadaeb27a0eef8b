// The tool database dialog's model: field rules of every kind, checking and
// applying, the list commands and drop rules, pick and edit-one use, the profile
// picture, and the database file kept safe when a save cannot or must not happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mcMachineRegistry.h"
#include "mcMaterialBlock.h"
#include "mcToolDatabaseModel.h"
#include "mcToolDatabaseTestFixture.h"
#include "mcToolKinds.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "tpFileSizeLimit.h"
#include "utRecordingShell.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace unity_mcToolDatabaseModelTest {

namespace fs = std::filesystem;
using namespace mcDbId;
using Bytes = std::vector<std::uint8_t>;

namespace {

using mctdb::Data;
using mctdb::ReadBytes;

// Group G expanded.
class ModelTest : public mctdb::ShopFixture {
protected:
    ModelTest() : ShopFixture(true) {}
    // Opens the model with no tool to edit and none to look for, which is manage mode. The
    // database is read while it opens, so a test that alters the file must do so before calling
    // this. Kinds 7 and 10 are left out of the allowed list; they have a test of their own.
    std::unique_ptr<mcToolDatabaseModel> Manage() {
        auto m = std::make_unique<mcToolDatabaseModel>(nullptr, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 11},
                                                       nullptr, "", true, true);
        m->Open();
        return m;
    }
};

}  // namespace

// Kind 3 moves by uneven steps: 7 up from 93, 3 up from 52, 5 down from 47. It stays put at its
// ends, 1 and 179. Kind 4 stops at 89, and kinds 4 and 0 move by a half in the cases here.
TEST(ToolDbRules, AngleAndPercentSpins) {
    struct Case {
        double angle;
        int kind;
        bool up;
        double expected;
    };
    const Case cases[] = {
        {93, 3, true, 100}, {47, 3, false, 42}, {52, 3, true, 55}, {1, 3, false, 1},
        {179, 3, true, 179}, {89, 4, true, 89}, {10, 4, true, 10.5}, {14.5, 0, false, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << (c.up ? " up" : " down") << " kind " << c.kind);
        EXPECT_EQ(McSpinAngle(c.angle, c.kind, c.up), c.expected);
    }
    // The second argument is the direction and the third turns the upper limit on: going up from
    // 99 stays at 99 with the limit and gives 101 without it. Going down from 0 comes back as 1.
    EXPECT_EQ(McSpinPercent(99, true, true), 99);
    EXPECT_EQ(McSpinPercent(99, true, false), 101);
    EXPECT_EQ(McSpinPercent(10, true, true), 11);
    EXPECT_EQ(McSpinPercent(0, false, true), 1);
}

// The codes used are 0 for mm/s, 1 for mm/min, 4 for in/min and 5 for ft/min. The inch and foot
// cases allow a small rounding error.
TEST(ToolDbRules, RateUnitConversions) {
    EXPECT_DOUBLE_EQ(ConvertRateUnits(600, 1, 0), 10);              // mm/min -> mm/s
    EXPECT_NEAR(ConvertRateUnits(1, 5, 1), 304.8, 1e-9);             // ft/min -> mm/min
    EXPECT_NEAR(ConvertRateUnits(100, 4, 1), 2540, 1e-9);            // in/min -> mm/min
    EXPECT_NEAR(ConvertRateUnits(2540, 1, 4), 100, 1e-6);
    // A code that is no known unit leaves the value as it is.
    EXPECT_EQ(ConvertRateUnits(7, 1, 9), 7);
}

// The end marker at row 0 closes nothing and must not upset the nesting. Row 1 opens a group at
// the root (-1), row 2 one inside it, and row 3 closes row 2. Row 1 is still open at the end, so
// the tool in row 4 becomes its child. End markers get no tree item.
TEST(ToolDbRules, TreeParentsSurviveUnbalancedMarkers) {
    mcToolList l;
    l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));
    l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START));
    l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START));
    l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));
    l.Append(std::make_unique<mcEndMillTool>(Data(true, 6, "x")));
    EXPECT_EQ(McTreeParents(l), (std::vector<std::ptrdiff_t>{kNoTreeItem, -1, 1, kNoTreeItem, 1}));
}

TEST(ToolDbRules, ProfilePicture) {
    // 2 wide and 10 high, mirrored, in 42 x 42: scale 4, 16 px wide, centred on 21.
    const std::vector<gePoint2> profile = {{0, 0}, {2, 0}, {2, 10}};
    auto lines = McProfilePixels(profile, 42, 42, true, true);
    // One line is the outline as given, the other its mirror image.
    ASSERT_EQ(lines.size(), 2u);
    // Both start outside any pixel of the picture, so the first point replaces them.
    int lo = 1000, hi = -1000;
    for (const auto& line : lines)
        for (auto [x, y] : line) lo = std::min(lo, x), hi = std::max(hi, x);
    // The radius of 2 at scale 4 is 8 pixels, so x runs from 13 to 29: the difference is 16, and a
    // sum of 42 puts the middle at 21.
    EXPECT_EQ(hi - lo, 16);
    EXPECT_EQ(lo + hi, 42);
    EXPECT_EQ(lines[0][0], (std::pair<int, int>(21, 39)));  // the tip: on the axis, the inner rectangle's last row
    // Zero width or height scales by the other; neither, or one point, draws nothing.
    EXPECT_FALSE(McProfilePixels({{0, 0}, {0, 10}}, 42, 42, true, true).empty());
    EXPECT_FALSE(McProfilePixels({{0, 0}, {3, 0}}, 42, 42, true, true).empty());
    EXPECT_TRUE(McProfilePixels({{1, 1}, {1, 1}}, 42, 42, true, true).empty());
    EXPECT_TRUE(McProfilePixels({{1, 1}}, 42, 42, true, true).empty());
}

// A form tool's profile may be drawn from the tip up or from the top down. Both must give the same
// profile, starting at the tip and moved to the origin.
TEST_F(ModelTest, FormProfilesDrawnEitherWay) {
    // Joins the points with line spans in the order given, so the point order sets the drawing
    // direction. With close set, a last span runs back to the first point.
    auto contour = [](std::vector<gePoint2> pts, bool close) {
        auto c = std::make_unique<vdContour>();
        auto line = [&](const gePoint2& a, const gePoint2& b) {
            c->AppendSpan(new vdLineSpan(gePoint3(a.x, a.y, 0), gePoint3(b.x, b.y, 0)));
        };
        for (std::size_t i = 1; i < pts.size(); ++i) line(pts[i - 1], pts[i]);
        if (close) line(pts.back(), pts.front());
        return c;
    };
    // The tip (10, 10) becomes (0, 0), so the far end (13, 20) becomes (3, 10). The contour is a
    // temporary that is gone after this statement, so the profile must hold geometry of its own.
    auto up = McFormProfileFromContour(contour({{10, 10}, {13, 11}, {13, 20}}, false).get(), true);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->StartPoint2D(), gePoint2(0, 0));
    EXPECT_EQ(up->EndPoint2D(), gePoint2(3, 10));
    // The same shape with its points reversed; the result has to be turned round before it is
    // moved.
    auto down = McFormProfileFromContour(contour({{13, 20}, {13, 11}, {10, 10}}, false).get(), true);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->StartPoint2D(), gePoint2(0, 0));
    EXPECT_EQ(down->EndPoint2D(), gePoint2(3, 10));
    // An outline only 0.3 high is refused, and so is a closed one, whatever its size; null stands
    // for the refusal.
    EXPECT_EQ(McFormProfileFromContour(contour({{0, 0}, {3, 0.3}}, false).get(), true), nullptr);
    EXPECT_EQ(McFormProfileFromContour(contour({{0, 0}, {3, 1}, {3, 9}}, true).get(), true), nullptr);
}

TEST_F(ModelTest, ManageModeOpensOnTheFirstEntryAndTitlesTheMachine) {
    auto m = Manage();
    EXPECT_EQ(m->Use(), mcToolDbUse::Manage);
    // Both markers of the group count as entries: start, end mill, V-bit, end, ball nose.
    ASSERT_EQ(m->List().Size(), 5u);
    EXPECT_EQ(m->SelectedIndex(), 0);
    // A group's marker has kind 11.
    EXPECT_EQ(m->CurrentKind(), 11);
    EXPECT_TRUE(m->Control(kName).shown);
    EXPECT_FALSE(m->Control(kDiameter).shown);  // a group shows its name only
    EXPECT_EQ(m->Title("Tool Database"), "Tool Database - Shop");
    // The fixture never sets a group path on its tools, so this one was worked out from the
    // markers around the tool.
    EXPECT_EQ(m->List().At(1)->Data.GroupPath, "G");
    // Row 2 is the V-bit, which has fields an end mill need not show: an angle and a clearance
    // stepover.
    ASSERT_TRUE(m->SelectEntry(2));
    EXPECT_EQ(m->Control(kAngle).text, "90.0");
    EXPECT_TRUE(m->Control(kClearStepover).shown);
    EXPECT_EQ(m->PanelImage(), 299);
}

// The percentage is what stays fixed when the diameter changes, and the stepover is worked out
// again from it. 4 of 6 is 66.7 %, which survives the change to 10. Then 40 % of 10 is 4, and
// doubling the diameter doubles the stepover to 8.
TEST_F(ModelTest, StepoverFollowsTheDiameterAndRatesFollowTheirUnits) {
    auto m = Manage();
    ASSERT_TRUE(m->SelectEntry(1));  // end mill 6 mm, stepover 2.4 (40 %)
    m->SetFieldText(kStepover, "4");
    m->SetFieldText(kDiameter, "10");
    EXPECT_EQ(m->Control(kStepoverPercent).text, "66.7");
    m->SetFieldText(kStepoverPercent, "40");
    EXPECT_EQ(m->Control(kStepover).text, "4.0");
    m->SetFieldText(kDiameter, "20");
    EXPECT_EQ(m->Control(kStepover).text, "8.0");
    EXPECT_TRUE(m->Control(kApply).enabled);

    m->SetFieldText(kFeed, "600");
    m->SetFieldText(kPlunge, "120");
    // Choosing another unit converts the numbers already in the fields: 600 / 60 = 10 and 120 / 60
    // = 2.
    m->Choose(kRateUnits, 0);  // mm/min -> mm/s
    EXPECT_EQ(m->Control(kFeed).text, "10.0");
    EXPECT_EQ(m->Control(kPlunge).text, "2.0");
}

// Each case makes a new tool from typed fields and expects Apply either to add one entry or to add
// none and show one message.
TEST_F(ModelTest, CheckingTheFieldsOfEachKind) {
    auto m = Manage();
    struct Case {
        const char* what;
        int kind;
        std::vector<std::pair<int, std::string>> fields;
        bool applies;
        unsigned message;  // text expected in the problems, 0 for none
    };
    // An engraving angle is measured per side, so 90 would mean an included angle of 180, no point
    // at all. A V-bit of 12 at 90 degrees is 6 deep at its full width: 6.002 is refused and 6.0005
    // passes, so the tolerance lies between 0.0005 and 0.002.
    const Case cases[] = {
        {"engraving 90 refused", 4, {{kDiameter, "6"}, {kAngle, "90"}, {kSecondSize, "0.2"}, {kStepover, "0.1"}, {kPassDepth, "0.01"}}, false,
         kMcTextBadAngle},
        {"engraving 89.5 accepted", 4, {{kDiameter, "6"}, {kAngle, "89.5"}, {kSecondSize, "0.2"}, {kStepover, "0.1"}, {kPassDepth, "0.01"}},
         true, 0},
        {"flat wider than the tool", 4, {{kDiameter, "1"}, {kAngle, "15"}, {kSecondSize, "2"}, {kStepover, "0.1"}},
         false, kMcTextFlatTooWide},
        {"V-bit 0.002 too deep", 3, {{kDiameter, "12"}, {kAngle, "90"}, {kPassDepth, "6.002"}, {kStepover, "1"}},
         false, kMcTextStepdownTooDeep},
        {"V-bit 0.0005 deeper accepted", 3,
         {{kDiameter, "12"}, {kAngle, "90"}, {kPassDepth, "6.0005"}, {kStepover, "1"}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The shell gathers messages across cases; without this the count of one below would
        // include earlier refusals.
        shell.ClearRecords();
        m->NewTool();
        m->Choose(kKind, c.kind);
        for (const auto& [id, text] : c.fields) m->SetFieldText(id, text);
        // Taken after NewTool, so the one extra entry can come from Apply alone.
        const std::size_t before = m->List().Size();

        EXPECT_EQ(m->Apply(), c.applies);
        EXPECT_EQ(m->List().Size(), before + (c.applies ? 1 : 0));
        if (c.message) {
            ASSERT_EQ(Texts().size(), 1u);
            // A search backwards that may start at position 0 only is a test for how the text
            // begins: each refusal opens with string 230.
            EXPECT_EQ(Texts()[0].rfind(rsGetString(230), 0), 0u);
            // Twelve characters are enough to tell the messages apart and leave out whatever comes
            // later in the string.
            const std::string wanted = rsGetString(c.message).substr(0, 12);
            EXPECT_NE(Texts()[0].find(wanted), std::string::npos) << Texts()[0];
        } else {
            EXPECT_TRUE(Texts().empty()) << (Texts().empty() ? "" : Texts()[0]);
        }
    }
    // 89.5 makes an included angle of 179.
    int engravers = 0;
    for (const auto& e : m->List().Entries())
        if (e->Type == 4) {
            ++engravers;
            EXPECT_DOUBLE_EQ(e->GetToolAngle(), 179);
        }
    // Two engraving tools were refused and one accepted, and a refused tool must leave no trace in
    // the list.
    EXPECT_EQ(engravers, 1);
}

// A typed value is kept exactly as typed or refused, naming the field and its
// range; never clamped or read as another number (a spindle of "1e30" became
// 1 rpm, "99999999999" 2147483647, a tool number of "abc" 0).
TEST_F(ModelTest, TypedValuesAreKeptAsTypedOrRefusedNamingFieldAndRange) {
    auto m = Manage();
    struct Case {
        int field;
        const char* typed;
        const char* refusal;  // the start of the message, or null when kept
    };
    // Where the expected text stops at "is not", the rest of the wording is left open. The full
    // texts also fix the limits: one above the limit, such as 100001 or 6000001, is already
    // refused.
    const Case cases[] = {
        {kSpindle, "1e30", "Spindle speed: \"1e30\" is not"},
        {kSpindle, "99999999999", "Spindle speed: \"99999999999\" is not within 0 to 200000."},
        {kSpindle, "18000.5", "Spindle speed: \"18000.5\" is not a whole number from 0 to 200000."},
        {kSpindle, "24000", nullptr},
        {kToolNumber, "-5", "Tool number: \"-5\" is not within 0 to 99999."},
        {kToolNumber, "abc", "Tool number: \"abc\" is not a number."},
        {kToolNumber, "7", nullptr},
        {kPassDepth, "1e308", "Pass Depth: \"1e308\" is not"},
        {kPassDepth, "100001", "Pass Depth: \"100001\" is not within 0 to 100000."},
        {kFeed, "1e300", "Feed rate: \"1e300\" is not"},
        {kFeed, "6000001", "Feed rate: \"6000001\" is not within 0 to 6000000."},
        {kPlunge, "2500", nullptr},
        {kDiameter, "-1", "Diameter: \"-1\" is not within 0 to 100000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.field));
        shell.ClearRecords();
        m->NewTool();
        m->Choose(kKind, 1);  // end mill, mm/min
        // The unit comes before the typed value, because choosing a unit converts the feed and
        // plunge rates already in the fields.
        m->Choose(kRateUnits, 1);
        m->SetFieldText(c.field, c.typed);
        const std::size_t before = m->List().Size();
        const bool applied = m->Apply();
        EXPECT_EQ(applied, c.refusal == nullptr);
        if (c.refusal) {
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_NE(Texts()[0].find(c.refusal), std::string::npos) << Texts()[0];
            EXPECT_EQ(m->List().Size(), before) << "nothing added";
            // The text stays so that the user can correct it; it is not replaced by the old value
            // or a limit.
            EXPECT_EQ(m->Control(c.field).text, c.typed) << "the field keeps the text";
            continue;
        }
        ASSERT_TRUE(applied) << ::testing::PrintToString(Texts());
        const mcTool* tool = m->List().At(static_cast<std::size_t>(m->SelectedIndex()));
        // The cases that are kept use the spindle, tool number and plunge fields, so everything
        // else falls through to the plunge rate. A kept case for another field needs a branch
        // here.
        const double stored = c.field == kSpindle      ? tool->Data.SpindleSpeed
                              : c.field == kToolNumber ? tool->Data.ToolNumber
                                                       : tool->Data.PlungeRate;
        EXPECT_EQ(stored, std::stod(c.typed));
    }
}

// For a drill the typed stepover and feed rate are ignored and derived: 8 / 10 = 0.8 replaces the
// 7, and 3.123 * 200 = 624.6 replaces the 999.
TEST_F(ModelTest, DrillsTakeThePlungeRateAndATenthOfTheDiameter) {
    auto m = Manage();
    m->NewTool();
    m->Choose(kKind, 6);
    m->SetFieldText(kDiameter, "8");
    m->SetFieldText(kStepover, "7");
    m->SetFieldText(kFeed, "999");
    m->SetFieldText(kPlunge, "200");
    ASSERT_TRUE(m->Apply()) << (Texts().empty() ? "" : Texts()[0]);
    // Apply leaves the new tool selected, so the selection leads to it wherever it was inserted.
    const mcTool* drill = m->List().At(static_cast<std::size_t>(m->SelectedIndex()));
    EXPECT_EQ(drill->Type, 6);
    EXPECT_DOUBLE_EQ(drill->Data.Stepover, 0.8);
    EXPECT_NEAR(drill->Data.FeedRate, 3.123 * 200, 1e-9);
}

TEST_F(ModelTest, KindsWithoutAToolSaySo) {
    // Manage does not allow these two kinds, so the model is made here with just them. They can be
    // chosen, yet no tool can be built from them, and Apply must say so instead of adding an
    // entry.
    auto m = std::make_unique<mcToolDatabaseModel>(nullptr, std::vector<int>{7, 10}, nullptr, "", true, true);
    m->Open();
    for (int kind : {7, 10}) {
        SCOPED_TRACE(kind);
        shell.ClearRecords();
        m->NewTool();
        m->Choose(kKind, kind);
        m->SetFieldText(kName, "Odd");
        EXPECT_FALSE(m->Apply());
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].rfind(rsGetString(230), 0), 0u);
        EXPECT_NE(Texts()[0].find(rsGetString(kMcTextUnknownKind)), std::string::npos);
    }
}

// The row numbers follow from each step. A new group adds two markers, making 7 entries and moving
// the end mill from row 1 to row 3; the copy makes 8. Deleting G then takes its 7 entries, nested
// group included, and leaves the ball nose.
TEST_F(ModelTest, GroupsCopiesDeletesAndDrops) {
    auto m = Manage();
    m->SelectEntry(0);
    m->NewGroup();  // into the expanded group G, as its first entries
    EXPECT_TRUE(m->TakeLabelEditRequest());
    EXPECT_EQ(m->SelectedIndex(), 1);
    EXPECT_EQ(m->List().At(1)->GetName(), rsGetString(kMcTextNewGroupName));
    EXPECT_TRUE(m->RenameEntry(1, "Inner"));
    // An empty name is refused and the old one stays, as the next check shows.
    EXPECT_FALSE(m->RenameEntry(1, ""));
    EXPECT_EQ(m->List().At(1)->GetName(), "Inner");

    m->SelectEntry(3);  // the end mill
    const utUuid id = m->List().At(3)->Id;
    m->Copy();
    EXPECT_EQ(m->SelectedIndex(), 4);
    // A copy needs an id of its own, since tools are found again by id.
    EXPECT_NE(m->List().At(4)->Id, id);

    // Deleting a group asks first: Cancel keeps it, OK takes it whole.
    m->SelectEntry(0);
    // The answer has to be waiting before Delete is called, because the question is asked and
    // answered inside that call.
    shell.PresetAnswer(utIDCANCEL);
    m->Delete();
    EXPECT_EQ(m->List().Size(), 8u);
    shell.PresetAnswer(utIDOK);
    m->Delete();
    EXPECT_EQ(m->List().Size(), 1u);
    // One question for each Delete, the cancelled one included.
    EXPECT_EQ(Texts().size(), 2u);
}

// Drop takes the dragged row, the target row and whether the pointer is on the target's upper
// half. What the lower half of a group's row means depends on whether the group is expanded.
TEST_F(ModelTest, DropsAfterACollapsedGroupLandAfterTheWholeGroup) {
    auto m = Manage();
    m->SetExpanded(0, false);
    // The ball nose (4) on the lower half of the collapsed group's row (0).
    EXPECT_TRUE(m->Drop(4, 0, false));
    // The place after the group's end is where the ball nose already was, so its row stays 4, and
    // the drop still counts as done.
    EXPECT_EQ(m->List().At(4)->GetName(), "Ball 3");
    // On the upper half: before the group.
    EXPECT_TRUE(m->Drop(4, 0, true));
    EXPECT_EQ(m->List().At(0)->GetName(), "Ball 3");
    // A group onto one of its own tools: nothing.
    EXPECT_FALSE(m->Drop(1, 2, false));
    // Expanded: after the start means first inside.
    m->SetExpanded(1, true);
    // Taking row 0 out moves the group's start up to row 0, so the first place inside the group is
    // row 1.
    EXPECT_TRUE(m->Drop(0, 1, false));
    EXPECT_EQ(m->List().At(1)->GetName(), "Ball 3");
    // The path follows the tool into the group and is not left over from the root.
    EXPECT_EQ(m->List().At(1)->Data.GroupPath, "G");
}

// A tool is recognised when both its id and its data match the list's entry. The first model gets
// an exact clone, the second one with another diameter.
TEST_F(ModelTest, PickModeFindsTheSameToolOrFallsBackToTheFirst) {
    mcToolList l;
    ASSERT_TRUE(ReadToolDatabase(l, db_));
    // The clone keeps the original's id, which is what the lookup in the list needs.
    auto same = l.At(4)->Clone(true);
    {
        mcToolDatabaseModel m(nullptr, {0, 1}, same.get(), "", true, true);
        m.Open();
        EXPECT_EQ(m.SelectedIndex(), 4);
        EXPECT_FALSE(m.SelectEntry(2));  // a V-bit is not allowed here
        EXPECT_TRUE(m.SelectEntry(0));   // a group always is
        m.SelectEntry(4);
        ASSERT_TRUE(m.Ok());
        auto copy = m.GetSelectedToolCopy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Id, same->Id);  // unchanged: found again next time
        // Names are compared without regard to case; an empty name finds nothing and gives null.
        EXPECT_EQ(m.GetToolCopyByName("ball 3")->Id, same->Id);
        EXPECT_EQ(m.GetToolCopyByName(""), nullptr);
    }
    // The id still matches, but the list's tool has a diameter of 3, so the selection falls back
    // to row 0.
    same->Data.ToolDia = 4;  // changed since
    mcToolDatabaseModel m(nullptr, {0, 1}, same.get(), "", true, true);
    m.Open();
    EXPECT_EQ(m.SelectedIndex(), 0);
}

// Given a tool of its own, the model reads no list and hides the tree. The edits go to a clone
// that is fetched after Ok; the caller's tool stays as it was. Here the diameter and kind are
// locked while the name can still be changed.
TEST_F(ModelTest, EditOneEditsAClone) {
    mcEndMillTool tool(Data(true, 6, "Mine"));
    mcToolDatabaseModel m(&tool, {1}, nullptr, "", false, false);
    m.Open();
    EXPECT_EQ(m.Use(), mcToolDbUse::EditOne);
    EXPECT_EQ(m.List().Size(), 0u);
    EXPECT_FALSE(m.Control(kTree).shown);
    EXPECT_FALSE(m.Control(kApply).shown);
    EXPECT_FALSE(m.Control(kDiameter).enabled);
    EXPECT_FALSE(m.Control(kKind).enabled);
    EXPECT_EQ(m.Title("Tool Database"), rsGetString(kMcTextEditOneTitle) + " - Shop");
    m.SetFieldText(kName, "Renamed");
    ASSERT_TRUE(m.Ok());
    EXPECT_EQ(m.GetSelectedToolCopy()->GetName(), "Renamed");
    EXPECT_EQ(tool.GetName(), "Mine");
}

TEST_F(ModelTest, ReadOnlyMachinesHideEditingAndNeverWrite) {
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the registry reads it.
    std::ofstream(data_ / "Machines" / "Shop" / "Shop.cfg") << "B|CanEditToolDatabase=0\n";
    // The fixture has already loaded the machine without this setting, so the registry must be
    // reset and initialised again, and the model made after that.
    mcMachineRegistry::Reset();
    ASSERT_TRUE(mcMachineRegistry::Get().Init("tools.tool_db", 1, data_.string(), "Shop", nullptr));
    const Bytes before = ReadBytes(db_);
    auto m = Manage();
    EXPECT_TRUE(m->IsReadOnly());
    for (int id : {kCopy, kDelete, kNewTool, kMoveSpin}) EXPECT_FALSE(m->Control(id).shown) << id;
    m->SelectEntry(1);
    EXPECT_FALSE(m->Control(kDiameter).enabled);
    // Ok still closes the dialog; it just leaves the file alone, byte for byte.
    EXPECT_TRUE(m->Ok());
    EXPECT_EQ(ReadBytes(db_), before);
}

TEST_F(ModelTest, OkWritesTheEditsAndCancelNothing) {
    auto m = Manage();
    m->SelectEntry(4);
    m->SetFieldText(kName, "Ball renamed");
    // Ok takes in the pending field edits by itself, as Apply was not called. The list is read
    // back from disk, so the check covers the file and not just the model's memory.
    ASSERT_TRUE(m->Ok());
    mcToolList back;
    ASSERT_TRUE(ReadToolDatabase(back, db_));
    ASSERT_EQ(back.Size(), 5u);
    EXPECT_EQ(back.At(4)->GetName(), "Ball renamed");
}

TEST_F(ModelTest, ANewerFileIsNeverWrittenAndTheDialogSaysSo) {
    Bytes newer = ReadBytes(db_);
    // A first byte of 4 is enough for the file to count as written by a newer program.
    newer[0] = 4;
    std::ofstream(db_, std::ios::binary).write(reinterpret_cast<const char*>(newer.data()),
                                               static_cast<std::streamsize>(newer.size()));
    auto m = Manage();
    // Both messages come while the model opens: first the reader's, then the dialog's own warning
    // that names the file.
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], kMcToolDbNewerText);
    EXPECT_EQ(Texts()[1], rsFormatString(kMcTextNewerNotSaved, db_));
    // Gives Ok a change worth saving, so that the unchanged bytes prove the refusal.
    m->NewGroup();
    EXPECT_TRUE(m->Ok());
    EXPECT_EQ(ReadBytes(db_), newer);
}

TEST_F(ModelTest, ADamagedFileIsWrittenOnlyAfterAYes) {
    Bytes damaged = ReadBytes(db_);
    // Cutting off the last 30 bytes damages the final entry, the ball nose, so 4 of the 5 entries
    // can be read.
    damaged.resize(damaged.size() - 30);
    std::ofstream(db_, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                               static_cast<std::streamsize>(damaged.size()));
    auto m = Manage();
    EXPECT_EQ(m->List().Size(), 4u);
    // Drops what was shown on opening, so the one message counted below is Ok's question.
    shell.ClearRecords();
    // Answering No closes the dialog without writing, so Ok returns true here too.
    EXPECT_TRUE(m->Ok());  // the default answer, No
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find(db_), std::string::npos);
    // The second button is the default, so pressing Enter without reading does not overwrite the
    // file.
    EXPECT_EQ(shell.Messages()[0].type & utMB_DEFBUTTON2, static_cast<unsigned>(utMB_DEFBUTTON2));
    EXPECT_EQ(ReadBytes(db_), damaged);
    shell.PresetAnswer(utIDYES);
    EXPECT_TRUE(m->Ok());
    EXPECT_NE(ReadBytes(db_), damaged);
}

// A write that breaks off must leave the old database whole and the edits in memory, so that the
// user can try again.
TEST_F(ModelTest, AFailedWriteOnOkKeepsTheDialogOpenAndTheFile) {
    const Bytes before = ReadBytes(db_);
    auto m = Manage();
    // Thirty copies bring the list to 35 entries and make the file too big for the limit below.
    // Row 1 is selected again each time because Copy moves the selection to the new copy.
    for (int i = 0; i < 30; ++i) {
        m->SelectEntry(1);
        m->Copy();
    }
    // Starts as true, so the check after the block can pass only if Ok really returned false.
    bool closed = true;
    {
        // Writes fail beyond 1024 bytes while this object lives. The block ends the limit before
        // the second Ok.
        tp::testing::ScopedFileSizeLimit fullDisk(1024);
        ASSERT_TRUE(fullDisk.Active());
        closed = m->Ok();
    }
    EXPECT_FALSE(closed);
    EXPECT_EQ(ReadBytes(db_), before);
    EXPECT_EQ(m->List().Size(), 35u);  // the edits are still there
    EXPECT_TRUE(m->Ok());              // and a later OK saves them
    mcToolList back;
    ASSERT_TRUE(ReadToolDatabase(back, db_));
    EXPECT_EQ(back.Size(), 35u);
}

// A single tool comes back inside a new group, adding three entries (5 + 3 = 8). An exported group
// brings its own markers, so its four entries are added as they are (8 + 4 = 12).
TEST_F(ModelTest, AnExportedToolImportsIntoANewGroupWithANewId) {
    const std::string file = (data_ / "one.tool").string();
    auto m = Manage();
    // Export and import both get the same path whatever the argument. The lambda refers to file,
    // which is declared before the model and so outlives it.
    m->hooks.chooseFile = [&](bool) { return file; };
    m->SelectEntry(4);  // the ball nose, at the root
    const utUuid id = m->List().At(4)->Id;
    m->Export();
    m->SelectEntry(4);
    m->Import();
    ASSERT_EQ(m->List().Size(), 8u);
    // After the ball nose: a new group holding the imported tool.
    EXPECT_TRUE(McIsGroupStart(m->List().At(5)));
    EXPECT_EQ(m->List().At(6)->GetName(), "Ball 3");
    // The original is still in the list, so the imported tool must not share its id.
    EXPECT_NE(m->List().At(6)->Id, id);
    EXPECT_TRUE(McIsGroupEnd(m->List().At(7)));
    EXPECT_EQ(m->List().At(6)->Data.GroupPath, rsGetString(kMcTextNewGroupName));
    // A group exported whole comes back as it was, with no extra group around it.
    m->SelectEntry(0);
    // Writes over the ball nose's file, so the import that follows reads the group.
    m->Export();
    m->Import();
    EXPECT_EQ(m->List().Size(), 12u);
}

TEST_F(ModelTest, ShiftAndCtrlOnApplyLockTheTool) {
    auto m = Manage();
    // Stands in for the keyboard: both keys count as held for the whole test.
    m->hooks.shiftAndCtrlHeld = [] { return true; };
    m->SelectEntry(4);
    m->SetFieldText(kName, "Locked ball");
    ASSERT_TRUE(m->Apply());
    EXPECT_TRUE(m->List().At(4)->IsLocked());
    // Going to another row and back loads the fields again from the locked tool. Changing or
    // deleting it is then ruled out, while a copy may still be made.
    m->SelectEntry(1);
    m->SelectEntry(4);
    EXPECT_FALSE(m->Control(kDiameter).enabled);
    EXPECT_FALSE(m->Control(kApply).enabled);
    EXPECT_FALSE(m->Control(kDelete).enabled);
    EXPECT_TRUE(m->Control(kCopy).enabled);
}

}  // namespace unity_mcToolDatabaseModelTest
