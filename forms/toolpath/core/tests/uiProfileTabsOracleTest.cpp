// Holding tabs through the profile form, judged from the machine file: the
// shipped RS-274 definition read back by LinuxCNC's rs274, every feed placed
// along Shapely's own offset of the vector, and the lowest the cutter comes at
// each place compared with where the tabs were drawn and how high they stand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "uiProfileFormTestSupport.h"
#include "utFormat.h"
#include "tpTestRun.h"

namespace unity_uiProfileTabsOracleTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Polygon;
using namespace uiProfileFormTestSupport;

constexpr double kPi = 3.14159265358979323846;
constexpr double kToolDiameter = 3.175;
constexpr double kCut = 6;
constexpr double kThickness = 2;

// Bulge of an arc sweeping `degrees` anticlockwise.
double Bulge(double degrees) { return std::tan(degrees * kPi / 720.0); }

std::unique_ptr<vdContour> Slot() {  // 30 between the centres of its ends, 10 wide
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{35, 45}, gePoint2{65, 45});
    c->ArcTo(gePoint2{65, 55}, Bulge(180));
    c->LineTo(gePoint2{35, 55});
    c->ArcTo(gePoint2{35, 45}, Bulge(180));
    return c;
}

// Ten points of radius 25 about (50, 50), 12 between them, from the point on +x:
// the points are 30 degrees sharp, so an inside path's corner stands 3.8 offsets
// off a point, farther than a tab is ordinarily looked for.
std::vector<gePoint2> StarPoints() {
    std::vector<gePoint2> p;
    for (int i = 0; i < 20; ++i) {
        const double r = i % 2 ? 12 : 25, a = i * kPi / 10;
        p.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    return p;
}

std::unique_ptr<vdContour> RoundedRectangle() {  // 20..80 x 30..70, corners of radius 6
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{26, 30}, gePoint2{74, 30});
    c->ArcTo(gePoint2{80, 36}, Bulge(90));
    c->LineTo(gePoint2{80, 64});
    c->ArcTo(gePoint2{74, 70}, Bulge(90));
    c->LineTo(gePoint2{26, 70});
    c->ArcTo(gePoint2{20, 64}, Bulge(90));
    c->LineTo(gePoint2{20, 36});
    c->ArcTo(gePoint2{26, 30}, Bulge(90));
    return c;
}

struct Shape {
    const char* name;
    std::function<std::unique_ptr<vdContour>()> make;
    std::string python;  // Shapely's `shape`, the vector's inside
};

std::string StarPython() {
    std::ostringstream s;
    s.precision(17);
    s << "shape = Polygon([";
    for (const gePoint2& p : StarPoints()) s << '(' << p.x << ',' << p.y << "),";
    s << "])";
    return s.str();
}

