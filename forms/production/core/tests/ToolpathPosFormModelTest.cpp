// The material setup form's headless half: its edge cases as one table with the
// messages recorded (160, 159, 149), Cancel, and the pending command.
#include "ToolpathPosFormModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "../../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiJobSetupTestSupport.h"
#include "utProfile.h"

namespace unity_ToolpathPosFormModelTest {

namespace {

class ToolpathPosFormModelTest : public uiJobTest::JobDocumentTest {
protected:
    void SetBlock(double thickness, std::int32_t zOrigin) {
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 600, 400, thickness, 0, gePoint2(0, 0), zOrigin));
    }
    std::vector<unsigned> MessageIds() {
        std::vector<unsigned> ids;
        for (const auto& m : appShell.Messages())
            for (const unsigned id : {160u, 159u, 149u})
                if (m.text == rsGetString(id)) ids.push_back(id);
        return ids;
    }
};

}  // namespace

TEST_F(ToolpathPosFormModelTest, OKEdgeCases) {
    struct Case {
        const char* what;
        double thickness;
        std::int32_t zOrigin;
        std::function<void(ToolpathPosFormControls&)> edit;
        bool closes;
        std::vector<unsigned> messages;
        // The job's data when it closes; the form's fields when OK replaced a value.
        double safeGap, startGap, homeZ;
    };
    const Case cases[] = {
        {"negative gaps stored absolute and held",
         20, mcMBZOrigin::Z_TOP, [](ToolpathPosFormControls& c) { c.safeGap = -3; c.startGap = 10; },
         true, {}, 3, 3, 20},
        {"bottom Z zero raises home above the block",
         18, mcMBZOrigin::Z_BOTTOM, [](ToolpathPosFormControls& c) { c.safeGap = 5; c.homeZ = 20; },
         true, {149}, 5, 5, 23.001},
        {"the same values pass with Z zero on top",
         18, mcMBZOrigin::Z_TOP, [](ToolpathPosFormControls& c) { c.safeGap = 5; c.homeZ = 20; },
         true, {}, 5, 5, 20},
        {"no thickness",
         20, mcMBZOrigin::Z_TOP, [](ToolpathPosFormControls& c) { c.thickness = 0; }, false, {160}, 0, 0, 0},
        {"a calculator infinity is no thickness",
         20, mcMBZOrigin::Z_TOP,
         [](ToolpathPosFormControls& c) { c.thickness = std::numeric_limits<double>::infinity(); }, false, {160},
         0, 0, 0},
        {"no safe gap: the default one, shown with the start gap held to it, and the form stays",
         20, mcMBZOrigin::Z_TOP, [](ToolpathPosFormControls& c) { c.safeGap = 0; }, false, {159},
         5, 5, 20},
        // The start gap was held to the typed 0 before the default replaced it,
        // and every machine file then rapided to the surface before each plunge.
        {"no safe gap keeps a start gap below the default",
         20, mcMBZOrigin::Z_TOP, [](ToolpathPosFormControls& c) { c.startGap = 3; c.safeGap = 0; }, false, {159},
         5, 3, 20},
        {"home below the safe height: the raised value shown, and the form goes on",
         20, mcMBZOrigin::Z_TOP, [](ToolpathPosFormControls& c) { c.safeGap = 6; c.homeZ = 2; }, true, {149},
         6, 6, 6.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBlock(c.thickness, c.zOrigin);
        ResetJobToolpathPosData();
        appShell.ClearRecords();
        host.events.clear();
        ToolpathPosFormModel m(true);
        m.pendingCommand = 33067;
        m.OnInitDialog();
        c.edit(m.controls);
        int shown = 0;
        m.showControls = [&shown] { ++shown; };
        EXPECT_EQ(m.OnOK(), c.closes);
        EXPECT_EQ(MessageIds(), c.messages);
        // A replaced value reaches the window before its message.
        EXPECT_EQ(shown, c.messages.empty() || c.messages == std::vector<unsigned>{160} ? 0 : 1);
        if (shown) {
            EXPECT_EQ(m.controls.safeGap, c.safeGap);
            EXPECT_EQ(m.controls.startGap, c.startGap);
            EXPECT_NEAR(m.controls.homeZ, c.homeZ, 1e-5);
        }
        if (!c.closes) {
            EXPECT_TRUE(host.Posted().empty());
            if (!shown) continue;
            // The form stayed with the replaced values: the next OK takes them.
            appShell.ClearRecords();
            EXPECT_TRUE(m.OnOK());
            EXPECT_TRUE(MessageIds().empty());
        }
        const mcToolpathPosData& job = JobToolpathPosData();
        EXPECT_EQ(job.SafeZGap, c.safeGap);
        EXPECT_EQ(job.StartZGap, c.startGap);
        EXPECT_NEAR(job.HomeZ, c.homeZ, 1e-5);
        EXPECT_NEAR(ProfileGetDouble("Material", "HomeZ", 0), c.homeZ, 1e-5);
        EXPECT_EQ(ProfileGetDouble("Material", "SafeZGap", 0), c.safeGap);
        EXPECT_EQ(ProfileGetDouble("Material", "StartZGap", 0), c.startGap);
        EXPECT_EQ(host.events.back(), "Post 33067");
        EXPECT_EQ(host.events[host.events.size() - 2], "ResetToolpathToolbox");
    }
}

// Plunge 3 with Safe 0 stored a plunge gap of 0 as the default of every later
// job: each machine file then rapided to the surface before it plunged. The
// files are read back by LinuxCNC's interpreter.
TEST_F(ToolpathPosFormModelTest, NoSafeGapKeepsThePlungeGapInLaterJobsMachineFiles) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    SetBlock(20, mcMBZOrigin::Z_TOP);
    {
        ToolpathPosFormModel m(true);
        m.OnInitDialog();
        m.controls.startGap = 3;
        m.controls.safeGap = 0;
        EXPECT_FALSE(m.OnOK()) << "the form stays to show the default safe gap";
        EXPECT_TRUE(m.OnOK());
    }
    // A new job starts from the stored defaults.
    ResetJobToolpathPosData();
    LoadJobToolpathPosDefaults();
    mcToolpathPosData pos;
    GetJobToolpathPosData(pos);
    EXPECT_EQ(pos.SafeZGap, 5.0);
    EXPECT_EQ(pos.StartZGap, 3.0);

    mcToolpath tp("Profile", mctest::EndMill(), pos, nullptr);
    tp.SetMoveData(mctest::ArcStream(tp));   // one cut at Z -2, entered at (80, 50)
    ppTestFolder folder;
    for (const char* definition : {"GRBL11_mm.pp", "RS274_mm.pp"}) {
        SCOPED_TRACE(definition);
        const std::string file = pptest::WriteThroughDefinition(tp, folder, definition, "plunge");
        const tp::testing::ProcessResult canon = tp::testing::RunGcodeInterpreter(file);
        ASSERT_EQ(canon.exitCode, 0) << canon.out;
        // The traverse just before the first feed, and that feed (the plunge).
        std::istringstream lines(canon.out);
        std::string line, lastTraverse, firstFeed;
        while (std::getline(lines, line) && firstFeed.empty()) {
            if (line.find("STRAIGHT_TRAVERSE(") != std::string::npos) lastTraverse = line;
            if (line.find("STRAIGHT_FEED(") != std::string::npos) firstFeed = line;
        }
        EXPECT_NE(lastTraverse.find("STRAIGHT_TRAVERSE(80.0000, 50.0000, 3.0000,"), std::string::npos)
            << lastTraverse << "\n" << ppTestFolder::Read(file);
        EXPECT_NE(firstFeed.find("STRAIGHT_FEED(80.0000, 50.0000, -2.0000,"), std::string::npos) << firstFeed;
    }
}

