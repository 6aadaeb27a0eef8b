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
#include "tpTestRun.h"

namespace unity_uiTapercutAccuracyOracleTest {

namespace {

constexpr double kCapHeight = 20.0;
constexpr double kPastOutline = 0.01;  // mm the cone may pass the outline
constexpr int kSamplesPerCurve = 32;   // oracle points per curved span of a glyph

// Shared by both judges: reads "ring x y ..." lines (the rings of one shape, any
// orientation; the region is their even-odd union) and the line `head`, a word
// and its numbers; `samples(block, step)` walks the interpreter's canonical feed
// moves of a block (arcs on the true arc) into (x, y, z) samples `step` apart.
const std::string kPrelude = R"(
import sys, math
import numpy as np
from shapely.geometry import Polygon
from shapely.ops import polylabel
from shapely import vectorized
lines = sys.stdin.read().split('\n')
rings = [np.array(list(map(float, l.split()[1:]))).reshape(-1, 2) for l in lines if l.startswith('ring')]
at = next(i for i, l in enumerate(lines) if l.startswith(('angle', 'floor')))
head = list(map(float, lines[at].split()[1:]))
k = math.tan(math.radians(head[0]) / 2)
region = Polygon(rings[0])
for r in rings[1:]:
    region = region.symmetric_difference(Polygon(r))
def samples(block, step):
    pts = []
    x = y = z = None
    for line in block:
        for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
            i = line.find(kind)
            if i < 0:
                continue
            v = [float(f) for f in line[i + len(kind):line.index(')', i)].split(',')]
            if kind == 'ARC_FEED(':
                ex, ey, cx, cy, rot, ez = v[:6]
                a0 = math.atan2(y - cy, x - cx)
                sw = math.atan2(ey - cy, ex - cx) - a0
                if rot > 0 and sw <= 0: sw += 2 * math.pi
                if rot < 0 and sw >= 0: sw -= 2 * math.pi
                rad = math.hypot(x - cx, y - cy)
                n = max(2, int(math.ceil(rad * abs(sw) / step)))
                t = np.linspace(0, 1, n + 1)
                pts.append(np.stack([cx + rad * np.cos(a0 + sw * t), cy + rad * np.sin(a0 + sw * t), z + (ez - z) * t], 1))
                x, y, z = ex, ey, ez
                continue
            if kind != 'STRAIGHT_TRAVERSE(' and x is not None:
                n = max(1, int(math.ceil(math.dist((x, y, z), v[:3]) / step)))
                t = np.linspace(0, 1, n + 1)[:, None]
                pts.append(np.array([x, y, z]) + t * (np.array(v[:3]) - [x, y, z]))
            x, y, z = v[0], v[1], v[2]
    return np.concatenate(pts) if pts else np.zeros((0, 3))
)";

// The carving, after a line "angle A": the worst excess of cone over distance
// (with where it happens), the deepest cut and the depth of the widest
// inscribed circle (Shapely's pole of inaccessibility).
const std::string kJudge = kPrelude + R"(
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
p = samples(lines[at + 1:], 0.05)
p = p[p[:, 2] < -1e-6]
excess = -p[:, 2] * k - distance(p[:, :2])
w = int(np.argmax(excess))
pole = polylabel(region, 0.001)
ideal = region.exterior.distance(pole)
for h in region.interiors:
    ideal = min(ideal, h.distance(pole))
print(excess[w], p[w, 0], p[w, 1], -p[:, 2].min(), ideal / k, len(p))
)";

// The flat floor, after a line "floor A flat rmill cusp": the carving's moves,
// a line "=== clear" and the clearance's. The floor is the region's inward
// buffer by the V-bit's radius at the flat depth; a raster of it (0.04 mm cells)
// counts as reached where a V-bit sample's cone comes within the cusp of the
// flat depth, or the end mill's disc passes at the flat depth. Prints the
// unreached area, its share of the floor, the floor's area and the deepest
// carving sample.
const std::string kFloorJudge = kPrelude + R"(
angle, flat, rmill, cusp = head[:4]
floor = region.buffer(-flat * k, 64)
split = lines.index('=== clear')
cell = 0.04
x0, y0, x1, y1 = floor.bounds
gx = np.arange(x0 + cell / 2, x1, cell); gy = np.arange(y0 + cell / 2, y1, cell)
X, Y = np.meshgrid(gx, gy)
inside = vectorized.contains(floor, X, Y)
reached = np.zeros_like(inside)
discs = []
carve = samples(lines[at + 1:split], 0.02)
deep = carve[-carve[:, 2] > flat - cusp]
discs += [(p[0], p[1], (-p[2] - flat + cusp) * k) for p in deep]
clear = samples(lines[split + 1:], 0.02)
if rmill > 0 and len(clear):
    discs += [(p[0], p[1], rmill) for p in clear[clear[:, 2] <= -flat + 1e-3]]
