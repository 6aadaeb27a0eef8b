// The 3D roughing and finishing builders: level areas against Shapely, the tool's
// footprint against the relief, finishing tips against closed-form offset
// surfaces, the edge cases of the line, level and depth counts, and the job's
// material block around every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "../../toolpaths/tests/mcToolpathStreamChecks.h"
#include "../../tools/tests/mcTestJob.h"
#include "../../tools/tests/mcToolTestSupport.h"
#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcToolKinds.h"
#include "q3dDrawable.h"
#include "tpTestSupport.h"
#include "triReliefBuilders.h"
#include "triReliefMachiningData.h"
#include "triTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_triReliefBuildersTest {

using tritest::MakeRelief;
using tritest::RecordingProgress;

namespace {

constexpr double kBlock = 60.0, kThickness = 20.0;
constexpr double kCentre = 30.0, kSphere = 15.0;

// Goes round counter-clockwise from the lower left corner and returns to it, so the ring is
// closed, as an area boundary must be.
std::unique_ptr<vdContourGroup> Square(double x0, double y0, double x1, double y1) {
    auto c = std::make_unique<vdContour>(-1, 0.01);
    c->AppendPoint(x0, y0);
    c->LineTo(x1, y0);
    c->LineTo(x1, y1);
    c->LineTo(x0, y1);
    c->LineTo(x0, y0);
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(std::move(c));
    return g;
}

// A hemisphere of radius kSphere on the block's bottom (Z top origin: Z -20 .. 0),
// 0.25 mm cells, the relief's Z origin at the bottom.
std::unique_ptr<rlfDrawableRelief> Hemisphere() {
    // 240 cells of 0.25 mm make the 60 mm block. Heights count from the relief's origin at Z -20,
    // so the top of the hemisphere, 15 high, stands at Z -5.
    return MakeRelief(240, 240, 0.25, 0, 0, -kThickness, [](double x, double y) {
        const double d2 = (x - kCentre) * (x - kCentre) + (y - kCentre) * (y - kCentre);
        // Outside the sphere's circle the height is 0, which also keeps the root's argument from
        // going negative.
        return d2 < kSphere * kSphere ? std::sqrt(kSphere * kSphere - d2) : 0.0;
    });
}

// The default top of 0 gives Z -20 to 0, the same block that SetUp puts in the job.
geBox3 BlockBox(double top = 0.0) {
    geBox3 b;
    b.MinX = b.MinY = 0;
    b.MaxX = b.MaxY = kBlock;
    b.MinZ = top - kThickness;
    b.MaxZ = top;
    return b;
}

std::unique_ptr<mcTool> Ball(double diameter, double stepdown) {
    mcToolData d = mctest::Data(true, diameter);
    // The stepdown is set on the tool because Job() reads it back from there; it decides the
    // number of levels or depths.
    d.Stepdown = stepdown;
    return std::make_unique<mcBallNoseTool>(d);
}

std::unique_ptr<mcTool> EndMill(double diameter, double stepdown) {
    mcToolData d = mctest::Data(true, diameter);
    d.Stepdown = stepdown;
    return std::make_unique<mcEndMillTool>(d);
}

// A ball nose whose copies cannot be made.
class ThrowingBall : public mcBallNoseTool {
public:
    explicit ThrowingBall(const mcToolData& data) : mcBallNoseTool(data) {}
    // Throws whichever flag it is given, which lets a test raise an exception from deep inside the
    // builders without touching their code.
    std::unique_ptr<mcTool> Clone(bool) const override { throw std::runtime_error("no copy"); }
};

// Gives each test a job whose material block matches BlockBox(), and builds machining settings
// from a tool; a test then changes just the settings it is about.
class triReliefBuildersTest : public ::testing::Test {
protected:
    void SetUp() override {
        job_.Block().Setup(true, kBlock, kBlock, kThickness, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    }

    triMachiningJob Job(const mcTool& tool, double allowance) const {
        triMachiningJob job;
        // The settings hold a plain pointer to the tool, so the tool must outlive them; do not
        // pass a temporary.
        job.tool = &tool;
        job.stepover = tool.GetStepover(true);
        job.stepdown = tool.GetStepdown(true);
        job.radius = tool.GetRadius(true);
        job.allowance = allowance;
        job.clearanceHeight = 5.0;
        job.tolerance = 0.01;
        job.box = BlockBox();
        job.name = "3D";
        // The safe height, start height and home all agree with the clearance height of 5 above a
        // block top at Z 0.
        job.posData.SafeZGap = job.posData.StartZGap = 5.0;
        job.posData.HomeZ = 5.0f;
        return job;
    }

    mcTestJob job_;
};

// Every feed point of the stream with the relief: no cell under the ball's
// footprint rises, with the allowance, above the ball's lower surface there.
void ExpectFootprintClear(const mcToolpath& tp, const cmMeshModel& relief, double radius, double allowance,
                          double tolerance) {
    const double cell = relief.GetCellX();
    // One cell more than the radius needs, because the centre cell below comes from truncation.
    // With radius 3 and cells of 0.25 this is 12 + 1 = 13 cells to each side.
    const int reach = static_cast<int>(std::ceil(radius / cell)) + 1;
    int checked = 0;
    for (const mctest::CutSegment& s : mctest::CutSegments(tp)) {
        if (s.kind != mcMoveKind::Feed) continue;
        const double length = std::hypot(s.to.X - s.from.X, s.to.Y - s.from.Y);
        // Samples lie less than two cells apart, for example 0.6 mm at 0.25 mm cells gives 2 steps
        // of 0.3. At least one step avoids a division by zero and has a purely vertical feed
        // checked at both ends.
        const int steps = std::max(1, static_cast<int>(length / cell));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double x = s.from.X + t * (s.to.X - s.from.X), y = s.from.Y + t * (s.to.Y - s.from.Y);
            const double z = s.from.Z + t * (s.to.Z - s.from.Z);
            // Only the centre of the search window, so truncation does no harm; the exact distance
            // is worked out per cell below. The same cell size serves for X and Y, so the relief
            // must have square cells.
            const int c0 = static_cast<int>((x - relief.GetOriginX()) / cell);
            const int r0 = static_cast<int>((y - relief.GetOriginY()) / cell);
            for (int r = r0 - reach; r <= r0 + reach; ++r) {
                for (int c = c0 - reach; c <= c0 + reach; ++c) {
                    // The tool may hang over the relief's edge; only the part of its footprint
                    // that lies on the grid is checked.
                    if (!relief.IsValidCell(c, r)) continue;
                    const double cx = relief.GetOriginX() + c * cell - x;  // heights stand at the cells' corners
                    const double cy = relief.GetOriginY() + r * cell - y;
                    const double d2 = cx * cx + cy * cy;
                    // Skips the corners of the square window, and also keeps the root on the next
                    // line real.
                    if (d2 > radius * radius) continue;
                    // The ball's underside at distance d from its axis, with z as the tip. For
                    // radius 3 it is z on the axis and z + 3 at the rim.
                    const double toolZ = z + radius - std::sqrt(radius * radius - d2);
                    // Stored heights are relative to the relief's origin, so the origin is added
                    // before comparing with tool positions; the allowance then raises the surface
                    // that must stay uncut.
                    const double surface = relief.GetOriginZ() + relief.GetHeight(c, r) + allowance;
                    ASSERT_LE(surface, toolZ + tolerance) << "cell " << c << "," << r << " under (" << x << ","
                                                          << y << "," << z << ")";
                    ++checked;
                }
            }
        }
    }
    // Without this a toolpath with no feeds, or one lying off the grid, would pass with nothing
    // compared.
    EXPECT_GT(checked, 1000);
}

}  // namespace

