// Profile toolpaths against oracles nobody here wrote: the machine file
// (shipped RS-274 definition) read back by LinuxCNC's rs274, and the path it
// describes measured by Shapely against its own buffer of the vectors.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "mcToolpathManager.h"
#include "uiProfileFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiProfileOracleTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Polygon;
using namespace uiProfileFormTestSupport;

// Reads blocks (separated by "===") of "shape", the expected signed offset, the
// join and the feed points; prints for each, on a line of its own, the
// Hausdorff distance to the expected path, the points' signed area, and the
// nearest and farthest distance of a point from the vectors.
constexpr const char* kOracle = R"(
import sys
from shapely.geometry import Point, Polygon, LineString
def hausdorff(a, b):
    # Shapely's own measure is vertex-based; sample both lines every 0.25 instead.
    def far(x, y):
        n = max(2, int(x.length / 0.25))
        return max(y.distance(x.interpolate(x.length * i / n)) for i in range(n + 1))
    return max(far(a, b), far(b, a))
def measure(lines):
    kind, *v = lines[0].split()
    v = [float(x) for x in v]
    offset = float(lines[1])
    join = lines[2].strip()
    pts = [tuple(float(x) for x in l.split()) for l in lines[3:] if l.strip()]
    if kind == 'rect':
        shape = Polygon([(v[0], v[1]), (v[2], v[1]), (v[2], v[3]), (v[0], v[3])])
    elif kind == 'circle':
        shape = Point(v[0], v[1]).buffer(v[2], 4096)
    else:
        shape = LineString(list(zip(v[0::2], v[1::2])))
    if offset == 0:
        expected = shape.boundary if kind != 'open' else shape
    else:
        style = dict(join_style=2, mitre_limit=5) if join == 'mitre' else dict(resolution=256)
        expected = shape.buffer(offset, **style).exterior
    path = LineString(pts)
    area = 0.5 * sum(pts[i][0] * pts[i + 1][1] - pts[i + 1][0] * pts[i][1] for i in range(len(pts) - 1))
    edge = shape.boundary if kind != 'open' else shape
    d = [edge.distance(Point(p)) for p in pts]
    print(hausdorff(path, expected), area, min(d), max(d))
for block in sys.stdin.read().split('===\n'):
    if block.strip():
        measure(block.split('\n'))
)";

// The defaults are chosen to fail: a record that is never read keeps a Hausdorff distance of 1e9
// and a nearest distance of 0, so missing output cannot pass for a good cut.
struct Measure {
    double hausdorff = 1e9, area = 0, nearest = 0, farthest = 0;
};

// Writes one block in the order kOracle reads it: shape, signed offset, join, then the points,
// closed by the separator. The rectangle cut outside with an allowance of 0.5 gives "rect 20 20 70
// 60", then 3.5, then "round". A negative offset means inside.
std::string OracleBlock(const std::string& shape, double offset, bool mitre, const std::string& points) {
    std::ostringstream in;
    // Ten significant digits keep the rounding of the offset far below the tolerances of 0.01 to
    // 0.02 used here.
    in.precision(10);
    in << shape << '\n' << offset << '\n' << (mitre ? "mitre" : "round") << '\n' << points << "===\n";
    return in.str();
}

// One interpreter start for many cases: importing Shapely costs more than measuring.
std::vector<Measure> Oracle(const std::string& blocks, std::size_t count) {
    // The fields must be read in the order in which the program prints them, and records match
    // blocks by position alone.
    return JudgeBlocks<Measure>(kOracle, blocks, count, [](std::istream& in, Measure& m) {
        in >> m.hausdorff >> m.area >> m.nearest >> m.farthest;
    });
}


