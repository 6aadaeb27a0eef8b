// The curve fit form's model on a real document: fitted copies against
// Shapely's distances from the sources (within the band, on the band's side),
// corners kept only when asked, one undo step with the layers' stored bytes
// given back, refusals and the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "../../../geometry/tests/geTestShapes.h"
#include "apCommandChecks.h"
#include "tpTestSupport.h"
#include "utProfile.h"
#include "vcCurveFitFormModel.h"
#include "vcSelectToolTestSupport.h"
#include "vdContour.h"

namespace unity_vcCurveFitFormModelTest {

namespace {

class CurveFitTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        apSetBeepHook([this](int hz, int ms) { beeps.push_back({hz, ms}); });
        uiCurveFitFormModel::ResetProcessValues();
    }
    void TearDown() override {
        uiCurveFitFormModel::ResetProcessValues();
        apSetBeepHook(nullptr);
        SelectToolTest::TearDown();
    }
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    vcCadObject* Add(std::unique_ptr<vdContour> c, bool select = true) {
        auto* o = new vcCadContour(std::move(c));
        Layer().AddObject(o, true);
        if (select) Sel().Add(o, true, false);
        return o;
    }
    std::vector<vcCadObject*> Objects() {
        std::vector<vcCadObject*> v;
        Layer().GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }

    std::vector<unsigned> MessageTypes() {
        std::vector<unsigned> v;
        for (const auto& m : appShell.Messages()) v.push_back(m.type);
        return v;
    }

    std::vector<std::pair<int, int>> beeps;
};

// A wobbly circle of many short lines, anticlockwise: what tracing leaves.
std::unique_ptr<vdContour> NoisyRing(std::mt19937& rng, gePoint2 c, double r, int n, double noise) {
    std::uniform_real_distribution<double> d(-noise, noise);
    std::vector<gePoint2> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double rr = r + d(rng);
        pts.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    return tp::testing::MakeRing(pts, 0.0001);
}

// An open wave of many short lines.
std::unique_ptr<vdContour> NoisyWave(std::mt19937& rng, gePoint2 start, double length, int n, double noise) {
    std::uniform_real_distribution<double> d(-noise, noise);
    auto c = std::make_unique<vdContour>(0.0001);
    c->AppendPoint(start);
    for (int i = 1; i <= n; ++i) {
        const double x = length * i / n;
        c->LineTo({start.x + x, start.y + 5 * std::sin(x / 8) + d(rng)});
    }
    return c;
}

void WritePoints(std::ostringstream& os, const char* tag, const vdContour& c) {
    std::vector<gePoint2> pts;
    const int n = c.Polygonize(pts, 1e-5);
    os << tag << (c.IsClosed() ? " closed" : " open");
    for (int i = 0; i < n; ++i) os << ' ' << pts[i].x << ' ' << pts[i].y;
    os << '\n';
}

// Input: per case a "src" line then "fit" lines (kind, x y pairs). Prints per
// case: the Hausdorff distance of the fitted curves from the source, and for a
// closed source the farthest a fitted point lies outside and inside it.
const char* const kBandOracle = R"(
import sys
from shapely.geometry import LineString, MultiLineString, Point, Polygon
cases = []
for line in sys.stdin:
    p = line.split()
    if not p:
        continue
    v = list(map(float, p[2:]))
    pts = list(zip(v[0::2], v[1::2]))
    if p[0] == 'src':
        cases.append({'closed': p[1] == 'closed', 'src': pts, 'fit': []})
    else:
        cases[-1]['fit'].append(pts)
for c in cases:
    src = LineString(c['src'])
    fit = MultiLineString(c['fit'])
    out = inside = 0.0
    if c['closed']:
        poly = Polygon(c['src'])
        for line in c['fit']:
            for q in line:
                pt = Point(q)
                d = src.distance(pt)
                if poly.contains(pt):
                    inside = max(inside, d)
                else:
                    out = max(out, d)
    print(src.hausdorff_distance(fit), out, inside)
)";

