// 3D roughing and finishing against a drop cutter written apart from ours, in
// numpy: every feed move is sampled 0.05 mm apart, whatever samples the program
// took, and at each sample the exact tool (a ball nose's sphere and shank, an end
// mill's flat disc and cylinder) is measured against every height of the grid
// within its reach. The grid's heights are points where the program places them:
// at the cells' corners (origin + index x cell size); the surface between them is
// not interpolated.
//
// Two small tables: a block with vertical walls, a one-cell spike and a
// hemisphere, each roughed as raster passes and as pockets and finished, with a
// ball eight cells wide or more (the cell window) and a narrower one; and the
// hemisphere, a sine surface, cells of random heights and random spikes, with
// ball noses and end mills of 1, 1.9 and 6 mm, finished on the drop surface and
// roughed keeping the allowance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../toolpaths/tests/mcToolpathStreamChecks.h"
#include "../../tools/tests/mcTestJob.h"
#include "../../tools/tests/mcToolTestSupport.h"
#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcToolKinds.h"
#include "tpTestSupport.h"
#include "triReliefBuilders.h"
#include "triTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_triReliefOracleTest {

using tritest::MakeRelief;

namespace {

constexpr double kSize = 20.0, kThickness = 10.0, kCell = 0.25;
constexpr int kCells = 80;
constexpr double kAllowance = 0.5, kTolerance = 0.01;
// Float heights, the tool's profile table and its square roots: what the check
// grants beyond the job's tolerance.
constexpr double kRounding = 0.002;

// The independent drop cutter. Input: "C label kind R A mode" opens a case (kind
// B a ball nose, E an end mill; mode F measures finishing, R roughing), "G
// columns rows cell x0 y0 z0" and "H" with the heights (row by row, "n" for no
// data) give its grid, "M x0 y0 z0 x1 y1 z1" are its feed moves, "E" closes it.
//
// The tools are exact solids: a ball nose is a sphere of radius R on a shank of
// radius R, an end mill a flat disc of radius R on its cylinder. The relief is
// its heights as points at the cells' corners. Finishing (F) answers, at each
// sample, how far the tool grown by the allowance A would have to rise to clear
// every point (its drop height less the tip's Z); roughing (R) answers how much
// nearer than A the tool comes to a point (A less the signed distance). A point
// that the tool's rim grazes by less than kGraze counts as beside it.
//
// Output per case: label, the worst of that measure, the samples checked, the
// samples within 0.05 of the worst allowed (0), and where the worst is (tip @
// grid point).
const char* const kOracle = R"PY(
import sys, math
import numpy as np

kGraze = 1e-4

def measure(kind, mode, R, A, d2, z, pz):
    d = np.sqrt(d2)
    if mode == 'F':
        de = d + kGraze
        if kind == 'B':
            RA = R + A
            return np.where(de <= RA, z - R + np.sqrt(np.maximum(RA * RA - de * de, 0.0)) - pz, -np.inf)
        rim = z + np.sqrt(np.maximum(A * A - (de - R) ** 2, 0.0))
        return np.where(de <= R, z + A - pz, np.where(de <= R + A, rim - pz, -np.inf))
    if kind == 'B':
        centre = pz + R
        dz = np.where(z >= centre, 0.0, z - centre)   # above the centre: the shank, sideways
        dist = np.sqrt(d2 + dz * dz) - R
    else:
        above = z >= pz
        inside = -np.minimum(R - d, z - pz)
        dist = np.where(above, np.where(d > R, d - R, inside),
                        np.where(d <= R, pz - z, np.hypot(d - R, pz - z)))
    return A - dist

def check(label, kind, R, A, mode, grid, moves):
    cols, rows, cell, x0, y0, z0, h = grid
    Z = z0 + h                                   # rows x cols, NaN for no data
    pts = []
    for (a, b) in moves:
        a = np.array(a); b = np.array(b)
        n = max(1, int(math.ceil(math.hypot(b[0] - a[0], b[1] - a[1]) / 0.05)))
        t = np.linspace(0.0, 1.0, n + 1)[:, None]
        pts.append(a + t * (b - a))
    P = np.concatenate(pts)
    # Roughing looks beyond the allowance too, to see how close the tool comes.
    reach = R + A + (0.25 if mode == 'R' else 0.0)
    k = int(math.ceil(reach / cell)) + 1
    # Only samples with a height above the tip less the allowance near them can
    # come too close: coarse maxima of 8 x 8 cells pick them.
    B = 8
    nb_r, nb_c = (rows + B - 1) // B, (cols + B - 1) // B
    Zf = np.where(np.isnan(Z), -np.inf, Z)
    pad = np.full((nb_r * B, nb_c * B), -np.inf)
    pad[:rows, :cols] = Zf
    coarse = pad.reshape(nb_r, B, nb_c, B).max(axis=(1, 3))
    c0 = np.floor((P[:, 0] - x0) / cell).astype(int)
    r0 = np.floor((P[:, 1] - y0) / cell).astype(int)
    keep = np.zeros(len(P), bool)
    span = range(-(k // B) - 2, k // B + 3)
    for dbr in span:
        for dbc in span:
            br = r0 // B + dbr; bc = c0 // B + dbc
            ok = (br >= 0) & (br < nb_r) & (bc >= 0) & (bc < nb_c)
            m = np.full(len(P), -np.inf)
            m[ok] = coarse[br[ok], bc[ok]]
            keep |= m > P[:, 2] - A - 0.25
    P, c0, r0 = P[keep], c0[keep], r0[keep]
    worst, near, where = -np.inf, 0, '-'
    dr, dc = np.meshgrid(np.arange(-k, k + 1), np.arange(-k, k + 1), indexing='ij')
    disk = (np.maximum(np.abs(dr) - 1, 0) ** 2 + np.maximum(np.abs(dc) - 1, 0) ** 2) * cell * cell <= reach * reach
    dr = dr[disk]; dc = dc[disk]
    Z = Z.astype(np.float32); P = P.astype(np.float32)
    for s in range(0, len(P), 4000):
        p = P[s:s + 4000]
        cc = c0[s:s + 4000, None] + dc[None, :]
        rr = r0[s:s + 4000, None] + dr[None, :]
        valid = (cc >= 0) & (cc < cols) & (rr >= 0) & (rr < rows)
        cc = np.clip(cc, 0, cols - 1); rr = np.clip(rr, 0, rows - 1)
        z = Z[rr, cc]
        valid &= ~np.isnan(z)
        dx = x0 + cc * cell - p[:, 0:1]
        dy = y0 + rr * cell - p[:, 1:2]
        d2 = dx * dx + dy * dy
        pen = np.where(valid & (d2 < reach * reach), measure(kind, mode, R, A, d2, z, p[:, 2:3]), -np.inf)
        row = pen.max(axis=1)
        if len(row) and row.max() > worst:
            worst = row.max()
            j = int(row.argmax()); q = int(pen[j].argmax())
            where = '%.4f,%.4f,%.4f@%.3f,%.3f,%.3f' % (p[j, 0], p[j, 1], p[j, 2], x0 + cc[j, q] * cell,
                                                    y0 + rr[j, q] * cell, z[j, q])
        near += int(np.count_nonzero(row > -0.05))
    print(label, '%.6f' % (worst if np.isfinite(worst) else -1.0), len(P), near, where)

lines = sys.stdin.read().split('\n')
i = 0
while i < len(lines):
    f = lines[i].split()
    i += 1
    if not f or f[0] != 'C':
        continue
    label, kind, R, A, mode = f[1], f[2], float(f[3]), float(f[4]), f[5]
    g = lines[i].split(); i += 1
    cols, rows = int(g[1]), int(g[2])
    cell, x0, y0, z0 = map(float, g[3:7])
    hv = lines[i].split()[1:]; i += 1
    h = np.array([float('nan') if v == 'n' else float(v) for v in hv]).reshape(rows, cols)
    moves = []
    while lines[i].split()[0] == 'M':
        v = list(map(float, lines[i].split()[1:])); i += 1
        moves.append((v[0:3], v[3:6]))
    i += 1  # E
    check(label, kind, R, A, mode, (cols, rows, cell, x0, y0, z0, h), moves)
)PY";

struct Relief {
    const char* name;
    double (*height)(double x, double y);
};

// On a 2 mm base, a block 8 high with vertical walls; a single cell 7 high on a
// flat 1; a hemisphere of radius 7 on the bottom.
const Relief kReliefs[] = {
    {"block", [](double x, double y) { return x > 6 && x < 13 && y > 5 && y < 15 ? 8.0 : 2.0; }},
    {"spike", [](double x, double y) { return std::fabs(x - 10.125) < 0.1 && std::fabs(y - 10.125) < 0.1 ? 7.0 : 1.0; }},
    {"hemisphere",
     [](double x, double y) {
         const double d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
         return d2 < 49 ? std::sqrt(49 - d2) : 0.0;
     }},
};

// Smooth waves 1.5 to 6.5 high.
double Sine(double x, double y) { return 4.0 + 2.5 * std::sin(0.7 * x) * std::cos(0.55 * y); }

// Every cell its own height 1 + 4 u (u uniform in [0, 1) from the cell's index),
// so that the highest cells stand just below the level at 5.
double RandomCells(double x, double y) {
    auto v = static_cast<std::uint32_t>(std::floor(x / kCell)) * 73856093u ^
             static_cast<std::uint32_t>(std::floor(y / kCell)) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return 1.0 + 4.0 * (v % 1000003u) / 1000003.0;
}

// One cell in ten a spike 5 + 4 u high (u as for RandomCells), the rest at 0:
// islands that merge into rings round lower ones as the levels go down.
double Spikes(double x, double y) {
    const double u = (RandomCells(x, y) - 1.0) / 4.0, v = (RandomCells(y + 31.0, x + 7.0) - 1.0) / 4.0;
    return v < 0.1 ? 5.0 + 4.0 * u : 0.0;
}

std::unique_ptr<mcTool> Ball(double diameter, double stepdown) {
    mcToolData d = mctest::Data(true, diameter);
    d.Stepdown = stepdown;
    return std::make_unique<mcBallNoseTool>(d);
}

std::unique_ptr<mcTool> EndMill(double diameter, double stepdown) {
    mcToolData d = mctest::Data(true, diameter);
    d.Stepdown = stepdown;
    return std::make_unique<mcEndMillTool>(d);
}

std::unique_ptr<vdContourGroup> Square() {
    auto c = std::make_unique<vdContour>(-1, 0.01);
    c->AppendPoint(0, 0);
    c->LineTo(kSize, 0);
    c->LineTo(kSize, kSize);
    c->LineTo(0, kSize);
    c->LineTo(0, 0);
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(std::move(c));
    return g;
}

void WriteGrid(std::ostream& out, const cmMeshModel& relief) {
    out << "G " << relief.GetColumns() << " " << relief.GetRows() << " " << relief.GetCellX() << " "
        << relief.GetOriginX() << " " << relief.GetOriginY() << " " << relief.GetOriginZ() << "\nH";
    for (int r = 0; r < relief.GetRows(); ++r)
        for (int c = 0; c < relief.GetColumns(); ++c) {
            const float h = relief.GetHeight(c, r);
            if (cmHasData(h))
                out << " " << h;
            else
                out << " n";
        }
    out << "\n";
}

// The feed moves of a toolpath or of every child of a composite.
void WriteMoves(std::ostream& out, const mcToolpath& tp) {
    if (const auto* composite = dynamic_cast<const mcCompositeToolpath*>(&tp)) {
        for (std::size_t i = 0; i < composite->GetChildCount(); ++i) WriteMoves(out, *composite->GetChild(i));
        return;
    }
    for (const mctest::CutSegment& s : mctest::CutSegments(tp))
        if (s.kind == mcMoveKind::Feed)
            out << "M " << s.from.X << " " << s.from.Y << " " << s.from.Z << " " << s.to.X << " " << s.to.Y << " "
                << s.to.Z << "\n";
}

// One case for the oracle: the tool's kind, radius, allowance and measure, the
// grid and the feed moves.
void WriteCase(std::ostream& out, const std::string& label, char kind, double radius, double allowance, char mode,
               const cmMeshModel& relief, const mcToolpath& tp) {
    out << "C " << label << " " << kind << " " << radius << " " << allowance << " " << mode << "\n";
    WriteGrid(out, relief);
    WriteMoves(out, tp);
    out << "E\n";
}

struct Verdict {
    std::string label, where;
    double worst = 0;
    long checked = 0, near = 0;
};

std::vector<Verdict> RunOracle(const std::string& input) {
    const tp::testing::ProcessResult result = tp::testing::RunPython(kOracle, input);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::vector<Verdict> verdicts;
    std::istringstream lines(result.out);
    Verdict v;
    while (lines >> v.label >> v.worst >> v.checked >> v.near >> v.where) verdicts.push_back(v);
    return verdicts;
}

class triReliefOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        job_.Block().Setup(true, kSize, kSize, kThickness, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    }

    static triMachiningJob Job(const mcTool& tool) {
        triMachiningJob job;
        job.tool = &tool;
        job.stepover = tool.GetStepover(true);
        job.stepdown = tool.GetStepdown(true);
        job.radius = tool.GetRadius(true);
        job.allowance = kAllowance;
        job.clearanceHeight = 5.0;
        job.tolerance = kTolerance;
        job.box.MinX = job.box.MinY = 0;
        job.box.MaxX = job.box.MaxY = kSize;
        job.box.MinZ = -kThickness;
        job.box.MaxZ = 0;
        job.name = "3D";
        job.posData.SafeZGap = job.posData.StartZGap = 5.0;
        job.posData.HomeZ = 5.0f;
        return job;
    }

    mcTestJob job_;
};

}  // namespace

