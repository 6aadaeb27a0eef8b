// The simulated material against a brute-force stamp computed by numpy: for a
// ball-nose groove, a flat pocket and a V-bit line cut into a 100,000-cell block,
// every cell's height lies within one cell's slope of the exact swept profile,
// and MarkCutCells marks exactly the cells numpy finds changed between the
// snapshot and the cut grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmMeshModel.h"
#include "mcToolKinds.h"
#include "q3dSimulation.h"
#include "tpTestSupport.h"

namespace unity_q3dSimulationOracleTest {

constexpr std::int32_t kColumns = 400, kRows = 250;
constexpr float kCell = 0.1f;
constexpr float kTop = 0.0f;
constexpr int kNumber = 5;

struct Segment {
    gePoint3 from, to;
};

mcToolData Data(double diameter) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = diameter;
    return d;
}

// numpy's stamp: each cell point (column x cell, row x cell, as the cutter places
// them) takes the lowest tool surface over every level segment, where `profile`
// gives the height above the tip at plan distance d (inf beyond the tool).
const char* kOracle = R"(
import numpy as np, sys, json
a = json.loads(sys.stdin.read())
cols, rows, cell, top, number = a['cols'], a['rows'], a['cell'], a['top'], a['number']
before = np.fromfile(a['before'], dtype='<f4').reshape(rows, cols)
after = np.fromfile(a['after'], dtype='<f4').reshape(rows, cols)
marks = np.fromfile(a['marks'], dtype='u1').reshape(rows, cols)
X = np.arange(cols, dtype=np.float64)[None, :] * cell
Y = np.arange(rows, dtype=np.float64)[:, None] * cell
def profile(d):
    k, p = a['kind'], a['param']
    if k == 'ball':
        return np.where(d <= p, p - np.sqrt(np.maximum(p * p - d * d, 0.0)), np.inf)
    if k == 'flat':
        return np.where(d <= p, 0.0, np.inf)
    return p * d   # V-bit: slope x radius, the cone unbounded
H = np.full((rows, cols), float(top))
for (x0, y0, x1, y1, z) in a['segments']:
    vx, vy = x1 - x0, y1 - y0
    L2 = vx * vx + vy * vy
    t = np.clip(((X - x0) * vx + (Y - y0) * vy) / L2, 0.0, 1.0) if L2 > 0 else 0.0
    d = np.hypot(X - (x0 + t * vx), Y - (y0 + t * vy))
    H = np.minimum(H, z + profile(d))
# One cell's slope: the largest step to a neighbour of the exact surface.
P = np.pad(H, 1, mode='edge')
slope = np.zeros_like(H)
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        slope = np.maximum(slope, np.abs(P[1 + dy:1 + dy + rows, 1 + dx:1 + dx + cols] - H))
err = np.abs(after - H)
bad = int(np.count_nonzero(err > slope + 2e-4))
changed = np.abs(after.astype(np.float64) - before) > 1e-5
wrong_marks = int(np.count_nonzero(changed != (marks == number)))
cut = int(np.count_nonzero(H < top - 0.01))
print(bad, wrong_marks, cut, int(np.count_nonzero(changed)), float(err.max()))
)";

std::string WriteFloats(const cmMeshModel& grid) {
    const float* h = grid.GetHeights();
    return tp::testing::WriteTempFile(std::string(reinterpret_cast<const char*>(h), sizeof(float) * kColumns * kRows));
}

TEST(SimulationOracle, CutsAndMarksMatchNumpysBruteForceStamp) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    // A pocket raster: rows 1.5 mm apart from y = 6 to 18, joined at alternate ends.
    std::vector<Segment> pocket;
    for (int k = 0; k <= 8; ++k) {
        const double y = 6 + 1.5 * k, x0 = k % 2 ? 30 : 8, x1 = k % 2 ? 8 : 30;
        pocket.push_back({gePoint3(x0, y, -2), gePoint3(x1, y, -2)});
        if (k < 8) pocket.push_back({gePoint3(x1, y, -2), gePoint3(x1, y + 1.5, -2)});
    }
    const struct {
        const char* name;
        std::function<std::unique_ptr<mcTool>()> tool;
        const char* kind;
        double param;
        std::vector<Segment> segments;
    } cases[] = {
        {"ball groove", [] { return std::make_unique<mcBallNoseTool>(Data(6)); }, "ball", 3.0,
         {{gePoint3(5, 12.53, -1), gePoint3(35, 12.53, -1)}}},
        {"flat pocket", [] { return std::make_unique<mcEndMillTool>(Data(4)); }, "flat", 2.0, pocket},
        {"V-bit line", [] { return std::make_unique<mcVBitTool>(90.0, Data(20)); }, "vbit", 1.0,
         {{gePoint3(5, 5, -1.5), gePoint3(35, 20, -1.5)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cmMeshModel grid(kColumns, kRows, kColumns * kCell, kRows * kCell);
        grid.FillAndInvalidate(kTop);
        const std::unique_ptr<cmMeshModel> before = grid.Clone(true);
        std::unique_ptr<mcTool> tool = c.tool();
        ASSERT_TRUE(tool->PrepareCutting(&grid, nullptr, true, 0));
        bool first = true;
        for (const Segment& s : c.segments) {
            tool->CutAlongSegment(s.from, s.to, first, kTop, true, grid);
            first = false;
        }
        tool->FreeCachedGeometry();
        std::vector<std::uint8_t> marks(static_cast<std::size_t>(kColumns) * kRows, 0);
        const std::int64_t marked = MarkCutCellsInto(grid, *before, kNumber, marks);

        std::string segments;
        for (const Segment& s : c.segments)
            segments += (segments.empty() ? "" : ",") + std::string("[") + std::to_string(s.from.x) + "," +
                        std::to_string(s.from.y) + "," + std::to_string(s.to.x) + "," + std::to_string(s.to.y) + "," +
                        std::to_string(s.from.z) + "]";
        const std::string beforePath = WriteFloats(*before), afterPath = WriteFloats(grid);
        const std::string marksPath = tp::testing::WriteTempFile(std::string(marks.begin(), marks.end()));
        const std::string input =
            "{\"cols\":" + std::to_string(kColumns) + ",\"rows\":" + std::to_string(kRows) +
            ",\"cell\":" + std::to_string(kCell) + ",\"top\":" + std::to_string(kTop) +
            ",\"number\":" + std::to_string(kNumber) + ",\"kind\":\"" + c.kind + "\",\"param\":" +
            std::to_string(c.param) + ",\"segments\":[" + segments + "],\"before\":\"" + beforePath +
            "\",\"after\":\"" + afterPath + "\",\"marks\":\"" + marksPath + "\"}";
        const tp::testing::ProcessResult r = tp::testing::RunPython(kOracle, input);
        for (const std::string& path : {beforePath, afterPath, marksPath}) std::remove(path.c_str());
        ASSERT_EQ(r.exitCode, 0) << r.out;
        long bad = -1, wrongMarks = -1, cut = 0, changed = 0;
        double worst = 0;
        std::istringstream(r.out) >> bad >> wrongMarks >> cut >> changed >> worst;
        EXPECT_EQ(bad, 0) << "largest error " << worst;
        EXPECT_EQ(wrongMarks, 0);
        EXPECT_EQ(changed, marked);
        EXPECT_GT(cut, 1000);   // a real cut, not an empty comparison
    }
}

}  // namespace unity_q3dSimulationOracleTest
