// The design view's values: the pixel mapping and its clamps, zoom, pan and
// scroll steps, the input table, and painted pixels of a real document.
#include "vcDesignView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "mcMachineRegistry.h"
#include "mcMaterialBlock.h"
#include "vcViewWindow.h"

namespace unity_vcDesignViewTest {

namespace {

// A select tool that logs the mouse calls the view passes on.
class MouseLogTool : public vcStandInSelectTool {
public:
    MouseLogTool(const std::string& name, CorvaneCadDoc* doc) : vcStandInSelectTool(name, doc, 0, 0) {}
    // These overrides only write to the shared log, so an entry shows that the view passed the
    // event on and a missing one that the view kept it.
    void OnRButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override { dcTest::Log().push_back("RDown"); }
    void OnRButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override { dcTest::Log().push_back("RUp"); }
    void OnMouseMove(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override { dcTest::Log().push_back("Move"); }
    void OnLButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override { dcTest::Log().push_back("LDown"); }
};

// Gives each test the logging select tool and a material of 100 x 50. The material block and the
// default machine belong to the application, not to the test, so they are set up and taken down
// around each one.
class DesignViewTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        // Registered before a test builds its document, so that a tool created under this name is
        // the logging one.
        RegisterCadTool("vcSelectTool", [](const std::string& n, CorvaneCadDoc* d) {
            return std::make_unique<MouseLogTool>(n, d);
        });
        SetMaterial(geBox2({0, 0}, {100, 50}));
    }
    void TearDown() override {
        DestroyDefaultMachine();
        dcTest::DocumentTest::TearDown();
    }
    static void SetMaterial(const geBox2& b) {
        mcMaterialBlock& block = GetAppMaterialBlock();
        // Starts from an empty box because Merge can only grow one: without this the previous
        // material, or the NaN a test wrote into it, would remain.
        block.Box = geBox3();
        block.Box.Merge(gePoint3(b.MinX, b.MinY, 0));
        block.Box.Merge(gePoint3(b.MaxX, b.MaxY, 10));
    }
    // The log is shared with the rest of the document test support, so only the four mouse entries
    // are picked out, in the order they came.
    static std::vector<std::string> MouseLog() {
        std::vector<std::string> out;
        for (const std::string& e : dcTest::Log())
            if (e == "RDown" || e == "RUp" || e == "Move" || e == "LDown") out.push_back(e);
        return out;
    }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Merge skips NaN, so a box holding one is written field by field.
geBox2 BoxWithNaN() {
    geBox2 b({0, 0}, {1, 1});
    b.MaxX = kNaN;
    return b;
}

}  // namespace

TEST(DesignViewMapping, EveryPixelMapsBackAtEveryScale) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(320, 200);
    // The outer two scales are the limits that the zoom tests expect, where rounding has the most
    // room to lose a pixel.
    for (double scale : {1e-5, 0.37, 10.0, 1e5}) {
        SCOPED_TRACE(scale);
        view.SetScale(scale);
        view.SetOrigin({-12.5, 3.25});
        // Mismatches are counted instead of expected one by one, so a broken mapping gives one
        // failure per scale and not up to 64000.
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) wrong += !(view.WorldToScreen(view.ScreenToWorld({x, y})) == vcPixel{x, y});
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DesignViewMapping, HandComputedPixelsAndTheViewBox) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    // Without a client size there is no area to show, so the box is invalid until SetClientSize.
    EXPECT_TRUE(view.GetViewBox().IsInvalid());
    view.SetClientSize(320, 200);
    // World y runs up and rows run down, so the origin is on the last row, 199. A new view has 10
    // pixels to the unit, which puts (1, 1) at column 10 and row 189.
    EXPECT_EQ(view.WorldToScreen({0, 0}), (vcPixel{0, 199}));
    EXPECT_EQ(view.WorldToScreen({1, 1}), (vcPixel{10, 189}));
    EXPECT_EQ(view.WorldToScreen({-0.14, 0}), (vcPixel{0, 199}));  // trunc toward zero
    EXPECT_DOUBLE_EQ(view.GetViewBox().MaxX, 32.0);
    EXPECT_DOUBLE_EQ(view.GetViewBox().MaxY, 20.0);
}