TEST_F(triReliefBuildersTest, HemisphereLevelAreasMatchShapelysBoundaryLessTheOffsetDisc) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double allowance = 1.0;
    auto relief = Hemisphere();
    // The ball offset adds the allowance in all directions: the sphere's radius grows from 15 to
    // 16 and the flat floor rises from Z -20 to -19.
    std::unique_ptr<cmMeshModel> offset = relief->CreateBallOffset(allowance, nullptr);
    ASSERT_TRUE(offset);
    const auto boundary = Square(2, 2, 58, 58);
    std::ostringstream input;
    // 17 significant digits carry a double through text unchanged, so printing adds nothing to the
    // measured error.
    input.precision(17);
    int levels = 0;
    // Runs -6, -9, -12, -15, -18. All lie above the offset floor at -19 and below the offset
    // sphere's top at -4, so at each level the area should be the square with one round hole.
    for (double w = -6.0; w >= -19.0; w -= 3.0) {
        std::unique_ptr<vdContourGroup> area = RoughingLevelArea(*boundary, *offset, w, true);
        ASSERT_TRUE(area) << w;
        const double h = w + kThickness;
        // The circle the grown sphere leaves at height h above the block's bottom. At w = -6, h is
        // 14 and the radius sqrt(256 - 196) = 7.75; at w = -18 it is sqrt(256 - 4) = 15.87. The L
        // line opens a level, and the R lines after it belong to that level.
        input << "L " << std::sqrt((kSphere + allowance) * (kSphere + allowance) - h * h) << "\n";
        for (auto pos = area->GetHeadPosition(); pos;) {
            std::vector<gePoint2> points;
            // The polygon tolerance of 0.001 is far finer than the 2 % allowed below, so a failure
            // points at the area and not at this conversion.
            vdContourGroup::GetNext(pos)->Polygonize(points, 0.001);
            input << "R";
            for (const gePoint2& p : points) input << " " << p.x << " " << p.y;
            input << "\n";
        }
        ++levels;
    }
    // Rings are combined by symmetric difference, so a ring inside another becomes a hole
    // whichever way it runs. The script prints one relative area error per level, in the order the
    // levels were sent; it compares sizes, not positions.
    static const char* const check = R"PY(
