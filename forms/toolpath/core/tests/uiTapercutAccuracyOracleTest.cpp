// How closely V-carvings follow the shapes they carve: a T whose junction is the
// bisector of two corners, and letters of DejaVu Sans at 20 mm cap height,
// carved by the calculation, written through the shipped millimetre definition
// and read back by LinuxCNC's interpreter (rs274). NumPy and Shapely then judge
// every sample of every feed move against the exact outline: the V-bit's cone at
// the surface, radius depth x tan(angle / 2), may pass the distance to the
// outline by 0.01 mm at most, and the deepest cut reaches the depth of the
// shape's widest inscribed circle (Shapely's pole of inaccessibility).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../../geometry/tests/geTestShapes.h"
#include "../../../../post/tests/ppRs274Oracle.h"
#include "../../../../toolpaths/tests/mcPocketTestState.h"
#include "../../../../toolpaths/tests/mcTapercutTestInputs.h"
#include "mcCompositeToolpath.h"
#include "mcTapercutCalculation.h"
#include "mcToolKinds.h"
#include "uiGlyphShapes.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace unity_uiTapercutAccuracyOracleTest {

namespace {

constexpr double kCapHeight = 20.0;
constexpr double kPastOutline = 0.01;  // mm the cone may pass the outline
constexpr int kSamplesPerCurve = 32;   // oracle points per curved span of a glyph

// Reads "ring x y ..." lines (the rings of one shape, any orientation; the
// region is their even-odd union), a line "angle flat", then the interpreter's
// canonical moves. Prints the worst excess of cone over distance (with where it
// happens), the deepest cut and the depth of the widest inscribed circle.
const std::string kJudge = R"(
import sys, math
import numpy as np
from shapely.geometry import Polygon
from shapely.ops import polylabel
from shapely import vectorized
lines = sys.stdin.read().split('\n')
rings = [np.array(list(map(float, l.split()[1:]))).reshape(-1, 2) for l in lines if l.startswith('ring')]
at = next(i for i, l in enumerate(lines) if l.startswith('angle'))
angle, flat = map(float, lines[at].split()[1:3])
k = math.tan(math.radians(angle) / 2)
region = Polygon(rings[0])
for r in rings[1:]:
    region = region.symmetric_difference(Polygon(r))
a = np.concatenate([r for r in rings]); b = np.concatenate([np.roll(r, -1, axis=0) for r in rings])
def distance(p):
    out = np.empty(len(p))
    for i in range(0, len(p), 500):
        q = p[i:i + 500, None, :]
        ab = b - a
        t = np.clip(((q - a) * ab).sum(-1) / np.maximum((ab * ab).sum(-1), 1e-300), 0, 1)
        d = q - (a + t[..., None] * ab)
        out[i:i + 500] = np.sqrt((d * d).sum(-1)).min(1)
    inside = vectorized.contains(region, p[:, 0], p[:, 1])
    return np.where(inside, out, -out)
pts = []
x = y = z = None
for line in lines[at + 1:]:
    for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
        i = line.find(kind)
        if i < 0:
            continue
        v = [float(f) for f in line[i + len(kind):line.index(')', i)].split(',')]
        if kind == 'ARC_FEED(':
            v = [v[0], v[1], v[5]]
        if kind != 'STRAIGHT_TRAVERSE(' and x is not None:
            n = max(1, int(math.ceil(math.dist((x, y, z), v[:3]) / 0.05)))
            s = np.linspace(0, 1, n + 1)[:, None]
            pts.append(np.array([x, y, z]) + s * (np.array(v[:3]) - [x, y, z]))
        x, y, z = v[0], v[1], v[2]
p = np.concatenate(pts)
p = p[p[:, 2] < -1e-6]
excess = -p[:, 2] * k - distance(p[:, :2])
w = int(np.argmax(excess))
pole = polylabel(region, 0.001)
ideal = region.exterior.distance(pole)
for h in region.interiors:
    ideal = min(ideal, h.distance(pole))
print(excess[w], p[w, 0], p[w, 1], -p[:, 2].min(), ideal / k, len(p))
)";

