// Splines read as exact spans: a polynomial B-spline of degree 3 or less
// becomes one Bézier span (a line for degree 1) for each knot interval,
// charged by its spans, and keeps to the true curve as ezdxf evaluates it;
// rational splines and those of higher degree are flattened as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "odaDrawingImport.h"
#include "odaDxfTestDrawings.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace unity_odaDxfSplineTest {

namespace {

struct Spline {
    int degree = 3;
    int flags = 8;
    std::vector<double> knots;
    std::vector<std::array<double, 3>> controls;
    std::vector<double> weights;   // empty: none written

    std::string Dxf() const {
        std::ostringstream out;
        out.precision(17);
        out << "0 SPLINE 8 0 70 " << flags << " 71 " << degree << " 72 " << knots.size() << " 73 " << controls.size()
            << " 74 0 ";
        for (double k : knots) out << "40 " << k << " ";
        for (std::size_t i = 0; i < controls.size(); ++i) {
            out << "10 " << controls[i][0] << " 20 " << controls[i][1] << " 30 " << controls[i][2] << " ";
            if (!weights.empty()) out << "41 " << weights[i] << " ";
        }
        return out.str();
    }
    // "degree;k k k;x y z,x y z;w w" for the oracle.
    std::string Oracle() const {
        std::ostringstream out;
        out.precision(17);
        out << degree << ";";
        for (double k : knots) out << k << " ";
        out << ";";
        for (const auto& c : controls) out << c[0] << " " << c[1] << " " << c[2] << ",";
        out << ";";
        for (double w : weights) out << w << " ";
        return out.str();
    }
};

std::vector<double> Clamped(int degree, std::vector<double> inner) {
    std::vector<double> knots(static_cast<std::size_t>(degree), inner.front());
    knots.insert(knots.end(), inner.begin(), inner.end());
    knots.insert(knots.end(), static_cast<std::size_t>(degree), inner.back());
    return knots;
}
std::vector<double> Uniform(std::size_t count) {
    std::vector<double> knots;
    for (std::size_t i = 0; i < count; ++i) knots.push_back(static_cast<double>(i));
    return knots;
}
// A wavy row of control points 10 apart, within a 100 mm box.
std::vector<std::array<double, 3>> Wave(int n) {
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < n; ++i) points.push_back({10.0 * i, (i % 2 ? 30.0 : -20.0) + 3.0 * i, 0.0});
    return points;
}

std::string Drawing(const std::string& entities) {
    return odaDxfTest::OneALine("0 SECTION 2 ENTITIES " + entities + "0 ENDSEC 0 EOF");
}

struct Spans {
    long long lines = 0, beziers = 0, other = 0, contours = 0;
    bool closed = false;
    const vcCadContour* first = nullptr;
};

Spans SpansOf(const vcCadLayerManager& layers) {
    Spans spans;
    for (int i = 0; i < layers.GetCount(); ++i) {
        const vcCadLayer* layer = layers.GetLayerAt(i);
        for (auto p = layer->GetObjects().GetHeadPosition(); p;) {
            auto* object = dynamic_cast<vcCadContour*>(layer->GetObjects().GetNext(p));
            if (!object) continue;
            if (++spans.contours == 1) spans.first = object;
            const vdContour* contour = object->GetContour();
            spans.closed = contour->IsClosed();
            for (auto s = contour->GetHeadPosition(); s;) {
                const vdSpan* span = contour->GetNext(s);
                if (span->IsBezierType()) ++spans.beziers;
                else if (span->IsLineType()) ++spans.lines;
                else ++spans.other;
            }
        }
    }
    return spans;
}

