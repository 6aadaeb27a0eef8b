// Pockets that leave their islands and walls as drawn: offset and raster pockets
// of a rectangle with a round island and of a circle, written through the shipped
// definitions and read back by LinuxCNC's interpreter (rs274). Shapely then
// judges the interpreter's feed moves: none comes nearer the material than the
// tool's radius (less a micron of printed digits), and their sweep still clears
// the area the tool can reach.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../geometry/tests/geTestShapes.h"
#include "../../toolpaths/tests/mcPocketTestState.h"
#include "mcConfigPostProcessor.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

constexpr double kToolRadius = 3.0;

// The shapes, each ring as a contour for the pocket and as "cx cy r" or a list
// of corners for the oracle.
struct Shape {
    const char* name;
    std::vector<std::unique_ptr<vdContour>> (*make)();
    const char* oracle;  // Python building `region` (a Polygon of the pocket's floor)
};

std::vector<std::unique_ptr<vdContour>> RectangleWithIsland() {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeRing(tp::testing::MakeRect(0, 0, 60, 40)));
    v.push_back(tp::testing::MakeCircle(30, 20, 8, true));
    return v;
}
std::vector<std::unique_ptr<vdContour>> RoundPocket() {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeCircle(0, 0, 20));
    return v;
}

const Shape kShapes[] = {
    {"rectangle-island", RectangleWithIsland,
     "region = Polygon([(0,0),(60,0),(60,40),(0,40)]).difference(Point(30,20).buffer(8, 2048))"},
    {"circle", RoundPocket, "region = Point(0,0).buffer(20, 2048)"},
};

// Reads the interpreter's canonical moves from stdin; prints the nearest any feed
// comes to the material, the area of the reachable floor its sweep leaves and the
// length of that floor's outline.
// Arcs are walked in steps of a tenth of a degree, points on the true arc.
const std::string kOracle = R"(
import sys, math
from shapely.geometry import Polygon, Point, LineString, MultiLineString, box
from shapely.ops import unary_union
lines = sys.stdin.read().split('\n')
exec(lines[0])
r = float(lines[1])
x = y = None
segments = []
for line in lines[2:]:
    for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
        at = line.find(kind)
        if at < 0:
            continue
        v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
        if kind == 'ARC_FEED(':
            ex, ey, cx, cy, rot = v[0], v[1], v[2], v[3], int(v[4])
            a0 = math.atan2(y - cy, x - cx)
            sweep = math.atan2(ey - cy, ex - cx) - a0
            if rot > 0 and sweep <= 0: sweep += 2 * math.pi
            if rot < 0 and sweep >= 0: sweep -= 2 * math.pi
            rad = math.hypot(x - cx, y - cy)
            n = max(2, int(abs(sweep) / math.radians(0.1)))
            pts = [(cx + rad * math.cos(a0 + sweep * k / n), cy + rad * math.sin(a0 + sweep * k / n)) for k in range(n + 1)]
            pts[-1] = (ex, ey)
            segments.append(pts)
            x, y = ex, ey
        else:
            if kind == 'STRAIGHT_FEED(' and x is not None and (v[0], v[1]) != (x, y):
                segments.append([(x, y), (v[0], v[1])])
            x, y = v[0], v[1]
material = box(-1000, -1000, 1000, 1000).difference(region)
paths = MultiLineString(segments)
reach = region.buffer(-r).buffer(r, 256)
cut = paths.buffer(r, 64)
print(material.distance(paths), reach.difference(cut).area, reach.length, len(segments))
)";

class PocketWallsTest : public ::testing::Test, protected mctest::PocketState {
protected:
    void SetUp() override {
        if (!tp::testing::HasGcodeInterpreter()) GTEST_SKIP() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        Begin();
    }
    void TearDown() override { End(); }

    // The toolpath written through the shipped definition; the machine file.
    std::string Write(mcToolpath& tp, const std::string& definition, const std::string& name) {
        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/" + name + ".ngc";
        info.InMM = true;
        info.ToolData.FeedRate = 1200;
        info.ToolData.PlungeRate = 400;
        info.ToolData.RateUnits = mcFeedRateUnits::MM_MIN;
        info.ToolData.ToolNumber = 1;
        info.ToolData.SpindleSpeed = 18000;
        info.ToolData.Name = "End Mill (6 mm)";
        info.PosData.HomeX = 0, info.PosData.HomeY = 0, info.PosData.HomeZ = 20;
        mcConfigPostProcessor post(std::string(TP_DATA_DIR) + "/PostP/" + definition, nullptr);
        EXPECT_FALSE(post.IsInvalid());
        EXPECT_TRUE(post.Begin(&info, nullptr, nullptr));
        EXPECT_TRUE(tp.Output(&post, 0, nullptr, 0));
        EXPECT_TRUE(post.End());
        return info.FileName;
    }

    ppTestFolder folder;
};

TEST_F(PocketWallsTest, ChordedAndArcPocketsKeepTheToolRadiusFromIslandsAndWalls) {
    mcToolData data;
    data.InMM = true;
    data.ToolDia = 2 * kToolRadius;
    data.Stepdown = 3;
    data.Stepover = 2.4;
    data.FeedRate = 1000;
    data.PlungeRate = 300;
    data.RateUnits = mcFeedRateUnits::MM_MIN;
    mcEndMillTool tool(data);
    struct Variant {
        const char* name;
        bool raster;
        std::int32_t cutDirection;
        const char* definition;
    } variants[] = {
        {"offset, climb, lines", false, 0, "RS274_NoArcs_mm.pp"},
        {"offset, conventional, lines", false, 1, "RS274_NoArcs_mm.pp"},
        {"raster, lines", true, 0, "RS274_NoArcs_mm.pp"},
        {"raster, arcs", true, 0, "RS274_mm.pp"},
        {"raster, conventional, arcs", true, 1, "RS274_mm.pp"},
    };
    int file = 0;
    for (const Shape& shape : kShapes) {
        std::vector<std::unique_ptr<vdContour>> rings = shape.make();
        auto boundary = tp::testing::MakeGroup(std::move(rings));
        diagram.DestroyVoronoiDiagram();
        ASSERT_FALSE(Compute(*boundary).failed);
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(shape.name) + ", " + v.name);
            settings.DoRasterClearance = v.raster;
            settings.ProfilePassType = v.raster ? PROFILE_LAST : PROFILE_NONE;
            settings.RasterAngle = 30.0;
            settings.CutDirection = v.cutDirection;
            auto tp = Pocket(&tool);
            ASSERT_TRUE(tp);
            const std::string ngc = Write(*tp, v.definition, "pocket" + std::to_string(file++));
            const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
            ASSERT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
            std::ostringstream input;
            input.precision(17);
            input << shape.oracle << '\n' << kToolRadius << '\n' << run.out;
            const tp::testing::ProcessResult judged = tp::testing::RunPython(kOracle, input.str());
            ASSERT_EQ(judged.exitCode, 0) << judged.out;
            std::istringstream out(judged.out);
            double nearest = 0, missing = 1, outline = 0;
            int segments = 0;
            ASSERT_TRUE(out >> nearest >> missing >> outline >> segments) << judged.out;
            EXPECT_GT(segments, 10);
            // The interpreter prints four decimals.
            EXPECT_GE(nearest, kToolRadius - 0.001) << judged.out;
            // Chords stand at most their tolerance (a hundredth of the radius) off
            // the true path, on the waste side: a sliver along the walls at most.
            EXPECT_LT(missing, 0.01 * kToolRadius * outline) << judged.out;
        }
    }
}

}  // namespace
