// The 3D roughing and finishing forms' models: the inputs of the roughing build
// as pure functions, the failures, and the toolpaths over a dome judged against
// the drop height NumPy and SciPy compute from the composite model (a grey
// dilation with the flat tool's footprint): the roughing stays the allowance
// above it, the finishing rides on it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "CorvaneModelManager.h"
#include "mcDefaultTolerance.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "uiFinishMachineFormModel.h"
#include "uiRoughMachineFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiReliefFormModelTest {

namespace {

using uiDrillFormTestSupport::Cutter;

// Each expectation is 0.1 times the share, so a 70 x 70 mm block gets 0.02 and a 70 x 80 one keeps
// 0.1. Both sides have to be small: one long side, whether width or height, is enough to keep the
// full tolerance. The 75 x 70 row fixes the edge, as 75 mm already counts as large. The last two
// rows make the same split with inch sizes, between 2.9 and 3.1.
TEST(ReliefFormInputs, SmallBlocksRoughAtAFifthOfTheToleranceAndTheRecordIsNormalised) {
    struct Case {
        double width, height;
        bool inMM;
        double share;
    } cases[] = {{70, 70, true, 0.2}, {70, 80, true, 1}, {80, 70, true, 1}, {75, 70, true, 1},
                 {2.9, 2.9, false, 0.2}, {2.9, 3.1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_DOUBLE_EQ(RoughingTolerance(0.1, c.width, c.height, c.inMM), 0.1 * c.share);
    }
    // Each row holds a stored record and then what must remain of it. Angles come out as 0 or 90
    // only: 45 and -30 go to 0, while 45.5 goes to 90. A negative allowance becomes 0. A strategy
    // outside the known values (3 or -1) falls back to 0 and a profile of 5 falls back to 1,
    // whereas valid values pass through unchanged.
    struct Stored {
        double angle, allowance;
        int strategy, profile;
        double angleShown, allowanceShown;
        int strategyShown, profileShown;
    } stored[] = {{45, 1, 1, 0, 0, 1, 1, 0}, {45.5, -1, 2, 2, 90, 0, 2, 2}, {-30, 0.5, 3, 5, 0, 0.5, 0, 1},
                  {90, 2, -1, 1, 90, 2, 0, 1}};
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.angle);
        mcRoughMachineData r;
        r.RoughingRasterAngle = s.angle;
        r.RoughingAllowance = s.allowance;
        r.ZLevelStrategy = s.strategy;
        r.ZLevelProfile = s.profile;
        // Works on the record in place, so the checks below read the same object that was filled
        // in above.
        NormaliseRoughingRecord(r);
        EXPECT_EQ(r.RoughingRasterAngle, s.angleShown);
        EXPECT_EQ(r.RoughingAllowance, s.allowanceShown);
        EXPECT_EQ(r.ZLevelStrategy, s.strategyShown);
        EXPECT_EQ(r.ZLevelProfile, s.profileShown);
    }
}