import sys
from shapely.geometry import Point, Polygon, box
levels = []
for line in sys.stdin:
    f = line.split()
    if f[0] == 'L':
        levels.append((float(f[1]), None))
    else:
        v = list(map(float, f[1:]))
        ring = Polygon(list(zip(v[0::2], v[1::2]))).buffer(0)
        rho, region = levels[-1]
        levels[-1] = (rho, ring if region is None else region.symmetric_difference(ring))
for rho, region in levels:
    expected = box(2, 2, 58, 58).difference(Point(30, 30).buffer(rho, 256))
    print('%.6f' % (abs(region.area - expected.area) / expected.area))
)PY";
    const auto result = tp::testing::RunPython(check, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream errors(result.out);
    double e = 0;
    int n = 0;
    while (errors >> e) {
        // At w = -6 the expected area is 3136 - 188.5 = 2947.5, so 2 % allows about 59 square
        // millimetres for the steps of the grid.
        EXPECT_LT(e, 0.02) << "level " << n;
        ++n;
    }
    // A script that printed too few numbers would otherwise pass, since the loop above only looks
    // at those it gets.
    EXPECT_EQ(n, levels);
}

TEST_F(triReliefBuildersTest, RoughingKeepsTheToolFootprintAboveTheReliefAndItsAllowance) {
    auto relief = Hemisphere();
    const auto tool = Ball(6.0, 3.0);
    for (int strategy : {0, 2}) {
        SCOPED_TRACE(strategy);
        triMachiningJob job = Job(*tool, 1.0);
        job.strategy = strategy;
        const auto boundary = Square(0, 0, kBlock, kBlock);
        // With the allowance the sphere peaks at -20 + 15 + 1 = -4, so level -3 passes over it and
        // -6 is the first to meet it. The floor with allowance is at -19, which leaves -18 as the
        // last of six levels.
        std::unique_ptr<mcCompositeToolpath> tp = ZLevelRoughing(*relief, boundary.get(), job);
        ASSERT_TRUE(tp);
        // Levels -3 .. -18: the first clears the whole block, the rest go round the sphere.
        EXPECT_EQ(tp->GetChildCount(), 6u);
        for (std::size_t i = 0; i < tp->GetChildCount(); ++i) {
            SCOPED_TRACE(i);
            mctest::ExpectSoundStream(*tp->GetChild(i), i == 1);
            // Radius 3 and allowance 1 repeat the ball of diameter 6 and the job's allowance
            // above; change them together.
            ExpectFootprintClear(*tp->GetChild(i), *relief, 3.0, 1.0, 0.02);
        }
    }
}

