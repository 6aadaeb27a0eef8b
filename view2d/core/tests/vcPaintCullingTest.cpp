// Paint culling: the view draws only the objects whose drawing can reach the
// painted rectangle. The oracle is the same view with culling off: every pixel
// must agree, on scenes full of things that draw past their boxes (tool bands,
// hole discs, markers and labels, arrows, tab glyphs) around the view's edges.
#include "vcDesignView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "../../../design/tests/vcBitmapTestSupport.h"
#include "../../../document/tests/dcDocumentTestSupport.h"
#include "../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadMarker.h"
#include "vcCadObjectGroup.h"
#include "vcCadToolpathPreview.h"
#include "vcViewWindow.h"
#include "vdContourGroup.h"

namespace unity_vcPaintCullingTest {

namespace {

constexpr int kW = 320, kH = 200;

// A contour that counts how often it is drawn.
class CountedContour : public vcCadContour {
public:
    explicit CountedContour(std::unique_ptr<vdContour> c, int* draws) : vcCadContour(std::move(c)), draws_(draws) {}
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override {
        ++*draws_;
        vcCadContour::Draw(view, layer, group);
    }

private:
    int* draws_;
};

// The headless raster leaves transparent text out; this one paints each label
// as a block of its measured size, so labels count in the comparison.
class BlockTextRaster : public vcPixelRaster {
public:
    using vcPixelRaster::vcPixelRaster;
    void DrawText(int x, int y, const std::string& text, std::uint32_t colour, bool, std::uint32_t) override {
        const vcPixelSize s = MeasureText(text);
        FillRect({x, y, x + s.width, y + s.height}, colour);
    }
};

class PaintCullingTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        GetAppMaterialBlock().InMM = true;
        auto tp = std::make_unique<mcToolpath>("p", mctest::EndMill(), mcToolpathPosData(), nullptr);
        toolpath_ = tp->GetId();
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        vcCadToolpathPreview::SetToolWidthsShown(true);
        vcContourDisplay::ShowTabs(true);
        vcContourDisplay::ShowStartPoints(true);
        view_.SetDocument(&doc_);
        view_.OnSize(kW, kH, true);
    }
    void TearDown() override {
        view_.SetDocument(nullptr);
        vcCadToolpathPreview::SetToolWidthsShown(false);
        vcContourDisplay::Reset();
        ResetToolpathManager();
        dcTest::DocumentTest::TearDown();
    }

    vcCadLayer* Layer() { return doc_.GetCadLayerManager().GetActiveLayer(); }
    void Add(vcCadObject* o, bool selected = false) {
        Layer()->AddObject(o, true);
        if (selected) doc_.GetSelection()->Add(o, true, false);
    }
    void AddPreview(std::unique_ptr<vdContour> c, std::int32_t kind, double width, bool inMM) {
        auto g = std::make_unique<vdContourGroup>();
        g->AddTail(std::move(c));
        Add(new vcCadToolpathPreview(toolpath_, std::move(g), kind, width, inMM, true));
    }

