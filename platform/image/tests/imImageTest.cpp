/*
 * Checks BMP writing, decoding, palette mapping, rotation and mirroring on images small enough to
 * work out by hand. Many tests start from the Ramp image, whose indexes tell where each pixel came
 * from. Others run a Python script in which PIL makes the files and prints them as hex, sometimes
 * with the indexes and colours it reads back; FromHex turns the hex into bytes for imDecode. PIL
 * lists rows from the top while imImage counts them from the bottom, so comparisons have to flip
 * the rows.
 */
#include "imImage.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tpTestSupport.h"
#include "tpTestRun.h"

namespace unity_imImageTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Carries binary data to a script's standard input; the range constructor keeps zero bytes, which
// a BMP is full of.
std::string AsString(const Bytes& b) { return {b.begin(), b.end()}; }

// Takes two digits a byte, so "4e" gives 78; a single digit left at the end is ignored.
Bytes FromHex(const std::string& s) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// A 5 x 3 image whose index at (x, y) is 10 * y + x, with a palette of distinct
// colours.
std::unique_ptr<imImage> Ramp() {
    auto img = imImage::Create(5, 3, imImage::Kind::Indexed);
    // Blue equals the entry number, which alone makes the entries distinct. Red wraps at 256:
    // entry 100 gets 700 - 512 = 188.
    for (int i = 0; i < 256; ++i)
        img->Palette()[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7), 0};
    // The tens digit is the row and the units digit the column, so index 23 can only have come
    // from (3, 2). This makes a misplaced pixel easy to trace.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img->SetIndex(x, y, std::uint8_t(10 * y + x));
    return img;
}

// A fresh folder of the test's own, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string of our
        // own.
        std::string templ = (std::filesystem::temp_directory_path() / "tp-image-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const auto file = path / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path goes to another program.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
};

// Runs `gm identify` on a file; the exit code and what it printed.
tp::testing::ProcessResult GmIdentify(const std::string& file) {
    tp::testing::ProcessResult r;
    // Standard error is joined to the output so that a failed check can print gm's own message.
    const std::string cmd = "gm identify '" + file + "' 2>&1";  // our own mkdtemp path: no quotes in it
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        // Reads up to end of file before pclose, so gm cannot stall on a full pipe while we wait
        // for it to exit.
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int status = ::pclose(p);
        // The shell started by popen exits with 127 when it cannot find gm, which the caller uses
        // to tell a missing tool from a refused file. An end by signal becomes -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

TEST(ImageBmp, OurHeaderBytesAreTheClassic8BitForm) {
    const Bytes bmp = imEncodeBmp8(*Ramp());
    // 5 pixels a row pad to 8 bytes; 3 rows.
    ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 24u);
    // The first 54 bytes are the file header and the info header, compared whole so that a change
    // in any field shows.
    const Bytes header(bmp.begin(), bmp.begin() + 54);
    const Bytes golden = FromHex(
        "424d" "4e040000" "00000000" "36040000"          // 'BM', file size 1102, reserved, pixels at 0x436
        "28000000" "05000000" "03000000" "0100" "0800"   // header 40, 5 x 3, 1 plane, 8 bits
        "00000000" "18000000" "00000000" "00000000"      // no compression, 24 pixel bytes, no resolution
        "00010000" "00000000");                          // 256 colours used, all important
    EXPECT_EQ(header, golden);
    // Palette entry 3: blue 3, green 252, red 21, fourth byte 0; bottom row first, padded.
    EXPECT_EQ(Bytes(bmp.begin() + 54 + 12, bmp.begin() + 54 + 16), (Bytes{3, 252, 21, 0}));
    // The pixels start at 14 + 40 + 1024 = 1078. The five indexes of row 0 come first, then three
    // zero bytes that fill the row to 8.
    EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.begin() + 1086), (Bytes{0, 1, 2, 3, 4, 0, 0, 0}));
}