// CutForOracle makes the toolpath and returns text only, so that a test with many cases can join
// the blocks and start Python once; CutAndMeasure is the short way for a single case. Points of
// all contours at the deepest level run into one list, so both suit shapes that give a single
// contour.
class ProfileOracleTest : public ProfileDocumentTest {
protected:
    // Calculates, then reads the machine file's deepest level back as an oracle block.
    std::string CutForOracle(uiProfileMachineFormModel& model, const std::string& shape, double offset, bool mitre,
                             std::vector<double>* levels = nullptr) {
        // A failure is recorded with EXPECT and answered with an empty string, since ASSERT cannot
        // be used in a function that returns a value. Callers have to check for the empty block.
        mcToolpath* tp = model.CreateToolpath(true, true);
        EXPECT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
        if (!tp) return {};
        const std::vector<CanonPoint> path = MachinePath(*tp, folder.path);
        const std::vector<double> found = CutLevels(path);
        // Handed out before the check for emptiness, so the caller sees the levels even if there
        // are none.
        if (levels) *levels = found;
        EXPECT_FALSE(found.empty());
        if (found.empty()) return {};
        // CutLevels sorts from high to low, so the last entry is the deepest pass.
        return OracleBlock(shape, offset, mitre, PointsAt(path, found.back()));
    }
    Measure CutAndMeasure(uiProfileMachineFormModel& model, const std::string& shape, double offset, bool mitre,
                          std::vector<double>* levels = nullptr) {
        const std::string block = CutForOracle(model, shape, offset, mitre, levels);
        // An empty block never reaches Python; the default Measure then fails the caller's
        // distance check as well.
        return block.empty() ? Measure{} : Oracle(block, 1).front();
    }
};

}  // namespace

// Goes through two shapes, two sides, two directions and three allowances. The first loop only
// makes toolpaths and collects blocks; the measuring follows in one Python run, after which the
// results are compared with the expectations by index.
TEST_F(ProfileOracleTest, OutsideAndInsideFollowShapelysBufferInTheirDirectionWithoutGouging) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    // Half of the 6 mm cutter that Profile sets up, which is the distance of the tool's centre
    // from the vectors without an allowance.
    constexpr double r = 3.0;
    constexpr double tol = 0.02;
    struct Shape {
        const char* spec;
        std::function<std::unique_ptr<vdContour>()> make;
    };
    // The text describes the shape to the oracle and the function makes it for the document, so
    // the two must hold the same numbers.
    const Shape shapes[] = {
        {"rect 20 20 70 60", [] { return Polygon({{20, 20}, {70, 20}, {70, 60}, {20, 60}}); }},
        {"circle 50 50 20", [] { return Circle(50, 50, 20); }},
    };
    struct Expect {
        std::string what;
        double reach;
        bool clockwise;
    };
    // These two grow in step, one entry for each block. Adding to one without the other would pair
    // a result with the wrong case.
    std::vector<Expect> expects;
    std::string blocks;
    for (const Shape& s : shapes) {
        for (int side : {PROFILE_OUTSIDE, PROFILE_INSIDE}) {
            for (int direction : {CLIMB_DIRECTION, CONVENTIONAL_DIRECTION}) {
                for (double allowance : {0.0, 0.5, -0.5}) {
                    std::ostringstream what;
                    what << s.spec << " side " << side << " direction " << direction << " allowance " << allowance;
                    SCOPED_TRACE(what.str());
                    // Each round adds a new shape, so the selection is emptied first to keep the
                    // earlier ones out of this toolpath.
                    doc->GetSelection()->Clear();
                    Add(s.make());
                    auto model = Profile(6, side, direction);
                    model->record.Allowance = allowance;
                    // The allowance moves the path away from the vectors on either side: 0.5 gives
                    // 3.5 and -0.5 gives 2.5. The side decides only the sign handed to the oracle.
                    const double reach = r + allowance;
                    const std::string block =
                        CutForOracle(*model, s.spec, side == PROFILE_OUTSIDE ? reach : -reach, false);
                    // The failure is already recorded. Leaving out both the block and its
                    // expectation keeps the two lists aligned.
                    if (block.empty()) continue;
                    blocks += block;
                    // Climb runs clockwise outside and anticlockwise inside.
                    expects.push_back({what.str(), reach, (side == PROFILE_OUTSIDE) == (direction == CLIMB_DIRECTION)});
                }
            }
        }
    }
    const std::vector<Measure> measured = Oracle(blocks, expects.size());
    for (std::size_t i = 0; i < expects.size(); ++i) {
        SCOPED_TRACE(expects[i].what);
        EXPECT_LT(measured[i].hausdorff, tol);
        // The Hausdorff distance allows a deviation either way; this looks only at the part's
        // side, where the closest point may lie no more than the tolerance inside the wanted
        // distance.
        EXPECT_GT(measured[i].nearest, expects[i].reach - tol);  // no gouge
        // The signed area is negative for a clockwise path. Climb outside and conventional inside
        // are the clockwise pairs.
        EXPECT_EQ(measured[i].area < 0, expects[i].clockwise);
    }
    // 2 shapes x 2 sides x 2 directions x 3 allowances make 24, so a case skipped above shows up
    // here too.
    EXPECT_EQ(expects.size(), 24u);
}

