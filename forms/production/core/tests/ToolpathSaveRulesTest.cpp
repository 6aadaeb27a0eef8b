// The save form's rules: the toolpath check and its texts, the list the form
// shows, the rotary settings and the rotary dialog's angle and OK rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../../../tools/tests/mcTestJob.h"
#include "ToolpathSaveRules.h"
#include "mcToolKinds.h"
#include "mcToolpathOutput.h"
#include "rsStringTable.h"

namespace unity_ToolpathSaveRulesTest {

namespace {

// Builds an end mill whatever the name says; number, diameter and name are all that vary between
// calls. The caller owns the tool, and the list entries hold plain pointers from get(), so the
// tools must outlive the lists.
std::unique_ptr<mcTool> Mill(int number, double diameter, const char* name) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = diameter;
    d.Stepdown = 2;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    d.ToolNumber = number;
    d.SetName(name);
    return std::make_unique<mcEndMillTool>(d);
}

class SaveRulesTest : public ::testing::Test {
protected:
    mcTestJob job;
};

TEST_F(SaveRulesTest, CheckToolpathsTable) {
    // oneAgain is a separate object with the same values as one, so the check has to compare the
    // tools' data and not their addresses. otherOne shares number 1 and differs in diameter and
    // name.
    const auto one = Mill(1, 6, "End Mill 6"), two = Mill(2, 3, "End Mill 3"), oneAgain = Mill(1, 6, "End Mill 6"),
               otherOne = Mill(1, 8, "End Mill 8");
    mcPostPInfo changes, noChanges;
    changes.HasToolChange = true;
    const std::vector<ToolpathSaveEntry> sameOnes = {{"A", one.get()}, {"B", two.get()}, {"C", oneAgain.get()}};
    const std::vector<ToolpathSaveEntry> otherOnes = {{"A", one.get()}, {"B", two.get()}, {"C", otherOne.get()}};
    const std::vector<ToolpathSaveEntry> oneTool = {{"A", one.get()}, {"C", oneAgain.get()}};
    // The count and the written list are separate inputs: count 0 gives message 143, while count 3
    // with an empty list gives 144. The clash under number 1 is found between A and C although B
    // stands between them. Two toolpaths with equal tools pass without tool changes, since nothing
    // has to be swapped.
    struct Case {
        const char* name;
        int count;
        bool visibleOnly;
        const mcPostPInfo* post;
        std::vector<ToolpathSaveEntry> written;
        bool ok;
        std::string message;
    } cases[] = {
        {"tools 1, 2, 1 alike with tool changes", 3, true, &changes, sameOnes, true, ""},
        {"another tool under number 1", 3, true, &changes, otherOnes, false, rsFormatString(148, "A", "C", 1)},
        {"two tools without tool changes", 3, true, &noChanges, sameOnes, false, rsGetString(147)},
        {"one tool without tool changes", 2, true, &noChanges, oneTool, true, ""},
        {"the current toolpath only", 3, false, &noChanges, {{"B", two.get()}}, true, ""},
        {"no toolpaths", 0, true, &changes, {}, false, rsGetString(143)},
        {"no post-processor", 3, true, nullptr, sameOnes, false, "Internal Error - no post selected"},
        {"nothing visible", 3, true, &changes, {}, false, rsGetString(144)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty for each case, so an accepted check must also leave the text empty.
        std::string message;
        EXPECT_EQ(CheckToolpaths(c.count, c.visibleOnly, c.post, c.written, message), c.ok);
        EXPECT_EQ(message, c.message);
    }
    // The table builds its expected text with the same rsFormatString call, so it would not notice
    // a string that drops the names. This looks at the finished text itself.
    EXPECT_NE(rsFormatString(148, "A", "C", 1).find("\"A\" and \"C\""), std::string::npos);
}

TEST_F(SaveRulesTest, ListTextNamesEachToolpathAndItsTool) {
    const auto one = Mill(1, 6, "End Mill 6"), two = Mill(12, 3, "V-Bit");
    // Toolpaths keep the order given, tool numbers are not padded, and the last line ends with a
    // line break too.
    EXPECT_EQ(ToolpathListText({{"Profile", one.get()}, {"Pocket", two.get()}}),
              "Profile\r\n       [1] End Mill 6\r\nPocket\r\n       [12] V-Bit\r\n");
}

TEST_F(SaveRulesTest, RotarySettings) {
    RotaryOutputJob base;
    base.hasDocument = true;
    base.blockWidth = 100, base.blockHeight = 50, base.blockThickness = 20;
    struct Case {
        const char* name;
        int zOrigin;
        bool zOnSurface;
        bool ok;
        double zOffset;
        unsigned message;   // 0: none
    } cases[] = {
        {"zero at the bottom, on the axis", mcMBZOrigin::Z_BOTTOM, false, true, 0, 0},
        {"zero at the bottom, on the surface", mcMBZOrigin::Z_BOTTOM, true, true, -20, 0},
        {"zero on top, on the axis", mcMBZOrigin::Z_TOP, false, true, 20, 0},
        {"zero in the middle", mcMBZOrigin::Z_CENTRE, false, false, 0, 4610},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.shell.ClearRecords();
        RotaryOutputJob j = base;
        j.zOrigin = c.zOrigin;
        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        int asked = 0;
        // The lambda stands in for the dialog: it checks the proposed values, makes the user's
        // choice and returns true for OK. With true as the first argument the wrapped length is
        // the block's width, 100, and not its height, 50.
        const bool ok = AskRotaryOutput(true, &info, j, [&](RotaryOutputChoice& choice) {
            ++asked;
            EXPECT_DOUBLE_EQ(choice.wrappedLength, 100);
            EXPECT_DOUBLE_EQ(choice.diameter, 40);   // twice the thickness
            choice.zOnSurface = c.zOnSurface;
            return true;
        });
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(asked, 1);
            EXPECT_DOUBLE_EQ(info.Reserved[0], 40);
            EXPECT_DOUBLE_EQ(info.Reserved[1], c.zOffset);
        }
        const auto messages = job.shell.Messages();
        // An ASSERT, because messages[0] is read next and must exist.
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages[0].text, rsGetString(c.message));
        }
    }
}