// Reads blocks apart by form feeds: a line of Python defining `shape`, a line
// "d T W ramp bottom" (d the signed offset of the path, W the tab's width along
// it), a line of the tab points "x y x y ...", then the interpreter's moves.
// For each prints: the largest height error away from the ends of the raised
// stretches, the places the cutter never passed, the raised length measured and
// the raised length expected.
const std::string kJudge = R"(
import io, math, sys
import numpy as np
from shapely.geometry import Polygon, Point, LineString, box
ds = 0.02      # the sampling step along the path
margin = 0.1   # the ends of a raised stretch: its vertical moves stand there
def judge(block):
    lines = block.split('\n')
    exec(lines[0], globals())
    d, T, W, ramp, bottom = [float(v) for v in lines[1].split()]
    tv = [float(v) for v in lines[2].split()]
    tabs = list(zip(tv[0::2], tv[1::2]))
    ring = shape.buffer(d, resolution=64).exterior
    L = ring.length
    M = int(L / ds)
    step = L / M
    # Expected: each tab a stretch of width W (at most 0.9 of the path) centred
    # where the path passes nearest the tab; stretches that meet make one run,
    # raised T flat, or ramped up to T at its middle.
    w = min(W, 0.9 * L)
    s = np.arange(M) * step
    covered = np.zeros(M, bool)
    for t in tabs:
        c = ring.project(Point(t))
        gap = np.abs((s - c + L / 2) % L - L / 2)
        covered |= gap <= w / 2
    h = np.zeros(M)
    edge = np.zeros(M, bool)
    if covered.all():
        h[:] = T
    elif covered.any():
        first = int(np.argmin(covered))  # a sample outside every run
        k = 0
        while k < M:
            i = (first + k) % M
            if not covered[i]:
                k += 1
                continue
            n = 0
            while k + n < M and covered[(first + k + n) % M]:
                n += 1
            idx = (first + k + np.arange(n)) % M
            x = (np.arange(n) + 0.5) / n
            h[idx] = T * np.minimum(2 * x, 2 * (1 - x)) if ramp else T
            for end in (first + k, first + k + n):
                edge[(end + np.arange(-int(margin / step) - 1, int(margin / step) + 2)) % M] = True
            k += n
    # Measured: the lowest the cutter comes at each sample, over every feed.
    low = np.full(M, np.inf)
    pts = []
    for line in lines[3:]:
        for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
            at = line.find(kind)
            if at < 0:
                continue
            v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
            feed = kind != 'STRAIGHT_TRAVERSE('
            if kind == 'ARC_FEED(':
                ex, ey, cx, cy, rot, ez = v[0], v[1], v[2], v[3], int(v[4]), v[5]
                x0, y0, z0 = pts[-1][:3]
                a0 = math.atan2(y0 - cy, x0 - cx)
                sweep = math.atan2(ey - cy, ex - cx) - a0
                if rot > 0 and sweep <= 0: sweep += 2 * math.pi
                if rot < 0 and sweep >= 0: sweep -= 2 * math.pi
                rad = math.hypot(x0 - cx, y0 - cy)
                n = max(2, int(abs(sweep) / math.radians(1)))
                for j in range(1, n + 1):
                    a = a0 + sweep * j / n
                    pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a), z0 + (ez - z0) * j / n, True))
                pts[-1] = (ex, ey, ez, True)
            else:
                pts.append((v[0], v[1], v[2], feed))
    where = [ring.project(Point(p[0], p[1])) for p in pts]
    off = [ring.distance(Point(p[0], p[1])) for p in pts]
    for i in range(1, len(pts)):
        if not pts[i][3] or off[i] > 0.05 or off[i - 1] > 0.05:
            continue
        s0, s1 = where[i - 1], where[i]
        if s1 - s0 > L / 2: s1 -= L
        if s0 - s1 > L / 2: s1 += L
        z0, z1 = pts[i - 1][2], pts[i][2]
        lo, hi = min(s0, s1), max(s0, s1)
        ks = np.arange(math.ceil(lo / step), math.floor(hi / step) + 1)
        if len(ks) == 0 or hi - lo < 1e-9:
            ks = np.array([round(s0 / step)])
            zs = np.array([min(z0, z1)])
        else:
            zs = z0 + (z1 - z0) * (ks * step - s0) / (s1 - s0)
        np.minimum.at(low, ks % M, zs)
    passed = np.isfinite(low)
    err = np.abs(low - (bottom + h))[passed & ~edge]
    print(err.max() if len(err) else 1e9, int((~passed).sum()),
          step * int((passed & (low > bottom + 0.01)).sum()), step * int(covered.sum()))
for block in sys.stdin.read().split('\f'):
    if block.strip():
        judge(block)
)";

struct Judged {
    double error = 1e9, missed = 1e9, raised = 0, expected = -1;
};