TEST(ImageBmp, OurBmpOpensInPilAsPaletteImageAndGmIdentifiesIt) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    const Bytes bmp = imEncodeBmp8(*Ramp());
    // The script gets the file on standard input and prints mode, size, indexes and the first four
    // palette entries. PIL gives those as red, green, blue, the reverse of the order in the file.
    const auto r = tp::testing::RunPython(
        "import sys, io\n"
        "from PIL import Image\n"
        "im = Image.open(io.BytesIO(sys.stdin.buffer.read()))\n"
        "print(im.mode, im.size[0], im.size[1])\n"
        "print(' '.join(str(v) for v in im.getdata()))\n"
        "print(' '.join(str(v) for v in im.getpalette()[:12]))\n",
        AsString(bmp));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // PIL lists rows from the top: our row 2 first.
    EXPECT_EQ(r.out,
              "P 5 3\n"
              "20 21 22 23 24 10 11 12 13 14 0 1 2 3 4\n"
              "0 255 0 7 254 1 14 253 2 21 252 3\n");

    // The folder must outlive the gm run, since its destructor deletes the file.
    TempDir dir;
    const auto gm = GmIdentify(dir.Write("ramp.bmp", bmp));
    if (gm.exitCode == 127) TP_SKIP_MISSING() << "oracle missing: gm (install graphicsmagick)";
    EXPECT_EQ(gm.exitCode, 0) << gm.out;
    EXPECT_NE(gm.out.find("5x3"), std::string::npos) << gm.out;
}

