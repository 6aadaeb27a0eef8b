// Seeds for the design library's fuzz targets that read archives of layers and
// objects (design/fuzz), written by our own writers; runs only when TP_FUZZ_SEEDS
// names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/design/fuzz/corpus build/design/tp_design_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tpFuzzSeeds.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadMarker.h"
#include "vcCadObjectGroup.h"
#include "vcCadObjectList.h"
#include "vcCadToolpathOutline.h"
#include "vcCadToolpathPreview.h"
#include "vcDesignTestSupport.h"
#include "vcEnvelopeDistorter.h"
#include "vdContourGroup.h"
#include "vdSpan.h"
#include "tpTestRun.h"

namespace unity_vcFuzzSeedsTest {

using tp::testing::FuzzSeeds;

// Each Write call below makes one seed: the object is built in memory, vcTest::Write turns it into
// archive bytes, and the name given becomes the seed's name within this target's set.
TEST(FuzzSeeds, vcCadObjectListFuzz) {
    FuzzSeeds seeds("vcCadObjectListFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    vcCadContour square(vcTest::Square(0, 0, 10));
    vcCadContour tabbed(vcTest::Square(20, 0, 10));
    tabbed.CreateTabsEvenly(1.0, 2, 1, true);
    vcCadContour open(vcTest::Open({{0, 20}, {5, 25}, {10, 20}}));
    vcCadPolyline poly;
    poly.AddPoint({0, 0});
    poly.AddPoint({10, 0});
    poly.AddPoint({10, 5});
    // The parameter gives the polyline something to store besides its points.
    poly.SetIntParameter("Pass", 3);
    vcCadMarker marker("A", {1.0, 2.0}, 5);
    vcCadObjectGroup group;
    // The group takes its members as unique_ptr and so owns them, unlike the lists below, which
    // are handed addresses of locals.
    group.AddObject(std::make_unique<vcCadContour>(vcTest::Square(40, 0, 1)));
    group.AddObject(std::make_unique<vcCadMarker>("m", gePoint2{1, 1}, 4));

    // The lists are built with false because their members live on the stack and square goes into
    // two of them; a list that deleted its members would free memory that was never allocated with
    // new.
    vcCadObjectList empty(false);
    seeds.Write("empty", vcTest::Write(&empty));
    vcCadObjectList contours(false);
    contours.AddTail(&square);
    contours.AddTail(&tabbed);
    contours.AddTail(&open);
    seeds.Write("contours-and-tabs", vcTest::Write(&contours));
    vcCadObjectList mixed(false);
    mixed.AddTail(&poly);
    mixed.AddTail(&marker);
    mixed.AddTail(&group);
    // A plain contour follows the group, so a reader that misjudged where the nested objects end
    // would go astray on it.
    mixed.AddTail(&square);
    seeds.Write("polyline-marker-group", vcTest::Write(&mixed));
}

TEST(FuzzSeeds, vcCadLayerManagerFuzz) {
    FuzzSeeds seeds("vcCadLayerManagerFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    {
        // The inner scope keeps this manager apart from the next m, so the layer "only" does not
        // reach the second seed.
        vcCadLayerManager m;
        m.AddLayer(new vcCadLayer("only"), -1);
        seeds.Write("one-empty-layer", vcTest::Write(&m));
    }
    vcCadLayerManager m;
    auto* l1 = new vcCadLayer("one");
    auto* l2 = new vcCadLayer("two");
    m.AddLayer(l1, -1);
    m.AddLayer(l2, -1);
    l1->AddObject(new vcCadMarker("A", {1.0, 2.0}, 5), true);
    l2->AddObject(new vcCadContour(vcTest::Square(0, 0, 5)), true);
    m.SetupSheets(3, geBox2{gePoint2{0, 0}, gePoint2{100, 50}}, false);
    seeds.Write("two-layers-three-sheets", vcTest::Write(&m));

    // Vectors bent into an arch.
    vcCadLayerManager bent;
    auto* layer = new vcCadLayer("bent");
    bent.AddLayer(layer, -1);
    vcCadContour square(vcTest::Square(0, 0, 10));
    vcCadObjectList list(false);
    list.AddTail(&square);
    auto* distorter = new vcContourEnvelopeDistorter(list, 0.5, 0);
    auto arch = std::make_unique<vdContour>(0.001);
    arch->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    arch->LineTo(10, 10);
    arch->LineTo(5, 12);
    arch->LineTo(0, 10);
    arch->LineTo(0, 0);
    // The numbers pick the spans that start at the four corners: 0 at (0, 0), 1 at (10, 0), 2 at
    // (10, 10) and 4 at (0, 10). Span 3 starts at the peak (5, 12) and is left out, so the top
    // side is made of two spans, 2 and 3.
    distorter->SetEnvelope(arch.get(), {0, 1, 2, 4});
    layer->AddObject(distorter, true);
    seeds.Write("distorted-vectors", vcTest::Write(&bent));

    // A toolpath preview with a tab and a toolpath outline with its picture.
    vcCadLayerManager toolpaths;
    auto* shown = new vcCadLayer("toolpaths");
    toolpaths.AddLayer(shown, -1);
    auto path = vcTest::Square(0, 0, 20);
    // The span has to be marked before path is moved into the group below, after which path is
    // null.
    path->GetSpanAt(1)->SetAttribute(+vdSpanType::TabLine);
    auto paths = std::make_unique<vdContourGroup>();
    paths->AddTail(std::move(path));
    paths->AddTail(MakeHoleMarkerContour({5, 5}, 3.0));
    // The preview and the outline added after it carry the same id, FixedId(1), so the archive
    // holds two objects that name one toolpath.
    shown->AddObject(new vcCadToolpathPreview(vcTest::FixedId(1), std::move(paths), 0, 6.0, true, true), true);
    auto* outline = new vcCadToolpathOutline();
    outline->AddObject(std::make_unique<vcCadContour>(vcTest::Square(0, 0, 20)));
    outline->AddId(vcTest::FixedId(1));
    auto picture = imImage::Create(3, 2, imImage::Kind::Indexed);
    // One pixel gets an index other than the transparent one, so the picture has a visible point.
    picture->SetIndex(1, 1, 1);
    picture->SetTransparentIndex(0);
    outline->SetOutlineImage(std::move(picture), {0, 0}, 20, 20, true);
    shown->AddObject(outline, true);
    seeds.Write("toolpath-preview-and-outline", vcTest::Write(&toolpaths));
}

// Damaged inputs that once went wrong, kept as seeds: an outline whose frame has
// a corner that is not a number, and an object whose stored modification count
// is the largest an int holds.
TEST(FuzzSeeds, DamagedDesignInputs) {
    // The target names are those of the two tests above, so the damaged seeds join the same sets
    // as the sound ones.
    FuzzSeeds layers("vcCadLayerManagerFuzz");
    if (!layers) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    vcCadLayerManager manager;
    auto* layer = new vcCadLayer("outline");
    manager.AddLayer(layer, -1);
    auto* outline = new vcCadToolpathOutline();
    auto picture = imImage::Create(3, 2, imImage::Kind::Indexed);
    picture->SetIndex(1, 1, 1);
    picture->SetTransparentIndex(0);
    // The frame starts at x = 3 and is 17.25 wide, so its right edge is 3 + 17.25 = 20.25, the
    // value searched for below. Change either number and corner must change with it.
    outline->SetOutlineImage(std::move(picture), {3, 4}, 17.25, 10, true);
    layer->AddObject(outline, true);
    std::vector<std::uint8_t> bytes = vcTest::Write(&manager);
    // 20.25 has an exact binary form, so the sum gives the very same eight bytes and a plain byte
    // search can find it in the archive.
    const double corner = 20.25, nan = std::nan("");
    const auto* c = reinterpret_cast<const std::uint8_t*>(&corner);
    const auto at = std::search(bytes.begin(), bytes.end(), c, c + sizeof corner);
    // If the value is not found the test must stop here, since the next line writes through the
    // iterator.
    ASSERT_NE(at, bytes.end());
    // One double replaces another of the same size, so the rest of the archive keeps its place and
    // only the corner is damaged.
    std::memcpy(&*at, &nan, sizeof nan);
    layers.Write("damaged-outline-frame-nan", bytes);

    FuzzSeeds lists("vcCadObjectListFuzz");
    vcCadContour square(vcTest::Square(0, 0, 10));
    // One more increment of this count would overflow a signed int.
    square.SetModificationCount(INT32_MAX);
    vcCadObjectList list(false);
    list.AddTail(&square);
    lists.Write("damaged-modification-count-max", vcTest::Write(&list));
}

}  // namespace unity_vcFuzzSeedsTest
