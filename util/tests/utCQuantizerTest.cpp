// Octree quantization: the leaf limit holds after every pixel, the palette
// merges by pixel weight, and every supported pixel format is read right;
// unsupported and damaged bitmaps are refused.
#include "utCQuantizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace unity_utCQuantizerTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A packed bitmap: BITMAPINFOHEADER, palette, rows (each padded to 4 bytes by
// the caller's row bytes).
Bytes Dib(int width, int height, int bits, const std::vector<utRGBQuad>& palette, const Bytes& rows,
          std::uint32_t compression = 0, std::uint32_t clrUsed = 0xFFFFFFFF) {
    Bytes b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put32(b, 1u | (static_cast<std::uint32_t>(bits) << 16));
    Put32(b, compression);
    Put32(b, static_cast<std::uint32_t>(rows.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, clrUsed == 0xFFFFFFFF ? static_cast<std::uint32_t>(palette.size()) : clrUsed);
    Put32(b, 0);
    for (const auto& q : palette) {
        b.push_back(q.blue);
        b.push_back(q.green);
        b.push_back(q.red);
        b.push_back(q.reserved);
    }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

utRGBQuad Grey(int v, int a = 0) {
    utRGBQuad q;
    q.red = q.green = q.blue = static_cast<std::uint8_t>(v);
    q.reserved = static_cast<std::uint8_t>(a);
    return q;
}

// The one entry of a single-colour palette: the pixel-weighted mean of the image.
utRGBQuad Mean(const Bytes& dib) {
    utCQuantizer q(1, 8);
    EXPECT_TRUE(q.AddImageColours(dib));
    utRGBQuad out[4];
    EXPECT_EQ(q.FillPalette(out), 1);
    return out[0];
}

}  // namespace

TEST(CQuantizerTest, ColourBitsAndLimits) {
    EXPECT_EQ(utCQuantizer(256, 12).GetColourBits(), 8);
    EXPECT_EQ(utCQuantizer(256, -1).GetColourBits(), 8);
    EXPECT_EQ(utCQuantizer(256, 5).GetColourBits(), 5);
    EXPECT_EQ(utCQuantizer(256, 0).GetColourBits(), 0);
    EXPECT_EQ(utCQuantizer(4, 8).GetMaxColours(), 16);
    EXPECT_EQ(utCQuantizer(100, 8).GetMaxColours(), 100);
}

TEST(CQuantizerTest, LeafCountNeverExceedsTheLimit) {
    for (int wanted : {16, 37, 256}) {
        utCQuantizer q(wanted, 8);
        for (int i = 0; i < 300; ++i) {  // 300 distinct colours, spread over the cube
            q.AddColour(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91 + 5),
                        static_cast<std::uint8_t>(i * 53 + i / 7), 0);
            ASSERT_LE(q.GetColourCount(), wanted) << "after colour " << i;
        }
        std::vector<utRGBQuad> palette(256);
        const int n = q.FillPalette(palette);
        EXPECT_EQ(n, q.GetColourCount());
        EXPECT_LE(n, wanted);
        EXPECT_GT(n, 0);
    }
    // A palette shorter than the leaves is never overrun.
    utCQuantizer q(256, 8);
    for (int i = 0; i < 40; ++i) q.AddColour(static_cast<std::uint8_t>(i * 6), 0, 0, 0);
    utRGBQuad small[8];
    EXPECT_EQ(q.FillPalette(small), 8);
}

TEST(CQuantizerTest, TwentyFourBitImageOfThreeHundredColours) {
    // 20 x 15 pixels, every one a different colour; rows of 60 bytes need no padding.
    Bytes rows;
    for (int i = 0; i < 300; ++i) {
        rows.push_back(static_cast<std::uint8_t>(i));          // blue
        rows.push_back(static_cast<std::uint8_t>(i * 7));      // green
        rows.push_back(static_cast<std::uint8_t>(255 - i / 2)); // red
    }
    utCQuantizer q(256, 8);
    ASSERT_TRUE(q.AddImageColours(Dib(20, 15, 24, {}, rows)));
    EXPECT_LE(q.GetColourCount(), 256);
    EXPECT_GT(q.GetColourCount(), 16);
}

