// The fluting form's model on a real document: flutes written through the
// shipped RS-274 definition and read back by LinuxCNC's interpreter, each
// Calculate adding a toolpath, the ratio check, re-editing and recalculation
// with stepdowns that only Calculate validates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <vector>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiDrillFormTestSupport.h"
#include "uiFlutingFormModel.h"
#include "utParameterList.h"
#include "vcCadToolpathPreview.h"
#include "tpTestRun.h"

namespace unity_uiFlutingFormModelTest {

namespace {

using uiDrillFormTestSupport::Cutter;

struct Feed {
    double x, y, z;
};

class NoHost : public uiCalculateHost {};

class FlutingFormTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    void SetUp() override {
        DrillDocumentTest::SetUp();
        RegisterFlutingFormEditingDialog(nullptr);
    }
    // An open line along X at y = 50, from x = 0 to `length`.
    void AddLine(double length) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine(gePoint2{0, 50}, gePoint2{length, 50});
        Add(std::move(c));
    }
    static std::unique_ptr<uiFlutingFormModel> Model(int type, double depth, double stepdown, double ratio = 0.25) {
        auto m = std::make_unique<uiFlutingFormModel>();
        m->tool = Cutter(6, stepdown);
        m->params.FluteType = type;
        m->params.CutDepth = depth;
        m->params.UseRampRatio = true;
        m->params.RampRatio = ratio;
        m->RebuildSequencing();
        return m;
    }
    // The interpreter's feed moves of the toolpath (its end points).
    std::vector<Feed> MachineFeeds(mcToolpath& tp) {
        const std::string file = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", "flute");
        const tp::testing::ProcessResult canon = tp::testing::RunGcodeInterpreter(file);
        EXPECT_EQ(canon.exitCode, 0) << canon.out;
        std::vector<Feed> feeds;
        std::istringstream lines(canon.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("STRAIGHT_FEED(");
            Feed f{};
            if (at != std::string::npos && std::sscanf(line.c_str() + at + 14, "%lf , %lf , %lf", &f.x, &f.y, &f.z) == 3)
                feeds.push_back(f);
        }
        return feeds;
    }
    // The cut's Z at plan x along the line, from consecutive feeds (the first
    // feed segment that spans it, from `from` on).
    static double ZAt(const std::vector<Feed>& feeds, double x, std::size_t from = 1) {
        for (std::size_t i = std::max<std::size_t>(from, 1); i < feeds.size(); ++i) {
            const Feed& a = feeds[i - 1];
            const Feed& b = feeds[i];
            if (x < std::min(a.x, b.x) - 1e-6 || x > std::max(a.x, b.x) + 1e-6 || std::fabs(b.x - a.x) < 1e-9) continue;
            return a.z + (b.z - a.z) * (x - a.x) / (b.x - a.x);
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    NoHost host;
};

TEST_F(FlutingFormTest, TheMachineFileRampsToTheDepthWhereTheFluteTypeSays) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    AddLine(100);
    const struct {
        const char* what;
        int type;
        double ratio;
        std::vector<std::pair<double, double>> zAt;
    } cases[] = {
        {"start ramp, a quarter", 1, 0.25, {{0, 0}, {12.5, -2.5}, {25, -5}, {70, -5}, {100, -5}}},
        {"both ends, 12.5 mm ramps", 2, 0.25, {{6.25, -2.5}, {12.5, -5}, {50, -5}, {87.5, -5}, {93.75, -2.5}, {100, 0}}},
        {"both ends, ratio 1: no flat middle", 2, 1.0, {{25, -2.5}, {50, -5}, {75, -2.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = Model(c.type, 5, 6, c.ratio);
        mcToolpath* tp = m->CreateToolpath(true, false);
        ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
        const std::vector<Feed> feeds = MachineFeeds(*tp);
        ASSERT_FALSE(feeds.empty());
        double lowest = 0;
        for (const Feed& f : feeds) lowest = std::min(lowest, f.z);
        EXPECT_NEAR(lowest, -5, 1e-3);
        for (auto [x, z] : c.zAt) EXPECT_NEAR(ZAt(feeds, x), z, 0.06) << x;
        if (c.type == 2 && c.ratio == 1.0) {
            // Only the single node at the middle reaches the depth.
            int deep = 0;
            for (const Feed& f : feeds) deep += f.z < -4.99;
            EXPECT_EQ(deep, 1);
        }
    }
}

TEST_F(FlutingFormTest, DeepFlutesCutInScaledPassesThatTurnAtEachEnd) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    AddLine(100);
    auto m = Model(0, 10, 3);  // 4 passes: 2.5, 5, 7.5, 10
    mcToolpath* tp = m->CreateToolpath(true, false);
    ASSERT_NE(tp, nullptr);
    const std::vector<Feed> feeds = MachineFeeds(*tp);
    // A full-length ramp is deepest at the line's far end: every pass reaches
    // it, at 2.5, 5, 7.5 and 10 mm. A pass that runs backwards gets there by
    // plunging (the feed before is vertical), one that runs forwards along the line.
    struct End {
        double z;
        bool forwards;
    };
    std::vector<End> ends;
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        // The first feed is the plunge from the traverse above.
        const Feed before = i ? feeds[i - 1] : Feed{feeds[0].x, feeds[0].y, 1e9};
        if (std::fabs(feeds[i].x - 100) < 1e-6 && feeds[i].z < -1e-6 && feeds[i].z < before.z - 1e-6)
            ends.push_back({feeds[i].z, before.x < 100 - 1e-6});
    }
    ASSERT_EQ(ends.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ends[i].z, -2.5 * (i + 1), 1e-3) << i;
        EXPECT_EQ(ends[i].forwards, i % 2 == 1) << i;  // the 2.5 and 7.5 mm passes run backwards
    }
}

TEST_F(FlutingFormTest, EveryCalculateAddsAToolpathAndTheRatioIsChecked) {
    AddLine(100);
    auto m = Model(1, 5, 6);
    EXPECT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    EXPECT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    EXPECT_EQ(GetToolpathManager().GetCount(), 2);
    EXPECT_TRUE(IsNilUuid(m->toolpathId));

    for (double ratio : {0.0, 1.5}) {
        m->params.RampRatio = ratio;
        appShell.ClearRecords();
        EXPECT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::Refused);
        EXPECT_EQ(CountMessages(rsGetString(706)), 1) << ratio;
    }
    m->params.FluteType = 0;  // no ramp to measure: the ratio does not matter
    EXPECT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    EXPECT_EQ(GetToolpathManager().GetCount(), 3);
}