TEST_F(SaveRulesTest, RotaryRefusals) {
    RotaryOutputJob j;
    j.hasDocument = true;
    j.blockWidth = j.blockHeight = j.blockThickness = 10;
    const auto accept = [](RotaryOutputChoice&) { return true; };
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    // A 3D display wrapped round the other axis.
    j.displayCircumference = 31.4;
    j.displayWrapMode = 1;
    EXPECT_FALSE(AskRotaryOutput(false, &info, j, accept));
    j.displayWrapMode = 2;
    EXPECT_FALSE(AskRotaryOutput(true, &info, j, accept));
    const auto messages = job.shell.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, rsGetString(725));
    EXPECT_EQ(messages[1].text, rsGetString(726));
    // A circumference of 0 means no wrapped display, so the wrap mode left over from above no
    // longer causes a refusal. The false comes from the callback alone.
    j.displayCircumference = 0;
    EXPECT_FALSE(AskRotaryOutput(true, &info, j, [](RotaryOutputChoice&) { return false; }));   // Cancel
    j.hasDocument = false;
    EXPECT_FALSE(AskRotaryOutput(true, &info, j, accept));
    // A rotary job that does not let the user change its settings is not asked.
    j.hasDocument = true;
    j.rotaryJob = true;
    j.userCanChange = false;
    j.wrapX = true;
    j.wrapDiameter = 0;   // from the wrapped length
    j.wrapZOnSurface = true;
    // The callback would cancel if it were called, so a true result shows that the dialog was
    // skipped.
    EXPECT_TRUE(AskRotaryOutput(true, &info, j, [](RotaryOutputChoice&) { return false; }));
    // With no diameter given it follows from the wrapped length: 10 / pi, about 3.183.
    EXPECT_DOUBLE_EQ(info.Reserved[0], 10 / 3.14159265358979323846);
    EXPECT_DOUBLE_EQ(info.Reserved[1], 0);
}

TEST_F(SaveRulesTest, RotaryDialogAngleAndOk) {
    EXPECT_EQ(RotaryAngleText(100, 31.83), rsFormatString(526, 100 / (3.14159265358979323846 * 31.83) * 360));
    // The line above compares two results of the same format string; this one checks that the
    // number is in the text. A length of 100 on a circumference of 99.997 is 360.01 degrees.
    EXPECT_NE(RotaryAngleText(100, 31.83).find("360.0"), std::string::npos) << RotaryAngleText(100, 31.83);
    // NaN is the awkward one: comparisons such as d <= 0 are false for it, so a test written that
    // way would let it through.
    for (double d : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(RotaryAngleText(100, d), "");
        EXPECT_FALSE(RotaryOkEnabled(d));
    }
    EXPECT_TRUE(RotaryOkEnabled(0.5));
}

}  // namespace

}  // namespace unity_ToolpathSaveRulesTest