TEST_F(triReliefBuildersTest, ReliefsTheLevelsCannotReachMakeNoRoughing) {
    const auto tool = Ball(6.0, 3.0);
    const auto boundary = Square(0, 0, kBlock, kBlock);
    // The relief fills the block up to its top: the first level is covered.
    auto full = MakeRelief(240, 240, 0.25, 0, 0, -kThickness, [](double, double) { return kThickness; });
    EXPECT_EQ(ZLevelRoughing(*full, boundary.get(), Job(*tool, 0.0)), nullptr);
    // A stepdown asking for more than 10,000 levels is refused rather than run.
    auto low = MakeRelief(240, 240, 0.25, 0, 0, -kThickness, [](double, double) { return 0.0; });
    // A block 20 mm thick in steps of 0.001 comes to about 20,000 levels, twice the limit.
    const auto fine = Ball(6.0, 0.001);
    EXPECT_EQ(ZLevelRoughing(*low, boundary.get(), Job(*fine, 0.0)), nullptr);
    // No boundary, no roughing.
    EXPECT_EQ(ZLevelRoughing(*low, nullptr, Job(*tool, 0.0)), nullptr);
}

TEST(triBoundaryAtLevelTest, ACellStandingAloneIsAnIslandItsSquareCentredOnItsPoint) {
    // One cell of a 12 x 12 grid (1 mm cells from (10, 20)) above the level, and
    // then a second beside it: no edge neighbour to walk round, then an outline.
    auto grid = MakeRelief(12, 12, 1.0, 10, 20, -5, [](double, double) { return 0.0; });
    // Cell (4, 7) has its point at x = 10 + 4 = 14 and y = 20 + 7 = 27, hence the square from 13.5
    // to 14.5 and 26.5 to 27.5. Its height is -5 + 3 = -2, above the level of -4, while the other
    // cells stay at -5.
    grid->SetHeight(4, 7, 3.0f);
    // Heights were changed directly, so the grid is told before the boundary is asked for; the
    // same goes for the second cell.
    grid->OnHeightsChanged(false);
    std::unique_ptr<vdContourGroup> lone = BoundaryAtLevel(*grid, -4.0);
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->Count(), 1u);
    const geBox2& box = lone->GetHead()->BoundingBox2D();
    EXPECT_DOUBLE_EQ(box.MinX, 13.5);
    EXPECT_DOUBLE_EQ(box.MaxX, 14.5);
    EXPECT_DOUBLE_EQ(box.MinY, 26.5);
    EXPECT_DOUBLE_EQ(box.MaxY, 27.5);
    grid->SetHeight(5, 7, 3.0f);
    grid->OnHeightsChanged(false);
    std::unique_ptr<vdContourGroup> pair = BoundaryAtLevel(*grid, -4.0);
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->Count(), 1u);
    // Two unit squares side by side must merge into one outline of area 2. The sign of the area
    // depends on the ring's direction, which is not what is tested, so it is dropped.
    EXPECT_NEAR(std::fabs(pair->GetHead()->Area()), 2.0, 1e-9);
    EXPECT_EQ(BoundaryAtLevel(*grid, 0.0), nullptr);  // nothing stands above
}