TEST_F(ToolpathPosFormModelTest, ThicknessActsAtOnceAndCancelPutsItBack) {
    SetBlock(20, mcMBZOrigin::Z_BOTTOM);
    ProfileWriteDouble("Material", "SafeZGap", 7.5);
    ToolpathPosFormModel m(false);
    m.OnInitDialog();
    EXPECT_EQ(m.controls.zZeroIndex, 1);
    m.OnThicknessChanged(25);
    EXPECT_EQ(GetMaterialThickness(), 25.0);
    EXPECT_EQ(GetAppMaterialBlock().Box.MaxZ, 25.0);  // the bottom stays on the table
    m.OnThicknessChanged(-1);
    m.OnThicknessChanged(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(GetMaterialThickness(), 25.0);
    m.OnZZeroClicked(0);
    EXPECT_TRUE(IsZZeroOnMaterialSurface());
    m.controls.safeGap = 1;
    m.OnCancel();
    EXPECT_EQ(GetMaterialThickness(), 20.0);
    EXPECT_EQ(GetAppMaterialBlock().ZOrigin, mcMBZOrigin::Z_BOTTOM);
    EXPECT_EQ(ProfileGetDouble("Material", "SafeZGap", 0), 7.5);
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 6.0);
    EXPECT_TRUE(host.Posted().empty());
}

// The form shows the material and the origin marker while it is open and hides
// again only what it had to show.
TEST_F(ToolpathPosFormModelTest, MaterialAndOriginShownWhileOpen) {
    SetBlock(20, mcMBZOrigin::Z_TOP);
    doc->UpdateMaterialBlockDrawables(false, false);
    SetDrawOriginIn3dView(true, false);
    {
        ToolpathPosFormModel m(true);
        m.OnInitDialog();
        EXPECT_TRUE(doc->IsMaterialBlockShown());
        EXPECT_TRUE(GetDrawOriginIn3dView());
        m.OnCancel();
    }
    EXPECT_FALSE(doc->IsMaterialBlockShown());
    EXPECT_TRUE(GetDrawOriginIn3dView());
    doc->UpdateMaterialBlockDrawables(true, false);
}

TEST_F(ToolpathPosFormModelTest, InchJobShowsTheConvertedDefaults) {
    SetBlock(20, mcMBZOrigin::Z_TOP);
    GetAppMaterialBlock().SetUnits(false, true);
    ToolpathPosFormModel m(true);
    m.OnInitDialog();
    EXPECT_NEAR(m.controls.safeGap, 0.23622, 1e-5);
    EXPECT_NEAR(m.controls.homeZ, 0.7874, 1e-5);
}

}  // namespace unity_ToolpathPosFormModelTest