// Each file is printed as three lines: its hex, its indexes from the top row and its first two
// colours. A width of 9 makes rows end off a boundary at every depth: 1-bit rows spill into a
// second byte, 4-bit rows use half of their fifth byte and are padded to 8, and 8-bit rows are
// padded to 12.
TEST(ImageBmp, PaletteBmpsOfOneFourAndEightBitsDecodeWithTheWritersIndexes) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    // PIL writes the 1- and 8-bit files; it has no 4-bit writer, so that one is
    // packed by hand here and PIL reads it to say what its indexes are.
    const auto r = tp::testing::RunPython(R"(
import io, random, struct
from PIL import Image
random.seed(7)
w, h = 9, 4
def show(data):
    im = Image.open(io.BytesIO(data))
    print(data.hex())
    bilevel = im.mode == '1'  # PIL reads a 1-bit file as black 0 and white 255
    print(' '.join(str(v // 255 if bilevel else v) for v in im.getdata()))
    print(' '.join(str(v) for v in ([0, 0, 0, 255, 255, 255] if bilevel else im.getpalette()[:6])))
one = Image.new('1', (w, h)); one.putdata([random.randrange(2) * 255 for _ in range(w * h)])
b = io.BytesIO(); one.save(b, 'BMP'); show(b.getvalue())
eight = Image.new('P', (w, h)); eight.putpalette([(i * 37 + k * 11) % 256 for i in range(256) for k in range(3)])
eight.putdata([random.randrange(256) for _ in range(w * h)])
b = io.BytesIO(); eight.save(b, 'BMP'); show(b.getvalue())
idx = [random.randrange(16) for _ in range(w * h)]
stride = ((w * 4 + 31) // 32) * 4
rows = b''
for y in reversed(range(h)):
    row = idx[y * w:(y + 1) * w] + [0]
    rows += bytes((row[i] << 4) | row[i + 1] for i in range(0, w, 2)).ljust(stride, b'\0')
pal = b''.join(bytes((i * 16, 255 - i * 16, i * 5, 0)) for i in range(16))
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(rows), 0, 0, 16, 0)
off = 14 + 40 + len(pal)
show(b'BM' + struct.pack('<IHHI', off + len(rows), 0, 0, off) + info + pal + rows)
)");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    // The files come in the order the script shows them: 1, 8, then 4 bits.
    for (int file = 0; file < 3; ++file) {
        SCOPED_TRACE(file);
        std::string hex, indexes, palette;
        std::getline(lines, hex);
        std::getline(lines, indexes);
        std::getline(lines, palette);
        std::string reason;
        const Bytes bmp = FromHex(hex);
        const auto img = imDecode(bmp, &reason);
        ASSERT_TRUE(img) << reason;
        ASSERT_TRUE(img->IsIndexed());
        std::ostringstream ours;
        // Builds the listing in PIL's order, top row first. tellp is 0 only before the first
        // number, so no space leads the line and the strings can be compared directly.
        for (int y = img->GetHeight() - 1; y >= 0; --y)
            for (int x = 0; x < img->GetWidth(); ++x) ours << (ours.tellp() ? " " : "") << int(img->GetIndex(x, y));
        EXPECT_EQ(ours.str(), indexes);
        const imColour& c0 = img->Palette()[0];
        const imColour& c1 = img->Palette()[1];
        std::ostringstream pal;
        // Red goes first to match PIL's listing, although imColour stores blue first.
        pal << int(c0.red) << ' ' << int(c0.green) << ' ' << int(c0.blue) << ' ' << int(c1.red) << ' '
            << int(c1.green) << ' ' << int(c1.blue);
        EXPECT_EQ(pal.str(), palette);
    }
}

// Uses a lossless format each time, so colours must match exactly. Three pixels of 3 bytes make a
// 9-byte BMP row padded to 12, so a reader that ignored the padding would get the second row
// wrong.
TEST(ImageDecode, TrueColourFilesDecodeToTheirColours) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    const auto r = tp::testing::RunPython(R"(
import io
from PIL import Image
im = Image.new('RGB', (3, 2))
im.putdata([(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30), (200, 100, 50), (255, 255, 255)])
for fmt in ('BMP', 'PNG'):
    b = io.BytesIO(); im.save(b, fmt); print(b.getvalue().hex())
)");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    // One pass for each format, as the script prints one line of hex a file.
    for (std::string hex; std::getline(lines, hex);) {
        std::string reason;
        const auto img = imDecode(FromHex(hex), &reason);
        ASSERT_TRUE(img) << reason;
        ASSERT_EQ(img->GetWidth(), 3);
        ASSERT_EQ(img->GetHeight(), 2);
        // PIL's first row is the top one: our row 1.
        EXPECT_EQ(img->GetColour(0, 1), (imColour{0, 0, 255, 0}));
        // imColour lists blue first, so this is PIL's third pixel, pure blue. The next check is
        // its fifth, (200, 100, 50), with the channels reversed.
        EXPECT_EQ(img->GetColour(2, 1), (imColour{255, 0, 0, 0}));
        EXPECT_EQ(img->GetColour(1, 0), (imColour{50, 100, 200, 0}));
    }
}

// Each case spoils one thing in a file that is first shown to pass, so a refusal can only be due
// to that change.
TEST(ImageBmp, HeadersThatDoNotFitTheirBytesAreRefusedBeforeDecoding) {
    const Bytes good = imEncodeBmp8(*Ramp());
    std::string reason;
    ASSERT_TRUE(imCheckBmpHeader(good, &reason)) << reason;
    // Overwrites header bytes at a file offset: 10 is the pixel offset, 14 the header size, 18 the
    // width, 22 the height, 28 the bit count and 30 the compression. The bit count is a 16-bit
    // field, hence its 2 bytes; copying the low ones relies on a little-endian host. For the cap,
    // 5 x 20000000 is 100000000 pixels against a limit of 67108864.
    auto patched = [&](std::size_t offset, std::uint32_t value, int bytes = 4) {
        Bytes b = good;
        std::memcpy(b.data() + offset, &value, static_cast<std::size_t>(bytes));
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"truncated pixels", Bytes(good.begin(), good.end() - 1)},
        {"truncated header", Bytes(good.begin(), good.begin() + 30)},
        {"huge width", patched(18, 0x7FFFFFFF)},
        {"width times height over the cap", patched(22, 20000000)},
        {"zero height", patched(22, 0)},
        {"unknown header size", patched(14, 41)},
        {"unknown bit count", patched(28, 7, 2)},
        {"pixel offset outside the file", patched(10, 0xFFFFFF00)},
        {"unknown compression", patched(30, 9)},
    };
    // The header check and the full decoder must both refuse the bytes, which shows that imDecode
    // does not accept what the check turns down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(imCheckBmpHeader(c.bytes, &reason));
        EXPECT_FALSE(imDecode(c.bytes, &reason));
        EXPECT_FALSE(reason.empty());
    }
    // These bytes carry no signature of a known format.
    EXPECT_FALSE(imDecode(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, &reason));
    // Only the raster formats are read: a drawing script the decoder would run is not.
    const std::string mvg = "viewbox 0 0 8 8\nimage over 0,0 8,8 '/etc/hostname'\n";
    EXPECT_FALSE(imDecode(Bytes(mvg.begin(), mvg.end()), &reason));
    // The same valid BMP is refused when only PNG is asked for and accepted when BMP is, so `only`
    // restricts the choice rather than serving as a hint.
    EXPECT_FALSE(imDecode(good, &reason, imFormat::Png));
    EXPECT_TRUE(imDecode(good, &reason, imFormat::Bmp));
}

