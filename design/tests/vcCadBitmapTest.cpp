/*
 * Checks a design bitmap from the palette it shows to the bytes it is stored as. Tests usually
 * start from a small image whose indexes and colours follow a formula, so the expected pixels,
 * colours and rectangles can be worked out by hand. The storage tests write a bitmap to a byte
 * record, find the picture block by a byte pattern, change or replace parts of it and read the
 * result back. Drawing goes to a recording view, and warnings go to a recording shell. The
 * compressor is shared by the whole class, so a test that replaces it must put the default back.
 */
#include "vcCadBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "cmMeshModel.h"
#include "tpLzmaZeros.h"
#include "tpRefuseNew.h"
#include "tpTestSupport.h"
#include "utRecordingShell.h"
#include "vcBitmapTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignTestSupport.h"
#include "vcHitTest.h"

namespace unity_vcCadBitmapTest {

namespace {

using Bytes = std::vector<std::uint8_t>;
using vcTest::FourColourImage;

// A 20 x 10 bitmap of FourColourImage(4, 2) at (10, 20): each pixel is 5 x 5 units.
std::unique_ptr<vcCadBitmap> Sample() {
    // Row 0 is the bottom row and holds indexes 0 1 2 3; row 1 holds 3 0 1 2. The pixel, hit and
    // mirror expectations below depend on this pattern and on the 5 x 5 unit pixels.
    return std::make_unique<vcCadBitmap>(FourColourImage(4, 2), gePoint2{10.0, 20.0}, 20.0, 10.0, "sample");
}

// Gives two lower-case digits a byte, so binary data can share one text stream with a '|'
// separator that never occurs in hex. The buffer has room for the two digits and the terminating
// zero.
std::string Hex(const Bytes& b) {
    std::string s;
    char buf[3];
    for (std::uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02x", v);
        s += buf;
    }
    return s;
}

// Takes the digits in pairs. An odd last digit is dropped, an empty string gives no bytes, and
// std::stoi throws if a pair does not start with a hex digit.
Bytes FromHex(const std::string& s) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// Copies the bytes because the offset need not be aligned. The value comes out in the host's byte
// order, and the caller must make sure that four bytes exist at the offset.
std::uint32_t U32At(const Bytes& b, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Offset of the image block (its format code) in a record with the compressed
// layout: found by the property length and bytes that follow the BMP length.
std::size_t CompressedBlock(const Bytes& record) {
    // The pattern is a little-endian 5 followed by the five property bytes. It starts 12 bytes
    // into the block, after the format code, the compression field and the BMP length. A result of
    // 0 means no compressed block: a real one lies behind the object's own fields and so cannot
    // start there.
    const Bytes marker{5, 0, 0, 0, 0x5D, 0x00, 0x00, 0x10, 0x00};
    const auto it = std::search(record.begin(), record.end(), marker.begin(), marker.end());
    return it == record.end() ? 0 : static_cast<std::size_t>(it - record.begin()) - 12;
}

// Offset of the bitmap's own version field in a record.
std::size_t VersionOffset(const Bytes& record, const std::string& cls = "vcCadBitmap") {
    // Steps over six bytes and the class name, then over the fields stored ahead of the bitmap's
    // own. For "vcCadBitmap" with its 11 letters that is 17 bytes plus kObjectFieldBytes after the
    // tag.
    return vcTest::FindClassTag(record, cls) + 6 + cls.size() + vcTest::kObjectFieldBytes;
}

// Sizes are compared first so that the pixel loop stays inside both images. A failed ASSERT leaves
// only this helper; the calling test goes on. Both bitmaps need an image, since GetPalette()
// returns null without one.
void ExpectSamePixels(const vcCadBitmap& a, const vcCadBitmap& b) {
    ASSERT_EQ(a.GetImageWidth(), b.GetImageWidth());
    ASSERT_EQ(a.GetImageHeight(), b.GetImageHeight());
    for (int y = 0; y < a.GetImageHeight(); ++y)
        for (int x = 0; x < a.GetImageWidth(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
    // This is the shown palette, so two bitmaps with equal pixels but different brightness fail
    // here as well.
    EXPECT_TRUE(std::equal(a.GetPalette(), a.GetPalette() + 256, b.GetPalette()));
}

// The compressor is static state of vcCadBitmap. The destructor sets null, not the compressor that
// was there before, so an inner scope would also end the effect of an outer one.
struct CompressorScope {
    explicit CompressorScope(vcCadBitmap::Compressor c) { vcCadBitmap::SetCompressor(c); }
    ~CompressorScope() { vcCadBitmap::SetCompressor(nullptr); }
};

// Ignores its input and reports a full output buffer, which forces the writer onto its
// uncompressed path whatever the picture.
int OverflowingCompressor(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>&, std::size_t,
                          std::array<std::uint8_t, cpLzmaPropertySize>&) {
    return cpLzmaOutputFull;
}

// Brightness is added to each channel below 230 and the sum is capped at 230; higher channels stay
// as they are. With 120, B 200 would be 320 and becomes 230, G 10 becomes 130 and R 240 stays 240.
// The base palette and the indexes do not change.
TEST(BitmapPalette, BrightnessLiftsChannelsBelow230) {
    auto b = Sample();
    EXPECT_EQ(b->GetBrightness(), 120);
    const imColour* p = b->GetPalette();
    EXPECT_EQ(p[0], (imColour{120, 120, 120, 0}));   // black shows as grey 120
    EXPECT_EQ(p[1], (imColour{230, 130, 240, 0}));   // B 200, G 10, R 240
    EXPECT_EQ(p[2], (imColour{255, 255, 255, 0}));
    EXPECT_EQ(b->GetBasePalette()[1], (imColour{200, 10, 240, 0}));
    EXPECT_EQ(b->GetPixel(1, 0), 1);

    // Negative values are clamped to 0, where the shown palette equals the base palette.
    b->SetBrightness(-5);
    EXPECT_EQ(b->GetBrightness(), 0);
    EXPECT_EQ(b->GetPalette()[1], b->GetBasePalette()[1]);

    vcTest::ImageView view;
    b->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(view.images.size(), 1u);
    // 300 is clamped to 255, the value at which Draw skips the image. The view is the same one as
    // before, so a count still at 1 proves that the second Draw added nothing.
    b->SetBrightness(300);
    EXPECT_EQ(b->GetBrightness(), 255);
    b->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(view.images.size(), 1u);  // hidden
}

// Each change of the flag or the tool is followed by a Draw before the state is read, because
// drawing brings the palette up to date. The view must have a document, as the tool state is asked
// from there.
TEST(BitmapPalette, SelectionShowsTheBasePaletteAndDeselectingRestoresBrightness) {
    vcTest::BitmapDocument doc;
    vcTest::ImageView view;
    view.document = &doc;
    auto b = Sample();
    b->SetFlag(vcCadObject::kSelected, true);
    b->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(b->GetPaletteState(), vcCadBitmap::kSelectedPalette);
    EXPECT_EQ(view.images.back().palette, b->GetBasePalette());

    doc.selectToolActive = true;
    b->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(b->GetPaletteState(), vcCadBitmap::kSelectToolPalette);

    b->SetFlag(vcCadObject::kSelected, false);
    b->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(b->GetPaletteState(), vcCadBitmap::kAdjustedPalette);
    EXPECT_EQ(view.images.back().palette[0], (imColour{120, 120, 120, 0}));

    // Selected but no document behind the view: nothing changes.
    b->SetFlag(vcCadObject::kSelected, true);
    vcTest::ImageView lonely;
    EXPECT_FALSE(b->UpdateHighlightPalette(&lonely));
    EXPECT_EQ(b->GetPaletteState(), vcCadBitmap::kAdjustedPalette);
}

// The count asked for and the count returned can differ. 300 is more than a palette holds: the
// call returns 1 and shows the base palette. The sample starts with brightness 120, so entry 1
// matching its base colour shows that the lift is gone.
TEST(BitmapPalette, ReduceColoursPosterisesThroughThePaletteOnly) {
    auto b = Sample();
    EXPECT_EQ(b->ReduceColours(300), 1);
    EXPECT_EQ(b->GetPalette()[1], b->GetBasePalette()[1]);
    EXPECT_EQ(b->ReduceColours(1), 2);  // as 2
    std::set<std::uint32_t> shown;
    // Each colour is packed into one integer so that the set can count distinct ones. Four entries
    // are enough, as the image uses only indexes 0 to 3.
    for (int i = 0; i < 4; ++i) {
        const imColour c = b->GetPalette()[i];
        shown.insert(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
    }
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(b->GetPixel(1, 0), 1);  // indexes untouched
    // Asking for more colours than the image has gives the number found.
    EXPECT_EQ(b->ReduceColours(10), 4);
}

TEST(BitmapPalette, ThresholdTurnsBrightEntriesWhiteAndTheRestGrey) {
    auto b = Sample();
    // The first argument is a share of full brightness, so 0.5 lies near 127; the second is the
    // grey for entries that do not exceed it. Luminance is taken from the base colours: entry 1
    // gives 100 there, but its lifted colour would give 174 and turn white.
    b->ApplyThresholdPalette(0.5, 40);
    EXPECT_EQ(b->GetPalette()[0], (imColour{40, 40, 40, 0}));
    EXPECT_EQ(b->GetPalette()[1], (imColour{40, 40, 40, 0}));   // luminance (306*240+601*10+117*200)/1024 = 100
    EXPECT_EQ(b->GetPalette()[2], (imColour{255, 255, 255, 0}));
    b->ApplyThresholdPalette(0.3, 40);
    EXPECT_EQ(b->GetPalette()[1], (imColour{255, 255, 255, 0}));  // 100 > 76
}

TEST(BitmapImage, TrueColourImagesAreReducedAndBadPlacementsRefused) {
    auto rgb = imImage::Create(16, 16, imImage::Kind::Rgb);
    // The ramps end at 15 * 16 = 240 and 30 * 8 = 240, so no channel overflows its byte, and pixel
    // (15, 15) is 0xF0 in all three.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            rgb->SetColour(x, y, {std::uint8_t(x * 16), std::uint8_t(y * 16), std::uint8_t((x + y) * 8), 0});
    vcCadBitmap b(std::move(rgb), {0, 0}, 16, 16, "");
    ASSERT_TRUE(b.GetImage());
    EXPECT_TRUE(b.GetImage()->IsIndexed());
    EXPECT_EQ(b.GetBoundingBox(), (geBox2{{0, 0}, {16, 16}}));
    // A colour of the picture is shown by a palette entry near it.
    const imColour want{0xF0, 0xF0, 0xF0, 0};
    const imColour got = b.GetBasePalette()[std::size_t(b.GetPixel(15, 15))];
    EXPECT_LE(std::abs(got.red - want.red) + std::abs(got.green - want.green), 40);

    // A refused image also removes the one held before. After that there is no outline and no
    // palette, and GetPixel returns 0.
    EXPECT_FALSE(b.SetImage(nullptr, {0, 0}, 1, 1));
    EXPECT_FALSE(b.GetImage());
    // A default-constructed point does not count as a position, unlike the explicit {0, 0} used
    // above.
    EXPECT_FALSE(b.SetImage(FourColourImage(2, 2), gePoint2{}, 1, 1));
    EXPECT_FALSE(b.SetImage(FourColourImage(2, 2), {0, 0}, 0, 1));
    EXPECT_FALSE(b.GetOutline());
    EXPECT_EQ(b.GetPixel(0, 0), 0);
    EXPECT_FALSE(b.GetPalette());
}

TEST(BitmapGeometry, HitsOnlyOpaquePixelsInsideTheOutline) {
    auto b = Sample();  // x 10..30, y 20..30, 4 x 2 pixels
    const struct {
        const char* where;
        gePoint2 at;
        bool hit;
    } cases[] = {
        {"left edge: first column", {10.0, 22.0}, true},
        {"bottom edge: first row", {12.0, 20.0}, true},
        {"right edge: just outside the image", {30.0, 22.0}, false},
        {"top edge: just outside the image", {12.0, 30.0}, false},
        {"outside", {9.0, 22.0}, false},
    };
    // The area is half open. At x = 30 the column is (30 - 10) / 5 = 4, one past the last column,
    // 3; at y = 30 the row is (30 - 20) / 5 = 2, one past the last row, 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        vcHitTestRequest r(c.at, 0.1, vcHitMode::kSpans);
        EXPECT_EQ(b->HitTest(r), c.hit);
        if (c.hit) {
            ASSERT_TRUE(r.hit);
            EXPECT_EQ(r.hit->GetKind(), 1);
            EXPECT_EQ(r.hit->GetObject(), b.get());
        }
    }
    // Pixel (2, 1) holds index (2 + 3) % 4 = 1; made transparent it misses.
    auto img = FourColourImage(4, 2);
    img->SetTransparentIndex(1);
    b->SetImage(std::move(img), {10.0, 20.0}, 20.0, 10.0);
    // (21, 26) falls in column 11 / 5 = 2 and row 6 / 5 = 1, the transparent pixel. (16, 26) falls
    // in column 1 of the same row, whose index is (1 + 3) % 4 = 0 and therefore opaque.
    vcHitTestRequest onTransparent({21.0, 26.0}, 0.1, 0), onOpaque({16.0, 26.0}, 0.1, 0);
    EXPECT_FALSE(b->HitTest(onTransparent));
    EXPECT_TRUE(b->HitTest(onOpaque));
}

TEST(BitmapGeometry, RotationsAreRefusedAndMirrorsFlipThePixels) {
    auto b = Sample();
    EXPECT_FALSE(b->CanTransform(vcTransformKind::kRotate));
    EXPECT_FALSE(b->CanTransform(vcTransformKind::kEdgeScale));
    EXPECT_TRUE(b->CanTransform(vcTransformKind::kMove));
    EXPECT_TRUE(b->CanTransform(vcTransformKind::kCornerScale));

    // Mapping x to 60 - x takes the box 10..30 to 30..50 and reverses each row, so the corner
    // pixel becomes the old (3, 0). The second mirror then brings the old (3, 1) there, with index
    // 6 % 4 = 2.
    geMatrix3 mirrorX;  // x -> 60 - x
    mirrorX[0] = {-1, 0, 60};
    mirrorX[1] = {0, 1, 0};
    mirrorX[2] = {0, 0, 1};
    b->Transform(mirrorX);
    EXPECT_EQ(b->GetBoundingBox(), (geBox2{{30, 20}, {50, 30}}));
    EXPECT_EQ(b->GetPixel(0, 0), 3);  // was the last of the bottom row
    geMatrix3 mirrorY;
    mirrorY[0] = {1, 0, 0};
    mirrorY[1] = {0, -1, 0};
    mirrorY[2] = {0, 0, 1};
    b->Transform(mirrorY);
    EXPECT_EQ(b->GetPixel(0, 0), (3 + 3) % 4);  // now the last of the top row
}

TEST(BitmapDraw, APlainMoveDrawsTheImageUnturned) {
    // The turn was once measured from (-1, 0), so a move counted as 180 degrees
    // and a dragged bitmap was drawn upside down.
    vcTest::BitmapDocument doc;
    vcTest::ImageView view;
    view.document = &doc;
    auto b = Sample();
    b->SetFlag(vcCadObject::kSelected, true);
    // The cache has to be prepared before DrawTransformed, which takes the centre and the pixel
    // scale from it.
    b->PrepareDrawCache(&view);
    geMatrix3 move;
    move[0] = {1, 0, 5};
    move[1] = {0, 1, 0};
    move[2] = {0, 0, 1};
    // A move needs no turned copy, so the image itself is drawn at the new place. View rows count
    // down from 479: y = 30 gives 479 - 300 = 179 and y = 20 gives 279.
    b->DrawTransformed(&view, move, 0xFF);
    EXPECT_FALSE(b->GetRotatedCache());
    ASSERT_EQ(view.images.size(), 1u);
    EXPECT_EQ(view.images[0].width, 4);
    // x 15..35, y 20..30 at 10 pixels a unit in a 480-pixel-high view.
    EXPECT_EQ(view.images[0].rect, (vcPixelRect{150, 179, 350, 279}));

    // The 4 x 2 image turns into a 2 x 4 copy. The box centre (20, 25) is cached as pixel (200,
    // 229), and each image pixel is 5 units * 10 = 50 view pixels, hence half sizes of 50 and 100.
    // The matrix supplies the turn but does not shift the centre.
    geMatrix3 quarter;  // a quarter turn about the origin
    quarter[0] = {0, -1, 0};
    quarter[1] = {1, 0, 0};
    quarter[2] = {0, 0, 1};
    b->DrawTransformed(&view, quarter, 0xFF);
    ASSERT_TRUE(b->GetRotatedCache());
    EXPECT_EQ(b->GetRotatedCache()->GetWidth(), 2);
    EXPECT_EQ(b->GetRotatedCache()->GetHeight(), 4);
    // Drawn about the cached centre with the cached 50 pixels a pixel.
    EXPECT_EQ(view.images.back().rect, (vcPixelRect{200 - 50, 229 - 100, 200 + 50, 229 + 100}));
    b->ReleaseDrawCache(&view);
    EXPECT_FALSE(b->GetRotatedCache());
}

TEST(BitmapDraw, TheSelectedOutlineIsDrawnOverTheImageWhenShown) {
    vcTest::BitmapDocument doc;
    vcTest::ImageView view;
    view.document = &doc;
    vcCadLayer layer("L");
    auto b = Sample();
    b->SetFlag(vcCadObject::kSelected, true);
    // Passing a layer lets the outline be drawn too. The image has to be the first event, or it
    // would cover the outline.
    b->Draw(&view, &layer, nullptr);
    ASSERT_EQ(view.events.front(), "Image");
    EXPECT_FALSE(view.lines.empty());
    EXPECT_TRUE(b->GetOutline()->IsSelected());

    vcTest::ImageView plain;
    plain.document = &doc;
    b->SetShowOutline(false);
    b->Draw(&plain, &layer, nullptr);
    EXPECT_EQ(plain.images.size(), 1u);
    EXPECT_TRUE(plain.lines.empty());
}

// ---- stored form -------------------------------------------------------------------------

TEST(BitmapStore, CompressedBlockHasTheDocumentedHeaderAndReadsBack) {
    auto b = Sample();
    // Brightness and outline are set away from their initial values, so a reader that skipped
    // these fields and kept its defaults would fail.
    b->SetBrightness(100);
    b->SetShowOutline(false);
    const Bytes record = vcTest::Write(b.get());
    const std::size_t block = CompressedBlock(record);
    ASSERT_GT(block, 0u);
    const Bytes bmp = imEncodeBmp8(*b->GetImage());
    // u32 1 (BMP), u32 0 (compressed), u32 BMP length, u32 5, 5D 00 00 10 00, u32 packed length.
    EXPECT_EQ(U32At(record, block), 1u);
    EXPECT_EQ(U32At(record, block + 4), 0u);
    EXPECT_EQ(U32At(record, block + 8), bmp.size());
    EXPECT_EQ(U32At(record, block + 12), 5u);
    // The packed length is at offset 21 because the five property bytes leave the fields
    // unaligned; the data starts at 25. The tail is 256 * 4 palette bytes, state, brightness, a
    // name of a 4-byte length and two bytes for each of six letters, the transparent index and one
    // flag byte: 1053 bytes.
    const std::uint32_t packed = U32At(record, block + 21);
    // Then the base palette, state, brightness, name, transparent index, show outline.
    EXPECT_EQ(record.size(), block + 25 + packed + 1024 + 4 + 4 + (4 + 2 * 6) + 4 + 1);
    EXPECT_EQ(U32At(record, VersionOffset(record)), 5u);

    const auto back = vcTest::Read<vcCadBitmap>(record);
    ExpectSamePixels(*b, *back);
    EXPECT_EQ(back->GetBrightness(), 100);
    EXPECT_EQ(back->GetName(), "sample");
    EXPECT_FALSE(back->GetShowOutline());
    EXPECT_EQ(back->GetBoundingBox(), b->GetBoundingBox());
    EXPECT_EQ(back->GetBasePalette(), b->GetBasePalette());
}

TEST(BitmapStore, PythonAndXzDecodeOurBlockAndOursDecodesXzs) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    // A width of 37 is not a multiple of four, so the BMP rows carry padding, which the other
    // decoders must also agree on.
    auto b = std::make_unique<vcCadBitmap>(FourColourImage(37, 23), gePoint2{0, 0}, 37, 23, "");
    const Bytes record = vcTest::Write(b.get());
    const std::size_t block = CompressedBlock(record);
    ASSERT_GT(block, 0u);
    const Bytes bmp = imEncodeBmp8(*b->GetImage());
    const Bytes data(record.begin() + std::ptrdiff_t(block + 25),
                     record.begin() + std::ptrdiff_t(block + 25 + U32At(record, block + 21)));
    // Python's lzma and xz read the "alone" form: properties, u64 size, data.
    const auto r = tp::testing::RunPython(R"(
import io, lzma, struct, subprocess, sys
props, size, data = sys.stdin.buffer.read().split(b'|', 2)
props, size, data = bytes.fromhex(props.decode()), int(size), bytes.fromhex(data.decode())
alone = props + struct.pack('<Q', size) + data
ours = lzma.decompress(alone, format=lzma.FORMAT_ALONE)
xz = subprocess.run(['xz', '--format=lzma', '-d', '-c'], input=alone, capture_output=True, check=True).stdout
from PIL import Image
im = Image.open(io.BytesIO(ours))
print(ours.hex())
print(xz == ours, im.mode, im.size[0], im.size[1], list(im.getdata())[-37:][:5], im.getpalette()[3:6])
made = subprocess.run(['xz', '--format=lzma', '--lzma1=preset=5,dict=1MiB,lc=3,lp=0,pb=2,nice=32', '-c'],
                      input=ours, capture_output=True, check=True).stdout
print(made[:5].hex(), made[13:].hex())
)",
        Hex(Bytes(record.begin() + std::ptrdiff_t(block + 16), record.begin() + std::ptrdiff_t(block + 21))) + "|" +
            std::to_string(bmp.size()) + "|" + Hex(data));
    // The script runs xz with check=True, so a missing or failing xz also ends in a nonzero exit
    // code.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    std::string decoded, summary, made;
    std::getline(lines, decoded);
    std::getline(lines, summary);
    std::getline(lines, made);
    EXPECT_EQ(FromHex(decoded), bmp);
    // The bottom row, read by PIL from the top, is the last; its palette entry 1 shown with brightness.
    EXPECT_EQ(summary, "True P 37 23 [0, 1, 2, 3, 0] [240, 130, 230]");

    // xz's block (with its end marker) put into a record in place of ours.
    ASSERT_EQ(made.substr(0, 10), "5d00001000");
    // The line holds ten digits of properties, a space and then the data, so the data starts at
    // character 11. The script has already dropped the 13-byte header of the "alone" form: five
    // property bytes and the 8-byte size.
    const Bytes xzData = FromHex(made.substr(11));
    // The record is kept up to the packed length at block + 21. The BMP length and the properties
    // before it still hold, since xz packed the same bytes with the same properties. Only the
    // length and the data are replaced, and the rest of the record follows unchanged.
    Bytes spliced(record.begin(), record.begin() + std::ptrdiff_t(block + 21));
    const auto length = static_cast<std::uint32_t>(xzData.size());
    spliced.insert(spliced.end(), reinterpret_cast<const std::uint8_t*>(&length),
                   reinterpret_cast<const std::uint8_t*>(&length) + 4);
    spliced.insert(spliced.end(), xzData.begin(), xzData.end());
    spliced.insert(spliced.end(), record.begin() + std::ptrdiff_t(block + 25 + data.size()), record.end());
    const auto back = vcTest::Read<vcCadBitmap>(spliced);
    ExpectSamePixels(*b, *back);
}

TEST(BitmapStore, AFailedCompressionWarnsAndWritesTheUncompressedBlockThatVersion4Shares) {
    // The shell must be in place before the bitmap is written, as the warning is sent during the
    // write.
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    auto b = Sample();
    Bytes record;
    {
        // The replacement covers only the write; the reads below run with the default compressor
        // setting.
        CompressorScope failing(&OverflowingCompressor);
        record = vcTest::Write(b.get());
    }
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text,
              "Error occurred trying to compress bitmap data - writing uncompressed\n\nError = "
              "vcCadBitmap::Serialize - LZMA output buffer overflow");
    EXPECT_EQ(CompressedBlock(record), 0u);
    const auto back = vcTest::Read<vcCadBitmap>(record);
    ExpectSamePixels(*b, *back);

    // The same record as version 4 reads to the same image.
    vcTest::PatchU32(record, VersionOffset(record), 4);
    const auto v4 = vcTest::Read<vcCadBitmap>(record);
    ExpectSamePixels(*b, *v4);
    EXPECT_TRUE(v4->GetShowOutline());
}

TEST(BitmapStore, DamagedRecordsGiveTheClassTexts) {
    auto b = Sample();
    const Bytes good = vcTest::Write(b.get());
    const std::size_t block = CompressedBlock(good);
    ASSERT_GT(block, 0u);
    // Works on a copy, so each case differs from the good record in its own fields only.
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        Bytes bytes = good;
        vcTest::PatchU32(bytes, offset, value);
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"version 6", patched(VersionOffset(good), 6), vcCadBitmap::kErrorVersion},
        {"packed length beyond the bytes", patched(block + 21, 0x7FFFFFF0), vcCadBitmap::kErrorDecompressMemory},
        {"BMP over the longest a picture can be", patched(block + 8, vcCadBitmap::kMaxBmpLength + 1),
         vcCadBitmap::kErrorTooLarge},
        {"BMP length one more than the data", patched(block + 8, U32At(good, block + 8) + 1),
         vcCadBitmap::kErrorEndsEarly},
        {"BMP length one less than the data", patched(block + 8, U32At(good, block + 8) - 1), vcCadBitmap::kErrorDecode},
        {"property byte out of range", [&] {
             Bytes bytes = good;
             // An LZMA property byte packs three settings as (pb * 5 + lp) * 9 + lc, at most 224.
             // 0xE1 is 225, the first value out of range.
             bytes[block + 16] = 0xE1;
             return bytes;
         }(), vcCadBitmap::kErrorDecode},
        {"uncompressed length 0 in version 4", [&] {
             // In version 5 a zero here marks a compressed block. Version 4 takes the same field
             // as the uncompressed length, and zero bytes cannot be decoded as a picture.
             Bytes bytes = patched(block + 4, 0);
             vcTest::PatchU32(bytes, VersionOffset(good), 4);
             return bytes;
         }(), vcCadBitmap::kErrorDecode},
        {"uncompressed length beyond the bytes", patched(block + 4, 0x00FFFFFF), vcCadBitmap::kErrorAllocate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vcTest::ReadError<vcCadBitmap>(c.bytes), c.error);
    }
    // Packed data that is not LZMA, of the right length.
    Bytes garbage = good;
    // Only the packed bytes are overwritten and every length stays true, so the length checks pass
    // and the decoder itself has to refuse the data. An LZMA stream starts with a zero byte, which
    // 0xA5 is not.
    for (std::size_t i = block + 25; i < block + 25 + U32At(good, block + 21); ++i) garbage[i] = 0xA5;
    EXPECT_EQ(vcTest::ReadError<vcCadBitmap>(garbage), vcCadBitmap::kErrorDecode);
}

