// Artwork in the running program, reached as a person reaches it: Import
// Vectors with an EPS and a PDF, opening an EPS, File > Export to EPS and to
// Adobe Illustrator, and Import Bitmap.
#include "tpRunningProgram.h"

#include "MainFrame.h"

#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace unity_tpArtworkTest {

namespace {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;

// Command numbers as handed to Run and CanRun. They must match the ones the application registers
// its commands under.
constexpr int kImportVectors = 32849, kOpen = 57601, kUndo = 57643;
constexpr int kExportEps = 33088, kExportAi = 33106, kImportBitmap = 33125;
constexpr int k3dView = 32917, kZoomToExtents = 33047;

// Gives each test a temporary folder of freshly generated drawings and replaces the file dialogs
// with functions that answer at once. A test sets the answer first, through Choose or savePath,
// and then runs the command.
class Artwork : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before anything is created. TearDown runs even when SetUp ends early; folder is
        // then still empty and remove_all finds nothing to delete.
        if (std::system("command -v pstoedit >/dev/null 2>&1") != 0) TP_SKIP_MISSING() << "pstoedit missing";
        char pattern[] = "/tmp/tp-artwork-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        const std::string script = std::string(TP_DATA_DIR) + "/../importexport/postscript/tests/psDrawings.py";
        ASSERT_EQ(std::system((tp::testing::DebianPython() + " " + script + " " + folder.string()).c_str()), 0);
        // Reads savePath at the moment of the call, so a test can change it between two exports
        // without installing the chooser again.
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
    }
    void TearDown() override {
        // The choosers outlive the fixture unless cleared, and the save chooser holds a pointer to
        // it.
        uiSetFileChooser(nullptr);
        uiSetSavePathChooser(nullptr);
        fs::remove_all(folder);
    }
    // Besides answering with path, the chooser checks that the command asked with the expected
    // filter number and default extension. The lambda copies path, but of extension only the
    // pointer, so pass a string literal.
    void Choose(const std::string& path, unsigned filter, const char* extension) {
        uiSetFileChooser([=](unsigned f, const char* e) {
            EXPECT_EQ(f, filter);
            EXPECT_STREQ(e, extension);
            return path;
        });
    }
    std::string Read(const std::string& path) {
        // Binary mode keeps the \r\n line ends that the export checks compare. A file that cannot
        // be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder;
    std::string savePath;
};

TEST_F(Artwork, ImportVectorsTakesEpsAndPdfInOneUndoStepEach) {
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    vcCadLayerManager& layers = Doc()->GetCadLayerManager();
    const int layersBefore = layers.GetCount();
    // Later checks compare with this count, so boxes shown at start-up do not count as errors of
    // the import.
    const std::size_t boxes = program.boxes.size();  // start-up's own (offscreen: no 3D view)

    Choose((folder / "rect_circle.eps").string(), 211, "dxf");
    ASSERT_TRUE(program.Run(kImportVectors));
    // The layer is named after string 469 and the file without its extension, here ending in " -
    // rect_circle".
    vcCadLayer* imported = layers.LookupLayerByName(rsGetString(469) + " - rect_circle");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetCount(), 2);
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 2);
    // One undo has to take away both the new layer and its two objects. If the import recorded
    // them separately, something would be left here.
    ASSERT_TRUE(program.Run(kUndo));
    EXPECT_EQ(layers.GetCount(), layersBefore);
    EXPECT_EQ(layers.GetObjectCount(), 0);

    Choose((folder / "three_pages.pdf").string(), 211, "dxf");
    ASSERT_TRUE(program.Run(kImportVectors));
    // The three pages become three layers holding four objects together, and again a single undo
    // removes them.
    EXPECT_EQ(layers.GetCount(), layersBefore + 3);
    EXPECT_EQ(layers.GetObjectCount(), 4);
    ASSERT_TRUE(program.Run(kUndo));
    EXPECT_EQ(layers.GetCount(), layersBefore);
    EXPECT_EQ(layers.GetObjectCount(), 0);
    // An unchanged count means that neither import nor its undo raised a message. The last box's
    // text is only read when the check fails.
    EXPECT_EQ(program.boxes.size(), boxes) << program.boxes.back();
}

TEST_F(Artwork, OpeningAnEpsMakesItTheDocument) {
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    // Open asks with a different filter and extension (210, "ktp") from Import Vectors (211,
    // "dxf"), though the same EPS is chosen.
    Choose((folder / "rect_circle.eps").string(), 210, "ktp");
    ASSERT_TRUE(program.Run(kOpen));
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 2);
    // The artwork is the document's starting state here, so there is no step that could undo it,
    // unlike after an import.
    EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), 0);
}