TEST(CQuantizerTest, FewColoursMergeNeighbouringLeavesByPixelWeight) {
    // Depth 1: the leaves are the eight octants of the colour cube, in the order
    // red bit, green bit, blue bit.
    utCQuantizer q(4, 1);
    q.AddColour(0, 0, 0, 0);                                   // octant 0, 1 pixel
    for (int i = 0; i < 3; ++i) q.AddColour(0, 0, 200, 0);     // octant 1, 3 pixels
    q.AddColour(0, 200, 0, 0);                                 // octant 2
    q.AddColour(0, 210, 0, 0);                                 // octant 2 again
    q.AddColour(0, 200, 200, 0);                               // octant 3
    for (int oct = 4; oct < 8; ++oct)
        q.AddColour(200, (oct & 2) ? 200 : 0, (oct & 1) ? 200 : 0, 0);
    EXPECT_EQ(q.GetColourCount(), 8);
    utRGBQuad p[4];
    ASSERT_EQ(q.FillPalette(p), 4);
    // Entry 0: octants 0 and 1, blue (0 x 1 + 200 x 3) / 4.
    EXPECT_EQ(p[0].blue, 150);
    EXPECT_EQ(p[0].green, 0);
    // Entry 1: octant 2 (mean green 205, 2 pixels) and octant 3 (200, 200; 1 pixel).
    EXPECT_EQ(p[1].green, (205 * 2 + 200) / 3);
    EXPECT_EQ(p[1].blue, 200 / 3);
    EXPECT_EQ(p[3].red, 200);

    // As many leaves as wanted or fewer: copied as they are.
    utCQuantizer two(4, 8);
    two.AddColour(10, 20, 30, 0);
    two.AddColour(250, 240, 230, 0);
    ASSERT_EQ(two.FillPalette(p), 2);
    EXPECT_EQ(p[0].red, 10);
    EXPECT_EQ(p[1].blue, 230);
}

TEST(CQuantizerTest, ReadsIndexedAndTrueColourPixels) {
    // 1 bit: 10 x 2, 7 white pixels of 20. Rows are 4 bytes.
    {
        const Bytes rows = {0b10110000, 0b01000000, 0, 0, 0b00000111, 0b00000000, 0, 0};
        const utRGBQuad m = Mean(Dib(10, 2, 1, {Grey(0), Grey(255)}, rows));
        EXPECT_EQ(m.red, 255 * 7 / 20);
    }
    // 4 bits: indices 1, 15, 2 (high half first); palette entry k is grey 10 k with alpha k.
    {
        std::vector<utRGBQuad> pal;
        for (int k = 0; k < 16; ++k) pal.push_back(Grey(10 * k, k));
        const Bytes rows = {0x1F, 0x20, 0, 0};
        const utRGBQuad m = Mean(Dib(3, 1, 4, pal, rows));
        EXPECT_EQ(m.green, (10 + 150 + 20) / 3);
        EXPECT_EQ(m.reserved, (1 + 15 + 2) / 3);
    }
    // 8 bits with a palette count of 0 (a full palette of 256) and row padding;
    // negative height (top-down rows).
    {
        std::vector<utRGBQuad> pal;
        for (int k = 0; k < 256; ++k) pal.push_back(Grey(k));
        const Bytes rows = {100, 200, 0, 0xEE, 50, 50, 0, 0xEE};  // padding bytes must not count
        const utRGBQuad m = Mean(Dib(2, -2, 8, pal, rows, 0, 0));
        EXPECT_EQ(m.blue, (100 + 200 + 50 + 50) / 4);
    }
    // 8 bits, an index beyond a short palette reads black.
    {
        const Bytes rows = {0, 9, 0, 0};
        const utRGBQuad m = Mean(Dib(2, 1, 8, {Grey(200)}, rows));
        EXPECT_EQ(m.red, 100);
    }
    // 24 bits: blue, green, red, 3 pixels and 3 bytes of padding per row.
    {
        const Bytes rows = {10, 20, 30, 10, 20, 30, 10, 20, 30, 0xFF, 0xFF, 0xFF,
                            40, 50, 60, 40, 50, 60, 40, 50, 60, 0xFF, 0xFF, 0xFF};
        const utRGBQuad m = Mean(Dib(3, 2, 24, {}, rows));
        EXPECT_EQ(m.blue, 25);
        EXPECT_EQ(m.green, 35);
        EXPECT_EQ(m.red, 45);
    }
}

TEST(CQuantizerTest, RefusesUnsupportedAndDamagedBitmaps) {
    const Bytes rows32(16, 0x80);
    const Bytes rows24 = {1, 2, 3, 0};
    struct Case {
        const char* what;
        Bytes dib;
    } cases[] = {
        {"32 bits", Dib(2, 2, 32, {}, rows32)},
        {"16 bits", Dib(2, 2, 16, {}, rows32)},
        {"run-length packing", Dib(1, 1, 8, {Grey(1)}, rows24, 1)},
        {"rows cut short", Dib(1, 2, 24, {}, rows24)},
        {"palette beyond the data", Dib(1, 1, 8, {}, rows24, 0, 1000)},
        {"zero width", Dib(0, 1, 24, {}, rows24)},
        {"zero height", Dib(1, 0, 24, {}, rows24)},
        {"huge height", Dib(1, 0x7FFFFFFF, 24, {}, rows24)},
        {"header only in part", Bytes(20, 0)},
    };
    for (const Case& c : cases) {
        utCQuantizer q(256, 8);
        EXPECT_FALSE(q.AddImageColours(c.dib)) << c.what;
        EXPECT_EQ(q.GetColourCount(), 0) << c.what;
    }
}

}  // namespace unity_utCQuantizerTest