// Has its own oracle program, because kOracle joins the points into a single line while this cut
// has two separate contours, which have to be counted and compared as a set.
TEST_F(ProfileOracleTest, AShapeWithAnIslandIsCutAroundBothBoundaries) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    // A frame: a 60 x 50 outline with a 30 x 20 island (drawn clockwise, as holes are).
    for (int side : {PROFILE_OUTSIDE, PROFILE_INSIDE}) {
        SCOPED_TRACE(side);
        doc->GetSelection()->Clear();
        Add(Polygon({{20, 20}, {80, 20}, {80, 70}, {20, 70}}));
        Add(Polygon({{35, 35}, {35, 55}, {65, 55}, {65, 35}}));
        // A depth of 3 with a stepdown of 3 is a single pass, so each boundary should appear
        // exactly once at the deepest level.
        auto model = Profile(3, side, CLIMB_DIRECTION);
        mcToolpath* tp = model->CreateToolpath(true, true);
        ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
        const std::vector<CanonPoint> path = MachinePath(*tp, folder.path);
        const std::vector<double> levels = CutLevels(path);
        ASSERT_FALSE(levels.empty());
        // Each run of feeds at the deepest level is one contour; "---" between them.
        std::ostringstream runs;
        runs.precision(10);
        // Tracks whether the previous point belonged to a contour, so that a separator is written
        // only when a run ends and not for each point travelled between contours.
        bool inRun = false;
        for (const CanonPoint& p : path) {
            const bool at = p.feed && std::fabs(p.z - levels.back()) < 1e-3;
            if (!at && inRun) runs << "---\n";
            if (at) runs << p.x << ' ' << p.y << '\n';
            inRun = at;
        }
        std::ostringstream program;
        // Shapely's buffer treats the frame as material, so one signed distance covers both
        // boundaries. With 3 the outline grows by 3 all round and the 30 x 20 hole shrinks to 24 x
        // 14; with -3 the outline shrinks to 54 x 44 and the hole grows. Runs of a single point
        // are dropped, as they make no line.
        program << "import sys\nfrom shapely.geometry import Polygon, LineString, MultiLineString, Point\n"
                << "shape = Polygon([(20, 20), (80, 20), (80, 70), (20, 70)], [[(35, 35), (35, 55), (65, 55), (65, 35)]])\n"
                << "d = " << (side == PROFILE_OUTSIDE ? 3.0 : -3.0) << "\n"
                << "expected = shape.buffer(d, resolution=256).boundary\n"
                << "runs = [[tuple(float(x) for x in l.split()) for l in b.split('\\n') if l.strip()]\n"
                << "        for b in sys.stdin.read().split('---\\n')]\n"
                << "path = MultiLineString([r for r in runs if len(r) > 1])\n"
                << "def far(x, y):\n"
                << "    pts = [g.interpolate(g.length * i / max(2, int(g.length / 0.25)))\n"
                << "           for g in getattr(x, 'geoms', [x]) for i in range(max(2, int(g.length / 0.25)) + 1)]\n"
                << "    return max(y.distance(p) for p in pts)\n"
                << "near = min(shape.boundary.distance(Point(c)) for g in path.geoms for c in g.coords)\n"
                << "print(len(path.geoms), max(far(path, expected), far(expected, path)), near)\n";
        const tp::testing::ProcessResult out = tp::testing::RunPython(program.str(), runs.str());
        ASSERT_EQ(out.exitCode, 0) << out.out;
        int count = 0;
        // Start values that fail the checks below if the program prints nothing to read.
        double hausdorff = 1e9, nearest = 0;
        std::istringstream(out.out) >> count >> hausdorff >> nearest;
        EXPECT_EQ(count, 2);  // the outline and the island, each once
        EXPECT_LT(hausdorff, 0.02);
        EXPECT_GT(nearest, 3.0 - 0.02);  // no gouge into either boundary
    }
}

