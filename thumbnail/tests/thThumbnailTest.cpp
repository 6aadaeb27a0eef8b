// The thumbnail of a file: which picture is taken, how it is fitted, and that a
// damaged or hostile file fails cleanly, in process and through the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imImage.h"
#include "stCompoundFile.h"
#include "tfRecordKinds.h"
#include "thThumbnail.h"
#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "tpTestRun.h"

namespace fs = std::filesystem;
using tp::testing::Bytes;
using tp::testing::ByteWriter;

namespace {

// A picture of the size with a colour per pixel from `paint`.
template <class Paint>
imRgbaPicture Picture(int w, int h, Paint paint) {
    imRgbaPicture p;
    p.width = w;
    p.height = h;
    // Four bytes per pixel, row after row without gaps. In a picture 2 wide, pixel (1, 1) starts
    // at byte (1 * 2 + 1) * 4 = 12.
    p.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<std::uint8_t, 4> c = paint(x, y);
            std::copy(c.begin(), c.end(), p.rgba.begin() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4);
        }
    return p;
}

// Made with the library's own encoder, so a fault in thEncodePng shows up in the tests that use
// this as input too.
Bytes Png(int w, int h, std::array<std::uint8_t, 4> colour = {200, 30, 30, 255}) {
    Bytes png;
    std::string error;
    EXPECT_TRUE(thEncodePng(Picture(w, h, [&](int, int) { return colour; }), png, error)) << error;
    return png;
}

// A GIF of 2 x 2 green pixels.
Bytes Gif2x2() {
    auto image = imImage::Create(2, 2, imImage::Kind::Indexed);
    // Red and blue are both 10, so the decoded colour reads the same in either channel order.
    image->Palette()[0] = {10, 200, 10, 0};  // blue, green, red
    return imEncodeGif8(*image);
}

// A tagged-record file: the identifier record, then the records given.
ByteWriter Tagged(bool goodSignature = true) {
    ByteWriter w;
    // The header takes 2 + 2 + 2 + 4 = 10 bytes and the length counts it, so 26 leaves 16 bytes
    // for the signature.
    w.u16(2).u16(0).u16(1).u32(26);
    auto sig = tfFileIdentifierRecord::kSignature;
    // One changed byte is enough to make the signature differ while the record keeps its length.
    if (!goodSignature) sig[5] ^= 0xFF;
    w.raw(sig.data(), sig.size());
    return w;
}

// Appends a tag-6 record whose second field is `sub`. The length is the 10 header bytes, 4 for the
// image size and the image itself, so an image of 100 bytes gives 114.
ByteWriter& Thumb(ByteWriter& w, std::uint16_t sub, const Bytes& image) {
    w.u16(6).u16(sub).u16(1).u32(std::uint32_t(14 + image.size())).u32(std::uint32_t(image.size()));
    return w.raw(image.data(), image.size());
}