TEST(triRoughingLevelsTest, CountsTheFirstLevelAlwaysAndRefusesStrayStepdowns) {
    struct Case {
        double top, bottom, stepdown;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Levels go down from the top by one stepdown each while they stay at or above the bottom. In
    // the first row -20 already lies below -19.999 and yet one level is counted. 20 / 0.002 is
    // exactly the limit and still allowed; 20 / 0.0019 is about 10,526. The row with nan matters
    // because a comparison with it is false, so a plain check for zero or less would let it
    // through.
    const Case cases[] = {
        {0.0, -20.0 + 0.001, 20.0, 1},   // stepdown = thickness: one level, at the bottom
        {0.0, -20.0 + 0.001, 3.0, 6},    // -3 .. -18
        {0.0, -20.0 + 0.001, 2.0, 9},    // -2 .. -18, -20 lies below the bottom
        {0.0, -20.0, 0.002, 10000},
        {0.0, -20.0, 0.0019, -1},        // more than 10,000 levels
        {0.0, -20.0, 0.0, -1},
        {0.0, -20.0, -1.0, -1},
        {0.0, -20.0, nan, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepdown);
        EXPECT_EQ(CountRoughingLevels(c.top, c.bottom, c.stepdown), c.expected);
    }
}

TEST(triRasterLinesTest, LineCountsAndRefusals) {
    // The centre is (50, 5) and half the diagonal 50.25. Lines reaching slightly more than that
    // from the centre cover the box whatever the angle.
    const geBox2 box(gePoint2(0, 0), gePoint2(100, 10));
    std::unique_ptr<vdContourGroup> lines = RasterLines(box, 1.0, 0.0, true, true);
    ASSERT_TRUE(lines);
    // rho = 1.01 * sqrt(50^2 + 5^2) = 50.75: floor(101.50) + 1 lines.
    EXPECT_EQ(lines->Count(), 102);
    // Worked out again in full precision, since the ends are compared to 1e-9. The first line
    // starts at about (-0.75, -45.75), outside the box on purpose, so the passes still need
    // clipping.
    const double rho = 1.01 * std::hypot(50.0, 5.0);
    const vdContour* first = lines->GetHead();
    EXPECT_NEAR(first->StartPoint2D().x, 50 - rho, 1e-9);
    EXPECT_NEAR(first->StartPoint2D().y, 5 - rho, 1e-9);
    EXPECT_NEAR(first->EndPoint2D().x, 50 + rho, 1e-9);
    // Zigzag: the second line runs back.
    auto pos = lines->GetHeadPosition();
    // GetNext returns the current line and moves on: this call drops the first line, and the next
    // one yields the second.
    vdContourGroup::GetNext(pos);
    EXPECT_NEAR(vdContourGroup::GetNext(pos)->StartPoint2D().x, 50 + rho, 1e-9);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Refusal {
        const char* why;
        geBox2 box;
        double stepover, angle;
    };
    // Each row spoils one input and leaves the others usable, so a refusal can be put down to that
    // input alone. The text in why is printed if the row fails.
    const Refusal refusals[] = {
        {"stepover 0 (an endless line count)", box, 0.0, 0.0},
        {"negative stepover", box, -1.0, 0.0},
        {"stepover not a number", box, nan, 0.0},
        {"angle not a number", box, 1.0, nan},
        {"box smaller than the stepover", geBox2(gePoint2(0, 0), gePoint2(5, 5)), 6.0, 0.0},
        {"invalid box", geBox2(), 1.0, 0.0},
        // Just past the limit (1,004,951 lines): without the check this makes
        // them all and fails here rather than running on for ever.
        {"more than a million lines", box, 1.01e-4, 0.0},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(RasterLines(r.box, r.stepover, r.angle, true, true), nullptr) << r.why;
}

TEST_F(triReliefBuildersTest, FinishingTipsFollowTheClosedFormOffsetSurface) {
    const double cell = 0.25, base = -kThickness;
    struct Surface {
        const char* name;
        std::function<double(double, double)> height;   // above the relief's origin
    };
    // The cap belongs to a sphere of radius 40 whose highest point is 12 above the relief's
    // origin, so its centre lies 28 below the origin. Being this flat, it lets a tool of radius 3
    // touch it without reaching steep ground.
    const double slope = 0.3, cap = 40.0, capTop = 12.0;
    const Surface surfaces[] = {
        {"plane", [](double, double) { return 14.0; }},
        {"inclined plane", [&](double x, double) { return 2.0 + slope * x; }},
        {"sphere cap", [&](double x, double y) {
             // In the block's corners the distance from the centre is 42.4, more than the radius
             // of 40; the max on the next line keeps the root real there.
             const double d2 = (x - kCentre) * (x - kCentre) + (y - kCentre) * (y - kCentre);
             return capTop - cap + std::sqrt(std::max(0.0, cap * cap - d2));
         }},
    };
    struct Tool {
        const char* name;
        std::unique_ptr<mcTool> tool;
        double allowance;
    };
    // A stepdown of 30 is more than the whole block, so there is a single depth and the cut points
    // lie on the final surface. The end mill runs without allowance, which keeps its closed form
    // to the shape of the disc alone.
    Tool tools[] = {{"ball", Ball(6.0, 30.0), 0.5}, {"flat", EndMill(6.0, 30.0), 0.0}};
    for (const Surface& s : surfaces) {
        auto relief = MakeRelief(240, 240, cell, 0, 0, base, s.height);
        for (const Tool& t : tools) {
            SCOPED_TRACE(std::string(s.name) + " / " + t.name);
            triMachiningJob job = Job(*t.tool, t.allowance);
            job.stepover = 2.0;
            std::unique_ptr<mcContourGroupToolpath> tp = RasterFinish(*relief, nullptr, job);
            ASSERT_TRUE(tp);
            mctest::ExpectSoundStream(*tp, std::string(s.name) == "inclined plane");
            // The job's tolerance must travel with the finished toolpath under this key, where it
            // can be read back later.
            EXPECT_EQ(tp->GetDouble("_3dToolpathTolerance", 0.0), 0.01);
            const double R = 3.0, A = t.allowance;
            const bool ball = std::string(t.name) == "ball";
            int checked = 0;
            for (const mctest::CutSegment& seg : mctest::CutSegments(*tp)) {
              const double length = std::hypot(seg.to.X - seg.from.X, seg.to.Y - seg.from.Y);
              // Samples about every millimetre and at both ends of the segment, so points between
              // the stream's own vertices are checked too.
              const int steps = std::max(1, static_cast<int>(length));
              for (int i = 0; i <= steps; ++i) {
                const double f = static_cast<double>(i) / steps;
                const double x = seg.from.X + f * (seg.to.X - seg.from.X), y = seg.from.Y + f * (seg.to.Y - seg.from.Y);
                const double z = seg.from.Z + f * (seg.to.Z - seg.from.Z);
                if (x < 8 || x > 52 || y < 8 || y > 52) continue;   // away from the grid's edge
                double expected = 0, slopeHere = 0;
                if (std::string(s.name) == "plane") {
                    // On level ground ball and end mill behave alike: -20 + 14 plus the allowance,
                    // so -5.5 for the ball and -6 for the end mill.
                    expected = base + 14.0 + A;
                } else if (std::string(s.name) == "inclined plane") {
                    const double n = std::sqrt(1 + slope * slope);
                    // The ball's centre stays R + A from the plane along its normal, which is (R +
                    // A) * n measured upwards, and the tip is R below the centre: 3.5 * 1.044 - 3
                    // = 0.65 above the plane. The flat tool rests on its uphill rim at x + R, 0.3
                    // * 3 = 0.9 above the plane under its axis.
                    expected = ball ? base + 2.0 + slope * x + (R + A) * n - R : base + 2.0 + slope * (x + R);
                    slopeHere = slope;
                } else {
                    const double d = std::hypot(x - kCentre, y - kCentre);
                    if (d > 12) continue;   // keep the contact on the cap
                    // Offsetting a sphere gives a larger one about the same centre: 40 + 3 + 0.5 =
                    // 43.5 for the ball. The end mill has no such offset, so its own branch uses
                    // the cap's radius.
                    const double big = cap + (ball ? R + A : 0.0);
                    // Above the centre the ball's tip is at -20 + 12 - 40 + 43.5 - 3 = -7.5, the
                    // cap's top at -8 plus the allowance. The flat tool touches with the point of
                    // its disc nearest the centre, at d - R; up to d = 3 the disc covers the top
                    // and the tip stays at -8.
                    expected = ball ? base + capTop - cap + std::sqrt(big * big - d * d) - R
                                    : base + capTop - cap + std::sqrt(cap * cap - std::max(0.0, d - R) * std::max(0.0, d - R));
                    // The steepest slope under the tool, at its outer rim, sets how far one cell
                    // can shift the height. At d = 12 it is 15 / 37.1 = 0.40, which allows 0.25 *
                    // 0.40 + 0.02 = 0.12.
                    slopeHere = (d + R) / std::sqrt(cap * cap - (d + R) * (d + R));
                }
                // The grid holds heights at cell centres: within one cell's rise, and the
                // projection's own tolerance.
                ASSERT_NEAR(z, expected, cell * slopeHere + 0.02) << x << "," << y;
                ++checked;
              }
            }
            // The margins and the limit on d skip many samples, so this makes sure that enough
            // were really compared.
            EXPECT_GT(checked, 100);
        }
    }
}

TEST_F(triReliefBuildersTest, FinishingDeeperThanOnePointZeroFiveStepdownsIsCutInSeveralDepths) {
    const auto tool = Ball(6.0, 4.0);
    std::vector<int> counts;
    // Tips at depth 4.2 (exactly 1.05 D as a float rounds, just below) and 4.3.
    for (double depth : {4.2, 4.3}) {
        // A level relief whose surface lies exactly depth below the block's top. The ball then
        // runs at one height, so the two runs differ in depth and nothing else.
        auto relief = MakeRelief(80, 80, 0.25, 0, 0, -kThickness, [&](double, double) { return kThickness - depth; });
        triMachiningJob job = Job(*tool, 0.0);
        job.stepover = 2.0;
        std::unique_ptr<mcContourGroupToolpath> tp = RasterFinish(*relief, nullptr, job);
        ASSERT_TRUE(tp);
        counts.push_back(static_cast<int>(mctest::CutSegments(*tp).size()));
    }
    EXPECT_GT(counts[0], 0);
    // With a stepdown of 4 the limit is 1.05 * 4 = 4.2. A depth of 4.3 exceeds it and repeats the
    // same lines at further depths; half as many segments again is a loose bound that one depth
    // alone could not reach.
    EXPECT_GT(counts[1], counts[0] * 3 / 2);
}

TEST(triDepthPassesTest, EachDepthClipsThePassesAboveItAndTheUnclippedComeLast) {
    vdContourGroup passes(true);
    auto pass = std::make_unique<vdContour>(-1, 0.01);
    pass->AppendPoint(0.0, 0.0, 0.0);
    // The pass falls 9 over a length of 10, so it meets -4 at x = 4.44 and -8 at x = 8.89. From
    // there on a clipped copy runs level at its depth.
    pass->LineTo(10.0, 0.0, -9.0);
    passes.AddTail(std::move(pass));
    geBox3 box;
    box.MinX = box.MinY = 0;
    box.MaxX = box.MaxY = 10;
    box.MinZ = -10;
    box.MaxZ = 0;
    std::unique_ptr<vdContourGroup> sets = DepthPasses(passes, 4.0, 9.0, 0.001, box);
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->Count(), 3);   // at -4, at -8, then the pass itself
    // The order matters for cutting: shallow copies first, so the full pass comes last and has
    // little left to remove.
    double expectedFloor[] = {-4.0, -8.0, -9.0};
    int i = 0;
    for (auto pos = sets->GetHeadPosition(); pos; ++i) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        double lo = 0, hi = 0;
        ASSERT_TRUE(c->GetZRange(lo, hi));
        EXPECT_NEAR(lo, expectedFloor[i], 1e-12) << i;
        // Clipping lifts the low part instead of cutting it off, so even the shallowest copy still
        // ends at x = 10.
        EXPECT_NEAR(c->EndPoint3D().x, 10.0, 1e-12);
    }
    // A stepdown at or beyond the depth, or none: the passes alone.
    for (double d : {9.0, 12.0, 0.0, -1.0}) EXPECT_EQ(DepthPasses(passes, d, 9.0, 0.001, box)->Count(), 1) << d;
}