// A tab on a circle's outside profile: the ramps and the top follow the offset
// arc as the rest of the pass does, within the profile's tolerance, so that no
// chord of theirs cuts into the part (radius 4 with a 5 mm tab cut 0.015 mm in,
// radius 2 with a 20 mm tab 0.0147). Every feed at every level, arcs walked on
// the true arc, against Shapely's circle.
TEST_F(ProfileOracleTest, TabsOnACircleKeepToItsOffsetWithinTheTolerance) {
    // The tests that need Shapely or rs274 check for them before any cutting, so a machine without
    // them reports a missing tool and not a wrong path.
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    constexpr double kGrace = 0.005;  // the printed decimals and the interpreter's arcs
    // The rows differ in how strongly the path bends under the tab. For radius 2 the tool's centre
    // runs on radius 5, about 31.4 mm around, so a 20 mm tab is long compared with the whole pass;
    // radius 20 is the gentle case.
    const struct {
        double radius, tabLength;
    } rows[] = {{4, 5}, {2, 20}, {20, 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "radius " << row.radius << ", tab " << row.tabLength);
        // Toolpaths and selection are both cleared, so that each row is judged with its own circle
        // and cut alone.
        GetToolpathManager().DeleteAllToolpaths();
        doc->GetSelection()->Clear();
        vcCadContour* circle = Add(Circle(50, 50, row.radius));
        // The tab is placed at the circle's rightmost point, for example (54, 50) for radius 4,
        // which lies on the contour for every radius in the table.
        ASSERT_NE(circle->AddTabAt({50 + row.radius, 50}), nullptr);
        auto model = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION);
        model->record.UseTabs = true;
        model->record.TabLength = row.tabLength;
        model->record.TabThickness = 2;
        mcToolpath* tp = model->CreateToolpath(true, true);
        ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
        // The part is a polygon with 4096 segments to a quarter circle, so its own deviation from
        // the true circle is negligible beside the tolerance being checked.
        std::ostringstream shapes;
        shapes << "arc_step = 0.1; part = Point(50, 50).buffer(" << row.radius << ", 4096)";
        // The program prints the tool radius minus the smallest distance between the fed path and
        // the part. A positive result is how deep the cutter's edge enters the part, and zero or
        // less means that it stays clear.
        const tp::testing::ProcessResult judged = pptest::JudgeThroughInterpreter(
            *tp, folder, "RS274_mm.pp", "tabs", pptest::kReadCanonicalFeeds + "print(r - part.distance(MultiLineString(segments)))\n",
            shapes.str(), 3.0);
        // Checked before the number is read, since stod throws on text that does not start with a
        // number.
        ASSERT_EQ(judged.exitCode, 0) << judged.out;
        EXPECT_LT(std::stod(judged.out), model->record.Tolerance + kGrace) << "cut into the part";
    }
}

