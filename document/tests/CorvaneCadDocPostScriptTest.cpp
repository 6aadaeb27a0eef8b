// The document's side of artwork: page layers and undo of the PostScript
// import, the EPS and Illustrator exports of the selection, and pictures
// placed by their resolution on the material.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CorvaneCadDoc.h"
#include "CorvaneScriptInterface.h"
#include "dcDocumentTestSupport.h"
#include "luaScriptEngine.h"
#include "mcMaterialBlock.h"
#include "rsCountText.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "umUndoRedoState.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "veEntityGroup.h"
#include "tpTestRun.h"

namespace unity_CorvaneCadDocPostScriptTest {

namespace {

namespace fs = std::filesystem;

// The path climbs three levels from the test data directory and down into the import's own tests,
// so moving either folder breaks Drawing().
const std::string kDrawings = std::string(TP_TEST_DATA_DIR) + "/../../../importexport/postscript/tests/psDrawings.py";

// The shell's "command -v" exits with 0 only when it finds pstoedit, and its output is thrown
// away. Tests that import PostScript ask this first and skip when it is missing.
bool HasConverters() { return std::system("command -v pstoedit >/dev/null 2>&1") == 0; }

// Gives each test a temporary folder of its own for the files it reads and writes, and the helpers
// that fill the folder and set up the material.
class CadDocArtworkTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // mkdtemp overwrites the six X's in place with the name it made, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tp-docart-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        fs::remove_all(folder);
        DocumentTest::TearDown();
    }
    // The drawings of the import's own tests, written by Python.
    std::string Drawing(const std::string& name) {
        // One run of the script writes the drawings into the folder, so it runs at the first
        // request and later calls only build a path. The flag is set even when the run failed: the
        // failure is then reported once and not repeated.
        if (!written) {
            const std::string command = tp::testing::DebianPython() + " " + kDrawings + " " + folder.string();
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
            // stand in a function that returns a string.
            EXPECT_EQ(std::system(command.c_str()), 0);
            written = true;
        }
        return (folder / name).string();
    }
    // Sets a block with its lower left corner at (0, 0), 10 thick in mm or 0.5 in inches. The
    // current Z origin is handed back in, so that setting stays as it was. The centre checks on
    // pictures rely on the corner being at zero.
    void Block(bool inMM, double width, double height) {
        ASSERT_TRUE(GetAppMaterialBlock().Setup(inMM, width, height, inMM ? 10.0 : 0.5, mcMBXYOrigin::BLC,
                                                gePoint2(0, 0), GetAppMaterialBlock().ZOrigin));
    }
    fs::path folder;
    // googletest builds a new fixture for each test, so this starts false every time and matches
    // the new, empty folder.
    bool written = false;
};

TEST_F(CadDocArtworkTest, ThreePagesGoToThreePageLayersInOneUndoStep) {
    if (!HasConverters()) TP_SKIP_MISSING() << "pstoedit missing";
    // Declared before the document, so it is destroyed after it and is still in place while the
    // document closes.
    utScopedAppShell scope(appShell);
    Block(true, 300, 300);
    CorvaneCadDoc doc;
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    const int layersBefore = layers.GetCount();
    const int undoBefore = doc.GetUndoManager()->GetUndoCount();
    const std::string name = "three_pages";
    geBox2 box;
    ASSERT_TRUE(doc.ImportPostScriptFile(Drawing("three_pages.pdf"), &name, &box, nullptr));
    EXPECT_EQ(layers.GetCount(), layersBefore + 3);
    for (int page : {1, 2, 3}) {
        vcCadLayer* layer = layers.LookupLayerByName(rsFormatString(531, page));
        ASSERT_NE(layer, nullptr) << page;
        // The third page holds two objects and the others one each: 1 + 1 + 2 gives the 4 selected
        // objects expected below.
        EXPECT_EQ(layer->GetCount(), page == 3 ? 2 : 1);
    }
    EXPECT_EQ(doc.GetSelection()->GetCount(), 4);
    EXPECT_NEAR(box.MinX, 0.0, 1e-9);
    EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), undoBefore + 1);
    // One undo must take back both the objects and the three layers made for them; an import that
    // recorded each page by itself would fail here.
    ASSERT_TRUE(doc.GetUndoManager()->UndoLastState(&doc));
    EXPECT_EQ(layers.GetCount(), layersBefore);
    EXPECT_EQ(layers.GetObjectCount(), 0);
}