// Builds a real compound file at `path`, commits it and returns its bytes, so one call serves the
// tests that read from disk and those that read from memory.
Bytes Compound(const fs::path& path, const std::vector<std::pair<std::string, Bytes>>& previews,
               bool withStorage = true) {
    std::string error;
    auto file = stCompoundFile::Create(path.string(), true, error);
    EXPECT_TRUE(file) << error;
    {
        auto root = file->Root();
        // An unrelated stream, so that a file without a preview still has content.
        EXPECT_TRUE(root->WriteStream("Other", Bytes{1, 2, 3}, error));
        // Without the storage the reader fails at opening PreviewData, and not at looking for a
        // stream in it.
        if (withStorage) {
            auto preview = root->CreateStorage("PreviewData", error);
            for (const auto& [name, bytes] : previews) EXPECT_TRUE(preview->WriteStream(name, bytes, error)) << error;
        }
    }
    EXPECT_TRUE(file->Commit(error)) << error;
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a folder of its own, removed afterwards with everything in it.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() / ("th-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// One input file and the exact image bytes expected from it, before any decoding.
struct Case {
    const char* name;
    Bytes file;
    Bytes expectedImage;  // empty: the file must be refused
};

}  // namespace

TEST_F(Thumbnails, TakesThePictureTheFileCarriesOrRefusesIt) {
    // Three different images, so comparing bytes shows which one was taken.
    const Bytes png = Png(40, 20), other = Png(8, 8, {0, 0, 255, 255}), gif = Gif2x2();
    std::vector<Case> cases;
    // The GIF is written first, so the PNG has to win by the reader's order of preference and not
    // by the order of writing.
    cases.push_back({"PNG preferred over GIF",
                     Compound(dir / "both.ktp", {{"Preview2D_GIF", gif}, {"Preview3D_PNG", png}}), png});
    cases.push_back({"GIF only", Compound(dir / "gif.ktp", {{"Preview2D_GIF", gif}}), gif});
    cases.push_back({"no PreviewData", Compound(dir / "none.ktp", {}, false), {}});
    // The stream exists but holds nothing, which has to be refused like a missing one.
    cases.push_back({"empty preview stream", Compound(dir / "empty.ktp", {{"Preview3D_PNG", {}}}), {}});
    {
        ByteWriter w = Tagged();
        // The record marked 0 comes first and holds a valid image, so a reader that took the first
        // tag-6 record would return the wrong picture.
        Thumb(w, 0, other);
        Thumb(w, 1, png);
        cases.push_back({"the thumbnail is the tag-6 record marked 1", w.b, png});
    }
    {
        ByteWriter w = Tagged();
        // The length 14 covers the 10 header bytes and the 4 bytes of the value 7, which puts the
        // next record right behind it.
        w.u16(9).u16(0).u16(1).u32(14).u32(7);  // another record stepped over
        Thumb(w, 1, png);
        cases.push_back({"records before it are stepped over", w.b, png});
    }
    {
        ByteWriter w = Tagged(false);
        Thumb(w, 1, png);
        cases.push_back({"a wrong kind signature", w.b, {}});
    }
    {
        ByteWriter w = Tagged();
        Thumb(w, 1, {});
        cases.push_back({"an image size of 0", w.b, {}});
    }
    {
        ByteWriter w = Tagged();
        Thumb(w, 1, png);
        // The record still claims its full length, so the last 10 bytes of the image are missing.
        w.b.resize(w.b.size() - 10);
        cases.push_back({"a truncated record", w.b, {}});
    }
    {
        ByteWriter w = Tagged();
        // A length of 4 is less than the header itself, so there is no valid place to step to. The
        // good thumbnail behind it must not be found.
        w.u16(9).u16(0).u16(1).u32(4);
        Thumb(w, 1, png);
        cases.push_back({"a record length below 10 ends the search", w.b, {}});
    }
    {
        ByteWriter w = Tagged();
        // Both lengths are close to the 32-bit limit while only 4 bytes follow, so the claim must
        // not lead to a huge allocation or a wrapped sum.
        w.u16(6).u16(1).u16(1).u32(0xFFFFFFF0u).u32(0xFFFFFFE0u).u32(7);
        cases.push_back({"an image claiming more than the bytes left", w.b, {}});
    }
    {
        ByteWriter w = Tagged();
        // One byte over the cap. The content is no picture, which does not matter because
        // thReadPreview does not decode.
        const Bytes huge(std::size_t(thMaxImageBytes) + 1, 0x55);
        Thumb(w, 1, huge);
        cases.push_back({"an image over 64 MiB", w.b, {}});
    }
    cases.push_back({"not a file of the program", png, {}});
    cases.push_back({"nothing", {}, {}});

    // Runs each file through both overloads of thReadPreview, which must agree on the result and
    // on the bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image;
        std::string error;
        EXPECT_EQ(thReadPreview(std::span<const std::uint8_t>(c.file), image, error), !c.expectedImage.empty())
            << error;
        // For a refused file this also checks that no partial image is left in the output.
        EXPECT_EQ(image, c.expectedImage);
        // The same from the file on disk.
        const fs::path path = dir / "case.bin";
        // The stream is a temporary, so it is closed at the end of the statement and the file is
        // complete before it is read below.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                    std::streamsize(c.file.size()));
        Bytes fromDisk;
        EXPECT_EQ(thReadPreview(path.string(), fromDisk, error), !c.expectedImage.empty()) << error;
        EXPECT_EQ(fromDisk, c.expectedImage);
    }
}