// The distance from p to the nearest point of the contour's polygon at 1e-5.
double DistanceToContour(const vdContour& c, gePoint2 p) {
    std::vector<gePoint2> pts;
    const int n = c.Polygonize(pts, 1e-5);
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < n; ++i) {
        const double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - pts[i].x) * dx + (p.y - pts[i].y) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(pts[i].x + t * dx - p.x, pts[i].y + t * dy - p.y));
    }
    return best;
}

// A regular 12-gon of radius 10 whose sides are each 50 short lines: it turns
// by 30 degrees at each corner, and a circle fits it within 0.5.
std::vector<gePoint2> DodecagonCorners() {
    std::vector<gePoint2> corners;
    for (int i = 0; i < 12; ++i) corners.push_back({40 + 10 * std::cos(M_PI * i / 6), 25 + 10 * std::sin(M_PI * i / 6)});
    return corners;
}

std::unique_ptr<vdContour> FineDodecagon() {
    const std::vector<gePoint2> corners = DodecagonCorners();
    std::vector<gePoint2> pts;
    for (std::size_t side = 0; side < corners.size(); ++side) {
        const gePoint2 a = corners[side], b = corners[(side + 1) % corners.size()];
        for (int i = 0; i < 50; ++i) pts.push_back({a.x + (b.x - a.x) * i / 50, a.y + (b.y - a.y) * i / 50});
    }
    return tp::testing::MakeRing(pts, 0.0001);
}

}  // namespace

TEST_F(CurveFitTest, FittedCurvesStayWithinTheBandOnItsSideByShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::mt19937 rng(73113);
    vcCadObject* ring = Add(NoisyRing(rng, {50, 25}, 15, 600, 0.03));
    vcCadObject* wave = Add(NoisyWave(rng, {0, 0}, 90, 500, 0.03));
    const int ringSpans = ring->GetContour()->Count(), waveSpans = wave->GetContour()->Count();
    struct Case {
        int mode, side;
        double typed;
    };
    const Case cases[] = {{0, 0, 0.1}, {1, 0, -0.1}, {2, 0, 0.1}, {0, 1, 0.1}, {0, 2, 0.1}, {2, 1, 0.2}};
    std::ostringstream input;
    input.precision(17);
    for (const Case& k : cases) {
        uiCurveFitFormModel form;
        uiCurveFitValues& v = uiCurveFitFormModel::Values();
        v.curveFitMode = k.mode;
        v.toleranceSide = k.side;
        uiCurveFitFormModel::SetToleranceField(k.typed);
        const std::size_t count = Objects().size();
        ASSERT_TRUE(form.ApplyCurveFit());
        const std::vector<vcCadObject*> now = Objects();
        // One fitted copy beside each source; the sources stay selected.
        ASSERT_EQ(now.size(), count + 2);
        EXPECT_TRUE(Sel().IsMember(ring) && Sel().IsMember(wave));
        for (vcCadObject* source : {ring, wave}) {
            WritePoints(input, "src", *source->GetContour());
            const bool closed = source->GetContour()->IsClosed();
            for (std::size_t i = count; i < now.size(); ++i)
                if (now[i]->GetContour()->IsClosed() == closed) WritePoints(input, "fit", *now[i]->GetContour());
        }
        // Fewer, longer pieces than the traced input.
        for (std::size_t i = count; i < now.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "mode " << k.mode << " side " << k.side);
            const vdContour& fitted = *now[i]->GetContour();
            // An open vector with a band on one side only comes back as it was:
            // the fitting cannot leave its fixed ends on a band of no width.
            if (fitted.IsOpen() && k.side != 0) {
                EXPECT_EQ(fitted.Count(), waveSpans);
            } else {
                EXPECT_LT(fitted.Count(), (fitted.IsClosed() ? ringSpans : waveSpans) / 4);
            }
            if (fitted.IsOpen()) {
                EXPECT_EQ(fitted.StartPoint2D(), wave->GetContour()->StartPoint2D());
                EXPECT_EQ(fitted.EndPoint2D(), wave->GetContour()->EndPoint2D());
            }
        }
    }
    const auto result = tp::testing::RunPython(kBandOracle, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    // The fitted curves are drawn as polygons at 1e-5 for the oracle.
    const double slack = 1e-4;
    std::vector<std::pair<double, double>> ringSides;
    for (const Case& k : cases) {
        for (const char* source : {"ring", "wave"}) {
            SCOPED_TRACE(::testing::Message() << source << " mode " << k.mode << " side " << k.side);
            double hausdorff = -1, out = -1, inside = -1;
            ASSERT_TRUE(lines >> hausdorff >> out >> inside);
            const double t = std::fabs(k.typed);
            EXPECT_LE(hausdorff, t + slack);
            if (source[0] == 'r') ringSides.push_back({out, inside});
        }
    }
    // One side only: the fitted ring keeps to one side of the traced one,
    // and side 2 to the other side than side 1.
    const auto [out1, in1] = ringSides[3];
    const auto [out2, in2] = ringSides[4];
    EXPECT_LE(std::min(out1, in1), slack);
    EXPECT_LE(std::min(out2, in2), slack);
    EXPECT_EQ(out1 <= slack, in2 <= slack) << out1 << " " << in1 << " " << out2 << " " << in2;
    // Both sides: the band is used on both.
    EXPECT_GT(std::min(ringSides[0].first, ringSides[0].second), slack);
}