class ProfileTabsOracleTest : public ProfileDocumentTest {
protected:
    void SetUp() override {
        ProfileDocumentTest::SetUp();
        vcContourDisplay::Reset();
    }
    std::unique_ptr<uiProfileMachineFormModel> TabbedProfile(int side, double stepdown, double tabLength, bool ramp) {
        auto m = Profile(kCut, side, CLIMB_DIRECTION);
        m->tool = uiDrillFormTestSupport::Cutter(kToolDiameter, stepdown);
        m->RecalculatePasses();
        m->record.UseTabs = true;
        m->record.TabLength = tabLength;
        m->record.TabThickness = kThickness;
        m->record.Use3dTabs = ramp;
        return m;
    }
};

}  // namespace

// Every shape with three tabs drawn on it, profiled inside and outside, in one
// pass and in three, with flat and ramped tabs of two lengths: each tab raises
// the path where it passes nearest the tab, over the tab's length and the
// tool's width, to the tab's top (flat) or up to it at the middle (ramped), and
// nowhere else. An inside profile once looked for its tabs on the wrong side of
// a signed distance and cut a plain ring; a star's point, whose inside corner
// stands farther off than a tab was looked for, lost its tab on either side.
TEST_F(ProfileTabsOracleTest, InsideAndOutsideRaiseEveryTabWhereItIsDrawnToItsHeight) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    TP_REQUIRE_PYTHON_MODULE("numpy");
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    const Shape shapes[] = {
        {"circle 3", [] { return Circle(50, 50, 3); }, "shape = Point(50, 50).buffer(3, 256)"},
        {"circle 6", [] { return Circle(50, 50, 6); }, "shape = Point(50, 50).buffer(6, 256)"},
        {"circle 25", [] { return Circle(50, 50, 25); }, "shape = Point(50, 50).buffer(25, 256)"},
        {"slot", Slot, "shape = LineString([(35, 50), (65, 50)]).buffer(5, 256)"},
        {"star", [] { return Polygon(StarPoints()); }, StarPython()},
        {"rounded rectangle", RoundedRectangle, "shape = box(26, 36, 74, 64).buffer(6, 256)"},
    };
    struct Case {
        std::string what;
        bool ramp;
    };
    struct Kind {
        const char* name;
        int side;
    };
    const Kind kinds[] = {{" inside", PROFILE_INSIDE}, {" outside", PROFILE_OUTSIDE}};
    std::vector<Case> cases;
    std::string blocks;
    for (const Shape& shape : shapes) {
        for (const Kind& kind : kinds) {
            const int side = kind.side;
            for (double stepdown : {kCut, kCut / 3}) {
                for (bool ramp : {false, true}) {
                    for (double tabLength : {4.0, 12.0}) {
                        std::ostringstream what;
                        what << shape.name << kind.name << ", "
                             << (stepdown == kCut ? "one pass" : "three passes") << ", "
                             << (ramp ? "ramped" : "flat") << " tabs " << tabLength;
                        SCOPED_TRACE(what.str());
                        GetToolpathManager().DeleteAllToolpaths();
                        doc->GetSelection()->Clear();
                        appShell.ClearRecords();
                        vcCadContour* vector = Add(shape.make());
                        ASSERT_TRUE(vector->CreateTabsEvenly(0, 3, 3, false));
                        auto model = TabbedProfile(side, stepdown, tabLength, ramp);
                        mcToolpath* tp = model->CreateToolpath(true, true);
                        ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
                        EXPECT_TRUE(appShell.MessageTexts().empty()) << testing::PrintToString(appShell.MessageTexts());
                        std::ostringstream block;
                        block.precision(17);
                        const double d = (side == PROFILE_INSIDE ? -0.5 : 0.5) * kToolDiameter;
                        block << shape.python << '\n'
                              << d << ' ' << kThickness << ' ' << tabLength + kToolDiameter << ' ' << ramp << ' '
                              << -kCut << '\n';
                        for (int i = 0; i < vector->CountTabs(); ++i) {
                            const gePoint2 p = vector->GetTab(i)->Position(vector->GetContour());
                            block << p.x << ' ' << p.y << ' ';
                        }
                        block << '\n'
                              << uiDrillFormTestSupport::InterpretedMoves(*tp, folder.path, "tabs") << '\f';
                        blocks += block.str();
                        cases.push_back({what.str(), ramp});
                    }
                }
            }
        }
    }
    const std::vector<Judged> judged = JudgeBlocks<Judged>(kJudge, blocks, cases.size(), [](std::istream& in, Judged& j) {
        in >> j.error >> j.missed >> j.raised >> j.expected;
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Judged& j = judged[i];
        EXPECT_EQ(j.missed, 0) << "places the cutter never passed";
        // Four printed decimals; a ramp's peak is cut only when no span ends
        // within a hundredth of the run from the middle, so it may stand up to
        // 2 % of the thickness low.
        EXPECT_LT(j.error, cases[i].ramp ? 0.02 * kThickness + 0.005 : 0.002);
        EXPECT_GT(j.expected, 0);
        EXPECT_NEAR(j.raised, j.expected, 0.25);
    }
}