TEST_F(FlutingFormTest, ReEditingReplacesAndRecalculationSurvivesAnyStepdown) {
    AddLine(100);
    auto m = Model(2, 5, 2, 0.5);
    mcToolpath* made = m->CreateToolpath(true, true);
    ASSERT_NE(made, nullptr);
    const utUuid id = made->GetId();
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
    EXPECT_EQ(made->GetParameters().GetString("EditingDialog", ""), "uiFlutingForm");
    EXPECT_EQ(made->GetParameters().GetString("ToolpathType", ""), "Fluting");

    uiFlutingFormModel edit;
    ASSERT_TRUE(edit.LoadFromToolpath(*made));
    EXPECT_EQ(edit.toolpathId, id);
    EXPECT_EQ(edit.params.FluteType, 2);
    EXPECT_DOUBLE_EQ(edit.params.RampRatio, 0.5);
    edit.params.CutDepth = 4;
    ASSERT_NE(edit.CreateToolpath(true, true), nullptr);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);

    // Only Calculate validates the tool: a stored stepdown of 0 cuts in one
    // pass, one that is no number makes nothing (and the toolpath stays).
    for (double stepdown : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        mcToolpath* tp = GetToolpathManager().FindToolpath(id);
        ASSERT_NE(tp, nullptr);
        tp->GetTool()->Data.Stepdown = stepdown;
        const bool ok = RecalculateWithEditingDialog("uiFlutingForm", *tp, JobToolpathPosData(), nullptr);
        EXPECT_EQ(ok, stepdown == 0.0) << stepdown;
        EXPECT_EQ(GetToolpathManager().GetCount(), 1);
        ASSERT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    }
}

TEST_F(FlutingFormTest, TheRampRatioSpinStaysWithinOneToAHundred) {
    const struct {
        int start, delta, result;
        bool moved;
    } cases[] = {{50, -1, 51, true}, {50, 0, 51, true}, {50, 1, 49, true}, {100, -1, 100, false}, {1, 1, 1, false}};
    for (const auto& c : cases) {
        int percent = c.start;
        EXPECT_EQ(StepRampRatioPercent(percent, c.delta), c.moved);
        EXPECT_EQ(percent, c.result);
    }
}

}  // namespace

}  // namespace unity_uiFlutingFormModelTest