TEST_F(CadDocArtworkTest, OnePageGoesToAnImportLayerAndFailuresSayWhy) {
    if (!HasConverters()) TP_SKIP_MISSING() << "pstoedit missing";
    utScopedAppShell scope(appShell);
    Block(true, 300, 300);
    CorvaneCadDoc doc;
    const std::string name = "rect_circle";
    ASSERT_TRUE(doc.ImportPostScriptFile(Drawing("rect_circle.eps"), &name, nullptr, nullptr));
    // A single page takes the name passed in by the caller, here "rect_circle", after string 469,
    // and not a page number as the three pages do.
    vcCadLayer* layer = doc.GetCadLayerManager().LookupLayerByName(rsGetString(469) + " - rect_circle");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetCount(), 2);

    // Counted after the good import, so the two failures below are measured against a document
    // that already holds artwork and a step.
    const int undo = doc.GetUndoManager()->GetUndoCount();
    const int objects = doc.GetCadLayerManager().GetObjectCount();
    EXPECT_FALSE(doc.ImportPostScriptFile(Drawing("traversal.eps"), &name, nullptr, nullptr));
    ASSERT_FALSE(appShell.MessageTexts().empty());
    // rfind with position 0 tests only whether the text starts this way. What follows the path is
    // left open.
    EXPECT_EQ(appShell.MessageTexts().back().rfind(
                  "The artwork could not be converted (error 3):\n" + Drawing("traversal.eps") + "\n", 0),
              0u);
    EXPECT_FALSE(doc.ImportPostScriptFile(Drawing("missing_procset.eps"), &name, nullptr, nullptr));
    // This failure has a message of its own, naming the file. Messages pile up in the shell, so
    // back() picks the latest.
    EXPECT_EQ(appShell.MessageTexts().back(), rsFormatString(163, Drawing("missing_procset.eps")));
    EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), undo);
    EXPECT_EQ(doc.GetCadLayerManager().GetObjectCount(), objects);
}

