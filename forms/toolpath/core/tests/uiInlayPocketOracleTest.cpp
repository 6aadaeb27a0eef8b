// The inlay pocket's Calculate end to end on stars, a comb and a letter M,
// whose spikes and notches are where the boundary's offsets nearly vanish or
// only touch: the pocket is written through the shipped millimetre definition,
// read back by LinuxCNC's interpreter and judged by Shapely. The tool's swept
// area keeps inside the inlay boundary within the pocket's tolerance, and may
// leave the outline grown by the allowance only in the small fillets past the
// inner corners that the male piece's rounded corners need (and, on the comb
// and the M, in the notches narrower than the tool, which the boundary closes).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../../../post/tests/ppIslandJudge.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiPocketMachineFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiInlayPocketOracleTest {

namespace {

constexpr double kDiameter = 3.175;
// The chord tolerance, four printed decimals and Shapely's polygons of the
// tool's discs (mm), and what the slivers of all fillets, where the arcs of the
// two boundaries differ by that much, may add up to (mm²).
constexpr double kLengthTol = 0.012;
constexpr double kAreaTol = 0.05;
// A corner fillet's cut past the outline (mm²): about 0.21 on these stars.
constexpr double kFilletArea = 0.25;
// How far past the inlay boundary the tool may reach beyond the pocket's own
// tolerance (mm): the four printed decimals of the ends and centres of moves.
constexpr double kPrintTol = 0.0002;

// Prints, in mm², the area the tool sweeps outside the inlay boundary drawn by
// Shapely (out r, in 2r, out r + allowance: the outline with the fillets the
// male's corners need) less the chord and print tolerance, then the largest
// piece it sweeps outside the outline grown by the allowance, the number of
// feed moves, and how far (mm) the tool reaches past the inlay boundary at
// worst (0 when it stays inside it; the moves' points every 0.05 mm, within
// `reach` of the boundary looked at closely).
const std::string kOracle = pptest::kReadCanonicalFeeds + R"(
from shapely.ops import linemerge
from shapely.prepared import prep
grown = region.buffer(allowance, 256)
inlay = region.buffer(r, 256).buffer(-2 * r, 256).buffer(r + allowance, 256)
cut = linemerge(segments).buffer(r, 32)
beyond = cut.difference(grown)
pieces = [p.area for p in getattr(beyond, 'geoms', [beyond])]
safe = prep(inlay.buffer(-(r - reach), 256))
edge = inlay.boundary
worst = 0.0
for s in segments:
    for (x0, y0), (x1, y1) in zip(s, s[1:]):
        n = max(1, int(math.hypot(x1 - x0, y1 - y0) / 0.05))
        for k in range(n + 1):
            q = Point(x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n)
            if not safe.contains(q):
                d = edge.distance(q)
                worst = max(worst, r - (d if inlay.contains(q) else -d))
print(cut.difference(inlay.buffer(tol, 64)).area, max(pieces + [0.0]), len(segments), worst)
)";

class InlayPocketOracleTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
    }
};

TEST_F(InlayPocketOracleTest, InlayPocketsOfSharpOutlinesStayInsideTheInlayBoundary) {
    const std::vector<gePoint2> star = {{70, 10}, {75, 22}, {88, 22}, {78, 30}, {82, 43},
                                        {70, 35}, {58, 43}, {62, 30}, {52, 22}, {65, 22}};
    const std::vector<gePoint2> regular = tp::testing::MakeRegularStar({50, 50}, 5, 20, 8);
    // Teeth narrower than the tool between 20-degree notches.
    const std::vector<gePoint2> comb = tp::testing::MakeComb(0, 6, 5, 20, 1.5, 20);
    const std::vector<gePoint2> m = tp::testing::MakeSharpM(0);
    struct Case {
        const char* name;
        const std::vector<gePoint2>* shape;
        double allowance;
        double stepover;
        bool closesNotches;  // the boundary closes notches narrower than the tool
    } cases[] = {
        {"star, 0.1, stepover 1.0", &star, 0.1, 1.0, false},
        {"star, 0.1, stepover 1.2", &star, 0.1, 1.2, false},
        {"star, 0.1, stepover 1.5", &star, 0.1, 1.5, false},
        {"star, 0.18, stepover 1.0", &star, 0.18, 1.0, false},
        {"star, 0.18, stepover 1.2", &star, 0.18, 1.2, false},
        {"star, 0.18, stepover 1.5", &star, 0.18, 1.5, false},
        {"star, no allowance", &star, 0.0, 1.2, false},
        {"regular star, no allowance", &regular, 0.0, 1.2, false},
        {"regular star, 0.12", &regular, 0.12, 1.2, false},
        {"regular star, 0.14", &regular, 0.14, 1.2, false},
        {"comb, no allowance", &comb, 0.0, 1.2, true},
        {"comb, 0.05", &comb, 0.05, 1.2, true},
        {"comb, 0.2", &comb, 0.2, 1.2, true},
        {"M, no allowance", &m, 0.0, 1.2, true},
        {"M, 0.05", &m, 0.05, 1.2, true},
        {"M, 0.2", &m, 0.2, 1.2, true},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetToolpathManager().DeleteAllToolpaths();
        doc->GetSelection()->Clear();
        Add(uiDrillFormTestSupport::Polygon(*c.shape));
        uiPocketMachineFormModel model(POCKET_INLAY);
        model.pocketTool = uiDrillFormTestSupport::Cutter(kDiameter, 3);
        model.pocketTool->Data.Stepover = model.pocketTool->Data.ClearStepover = c.stepover;
        model.record.CutDepth = 4;
        model.record.Allowance = c.allowance;
        model.RebuildSequencing();
        mcToolpath* made = model.CreateToolpath(false, false);
        ASSERT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
        std::ostringstream shapes;
        shapes.precision(17);
        shapes << "region = " << pptest::PolygonText(*c.shape) << "; allowance = " << c.allowance << "; tol = " << kLengthTol
               << "; reach = " << model.record.Tolerance << "; arc_step = 1";
        const tp::testing::ProcessResult judged = pptest::JudgeThroughInterpreter(
            *made, folder, "RS274_mm.pp", "inlay" + std::to_string(file++), kOracle, shapes.str(), kDiameter / 2);
        ASSERT_EQ(judged.exitCode, 0) << judged.out;
        std::istringstream out(judged.out);
        double outsideInlay = 1e9, largest = 1e9, past = 1e9;
        int segments = 0;
        ASSERT_TRUE(out >> outsideInlay >> largest >> segments >> past) << judged.out;
        EXPECT_GT(segments, 10);
        EXPECT_LT(outsideInlay, kAreaTol) << judged.out;
        EXPECT_LT(past, model.record.Tolerance + kPrintTol) << judged.out;
        // The fillet past each inner corner (about 0.2 mm² here), nothing larger.
        if (!c.closesNotches) {
            EXPECT_LT(largest, kFilletArea) << judged.out;
        }
    }
}

}  // namespace

}  // namespace unity_uiInlayPocketOracleTest
