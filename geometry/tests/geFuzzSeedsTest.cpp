// Seeds for the geometry library's fuzz targets (geometry/fuzz), written by our
// own writers; runs only when TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/geometry/fuzz/corpus build/geometry/tp_geometry_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "arArchive.h"
#include "geTestShapes.h"
#include "mcSequencingData.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "utCurveInterpolator.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdDrawableContourGroup.h"
#include "tpTestRun.h"

namespace unity_geFuzzSeedsTest {

using tp::testing::FuzzSeeds;
using tp::testing::MakeGroup;
using tp::testing::MakeRing;
using tp::testing::StoreBytes;

namespace {

// A ball-nose profile: a quarter circle from the tip, then straight up the shank.
std::unique_ptr<vdBulgePolyline> BallNose() {
    auto p = BulgePolylineFromPoints({{0, 0}, {3, 3}, {3, 8}});
    p->SetArc(0, std::tan(M_PI / 8));
    return p;
}

// An open line, arc and Bézier chain, and a closed square.
std::vector<std::unique_ptr<vdBulgePolyline>> Polylines() {
    std::vector<std::unique_ptr<vdBulgePolyline>> out;
    out.push_back(BulgePolylineFromPoints({{0, 0}, {10, 5}}));
    out.push_back(BallNose());
    auto curve = BulgePolylineFromPoints({{0, 0}, {4, 0}, {4, 4}});
    curve->SetBezier(1, {5, 1}, {5, 3});
    out.push_back(std::move(curve));
    auto square = BulgePolylineFromPoints({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    square->SetEnd(4, true);
    out.push_back(std::move(square));
    return out;
}

}  // namespace

TEST(FuzzSeeds, mcSequencingTextFuzz) {
    FuzzSeeds seeds("mcSequencingTextFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    for (int kind : {0, 3, 4}) {
        mcSequencingData s;
        s.SetDefaults(kind);
        seeds.Write("defaults-" + std::to_string(kind), s.ToText());
    }
    mcSequencingData all;
    for (int v = 0; v <= 10; ++v) all.SetSequenceType(v, true);
    seeds.Write("every-type", all.ToText());
}

TEST(FuzzSeeds, utCurveInterpolatorFuzz) {
    FuzzSeeds seeds("utCurveInterpolatorFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // The same bytes go to both readers: curve tables first, then drawables.
    auto ball = BallNose();
    utCurveInterpolator profile(ball.get(), 0, 0.5, false);
    seeds.Write("ball-nose-table", StoreBytes([&](arArchive& ar) { profile.Serialize(ar); }));
    utCurveInterpolator empty;
    seeds.Write("empty-table", StoreBytes([&](arArchive& ar) { empty.Serialize(ar); }));

    auto ring = MakeRing({{0, 0}, {10, 0}, {10, 6}, {0, 6}});
    auto curved = std::make_unique<vdContour>(0.001);
    curved->AppendPoint(0, 0);
    curved->LineTo(gePoint2{4, 0});
    curved->ArcTo(gePoint2{4, 4}, 0.5);
    curved->BezierTo(gePoint2{0, 4}, gePoint2{3, 6}, gePoint2{1, 6});
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(std::move(ring));
    contours.push_back(std::move(curved));
    vdDrawableContourGroup drawable(MakeGroup(std::move(contours)));
    drawable.drawTolerance = 0.05;
    seeds.Write("drawable-group", StoreBytes([&](arArchive& ar) { drawable.Serialize(ar); }));
    vdDrawableContourGroup none;
    none.drawTolerance = 0.1;
    seeds.Write("drawable-none", StoreBytes([&](arArchive& ar) { none.Serialize(ar); }));
}

TEST(FuzzSeeds, vdBulgePolylineFuzz) {
    FuzzSeeds seeds("vdBulgePolylineFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // Each as the bare block and behind its length, as tool files carry it.
    const char* names[] = {"line", "ball-nose", "bezier", "closed-square"};
    int i = 0;
    for (const auto& p : Polylines()) {
        const std::string name = names[i++];
        seeds.Write(name + "-block", p->Bytes());
        seeds.Write(name + "-archived", StoreBytes([&](arArchive& ar) { WriteBulgePolyline(ar, p.get()); }));
    }
}

}  // namespace unity_geFuzzSeedsTest