TEST_F(CadDocArtworkTest, ReadForOpeningPutsOnePageOnTheDefaultLayer) {
    if (!HasConverters()) TP_SKIP_MISSING() << "pstoedit missing";
    utScopedAppShell scope(appShell);
    Block(true, 300, 300);
    // A static call that hands over a layer manager owned by the caller: no document, selection or
    // undo history takes part.
    std::unique_ptr<vcCadLayerManager> read = CorvaneCadDoc::ReadPostScriptFile(Drawing("rect_circle.eps"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetCount(), 1);
    EXPECT_EQ(read->GetLayerAt(0)->GetName(), rsGetString(318));
    EXPECT_EQ(read->GetLayerAt(0)->GetCount(), 2);
    std::unique_ptr<vcCadLayerManager> pages = CorvaneCadDoc::ReadPostScriptFile(Drawing("three_pages.pdf"));
    ASSERT_TRUE(pages);
    // Three layers in all, so several pages leave no extra default layer beside their own.
    EXPECT_EQ(pages->GetCount(), 3);
}

TEST_F(CadDocArtworkTest, SelectionExportsAsEpsAndIllustratorInTheJobsUnits) {
    utScopedAppShell scope(appShell);
    Block(false, 10, 10);
    CorvaneCadDoc doc;
    EXPECT_FALSE(doc.ExportSelectionToEps((folder / "none.eps").string()));  // nothing selected
    auto contour = std::make_unique<vdContour>(0.0001);
    contour->AppendPoint(1.0, 1.0);
    contour->LineTo(2.0, 1.0);
    contour->LineTo(2.0, 3.0);
    auto* object = new vcCadContour(std::move(contour));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
    doc.GetSelection()->Add(object, true, false);
    // Something is selected by now, so this refusal comes from the empty path alone.
    EXPECT_FALSE(doc.ExportSelectionToEps(""));
    ASSERT_TRUE(doc.ExportSelectionToEps((folder / "a.eps").string()));
    ASSERT_TRUE(doc.ExportSelectionToAi((folder / "a.ai").string()));
    // Opened as binary so that the line ends arrive untouched; the text searched for includes its
    // CR and LF.
    std::ifstream eps(folder / "a.eps", std::ios::binary);
    std::stringstream text;
    text << eps.rdbuf();
    // The contour spans (1, 1) to (2, 3) inches. At 72 points to the inch that is 72, 72, 144 and
    // 216.
    EXPECT_NE(text.str().find("%%BoundingBox: 72.00000000 72.00000000 144.00000000 216.00000000\r\n"),
              std::string::npos)
        << text.str();
    EXPECT_TRUE(fs::exists(folder / "a.ai"));
    // The export refused for want of a selection must not leave an empty file behind either.
    EXPECT_FALSE(fs::exists(folder / "none.eps"));

    // Gadgets reach the EPS export through the open document (restricted engines do not).
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    // Evaluates a Lua expression and returns its value as text by having the script show it in a
    // message box, which the shell records. The records are cleared first, so exactly one text
    // must be this call's. Anything else comes back as "failed: " with the status, which matches
    // neither "true" nor "false".
    auto run = [&](const std::string& expression) {
        appShell.ClearRecords();
        const std::string status =
            engine.RunScriptCommand(("MessageBox(tostring(" + expression + "))").c_str(), false);
        const auto texts = appShell.MessageTexts();
        return status == kScriptSucceeded && texts.size() == 1 ? texts[0] : "failed: " + status;
    };
    EXPECT_EQ(run("CadDocument():ExportSelectionToEps('')"), "false");
    EXPECT_EQ(run("CadDocument():ExportSelectionToEps('" + (folder / "s.eps").string() + "')"), "true");
    EXPECT_TRUE(fs::exists(folder / "s.eps"));
}

// ---- pictures ---------------------------------------------------------------------------------

struct Picture {
    const char* name;
    int width, height;
    double dpi;  // 0: the file gives none
};

// PNG files written by PIL.
void WritePictures(const fs::path& folder, const std::vector<Picture>& pictures) {
    if (!tp::testing::PythonHasModule("PIL")) TP_SKIP_MISSING() << "oracle missing: python3-pil";
    std::string program = "from PIL import Image\n";
    for (const Picture& p : pictures) {
        // Adds one line of Python for each picture, so a single run writes them all. The dpi
        // argument is left out at 0: plain.png is saved with no resolution in the file, which is
        // the case that needs a default.
        program += "Image.new('RGB', (" + std::to_string(p.width) + ", " + std::to_string(p.height) +
                   "), (200, 10, 10)).save('" + (folder / p.name).string() + "'" +
                   (p.dpi > 0 ? ", dpi=(" + std::to_string(p.dpi) + ", " + std::to_string(p.dpi) + ")" : "") + ")\n";
    }
    ASSERT_EQ(tp::testing::RunPython(program).exitCode, 0);
}

TEST_F(CadDocArtworkTest, PicturesAreSizedByTheirResolutionFittedAndCentred) {
    WritePictures(folder, {{"wide.png", 1000, 500, 100}, {"plain.png", 600, 300, 0}, {"dense.png", 600, 300, 200000}});
    utScopedAppShell scope(appShell);
    struct Case {
        const char* name;
        bool inMM;
        double blockW, blockH;
        double w, h;  // the bitmap placed
    };
    // At 300 dpi, 600 x 300 pixels are 2 x 1 inches, or 50.8 x 25.4 mm. PNG stores resolution in
    // whole pixels per metre, so 100 dpi is kept as 3937, about 99.9998 dpi. Shrinking wide.png to
    // the block's width of 5 keeps that rounding out of the tight tolerance below.
    const Case cases[] = {
        {"wide.png", false, 5, 5, 5, 2.5},      // 10 x 5 inches at 100 dpi, shrunk into the block
        {"plain.png", false, 5, 5, 2, 1},       // no resolution: 300 dpi
        {"plain.png", true, 500, 500, 50.8, 25.4},
        {"dense.png", false, 5, 5, 2, 1},       // above 100,000 dpi is no real resolution: 300
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block(c.inMM, c.blockW, c.blockH);
        // A new document for each case, so the counts of 1 below speak of this picture alone.
        CorvaneCadDoc doc;
        const int undo = doc.GetUndoManager()->GetUndoCount();
        ASSERT_TRUE(doc.ImportBitmapFile((folder / c.name).string(), true));
        vcCadLayer* layer = doc.GetCadLayerManager().GetBitmapLayer();
        // The pointer is tested first, so a missing bitmap layer fails the test instead of being
        // dereferenced.
        ASSERT_TRUE(layer && layer->IsVisible());
        ASSERT_EQ(layer->GetCount(), 1);
        ASSERT_EQ(doc.GetSelection()->GetCount(), 1);
        const geBox2 box = doc.GetSelection()->GetHead()->GetBoundingBox();
        EXPECT_NEAR(box.MaxX - box.MinX, c.w, 1e-6);
        EXPECT_NEAR(box.MaxY - box.MinY, c.h, 1e-6);
        // The block starts at (0, 0), so its centre is half its size: 250, 250 for the block of
        // 500 x 500 mm.
        EXPECT_NEAR((box.MinX + box.MaxX) / 2, c.blockW / 2, 1e-6);
        EXPECT_NEAR((box.MinY + box.MaxY) / 2, c.blockH / 2, 1e-6);
        EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), undo + 1);
    }
}