// For each line "spline\tour points" the true curve, as ezdxf evaluates it at
// 4,001 parameters of the domain [knot p, knot n]: the Hausdorff distance of
// our points from that polyline, then 401 of its points.
const char* const kTrueCurve = R"PY(
import sys
from ezdxf.math import BSpline
from shapely.geometry import LineString
for line in sys.stdin.read().splitlines():
    spline, ours = line.split("\t")
    degree, knots, controls, weights = spline.split(";")
    degree = int(degree)
    knots = [float(k) for k in knots.split()]
    controls = [tuple(map(float, c.split())) for c in controls.split(",") if c]
    weights = [float(w) for w in weights.split()] or None
    curve = BSpline(controls, order=degree + 1, knots=knots, weights=weights)
    true = [(v.x, v.y) for v in curve.points(curve.params(4000))]
    mine = [tuple(map(float, q.split())) for q in ours.split(";") if q]
    print("%.9f" % LineString(true).hausdorff_distance(LineString(mine)),
          " ".join("%.17g %.17g" % q for q in true[::10]))
)PY";

struct FromTheTrueCurve {
    double hausdorff = -1.0;   // between the polylines: within what their chords stray
    double farthest = -1.0;    // of the true curve's points from our contour, exactly
};

// Per contour read from its spline, how far it lies from the true curve.
std::vector<FromTheTrueCurve> Distances(const std::vector<std::pair<Spline, const vcCadContour*>>& read) {
    std::string input;
    for (const auto& [spline, contour] : read) {
        std::vector<gePoint2> points;
        contour->GetDisplayPoints(points, 1e-6);
        std::ostringstream out;
        out.precision(17);
        for (const gePoint2& q : points) out << q.x << " " << q.y << ";";
        input += spline.Oracle() + "\t" + out.str() + "\n";
    }
    const tp::testing::ProcessResult r = tp::testing::RunPython(kTrueCurve, input);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<FromTheTrueCurve> distances;
    std::istringstream lines(r.out);
    std::string line;
    for (std::size_t i = 0; i < read.size() && std::getline(lines, line); ++i) {
        std::istringstream fields(line);
        FromTheTrueCurve d;
        fields >> d.hausdorff;
        gePoint2 q;
        const vdContour& contour = *read[i].second->GetContour();
        while (fields >> q.x >> q.y) {
            const gePoint2 c = contour.FindClosestPoint(q, nullptr, nullptr, 1e-9);
            d.farthest = std::max(d.farthest, std::hypot(c.x - q.x, c.y - q.y));
        }
        distances.push_back(d);
    }
    return distances;
}

// The work the header names for an exact piece of degree p.
long long PieceWork(int p) { return static_cast<long long>(p) * (p + 1) * (p + 1) / 2 + 32; }

struct SplineCase {
    const char* name;
    Spline spline;
    long long pieces;     // exact pieces; 0: flattened as before
    long long flattened;  // of the pieces, those flattened for a handle on its end
};

std::vector<SplineCase> SplineCases() {
    std::vector<std::array<double, 3>> doubled = Wave(6);
    doubled[1] = doubled[0];   // a handle on its end: that span is flattened
    std::vector<std::array<double, 3>> ring;   // a closed periodic cubic: the first 3 again at the end
    for (int i = 0; i < 6; ++i)
        ring.push_back({50.0 * std::cos(i * std::numbers::pi / 3.0), 40.0 * std::sin(i * std::numbers::pi / 3.0), 0.0});
    for (int i = 0; i < 3; ++i) ring.push_back(ring[static_cast<std::size_t>(i)]);
    return {
        {"degree 1, clamped", {1, 8, Clamped(1, {0, 1, 2, 3, 4}), Wave(5), {}}, 4, 0},
        {"degree 2, clamped", {2, 8, Clamped(2, {0, 1, 2, 3, 4}), Wave(6), {}}, 4, 0},
        {"degree 3, clamped", {3, 8, Clamped(3, {0, 1, 2, 3}), Wave(6), {}}, 3, 0},
        {"degree 3, clamped, uneven knots", {3, 8, Clamped(3, {0, 0.3, 1.7, 2}), Wave(6), {}}, 3, 0},
        {"degree 2, unclamped", {2, 8, Uniform(8), Wave(5), {}}, 3, 0},
        {"degree 3, unclamped", {3, 8, Uniform(11), Wave(7), {}}, 4, 0},
        {"degree 3, a double interior knot", {3, 8, Clamped(3, {0, 1, 1, 2, 3}), Wave(7), {}}, 3, 0},
        {"degree 3, a triple interior knot (a corner)", {3, 8, Clamped(3, {0, 1, 1, 1, 2}), Wave(7), {}}, 2, 0},
        {"degree 3, closed and periodic", {3, 11, Uniform(13), ring, {}}, 6, 0},
        {"degree 3, one weight throughout", {3, 12, Clamped(3, {0, 1, 2, 3}), Wave(6), {2, 2, 2, 2, 2, 2}}, 3, 0},
        {"degree 3, a control point doubled", {3, 8, Clamped(3, {0, 1, 2, 3}), doubled, {}}, 3, 1},
        {"degree 3, rational", {3, 12, Clamped(3, {0, 1, 2, 3}), Wave(6), {1, 2, 0.5, 1, 3, 1}}, 0, 0},
        {"degree 4", {4, 8, Clamped(4, {0, 1, 2}), Wave(6), {}}, 0, 0},
    };
}

