// Drawing into the pixel raster: XOR feedback undoes itself exactly, labels and
// saved backgrounds put every pixel back, clipped lines keep their pixels and
// non-finite points lose only their own segments.
#include "vcDesignView.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "imImage.h"
#include "vcViewWindow.h"

namespace unity_vcRasterDrawingTest {

namespace {

struct Surface {
    int width, height;
    std::vector<std::uint32_t> pixels;
    vcPixelRaster raster;
    Surface(int w, int h, std::uint32_t seed)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h), raster(nullptr, 0, 0, 0) {
        std::mt19937 random(seed);
        for (std::uint32_t& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
        raster.Reset(pixels.data(), w, h, w);
    }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct ViewOn {
    vcRecordingWindow window;
    vcDesignView view{&window};
    explicit ViewOn(Surface& s) {
        view.SetClientSize(s.width, s.height);
        view.SetWindowTarget(&s.raster);
    }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(RasterDrawing, XorFeedbackDrawnTwiceRestoresEveryPixel) {
    Surface s(320, 200, 7);
    const std::vector<std::uint32_t> before = s.pixels;
    ViewOn v(s);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coord(-20.0, 60.0);
    std::vector<gePoint2> points;
    for (int i = 0; i < 40; ++i) points.push_back({coord(random), coord(random)});
    for (bool dotted : {false, true}) {
        for (int pass = 0; pass < 2; ++pass) {
            v.view.SetDrawColour(0x3366CC, dotted, true);  // the marker leaves its own colour current
            v.view.DrawPolyline(points.data(), static_cast<int>(points.size()), true);
            v.view.DrawXorRectangle({-5, 10}, {400, 150}, dotted, 0x00FF00);
            v.view.DrawMarker(points[3], 4, 0xFF0000, true, false, 0);
            const vcPixel screen[] = {{0, 0}, {319, 199}, {319, 0}, {10, 190}};
            v.view.DrawScreenPolyline(screen, 4, true);
        }
        EXPECT_TRUE(s.pixels == before) << "dotted " << dotted;
    }
}

TEST(RasterDrawing, AnXorPolylineKeepsItsJointPixel) {
    Surface s(40, 40, 3);
    const Surface before(40, 40, 3);
    ViewOn v(s);
    v.view.SetDrawColour(0xFFFFFF, false, true);
    const vcPixel pts[] = {{10, 10}, {20, 10}, {20, 30}};
    v.view.DrawScreenPolyline(pts, 3, true);
    EXPECT_EQ(s.At(20, 10), before.At(20, 10) ^ 0xFFFFFFu);  // the joint: drawn once, not twice
    EXPECT_EQ(s.At(15, 10), before.At(15, 10) ^ 0xFFFFFFu);
    EXPECT_EQ(s.At(20, 29), before.At(20, 29) ^ 0xFFFFFFu);
    EXPECT_EQ(s.At(20, 30), before.At(20, 30));  // the last pixel is left out
}

TEST(RasterDrawing, LabelsAndBackgroundSlotsPutThePixelsBack) {
    Surface s(200, 120, 5);
    const std::vector<std::uint32_t> before = s.pixels;
    ViewOn v(s);
    for (int anchor = -1; anchor <= 6; ++anchor) {
        SCOPED_TRACE(anchor);
        vcBackgroundSlot slot;
        vcPixelRect rect;
        ASSERT_TRUE(v.view.DrawLabel("X:12.5\n\nY:-3", 190, 5, &rect, &slot, false, anchor, 0));
        EXPECT_EQ(rect.bottom - rect.top, 2 * 14 + 4);  // two lines: the empty one is dropped
        EXPECT_FALSE(s.pixels == before);
        v.view.RestoreBackground(slot);
        EXPECT_TRUE(s.pixels == before);
    }
    vcPixelRect rect;
    std::string many;
    for (int i = 0; i < 25; ++i) many += "line\n";
    ASSERT_TRUE(v.view.DrawLabel(many, 0, 0, &rect, nullptr, true, 6, 0));
    EXPECT_EQ(rect.bottom - rect.top, vcDesignView::kMaxLabelLines * 14 + 4);
    EXPECT_FALSE(v.view.DrawLabel("", 0, 0, &rect, nullptr, true, 6, 0));
}

TEST(RasterDrawing, ClippedLinesKeepTheirPixels) {
    // A line drawn into a clip rectangle sets exactly the pixels of the same
    // line drawn whole, inside that rectangle, also when its ends are far off.
    std::mt19937 random(21);
    std::uniform_int_distribution<int> near(-300, 600), far(-(1 << 30), 1 << 30);
    for (int i = 0; i < 300; ++i) {
        const bool huge = i % 3 == 0;
        const vcPixel a{huge ? far(random) : near(random), near(random)};
        const vcPixel b{near(random), huge ? far(random) : near(random)};
        Surface whole(300, 200, 1), clipped(300, 200, 1);
        if (!huge) whole.raster.Line(a, b, 0xFFFFFF, vcLineMode::Solid);
        const vcPixelRect clip{40, 30, 250, 170};
        clipped.raster.SetClip(clip);
        clipped.raster.Line(a, b, 0xFFFFFF, vcLineMode::Solid);
        const Surface untouched(300, 200, 1);
        int outside = 0, differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                if (!in) outside += clipped.At(x, y) != untouched.At(x, y);
                else if (!huge) differ += clipped.At(x, y) != whole.At(x, y);
            }
        EXPECT_EQ(outside, 0) << i;
        EXPECT_EQ(differ, 0) << i;
    }
}

TEST(RasterDrawing, NonFinitePointsLoseOnlyTheirSegments) {
    Surface s(100, 100, 9);
    ViewOn v(s);
    v.view.SetScale(1.0);
    v.view.SetDrawColour(0xFFFFFF, false, true);
    const gePoint2 pts[] = {{10, 89}, {50, 89}, {kNaN, 5}, {10, 49}, {50, 49}};
    v.view.DrawPolyline(pts, 5, false);
    EXPECT_EQ(s.At(30, 10), 0xFFFFFFFFu);  // first segment (world y 89 is row 10)
    EXPECT_EQ(s.At(30, 50), 0xFFFFFFFFu);  // last segment
    EXPECT_NE(s.At(30, 30), 0xFFFFFFFFu);
}

TEST(RasterDrawing, ImagesStretchAndKeepTransparentPixelsOut) {
    Surface s(20, 20, 4);
    const Surface before(20, 20, 4);
    ViewOn v(s);
    std::unique_ptr<imImage> image = imImage::Create(2, 2, imImage::Kind::Indexed);
    ASSERT_NE(image, nullptr);
    image->Palette()[1] = {0, 0, 255, 0};  // red
    image->Palette()[2] = {255, 0, 0, 0};  // blue
    image->SetIndex(0, 1, 1);              // top-left (rows from the bottom)
    image->SetIndex(1, 1, 2);              // top-right
    image->SetIndex(0, 0, 3);              // bottom-left: transparent
    image->SetIndex(1, 0, 2);
    image->SetTransparentIndex(3);
    v.view.DrawImage(*image, {4, 4, 8, 8});
    EXPECT_EQ(s.At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(s.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(s.At(7, 4), 0xFF0000FFu);
    EXPECT_EQ(s.At(7, 7), 0xFF0000FFu);
    EXPECT_EQ(s.At(4, 7), before.At(4, 7));  // transparent
    EXPECT_EQ(s.At(8, 8), before.At(8, 8));  // outside
    // A huge rectangle costs only its visible part.
    v.view.DrawImage(*image, {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30});
    EXPECT_EQ(s.At(0, 0), 0xFF0000FFu);  // the centre: the bottom-right quarter
}

}  // namespace unity_vcRasterDrawingTest