// Unbounded offsets used to go straight to int (undefined; on x86 the
// far-right point landed at INT_MIN, the far left of the screen).
TEST(DesignViewMapping, FarAndNonFinitePointsAreClampedNotWrapped) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(320, 200);
    const vcPixel far = view.WorldToScreen({1e300, -1e300});
    EXPECT_EQ(far.x, 1 << 30);
    // The clamp applies to the offset before it is taken from the bottom row. 199 + 2^30 still
    // fits an int, so the sum cannot wrap.
    EXPECT_EQ(far.y, 199 + (1 << 30));
    const vcPixel nan = view.WorldToScreen({kNaN, kNaN});
    // Only the direction and a large size are asked for: a point that is not a number must end far
    // off the screen, to the left and below.
    EXPECT_LT(nan.x, -(1 << 29));
    EXPECT_GT(nan.y, 1 << 29);
}

TEST(DesignViewZoom, ZoomToBoxShowsLinesAsSquaresAndClampsTheScale) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(300, 200);
    // A box without height is widened about its line to a square of side 1. The smaller of 300 / 1
    // and 200 / 1 is the scale, and the middle of the view stays at y = 0.
    view.ZoomToBox(geBox2({0, 0}, {1, 0}), 0.0, true);
    EXPECT_DOUBLE_EQ(view.GetScale(), 200.0);  // the 1 x 1 square fills the height
    EXPECT_DOUBLE_EQ((view.GetViewBox().MinY + view.GetViewBox().MaxY) / 2, 0.0);

    // The boxes are 2e-12 and 2e12 wide, which asks for scales far beyond both limits.
    struct Case {
        double size, scale;
    } cases[] = {{1e-12, 1e5}, {1e12, 1e-5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        view.ZoomToBox(geBox2({5 - c.size, 7 - c.size}, {5 + c.size, 7 + c.size}), 0.05, true);
        EXPECT_DOUBLE_EQ(view.GetScale(), c.scale);
        // The centre must hold even where the scale was clamped. The allowance grows with the box,
        // as doubles near 1e12 are only about 1e-4 apart.
        EXPECT_NEAR((view.GetViewBox().MinX + view.GetViewBox().MaxX) / 2, 5.0, 1e-6 * std::max(1.0, c.size));
        EXPECT_NEAR((view.GetViewBox().MinY + view.GetViewBox().MaxY) / 2, 7.0, 1e-6 * std::max(1.0, c.size));
    }
    // A box with a NaN and a box that is a single point are both refused. Only a line, which has a
    // length in one direction, is treated as a square.
    const double before = view.GetScale();
    view.ZoomToBox(BoxWithNaN(), 0.05, true);
    view.ZoomToBox(geBox2({2, 2}, {2, 2}), 0.05, true);
    EXPECT_EQ(view.GetScale(), before);
}

TEST(DesignViewZoom, ZoomAtKeepsTheWorldPointAndItsLimits) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(320, 200);
    // Zooming about a pixel moves the origin so that the world point under that pixel stays. Ten
    // steps in and ten out must bring back both scale and point.
    const gePoint2 under = view.ScreenToWorld({37, 121});
    for (int i = 0; i < 10; ++i) view.ZoomAt(37, 121, 1);
    for (int i = 0; i < 10; ++i) view.ZoomAt(37, 121, -1);
    EXPECT_NEAR(view.GetScale(), 10.0, 1e-9);
    EXPECT_NEAR(view.ScreenToWorld({37, 121}).x, under.x, 1e-9);
    EXPECT_NEAR(view.ScreenToWorld({37, 121}).y, under.y, 1e-9);
    // More steps than the range needs, so the scale comes to rest on the limit itself and can be
    // compared exactly. The way down covers the whole range and gets more steps.
    for (int i = 0; i < 200; ++i) view.ZoomAt(0, 0, 1);
    EXPECT_EQ(view.GetScale(), vcDesignView::kMaxScale);
    for (int i = 0; i < 400; ++i) view.ZoomAt(0, 0, -1);
    EXPECT_EQ(view.GetScale(), vcDesignView::kMinScale);
}