TEST(odaDxfSpline, PolynomialSplinesBecomeExactSpansChargedByTheirSpans) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const std::vector<SplineCase> cases = SplineCases();
    std::vector<std::pair<Spline, const vcCadContour*>> read;
    std::vector<std::unique_ptr<odaDrawingImport>> kept;   // the contours, until the oracle has answered
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        odaDrawingImport& import = *kept.emplace_back(std::make_unique<odaDrawingImport>());
        ASSERT_TRUE(import.ImportBytes(Drawing(c.spline.Dxf()), "spline.dxf", false)) << import.GetError();
        const Spans spans = SpansOf(*import.GetLayerManager());
        ASSERT_EQ(spans.contours, 1);
        EXPECT_EQ(spans.other, 0);
        EXPECT_EQ(import.GetSplinePieces(), c.pieces);
        const long long checked = 3 * static_cast<long long>(c.spline.knots.size() + c.spline.controls.size());
        if (c.pieces == 0) {
            EXPECT_EQ(spans.beziers, 0);
            EXPECT_GT(spans.lines, 50);
        } else if (c.spline.degree == 1) {
            EXPECT_EQ(spans.lines, c.pieces);
            EXPECT_EQ(spans.beziers, 0);
        } else {
            EXPECT_EQ(spans.beziers, c.pieces - c.flattened);
            EXPECT_EQ(spans.lines > 0, c.flattened > 0);
        }
        // Its checks and its pieces, and nothing else unless a piece was flattened.
        if (c.pieces > 0 && c.flattened == 0) {
            EXPECT_EQ(import.GetWork(), checked + c.pieces * PieceWork(c.spline.degree));
            EXPECT_EQ(import.GetCurveWork(), 0);
        }
        if (std::string(c.name).find("closed") != std::string::npos) {
            EXPECT_TRUE(spans.closed);
        }
        read.emplace_back(c.spline, spans.first);
    }
    const std::vector<FromTheTrueCurve> distances = Distances(read);
    ASSERT_EQ(distances.size(), std::size(cases));
    for (std::size_t i = 0; i < distances.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool exact = cases[i].pieces > 0 && cases[i].flattened == 0;
        // Flattened: within the tolerance (0.001). Exact spans: the true
        // curve's points lie on them to rounding; the polylines' distance is
        // what their chords (4,000 and ours at 1e-6) stray, some 5e-5.
        EXPECT_LE(distances[i].farthest, exact ? 1e-7 : 0.0011);
        EXPECT_LE(distances[i].hausdorff, exact ? 2e-4 : 0.0011);
        if (!exact) {
            EXPECT_GT(distances[i].farthest, 1e-5);   // the chords of the old path
        }
    }
}