TEST(ReliefFormInputs, TheFinishingPictureFollowsThePatternAndRasterWithoutAProfileLeavesNoDirection) {
    // Without raster clearance the direction alone selects between 291 and 292. With it, the
    // profile pass matters too: a last pass gives 442 or 443 and a first pass 440 or 441. Raster
    // with no profile has the single picture 439, and only there is the direction disabled.
    struct Case {
        bool raster;
        std::int32_t profile;
        double rasterAllowance;
        int direction;
        int picture;
        bool directionEnabled;
    } cases[] = {{false, PROFILE_NONE, 0, 0, 292, true}, {false, PROFILE_NONE, 0, 1, 291, true},
                 {true, PROFILE_NONE, 0, 1, 439, false},  {true, PROFILE_LAST, 0.5, 1, 442, true},
                 {true, PROFILE_LAST, 0.5, 0, 443, true}, {true, PROFILE_FIRST, 0, 1, 440, true},
                 {true, PROFILE_FIRST, 0, 0, 441, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        mcPocketParameterData r;
        r.DoRasterClearance = c.raster;
        r.ProfilePassType = c.profile;
        r.RasterAllowance = c.rasterAllowance;
        r.CutDirection = c.direction;
        EXPECT_EQ(FinishFormPicture(r), c.picture);
        EXPECT_EQ(FinishFormDirectionEnabled(r), c.directionEnabled);
    }
}

// Reads the grid (first line: columns rows cell and the first cell's centre x0
// y0, then the absolute heights row by row, NaN for no data) and the interpreter's feeds; prints the lowest and
// highest height of the feed points above the drop surface of a flat tool of
// radius r (sampled every half cell along each feed; plunges left out).
const std::string kDropOracle = R"(
import sys, math
import numpy as np
from scipy import ndimage
lines = sys.stdin.read().split('\n')
cols, rows, cell, x0, y0, r = [float(v) for v in lines[0].split()]
cols, rows = int(cols), int(rows)
h = np.array([float(v) for v in lines[1].split()]).reshape(rows, cols)
h = np.where(np.isnan(h), -1e9, h)
k = int(math.ceil(r / cell))
yy, xx = np.mgrid[-k:k + 1, -k:k + 1]
foot = (xx * cell) ** 2 + (yy * cell) ** 2 <= r * r
drop = ndimage.grey_dilation(h, footprint=foot, mode='nearest')
pts = []
for line in lines[2:]:
    for kind in ('STRAIGHT_FEED(', 'STRAIGHT_TRAVERSE('):
        i = line.find(kind)
        if i >= 0:
            v = line[i + len(kind):line.index(')', i)].split(',')
            pts.append((kind[9] == 'F', float(v[0]), float(v[1]), float(v[2])))
p = np.array(pts)
a, b = p[:-1], p[1:]
# Feeds that move in X or Y; plunges come down from the safe height.
keep = (b[:, 0] > 0) & ((a[:, 1] != b[:, 1]) | (a[:, 2] != b[:, 2]))
a, b = a[keep, 1:], b[keep, 1:]
n = np.maximum(1, (np.hypot(b[:, 0] - a[:, 0], b[:, 1] - a[:, 1]) / (cell / 2)).astype(int))
seg = np.repeat(np.arange(len(n)), n + 1)
f = np.concatenate([np.arange(k + 1) / k for k in n])
q = a[seg] + (b[seg] - a[seg]) * f[:, None]
c = np.rint((q[:, 0] - x0) / cell).astype(int)
rr = np.rint((q[:, 1] - y0) / cell).astype(int)
inside = (c >= 0) & (c < cols) & (rr >= 0) & (rr < rows)
d = drop[rr[inside], c[inside]]
above = (q[inside, 2] - d)[d > -1e8]
print(above.min(), above.max(), len(above))
)";