    // Seeded shapes over and around the material, most of them small, so that
    // many lie just outside whatever the view shows.
    void BuildScene(std::uint32_t seed, int* counter) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> at(-30.0, 130.0), step(-6.0, 6.0), unit(0.0, 1.0);
        auto point = [&] { return gePoint2{at(rng), at(rng) * 0.6}; };
        for (int i = 0; i < 120; ++i) {
            auto c = std::make_unique<vdContour>(0.001);
            gePoint2 p = point();
            for (int k = 0; k < 3; ++k) {
                const gePoint2 q{p.x + step(rng), p.y + step(rng)};
                if (k == 0) c->AppendLine(p, q);
                else if (k == 1) c->AppendArc(p, q, 0.5);
                else c->AppendBezier(p, q, {p.x + step(rng), p.y + step(rng)}, {q.x + step(rng), q.y + step(rng)});
                p = q;
            }
            auto* contour = new CountedContour(std::move(c), counter);
            if (i % 7 == 0) contour->AddTabAt(contour->GetContour()->StartPoint2D());
            Add(contour, i % 5 == 0);
        }
        for (int i = 0; i < 48; ++i) {
            const gePoint2 a = point(), b{a.x + step(rng), a.y + step(rng)};
            auto c = std::make_unique<vdContour>(0.001);
            switch (i % 6) {
                case 0:  // a fixed band of a 12 mm tool, with a tab mark
                    c->AppendLine(a, b);
                    c->AppendLine(b, {b.x + 3, b.y}, +vdSpanType::TabLine);
                    AddPreview(std::move(c), vcCadToolpathPreview::kFixedWidth, 12.0, true);
                    break;
                case 1:  // inches in a millimetre job: the band is 25.4 times wider
                    c->AppendLine(a, b);
                    AddPreview(std::move(c), vcCadToolpathPreview::kFixedWidth, 0.3, false);
                    break;
                case 2:  // widths from z
                    c->AppendLine(gePoint3{a.x, a.y, 2.0}, gePoint3{b.x, b.y, 7.0});
                    AddPreview(std::move(c), vcCadToolpathPreview::kVariableWidth, 0.0, true);
                    break;
                case 3:  // a lone hole: a point whose disc is its z
                    c->AppendPoint(a.x, a.y, 9.0);
                    AddPreview(std::move(c), vcCadToolpathPreview::kHoles, 0.0, true);
                    break;
                case 4: {  // holes whose first z is not a number: the others still draw
                    auto holes = std::make_unique<vdContourGroup>();
                    c->AppendPoint(b.x, b.y, std::nan(""));
                    holes->AddTail(std::move(c));
                    auto second = std::make_unique<vdContour>(0.001);
                    second->AppendPoint(a.x, a.y, 9.0);
                    holes->AddTail(std::move(second));
                    Add(new vcCadToolpathPreview(toolpath_, std::move(holes), vcCadToolpathPreview::kHoles, 0.0, true,
                                                 true));
                    break;
                }
                default:  // no width: centre line with arrows and the start marker
                    c->AppendLine(a, {a.x + 4 * step(rng), a.y + 4 * step(rng)});
                    AddPreview(std::move(c), vcCadToolpathPreview::kFixedWidth, 0.0, true);
                    break;
            }
        }
        for (int i = 0; i < 30; ++i) {
            const std::uint32_t size = 2 + static_cast<std::uint32_t>(rng() % 12);
            const std::uint32_t style = i % 3 ? vcCadMarker::kSquare : vcCadMarker::kCross;
            const std::string text = i % 2 ? "" : "M" + std::to_string(i);
            Add(new vcCadMarker(point(), text, style, size, 0x2040C0, i % 4 == 0, 0x00C000), i % 6 == 0);
        }
        for (int i = 0; i < 4; ++i) {
            const gePoint2 corner = point();
            Add(new vcCadBitmap(vcTest::FourColourImage(5, 3), corner, 10 + 10 * unit(rng), 6 + 6 * unit(rng), ""));
        }
        // Groups reach as far as their widest member.
        for (int i = 0; i < 12; ++i) {
            auto group = std::make_unique<vcCadObjectGroup>();
            auto c = std::make_unique<vdContour>(0.001);
            const gePoint2 a = point();
            c->AppendLine(a, {a.x + step(rng), a.y + step(rng)});
            std::unique_ptr<vcCadObject> member = std::make_unique<vcCadContour>(std::move(c));
            group->AddObject(member);
            member = std::make_unique<vcCadMarker>(point(), "", vcCadMarker::kSquare, 12, 0, true, 0xFF);
            group->AddObject(member);
            Add(group.release());
        }
    }

    std::vector<std::uint32_t> Paint(bool culling, const vcPixelRect& clip, std::vector<std::uint32_t> pixels) {
        BlockTextRaster raster(pixels.data(), kW, kH, kW);
        view_.paintCulling = culling;
        view_.Paint(raster, clip);
        return pixels;
    }

    utUuid toolpath_;
    CorvaneCadDoc doc_;
    vcRecordingWindow window_;
    vcDesignView view_{&window_};
};