// 512 x 300 at 96 gives 300 * 96 / 512 = 56.25, so 56. For 4096 x 1 at 128 the short side comes to
// 0.03 and is raised to 1.
TEST(ThumbnailFit, LongerSideBecomesTheSizeAndSmallPicturesGrow) {
    struct {
        int w, h, size, tw, th;
    } const cases[] = {
        {512, 300, 96, 96, 56}, {300, 300, 96, 96, 96}, {300, 512, 96, 56, 96}, {10, 5, 96, 96, 48},
        {4096, 1, 128, 128, 1}, {3, 2, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const auto [w, h] = thFitSize(c.w, c.h, c.size);
        EXPECT_EQ(w, c.tw) << c.w << " x " << c.h << " at " << c.size;
        EXPECT_EQ(h, c.th) << c.w << " x " << c.h << " at " << c.size;
    }
}

TEST(ThumbnailScale, AveragesCoveredPixelsAndKeepsTransparency) {
    // A checkerboard of black and white averages to mid grey.
    const imRgbaPicture board = Picture(8, 8, [](int x, int y) {
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    // Each target pixel covers 4 x 4 source pixels, 8 black and 8 white. Their mean is 127.5,
    // hence the tolerance of 1.
    const imRgbaPicture grey = thScale(board, 2, 2);
    ASSERT_EQ(grey.rgba.size(), 16u);
    for (std::size_t i = 0; i < 16; i += 4) {
        EXPECT_NEAR(grey.rgba[i], 128, 1);
        EXPECT_EQ(grey.rgba[i + 3], 255);
    }
    // Left half transparent black, right half opaque blue: the mixed pixel is
    // blue at half opacity, not darkened by the transparent pixels' colour.
    const imRgbaPicture half = Picture(2, 1, [](int x, int) {
        return x ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    });
    // Both pixels weigh one half. Opacity is 255 / 2 = 127.5, rounded to 128, and blue is divided
    // by that opacity again, which brings it back to 255.
    imRgbaPicture mixed = thScale(half, 1, 1);
    EXPECT_EQ(mixed.rgba, (Bytes{0, 0, 255, 128}));
    // The hidden colour 9 has no opacity to weigh it, so the result must stay fully transparent.
    const imRgbaPicture clear = thScale(Picture(4, 4, [](int, int) { return std::array<std::uint8_t, 4>{9, 9, 9, 0}; }), 2, 2);
    for (std::size_t i = 3; i < clear.rgba.size(); i += 4) EXPECT_EQ(clear.rgba[i], 0);
    // Over white with --opaque: half blue becomes light blue, fully opaque.
    thMakeOpaque(mixed);
    // With opacity 128, red is (0 * 128 + 255 * 127 + 127) / 255 = 127 in whole numbers, and blue
    // stays 255.
    EXPECT_EQ(mixed.rgba, (Bytes{127, 127, 255, 255}));
}

TEST(ThumbnailDecode, RefusesPicturesPastTheCapAndOtherFormats) {
    imRgbaPicture picture;
    std::string error;
    // A strip one pixel high reaches the limit of the side with little memory.
    EXPECT_TRUE(thDecodePicture(Png(thMaxPictureSide, 1), picture, error)) << error;
    EXPECT_FALSE(thDecodePicture(Png(thMaxPictureSide + 1, 1), picture, error));
    // The successful call before had filled the picture, so this shows that a failing call empties
    // it.
    EXPECT_TRUE(picture.rgba.empty());
    EXPECT_TRUE(thDecodePicture(Gif2x2(), picture, error)) << error;
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(picture.rgba.begin(), picture.rgba.begin() + 4), (Bytes{10, 200, 10, 255}));
    // The start of a TIFF file, a format the decoder does not take.
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    EXPECT_FALSE(thDecodePicture(tiff, picture, error));
    Bytes png;
    for (int size : {0, -1, thMaxThumbnailSize + 1})
        EXPECT_FALSE(thMakeThumbnail(Png(4, 4), size, false, png, error)) << size;
}

TEST(ThumbnailArgument, PathsAndFileUris) {
    // Plain paths must come back unchanged, spaces included, while URIs are unescaped byte by
    // byte, so %C3%A9 gives two bytes. Other hosts, other schemes, broken escapes and an escaped
    // NUL are refused.
    struct {
        const char* argument;
        const char* path;  // empty: refused
    } const cases[] = {
        {"/home/a/job.ktp", "/home/a/job.ktp"},
        {"relative name.ktp", "relative name.ktp"},
        {"file:///tmp/a%20b%C3%A9.ktp", "/tmp/a b\xC3\xA9.ktp"},
        {"file://localhost/tmp/x.ktp", "/tmp/x.ktp"},
        {"file:/tmp/x.ktp", "/tmp/x.ktp"},
        {"file://server/share/x.ktp", ""},
        {"sftp://server/x.ktp", ""},
        {"file:///tmp/bad%2", ""},
        {"file:///tmp/bad%zz", ""},
        {"file:///tmp/nul%00.ktp", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        // A refusal returns an empty string, so the one comparison covers both kinds of case.
        EXPECT_EQ(thPathFromArgument(c.argument, error), c.path) << c.argument;
    }
}

#ifdef TP_THUMBNAILER
namespace {

// Runs the program through the shell and returns its exit status, or -1 when the shell did not
// exit normally. Arguments stand in single quotes, so none may contain one.
int RunThumbnailer(const std::vector<std::string>& args) {
    std::string command = std::string("'") + TP_THUMBNAILER + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(Thumbnails, TheProgramWritesTheWholeThumbnailOrNothing) {
    const fs::path good = dir / "good.3dclip", bad = dir / "bad.3dclip", out = dir / "out.png";
    {
        ByteWriter w = Tagged();
        Thumb(w, 1, Png(300, 150));
        std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(w.b.data()), std::streamsize(w.b.size()));
        // Shortened only after the good file was written, so the bad one is the same record
        // without its last 40 bytes.
        w.b.resize(w.b.size() - 40);
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(w.b.data()), std::streamsize(w.b.size()));
    }
    EXPECT_EQ(RunThumbnailer({"-s", "64", good.string(), out.string()}), 0);
    Bytes png;
    {
        std::ifstream in(out, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    imRgbaPicture picture;
    std::string error;
    ASSERT_TRUE(thDecodePicture(png, picture, error)) << error;
    // 300 x 150 fitted to 64 gives 64 x 32.
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 32);
    // Removed so that the checks below can tell whether a failing run created it.
    fs::remove(out);
    // In turn: a truncated file, a missing one, size 0, a size with a letter behind it, no output
    // name, and an output folder that does not exist.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-s", "64", bad.string(), out.string()},
          {"-s", "64", (dir / "missing.ktp").string(), out.string()},
          {"-s", "0", good.string(), out.string()},
          {"-s", "64x", good.string(), out.string()},
          {"-s", "64", good.string()},
          {"-s", "64", good.string(), (dir / "no-folder" / "out.png").string()}}) {
        EXPECT_NE(RunThumbnailer(args), 0) << args[2];
        EXPECT_FALSE(fs::exists(out));
    }
    // Nothing but the output is left in the folder: no temporary files.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    // The two inputs, good and bad.
    EXPECT_EQ(entries, 2u);
}

// The script prints the exit code of ldd, whether tp_thumbnail was listed, and the unwanted
// libraries. The middle value guards against an empty listing passing as a good one.
TEST(ThumbnailProgram, LinksNothingOfTheInterfaceScriptingOrGeometry) {
    // The dynamic sections of the program and every library it loads.
    const auto r = tp::testing::RunPython(
        "import subprocess\n"
        "p = subprocess.run(['ldd', '" TP_THUMBNAILER "'], capture_output=True, text=True)\n"
        "bad = [l.split()[0] for l in p.stdout.splitlines() if any(k in l.lower() for k in\n"
        "       ('libqt', 'liblua', 'tp_geometry', 'tp_document', 'tp_scripting', 'tp_design', 'tp_app'))]\n"
        "print(p.returncode, 'tp_thumbnail' in p.stdout, bad)\n");
    EXPECT_EQ(r.out, "0 True []\n");
}
#endif

TEST(FuzzSeeds, thumbReadFuzz) {
    tp::testing::FuzzSeeds seeds("thumbReadFuzz");
    // Without a place to write seeds the test is skipped.
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    ByteWriter tagged = Tagged();
    // A record marked 0 ahead of the real thumbnail, so the fuzzer starts from a file in which the
    // search has to step over one. The PNG is half transparent.
    Thumb(tagged, 0, Gif2x2());
    Thumb(tagged, 1, Png(6, 3, {10, 20, 30, 128}));
    seeds.Write("tagged-png", tagged.b);
    // Compound builds its files on disk, so they need a folder for a moment even though only their
    // bytes become seeds.
    const fs::path dir = fs::temp_directory_path() / ("th-seeds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    seeds.Write("compound-png-gif", Compound(dir / "a.ktp", {{"Preview3D_PNG", Png(5, 4)}, {"Preview2D_GIF", Gif2x2()}}));
    seeds.Write("compound-gif", Compound(dir / "b.ktp", {{"Preview2D_GIF", Gif2x2()}}));
    fs::remove_all(dir);
}