// Fixture with a document and an empty working model. A test calls AddDome when it needs a
// surface, builds a toolpath through a form model, and hands the result to AboveDrop, which
// compares the interpreted moves with the composite model.
class ReliefFormTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        RegisterRoughMachineEditingDialog(nullptr);
        RegisterFinishMachineEditingDialog(nullptr);
        models = doc->GetModelManager();
        // A fatal failure here keeps the test body from running, which matters because AddDome
        // dereferences the working model without checking it.
        ASSERT_TRUE(models->CreateWorkingModel(20000, false, false));
    }
    // A dome 8 high on a base 12 below the block's top, over the middle of the block.
    static double Dome(double x, double y) {
        // The height depends only on the squared distance from (50, 50). At the centre it is -12 +
        // 8 = -4, and the dome meets the flat base where d2 reaches 800, about 28.3 from the
        // centre. The slope is distance / 50, so it peaks near 0.57 at that rim.
        const double d2 = (x - 50) * (x - 50) + (y - 50) * (y - 50);
        return -12 + std::max(0.0, 8 - d2 / 100);
    }
    // The ASSERTs in here leave only this helper, not the test that called it, so a failed dome
    // shows up as a failure while the caller carries on.
    void AddDome() {
        const rlfDrawableRelief& w = *models->GetExistingWorkingModel();
        // The component takes the working model's grid, size and origin, so its cells line up with
        // those of the model it is added to.
        cmMeshModel field(w.GetColumns(), w.GetRows(), w.GetSizeX(), w.GetSizeY());
        field.SetOrigin(w.GetOriginX(), w.GetOriginY(), w.GetOriginZ());
        for (std::int32_t r = 0; r < field.GetRows(); ++r)
            for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
                // Heights are taken at cell centres, hence the half cell. AboveDrop passes the
                // oracle a centre worked out in the same way.
                const double x = w.GetOriginX() + (c + 0.5) * w.GetCellX(), y = w.GetOriginY() + (r + 0.5) * w.GetCellY();
                // Field heights are relative to the origin's Z, so the origin is subtracted here
                // and AboveDrop adds it back to get absolute heights.
                field.SetHeight(c, r, static_cast<float>(Dome(x, y) - w.GetOriginZ()));
            }
        ASSERT_NE(models->AddComponent(field, 0, true, "dome", 0, utUuid{}, false, false), nullptr);
        ASSERT_TRUE(models->GetCompositeModel() && !models->GetCompositeModel()->IsBlank());
    }
    // Lowest and highest feed point above the drop surface of a flat tool.
    std::pair<double, double> AboveDrop(mcToolpath& tp, double radius, const std::string& name) {
        // This function returns a value, so it can use only EXPECT checks, and a failed step does
        // not stop the ones after it.
        const rlfDrawableRelief& m = *models->GetCompositeModel();
        std::ostringstream in;
        // Nine significant digits are enough to tell any two floats apart, so printing the heights
        // loses nothing that matters.
        in.precision(9);
        const int step = Step();
        // The spacing sent to the oracle is that of the sampled cells, while the first centre in
        // the header stays half a composite cell from the origin, because sampling begins at cell
        // 0.
        const float cell = step * m.GetCellX();
        in << (m.GetColumns() + step - 1) / step << ' ' << (m.GetRows() + step - 1) / step << ' ' << cell << ' '
           << m.GetOriginX() + 0.5 * m.GetCellX() << ' ' << m.GetOriginY() + 0.5 * m.GetCellY() << ' ' << radius << '\n';
        // The header's rounded-up counts have to match these loops, or the oracle's reshape fails.
        // With 10 columns and a step of 3, (10 + 2) / 3 gives 4, and the loop visits columns 0, 3,
        // 6 and 9.
        for (std::int32_t r = 0; r < m.GetRows(); r += step)
            for (std::int32_t c = 0; c < m.GetColumns(); c += step) {
                const float h = m.GetHeight(c, r);
                // All heights go on one line without breaks, because the oracle takes its second
                // line as the whole grid and everything after it as interpreter output. Cells
                // without data are sent as nan, which the oracle turns into a very low height and
                // later leaves out.
                if (cmHasData(h)) in << h + m.GetOriginZ() << ' ';
                else in << "nan ";
            }
        const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", name);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
        EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
        in << '\n' << run.out;
        const tp::testing::ProcessResult judged = tp::testing::RunPython(kDropOracle, in.str());
        EXPECT_EQ(judged.exitCode, 0) << judged.out;
        std::istringstream out(judged.out);
        double low = -1, high = -1;
        int count = 0;
        EXPECT_TRUE(out >> low >> high >> count) << judged.out;
        // Guards against a pass on a nearly empty path, where the lowest and highest values would
        // say little.
        EXPECT_GT(count, 100);
        return {low, high};
    }
    // Every how many cells of the composite the oracle samples: its grid is far
    // finer than the dome needs, and the dilation's cost grows with the square.
    int Step() const { return std::max(1, static_cast<int>(std::lround(kOracleCell / models->GetCompositeModel()->GetCellX()))); }
    // The spacing really used, which rounding can move away from kOracleCell. Composite cells of
    // 0.15 give a step of lround(2.67) = 3 and so a spacing of 0.45. Tolerances must be built from
    // this value, not from the constant.
    double OracleCell() const { return Step() * models->GetCompositeModel()->GetCellX(); }
    // The spacing aimed for. Cells already coarser than this are used one by one, since the step
    // is never less than 1.
    static constexpr double kOracleCell = 0.4;
    CorvaneModelManager* models = nullptr;
};

