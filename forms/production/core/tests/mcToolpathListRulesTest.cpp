// The toolpath list panel's rules on a real toolpath manager: its menu, move
// buttons, preview boxes and row clicks, without a window.
#include "mcToolpathListRules.h"

#include <gtest/gtest.h>

#include "../../../../tools/tests/mcTestJob.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "vcCadLayer.h"
#include "vcCadToolpathPreview.h"

namespace unity_mcToolpathListRulesTest {

namespace {

// Works on a toolpath manager of its own, not the global one. The job is declared first, so it
// exists before the manager and outlasts it.
class ListRulesTest : public ::testing::Test {
protected:
    // Each toolpath gets its own 6 mm end mill, whose name the tool tip check looks for. A new
    // toolpath starts visible and goes to the end of the list.
    void Add(const char* name) {
        mcToolData d;
        d.InMM = true;
        d.ToolDia = 6;
        d.SetName("Mill 6");
        auto t = std::make_unique<mcToolpath>(name, std::make_unique<mcEndMillTool>(d), mcToolpathPosData(), nullptr);
        ASSERT_TRUE(m.AppendToolpath(std::move(t)));
    }
    // One flag per row in list order, so that a whole outcome can be compared at once.
    std::vector<bool> Visible() const {
        std::vector<bool> v;
        for (int i = 0; i < m.GetCount(); ++i) v.push_back(m.GetToolpath(i)->IsVisible());
        return v;
    }
    mcTestJob job;
    mcToolpathManager m;
};

}  // namespace

// Ties each command's number to both its text and its effect, so that neither can be changed
// without the other.
TEST_F(ListRulesTest, EachMenuCommandShowsOrHidesWhatItsTextSays) {
    for (const char* n : {"A", "B", "C"}) Add(n);
    const struct {
        int command;
        const char* text;
        std::vector<bool> after;  // from every toolpath hidden, run on row 1
    } cases[] = {
        {33379, "Show All Toolpaths", {true, true, true}},
        {33380, "Show This Toolpath", {false, true, false}},
        {33381, "Hide This Toolpath", {false, false, false}},
        {33382, "Hide All Toolpaths", {false, false, false}},
        {33383, "Show Only This Toolpath", {false, true, false}},
        {33384, "Show All But This Toolpath", {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(ToolpathListMenuText(c.command), c.text);
        // Keeps the cases independent. It also shows that "Show All But" turns the other rows on
        // as well as leaving row 1 hidden.
        m.SetToolpathsVisible(false, false, -1);  // every toolpath hidden first
        ASSERT_TRUE(RunToolpathListMenuCommand(m, c.command, 1));
        EXPECT_EQ(Visible(), c.after);
    }
    // With three toolpaths the last row is 2, so row 3 is refused even for a command that concerns
    // all of them.
    EXPECT_FALSE(RunToolpathListMenuCommand(m, 33379, 3)) << "no toolpath on that row";
    // 33385 follows the last menu command: it is refused and its text is empty, not null.
    EXPECT_FALSE(RunToolpathListMenuCommand(m, 33385, 0));
    EXPECT_STREQ(ToolpathListMenuText(33385), "");
}

// The first toolpath cannot go up and the last cannot go down; a single one is both, so neither
// button is enabled. A null manager gives the same answer.
TEST_F(ListRulesTest, MoveButtonsFollowTheCurrentToolpath) {
    EXPECT_FALSE(ToolpathMoveButtons(nullptr).up || ToolpathMoveButtons(nullptr).down);
    Add("A");
    EXPECT_FALSE(ToolpathMoveButtons(&m).up || ToolpathMoveButtons(&m).down) << "one toolpath";
    Add("B");
    Add("C");
    const struct {
        int current;
        bool up, down;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        m.SetCurrentToolpath(c.current, false);
        EXPECT_EQ(ToolpathMoveButtons(&m).up, c.up);
        EXPECT_EQ(ToolpathMoveButtons(&m).down, c.down);
    }
}

// The arguments are whether a document is open, its preview layer or null, and whether cutter
// widths are shown. Known false tells the caller to leave the boxes alone; a document without the
// layer makes both partly checked.
TEST_F(ListRulesTest, PreviewBoxesAreIndeterminateUntilThePreviewLayerExists) {
    EXPECT_FALSE(ToolpathPreviewBoxes(false, nullptr, true).known) << "no document: left as they are";
    const mcPreviewBoxes none = ToolpathPreviewBoxes(true, nullptr, true);
    EXPECT_TRUE(none.known);
    EXPECT_EQ(none.layer, mcCheckState::Partial);
    EXPECT_EQ(none.widths, mcCheckState::Partial);
    EXPECT_FALSE(none.widthsEnabled);
    EXPECT_FALSE(ToggleToolpathPreviewLayer(nullptr));

    vcCadLayer layer;
    layer.SetVisible(true);
    mcPreviewBoxes shown = ToolpathPreviewBoxes(true, &layer, false);
    EXPECT_EQ(shown.layer, mcCheckState::Checked);
    EXPECT_EQ(shown.widths, mcCheckState::Unchecked);
    EXPECT_TRUE(shown.widthsEnabled);
    // True means there was a layer to switch, not that it is now visible: here it has just been
    // hidden.
    ASSERT_TRUE(ToggleToolpathPreviewLayer(&layer));
    EXPECT_FALSE(layer.IsVisible());
    shown = ToolpathPreviewBoxes(true, &layer, true);
    EXPECT_EQ(shown.layer, mcCheckState::Unchecked);
    EXPECT_FALSE(shown.widthsEnabled) << "the widths of a hidden layer cannot be seen";

    // The setting is shared by all previews, so it outlives the test. It is switched twice below
    // and ends as it was found.
    const bool widths = vcCadToolpathPreview::AreToolWidthsShown();
    // The setting changes although the layer is hidden; the result only says whether a redraw is
    // needed.
    EXPECT_FALSE(ToggleToolpathCutterWidths(&layer)) << "hidden: nothing to redraw";
    EXPECT_NE(vcCadToolpathPreview::AreToolWidthsShown(), widths);
    layer.SetVisible(true);
    EXPECT_TRUE(ToggleToolpathCutterWidths(&layer));
    EXPECT_EQ(vcCadToolpathPreview::AreToolWidthsShown(), widths);
}

// Rows are checked against the list: a row past the end or a null manager changes nothing, and the
// current toolpath stays as it was.
TEST_F(ListRulesTest, RowClicksBoxesAndDoubleClicks) {
    for (const char* n : {"A", "B"}) Add(n);
    EXPECT_TRUE(SelectToolpathRow(&m, 1, false));
    EXPECT_EQ(m.GetCurrentIndex(), 1);
    EXPECT_FALSE(SelectToolpathRow(&m, 2, true));
    EXPECT_FALSE(SelectToolpathRow(nullptr, 0, true));
    EXPECT_EQ(m.GetCurrentIndex(), 1);

    EXPECT_FALSE(CheckToolpathRow(&m, 0, true)) << "already shown: the row's text changed, not its box";
    // The result is true when the toolpath's visibility really changed, which is what separates a
    // click on the box from other changes to the row.
    EXPECT_TRUE(CheckToolpathRow(&m, 0, false));
    EXPECT_EQ(Visible(), (std::vector<bool>{false, true}));

    // A double click makes the row current and returns the command to run; 0 means there is none,
    // as for row 5.
    EXPECT_EQ(ToolpathRowDoubleClicked(&m, 0), kEditToolpathCommand);
    EXPECT_EQ(m.GetCurrentIndex(), 0);
    EXPECT_EQ(ToolpathRowDoubleClicked(&m, 5), 0);

    // The tip is the name of the toolpath's tool. It is empty when the last argument is false or
    // the row does not exist.
    EXPECT_EQ(ToolpathRowToolTip(&m, 0, true), "Mill 6");
    EXPECT_EQ(ToolpathRowToolTip(&m, 0, false), "");
    EXPECT_EQ(ToolpathRowToolTip(&m, 7, true), "");
}

}  // namespace unity_mcToolpathListRulesTest