TEST_F(Artwork, ExportsAreOfferedWithASelectionAndWriteIt) {
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    // Nothing is selected yet, so both exports must be unavailable. Selecting the square below is
    // what enables them.
    EXPECT_FALSE(program.CanRun(kExportEps));
    EXPECT_FALSE(program.CanRun(kExportAi));
    auto* square = new vcCadContour(vcTest::Square(5, 5, 20));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    Doc()->GetSelection()->Add(square, true, false);
    savePath = (folder / "square.eps").string();
    ASSERT_TRUE(program.Run(kExportEps));
    // rfind with position 0 can match only at the very start, so this is a prefix test. What
    // follows the bounding box label is not compared.
    EXPECT_EQ(Read(savePath).rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: ", 0), 0u);
    savePath = (folder / "square.ai").string();
    ASSERT_TRUE(program.Run(kExportAi));
    EXPECT_EQ(Read(savePath).rfind("%!PS-Adobe-3.0\r\n%%Creator: Adobe Illustrator(TM) 3.2\r\n", 0), 0u);
    // A folder that cannot take the file: message 369 with the path.
    savePath = (folder / "missing" / "square.eps").string();
    // Counted right before the failing export, so the check below demands exactly one new box.
    const std::size_t boxes = program.boxes.size();
    // Run is true although no file can be written: it tells that the command ran, not that it
    // succeeded. The failure shows in the box.
    ASSERT_TRUE(program.Run(kExportEps));
    ASSERT_EQ(program.boxes.size(), boxes + 1);
    EXPECT_EQ(program.boxes.back(), rsFormatString(369, savePath));
}

TEST_F(Artwork, ImportBitmapAddsASelectedBitmapInOneUndoStep) {
    if (!tp::testing::PythonHasModule("PIL")) TP_SKIP_MISSING() << "oracle missing: python3-pil";
    const std::string picture = (folder / "photo.png").string();
    // Makes a 40 by 20 pixel picture with its resolution stored in the file.
    ASSERT_EQ(tp::testing::RunPython("from PIL import Image\nImage.new('RGB', (40, 20), (9, 90, 200)).save('" +
                                     picture + "', dpi=(72, 72))\n")
                  .exitCode,
              0);
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    // Compared as a difference, so the test does not depend on how many steps the new document
    // starts with.
    const int undo = Doc()->GetUndoManager()->GetUndoCount();
    Choose(picture, 414, "bmp");
    ASSERT_TRUE(program.Run(kImportBitmap));
    vcCadLayer* bitmaps = Doc()->GetCadLayerManager().GetBitmapLayer();
    ASSERT_NE(bitmaps, nullptr);
    EXPECT_EQ(bitmaps->GetCount(), 1);
    // An ASSERT, because the next line uses the head of the selection and needs one to be there.
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 1);
    EXPECT_TRUE(Doc()->GetSelection()->GetHead()->IsBitmap());
    EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), undo + 1);
    ASSERT_TRUE(program.Run(kUndo));
    // The bitmap layer itself is still used after the undo. Only its content goes.
    EXPECT_EQ(bitmaps->GetCount(), 0);
}

// Calculating a toolpath brings the 3D view forward, which draws no design
// objects: a picture imported then went into the design unseen, and Zoom to
// Extents zoomed the 3D view. The import brings the design view forward.
TEST(BitmapOnDisplay, ImportWhileThe3dViewIsInFrontShowsThePictureInTheDesignView) {
    // The test reads pixels back from the screen, which takes a server that really composes the
    // windows.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        TP_SKIP_MISSING() << "needs a real X server (run under xvfb-run)";
    char pattern[] = "/tmp/tp-bitmap-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string picture = (folder / "magenta.png").string();
    QImage magenta(400, 300, QImage::Format_RGB32);
    magenta.fill(qRgb(250, 0, 250));
    // 72 dots per inch are 72 / 0.0254 = 2834.6 dots per metre, rounded to 2835. 400 pixels then
    // measure 400 / 2835 = 0.141 m and 300 pixels 0.106 m.
    magenta.setDotsPerMeterX(2835);  // 72 dpi: 141 by 106 mm, inside the 300 by 200 mm block
    magenta.setDotsPerMeterY(2835);
    ASSERT_TRUE(magenta.save(QString::fromStdString(picture), "PNG"));
    {
        // The inner scope closes the program before the folder with its picture is removed.
        tpRunningProgram::Program program(QSize(1400, 950));
        ASSERT_TRUE(program.Ready());
        ASSERT_TRUE(program.Run(k3dView));
        // Without the 3D view in front the test would pass without showing anything, so this has
        // to hold before the import.
        ASSERT_TRUE(Is3dViewActive());
        uiSetFileChooser([&](unsigned, const char*) { return picture; });
        ASSERT_TRUE(program.Run(kImportBitmap));
        // The chooser refers to the local picture string, so it is cleared as soon as the import
        // is done.
        uiSetFileChooser(nullptr);
        ASSERT_EQ(Doc()->GetCadLayerManager().GetBitmapLayer()->GetCount(), 1);
        EXPECT_FALSE(Is3dViewActive());
        ASSERT_TRUE(program.Run(kZoomToExtents));
        // Painting and the server's update come after the command returns, so events are pumped
        // before the screen is read.
        tpRunningProgram::Pump(30);
        // What the X server shows where the design view's canvas is.
        QWidget* canvas = uiOpenDesignView()->Canvas();
        // The grab below is made from the top-level window, so the canvas corner is needed in that
        // window's coordinates.
        const QPoint at = canvas->mapTo(canvas->window(), QPoint(0, 0));
        // Grabs from the screen instead of rendering the canvas: a 3D view lying over it would be
        // caught in the image, while a rendered canvas would hide that.
        const QImage shown = canvas->screen()
                                 ->grabWindow(canvas->window()->winId(), at.x(), at.y(), canvas->width(),
                                              canvas->height())
                                 .toImage();
        int pictured = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                // The fill is (250, 0, 250). The margins allow for small colour shifts on the way
                // to the screen. The picture covers 141 x 106 of 300 x 200 mm, about 25 percent of
                // the block, while the check asks for just 5 percent of the canvas, leaving room
                // for the border around the block.
                if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200) ++pictured;
            }
        // The picture covers about a quarter of the block's view.
        EXPECT_GT(pictured, shown.width() * shown.height() / 20);
    }
    fs::remove_all(folder);
}

}  // namespace

}  // namespace unity_tpArtworkTest