TEST_F(triReliefBuildersTest, GenerateToolpathsRefusesBadSettingsAndLeavesSideZerosToolpathHidden) {
    auto relief = Hemisphere();
    const auto tool = Ball(6.0, 3.0);
    const auto boundary = Square(0, 0, kBlock, kBlock);
    triReliefMachiningManager manager(relief.get(), BlockBox(), 6, boundary.get(), -kThickness, nullptr, nullptr, {},
                                      nullptr);
    // One side's data is made for this job, which is why index 0 is used throughout.
    ASSERT_EQ(manager.Data.size(), 1u);
    RecordingProgress progress;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A missing tool, a negative allowance, an allowance that is not a number and a clearance of 0
    // are refused in turn, with the other arguments kept usable.
    EXPECT_FALSE(manager.GenerateToolpaths(nullptr, 0.5, 0, 5, 0.01, true, 0, 0, &progress));
    EXPECT_FALSE(manager.GenerateToolpaths(tool.get(), -0.1, 0, 5, 0.01, true, 0, 0, &progress));
    EXPECT_FALSE(manager.GenerateToolpaths(tool.get(), nan, 0, 5, 0.01, true, 0, 0, &progress));
    EXPECT_FALSE(manager.GenerateToolpaths(tool.get(), 0.5, 0, 0, 0.01, true, 0, 0, &progress));
    // The refusals come before the first progress text, so no work has been announced for settings
    // that cannot be used.
    EXPECT_TRUE(progress.texts.empty());

    // A home at Z -50 lies below the block, so the run has to raise it to 5, the top at 0 plus the
    // clearance of 5, while X and Y keep their values.
    manager.Home = gePoint3(10, 10, -50);
    ASSERT_TRUE(manager.GenerateToolpaths(tool.get(), 0.5, 0, 5, 0.01, true, 2, 0, &progress));
    ASSERT_FALSE(progress.texts.empty());
    EXPECT_EQ(progress.texts[0], "Calculating 3D toolpath (top side)");
    mcToolpath* tp = manager.GetToolpath(0);
    ASSERT_TRUE(tp);
    // The scene list owns the toolpath and the manager only hands out a pointer to it, so the test
    // must not delete it.
    EXPECT_EQ(tp->GetOwner(), &SceneList());
    EXPECT_FALSE(tp->IsVisible());
    EXPECT_EQ(tp->GetName(), "3D Toolpath");
    // H = top + C (C > A); the home raised to H.
    EXPECT_DOUBLE_EQ(tp->GetPosData().SafeZGap, 5.0);
    EXPECT_FLOAT_EQ(tp->GetPosData().HomeZ, 5.0f);
    EXPECT_FLOAT_EQ(tp->GetPosData().HomeX, 10.0f);

    // 7 is a side number without a label of its own. Only the text is checked here and the result
    // of the call is left open.
    manager.Data[0]->SideData.Side = 7;
    // The texts of the first run must go, or index 0 would still hold the top side's message.
    progress.texts.clear();
    manager.GenerateToolpaths(tool.get(), 0.5, 0, 5, 0.01, true, 0, 0, &progress);
    ASSERT_FALSE(progress.texts.empty());
    EXPECT_EQ(progress.texts[0], "*INVALID SIDE*");
}