TEST_F(ProfileOracleTest, OnTheLineKeepsOpenVectorsAndTheirDirection) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine({10, 10}, {40, 30});
    open->LineTo({60, 10});
    open->LineTo({90, 40});
    // Ownership of the contour passes on here, so open is empty from this point.
    Add(std::move(open));
    auto model = Profile(3, PROFILE_ON, CONVENTIONAL_DIRECTION);
    // With an offset of 0 the oracle compares against the polyline itself. A buffer would not do,
    // as its boundary runs round both sides of an open line.
    const Measure m = CutAndMeasure(*model, "open 10 10 40 30 60 10 90 40", 0.0, false);
    EXPECT_LT(m.hausdorff, 0.01);
    // Looks at each fed point by itself, where the Hausdorff distance samples the path at steps of
    // about 0.25.
    EXPECT_LT(m.farthest, 0.01);
}

// Squared and rounded corners differ clearly at this tolerance. With an offset of 3.5 the mitred
// corner lies at (16.5, 16.5), about 4.95 from the rectangle's corner, while a rounded one stays
// 3.5 away, so a path with round corners would miss by some 1.45.
TEST_F(ProfileOracleTest, SquaredOutsideCornersMatchAMitredBuffer) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    for (double allowance : {0.0, 0.5}) {
        SCOPED_TRACE(allowance);
        doc->GetSelection()->Clear();
        Add(Polygon({{20, 20}, {70, 20}, {70, 60}, {20, 60}}));
        auto model = Profile(3, PROFILE_OUTSIDE, CLIMB_DIRECTION);
        model->record.CreateSquareCorners = true;
        model->record.Allowance = allowance;
        const Measure m = CutAndMeasure(*model, "rect 20 20 70 60", 3.0 + allowance, true);
        EXPECT_LT(m.hausdorff, 0.02);
    }
}

// The passes are depths below the start depth, and the surface is at Z 0: with a start of 1, the
// pass 2.5 is cut at -3.5 and the last one, 10, at -11.
TEST_F(ProfileOracleTest, InterpretersLevelsAreTheRecordsPasses) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    Add(Polygon({{20, 20}, {70, 20}, {70, 60}, {20, 60}}));
    auto model = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    model->record.StartDepth = 1;
    // Uneven steps that no fixed stepdown would give, set after Profile has calculated its own
    // list, so the levels found must come from this one.
    model->depthData.Depths.Depths = {2.5, 4, 9.5, 10};  // edited by hand
    std::vector<double> levels;
    // Only the levels are wanted, so the returned measure is dropped; Shapely is required because
    // this helper runs the oracle anyway.
    CutAndMeasure(*model, "rect 20 20 70 60", 3.0, false, &levels);
    const std::vector<double> want = {-3.5, -5, -10.5, -11};
    // The counts must agree before the loop below may index both lists.
    ASSERT_EQ(levels.size(), want.size()) << testing::PrintToString(levels);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(levels[i], want[i], 1e-3);
}