TEST_F(triReliefOracleTest, EveryFeedMoveKeepsTheToolTheAllowanceFromTheModel) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    // Roughing with stepdown 2 (levels -2 .. -10), finishing in one depth.
    struct Strategy {
        const char* name;
        bool roughing;
        int strategy;
    };
    const Strategy strategies[] = {{"raster", true, 0}, {"pocket", true, 2}, {"finish", false, 0}};
    const double diameters[] = {4.0, 1.9};

    std::ostringstream input;
    input.precision(9);
    std::vector<std::string> labels;
    for (const Relief& shape : kReliefs) {
        auto relief = MakeRelief(kCells, kCells, kCell, 0, 0, -kThickness, shape.height);
        for (const Strategy& s : strategies) {
            for (double diameter : diameters) {
                const std::string label = std::string(shape.name) + "/" + s.name + "/" + std::to_string(diameter);
                SCOPED_TRACE(label);
                const auto tool = Ball(diameter, s.roughing ? 2.0 : 20.0);
                triMachiningJob job = Job(*tool);
                job.strategy = s.strategy;
                std::unique_ptr<mcToolpath> tp;
                if (s.roughing) {
                    const auto boundary = Square();
                    tp = ZLevelRoughing(*relief, boundary.get(), job);
                } else {
                    tp = RasterFinish(*relief, nullptr, job);
                }
                ASSERT_TRUE(tp);
                WriteCase(input, label, 'B', diameter / 2, kAllowance, 'R', *relief, *tp);
                labels.push_back(label);
            }
        }
    }
    const std::vector<Verdict> verdicts = RunOracle(input.str());
    for (const Verdict& v : verdicts) {
        SCOPED_TRACE(v.label);
        EXPECT_LE(v.worst, kTolerance + kRounding)
            << "the tool comes this far into the model plus the allowance, tip@cell " << v.where;
        // Not safe by staying away: finishing rides on the allowance, roughing
        // comes within a quarter millimetre of it at walls (a sphere's terraces
        // leave more).
        if (v.label.find("finish") != std::string::npos) {
            EXPECT_GT(v.near, 0) << v.checked << " samples checked";
        } else if (v.label.find("hemisphere") == std::string::npos) {
            EXPECT_GT(v.worst, -0.25) << "the closest the roughing comes";
        }
    }
    EXPECT_EQ(verdicts.size(), labels.size());
}