TEST(DesignViewScroll, StepTable) {
    // The range is 0 to 300 with 100 visible, so a line is a twentieth of the view, 5, and a page
    // half of it, 50. Steps are cut at the ends: at 198 the view reaches 298 and only 2 are left,
    // and at 2 a line up gives -2.
    struct Case {
        int code;
        double visibleMin, expected;
    } cases[] = {
        {vcDesignView::kLineDown, 0, 5},       {vcDesignView::kLineUp, 50, -5},
        {vcDesignView::kPageDown, 0, 50},      {vcDesignView::kPageUp, 100, -50},
        {vcDesignView::kLineDown, 198, 2},     {vcDesignView::kPageDown, 180, 20},  // page down stops at the end
        {vcDesignView::kLineUp, 2, -2},        {vcDesignView::kPageUp, 30, -30},
        {vcDesignView::kTop, 30, 0},           {vcDesignView::kEndScroll, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.visibleMin);
        EXPECT_DOUBLE_EQ(vcDesignView::ComputeScrollStep(c.code, 0, 300, c.visibleMin, 100, 0, 1), c.expected);
    }
    // The thumb at 450 with a page of 100 centres the view at 500/1000 of the range.
    EXPECT_DOUBLE_EQ(vcDesignView::ComputeScrollStep(vcDesignView::kThumbTrack, 0, 300, 0, 100, 450, 100), 100.0);
}

TEST_F(DesignViewTest, FirstAcceptedSizeFitsTheMaterialAndSetsTheBars) {
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    EXPECT_EQ(doc.GetCadView(), &view);
    view.OnSize(400, 300, false);
    // A size that comes with false is not taken over, so the fit waits for the first accepted one.
    EXPECT_EQ(view.GetClientWidth(), 0);
    view.OnSize(400, 300, true);
    // The 100 x 50 material with a margin is 105 x 52.5. The width is the tighter fit, as 400 /
    // 105 is less than 300 / 52.5.
    EXPECT_NEAR(view.GetScale(), 400 / 105.0, 1e-12);
    EXPECT_NEAR((view.GetViewBox().MinX + view.GetViewBox().MaxX) / 2, 50.0, 1e-9);
    EXPECT_GT(window.pageH, 0);
    // The range is the material widened by its own size on both sides: the view
    // shows a third of it, centred.
    EXPECT_EQ(window.pageH, 350);
    // The range runs from -100 to 200 in thousandths. The view is 105 wide, 105 / 300 or 350, and
    // starts at -2.5, so (-2.5 + 100) / 300 gives 325.
    EXPECT_EQ(window.positionH, 325);
    view.OnScroll(false, vcDesignView::kLineDown, 0);
    // One line is 0.05 of the visible 105, so the left edge moves from -2.5 to 2.75.
    EXPECT_NEAR(view.GetViewBox().MinX, -2.5 + 0.05 * 105, 1e-9);
    // Clears the link in both directions, so the document is not left with a pointer to a view
    // that is about to go.
    view.SetDocument(nullptr);
    EXPECT_EQ(doc.GetCadView(), nullptr);
}

TEST_F(DesignViewTest, InputTable) {
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    view.OnSize(320, 200, true);
    const double scale = view.GetScale();
    using V = vcDesignView;

    // Wheel with a button held: nothing.
    view.OnWheel(V::kLeftButton, 120, {10, 10});
    EXPECT_EQ(view.GetScale(), scale);

    // Shift + right drag: 5 rows do not zoom, 6 do; the release is the view's.
    view.OnRButtonDown(V::kRightButton | V::kShift, {100, 100});
    EXPECT_TRUE(view.IsZoomDragging());
    view.OnMouseMove(V::kRightButton, {100, 95});
    EXPECT_EQ(view.GetScale(), scale);
    view.OnMouseMove(V::kRightButton, {100, 94});
    // Six rows upwards make one zoom step in, a factor of 1.25.
    EXPECT_DOUBLE_EQ(view.GetScale(), scale * 1.25);
    view.OnLButtonDown(V::kLeftButton, {100, 94});  // ignored while zoom-dragging
    view.OnRButtonUp(0, {100, 94});
    EXPECT_FALSE(view.IsZoomDragging());
    EXPECT_FALSE(window.capture);
    // The whole gesture, with the left press in the middle of it, stayed with the view, so the
    // next check starts from an empty log.
    EXPECT_TRUE(MouseLog().empty());

    // A plain right click reaches the tool, down and up.
    view.OnRButtonDown(V::kRightButton, {5, 5});
    view.OnRButtonUp(0, {5, 5});
    EXPECT_EQ(MouseLog(), (std::vector<std::string>{"RDown", "RUp"}));

    // A middle drag holds the world point under the cursor; a right release
    // during it is ignored.
    const gePoint2 held = view.ScreenToWorld({50, 50});
    view.OnMButtonDown(V::kMiddleButton, {50, 50});
    // Moves the cursor 30 right and 20 down, which is the scroll expected below.
    view.OnMouseMove(V::kMiddleButton, {80, 70});
    view.OnRButtonUp(0, {80, 70});
    EXPECT_TRUE(view.IsPanning());
    view.OnMButtonUp(0, {80, 70});
    EXPECT_FALSE(view.IsPanning());
    EXPECT_NEAR(view.ScreenToWorld({80, 70}).x, held.x, 1e-9);
    EXPECT_NEAR(view.ScreenToWorld({80, 70}).y, held.y, 1e-9);
    // A small pan scrolled the pixels and repainted the strips.
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "Scroll(30,20)"), window.calls.end());
    // Moving the picture right by 30 and down by 20 bares a strip at the left and one at the top.
    // Both are repainted 2 pixels wider than the move, up to column 32 and row 22.
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "Invalidate(0,0,32,200)"), window.calls.end());
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "Invalidate(0,0,320,22,erase)"), window.calls.end());
    view.SetDocument(nullptr);
}