// The left half is a colour the palette has, the right half a grey it lacks. Floyd-Steinberg can
// pass error from column 32 down-left into column 31, and the red there must still map to entry 2.
TEST(ImagePalette, ErrorDiffusionKeepsExactColoursAndTheAverageOfOthers) {
    auto rgb = imImage::Create(64, 64, imImage::Kind::Rgb);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) rgb->SetColour(x, y, x < 32 ? imColour{0, 0, 255, 0} : imColour{128, 128, 128, 0});
    imPalette palette{};
    palette[0] = {0, 0, 0, 0};
    palette[1] = {255, 255, 255, 0};
    palette[2] = {0, 0, 255, 0};  // pure red
    const auto mapped = imMapToPalette(*rgb, palette, 3);
    ASSERT_TRUE(mapped);
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The else belongs to the test on x: googletest shapes its assertion macros so that
            // they do not capture it.
            if (x < 32) ASSERT_EQ(mapped->GetIndex(x, y), 2) << x << "," << y;
            else white += mapped->GetIndex(x, y) == 1;
        }
    // Mid grey dithers to about half white.
    EXPECT_NEAR(white / (32.0 * 64.0), 128.0 / 255.0, 0.03);
    // A count of 0 leaves no entry to map to, so the result is null.
    EXPECT_FALSE(imMapToPalette(*rgb, palette, 0));
}

// Ramp's indexes show where each pixel went. A quarter turn moves (x, y) to (2 - y, x), so index
// 20 from the top left corner (0, 2) lands at (0, 0).
TEST(ImageRotate, QuarterTurnsMovePixelsAndKeepThePalette) {
    const auto img = Ramp();
    // Set to something other than the default -1, so that losing it in the turn would show.
    img->SetTransparentIndex(4);
    const auto same = imRotate(*img, 0.0, 0);
    ASSERT_TRUE(same);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(same->GetIndex(x, y), img->GetIndex(x, y));
    // Counter-clockwise: the bottom row (0..4, left to right) becomes the right
    // column, running upwards.
    const auto turned = imRotate(*img, 90.0, 0);
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->GetWidth(), 3);
    ASSERT_EQ(turned->GetHeight(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(turned->GetIndex(2, i), i);
    EXPECT_EQ(turned->GetIndex(0, 0), 20);
    EXPECT_EQ(turned->Palette(), img->Palette());
    EXPECT_EQ(turned->GetTransparentIndex(), 4);
    // A turn by 45 degrees grows the frame and fills the corners with the background.
    const auto diagonal = imRotate(*img, 45.0, 99);
    ASSERT_TRUE(diagonal);
    // The turned frame is (5 + 3) x 0.7071 = 5.66 pixels wide, rounded up to 6. Its corner lies
    // outside the turned source and so takes background 99, an index Ramp never uses.
    EXPECT_EQ(diagonal->GetWidth(), 6);
    EXPECT_EQ(diagonal->GetIndex(0, 0), 99);
}

// The second mirror works on the result of the first, so together they make a half turn: index 24
// travels from (4, 2) to (0, 0), and 0 goes the other way.
TEST(ImageMirror, MirrorsSwapPixelsInPlace) {
    const auto img = Ramp();
    img->MirrorLeftRight();
    EXPECT_EQ(img->GetIndex(0, 0), 4);
    EXPECT_EQ(img->GetIndex(4, 2), 20);
    img->MirrorTopBottom();
    EXPECT_EQ(img->GetIndex(0, 0), 24);
    EXPECT_EQ(img->GetIndex(4, 2), 0);
}

// The resolution a file gives comes back in pixels per inch, whatever unit the
// format stores (PNG per metre, JPEG per inch or centimetre, BMP per metre); a
// file without one gives 0.
TEST(ImageDecode, ResolutionComesBackInPixelsPerInch) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    const auto r = tp::testing::RunPython(R"(
import io
from PIL import Image
im = Image.new('RGB', (4, 3), (10, 20, 30))
for fmt, dpi in (('PNG', (100, 100)), ('JPEG', (150, 75)), ('BMP', (254, 254)), ('PNG', None)):
    b = io.BytesIO()
    im.save(b, fmt, **({'dpi': dpi} if dpi else {}))
    print(b.getvalue().hex())
)");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    // In the order the script writes the files, the last without a resolution. JPEG has different
    // values on its two axes, so swapping them would fail.
    const double expected[][2] = {{100, 100}, {150, 75}, {254, 254}, {0, 0}};
    for (const auto& e : expected) {
        std::string hex;
        ASSERT_TRUE(std::getline(lines, hex));
        std::string reason;
        const auto img = imDecode(FromHex(hex), &reason);
        ASSERT_TRUE(img) << reason;
        // The tolerance covers units that hold whole numbers: 100 pixels per inch is 3937.008 per
        // metre, stored by PNG as 3937, which converts back to 99.9998.
        EXPECT_NEAR(img->GetResolutionX(), e[0], 0.05);
        EXPECT_NEAR(img->GetResolutionY(), e[1], 0.05);
    }
}

}  // namespace

}  // namespace unity_imImageTest