TEST_F(triReliefBuildersTest, TheJobsMaterialBlockComesBackAfterCancelSuccessAndAnException) {
    // The job's block differs from the data's: 100 x 80 x 30, centred, Z on the table.
    job_.Block().Setup(true, 100, 80, 30, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_BOTTOM);
    // A copy, not a reference: the job's block is replaced while the builders run, and a reference
    // would follow it and compare the block with itself.
    const mcMaterialBlock before = job_.Block();
    auto relief = Hemisphere();
    const auto tool = Ball(6.0, 3.0);
    const auto boundary = Square(0, 0, kBlock, kBlock);
    triReliefMachiningManager manager(relief.get(), BlockBox(), 6, boundary.get(), -kThickness, nullptr, nullptr, {},
                                      nullptr);
    // At 60 the run is cancelled on the way; 1000 is past the end of the scale, so that run
    // completes. Hence the expected result cancelAt > 100.
    for (int cancelAt : {60, 1000}) {
        SCOPED_TRACE(cancelAt);
        RecordingProgress progress(cancelAt);
        EXPECT_EQ(manager.GenerateToolpaths(tool.get(), 0.5, 0, 5, 0.01, true, 0, 0, &progress), cancelAt > 100);
        // In the data's box MinX and MaxZ are both 0, whereas a centred block of 100 standing on
        // the table has neither there, so a block that was not put back shows up here.
        EXPECT_EQ(job_.Block().Box.MinX, before.Box.MinX);
        EXPECT_EQ(job_.Block().Box.MaxZ, before.Box.MaxZ);
        EXPECT_EQ(job_.Block().ZOrigin, before.ZOrigin);
        EXPECT_EQ(job_.Block().XYOrigin, before.XYOrigin);
    }
    // An exception thrown inside the builders leaves through the same door.
    const ThrowingBall throwing(mctest::Data(true, 6.0));
    // Never cancels, so the exception from the tool's Clone is the only way out of this run. The
    // manager has already been through a cancelled and a completed run and must still restore the
    // block.
    RecordingProgress progress;
    EXPECT_THROW(manager.GenerateToolpaths(&throwing, 0.5, 0, 5, 0.01, true, 0, 0, &progress), std::runtime_error);
    EXPECT_EQ(job_.Block().Box.MinX, before.Box.MinX);
    EXPECT_EQ(job_.Block().ZOrigin, before.ZOrigin);
}

}  // namespace unity_triReliefBuildersTest