int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST_F(PaintCullingTest, CulledPaintsEqualFullPaintsAtSeededZoomsPansAndStrips) {
    int draws = 0;
    BuildScene(63, &draws);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(kW) * kH, 0);
    for (int i = 0; i < 90; ++i) {
        // Scales from the whole scene on a few pixels to a few units on the whole view.
        const double scale = std::exp(std::log(0.5) + unit(rng) * std::log(80.0 / 0.5));
        view_.SetScale(scale);
        view_.SetOrigin({-40 + 180 * unit(rng) - kW / scale / 2, -30 + 120 * unit(rng) - kH / scale / 2});
        // Without widths the previews draw arrows and start markers instead.
        vcCadToolpathPreview::SetToolWidthsShown(i % 3 != 0);
        SCOPED_TRACE(testing::Message() << "view " << i << " scale " << scale);
        // Culled first: markers keep the box of the zoom they were last drawn at.
        const std::vector<std::uint32_t> culled = Paint(true, {0, 0, kW, kH}, blank);
        const std::vector<std::uint32_t> full = Paint(false, {0, 0, kW, kH}, blank);
        EXPECT_EQ(Differing(culled, full), 0);
        // A strip or a box painted over the full picture, as after a pan or an
        // invalidated box, leaves it as it was.
        const int x = static_cast<int>(unit(rng) * kW), y = static_cast<int>(unit(rng) * kH);
        const vcPixelRect strip =
            i % 2 ? vcPixelRect{x, 0, std::min(kW, x + 12), kH} : vcPixelRect{0, y, kW, std::min(kH, y + 3)};
        EXPECT_EQ(Differing(Paint(true, strip, full), full), 0);
        const vcPixelRect box{x / 2, y / 2, x / 2 + 40, y / 2 + 30};
        EXPECT_EQ(Differing(Paint(true, box, full), full), 0);
    }
}

TEST_F(PaintCullingTest, AZoomedPaintDrawsOnlyTheObjectsNearTheView) {
    int draws = 0;
    BuildScene(5, &draws);
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(kW) * kH, 0);
    view_.ZoomToBox(geBox2({40, 20}, {48, 25}), 0.0, false);
    Paint(false, {0, 0, kW, kH}, blank);
    const int all = draws;
    EXPECT_EQ(all, 120);
    draws = 0;
    Paint(true, {0, 0, kW, kH}, blank);
    EXPECT_LT(draws, all / 10);
    // The culling follows edits: a contour moved into the view is drawn.
    vcCadObject* first = Layer()->GetObjects().GetHead();
    const geBox2 b = first->GetBoundingBox();
    first->Transform(geMatrix3{{1, 0, 44 - b.MinX}, {0, 1, 22 - b.MinY}, {0, 0, 1}});
    const std::vector<std::uint32_t> culled = Paint(true, {0, 0, kW, kH}, blank);
    EXPECT_EQ(Differing(culled, Paint(false, {0, 0, kW, kH}, blank)), 0);

    // A marker moved into the view, and one above it given a label that hangs
    // down into it (markers once kept their old box after both).
    auto* moved = new vcCadMarker(gePoint2{-500, -500}, "", vcCadMarker::kSquare, 4, 0, true, 0xFF);
    const geBox2& shown = view_.GetViewBox();
    const gePoint2 above{(shown.MinX + shown.MaxX) / 2, shown.MaxY + 5 / view_.GetScale()};
    auto* labelled = new vcCadMarker(above, "", vcCadMarker::kSquare, 2, 0, false, 0);
    Add(moved);
    Add(labelled);
    Paint(true, {0, 0, kW, kH}, blank);
    // Culled first each time: drawing a marker refreshes its box.
    moved->SetPosition({44, 22});
    const std::vector<std::uint32_t> afterMove = Paint(true, {0, 0, kW, kH}, blank);
    EXPECT_EQ(Differing(afterMove, Paint(false, {0, 0, kW, kH}, blank)), 0);
    labelled->SetText("a label below its marker");
    const std::vector<std::uint32_t> afterText = Paint(true, {0, 0, kW, kH}, blank);
    EXPECT_EQ(Differing(afterText, Paint(false, {0, 0, kW, kH}, blank)), 0);
}

}  // namespace unity_vcPaintCullingTest