for cx, cy, rad in discs:
    i0 = max(0, int((cx - rad - gx[0]) / cell)); i1 = min(len(gx), int((cx + rad - gx[0]) / cell) + 2)
    j0 = max(0, int((cy - rad - gy[0]) / cell)); j1 = min(len(gy), int((cy + rad - gy[0]) / cell) + 2)
    if i0 >= i1 or j0 >= j1:
        continue
    w = (X[j0:j1, i0:i1] - cx) ** 2 + (Y[j0:j1, i0:i1] - cy) ** 2 <= rad * rad
    reached[j0:j1, i0:i1] |= w
left = (inside & ~reached).sum() * cell * cell
print(left, left / max(floor.area, 1e-12), floor.area, -carve[:, 2].min())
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
    // The toolpath as the interpreter runs it (empty without one).
    std::string Canon(mcToolpath* tp, const std::string& name) {
        if (!tp) return {};
        const std::string ngc = pptest::WriteThroughDefinition(*tp, folder, "RS274_mm.pp", name);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
        EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
        return run.out;
    }
    void SetShape(const vdContourGroup& shape) {
        in.Clear();
        std::vector<std::unique_ptr<vdContour>> contours;
        for (auto pos = shape.GetHeadPosition(); pos;) contours.push_back(vdContourGroup::GetNext(pos)->Clone());
        in.AddGroup(std::move(contours));
    }
    void SetUp() override {
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        TP_REQUIRE_PYTHON_MODULE("numpy");
        Begin();
    }
    void TearDown() override { End(); }

    // Carves the shape (one outer group), writes it and judges the carving.
    Judged CarveAndJudge(const vdContourGroup& shape, const mcTool& vbit, double angle, const std::string& name) {
        SetShape(shape);
        mcTapercutResult r = CalculateTapercutToolpath(in.Job(*this, vbit, nullptr));
        EXPECT_EQ(r.outcome, mcTapercutOutcome::Built);
        if (!r.carving) return {};
        std::ostringstream input;
        input << Rings(shape) << "angle " << angle << " 0\n" << Canon(r.carving.get(), name);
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
        if (!g) TP_SKIP_MISSING() << "font missing: install fonts-dejavu-core";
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

TEST_F(TapercutAccuracyTest, FlatFloorsAreClearedToTheirMiddleAndCornersWithOrWithoutAnEndMill) {
    std::vector<std::pair<std::string, std::unique_ptr<vdContourGroup>>> shapes;
    auto rect = std::make_unique<vdContourGroup>(true);
    rect->AddTail(tp::testing::MakeRing(tp::testing::MakeRect(0, 0, 30, 16)));
    shapes.emplace_back("rectangle", std::move(rect));
    for (const char* c : {"O", "8"}) {
        std::unique_ptr<vdContourGroup> g = uiGlyphShapes::Glyph(c[0], kCapHeight);
        if (!g) TP_SKIP_MISSING() << "font missing: install fonts-dejavu-core";
        shapes.emplace_back(c, std::move(g));
    }
    const double angle = 60, flat = 1.5, stepover = 0.6, rmill = 1.5;
    const mcVBitTool vbit(angle, mctest::TapercutToolData(40, 50, stepover));
    mcToolData millData = mctest::TapercutToolData(2 * rmill, 3, 0.4 * 2 * rmill);
    const mcEndMillTool mill(millData);
    in.record.DoFlatBottom = true;
    in.record.UseAreaClearTool = true;
    in.record.FlatDepth = flat;
    // The V-bit's neighbouring passes leave ridges of half a stepover up its slope.
    const double cusp = 0.5 * stepover / std::tan(angle * M_PI / 360) + 0.01;
    int file = 0;
    for (const auto& [name, shape] : shapes) {
        for (const bool withMill : {false, true}) {
            SCOPED_TRACE(name + (withMill ? " with the end mill" : " with the V-bit alone"));
            SetShape(*shape);
            mcTapercutResult r = CalculateTapercutToolpath(in.Job(*this, vbit, withMill ? &mill : nullptr));
            ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
            std::ostringstream input;
            input << Rings(*shape) << "floor " << angle << ' ' << flat << ' ' << (withMill ? rmill : 0.0) << ' '
                  << cusp << '\n'
                  << Canon(r.carving.get(), "floor" + std::to_string(file)) << "\n=== clear\n"
                  << Canon(r.clearance.get(), "clear" + std::to_string(file));
            ++file;
            const tp::testing::ProcessResult judged = tp::testing::RunPython(kFloorJudge, input.str());
            ASSERT_EQ(judged.exitCode, 0) << judged.out;
            double left = 1, share = 1, area = 0, deepest = 0;
            std::istringstream out(judged.out);
            ASSERT_TRUE(out >> left >> share >> area >> deepest) << judged.out;
            EXPECT_GT(area, 0.5);
            EXPECT_NEAR(deepest, flat, 0.01);
            EXPECT_LE(left, 0.01) << "of " << area << " mm2";
        }
    }
}

}  // namespace

}  // namespace unity_uiTapercutAccuracyOracleTest
