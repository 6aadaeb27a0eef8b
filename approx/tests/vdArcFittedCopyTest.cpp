/*
 * Checks CreateArcFittedCopy, which turns a group of contours into a fitted copy made of arcs
 * (kind 0), Béziers (kind 1) or lines (kind 2). Small helpers build source polylines and walk the
 * results. The accuracy tests write source and fit as text, feed it to a Python script that
 * samples the spans and measures them independently, and read the numbers back in the order the
 * cases were written. The other tests compare spans directly: exact end points, kept corners,
 * clones in place of contours that fail, the error message, and equal results at different thread
 * counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apxJointRoute.h"
#include "tpTestSupport.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "vdArcFittedCopy.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_vdArcFittedCopyTest {

namespace {

using Pts = std::vector<gePoint2>;

// A contour of line spans through the points; closed returns to the first.
std::unique_ptr<vdContour> Polyline(const Pts& pts, bool closed, double tol = 0.001) {
    // n points give n - 1 spans, or n when closed: a closed ellipse of 360 points counts 360, the
    // number the clone checks look for. The list must not be empty, as its first point is read at
    // once.
    auto c = std::make_unique<vdContour>(tol);
    c->AppendPoint(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) c->LineTo(pts[i]);
    if (closed) c->LineTo(pts.front());
    return c;
}

std::unique_ptr<vdContourGroup> Group(std::vector<std::unique_ptr<vdContour>> contours) {
    auto g = std::make_unique<vdContourGroup>(true);
    for (auto& c : contours) g->AddTail(std::move(c));
    return g;
}

std::unique_ptr<vdContourGroup> Group(std::unique_ptr<vdContour> contour) {
    std::vector<std::unique_ptr<vdContour>> v;
    // A braced list would have to copy its elements and a unique_ptr cannot be copied, hence the
    // push into a vector.
    v.push_back(std::move(contour));
    return Group(std::move(v));
}

std::vector<const vdContour*> Members(const vdContourGroup& g) {
    // The pointers are borrowed and last as long as the group. They come in list order, which the
    // tests use to pair fitted contour i with source contour i.
    std::vector<const vdContour*> out;
    for (vdContourGroup::Position pos = g.GetHeadPosition(); pos;) out.push_back(vdContourGroup::GetNext(pos));
    return out;
}

std::vector<const vdSpan*> Spans(const vdContour& c) {
    // In order along the contour, so neighbours in the result share a joint; the pointers are
    // borrowed from the contour.
    std::vector<const vdSpan*> out;
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos));
    return out;
}

Pts Ellipse(gePoint2 c, double a, double b, int n, double phase = 0.0) {
    Pts out;
    // Anticlockwise for positive a and b. The first point is not repeated at the end, because
    // Polyline adds the closing span. A phase slides the points along the same ellipse, so two
    // rings need not have their vertices at matching angles.
    for (int i = 0; i < n; ++i) {
        const double u = phase + 2 * std::numbers::pi * i / n;
        out.push_back({c.x + a * std::cos(u), c.y + b * std::sin(u)});
    }
    return out;
}

// A smooth closed anticlockwise curve: a circle with a few random harmonics on its radius.
Pts Wavy(std::mt19937& rng, gePoint2 c, double r, double amplitude, int n, double radialShift = 0.0) {
    // The random draws depend on neither n nor radialShift. Two generators with the same seed
    // therefore give the same waves, and a shift then yields a second ring at a constant radial
    // distance from the first.
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi), amp(0.3, 1.0);
    double a[3], p[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = amplitude * amp(rng) / (k + 1);
        p[k] = phase(rng);
    }
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        double rr = r + radialShift;
        // Harmonics 2 to 4 with shrinking amplitudes add at most amplitude * (1 + 1/2 + 1/3). With
        // an amplitude of 1.2 that is 2.2, so a radius of 10 stays positive and the curve cannot
        // cross itself.
        for (int k = 0; k < 3; ++k) rr += a[k] * std::cos((k + 2) * t + p[k]);
        out.push_back({c.x + rr * std::cos(t), c.y + rr * std::sin(t)});
    }
    return out;
}

// An open smooth curve from left to right.
Pts OpenWave(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    const double p1 = phase(rng), p2 = phase(rng);
    Pts out;
    for (int i = 0; i < n; ++i) {
        // x rises in equal steps from 3.1 to 63.1, so the curve never crosses itself. n must be at
        // least 2, since n - 1 divides.
        const double x = 60.0 * i / (n - 1);
        out.push_back({x + 3.1, 7.7 + 6 * std::sin(x / 9 + p1) + 2 * std::sin(x / 4 + p2)});
    }
    return out;
}

// The fitted spans as text for the oracles: L x0 y0 x1 y1 | A x0 y0 x1 y1 cx cy ccw |
// B x0 y0 c1x c1y c2x c2y x1 y1, one contour per "out" line.
void WriteFitted(std::ostream& os, const vdContour& c) {
    os << "out";
    // The caller sets the stream's precision. The tests use 17 digits, enough for Python to read
    // back exactly the same doubles.
    for (const vdSpan* s : Spans(c)) {
        const gePoint2 a = s->StartPoint2D(), b = s->EndPoint2D();
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(s)) {
            gePoint3 centre;
            arc->RadiusAndCentre(centre);
            // The direction has to go with the arc: its ends and centre alone would fit both the
            // short way round and the long one.
            os << " A " << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << ' ' << centre.x << ' ' << centre.y << ' '
               << (arc->IsAntiClockwise() ? 1 : 0);
        } else if (const auto* bez = dynamic_cast<const vdBezierSpan*>(s)) {
            os << " B " << a.x << ' ' << a.y << ' ' << bez->ControlPoint1().x << ' ' << bez->ControlPoint1().y << ' '
               << bez->ControlPoint2().x << ' ' << bez->ControlPoint2().y << ' ' << b.x << ' ' << b.y;
        } else {
            os << " L " << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y;
        }
    }
    os << '\n';
}

void WriteSource(std::ostream& os, const Pts& pts, bool closed) {
    // The first point is not repeated for a closed source; the flag tells the script to close the
    // ring itself.
    os << "src " << (closed ? 1 : 0);
    for (const gePoint2& p : pts) os << ' ' << p.x << ' ' << p.y;
    os << '\n';
}

// Reads the cases back: samples arcs at chords of 1e-4 t and Béziers at 200 points.
const std::string kOraclePrelude = R"(
import sys, math
import numpy as np

def sample(tokens, t):
    pts = []
    i = 0
    while i < len(tokens):
        k = tokens[i]
        if k == 'L':
            x0, y0, x1, y1 = map(float, tokens[i+1:i+5]); i += 5
            seg = [(x0, y0), (x1, y1)]
        elif k == 'A':
            x0, y0, x1, y1, cx, cy = map(float, tokens[i+1:i+7]); ccw = tokens[i+7] == '1'; i += 8
            r = math.hypot(x0 - cx, y0 - cy)
            a0 = math.atan2(y0 - cy, x0 - cx); a1 = math.atan2(y1 - cy, x1 - cx)
            if ccw:
                while a1 <= a0: a1 += 2 * math.pi
            else:
                while a1 >= a0: a1 -= 2 * math.pi
            step = 2 * math.acos(max(-1.0, 1 - 1e-4 * t / r)) if r > 1e-4 * t else math.pi
            n = max(2, int(math.ceil(abs(a1 - a0) / step)) + 1)
            a = np.linspace(a0, a1, n)
            seg = list(zip(cx + r * np.cos(a), cy + r * np.sin(a)))
            seg[0] = (x0, y0); seg[-1] = (x1, y1)
        else:
            p = np.array(list(map(float, tokens[i+1:i+9]))).reshape(4, 2); i += 9
            u = np.linspace(0, 1, 200)[:, None]
            q = (1-u)**3 * p[0] + 3*(1-u)**2*u * p[1] + 3*(1-u)*u**2 * p[2] + u**3 * p[3]
            seg = [tuple(x) for x in q]
        if pts and pts[-1] == seg[0]:
            seg = seg[1:]
        pts.extend(seg)
    return pts

cases = []
for line in sys.stdin:
    w = line.split()
    if not w: continue
    if w[0] == 'case':
        cases.append({'name': w[1], 't': float(w[2]), 'side': int(w[3]), 'src': [], 'out': []})
    elif w[0] == 'src':
        v = list(map(float, w[2:]))
        cases[-1]['src'].append((w[1] == '1', list(zip(v[0::2], v[1::2]))))
    elif w[0] == 'out':
        cases[-1]['out'].append(sample(w[1:], cases[-1]['t']))
)";

class ArcFittedCopy : public ::testing::Test {
protected:
    // Records the messages shown during a test. It is declared before the object that installs it,
    // so it is built first and outlives the installation.
    utRecordingShell shell_;
    utScopedAppShell installed_{shell_};
};

// ---- a circle of 3600 chords ------------------------------------------------------------------------------

const std::string kCircleOracle = kOraclePrelude + R"(
from scipy.optimize import least_squares
c = cases[0]
p = np.array(c['src'][0][1])
res = least_squares(lambda q: np.hypot(p[:,0] - q[0], p[:,1] - q[1]) - q[2], [1.0, -1.0, 40.0])
print(*res.x)
for s in c['out']:
    s = np.array(s)
    print(np.max(np.abs(np.hypot(s[:,0], s[:,1]) - 50.0)))
)";

// Fits one circle with each of the three kinds and compares the results with the true circle and
// with a least-squares circle that scipy finds from the same points.
TEST_F(ArcFittedCopy, CircleOf3600ChordsBecomesArcsBeziersOrLines) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    const double r = 50.0, t = 0.01;
    const Pts circle = Ellipse({0, 0}, r, r, 3600);
    std::ostringstream in;
    in.precision(17);
    in << "case circle " << t << " 0\n";
    WriteSource(in, circle, true);
    std::vector<std::unique_ptr<vdContourGroup>> fits;
    // The three fits become three "out" lines of a single case, so the script prints their
    // deviations in the order of the kinds: dev[0] for arcs, dev[1] for Béziers, dev[2] for lines.
    for (int kind : {0, 1, 2}) {
        auto g = Group(Polyline(circle, true));
        fits.push_back(CreateArcFittedCopy(*g, kind, t, t, true, false, false, false, 0, 0));
        ASSERT_TRUE(fits.back());
        ASSERT_EQ(fits.back()->Count(), 1);
        WriteFitted(in, *fits.back()->GetHead());
    }
    const auto py = tp::testing::RunPython(kCircleOracle, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    std::istringstream out(py.out);
    // The centre and radius of the least-squares circle, then for each fit the largest distance of
    // a sample from the true radius.
    double fx, fy, fr, dev[3];
    ASSERT_TRUE(out >> fx >> fy >> fr >> dev[0] >> dev[1] >> dev[2]) << py.out;

    // Arcs only, close to the true circle and to the least-squares one.
    const vdContour& arcs = *fits[0]->GetHead();
    EXPECT_TRUE(arcs.IsClosed());
    EXPECT_GE(arcs.Count(), 2);
    EXPECT_LE(arcs.Count(), 6);
    for (const vdSpan* s : Spans(arcs)) {
        const auto* a = dynamic_cast<const vdArcSpan*>(s);
        ASSERT_TRUE(a && s->IsArcType());
        gePoint3 centre;
        const double radius = a->RadiusAndCentre(centre);
        EXPECT_LT(std::hypot(centre.x, centre.y), t);
        EXPECT_LT(std::fabs(radius - r), t);
        EXPECT_LT(std::hypot(centre.x - fx, centre.y - fy), t);
        EXPECT_LT(std::fabs(radius - fr), t);
    }
    // Béziers only, within the band (the chords lie up to r(1 - cos(pi/3600)) inside).
    const double sagitta = r * (1 - std::cos(std::numbers::pi / 3600));
    for (const vdSpan* s : Spans(*fits[1]->GetHead())) EXPECT_TRUE(s->IsBezierType());
    EXPECT_LE(dev[1], t + sagitta);
    // Lines only, as few as a band of width 2t allows, and not many more.
    const int lines = fits[2]->GetHead()->Count();
    for (const vdSpan* s : Spans(*fits[2]->GetHead())) EXPECT_TRUE(s->IsLineType());
    // A line inside a band of width 2t can cover a half angle of acos(1 - 2t/r), about 0.0283, so
    // no fit gets by with fewer than 112 lines. The upper limit takes chords that use just t of
    // the width, about 157 of them, and allows half as many again: 235.
    EXPECT_GE(lines, static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - 2 * t / r))));
    EXPECT_LE(lines, 1.5 * std::numbers::pi / std::acos(1 - t / r));
    EXPECT_LE(dev[0], t + sagitta);
    EXPECT_LE(dev[2], t + sagitta);
}

// ---- random curves against shapely ---------------------------------------------------------------------------

const std::string kBandOracle = kOraclePrelude + R"(
from shapely.geometry import LineString, Polygon, Point
from shapely.prepared import prep
for c in cases:
    closed, src = c['src'][0]
    ring = src + [src[0]] if closed else src
    xs = [p[0] for p in src]; ys = [p[1] for p in src]
    eps = 1e-9 * max(max(xs) - min(xs), max(ys) - min(ys))
    out = c['out'][0] if c['out'] else []
    if len(out) < 2:
        print(c['name'], 'inf', -1); continue
    h = LineString(ring).hausdorff_distance(LineString(out))
    wrong = 0
    if closed and c['side'] != 0:
        poly = Polygon(src)
        if c['side'] > 0:
            inside = prep(poly.buffer(eps))
            wrong = sum(1 for q in out if not inside.contains(Point(q)))
        else:
            core = prep(poly.buffer(-eps))
            wrong = sum(1 for q in out if core.contains(Point(q)))
    print(c['name'], h - eps, wrong)
)";

// Unit direction of travel at the start or the end of a span.
geVector2 Direction(const vdSpan& s, bool atEnd) { return atEnd ? s.EndVector(true) : s.StartVector(true); }

// The largest turn at a joint between two curved spans, in radians.
double WorstCurvedJoint(const vdContour& c) {
    const std::vector<const vdSpan*> spans = Spans(c);
    double worst = 0.0;
    // A closed contour has a joint for each span, as the last meets the first; an open one has one
    // joint fewer. The modulo below does the wrap.
    const std::size_t joints = c.IsClosed() ? spans.size() : spans.size() - 1;
    for (std::size_t i = 0; i < joints; ++i) {
        const vdSpan& a = *spans[i];
        const vdSpan& b = *spans[(i + 1) % spans.size()];
        // A joint with a line may be a real corner, so it says nothing about the smoothness of the
        // curved pieces.
        if (a.IsLineType() || b.IsLineType()) continue;
        const geVector2 u = Direction(a, true), v = Direction(b, false);
        // atan2 of the cross and dot products gives the angle from 0 to pi and stays precise for
        // tiny turns, where an arccosine would lose the digits that a limit of 1e-6 depends on.
        worst = std::max(worst, std::atan2(std::fabs(u.x * v.y - u.y * v.x), u.x * v.x + u.y * v.y));
    }
    return worst;
}

// Three shapes, three ways to split the tolerance and three kinds make 27 fits. They all go to one
// Python process, which reports the largest distance and the number of samples on the wrong side
// for each.
TEST_F(ArcFittedCopy, RandomCurvesStayInTheirBandOnTheBandsSide) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::mt19937 rng(27);
    struct Shape {
        std::string name;
        Pts pts;
        bool closed;
        double t;
    };
    std::vector<Shape> shapes;
    // The braces build the shapes in order from a single generator, so adding or moving a random
    // shape changes the ones after it.
    shapes.push_back({"wavy", Wavy(rng, {20, -5}, 10, 1.2, 300), true, 0.02});
    shapes.push_back({"ellipse", Ellipse({-3, 4}, 100, 50, 500, 0.3), true, 0.05});
    shapes.push_back({"open", OpenWave(rng, 250), false, 0.02});
    struct Pair {
        double outside, inside;
        int side;
    };
    std::ostringstream in;
    in.precision(17);
    int n = 0;
    for (const Shape& s : shapes) {
        for (const double f : {1.0, 0.0, -1.0}) {
            // The first two numbers go to the fit in this order, the third to the script. For
            // closed shapes, side 1 makes it count samples that leave the source polygon and side
            // -1 samples that enter it, both with a margin of 1e-9 of the shape's size. Side 0 and
            // open curves are judged by distance alone.
            const Pair pair = f > 0 ? Pair{s.t, s.t, 0} : f == 0 ? Pair{s.t, 0.0, 1} : Pair{0.0, s.t, -1};
            for (int kind : {0, 1, 2}) {
                SCOPED_TRACE(s.name + " kind " + std::to_string(kind) + " side " + std::to_string(pair.side));
                auto g = Group(Polyline(s.pts, s.closed));
                auto fit = CreateArcFittedCopy(*g, kind, pair.outside, pair.inside, true, false, false, false, 0, 0);
                ASSERT_TRUE(fit);
                ASSERT_EQ(fit->Count(), 1);
                const vdContour& c = *fit->GetHead();
                EXPECT_EQ(c.IsClosed(), s.closed);
                // Kind 2 gives lines, whose joints are corners by nature.
                if (kind != 2) {
                    EXPECT_LT(WorstCurvedJoint(c), 1e-6);
                }
                in << "case " << s.name << ':' << kind << ':' << pair.side << ' ' << s.t << ' ' << pair.side << '\n';
                WriteSource(in, s.pts, s.closed);
                WriteFitted(in, c);
                // The script prints one line per case, so the reading loop below runs exactly this
                // many times.
                ++n;
            }
        }
    }
    const auto py = tp::testing::RunPython(kBandOracle, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    std::istringstream out(py.out);
    for (int i = 0; i < n; ++i) {
        std::string name;
        double excess = 0;
        int wrong = 0;
        // A case with fewer than two samples is printed with "inf" and -1, which fails either here
        // or in the comparisons below.
        ASSERT_TRUE(out >> name >> excess >> wrong) << py.out;
        // The script does not print the tolerance, so it is recovered from the name: "ellipse:0:1"
        // means 0.05, the other two shapes 0.02.
        const double t = name.starts_with("ellipse") ? 0.05 : 0.02;
        EXPECT_LE(excess, t) << name;
        EXPECT_EQ(wrong, 0) << name;
    }
}

// The least arcs any fit can use: for each arc, the least-squares circle over the
// longest run of points that stays within t (no tangent continuity asked).
const std::string kGreedyArcs = R"(
import sys
import numpy as np
from scipy.optimize import least_squares
w = sys.stdin.read().split()
t = float(w[0]); p = np.array(list(map(float, w[1:]))).reshape(-1, 2)
p = np.vstack([p, p[:1]])
def fits(i, j):
    q = p[i:j+1]
    A = np.column_stack([2*q[:,0], 2*q[:,1], np.ones(len(q))])
    b = (q**2).sum(1)
    cx, cy, c = np.linalg.lstsq(A, b, rcond=None)[0]
    r0 = np.sqrt(max(c + cx*cx + cy*cy, 1e-30))
    res = least_squares(lambda z: np.hypot(q[:,0]-z[0], q[:,1]-z[1]) - z[2], [cx, cy, r0], method='lm')
    x = res.x
    return np.max(np.abs(np.hypot(q[:,0]-x[0], q[:,1]-x[1]) - x[2])) <= t
n = len(p) - 1
i = 0; arcs = 0
while i < n:
    lo, hi = i + 1, i + 2
    while hi <= n and fits(i, hi):
        lo, hi = hi, min(n, i + 2 * (hi - i)) if hi < n else n + 1
    hi = min(hi, n + 1)
    while hi - lo > 1:
        m = (lo + hi) // 2
        if fits(i, m): lo = m
        else: hi = m
    arcs += 1; i = lo
print(arcs)
)";

// Measures economy, not accuracy: the number of arcs is held against a greedy count that ignores
// tangent continuity and may therefore come out lower than a smooth fit can.
TEST_F(ArcFittedCopy, EllipseNeedsAtMostTwoAndAHalfTimesTheGreedyArcs) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    const double t = 0.01;
    const Pts e = Ellipse({0, 0}, 100, 50, 1200);
    auto g = Group(Polyline(e, true));
    auto fit = CreateArcFittedCopy(*g, 0, t, t, false, false, false, false, 0, 0);
    ASSERT_TRUE(fit && fit->Count() == 1);
    int arcs = 0;
    for (const vdSpan* s : Spans(*fit->GetHead())) arcs += s->IsArcType() ? 1 : 0;
    std::ostringstream in;
    in.precision(17);
    in << t;
    // This script takes a plain list of numbers, the tolerance first and then the coordinates, not
    // the case format of the other ones. It closes the ring itself.
    for (const gePoint2& p : e) in << ' ' << p.x << ' ' << p.y;
    const auto py = tp::testing::RunPython(kGreedyArcs, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    const int greedy = std::stoi(py.out);
    // Shows that the greedy search did real work before its count serves as a yardstick. With 8
    // greedy arcs, for instance, the fit may use up to 20.
    EXPECT_GT(greedy, 4);
    EXPECT_LE(arcs, 2.5 * greedy) << greedy << " greedy arcs";
}

// ---- pixel staircases ---------------------------------------------------------------------------------------

// The outline of the pixels whose centres lie inside an ellipse of semi-axes a and b
// pixels about the origin (pixel (i, j) spans [i, i+1] x [j, j+1]): its corners only,
// anticlockwise, as a tracer of scanned artwork gives it.
Pts PixelEllipse(double a, double b) {
    // Quadrant I from the x axis to the y axis, then mirrored into the others.
    Pts q;
    // Walks the columns from the right end to the middle, so the points run anticlockwise from the
    // x axis to the y axis. Starting one column beyond a does no harm, as a column with no pixel
    // inside is skipped.
    for (int i = static_cast<int>(a) + 1; i >= 0; --i) {
        const double x = (i + 0.5) / a;
        // Counts the pixels of column i whose centres j + 0.5 lie inside. For a = b = 40 and i =
        // 39, x is 0.9875, the ellipse is 6.3 high there, floor(5.8) + 1 gives 6, and the column
        // adds (40, 6) and (39, 6).
        const int h = x < 1.0 ? static_cast<int>(std::floor(b * std::sqrt(1.0 - x * x) - 0.5)) + 1 : 0;
        if (h <= 0) continue;
        q.push_back({i + 1.0, static_cast<double>(h)});
        q.push_back({static_cast<double>(i), static_cast<double>(h)});
    }
    Pts ring = q;
    // One mirroring reverses the direction of travel, so the second and fourth quadrants are read
    // backwards while the third, mirrored twice, is read forwards. The ring then stays
    // anticlockwise throughout.
    for (auto it = q.rbegin(); it != q.rend(); ++it) ring.push_back({-it->x, it->y});
    for (const gePoint2& p : q) ring.push_back({-p.x, -p.y});
    for (auto it = q.rbegin(); it != q.rend(); ++it) ring.push_back({it->x, -it->y});
    // Corners only: drop repeated and collinear points.
    Pts out;
    const std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k) {
        const gePoint2 p = ring[(k + n - 1) % n], c = ring[k], d = ring[(k + 1) % n];
        // The coordinates are small whole numbers, so the cross product is exact and may be
        // compared with zero. A repeated point gives zero for both of its copies and vanishes
        // entirely. That fits here because points repeat just where two columns of equal height
        // meet or at the y axis, on a flat stretch with no corner.
        if ((c.x - p.x) * (d.y - c.y) - (c.y - p.y) * (d.x - c.x) != 0.0) out.push_back(c);
    }
    return out;
}

// For each case: how far the fit strays from its source beyond t, and the segments
// of GEOS's Douglas-Peucker simplification of the source at t.
const std::string kStaircaseOracle = kOraclePrelude + R"(
from shapely.geometry import LineString
for c in cases:
    closed, src = c['src'][0]
    ring = LineString(src + [src[0]])
    print(c['name'], ring.hausdorff_distance(LineString(c['out'][0])) - c['t'],
          len(ring.simplify(c['t'], preserve_topology=False).coords) - 1)
)";

// A staircase's corners sit up to half a pixel off the outline it was traced from,
// and every corner turns by a right angle; a fit at +-1 pixel has to follow the
// outline, not the steps: with no more elements than the chords through the
// corners that Douglas-Peucker needs (a biarc is two arcs, so kind 0 may have
// twice the spans).
TEST_F(ArcFittedCopy, PixelStaircasesFollowTheOutlineNotTheSteps) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        std::string name;
        Pts pts;
    };
    const std::vector<Case> cases = {{"circle", PixelEllipse(40, 40)}, {"ellipse", PixelEllipse(60, 25)}};
    std::ostringstream in;
    in.precision(17);
    std::vector<std::size_t> spans;
    for (const Case& c : cases)
        for (int kind : {0, 1}) {
            // The source group is a temporary that dies at the end of this statement, so the fit
            // must not lean on its spans afterwards.
            auto fit = CreateArcFittedCopy(*Group(Polyline(c.pts, true)), kind, 1.0, 1.0, false, false, false, false, 0, 0);
            ASSERT_TRUE(fit && fit->Count() == 1);
            // Order matters: kind 0 lands at the even places and kind 1 at the odd ones, in step
            // with the lines the script prints.
            spans.push_back(Spans(*fit->GetHead()).size());
            in << "case " << c.name << ':' << kind << " 1 0\n";
            WriteSource(in, c.pts, true);
            WriteFitted(in, *fit->GetHead());
        }
    const auto py = tp::testing::RunPython(kStaircaseOracle, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    std::istringstream out(py.out);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::string name;
        double excess = 0;
        int chords = 0;
        ASSERT_TRUE(out >> name >> excess >> chords) << py.out;
        // The script has already subtracted the tolerance, so this asks for a distance of at most
        // one pixel, with room for rounding only.
        EXPECT_LE(excess, 1e-9) << name;
        // Even places hold arc fits, which may use two spans per Douglas-Peucker chord; the Bézier
        // fits at the odd places may use one and a half.
        EXPECT_LE(static_cast<double>(spans[i]), (i % 2 == 0 ? 2.0 : 1.5) * chords) << name;
    }
}

// ---- the arc-fitted copy's own behaviour ---------------------------------------------------------------------

TEST_F(ArcFittedCopy, EmptyGroupGivesNullAndZeroTolerancesTakeTheFirstContours) {
    // A group without contours has nothing to fit and gives a null pointer. That differs from a
    // failed run in group mode, which gives a group that exists but is empty.
    vdContourGroup empty(true);
    EXPECT_FALSE(CreateArcFittedCopy(empty, 0, 0.1, 0.1, true, false, false, false, 0, 0));
    const Pts e = Ellipse({5, 5}, 30, 20, 720);
    // Both sources carry 0.02 as their own tolerance. The first call passes 0.0 and -1.0 and must
    // fall back on it, so its result has to match the second call, which passes 0.02 outright.
    auto a = Group(Polyline(e, true, 0.02));
    auto b = Group(Polyline(e, true, 0.02));
    auto implicit = CreateArcFittedCopy(*a, 0, 0.0, -1.0, true, false, false, true, 0, 0);
    auto given = CreateArcFittedCopy(*b, 0, 0.02, 0.02, true, false, false, true, 0, 0);
    ASSERT_TRUE(implicit && given);
    ASSERT_EQ(implicit->Count(), 1);
    ASSERT_EQ(given->Count(), 1);
    const auto x = Spans(*implicit->GetHead()), y = Spans(*given->GetHead());
    ASSERT_EQ(x.size(), y.size());
    EXPECT_LT(x.size(), 40u);  // fitted, not cloned
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Exact comparison: the same tolerances mean the same calculation, so even the last digit
        // has to agree.
        EXPECT_EQ(x[i]->StartPoint2D().x, y[i]->StartPoint2D().x);
        EXPECT_EQ(x[i]->StartPoint2D().y, y[i]->StartPoint2D().y);
    }
    EXPECT_TRUE(shell_.Messages().empty());
}

// Ends must come back unrounded. Of the 4,800 end coordinates tested here, about 16 would be off
// in the last digit if they simply passed through the mapping and back.
TEST_F(ArcFittedCopy, OpenPolylineFittedPerContourKeepsItsEndsBitForBit) {
    // Short open polylines that start and end inside their box. Mapping to the unit
    // square and back rounds about one such coordinate in three hundred, so there
    // are hundreds of them.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> outer(3.0, 9.0), inner(-1.5, 1.5), centre(-2000.0, 2000.0);
    std::vector<std::unique_ptr<vdContour>> v;
    std::vector<Pts> sources;
    for (int i = 0; i < 1200; ++i) {
        const gePoint2 c{centre(rng), centre(rng)};
        // The end points lie within 1.5 of the centre and the four others 3 to 9 away from it, one
        // in each direction. Neither end is thus on the edge of the bounding box, where a mapping
        // could hit it exactly by chance.
        const Pts pts{{c.x + inner(rng), c.y + inner(rng)}, {c.x + outer(rng), c.y}, {c.x, c.y + outer(rng)},
                      {c.x - outer(rng), c.y}, {c.x, c.y - outer(rng)}, {c.x + inner(rng), c.y + inner(rng)}};
        sources.push_back(pts);
        v.push_back(Polyline(pts, false));
    }
    auto g = Group(std::move(v));
    auto fit = CreateArcFittedCopy(*g, 0, 0.05, 0.05, true, false, false, true, 0, 0);
    ASSERT_TRUE(fit);
    const auto out = Members(*fit);
    ASSERT_EQ(out.size(), sources.size());
    // Contours are counted instead of checked one by one, so a regression reports one number and
    // not hundreds of failures.
    int wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const vdContour& c = *out[i];
        const Pts& pts = sources[i];
        // Plain != on purpose: a tolerance would hide the very rounding this test is after.
        wrong += (c.StartPoint2D().x != pts.front().x || c.StartPoint2D().y != pts.front().y ||
                  c.EndPoint2D().x != pts.back().x || c.EndPoint2D().y != pts.back().y)
                     ? 1
                     : 0;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ArcFittedCopy, StarFittedPiecewiseKeepsItsLinesAndCorners) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(0.9, 1.0);
    Pts corners;
    for (int i = 0; i < 14; ++i) {
        // Odd corners lie near radius 4 and even ones near 9, giving seven spikes and 14 corners.
        const double a = std::numbers::pi * i / 7, r = (i % 2 ? 4.0 : 9.0) * jitter(rng);
        corners.push_back({3 + r * std::cos(a), -2 + r * std::sin(a)});
    }
    // Plain edges stay as they are; edges cut into collinear pieces are fitted and
    // come back straight between the same corners.
    Pts split;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const gePoint2 a = corners[i], b = corners[(i + 1) % corners.size()];
        // With k = 0 the added term is zero, so each corner enters the split star unchanged and
        // can later be compared exactly.
        for (int k = 0; k < 5; ++k) split.push_back({a.x + (b.x - a.x) * k / 5, a.y + (b.y - a.y) * k / 5});
    }
    for (const Pts* src : {&corners, &split}) {
        auto g = Group(Polyline(*src, true));
        auto fit = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, false, false, true, 30.0, 0.0);
        ASSERT_TRUE(fit && fit->Count() == 1);
        const vdContour& c = *fit->GetHead();
        EXPECT_TRUE(c.IsClosed());
        const auto spans = Spans(c);
        // 14 spans from either source: the plain star keeps its 14 edges, and the split one has
        // its 70 pieces joined back into 14.
        ASSERT_EQ(spans.size(), corners.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_TRUE(spans[i]->IsLineType());
            // The corners are exact (the start may be any corner).
            bool found = false;
            for (const gePoint2& q : corners)
                found = found || (q.x == spans[i]->StartPoint2D().x && q.y == spans[i]->StartPoint2D().y);
            EXPECT_TRUE(found) << i;
        }
    }
    EXPECT_TRUE(shell_.Messages().empty());
}

// Closes both sampled rings by repeating their first point and prints 1 if they touch or cross. A
// case must therefore hold exactly two "out" lines.
const std::string kCrossingOracle = kOraclePrelude + R"(
from shapely.geometry import LineString
for c in cases:
    a, b = c['out']
    print(1 if LineString(a + a[:1]).intersects(LineString(b + b[:1])) else 0)
)";

// Fits nearly parallel rings together in group mode, where the overlap of their bands has to be
// settled between them, and asks that no pair of fitted rings meets.
TEST_F(ArcFittedCopy, GroupModeKeepsRingsCloserThanTwoTolerancesApart) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double t = 0.05;
    std::ostringstream in;
    in.precision(17);
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // Equal seeds on purpose: both rings must draw the same harmonics to run parallel.
        std::mt19937 a(seed), b(seed);
        // The same waves, one ring 1.5 t further out: fitted alone, the lines of the
        // inner one reach t outwards and those of the outer one t inwards.
        const Pts inner = Wavy(a, {0, 0}, 10, 0.8, 600), outer = Wavy(b, {0, 0}, 10, 0.8, 601, 1.5 * t);
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(Polyline(inner, true));
        v.push_back(Polyline(outer, true));
        auto g = Group(std::move(v));
        // The same source group serves both kinds, which relies on a fit leaving its source as it
        // was.
        for (int kind : {1, 2}) {
            auto fit = CreateArcFittedCopy(*g, kind, t, t, true, false, false, false, 0, 0);
            ASSERT_TRUE(fit);
            ASSERT_EQ(fit->Count(), 2);
            in << "case rings" << seed << ':' << kind << ' ' << t << " 0\n";
            for (const vdContour* c : Members(*fit)) WriteFitted(in, *c);
        }
    }
    const auto py = tp::testing::RunPython(kCrossingOracle, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    // Six seeds with two kinds make twelve cases, each of which must print 0.
    EXPECT_EQ(py.out, "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
}

// For each case, prints whether every fourth sample lies within the tolerance of the nearer source
// ring, and whether the two fitted rings meet. The extra one per cent leaves room for sampling
// arcs and Béziers as chords.
const std::string kJointOracle = kOraclePrelude + R"(
from shapely.geometry import LineString, LinearRing, Point
for c in cases:
    src = [LinearRing(p) for _, p in c['src']]
    far = max(min(r.distance(Point(q)) for r in src) for o in c['out'] for q in o[::4])
    a, b = c['out']
    cross = LineString(a + a[:1]).intersects(LineString(b + b[:1]))
    print(c['name'], 1 if far <= 1.01 * c['t'] else 0, 1 if cross else 0)
)";

// Joint mode on two closed contours, in group mode and per contour: each fitted
// contour keeps within its band and the two never cross, though their bands overlap.
class JointFitArcCopy : public ArcFittedCopy {};

// Runs two pairs of shapes through all three kinds, in group mode and per contour, and builds the
// expected text line by line along with the script's input.
TEST_F(JointFitArcCopy, NeighbouringContoursKeepTheirBandsAndNeverCross) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double t = 0.05;
    std::ostringstream in, want;
    in.precision(17);
    // The rings are 1.5 t = 0.075 apart all the way round; the ellipses come within 1.2 t = 0.06
    // of each other at a single place. Both gaps are below 2t = 0.1, so the bands overlap.
    const std::vector<std::pair<std::string, std::pair<Pts, Pts>>> shapes = {
        {"rings", {Ellipse({0, 0}, 10, 10, 150), Ellipse({0, 0}, 10 + 1.5 * t, 10 + 1.5 * t, 151, 0.1)}},
        {"ellipses", {Ellipse({0, 0}, 6, 3, 120), Ellipse({12 + 1.2 * t, 0}, 6, 4, 131, 0.3)}},
    };
    for (const auto& [name, pair] : shapes) {
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(Polyline(pair.first, true));
        v.push_back(Polyline(pair.second, true));
        auto g = Group(std::move(v));
        for (int kind : {0, 1, 2})
            for (bool perContour : {false, true}) {
                auto fit = CreateArcFittedCopy(*g, kind, t, t, true, true, false, perContour, 0, 0);
                ASSERT_TRUE(fit);
                ASSERT_EQ(fit->Count(), 2);
                const std::string id = name + ':' + std::to_string(kind) + (perContour ? ":each" : ":group");
                in << "case " << id << ' ' << t << " 0\n";
                WriteSource(in, pair.first, true);
                WriteSource(in, pair.second, true);
                for (const vdContour* c : Members(*fit)) {
                    // The sources have 120 to 151 spans, so a clone would fail here. Without this
                    // check a clone would pass the script, as it lies exactly on its source.
                    EXPECT_LT(c->Count(), 100) << id;  // fitted, not a copy of the chords
                    WriteFitted(in, *c);
                }
                // The expected line is used as a prefix. In group mode it ends in "1 0", within
                // the band and not crossing; per contour it stops after the 1, which leaves the
                // crossing digit open.
                want << id << " 1 " << (perContour ? "" : "0") << '\n';
            }
    }
    const auto py = tp::testing::RunPython(kJointOracle, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    // Per contour the bands are not shared, so only the band is checked there.
    std::istringstream got(py.out), expected(want.str());
    std::string gl, wl;
    while (std::getline(expected, wl)) {
        ASSERT_TRUE(std::getline(got, gl)) << py.out;
        // Cuts the script's line to the length of the expected one, so a digit left out above is
        // not compared.
        EXPECT_EQ(gl.substr(0, wl.size()), wl);
    }
}

// A builder that throws on chosen runs (counted from 1) once it has received a piece.
class ThrowingBuilder : public vdArcFittedContourGroupBuilder {
public:
    ThrowingBuilder(double tol, bool badAlloc) : vdArcFittedContourGroupBuilder(tol), badAlloc_(badAlloc) {}
    // Throw() comes first and never returns normally, so the base class receives the start of the
    // curve but not a piece. The run breaks off half way, with a contour already begun.
    void AddLine(double x0, double y0, double x1, double y1) override { Throw(); vdArcFittedContourGroupBuilder::AddLine(x0, y0, x1, y1); }
    void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) override {
        Throw();
        vdArcFittedContourGroupBuilder::AddArc(x0, y0, x1, y1, cx, cy, ccw);
    }

private:
    void Throw() {
        if (badAlloc_) throw std::bad_alloc();
        throw std::runtime_error("handler failed");
    }
    bool badAlloc_;
};

struct ThrowOn {
    // Numbers of the runs that shall fail, counted from 1.
    std::vector<int> runs;
    int run = 0;
    vdArcFitBuilderFactory Factory() {
        // The lambda keeps a pointer to this object, which must outlive every use of the factory.
        // The counter is a plain int, so the runs have to follow one another on a single thread.
        return [this](double tol) -> std::unique_ptr<vdArcFittedContourGroupBuilder> {
            // Even runs throw std::bad_alloc and odd ones std::runtime_error, so a list such as
            // {2, 3, 5} covers both kinds of exception.
            ++run;
            for (int r : runs)
                if (r == run) return std::make_unique<ThrowingBuilder>(tol, run % 2 == 0);
            return std::make_unique<vdArcFittedContourGroupBuilder>(tol);
        };
    }
};

// Sets the per-contour thread count for a scope.
struct ThreadCount {
    explicit ThreadCount(int n) { apx::SetJointThreadCount(n); }
    // 0 returns to the default count, so guards of this type cannot be nested.
    ~ThreadCount() { apx::SetJointThreadCount(0); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;
};

// Per contour, an exception may cost just the contour it struck: that one comes back as a clone,
// the others are fitted, and the user sees one message however many failed. In group mode the
// whole result is lost instead.
TEST_F(ArcFittedCopy, ExceptionsInRunsGiveClonesPerContourAndOneMessage) {
    ThreadCount serial(1);  // runs are counted in the order they start
    std::vector<std::unique_ptr<vdContour>> v;
    std::vector<Pts> sources;
    for (int i = 0; i < 5; ++i) {
        // Centres 30 apart with a half width of 10 keep the ellipses clear of each other, so no
        // contour affects its neighbours.
        sources.push_back(Ellipse({30.0 * i, 0}, 10, 6, 360));
        v.push_back(Polyline(sources.back(), true));
    }
    auto g = Group(std::move(v));
    ThrowOn throwing{{2, 3, 5}};
    auto fit = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, false, true, true, 0, 0, throwing.Factory());
    ASSERT_TRUE(fit);
    const auto out = Members(*fit);
    ASSERT_EQ(out.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Runs 2, 3 and 5 belong to the contours at index 1, 2 and 4, since with one thread run k
        // fits contour k - 1.
        const bool threw = i == 1 || i == 2 || i == 4;
        SCOPED_TRACE(i);
        if (threw) {
            EXPECT_EQ(out[i]->Count(), 360);
        } else {
            EXPECT_LT(out[i]->Count(), 30);
        }
    }
    const auto messages = shell_.Messages();
    // Three contours failed, with two kinds of exception, and still there is one message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Internal Error - 0x39DF");
    EXPECT_EQ(messages[0].type, static_cast<unsigned>(utMB_OK));

    // Group mode: the message, and the empty group a failed run gives.
    shell_.ClearRecords();
    // A group is fitted in a single run, so it is run 1 that has to throw.
    ThrowOn once{{1}};
    auto group = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, false, true, false, 0, 0, once.Factory());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(shell_.Messages().size(), 1u);
    ThrowOn alloc{{2}};
    alloc.run = 0;
    auto none = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, false, true, false, 0, 0,
                                    [&](double tol) -> std::unique_ptr<vdArcFittedContourGroupBuilder> {
                                        return std::make_unique<ThrowingBuilder>(tol, true);
                                    });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
    // The records were not cleared between the two group fits, so this is one message from each.
    EXPECT_EQ(shell_.Messages().size(), 2u);
}

// Input that cannot be fitted is an expected case, not an internal error: clones per contour or an
// empty group, and no message in either mode.
TEST_F(ArcFittedCopy, BadCoordinatesGiveClonesOrAnEmptyGroupWithoutMessages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(Polyline(Ellipse({0, 0}, 10, 6, 360), true));
    auto bad = std::make_unique<vdContour>(0.001);
    bad->AppendPoint(0.0, 0.0);
    bad->LineTo(gePoint2{1.0, 1.0});
    bad->LineTo(gePoint2{nan, 2.0});
    bad->LineTo(gePoint2{3.0, 0.0});
    v.push_back(std::move(bad));
    // The ends are finite, but the width between them, 2e308, is beyond the range of a double and
    // becomes infinite.
    v.push_back(Polyline({{-1e308, 0}, {0, 1}, {1e308, 0}}, false));
    // All points coincide, so the box has no size by which the shape could be scaled.
    v.push_back(Polyline({{5, 5}, {5, 5}, {5, 5}}, false));
    auto g = Group(std::move(v));
    const int sourceCount = g->Count();
    auto per = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, false, true, true, 0, 0);
    ASSERT_TRUE(per);
    const auto src = Members(*g), out = Members(*per);
    // Makes sure that the source contour really holds the NaN; had it been dropped on the way in,
    // the test would prove nothing.
    ASSERT_TRUE(std::isnan(Spans(*src[1])[1]->EndPoint2D().x));
    ASSERT_EQ(out.size(), src.size());
    EXPECT_LT(out[0]->Count(), 30);
    // The unfit contours come back with their source's number of spans, while contour 0, which is
    // sound, is still fitted.
    for (int i = 1; i < sourceCount; ++i) EXPECT_EQ(out[i]->Count(), src[i]->Count()) << i;
    auto group = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, false, true, false, 0, 0);
    ASSERT_TRUE(group);
    // One group, one run: here the bad contours take the sound ellipse down with them.
    EXPECT_EQ(group->Count(), 0);
    EXPECT_TRUE(shell_.Messages().empty());
}

// ---- threads -----------------------------------------------------------------------------------------------

// Every point of the contour's polygon (arcs and Béziers as chords), in order.
std::vector<gePoint3> PolygonPoints(const vdContour& c) {
    // The callback captures nothing, so the result vector travels to it through the untyped
    // context pointer.
    std::vector<gePoint3> out;
    c.ForEachPolygonPoint(
        [](const gePoint3& p, int, const vdSpan&, int, void* context) {
            static_cast<std::vector<gePoint3>*>(context)->push_back(p);
            return true;
        },
        &out, false, 0.001);
    return out;
}

// Per contour the contours share out over threads: at 4 threads the copies are
// the same, point for point, as at 1, joint and plain, whole and piecewise.
TEST_F(ArcFittedCopy, PerContourCopiesDoNotDependOnTheThreadCount) {
    std::mt19937 rng(5);
    Pts star;
    for (int i = 0; i < 10; ++i) {
        const double a = std::numbers::pi * i / 5, r = i % 2 ? 3.0 : 7.0;
        star.push_back({-20 + r * std::cos(a), r * std::sin(a)});
    }
    // The lambda shares the generator by reference, so its second call goes on drawing and gives
    // other waves. The closed and the mixed group thus have different contours of the same sizes.
    const auto rings = [&] {
        std::vector<std::unique_ptr<vdContour>> v;
        for (int i = 0; i < 7; ++i) v.push_back(Polyline(Wavy(rng, {25.0 * i, 0}, 8, 1.5, 120 + 20 * i), true));
        v.push_back(Polyline(Ellipse({75, 0}, 11, 11, 180), true));  // round a neighbour, so the bands meet
        v.push_back(Polyline(star, true));
        return v;
    };
    // Nine contours: seven waves, a circle and a star. The mixed group adds the open curve as a
    // tenth, so the leading count in the id tells the groups apart.
    auto closed = Group(rings());
    std::vector<std::unique_ptr<vdContour>> v = rings();
    v.push_back(Polyline(OpenWave(rng, 200), false));
    auto mixed = Group(std::move(v));
    // The open contour makes the mixed group plain whatever is asked.
    struct Case {
        // Borrowed; the two unique_ptrs above own the groups for the whole test.
        vdContourGroup* g;
        int kind;
        bool joint;
        double corner;
    };
    for (const Case& c : {Case{closed.get(), 0, true, 0.0}, Case{closed.get(), 2, true, 30.0},
                          Case{mixed.get(), 1, false, 0.0}, Case{mixed.get(), 0, false, 30.0}}) {
        vdContourGroup* g = c.g;
        const std::string id = std::to_string(g->Count()) + ':' + std::to_string(c.kind) +
                               (c.joint ? ":joint:" : ":plain:") + std::to_string(c.corner);
        std::unique_ptr<vdContourGroup> fits[2];
        for (int k : {0, 1}) {
            // The guard lives for one pass of the loop, so the second fit starts from the default
            // count and sets its own.
            ThreadCount threads(k == 0 ? 1 : 4);
            fits[k] = CreateArcFittedCopy(*g, c.kind, 0.02, 0.02, true, c.joint, true, true, c.corner, 0);
            ASSERT_TRUE(fits[k]) << id;
        }
        const auto one = Members(*fits[0]), four = Members(*fits[1]);
        ASSERT_EQ(one.size(), static_cast<std::size_t>(g->Count())) << id;
        ASSERT_EQ(four.size(), one.size()) << id;
        for (std::size_t i = 0; i < one.size(); ++i) {
            const int sourceSpans = Members(*g)[i]->Count();
            // The star has just ten spans, which may all remain, so the check is limited to the
            // long sources: the smallest wave, with 120 spans, has to come down to fewer than 60.
            if (sourceSpans > 100) {
                EXPECT_LT(one[i]->Count(), sourceSpans / 2) << id << " #" << i;  // fitted, not cloned
            }
            ASSERT_EQ(four[i]->Count(), one[i]->Count()) << id << " #" << i;
            // Equal span counts could still hide different shapes, so the outlines are compared
            // too, coordinate by coordinate and without a tolerance.
            const auto a = PolygonPoints(*one[i]), b = PolygonPoints(*four[i]);
            ASSERT_EQ(a.size(), b.size()) << id << " #" << i;
            for (std::size_t j = 0; j < a.size(); ++j)
                ASSERT_TRUE(a[j].x == b[j].x && a[j].y == b[j].y) << id << " #" << i << " point " << j;
        }
    }
    EXPECT_TRUE(shell_.Messages().empty());
}

// A builder that throws (std::bad_alloc or not) for the curves that start within
// 12 of the given x positions, whichever thread runs them.
class ThrowAtStart : public vdArcFittedContourGroupBuilder {
public:
    ThrowAtStart(double tol, std::vector<double> xs) : vdArcFittedContourGroupBuilder(tol), xs_(std::move(xs)) {}
    void BeginCurve(int pieceCount, double x, double y) override {
        // Chooses its victims by position and not by run number, because several threads start the
        // runs in no fixed order. Each builder has its own copy of the list, so nothing is shared
        // between threads.
        for (std::size_t k = 0; k < xs_.size(); ++k)
            if (std::fabs(x - xs_[k]) < 12.0) {
                // The parity is that of the place in the list, not of the contour: the centres 30
                // and 120 throw std::runtime_error, 60 and 210 std::bad_alloc.
                if (k % 2) throw std::bad_alloc();
                throw std::runtime_error("handler failed");
            }
        vdArcFittedContourGroupBuilder::BeginCurve(pieceCount, x, y);
    }

private:
    std::vector<double> xs_;
};

// The threaded counterpart of the serial exception test: four of nine contours fail on whichever
// workers pick them up, in plain and in joint mode.
TEST_F(ArcFittedCopy, FailingContoursOnWorkerThreadsGiveClonesAndOneMessage) {
    ThreadCount threads(4);
    std::vector<std::unique_ptr<vdContour>> v;
    // A start point lies within 10 of its own centre and at least 20 from the next one, so the
    // builder's window of 12 matches one contour and no neighbour.
    for (int i = 0; i < 9; ++i) v.push_back(Polyline(Ellipse({30.0 * i, 0}, 10, 6, 360), true));
    auto g = Group(std::move(v));
    const std::vector<int> failing = {1, 2, 4, 7};
    std::vector<double> centres;
    for (int i : failing) centres.push_back(30.0 * i);
    for (bool joint : {false, true}) {
        // Without this the second pass would also count the message of the first.
        shell_.ClearRecords();
        auto fit = CreateArcFittedCopy(*g, 0, 0.01, 0.01, true, joint, true, true, 0, 0,
                                       [&](double tol) -> std::unique_ptr<vdArcFittedContourGroupBuilder> {
                                           return std::make_unique<ThrowAtStart>(tol, centres);
                                       });
        ASSERT_TRUE(fit);
        const auto src = Members(*g), out = Members(*fit);
        ASSERT_EQ(out.size(), 9u);
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            if (std::find(failing.begin(), failing.end(), i) != failing.end()) {
                ASSERT_EQ(out[i]->Count(), 360);
                // The span count alone would not show a mix-up, as all nine sources have 360
                // spans. The start point proves that the clone stands at its own source's place in
                // the order.
                EXPECT_EQ(out[i]->StartPoint2D().x, src[i]->StartPoint2D().x);
            } else {
                EXPECT_LT(out[i]->Count(), 30);
            }
        }
        const auto messages = shell_.Messages();
        // Failures on several threads still have to be gathered into a single message.
        ASSERT_EQ(messages.size(), 1u) << joint;
        EXPECT_EQ(messages[0].text, "Internal Error - 0x39DF");
    }
}

}  // namespace

}  // namespace unity_vdArcFittedCopyTest