TEST_F(DesignViewTest, BackgroundPixels) {
    mcMachineProperties* machine = nullptr;
    CreateDefaultMachine();
    machine = GetDefaultMachine();
    machine->UseBedExtent = false;
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    view.OnSize(320, 200, true);
    // Set after OnSize, because the first accepted size fits the material and would overwrite
    // scale and origin. With 2 pixels to the unit, x = 0 falls at (0 + 20) * 2 = 40 and y = 0 on
    // row 199 - 40 = 159.
    view.SetScale(2.0);
    view.SetOrigin({-20, -20});  // material (0,0)-(100,50) at x 40..240, rows 159..59
    std::vector<std::uint32_t> px(320 * 200, 0);
    vcPixelRaster raster(px.data(), 320, 200, 320);
    // The axes run along x = 0 and y = 0, the left and bottom edges of this material, and would
    // cover the edge pixels checked first.
    view.showOriginAxes = false;
    view.Paint(raster, {0, 0, 320, 200});
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 320 + x]; };
    EXPECT_EQ(at(5, 5), vcRasterColour(vcDesignView::kOutsideColour));
    EXPECT_EQ(at(100, 100), vcRasterColour(vcDesignView::kMaterialColour));
    EXPECT_EQ(at(40, 100), vcRasterColour(0));   // left edge
    EXPECT_EQ(at(240, 100), vcRasterColour(0));  // right edge
    // Column 241 and row 160 are the first ones past the right and bottom edges, where the shadow
    // falls. Row 58, just above the top edge, has none.
    EXPECT_EQ(at(241, 100), vcRasterColour(vcDesignView::kShadowColour));
    EXPECT_EQ(at(100, 160), vcRasterColour(vcDesignView::kShadowColour));
    EXPECT_EQ(at(40, 58), vcRasterColour(vcDesignView::kOutsideColour));
    view.showOriginAxes = true;
    view.Paint(raster, {0, 0, 320, 200});
    EXPECT_EQ(at(100, 159), vcRasterColour(vcDesignView::kAxisColour));  // y = 0 over the bottom edge
    EXPECT_EQ(at(40, 10), vcRasterColour(vcDesignView::kAxisColour));    // x = 0 through the outside

    // A material box that is not finite paints the outside colour and zooms nothing.
    GetAppMaterialBlock().Box.MaxX = kNaN;
    const double scale = view.GetScale();
    view.OnZoomToFit();
    EXPECT_EQ(view.GetScale(), scale);
    view.showOriginAxes = false;
    view.Paint(raster, {0, 0, 320, 200});
    // The raster is not cleared between paints, so these pixels still held the material and its
    // edge and must have been painted over.
    EXPECT_EQ(at(100, 100), vcRasterColour(vcDesignView::kOutsideColour));
    EXPECT_EQ(at(40, 100), vcRasterColour(vcDesignView::kOutsideColour));
    view.SetDocument(nullptr);
}

TEST(DesignViewInvalidation, OffScreenBoxesInvalidateNothing) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(320, 200);
    view.InvalidateBox(geBox2({-100, -100}, {-50, -50}), 2);
    view.InvalidateBox(BoxWithNaN(), 2);
    EXPECT_TRUE(window.calls.empty());
    view.InvalidateBox(geBox2({1, 1}, {2, 2}), 2);
    // At 10 pixels to the unit the corners fall on (10, 189) and (20, 179). Two pixels of margin
    // on each side make the rectangle 8, 177 to 22, 191.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"Invalidate(8,177,22,191,erase)"}));
}

}  // namespace unity_vcDesignViewTest