TEST_F(CurveFitTest, CornersStaySharpOnlyWhenPreserved) {
    vcCadObject* square = Add(FineDodecagon());
    uiCurveFitValues& v = uiCurveFitFormModel::Values();
    uiCurveFitFormModel::SetToleranceField(0.5);
    struct Case {
        bool preserve;
        double angle;
        bool sharp;
    };
    const Case cases[] = {{true, 20.0, true}, {false, 20.0, false}, {true, 40.0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.preserve << " " << k.angle);
        // The form reads the last run's corner settings: set them after.
        uiCurveFitFormModel form;
        v.preserveCorners = k.preserve;
        uiCurveFitFormModel::SetAngleField(-k.angle);
        EXPECT_EQ(uiCurveFitFormModel::CornerAngle(), k.preserve ? k.angle : 0.0);
        const std::size_t count = Objects().size();
        ASSERT_TRUE(form.ApplyCurveFit());
        ASSERT_EQ(Objects().size(), count + 1);
        const vdContour& fitted = *Objects().back()->GetContour();
        for (gePoint2 corner : DodecagonCorners()) {
            const double d = DistanceToContour(fitted, corner);
            if (k.sharp) {
                EXPECT_LT(d, 1e-4);
            } else {
                EXPECT_GT(d, 0.01);
            }
        }
    }
    EXPECT_TRUE(Sel().IsMember(square));
}