// A tab that no path can take is named by its place; the others are still cut.
// On an open vector cut on the line, a tab too near an end runs past it.
TEST_F(ProfileTabsOracleTest, ATabNoPathCanTakeIsNamedByItsPlace) {
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine({10, 50}, {90, 50});
    vcCadContour* vector = Add(std::move(open));
    ASSERT_NE(vector->AddTabAt({11, 50}), nullptr);  // 7 wide with the tool: past the end
    ASSERT_NE(vector->AddTabAt({50, 50}), nullptr);
    auto model = TabbedProfile(PROFILE_ON, kCut, 4, false);
    mcToolpath* tp = model->CreateToolpath(true, true);
    ASSERT_NE(tp, nullptr);
    const std::string where = "\n" + FormatDimension(11) + ", " + FormatDimension(50) + " " + GetAppUnitsText();
    EXPECT_EQ(appShell.MessageTexts(),
              std::vector<std::string>{rsFormatString(uiProfileMachineFormModel::kUnplacedTabsText, where)});
    // The tab in the middle is raised all the same.
    if (!tp::testing::HasGcodeInterpreter()) return;
    const std::vector<CanonPoint> path = MachinePath(*tp, folder.path);
    double raisedFrom = 1e9, raisedTo = -1e9;
    for (const CanonPoint& p : path)
        if (p.feed && std::fabs(p.z - (kThickness - kCut)) < 1e-3)
            raisedFrom = std::min(raisedFrom, p.x), raisedTo = std::max(raisedTo, p.x);
    EXPECT_NEAR(raisedFrom, 50 - (4 + kToolDiameter) / 2, 0.01);
    EXPECT_NEAR(raisedTo, 50 + (4 + kToolDiameter) / 2, 0.01);
}

// On a closed vector a tab is missed only where no path comes near it: at a
// point too sharp for the cutter to reach into (a star's 11 degree point, whose
// inside path stands 10 tool radii off it). It is named with that reason, not
// with the open vector's.
TEST_F(ProfileTabsOracleTest, ATabAtAPointTooSharpToReachIsNamedWithThatReason) {
    std::vector<gePoint2> star;
    for (int i = 0; i < 20; ++i) {
        const double r = i % 2 ? 6 : 25, a = i * kPi / 10;
        star.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    vcCadContour* vector = Add(Polygon(star));
    ASSERT_NE(vector->AddTabAt({75, 50}), nullptr);
    auto model = TabbedProfile(PROFILE_INSIDE, kCut, 4, false);
    ASSERT_NE(model->CreateToolpath(true, true), nullptr);
    const std::string where = "\n" + FormatDimension(75) + ", " + FormatDimension(50) + " " + GetAppUnitsText();
    const std::string text = rsFormatString(uiProfileMachineFormModel::kUnreachedTabsText, where);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{text});
    EXPECT_EQ(text.find("open vector"), std::string::npos) << text;
    EXPECT_NE(text.find("sharp inside corner"), std::string::npos) << text;
}

}  // namespace unity_uiProfileTabsOracleTest