TEST_F(triReliefOracleTest, EveryPointOfEveryMoveKeepsToTheExactToolSurface) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    // Finishing without allowance: every point of every move at most the
    // tolerance below the exact drop surface (a flat end mill's drop heights
    // over a curved relief are a staircase that a chord between two samples cuts
    // through). Roughing with stepdown 1, stepover 0.5 and the allowance: no point
    // nearer the relief than the allowance, also where many islands crowd a
    // level (spikes standing in the holes of others, cells standing alone above
    // a level's grown relief) and beyond the relief's last cells.
    struct Case {
        const char* relief;
        char kind;  // B ball nose, E end mill
        double diameter;
        const char* strategy;
    };
    const Case cases[] = {
        {"hemisphere", 'E', 6.0, "finish"}, {"hemisphere", 'E', 1.9, "finish"}, {"hemisphere", 'E', 1.0, "finish"},
        {"hemisphere", 'B', 6.0, "finish"}, {"hemisphere", 'B', 1.9, "finish"}, {"hemisphere", 'B', 1.0, "finish"},
        {"sine", 'E', 1.9, "finish"},       {"sine", 'B', 1.0, "finish"},       {"random", 'E', 1.0, "finish"},
        {"random", 'B', 1.9, "finish"},     {"spikes", 'B', 1.9, "raster"},     {"spikes", 'E', 1.9, "raster"},
        {"spikes", 'B', 1.9, "pocket"},     {"spikes", 'E', 1.9, "pocket"},     {"sine", 'B', 6.0, "raster"},
        {"sine", 'E', 6.0, "pocket"},       {"islet", 'E', 1.9, "raster"},      {"islet", 'B', 1.9, "pocket"},
    };
    // The grids fill the block but for the islet's, 10 mm square in its middle:
    // the allowance reaches past its last cells.
    struct Shape {
        const char* name;
        double (*height)(double, double);
        int cells = kCells;
        double origin = 0.0;
    };
    const Shape shapes[] = {{"hemisphere", kReliefs[2].height},
                            {"sine", Sine},
                            {"random", RandomCells},
                            {"spikes", Spikes},
                            {"islet", RandomCells, kCells / 2, kSize / 4}};
    std::ostringstream input;
    input.precision(9);
    std::size_t written = 0;
    for (const Shape& shape : shapes) {
        auto relief = MakeRelief(shape.cells, shape.cells, kCell, shape.origin, shape.origin, -kThickness, shape.height);
        for (const Case& c : cases) {
            if (std::string(c.relief) != shape.name) continue;
            const std::string label = std::string(c.relief) + "/" + c.strategy + "/" + c.kind + std::to_string(c.diameter);
            SCOPED_TRACE(label);
            const bool roughing = std::string(c.strategy) != "finish";
            const double stepdown = roughing ? 1.0 : 20.0;
            const auto tool = c.kind == 'B' ? Ball(c.diameter, stepdown) : EndMill(c.diameter, stepdown);
            triMachiningJob job = Job(*tool);
            job.strategy = std::string(c.strategy) == "pocket" ? 2 : 0;
            std::unique_ptr<mcToolpath> tp;
            if (roughing) {
                job.stepover = 0.5;
                const auto boundary = Square();
                tp = ZLevelRoughing(*relief, boundary.get(), job);
            } else {
                job.allowance = 0.0;
                tp = RasterFinish(*relief, nullptr, job);
            }
            ASSERT_TRUE(tp);
            WriteCase(input, label, c.kind, c.diameter / 2, job.allowance, roughing ? 'R' : 'F', *relief, *tp);
            ++written;
        }
    }
    ASSERT_EQ(written, std::size(cases));
    const std::vector<Verdict> verdicts = RunOracle(input.str());
    for (const Verdict& v : verdicts) {
        SCOPED_TRACE(v.label);
        EXPECT_LE(v.worst, kTolerance + kRounding) << "tip@cell " << v.where;
        // Not safe by staying away: finishing rides on the relief, roughing
        // comes within a quarter millimetre of its allowance.
        if (v.label.find("finish") != std::string::npos)
            EXPECT_GT(v.near, 0) << v.checked << " samples checked";
        else
            EXPECT_GT(v.worst, -0.25) << "the closest the roughing comes";
    }
    EXPECT_EQ(verdicts.size(), written);
}

TEST_F(triReliefOracleTest, ANaNCellIsNoDataAndNoMoveCarriesNaN) {
    auto relief = MakeRelief(kCells, kCells, kCell, 0, 0, -kThickness, kReliefs[2].height);
    relief->SetHeight(60, 60, std::numeric_limits<float>::quiet_NaN());  // the hemisphere's top
    relief->OnHeightsChanged(false);
    for (double diameter : {6.0, 1.9}) {
        SCOPED_TRACE(diameter);
        const auto tool = Ball(diameter, 20.0);
        std::unique_ptr<mcContourGroupToolpath> tp = RasterFinish(*relief, nullptr, Job(*tool));
        ASSERT_TRUE(tp);
        int moves = 0;
        for (const mctest::CutSegment& s : mctest::CutSegments(*tp)) {
            ASSERT_TRUE(std::isfinite(s.to.Z) && std::isfinite(s.from.Z)) << s.to.X << "," << s.to.Y;
            ++moves;
        }
        EXPECT_GT(moves, 100);
    }
}

}  // namespace unity_triReliefOracleTest