struct Judged {
    double excess = 1, x = 0, y = 0, deepest = 0, ideal = 0;
    int samples = 0;
};

// The rings of a shape as the oracle reads them, curves sampled finely.
std::string Rings(const vdContourGroup& shape) {
    std::ostringstream out;
    out.precision(17);
    for (auto pos = shape.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        out << "ring";
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            const int n = s->IsLineType() ? 1 : kSamplesPerCurve;
            for (int i = 0; i < n; ++i) {
                const gePoint2 p = s->PointAtParameter(static_cast<double>(i) / n, 1e-6);
                out << ' ' << p.x << ' ' << p.y;
            }
        }
        out << '\n';
    }
    return out.str();
}

std::unique_ptr<vdContourGroup> LetterT() {
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(tp::testing::MakeRing({{0, 8}, {9, 8}, {9, 0}, {11, 0}, {11, 8}, {20, 8}, {20, 10}, {0, 10}}));
    return g;
}

class TapercutAccuracyTest : public ::testing::Test, protected mctest::PocketState {
protected:
    void SetUp() override {
        if (!tp::testing::HasGcodeInterpreter()) GTEST_SKIP() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        TP_REQUIRE_PYTHON_MODULE("numpy");
        Begin();
    }
    void TearDown() override { End(); }

    // Carves the shape (one outer group), writes it and judges the carving.
    Judged CarveAndJudge(const vdContourGroup& shape, const mcTool& vbit, double angle, const std::string& name) {
        in.Clear();
        std::vector<std::unique_ptr<vdContour>> contours;
        for (auto pos = shape.GetHeadPosition(); pos;) contours.push_back(vdContourGroup::GetNext(pos)->Clone());
        in.AddGroup(std::move(contours));
        mcTapercutResult r = CalculateTapercutToolpath(in.Job(*this, vbit, nullptr));
        EXPECT_EQ(r.outcome, mcTapercutOutcome::Built);
        if (!r.carving) return {};
        const std::string ngc = pptest::WriteThroughDefinition(*r.carving, folder, "RS274_mm.pp", name);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
        EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
        std::ostringstream input;
        input << Rings(shape) << "angle " << angle << " 0\n" << run.out;
        const tp::testing::ProcessResult judged = tp::testing::RunPython(kJudge, input.str());
        EXPECT_EQ(judged.exitCode, 0) << judged.out;
        Judged j;
        std::istringstream out(judged.out);
        EXPECT_TRUE(out >> j.excess >> j.x >> j.y >> j.deepest >> j.ideal >> j.samples) << judged.out;
        return j;
    }

    mctest::TapercutInputs in;
    ppTestFolder folder;
};

TEST_F(TapercutAccuracyTest, VCarvesNeverCutPastTheOutlineAndReachTheDeepestPoint) {
    struct Shape {
        const char* name;
        std::unique_ptr<vdContourGroup> contours;
    };
    std::vector<Shape> shapes;
    shapes.push_back({"T", LetterT()});
    for (const char* c : {"A", "B", "8"}) {
        std::unique_ptr<vdContourGroup> g = uiGlyphShapes::Glyph(c[0], kCapHeight);
        if (!g) GTEST_SKIP() << "font missing: install fonts-dejavu-core";
        shapes.push_back({c, std::move(g)});
    }
    int file = 0;
    for (const Shape& shape : shapes) {
        for (const double angle : {60.0, 90.0}) {
            SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(angle));
            mcToolData d = mctest::TapercutToolData(40, 50, 0.5);
            const mcVBitTool vbit(angle, d);
            const Judged j = CarveAndJudge(*shape.contours, vbit, angle, "carve" + std::to_string(file++));
            EXPECT_GT(j.samples, 100);
            EXPECT_LE(j.excess, kPastOutline) << "at " << j.x << ", " << j.y;
            EXPECT_GE(j.deepest, 0.95 * j.ideal);
        }
    }
}

}  // namespace

}  // namespace unity_uiTapercutAccuracyOracleTest