TEST_F(CadDocArtworkTest, ABrokenPictureSaysSoAndAddsNothing) {
    utScopedAppShell scope(appShell);
    Block(true, 100, 100);
    CorvaneCadDoc doc;
    // The length is given because the data holds zero bytes, at which a plain literal would end.
    // The 18 bytes are the PNG signature (8), a chunk length of 13 (4), the chunk's name (4) and
    // only two bytes of its content.
    const std::string broken = tp::testing::WriteTempFile(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDRxx", 18), ".png");
    EXPECT_FALSE(doc.ImportBitmapFile(broken, true));
    EXPECT_FALSE(doc.ImportBitmapFile("", true));
    // Two imports failed but one message is expected: the empty path is refused silently.
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    // The decoder's reason follows; without one (no file read) the general text.
    EXPECT_EQ(appShell.MessageTexts()[0].rfind("The picture could not be loaded: ", 0), 0u) << appShell.MessageTexts()[0];
    EXPECT_EQ(doc.GetCadLayerManager().GetObjectCount(), 0);
    fs::remove(broken);
    // Cleared so that the comparison below sees only the message for the missing file.
    appShell.ClearRecords();
    EXPECT_FALSE(doc.ImportBitmapFile((folder / "missing.png").string(), true));
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(415)});
}

// A picture of 8193 x 8192 pixels, refused only for its size, was called "damaged
// or of a kind the program does not read". The message now gives its size and
// the limit. The BMP header is written by hand (its reader checks the size
// first); the PNG by PIL, one bit a pixel.
TEST_F(CadDocArtworkTest, APictureThatIsOnlyTooLargeSaysItsSize) {
    utScopedAppShell scope(appShell);
    Block(true, 100, 100);
    std::string bmp = "BM";
    // BMP fields are little-endian, so the low byte goes first: 62 becomes 3E 00 00 00.
    auto u32 = [&bmp](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&bmp](std::uint16_t v) { bmp += static_cast<char>(v & 0xFF), bmp += static_cast<char>(v >> 8); };
    // 62 is the file header of 14 bytes, the info header of 40 and two palette entries of 4. File
    // size and pixel offset are equal because no pixels follow.
    u32(62), u32(0), u32(62);                                   // file size, reserved, pixel offset
    // Only the width passes the limit, and by a single pixel; the height is exactly at it.
    u32(40), u32(8193), u32(8192), u16(1), u16(1), u32(0);      // info header: size, width, height, planes, bits, none
    u32(0), u32(2835), u32(2835), u32(2), u32(0);               // image size, resolution, colours
    u32(0), u32(0x00FFFFFF);                                    // black and white
    std::vector<std::string> pictures{tp::testing::WriteTempFile(bmp, ".bmp")};
    // Without PIL the test still runs, on the BMP alone.
    if (tp::testing::PythonHasModule("PIL")) {
        const std::string png = (folder / "large.png").string();
        ASSERT_EQ(tp::testing::RunPython("from PIL import Image\nImage.new('1', (8193, 8192)).save('" + png + "')\n")
                      .exitCode,
                  0);
        pictures.push_back(png);
    }
    for (const std::string& path : pictures) {
        SCOPED_TRACE(path);
        appShell.ClearRecords();
        CorvaneCadDoc doc;
        EXPECT_FALSE(doc.ImportBitmapFile(path, true));
        // The whole text is compared. The numbers go through rsCountText here too, so the test
        // does not fix how they are written.
        EXPECT_EQ(appShell.MessageTexts(),
                  std::vector<std::string>{"The picture could not be loaded: the picture is " + rsCountText(8193) +
                                           " x " + rsCountText(8192) + " pixels, larger than the " +
                                           rsCountText(8192) + " x " + rsCountText(8192) +
                                           " pixels the program reads."});
        EXPECT_EQ(doc.GetCadLayerManager().GetObjectCount(), 0);
    }
    // The first entry is the BMP, which was not written into the fixture's folder; the PNG goes
    // with the folder in TearDown().
    fs::remove(pictures.front());
}

}  // namespace

}  // namespace unity_CorvaneCadDocPostScriptTest
