// Profiles that leave the part and the walls as drawn: outside and inside
// profiles of a circle and of a rectangle with a round notch (arcs bending both
// ways), written without arcs through the shipped definition and read back by
// LinuxCNC's interpreter (rs274). Shapely and numpy judge the feed moves: none comes
// nearer the material than the tool's radius (less a micron of printed digits),
// and the cut still reaches the outline wherever the tool can.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/tests/mcTestJob.h"
#include "mcProfileToolpath.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "ppRs274Oracle.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_ppProfileWallsTest {

namespace {

constexpr double kToolRadius = 3.0;
constexpr double kPi = 3.14159265358979323846;

// Bulge of an arc sweeping `degrees` (positive anticlockwise).
double Bulge(double degrees) { return std::tan(degrees * kPi / 720.0); }

// The tool-centre paths, anticlockwise, as the caller's offsetting gives them.
// The part: a 60 x 40 rectangle with a notch of radius 8 about (30, 40).
std::unique_ptr<vdContour> NotchOutside() {  // offset outwards by the radius
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, -3}, gePoint2{60, -3});
    c->ArcTo(gePoint2{63, 0}, Bulge(90));
    c->LineTo(gePoint2{63, 40});
    c->ArcTo(gePoint2{60, 43}, Bulge(90));
    c->LineTo(gePoint2{38, 43});
    c->ArcTo(gePoint2{35, 40}, Bulge(90));
    c->ArcTo(gePoint2{25, 40}, Bulge(-180));  // round the notch: bends the other way
    c->ArcTo(gePoint2{22, 43}, Bulge(90));
    c->LineTo(gePoint2{0, 43});
    c->ArcTo(gePoint2{-3, 40}, Bulge(90));
    c->LineTo(gePoint2{-3, 0});
    c->ArcTo(gePoint2{0, -3}, Bulge(90));
    return c;
}
std::unique_ptr<vdContour> NotchInside() {  // offset inwards by the radius
    const double dx = std::sqrt(11.0 * 11.0 - 3.0 * 3.0);
    const double sweep = -(180.0 - 2.0 * std::atan2(3.0, dx) * 180.0 / kPi);
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{3, 3}, gePoint2{57, 3});
    c->LineTo(gePoint2{57, 37});
    c->LineTo(gePoint2{30 + dx, 37});
    c->ArcTo(gePoint2{30 - dx, 37}, Bulge(sweep));  // round the notch's material
    c->LineTo(gePoint2{3, 37});
    c->LineTo(gePoint2{3, 3});
    return c;
}
std::unique_ptr<vdContour> Circle(double r) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{r, 0}, gePoint2{0, r}, Bulge(90));
    c->ArcTo(gePoint2{-r, 0}, Bulge(90));
    c->ArcTo(gePoint2{0, -r}, Bulge(90));
    c->ArcTo(gePoint2{r, 0}, Bulge(90));
    return c;
}

struct Shape {
    const char* name;
    std::int32_t side;
    std::unique_ptr<vdContour> (*path)();
    const char* part;  // Python defining `part`, the outline's inside
};
const Shape kShapes[] = {
    {"notch outside", PROFILE_OUTSIDE, NotchOutside,
     "part = Polygon([(0,0),(60,0),(60,40),(0,40)]).difference(Point(30,40).buffer(8, 2048))"},
    {"notch inside", PROFILE_INSIDE, NotchInside,
     "part = Polygon([(0,0),(60,0),(60,40),(0,40)]).difference(Point(30,40).buffer(8, 2048))"},
    {"circle outside", PROFILE_OUTSIDE, [] { return Circle(23); }, "part = Point(0,0).buffer(20, 2048)"},
    {"circle inside", PROFILE_INSIDE, [] { return Circle(17); }, "part = Point(0,0).buffer(20, 2048)"},
};

// Prints the nearest any feed comes to the material, the farthest the cut edge
// stands off the outline where the tool can reach it, and the segment count.
// `outside` (set beside `part`) says which side of the outline is material.
// The outline is sampled at 4000 evenly spaced points; their distances to the
// feed moves are taken all at once with numpy, and Shapely's reach test runs
// only from the farthest sample down until one the tool can reach (the others
// stand in corners it cannot), which gives the same maximum as testing them all.
const std::string kJudge = pptest::kReadCanonicalFeeds + R"(
import numpy as np
world = box(-1000, -1000, 1000, 1000)
material = part if outside else world.difference(part)
waste = world.difference(part) if outside else part
paths = MultiLineString(segments)
reach = waste.buffer(-r).buffer(r, 256)
edge = part.boundary
assert edge.geom_type in ('LineString', 'LinearRing'), edge.geom_type
n = 4000
outline = np.asarray(edge.coords)
along = np.concatenate(([0.0], np.cumsum(np.hypot(*np.diff(outline, axis=0).T))))
at = np.arange(n) / n * along[-1]
qx, qy = np.interp(at, along, outline[:, 0]), np.interp(at, along, outline[:, 1])
moves = np.array([(a, b) for s in segments for a, b in zip(s[:-1], s[1:])])
ax, ay, dx, dy = moves[:, 0, 0], moves[:, 0, 1], moves[:, 1, 0] - moves[:, 0, 0], moves[:, 1, 1] - moves[:, 0, 1]
length2 = np.where(dx * dx + dy * dy > 0, dx * dx + dy * dy, 1.0)
off = np.empty(n)
for lo in range(0, n, 256):
    px, py = qx[lo:lo + 256, None], qy[lo:lo + 256, None]
    t = np.clip(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0)
    off[lo:lo + 256] = np.hypot(px - ax - t * dx, py - ay - t * dy).min(axis=1)