// Each inlay path is an offset one way followed by a larger one back, which rounds corners that a
// single offset would leave sharp. The L has corners of both kinds, so a path made with one offset
// only would not match.
TEST_F(ProfileOracleTest, InlaysFollowTheirDoubleOffsets) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    // An L: the male path rounds its convex corners, the female its concave one.
    const char* lPoints = "20 20 70 20 70 40 40 40 40 70 20 70";
    // The same corners as in lPoints, which the oracle builds its shape from; the two must be
    // changed together.
    const std::vector<gePoint2> l = {{20, 20}, {70, 20}, {70, 40}, {40, 40}, {40, 70}, {20, 70}};
    // Cutter radius, allowance and step width. The male path goes in by 3 and out by 6 - 0.5 + 1 =
    // 6.5, a net 3.5 outside; the female goes out by 3 and in by 5.5, a net 2.5 inside.
    const double r = 3.0, a = 0.5, w = 1.0;
    struct Case {
        int mode;
        const char* program;  // the oracle's expected boundary
    };
    const Case cases[] = {
        {PROFILE_MALE_INLAY, "shape.buffer(-r).buffer(2 * r - a + w)"},
        {PROFILE_FEMALE_INLAY, "shape.buffer(r).buffer(-(2 * r - a))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        doc->GetSelection()->Clear();
        Add(Polygon(l));
        // The side given here has no effect, since Profile applies it in normal mode only and the
        // inlay modes bring their own.
        auto model = Profile(3, PROFILE_OUTSIDE, CLIMB_DIRECTION, c.mode);
        model->record.Allowance = a;
        // Only the male formula contains w, so the female inlay is cut with a step width of 0.
        model->record.InlayStepWidth = c.mode == PROFILE_MALE_INLAY ? w : 0.0;
        mcToolpath* tp = model->CreateToolpath(true, true);
        ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
        const std::vector<CanonPoint> path = MachinePath(*tp, folder.path);
        const std::vector<double> levels = CutLevels(path);
        ASSERT_FALSE(levels.empty());
        // The values r, a and w are written into the program first, so that the expressions in the
        // table can use them by name.
        std::ostringstream program;
        program << "import sys\nfrom shapely.geometry import Polygon, LineString\n"
                << "v = [float(x) for x in '" << lPoints << "'.split()]\n"
                << "shape = Polygon(list(zip(v[0::2], v[1::2])))\n"
                << "r, a, w = " << r << ", " << a << ", " << w << "\n"
                << "expected = (" << c.program << ").exterior\n"
                << "pts = [tuple(float(x) for x in l.split()) for l in sys.stdin.read().split('\\n') if l.strip()]\n"
                << "def far(x, y):\n"
                << "    n = max(2, int(x.length / 0.25))\n"
                << "    return max(y.distance(x.interpolate(x.length * i / n)) for i in range(n + 1))\n"
                << "path = LineString(pts)\n"
                << "print(max(far(path, expected), far(expected, path)))\n";
        const tp::testing::ProcessResult out = tp::testing::RunPython(program.str(), PointsAt(path, levels.back()));
        ASSERT_EQ(out.exitCode, 0) << out.out;
        EXPECT_LT(std::stod(out.out), 0.05) << out.out;
    }
}

// Needs the interpreter but not Shapely, since only the order of the depths is judged and not the
// shape of the path.
TEST_F(ProfileOracleTest, SteppedInlayIsOneCompositeOfTheStepThenTheInlay) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    Add(Polygon({{20, 20}, {70, 20}, {70, 60}, {20, 60}}));
    auto model = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION, PROFILE_STEPPED_MALE_INLAY, 4);
    model->record.InlayStepDepth = 2;
    model->record.InlayStepWidth = 4;
    // Run here as its own step, so that a refused step value is told apart from a path that could
    // not be made.
    ASSERT_TRUE(model->CheckValues());
    mcToolpath* tp = model->CreateToolpath(true, true);
    ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
    // The step and the inlay are made as parts, but the manager may list only the composite that
    // holds them.
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    const std::vector<CanonPoint> path = MachinePath(*tp, folder.path);
    // The step part to 2 first, then the inlay from 2 down to 10 in stepdowns of 4.
    std::vector<double> order;
    // CutLevels would sort the depths and lose their order, so they are collected here as they are
    // cut. Equal neighbours collapse into one entry, while a return to an earlier level would be
    // listed again.
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i].feed && std::fabs(path[i].z - path[i - 1].z) < 1e-6 &&
            (order.empty() || std::fabs(order.back() - path[i].z) > 1e-3))
            order.push_back(path[i].z);
    ASSERT_GE(order.size(), 3u) << testing::PrintToString(order);
    EXPECT_NEAR(order.front(), -2, 1e-3);
    // Skips the step's level at the start, so that what remains is the inlay's part alone.
    std::size_t firstDeeper = 0;
    while (firstDeeper < order.size() && std::fabs(order[firstDeeper] + 2) < 1e-3) ++firstDeeper;
    std::vector<double> rest(order.begin() + static_cast<long>(firstDeeper), order.end());
    const std::vector<double> want = {-6, -10};  // 8 below the step in stepdowns of 4
    // The exact count also rules out a return to the step's level between the passes, which would
    // add an entry to the list.
    ASSERT_EQ(rest.size(), want.size()) << testing::PrintToString(order);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(rest[i], want[i], 1e-3);
}

}  // namespace unity_uiProfileOracleTest