TEST_F(ReliefFormTest, RoughingStaysTheAllowanceAboveTheModelAndFinishingRidesOnIt) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    AddDome();
    AddRect(30, 30, 70, 70);  // the dome's top only: a small job for the oracles
    const double t = GetDefaultTolerance(true, mcDefaultToleranceKind::Tolerance3d);
    // The dome's slope is below 1: a sampled cell's worth of slack either way.
    const double cell = OracleCell();

    uiRoughMachineFormModel rough;
    rough.tool = Cutter(6, 3);
    rough.record.RoughingAllowance = 1.0;
    mcToolpath* roughed = rough.CreateToolpath(false, true);
    ASSERT_NE(roughed, nullptr) << testing::PrintToString(appShell.MessageTexts());
    EXPECT_EQ(roughed->GetParameters().GetString("EditingDialog", ""), "uiRoughMachineForm");
    EXPECT_EQ(roughed->GetParameters().GetString("ToolpathType", ""), "RoughMachine");
    EXPECT_EQ(roughed->GetName(), rsFormatString(574, 1));
    // Only the low side is bounded, as roughing may leave more than the allowance in places. With
    // a spacing of 0.4, the lowest feed point may sit at 0.6 less the tolerance.
    EXPECT_GE(AboveDrop(*roughed, 3, "rough").first, 1.0 - t - cell);

    uiFinishMachineFormModel finish;
    finish.tool = Cutter(6, 3);
    finish.tool->Data.Stepover = 1.5;
    finish.record.DoRasterClearance = true;
    finish.record.PreserveArcs = true;  // never kept: the pattern is dropped onto the model
    mcToolpath* finished = finish.CreateToolpath(false, false);
    ASSERT_NE(finished, nullptr) << testing::PrintToString(appShell.MessageTexts());
    // The default of true makes a missing parameter fail too, so the flag must really have been
    // stored as false.
    EXPECT_FALSE(finished->GetParameters().GetBool("_pkpdPreserveArcs", true));
    const auto [low, high] = AboveDrop(*finished, 3, "finish");
    // Finishing is bounded on both sides: too low would gouge the model, too high would leave
    // material standing.
    EXPECT_GE(low, -t - cell);
    EXPECT_LE(high, t + cell);
}

TEST_F(ReliefFormTest, NoModelOrOnlyOpenVectorsBuildNothingAndFinishingSaysWhyEvenWhenQuiet) {
    uiRoughMachineFormModel rough;
    rough.tool = Cutter(6, 3);
    uiFinishMachineFormModel finish;
    finish.tool = Cutter(6, 3);
    EXPECT_EQ(rough.CreateToolpath(false, true), nullptr);  // no model yet
    EXPECT_TRUE(appShell.MessageTexts().empty());
    EXPECT_EQ(finish.CreateToolpath(false, false), nullptr);
    // Comparing the whole list also proves that the message appears once and that the roughing
    // attempt before it added none.
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(669)});

    // With a model now present, the null results below can only come from the selected vector
    // being open.
    AddDome();
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine({10, 10}, {40, 40});
    Add(std::move(open));
    appShell.ClearRecords();
    EXPECT_EQ(rough.CreateToolpath(false, true), nullptr);
    EXPECT_EQ(finish.CreateToolpath(false, false), nullptr);
    // Neither of the failed attempts may leave a toolpath behind in the manager.
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
}

TEST_F(ReliefFormTest, RecalculationRebuildsARoughingInPlaceReadingA45DegreeAngleAsAlongX) {
    AddDome();
    uiRoughMachineFormModel rough;
    rough.tool = Cutter(6, 3);
    rough.record.DoZLevelRoughing = false;
    mcToolpath* made = rough.CreateToolpath(false, true);
    ASSERT_NE(made, nullptr);
    // The id is kept because the toolpath is looked up afresh after recalculation instead of
    // relying on the old pointer.
    const utUuid id = made->GetId();
    // Writing the parameter directly imitates a stored toolpath with an odd angle. Loading must
    // normalise it: 45.5 lies past the midpoint and reads as 90, while the 45 set further down
    // reads as 0.
    made->GetParameters().SetDouble("_pkpdRoughingRasterAngle", 45.5);
    uiRoughMachineFormModel reread;
    ASSERT_TRUE(reread.LoadFromToolpath(*made));
    EXPECT_EQ(reread.record.RoughingRasterAngle, 90);
    made->GetParameters().SetDouble("_pkpdRoughingRasterAngle", 45);
    ASSERT_TRUE(GetToolpathManager().RecalculateToolpath(made, nullptr));
    // A count of one, together with finding the same id, shows that the toolpath was rebuilt in
    // place and not added a second time.
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    mcToolpath* rebuilt = GetToolpathManager().FindToolpath(id);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetParameters().GetDouble("_pkpdRoughingRasterAngle", -1), 0);
}

}  // namespace

}  // namespace unity_uiReliefFormModelTest
