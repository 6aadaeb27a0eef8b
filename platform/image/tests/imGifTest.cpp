#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imImage.h"
#include "tpTestSupport.h"

namespace unity_imGifTest {

// PIL decodes our GIF: size, mode, every index (top row first) and the palette.
std::string DecodeWithPil(const std::vector<std::uint8_t>& gif) {
    const std::string path = tp::testing::WriteTempFile(std::string(gif.begin(), gif.end()), ".gif");
    const auto r = tp::testing::RunPython(
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.stdin.read().strip()); im.load()\n"
        "print(im.format, im.mode, im.size[0], im.size[1])\n"
        "print(bytes(im.getdata()).hex())\n"
        "print(bytes(im.getpalette()[:768]).hex())\n",
        path);
    std::remove(path.c_str());
    return r.out;
}

std::string Hex(const std::vector<std::uint8_t>& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : b) s += {digits[v >> 4], digits[v & 15]};
    return s;
}

// Indexes from the top row down, as a GIF stores them, and the palette as RGB.
std::string Expected(const imImage& img) {
    std::vector<std::uint8_t> indexes, palette;
    for (int y = img.GetHeight() - 1; y >= 0; --y)
        for (int x = 0; x < img.GetWidth(); ++x) indexes.push_back(img.GetIndex(x, y));
    for (const imColour& c : img.Palette()) palette.insert(palette.end(), {c.red, c.green, c.blue});
    return "GIF P " + std::to_string(img.GetWidth()) + " " + std::to_string(img.GetHeight()) + "\n" + Hex(indexes) +
           "\n" + Hex(palette) + "\n";
}

TEST(imGif, PilDecodesEveryIndexAndThePalette) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    // Flat runs (long codes), a gradient and noise: noise fills the 4096-code
    // table several times over, so the table restarts are exercised too.
    struct Case {
        const char* what;
        int width, height;
        int kind;
    };
    for (const Case& c : {Case{"flat", 64, 3, 0}, Case{"gradient", 257, 31, 1}, Case{"noise", 300, 200, 2},
                          Case{"one pixel", 1, 1, 0}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<imImage> img = imImage::Create(c.width, c.height, imImage::Kind::Indexed);
        ASSERT_TRUE(img);
        img->Palette() = imPreviewPalette();
        std::mt19937 random(7);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                img->SetIndex(x, y,
                              static_cast<std::uint8_t>(c.kind == 0 ? 17 : c.kind == 1 ? (x + y) % 256 : random() % 256));
        const std::vector<std::uint8_t> gif = imEncodeGif8(*img);
        ASSERT_FALSE(gif.empty());
        EXPECT_EQ(DecodeWithPil(gif), Expected(*img));
    }
}

TEST(imGif, TrueColourImagesAreRefused) {
    std::unique_ptr<imImage> rgb = imImage::Create(4, 4, imImage::Kind::Rgb);
    EXPECT_TRUE(imEncodeGif8(*rgb).empty());
}

TEST(imPreviewPalette, CubeThenGreysAndNearestMappingKeepsFlatAreasFlat) {
    const imPalette p = imPreviewPalette();
    EXPECT_EQ(p[0], (imColour{0, 0, 0, 0}));
    EXPECT_EQ(p[215], (imColour{255, 255, 255, 0}));
    EXPECT_EQ(p[1], (imColour{51, 0, 0, 0}));    // blue steps fastest
    EXPECT_EQ(p[36], (imColour{0, 0, 51, 0}));   // red slowest
    for (int i = 216; i < 256; ++i) {
        EXPECT_EQ(p[i].red, p[i].green);
        EXPECT_EQ(p[i].green, p[i].blue);
        EXPECT_GT(p[i].red, i == 216 ? 0 : p[i - 1].red);
    }
    std::unique_ptr<imImage> src = imImage::Create(8, 2, imImage::Kind::Rgb);
    for (int x = 0; x < 8; ++x) {
        src->SetColour(x, 0, imColour{0, 0, 250, 0});      // nearly pure red
        src->SetColour(x, 1, imColour{130, 130, 130, 0});  // a grey between two cube steps
    }
    std::unique_ptr<imImage> mapped = imMapToPaletteNearest(*src, p, 256);
    ASSERT_TRUE(mapped);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(mapped->GetIndex(x, 0), 180);  // r = 5, g = 0, b = 0
        EXPECT_GE(mapped->GetIndex(x, 1), 216);  // a grey of the grey ramp, no dither
        EXPECT_EQ(mapped->GetIndex(x, 1), mapped->GetIndex(0, 1));
    }
    EXPECT_FALSE(imMapToPaletteNearest(*src, p, 0));
}

}  // namespace unity_imGifTest
