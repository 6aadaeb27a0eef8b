// Pockets that leave their islands and walls as drawn: offset and raster pockets
// of a rectangle with a round island and of a circle, written through the shipped
// definitions and read back by LinuxCNC's interpreter (rs274). Shapely then
// judges the interpreter's feed moves: none comes nearer the material than the
// tool's radius (less a micron of printed digits), and their sweep still clears
// the area the tool can reach, leaving no wall thicker than the job's tolerance
// where arcs go out as chords.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../geometry/tests/geTestShapes.h"
#include "../../toolpaths/tests/mcPocketTestState.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "ppRs274Oracle.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_ppPocketWallsTest {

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

// Prints, from the interpreter's feed moves, the nearest any feed
// comes to the material, the area of the reachable floor its sweep leaves, the
// length of that floor's outline and the area of what it leaves that is thicker
// than the tolerance (0.01 mm and a printed digit: what stays of it when its
// sides move in by half that).
const std::string kOracle = pptest::kReadCanonicalFeeds + R"(
material = box(-1000, -1000, 1000, 1000).difference(region)
# Feeds that run on from one another as polylines: buffering one long line is
# far quicker than uniting the buffers of its many chords.
runs = []
for s in segments:
    if runs and runs[-1][-1] == s[0]:
        runs[-1].extend(s[1:])
    else:
        runs.append(list(s))
paths = MultiLineString(runs)
reach = region.buffer(-r).buffer(r, 256)
cut = paths.buffer(r, 64)
missing = reach.difference(cut)
print(material.distance(paths), missing.area, reach.length, len(segments), missing.buffer(-0.0055).area)
)";

class PocketWallsTest : public ::testing::Test, protected mctest::PocketState {
protected:
    void SetUp() override {
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        Begin();
    }
    void TearDown() override { End(); }

    std::string Write(mcToolpath& tp, const std::string& definition, const std::string& name) {
        return pptest::WriteThroughDefinition(tp, folder, definition, name);
    }

    ppTestFolder folder;
};

TEST_F(PocketWallsTest, ChordedAndArcPocketsKeepTheToolRadiusFromIslandsAndWalls) {
    const mcEndMillTool tool = pptest::MillimetreEndMill(kToolRadius);
    struct Variant {
        const char* name;
        bool raster;
        std::int32_t cutDirection;
        const char* definition;
        bool ramp = false;  // zig-zag entries along each pass
    } variants[] = {
        {"offset, climb, lines", false, 0, "RS274_NoArcs_mm.pp"},
        {"offset, conventional, lines", false, 1, "RS274_NoArcs_mm.pp"},
        {"offset, conventional, ramped", false, 1, "RS274_NoArcs_mm.pp", true},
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
            ramp.DoRamping = v.ramp;
            ramp.RampType = RAMP_ZIG_ZAG;
            ramp.RampConstraint = CONSTRAIN_DISTANCE;
            ramp.RampDistance = 30;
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
            double nearest = 0, missing = 1, outline = 0, thick = 1;
            int segments = 0;
            ASSERT_TRUE(out >> nearest >> missing >> outline >> segments >> thick) << judged.out;
            EXPECT_GT(segments, 10);
            // The interpreter prints four decimals.
            EXPECT_GE(nearest, kToolRadius - 0.001) << judged.out;
            // Chords stand at most their tolerance (a hundredth of the radius) off
            // the true path, on the waste side: a sliver along the walls at most.
            EXPECT_LT(missing, 0.01 * kToolRadius * outline) << judged.out;
            // ... and within the job's tolerance (0.01 mm, plus a printed digit).
            EXPECT_LT(thick, 1e-4) << judged.out;
        }
    }
}

}  // namespace

}  // namespace unity_ppPocketWallsTest