farthest = 0.0
for k in np.argsort(-off):
    if reach.distance(Point(qx[k], qy[k])) <= 1e-3:
        farthest = max(farthest, off[k] - r)
        break
print(material.distance(paths), farthest, len(segments))
)";

// One Python run judges every case, each as if it alone stood on the standard
// input (the cases apart by form feeds): starting the interpreter and importing
// Shapely and numpy cost more than the judging itself.
const std::string kOracle = "import io, sys\njudge = r'''" + kJudge + R"('''
for case in sys.stdin.read().split('\f'):
    sys.stdin = io.StringIO(case)
    exec(judge, {})
)";

class ProfileWallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        TP_REQUIRE_PYTHON_MODULE("numpy");
    }
    mcTestJob job;
    ppTestFolder folder;
};

TEST_F(ProfileWallsTest, ChordedProfilesKeepTheToolRadiusFromThePartAndTheWalls) {
    const mcEndMillTool tool = pptest::MillimetreEndMill(kToolRadius);
    struct Variant {
        const char* name;
        std::int32_t direction;
        double chordTolerance;  // 0: arcs walked as chords at 1 % of the radius
        bool ramp;
        bool leads = false;  // circular leads (through the waste) and an overcut
    } variants[] = {
        {"climb, arcs kept", CLIMB_DIRECTION, 0.03, false},
        {"conventional, arcs kept", CONVENTIONAL_DIRECTION, 0.03, false},
        {"climb, chords", CLIMB_DIRECTION, 0.0, false},
        {"conventional, ramped", CONVENTIONAL_DIRECTION, 0.03, true},
        {"climb, leads", CLIMB_DIRECTION, 0.03, false, true},
    };
    std::vector<std::string> names;
    std::string inputs;
    for (const Shape& shape : kShapes) {
        for (const Variant& v : variants) {
            names.push_back(std::string(shape.name) + ", " + v.name);
            SCOPED_TRACE(names.back());
            mcProfileToolpathData pass;
            pass.Side = shape.side;
            pass.Direction = v.direction;
            pass.PassDepths = {3, 6};
            mcRampingData ramp;
            ramp.DoRamping = v.ramp;
            ramp.RampType = RAMP_LINEAR;
            ramp.RampConstraint = CONSTRAIN_DISTANCE;
            ramp.RampDistance = 40;
            mcLeadInOutData leads;
            leads.DoLeadIn = leads.DoLeadOut = v.leads;
            leads.LeadType = CIRCULAR_LEAD;
            leads.LeadLength = 5;
            leads.CirularLeadRadius = 4;
            leads.OvercutDistance = v.leads ? 2 : 0;
            mcToolpathPosData pos;
            pos.InMM = true;
            vdContourGroup group(true);
            group.AddTail(shape.path());
            mcProfileToolpath tp("Profile", tool.Clone(true), pass, ramp, leads, pos, &group, nullptr,
                                 false, v.chordTolerance, nullptr, false, nullptr);
            ASSERT_FALSE(tp.IsEmpty());
            const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_NoArcs_mm.pp",
                                                                   "profile" + std::to_string(names.size()));
            const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
            ASSERT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
            std::ostringstream input;
            input.precision(17);
            if (!inputs.empty()) input << '\f';
            input << shape.part << "; outside = " << (shape.side == PROFILE_OUTSIDE ? "True" : "False") << '\n'
                  << kToolRadius << '\n'
                  << run.out;
            inputs += input.str();
        }
    }
    const tp::testing::ProcessResult judged = tp::testing::RunPython(kOracle, inputs);
    ASSERT_EQ(judged.exitCode, 0) << judged.out;
    std::istringstream out(judged.out);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        double nearest = 0, farthest = 1;
        int segments = 0;
        ASSERT_TRUE(out >> nearest >> farthest >> segments) << judged.out;
        EXPECT_GT(segments, 10);
        // The interpreter prints four decimals.
        EXPECT_GE(nearest, kToolRadius - 0.001) << judged.out;
        // Chords stand at most their tolerance (a hundredth of the radius) off
        // the true path, on the waste side.
        EXPECT_LT(farthest, 0.01 * kToolRadius + 0.002) << judged.out;
    }
}

}  // namespace

}  // namespace unity_ppProfileWallsTest