namespace {

// The head of an 8-bit BMP of width x height pixels (file header, 40-byte info
// header, a grey palette of 256 entries), whose pixels follow it.
Bytes Bmp8Head(std::uint32_t width, std::uint32_t height) {
    // Pixels start at byte 1078. The stride rounds each row up to a multiple of four: 5 pixels
    // take 8 bytes, 1000 take 1000.
    const std::uint32_t offset = 14 + 40 + 1024, stride = (width + 3) / 4 * 4;
    Bytes b{'B', 'M'};
    auto u32 = [&](std::uint32_t v) {
        // Shifting writes the lowest byte first on any host, as the BMP format requires.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(offset + stride * height);
    u32(0);
    u32(offset);
    u32(40);
    u32(width);
    u32(height);
    u32(1 | (8u << 16));  // planes, bit count
    u32(0);
    u32(stride * height);
    u32(2835);
    u32(2835);
    u32(256);
    u32(0);
    // Multiplying by 0x010101 puts the same value in blue, green and red and leaves the fourth
    // byte 0.
    for (int i = 0; i < 256; ++i) u32(static_cast<std::uint32_t>(i) * 0x010101u);
    return b;
}

// The record `good` (a compressed block at `block`) with another compressed block.
Bytes WithCompressedBlock(const Bytes& good, std::size_t block, std::uint32_t bmpLength,
                          const std::array<std::uint8_t, 5>& props, const Bytes& packed) {
    // Copies everything before the block, writes a new header and data, then appends what followed
    // the old data. bmpLength is written as given and not compared with the packed data, which
    // lets a case claim a size that its data does not have.
    Bytes out(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(block));
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(vcCadBitmap::kFormatBmp);
    u32(0);
    u32(bmpLength);
    u32(5);
    out.insert(out.end(), props.begin(), props.end());
    u32(static_cast<std::uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    // The old block's own packed length tells where the tail starts, so `good` must really have a
    // compressed block at `block`.
    const std::size_t rest = block + 25 + U32At(good, block + 21);
    out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(rest), good.end());
    return out;
}

}  // namespace

// What reading a compressed picture costs is what its data stands for: a block
// claiming more than any picture the program holds is refused by that length, and
// data that cannot reach, or does not reach, its length is refused as ending
// early, before or as it ends, with no more memory than the picture's own bytes.
TEST(BitmapStore, CompressedPictureCostsWhatItsDataStandsFor) {
    auto b = Sample();
    const Bytes good = vcTest::Write(b.get());
    const std::size_t block = CompressedBlock(good);
    ASSERT_GT(block, 0u);
    const auto& props = tp::testing::kLzmaZerosProperties;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Just under 1 GiB, the longest the reader once allowed.
    const Bytes hugeHead = Bmp8Head(32768, 32767);
    // The claim is 32768 * 32767 + 1078 = 1073710134 bytes, 31690 below 1 GiB, and it still fits
    // in 32 bits.
    const std::uint32_t hugeLength = static_cast<std::uint32_t>(hugeHead.size()) + 32768u * 32767u;
    const Bytes huge = tp::testing::LzmaHeadThenZeros(hugeHead, hugeLength - hugeHead.size());
    const Bytes bigHead = Bmp8Head(8192, 8192);
    const std::uint32_t bigLength = static_cast<std::uint32_t>(bigHead.size()) + 8192u * 8192u;
    const Bytes big = tp::testing::LzmaHeadThenZeros(bigHead, bigLength - bigHead.size());
    const Bytes smallHead = Bmp8Head(1000, 1000);
    const std::uint32_t smallLength = static_cast<std::uint32_t>(smallHead.size()) + 1000u * 1000u;
    const Bytes small = tp::testing::LzmaHeadThenZeros(smallHead, smallLength - smallHead.size());
    // A real picture's data, which its length alone cannot show cut.
    auto noise = imImage::Create(600, 400, imImage::Kind::Indexed);
    // A fixed seed gives the same noise on each run. The unsigned product wraps by definition, and
    // the top byte is used as the index. Such pixels hardly compress, unlike the runs of zeros
    // above.
    std::uint32_t x = 7;
    for (int row = 0; row < 400; ++row)
        for (int column = 0; column < 600; ++column) {
            x = x * 1103515245u + 12345u;
            noise->SetIndex(column, row, static_cast<std::uint8_t>(x >> 24));
        }
    vcCadBitmap noisy(std::move(noise), gePoint2{0, 0}, 60, 40, "noise");
    const Bytes noisyRecord = vcTest::Write(&noisy);
    const std::size_t noisyBlock = CompressedBlock(noisyRecord);
    ASSERT_GT(noisyBlock, 0u);
    // Takes the first half of the packed bytes. The case below stores that halved length too, so
    // the record is consistent and only the decoder can find that the picture is incomplete.
    const Bytes noisyPacked(noisyRecord.begin() + static_cast<std::ptrdiff_t>(noisyBlock + 25),
                            noisyRecord.begin() + static_cast<std::ptrdiff_t>(noisyBlock + 25 +
                                                                               U32At(noisyRecord, noisyBlock + 21) / 2));
    struct Case {
        const char* what;
        Bytes record;
        const char* error;  // null: read
        std::size_t peak;   // bytes held at most while reading
    };
    // The limits show when each refusal must come. With 1 MiB the 64 MiB picture cannot have been
    // allocated, so its cut has to be found beforehand. The noise may use its BMP length plus 2
    // MiB, as it is decoded until the data ends. The whole picture may use four bytes a pixel plus
    // 2 MiB.
    const Case cases[] = {
        {"a 102 KB block claiming a picture of almost 1 GiB",
         WithCompressedBlock(good, block, hugeLength, props, Bytes(huge.begin(), huge.begin() + 102 * 1024)),
         vcCadBitmap::kErrorTooLarge, kMiB},
        {"a 64 MiB picture's data cut short",
         WithCompressedBlock(good, block, bigLength, props, Bytes(big.begin(), big.begin() + big.size() * 9 / 10)),
         vcCadBitmap::kErrorEndsEarly, kMiB},
        {"a real picture's data cut in half",
         WithCompressedBlock(noisyRecord, noisyBlock, U32At(noisyRecord, noisyBlock + 8), props, noisyPacked),
         vcCadBitmap::kErrorEndsEarly, U32At(noisyRecord, noisyBlock + 8) + 2 * kMiB},
        {"a whole picture of a million pixels", WithCompressedBlock(good, block, smallLength, props, small), nullptr,
         4 * 1000 * 1000 + 2 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::size_t peak = 0;
        std::unique_ptr<vcCadBitmap> read;
        {
            // The exception is caught inside this block so that the peak is read, while the
            // ceiling still exists, for refused and accepted records alike.
            tp::testing::NewCeiling ceiling(std::size_t{2} << 30);
            try {
                read = vcTest::Read<vcCadBitmap>(c.record);
            } catch (const arException& e) {
                error = e.what();
            }
            peak = ceiling.Peak();
        }
        EXPECT_EQ(error, c.error ? c.error : "");
        EXPECT_LE(peak, c.peak);
        if (!c.error && read) {
            EXPECT_EQ(read->GetImageWidth(), 1000);
            EXPECT_EQ(read->GetImageHeight(), 1000);
        }
    }
}

// An id in a stored file must not change because the image was drawn again:
// a component's face once stored a new outline id after each redraw, and one
// whose pixels were dropped for an undo snapshot lost its outline altogether.
TEST(BitmapImage, TheOutlineKeepsItsIdWhenTheImageIsMadeAgain) {
    // The outline is the part that keeps the id. A new image with another place and size takes
    // over the existing outline, and so does one set after ReleasePixels or after reading a record
    // that holds an outline but no pixels. Only DeleteImage ends the outline's life.
    auto b = Sample();
    ASSERT_TRUE(b->GetOutline());
    const utUuid id = b->GetOutline()->GetId();
    ASSERT_TRUE(b->SetImage(FourColourImage(4, 2), gePoint2{30.0, 40.0}, 8.0, 4.0));
    EXPECT_EQ(b->GetOutline()->GetId(), id);
    EXPECT_EQ(b->GetBoundingBox().MinX, 30.0);   // exact: the corner given

    b->ReleasePixels();
    EXPECT_FALSE(b->GetImage());
    ASSERT_TRUE(b->GetOutline());
    const auto back = vcTest::Read<vcCadBitmap>(vcTest::Write(b.get()));
    EXPECT_FALSE(back->GetImage());
    ASSERT_TRUE(back->GetOutline());
    ASSERT_TRUE(back->SetImage(FourColourImage(4, 2), gePoint2{30.0, 40.0}, 8.0, 4.0));
    EXPECT_EQ(back->GetOutline()->GetId(), id);

    back->DeleteImage();   // deleting is not redrawing: the next outline is new
    ASSERT_TRUE(back->SetImage(FourColourImage(4, 2), gePoint2{30.0, 40.0}, 8.0, 4.0));
    EXPECT_NE(back->GetOutline()->GetId(), id);
}

TEST(BitmapStore, AnEmptyBitmapStoresNoImage) {
    // A bitmap without an image can still be written, read and drawn. It draws nothing, and -1
    // stands for no transparent index.
    vcCadBitmap empty;
    EXPECT_TRUE(empty.GetReservedByte());
    const auto back = vcTest::Read<vcCadBitmap>(vcTest::Write(&empty));
    EXPECT_FALSE(back->GetImage());
    EXPECT_FALSE(back->GetOutline());
    vcTest::ImageView view;
    back->Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.images.empty());
    EXPECT_EQ(back->GetTransparentIndex(), -1);
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty result and no error, so the caller has to check for
// that before reading a bitmap from it.
Bytes ReadDataFile(const std::string& name) {
    std::ifstream in(std::string(TP_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BitmapStore, StoredFilesOfVersions4And5StayReadable) {
    // Written once: a 4 x 2 image with index (x + 3y) % 4, index 3 transparent,
    // brightness 100, at (10, 20) sized 20 x 10; packed (v5) and plain (v4).
    for (const char* name : {"bitmap-v5.bin", "bitmap-v4.bin"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadDataFile(name);
        ASSERT_FALSE(bytes.empty());
        const auto b = vcTest::Read<vcCadBitmap>(bytes);
        ASSERT_EQ(b->GetImageWidth(), 4);
        ASSERT_EQ(b->GetImageHeight(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(b->GetPixel(x, y), (x + 3 * y) % 4);
        EXPECT_EQ(b->GetTransparentIndex(), 3);
        EXPECT_EQ(b->GetBrightness(), 100);
        EXPECT_EQ(b->GetName(), "stored");
        EXPECT_EQ(b->GetBoundingBox(), (geBox2{{10, 20}, {30, 30}}));
        EXPECT_EQ(b->GetBasePalette()[1], (imColour{200, 10, 240, 0}));
        // The shown palette is made again from the stored base palette and brightness 100: B 200
        // is capped at 230, G 10 becomes 110 and R 240 stays.
        EXPECT_EQ(b->GetPalette()[1], (imColour{230, 110, 240, 0}));
    }
}

}  // namespace

namespace {

TEST(BitmapImage, ModelHeightsRenderIntoAnImageOfTheSameSize) {
    auto b = Sample();  // 4 x 2 pixels
    cmMeshModel model(4, 2, 4.0f, 2.0f);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) model.SetHeight(x, y, static_cast<float>(x + 4 * y));
    // This replaces the lowest height, 0, so the real heights run from 1 to 7. They are spread
    // over entries 1 to 255, and entry 0 is left for cells without data.
    model.SetHeight(0, 0, cmNoDataHeight);
    // The last argument has red in its lowest byte, so 0x0000FF gives a red background, while
    // imColour lists blue first and shows it as {0, 0, 255, 0}.
    ASSERT_TRUE(b->RenderModelHeights(&model, 1, 255, 0x0000FF));
    EXPECT_EQ(b->GetPixel(0, 0), 0);     // no data: the first entry
    EXPECT_EQ(b->GetPixel(3, 1), 255);   // the highest
    EXPECT_EQ(b->GetPalette()[0], (imColour{0, 0, 255, 0}));      // red background
    EXPECT_EQ(b->GetPalette()[255], (imColour{0, 255, 0, 0}));    // green at the top
    // The model needs one height for each image pixel. Three columns against four are refused, as
    // is a null model.
    cmMeshModel other(3, 2, 3.0f, 2.0f);
    EXPECT_FALSE(b->RenderModelHeights(&other, 1, 255, 0));
    EXPECT_FALSE(b->RenderModelHeights(nullptr, 1, 255, 0));
}

}  // namespace

}  // namespace unity_vcCadBitmapTest