TEST_F(CurveFitTest, ReplacingIsOneUndoStepThatGivesTheSourcesBack) {
    std::mt19937 rng(5950);
    Add(NoisyRing(rng, {50, 25}, 10, 300, 0.02));
    Add(NoisyWave(rng, {0, 0}, 60, 200, 0.02));
    uiCurveFitFormModel form;
    uiCurveFitFormModel::Values().replaceSelection = true;
    uiCurveFitFormModel::SetToleranceField(0.1);
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = UndoCount();
    ASSERT_TRUE(form.ApplyCurveFit());
    EXPECT_EQ(UndoCount(), undo + 1);
    const std::vector<vcCadObject*> fitted = Objects();
    ASSERT_EQ(fitted.size(), 2u);
    for (vcCadObject* o : fitted) EXPECT_LT(o->GetContour()->Count(), 50);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
    EXPECT_EQ(Objects().size(), 2u);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(CurveFitTest, RefusalsBeepOrSayWhyAndChangeNothing) {
    vcCadObject* square = Add(FineDodecagon());
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Refusal {
        const char* name;
        double tolerance, angle;
        bool selected;
        int beeps;
        std::vector<unsigned> messages;
    };
    const Refusal refusals[] = {
        {"zero tolerance", 0.0, 60.0, true, 1, {}},
        {"tolerance not a number", nan, 60.0, true, 1, {}},
        {"infinite tolerance", inf, 60.0, true, 1, {}},
        {"angle not a number", 0.1, nan, true, 1, {}},
        {"nothing selected", 0.1, 60.0, false, 0, {0x80}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        beeps.clear();
        appShell.ClearRecords();
        Sel().Clear();
        if (r.selected) Sel().Add(square, true, false);
        uiCurveFitFormModel form;
        uiCurveFitFormModel::Values().tolerance = r.tolerance;
        uiCurveFitFormModel::Values().sharpCornerAngle = r.angle;
        const int undo = UndoCount();
        EXPECT_FALSE(form.ApplyCurveFit());
        EXPECT_EQ(UndoCount(), undo);
        EXPECT_EQ(Objects().size(), 1u);
        EXPECT_EQ(static_cast<int>(beeps.size()), r.beeps);
        if (r.beeps) {
            EXPECT_EQ(beeps.front(), std::make_pair(kCurveFitBeepHz, kCurveFitBeepMs));
        }
        EXPECT_EQ(MessageTypes(), r.messages);
        // Nothing got as far as the fitting: nothing written.
        EXPECT_FALSE(ProfileHasString("CurveFit", "Tolerance"));
    }
    // Without a document: only the beep.
    beeps.clear();
    view.SetDocument(nullptr);
    doc.reset();
    uiCurveFitFormModel::Values().tolerance = 0.1;
    uiCurveFitFormModel::Values().sharpCornerAngle = 60.0;
    EXPECT_FALSE(uiCurveFitFormModel().ApplyCurveFit());
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(CurveFitTest, OnlyTheToleranceCornersAndReplaceChoiceComeBackFromTheProfile) {
    Add(FineDodecagon());
    uiCurveFitValues& v = uiCurveFitFormModel::Values();
    v = {2, 1, 0.25, false, 45.0, true, true, false};
    // The fit replaces the square, so a view must be there: the fixture has one.
    ASSERT_TRUE(uiCurveFitFormModel().ApplyCurveFit());
    EXPECT_EQ(ProfileGetInt("CurveFit", "CurveFitMode", -1), 2);
    EXPECT_EQ(ProfileGetInt("CurveFit", "ToleranceSide", -1), 1);
    EXPECT_EQ(ProfileGetString("CurveFit", "Tolerance", ""), "0.2500000000");
    EXPECT_TRUE(ProfileGetBool("CurveFit", "UseFillets", false));
    // A restart: the process values start again, the form reads four of them.
    uiCurveFitFormModel::ResetProcessValues();
    uiCurveFitFormModel form;
    EXPECT_EQ(v.curveFitMode, 0);
    EXPECT_EQ(v.toleranceSide, 0);
    EXPECT_EQ(v.tolerance, 0.25);
    EXPECT_FALSE(v.preserveCorners);
    EXPECT_EQ(v.sharpCornerAngle, 45.0);
    EXPECT_TRUE(v.replaceSelection);
    EXPECT_FALSE(v.useFillets);
    // Stored numbers that are negative or not finite keep the run's values.
    ProfileWriteString("CurveFit", "Tolerance", "nan");
    ProfileWriteString("CurveFit", "SharpCornerAngle", "-5");
    uiCurveFitFormModel again;
    EXPECT_EQ(v.tolerance, 0.25);
    EXPECT_EQ(v.sharpCornerAngle, 45.0);
}

}  // namespace unity_vcCurveFitFormModelTest