// A large drawing of splines (50,000 cubics of 6 control points, each within
// a 100 mm box, spread over a 10 m sheet, written as ezdxf writes them: some
// 24 MB) reads, each spline as its 3 exact spans, charged a fixed work per
// span; a sample of them keeps to the true curve. (Read with flattened
// splines it passed the work budget and was refused.)
TEST(odaDxfSpline, FiftyThousandCubicSplinesReadAsTheirSpans) {
    constexpr int kSplines = 50000, kControls = 6, kDegree = 3;
    std::vector<Spline> splines;
    std::string entities;
    entities.reserve(static_cast<std::size_t>(kSplines) * 1400);
    unsigned seed = 12345;
    const auto random = [&seed] {   // in [0, 1)
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    // As ezdxf writes them: group codes right-aligned in three places,
    // values at full precision.
    char value[64];
    const auto group = [&](int code, double v) {
        std::snprintf(value, sizeof value, "%3d\n%.17g\n", code, v);
        entities += value;
    };
    for (int s = 0; s < kSplines; ++s) {
        Spline spline{kDegree, 0, Clamped(kDegree, {0, 1, 2, 3}), {}, {}};
        const double x0 = 10000.0 * random(), y0 = 10000.0 * random();
        for (int i = 0; i < kControls; ++i) spline.controls.push_back({x0 + 100.0 * random(), y0 + 100.0 * random(), 0.0});
        std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(0x100 + s));
        entities += std::string("  0\nSPLINE\n  5\n") + value +
                    "\n330\n17\n100\nAcDbEntity\n  8\n0\n100\nAcDbSpline\n 70\n0\n 71\n3\n 72\n10\n 73\n6\n 74\n0\n";
        for (double k : spline.knots) group(40, k);
        for (const auto& c : spline.controls) {
            group(10, c[0]);
            group(20, c[1]);
            group(30, c[2]);
        }
        splines.push_back(std::move(spline));
    }
    const std::string drawing = "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(drawing, "splines.dxf", false)) << import.GetError();
    EXPECT_EQ(import.GetSplinePieces(), 3LL * kSplines);
    EXPECT_EQ(import.GetCurveWork(), 0);
    EXPECT_EQ(import.GetWork(), kSplines * (3LL * (10 + kControls) + 3 * PieceWork(kDegree)));
    const vcCadLayerManager& layers = *import.GetLayerManager();
    ASSERT_EQ(layers.GetCount(), 1);
    const vcCadLayer* layer = layers.GetLayerAt(0);
    ASSERT_EQ(layer->GetObjects().GetCount(), kSplines);
    if (!tp::testing::PythonHasModule("ezdxf") || !tp::testing::PythonHasModule("shapely")) return;
    // Every 2,500th spline against the oracle.
    std::vector<std::pair<Spline, const vcCadContour*>> sample;
    int index = 0;
    for (auto p = layer->GetObjects().GetHeadPosition(); p; ++index) {
        auto* object = dynamic_cast<vcCadContour*>(layer->GetObjects().GetNext(p));
        if (index % 2500 != 0 || !object) continue;
        EXPECT_EQ(object->GetContour()->Count(), 3);
        sample.emplace_back(splines[static_cast<std::size_t>(index)], object);
    }
    const std::vector<FromTheTrueCurve> distances = Distances(sample);
    ASSERT_EQ(distances.size(), sample.size());
    for (const FromTheTrueCurve& d : distances) {
        EXPECT_LE(d.farthest, 1e-7);
        EXPECT_LE(d.hausdorff, 2e-4);
    }
}

// The spline table for the reader's fuzz target: in model space, and in a
// block arrayed 3 x 2 under unequal scales (each cell's spans mapped).
TEST(FuzzSeeds, odaDxfFuzzSplines) {
    tp::testing::FuzzSeeds seeds("odaDxfFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    std::string splines;
    for (const SplineCase& c : SplineCases()) splines += c.spline.Dxf();
    seeds.Write("exact-splines.dxf", Drawing(splines));
    seeds.Write("exact-splines-arrayed.dxf",
                odaDxfTest::OneALine("0 SECTION 2 BLOCKS 0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + splines +
                                     "0 ENDBLK 0 ENDSEC 0 SECTION 2 ENTITIES 0 INSERT 8 0 2 B 10 0 20 0 30 0 41 1 42 "
                                     "0.5 50 30 70 3 71 2 44 200 45 200 0 ENDSEC 0 EOF"));
}

}  // namespace

}  // namespace unity_odaDxfSplineTest
