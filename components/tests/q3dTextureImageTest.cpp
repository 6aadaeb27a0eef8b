/*
 * Checks how a texture picture maps grid cells to pixels, loads and copies pictures, and keeps its
 * archive form. Many cases paint each pixel with a colour that tells its position, then compare
 * what the cell mapping reads with the raw pixels in the stored bytes. Store makes those bytes,
 * ImageBlock cuts the bitmap out of them, and BmpFile adds a file header so that Python's PIL can
 * act as an independent reader. The archive cases overwrite good bytes at chosen offsets, so they
 * depend on the exact field order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arArchive.h"
#include "q3dTextureImage.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "utParallelRows.h"
#include "tpTestRun.h"

namespace unity_q3dTextureImageTest {

using tp::testing::ByteWriter;
using tp::testing::Bytes;
using tp::testing::FromHex;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// A colour that names its pixel: column in the low 12 bits, row in the high 12.
std::uint32_t PixelName(std::int32_t column, std::int32_t row)
{
    // Names stay distinct while both numbers are in 0..4095, and they fill just the 24 bits that a
    // stored pixel keeps. Column 51, row 5 gives 0x5033.
    return static_cast<std::uint32_t>(column) | (static_cast<std::uint32_t>(row) << 12);
}

// A picture of that size, every pixel painted with its name (at scale 1).
q3dTextureImage NamedPixels(std::int32_t width, std::int32_t height)
{
    q3dTextureImage t(width, height);
    // A new picture has scale 1, so cell (x, y) is pixel (x, y) here. Call SetTargetSize only
    // after painting, or the cells no longer match the pixels one to one. The writes also reach
    // the last column and row, which GetTexelColour at scale 1 never reads because its wrap period
    // is one short.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) t.SetTexelColour(x, y, PixelName(x, y));
    return t;
}

Bytes Store(q3dTextureImage& t)
{
    // Serialize works in both directions and the archive decides which, so the picture can't be
    // const even when it is only written out.
    return StoreBytes([&](arArchive& ar) { t.Serialize(ar); });
}

std::string ReadError(const Bytes& bytes)
{
    // Loads into a fresh picture, so nothing from an earlier case carries over. The result is the
    // error text, and an empty string means that the bytes were accepted.
    return LoadError(bytes, [](arArchive& ar) { q3dTextureImage t; t.Serialize(ar); });
}

// The image block of a stored texture (empty without one).
Bytes ImageBlock(q3dTextureImage& t)
{
    // Walks the archive in the order Serialize writes it: version, path, display name, image flag,
    // then width, height and block length. The two ReadString calls fit version 2; version 1 has
    // no display name, so the same walk would run out of step there.
    const Bytes stored = Store(t);
    arArchive ar{std::span<const std::uint8_t>(stored)};
    std::int32_t version = 0;
    ar >> version;
    ar.ReadString();
    ar.ReadString();
    std::uint8_t hasImage = 0;
    ar >> hasImage;
    if (!hasImage) return {};
    std::uint32_t width = 0, height = 0, length = 0;
    ar >> width >> height >> length;
    Bytes block(length);
    ar.Read(block.data(), length);
    return block;
}

// The image block behind a 14-byte file header: a BMP file any decoder reads.
std::string BmpFile(q3dTextureImage& t)
{
    // The file header is 2 + 4 + 4 + 4 = 14 bytes: the mark, the file size, a reserved zero and
    // the offset of the pixels. A 24-bit bitmap has no palette, so the pixels start right after
    // the 40-byte info header, at 54. For 5 x 3 pixels the block is 88 bytes and the file 102.
    const Bytes block = ImageBlock(t);
    ByteWriter file;
    file.str("BM").u32(static_cast<std::uint32_t>(14 + block.size())).u32(0).u32(14 + 40);
    file.raw(block.data(), block.size());
    return std::string(file.b.begin(), file.b.end());
}

// The block's pixel at (x, y), y counted from the bottom, as 0x00BBGGRR.
std::uint32_t BlockPixel(const Bytes& block, int width, int x, int y)
{
    // Rows are padded to a multiple of four bytes. Width 5 gives 15 + 3 = 18, rounded down to 16;
    // width 3 gives 12.
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    // The 40 skipped bytes are the info header, which is part of the block. There is no bounds
    // check, so x and y must lie inside the picture.
    const std::uint8_t* p = block.data() + 40 + y * stride + 3 * x;
    // A bitmap stores blue, green, red, so the third byte goes into the low bits to match the
    // colour order of SetTexelColour.
    return std::uint32_t{p[2]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
}

// Pixels printed by Python as "r g b" triples, rows from the top.
std::vector<std::uint32_t> ParsePixels(std::istream& in, std::size_t count)
{
    // Stops at the first thing that isn't a number, so the result can be shorter than count and
    // callers check its size before indexing. Otherwise the stream is left behind the last triple,
    // which lets the next picture be read from the same output.
    std::vector<std::uint32_t> out;
    unsigned r = 0, g = 0, b = 0;
    while (out.size() < count && in >> r >> g >> b) out.push_back(r | (g << 8) | (b << 16));
    return out;
}

// Packs as 0x00BBGGRR, so Colour(1, 2, 3) is 0x030201. Parts above 255 would spill into the next
// one.
std::uint32_t Colour(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

}  // namespace

// The scale is 512 / 100 = 5.12 and not 1024 / 100 = 10.24, so a cell covers as many pixels across
// as it does up. A pixel index is floor(cell * scale), brought into 0..period - 1, with a period
// of the size minus one.
TEST(q3dTextureImage, WidePictureOverSquareGridTakesTheHeightRatioAndWrapsOneShortOfTheSize)
{
    q3dTextureImage t = NamedPixels(1024, 512);
    t.SetTargetSize(100, 100);
    EXPECT_FLOAT_EQ(t.GetScale(), 5.12f);
    EXPECT_EQ(t.GetWrapWidth(), 1023);
    EXPECT_EQ(t.GetWrapHeight(), 511);
    EXPECT_EQ(t.GetTargetColumns(), 100);
    EXPECT_EQ(t.GetTargetRows(), 100);

    // Each row holds a cell and the pixel it must read. Cell 100 depends on rounding: 5.12f lies
    // slightly below 5.12, so the exact product is just under 512 and its floor would be 511,
    // while a product rounded to float is 512. That decides between column 511 and 512, and
    // between row 0 and 1.
    struct Case {
        std::int32_t x, y, column, row;
    } const cases[] = {
        {0, 0, 0, 0},
        {10, 1, 51, 5},          // 51.2, 5.12
        {100, 100, 512, 1},      // 512 exactly: 100 cells of 5.12 reach pixel 512
        {201, 101, 6, 6},        // 1029.12 - 1023, 517.12 - 511
        {1001, 99, 10, 506},     // 5125.12 - 5 * 1023
        {-1, -1, 1017, 505},     // floor(-5.12) = -6, taken as non-negative
        {-201, -101, 1016, 504},  // -1030 + 2046, -518 + 1022
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cell " << c.x << ", " << c.y);
        EXPECT_EQ(t.GetTexelColour(c.x, c.y), PixelName(c.column, c.row));
    }
}

TEST(q3dTextureImage, TargetSizeWithoutImageOrCellsKeepsScaleOne)
{
    // Without an image the wrap period is -1 and a read gives 0, so both must be handled before a
    // modulus or a pixel offset is worked out.
    q3dTextureImage none;
    none.SetTargetSize(30, 20);
    EXPECT_EQ(none.GetScale(), 1.0f);
    EXPECT_EQ(none.GetWrapWidth(), -1);
    EXPECT_EQ(none.GetTexelColour(3, 4), 0u);
    none.SetTexelColour(0, 0, 0xFFFFFF);  // nothing to write into
    EXPECT_FALSE(none.HasImage());

    // A zero or negative side gives no image. 65536 x 65536 is 2^32 pixels, which a 32-bit product
    // would turn into 0, so the size has to be judged in wider arithmetic.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {65536, 65536}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        q3dTextureImage bad(w, h);
        EXPECT_FALSE(bad.HasImage());
        EXPECT_EQ(bad.GetScale(), 1.0f);
        EXPECT_EQ(bad.GetTargetColumns(), -1);
    }

    // A grid of 0 columns gives no usable ratio, so the scale stays 1 instead of coming from a
    // division by zero. The wrap period still follows the picture: 8 - 1 = 7.
    q3dTextureImage t(8, 4);
    t.SetTargetSize(0, 10);
    EXPECT_EQ(t.GetScale(), 1.0f);
    EXPECT_EQ(t.GetWrapWidth(), 7);
}

// Width 1 makes the wrap period 0, and a modulus by 0 is undefined. Column 0 has to be chosen
// without it, for cells on both sides of the origin.
TEST(q3dTextureImage, OnePixelWidePictureReadsColumnZero)
{
    q3dTextureImage t = NamedPixels(1, 3);
    EXPECT_EQ(t.GetWrapWidth(), 0);
    EXPECT_EQ(t.GetTexelColour(5, 1), PixelName(0, 1));
    EXPECT_EQ(t.GetTexelColour(-7, 3), PixelName(0, 1));  // row period 2
}

TEST(q3dTextureImage, SetTexelOutsideTheImageWritesNothing)
{
    q3dTextureImage t(3, 2);
    // Comparing stored bytes also covers the row padding. Three pixels take 9 of the 12 bytes in a
    // row, so a write to column 3 would land in bytes 9 to 11, where no pixel read would notice
    // it. The largest column would overflow a 32-bit byte offset if it were multiplied before the
    // range check.
    const Bytes before = Store(t);
    for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}, {std::numeric_limits<std::int32_t>::max(), 1}}) {
        t.SetTexelColour(x, y, 0xFFFFFF);
    }
    EXPECT_EQ(Store(t), before);
}

TEST(q3dTextureImage, FillPaintsEveryPixelAndForgetsThePath)
{
    q3dTextureImage t(3, 2);
    t.Fill(Colour(1, 2, 3));
    const Bytes block = ImageBlock(t);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(BlockPixel(block, 3, x, y), Colour(1, 2, 3));
    // Byte 49 is the first one after the three pixels of the bottom row.
    EXPECT_EQ(block[40 + 9], 0);  // row padding stays zero
    EXPECT_TRUE(t.GetPath().empty());
}

// --- Pictures read and written against Python's imaging library ---------------------------

TEST(q3dTextureImage, StoredImageBlockIsTheBmpPixelArrayPilReads)
{
    TP_REQUIRE_PYTHON_MODULE("PIL");
    // Five pixels wide: 15 bytes a row, padded to 16.
    q3dTextureImage t = NamedPixels(5, 3);
    const Bytes block = ImageBlock(t);
    ASSERT_EQ(block.size(), 40u + 3 * 16);

    // The script gets the bitmap on standard input and prints one line with format, mode and size,
    // then 15 triples. The reading code below relies on that order.
    const auto r = tp::testing::RunPython(
        "import io, sys\n"
        "from PIL import Image\n"
        "im = Image.open(io.BytesIO(sys.stdin.buffer.read()))\n"
        "print(im.format, im.mode, im.width, im.height)\n"
        "for y in range(im.height):\n"
        "    for x in range(im.width):\n"
        "        print(*im.getpixel((x, y)))\n",
        BmpFile(t));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    std::string format, mode;
    int width = 0, height = 0;
    out >> format >> mode >> width >> height;
    EXPECT_EQ(format, "BMP");
    EXPECT_EQ(mode, "RGB");
    ASSERT_EQ(width, 5);
    ASSERT_EQ(height, 3);
    const std::vector<std::uint32_t> pixels = ParsePixels(out, 15);
    ASSERT_EQ(pixels.size(), 15u);
    // Each pixel is compared twice. The first check uses the painted name; the second reads
    // through the cell mapping with periods 4 and 2. At x = 4, top = 1 the column wraps to 0 and
    // the expected index is 1 * 5 + 0 = 5. At y = 2 the row wraps to 0, which is PIL's row 2,
    // hence the factor 2.
    for (int top = 0; top < 3; ++top)
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(::testing::Message() << "PIL pixel " << x << ", " << top);
            const int y = 2 - top;  // PIL counts rows from the top
            EXPECT_EQ(pixels[top * 5 + x], PixelName(x, y));
            // The last column and row are outside the wrap period: they read column or row 0.
            EXPECT_EQ(t.GetTexelColour(x, y), pixels[(y == 2 ? 2 : top) * 5 + (x == 4 ? 0 : x)]);
        }
}

TEST(q3dTextureImage, LoadsPilPicturesBottomRowFirstAndRaisesPalettesTo24Bits)
{
    TP_REQUIRE_PYTHON_MODULE("PIL");
    // An RGB PNG and a palette GIF of 5 x 3 pixels, then the pixels, rows from the top.
    const auto r = tp::testing::RunPython(
        "import io\n"
        "from PIL import Image\n"
        "im = Image.new('RGB', (5, 3))\n"
        "for y in range(3):\n"
        "    for x in range(5):\n"
        "        im.putpixel((x, y), (40 * x + 7, 90 * y + 3, 255 - 11 * (x + 5 * y)))\n"
        "for fmt, pic in (('PNG', im), ('GIF', im.quantize(colors=16))):\n"
        "    b = io.BytesIO(); pic.save(b, fmt); print(b.getvalue().hex())\n"
        "    for p in pic.convert('RGB').getdata(): print(*p)\n");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    // Both pictures come out of one stream, so the suffixes must stay in the order in which the
    // script saves PNG and GIF.
    for (const char* suffix : {".png", ".gif"}) {
        SCOPED_TRACE(suffix);
        std::string hex;
        out >> hex;
        // For the GIF these are the colours after PIL's own reduction to a palette, so only the
        // loader's palette lookup is being tested.
        const std::vector<std::uint32_t> expected = ParsePixels(out, 15);
        ASSERT_EQ(expected.size(), 15u);
        const Bytes bytes = FromHex(hex);
        const std::string path = tp::testing::WriteTempFile(std::string(bytes.begin(), bytes.end()), suffix);
        q3dTextureImage t(path, "Master");
        // The picture is fully read by the constructor. With the file gone, the checks that follow
        // can only be met from memory.
        std::filesystem::remove(path);
        ASSERT_TRUE(t.HasImage());
        EXPECT_EQ(t.GetPath(), path);
        EXPECT_EQ(t.GetDisplayName(), "Master");
        EXPECT_EQ(t.GetImageWidth(), 5);
        EXPECT_EQ(t.GetImageHeight(), 3);
        // A loaded picture without a grid of its own uses its size in pixels as the grid, which
        // gives scale 1.
        EXPECT_EQ(t.GetTargetColumns(), 5);
        EXPECT_EQ(t.GetScale(), 1.0f);
        const Bytes block = ImageBlock(t);
        for (int top = 0; top < 3; ++top)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(BlockPixel(block, 5, x, 2 - top), expected[top * 5 + x]);
        EXPECT_EQ(t.GetTexelColour(1, 0), expected[2 * 5 + 1]);  // row 0 is PIL's bottom row
    }
}

TEST(q3dTextureImage, FailedLoadKeepsTheOldImage)
{
    const std::string junk = tp::testing::WriteTempFile("not a picture", ".png");
    // When the load in the constructor fails, the display name is dropped along with the path, so
    // the object looks like one made without arguments.
    q3dTextureImage none(junk, "Name");
    EXPECT_FALSE(none.HasImage());
    EXPECT_TRUE(none.GetPath().empty());
    EXPECT_TRUE(none.GetDisplayName().empty());
    EXPECT_FALSE(q3dTextureImage("", "Name").HasImage());

    q3dTextureImage t = NamedPixels(4, 3);
    t.SetTargetSize(2, 2);
    // The stored bytes hold the pixels, path, name, wrap periods, grid and scale, so one
    // comparison shows that a failed load changed none of them. The picture has no path yet, so
    // the empty path given to LoadIfChanged equals the current one and must still return false.
    const Bytes before = Store(t);
    EXPECT_FALSE(t.Load(junk));
    EXPECT_FALSE(t.Load("/nonexistent/folder/picture.png"));
    EXPECT_FALSE(t.LoadIfChanged(""));
    EXPECT_EQ(Store(t), before);
    std::filesystem::remove(junk);
}

TEST(q3dTextureImage, SamePathInAnotherLetterCaseDoesNotReload)
{
    q3dTextureImage red(2, 2), blue(3, 3);
    red.Fill(Colour(255, 0, 0));
    blue.Fill(Colour(0, 0, 255));
    const std::string path = tp::testing::WriteTempFile(BmpFile(red), ".Bmp");
    q3dTextureImage t(path, "Default");
    ASSERT_TRUE(t.HasImage());
    t.SetTargetSize(4, 4);
    EXPECT_EQ(t.GetScale(), 0.5f);

    {
        // Puts a blue 3 x 3 picture under the same path. From here on a reload would show as width
        // 3, while the picture kept in memory is red and 2 wide. The inner block closes the
        // stream, so the data is on disk before the file is copied.
        std::ofstream over(path, std::ios::binary | std::ios::trunc);
        over << BmpFile(blue);
    }
    std::string shouted = path;
    for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // True means that the wanted picture is in place, not that a file was read. Where file names
    // are case sensitive the shouted path doesn't exist, so an attempt to load it would return
    // false.
    EXPECT_TRUE(t.LoadIfChanged(shouted));
    EXPECT_EQ(t.GetImageWidth(), 2);
    EXPECT_EQ(t.GetTexelColour(0, 0), Colour(255, 0, 0));

    // A path that differs otherwise loads, keeping the grid: 3 pixels over 4 cells.
    const std::string other = path + ".copy.bmp";
    std::filesystem::copy_file(path, other);
    EXPECT_TRUE(t.LoadIfChanged(other));
    EXPECT_EQ(t.GetPath(), other);
    EXPECT_EQ(t.GetImageWidth(), 3);
    EXPECT_EQ(t.GetScale(), 0.75f);
    EXPECT_EQ(t.GetTexelColour(0, 0), Colour(0, 0, 255));
    std::filesystem::remove(path);
    std::filesystem::remove(other);
}

// --- Copying onto another grid ---------------------------------------------------------

TEST(q3dTextureImage, CopyToIsTheSameOnOneAndEightThreads)
{
    q3dTextureImage source = NamedPixels(37, 23);
    // The grid is set after painting, so the source has a scale other than 1, while the target has
    // one pixel for each of its 50 x 41 cells. The target's periods are 49 and 40, which makes
    // (48, 39) the last cell that reads its own pixel.
    source.SetTargetSize(50, 41);
    Bytes results[2];
    int k = 0;
    for (int threads : {1, 8}) {
        utScopedParallelThreads scoped(threads);
        q3dTextureImage target(50, 41);
        ASSERT_TRUE(source.CopyTo(target));
        for (auto [i, j] : {std::pair{0, 0}, {48, 39}, {17, 33}})
            EXPECT_EQ(target.GetTexelColour(i, j), source.GetTexelColour(i, j));
        results[k++] = Store(target);
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(q3dTextureImage, CopyOntoAFinerGridKeepsTheLastCellOfEachPixel)
{
    q3dTextureImage source = NamedPixels(9, 9);
    source.SetTargetSize(9, 9);
    q3dTextureImage target(4, 4);
    target.Fill(Colour(1, 1, 1));
    target.SetTargetSize(8, 8);  // half a pixel a cell: cells 2k and 2k + 1 share pixel k
    ASSERT_EQ(target.GetScale(), 0.5f);
    // Cell rows 0 and 1 both write pixel row 0, and the higher one must win. Work split between
    // threads must keep such rows in order, or the result would change with the thread count.
    for (int threads : {1, 8}) {
        utScopedParallelThreads scoped(threads);
        ASSERT_TRUE(source.CopyTo(target));
        const Bytes block = ImageBlock(target);
        // Cells 0 and 1 share pixel 0 in both directions, so cell (1, 1) is the last to write it.
        // Pixel (1, 0) is written last by cell (3, 1), and pixel (1, 1) by cell (3, 3).
        EXPECT_EQ(BlockPixel(block, 4, 0, 0), PixelName(1, 1));
        EXPECT_EQ(BlockPixel(block, 4, 1, 0), PixelName(3, 1));
        EXPECT_EQ(BlockPixel(block, 4, 1, 1), PixelName(3, 3));
        EXPECT_EQ(BlockPixel(block, 4, 2, 2), Colour(1, 1, 1));  // no cell reaches it
    }
    q3dTextureImage empty;
    EXPECT_FALSE(source.CopyTo(empty));
    EXPECT_FALSE(empty.CopyTo(target));
}

// --- Archive form --------------------------------------------------------------------------

TEST(q3dTextureImage, WritesTheDocumentedBytes)
{
    q3dTextureImage t(2, 1);
    t.SetTexelColour(0, 0, Colour(0x11, 0x22, 0x33));
    t.SetTexelColour(1, 0, Colour(0x44, 0x55, 0x66));
    t.SetTargetSize(4, 2);
    t.SetDisplayName("Ab");
    ByteWriter w;
    // A string is 0xFF, the marker 0xFFFE, a length byte and UTF-16 units. An empty one takes four
    // bytes.
    w.i32(2).u8(0xFF).u16(0xFFFE).u8(0);                                    // version, empty path
    w.u8(0xFF).u16(0xFFFE).u8(2).u16('A').u16('b');                         // display name
    w.u8(1).u32(2).u32(1).u32(48);                                          // image, 2 x 1, block
    // The info header: its size 40, width, height, one plane, 24 bits, no compression, 8 bytes of
    // pixels, 3780 pixels per metre both ways and no palette. A positive height means that the
    // bottom row comes first.
    w.u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(8).i32(3780).i32(3780).u32(0).u32(0);
    w.raw("\x33\x22\x11\x66\x55\x44\x00\x00", 8);                          // one row, padded
    w.i32(1).i32(0).i32(4).i32(2);                                          // wrap, target
    const float scale = 0.5f;
    w.raw(&scale, 4);
    EXPECT_EQ(Store(t), w.b);

    // Read back and written again, byte for byte, also as an object by class name.
    q3dTextureImage back;
    EXPECT_TRUE(tp::testing::LoadAll(w.b, [&](arArchive& ar) { back.Serialize(ar); }));
    EXPECT_EQ(Store(back), w.b);
    // Writing through WriteObject adds the class identity, so ReadObjectAs can make the object
    // itself. The caller owns the result, and its plain form must equal the bytes above.
    const Bytes asObject = StoreBytes([&](arArchive& ar) { ar.WriteObject(&t); });
    arArchive in{std::span<const std::uint8_t>(asObject)};
    const std::unique_ptr<q3dTextureImage> object = in.ReadObjectAs<q3dTextureImage>();
    ASSERT_TRUE(object);
    EXPECT_EQ(Store(*object), w.b);
}

TEST(q3dTextureImage, VersionOneHasNoDisplayNameAndLaterVersionsAreRefused)
{
    ByteWriter v1;
    // In version 1 the image flag follows the path directly. The unit 0xE9 is one UTF-16 character
    // and becomes the two UTF-8 bytes C3 A9 in GetPath.
    v1.i32(1).u8(0xFF).u16(0xFFFE).u8(3).u16('a').u16(0xE9).u16('/');  // path "aé/"
    v1.u8(0).i32(-1).i32(-1).i32(7).i32(8);
    const float one = 1.0f;
    v1.raw(&one, 4);
    q3dTextureImage t;
    EXPECT_TRUE(tp::testing::LoadAll(v1.b, [&](arArchive& ar) { t.Serialize(ar); }));
    EXPECT_EQ(t.GetPath(), "a\xC3\xA9/");
    EXPECT_TRUE(t.GetDisplayName().empty());
    EXPECT_FALSE(t.HasImage());
    EXPECT_EQ(t.GetTargetRows(), 8);

    Bytes v3 = v1.b;
    // The version is stored low byte first, so changing byte 0 turns 1 into 3 and leaves the rest
    // as it was.
    v3[0] = 3;
    EXPECT_EQ(ReadError(v3), "q3dTextureImage::Serialize - wrong version");
}

TEST(q3dTextureImage, DamagedImageBlocksAreRefusedBeforeAnythingIsAllocated)
{
    q3dTextureImage source = NamedPixels(5, 3);
    source.SetTargetSize(5, 3);
    // The offsets hold only while path and display name are empty: 4 bytes of version, 4 for each
    // string and 1 for the image flag put the width at 13.
    const Bytes good = Store(source);
    // Offsets in this archive: width 13, height 17, length 21, info header 25.
    constexpr std::size_t kWidth = 13, kHeight = 17, kLength = 21, kHeader = 25;
    auto with = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const std::string wrongSize = "q3dTextureImage::Serialize - wrong image size!";
    struct Case {
        const char* what;
        Bytes bytes;
    } const cases[] = {
        {"length one more", with(kLength, 40 + 3 * 16 + 1)},
        {"length one less", with(kLength, 40 + 3 * 16 - 1)},
        {"width 0", with(kWidth, 0)},
        {"height negative", with(kHeight, 0xFFFFFFFF)},
        // 2^24 x 8 pixels with their true length: twice the pixel limit.
        {"over the pixel limit", [&] {
             // 2^24 x 8 is 2^27 pixels, and the length 402653224 still fits in 32 bits. Size and
             // length agree, so only the pixel limit can refuse this block.
             Bytes b = with(kWidth, 1u << 24);
             std::uint32_t h = 8, len = 40 + 8u * 3u * (1u << 24);
             std::memcpy(b.data() + kHeight, &h, 4);
             std::memcpy(b.data() + kLength, &len, 4);
             return b;
         }()},
        // 8192 x 8192 with its true length, in an archive far too short for it.
        {"block beyond the archive", [&] {
             // 8192 x 8192 is 2^26 pixels, half the count above and so just at the limit. The
             // length 201326632 is also right, which leaves the bytes remaining in the archive as
             // the reason to refuse it before reserving memory.
             Bytes b = with(kWidth, 8192);
             std::uint32_t h = 8192, len = 40 + 8192u * 8192u * 3u;
             std::memcpy(b.data() + kHeight, &h, 4);
             std::memcpy(b.data() + kLength, &len, 4);
             return b;
         }()},
        {"header of another height", with(kHeader + 8, 0xFFFFFFFD)},
        {"header of 32 bits", with(kHeader + 14, 32)},
    };
    // The last two cases alter the info header inside the block. Its height at offset 8 becomes
    // -3, which means top row first, and its bit count at offset 14 becomes 32. That four-byte
    // write also covers half of the compression field, which is 0 already.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadError(c.bytes), wrongSize);
    }

    // Every cut of the archive fails with the archive's own error, never a crash.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(ReadError(cut), "") << "cut at " << n;
    }
}

TEST(q3dTextureImage, BrokenStoredScaleIsMendedFromTheGridOrRefused)
{
    q3dTextureImage source = NamedPixels(8, 6);
    source.SetTargetSize(4, 4);  // scale 1.5
    const Bytes good = Store(source);
    // The archive ends with five 4-byte values: wrap width, wrap height, grid columns, grid rows
    // and scale. Counted from the end they start at 20, 16, 12, 8 and 4, whatever the size of the
    // picture.
    const std::size_t scaleAt = good.size() - 4, targetAt = good.size() - 12;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -2.0f}) {
        SCOPED_TRACE(bad);
        Bytes b = good;
        std::memcpy(b.data() + scaleAt, &bad, 4);
        q3dTextureImage t;
        EXPECT_TRUE(tp::testing::LoadAll(b, [&](arArchive& ar) { t.Serialize(ar); }));
        EXPECT_EQ(t.GetScale(), 1.5f);
        // With a usable grid the scale is worked out again as 6 / 4 = 1.5. With -1 columns there
        // is nothing to work it out from, so the same bad value now makes the load fail.
        const std::int32_t noGrid = -1;
        std::memcpy(b.data() + targetAt, &noGrid, 4);
        EXPECT_EQ(ReadError(b), "q3dTextureImage::Serialize - wrong image size!");
    }
    // Wrap periods that would read outside the picture are taken from it instead.
    Bytes wide = good;
    // A period of 100 on a picture 8 pixels wide would let cells reach columns 8 to 99. The loader
    // falls back to 8 - 1 = 7.
    const std::int32_t wrap = 100;
    std::memcpy(wide.data() + good.size() - 20, &wrap, 4);
    q3dTextureImage t;
    EXPECT_TRUE(tp::testing::LoadAll(wide, [&](arArchive& ar) { t.Serialize(ar); }));
    EXPECT_EQ(t.GetWrapWidth(), 7);
    EXPECT_EQ(t.GetTexelColour(5, 0), PixelName(7 % 7, 0));  // floor(5 * 1.5) = 7

    // A huge but finite scale is kept; cells it throws beyond any number read pixel 0.
    Bytes huge = good;
    // The product with the largest cell is about 2e39, beyond both int32 and float. Converting
    // such a value to an integer is undefined in C++, so the range has to be tested first.
    const float big = 1e30f;
    std::memcpy(huge.data() + scaleAt, &big, 4);
    EXPECT_TRUE(tp::testing::LoadAll(huge, [&](arArchive& ar) { t.Serialize(ar); }));
    EXPECT_EQ(t.GetTexelColour(std::numeric_limits<std::int32_t>::max(), 1), PixelName(0, 0));
}

// Seeds for components/fuzz/q3dTextureImageFuzz (written only when TP_FUZZ_SEEDS names
// a folder; see tpFuzzSeeds.h).
TEST(FuzzSeeds, q3dTextureImageFuzz)
{
    tp::testing::FuzzSeeds seeds("q3dTextureImageFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    // One seed has an image and one has none, so a fuzz run starts with valid input for both
    // values of the image flag. The 7 x 4 grid over 5 x 3 pixels also gives a scale other than 1.
    q3dTextureImage picture = NamedPixels(5, 3);
    picture.SetDisplayName("Master");
    picture.SetTargetSize(7, 4);
    seeds.Write("picture-5x3", Store(picture));
    q3dTextureImage empty;
    empty.SetTargetSize(10, 10);
    seeds.Write("no-image", Store(empty));
}

}  // namespace unity_q3dTextureImageTest
