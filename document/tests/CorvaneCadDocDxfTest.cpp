/*
 * Drives a CorvaneCadDoc through DXF import, opening and export, by its own methods and by script
 * commands. Most tests write a small drawing to a temporary file, hand the path to the document,
 * and then look at layers, selection, undo and the messages kept by a recording shell. The
 * document shell and the import hooks are global and point at locals here, so the tests that set
 * them put them back before ending. The last test skips the reader and times MergeCadLayers alone.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "CorvaneCadDoc.h"
#include "CorvaneScriptInterface.h"
#include "dcDocumentFile.h"
#include "dcDxfTestDrawing.h"
#include "dcDocumentTestSupport.h"
#include "luaScriptEngine.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "umUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "vdContour.h"

namespace unity_CorvaneCadDocDxfTest {

namespace {

// The numbers in the tests rest on this drawing: two objects on a layer that matches "Cuts", one
// on "New", and an extent from (0, -4) to (22, 7).
const char* const kDrawing = dcDxfTestDrawing::kLayered;

class CadDocDxfTest : public dcTest::DocumentTest {};

TEST_F(CadDocDxfTest, ImportMergesLayersByNameSelectsAndUndoesInOneStep) {
    CorvaneCadDoc doc;
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // The pointer is kept and read again after the import, which shows that the existing layer
    // itself was filled and not replaced by another of the same name.
    auto* cuts = new vcCadLayer(std::string("Cuts"));
    ASSERT_TRUE(layers.AddLayer(cuts, -1));
    const int layersBefore = layers.GetCount();
    const std::string path = tp::testing::WriteTempFile(kDrawing, ".dxf");
    geBox2 box;
    ASSERT_TRUE(doc.ImportCadFile(path, &box, true));
    EXPECT_EQ(cuts->GetCount(), 2);   // merged into "Cuts" whatever the case
    vcCadLayer* added = layers.LookupLayerByName("New");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetCount(), 1);
    EXPECT_EQ(layers.GetCount(), layersBefore + 1);   // "New" only
    EXPECT_EQ(doc.GetSelection()->GetCount(), 3);
    EXPECT_DOUBLE_EQ(box.MinX, 0.0);
    EXPECT_DOUBLE_EQ(box.MinY, -4.0);
    EXPECT_DOUBLE_EQ(box.MaxX, 22.0);
    EXPECT_DOUBLE_EQ(box.MaxY, 7.0);

    // A single undo has to take back both effects of the import, the objects added to an existing
    // layer and the layer that was created. Two separate states would leave one of them behind.
    ASSERT_TRUE(doc.GetUndoManager()->UndoLastState(&doc));
    EXPECT_EQ(cuts->GetCount(), 0);
    EXPECT_EQ(layers.LookupLayerByName("New"), nullptr);
}

TEST_F(CadDocDxfTest, AFailedImportSaysSoAndChangesNothing) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    CorvaneCadDoc doc;
    const int layersBefore = doc.GetCadLayerManager().GetCount();
    // Group codes and values take alternate lines, so "nan" stands on the eighth line, the number
    // the message must give.
    const std::string path = tp::testing::WriteTempFile("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnan\n", ".dxf");
    shell.PresetAnswer(utIDNO);   // no recovery read
    EXPECT_FALSE(doc.ImportCadFile(path, nullptr, true));
    // An assertion that stops the test, because back() on an empty list is undefined.
    ASSERT_FALSE(shell.MessageTexts().empty());
    // The file and the reader's reason follow the text.
    EXPECT_EQ(shell.MessageTexts().back(),
              "Failed to import data\r\n" + path + "\r\nline 8: group 10 is no finite number (LINE)");
    EXPECT_EQ(doc.GetCadLayerManager().GetCount(), layersBefore);
}

// A file that holds no drawing, read plainly or by recovery, left an empty
// "DXF Data" layer behind and said nothing.
TEST_F(CadDocDxfTest, AFileWithoutADrawingFailsAndAddsNoLayer) {
    // Plain text, binary data, an empty file, a lone end marker, and a well-formed section with
    // nothing in it. The binary case passes its length of 16, as the string would otherwise end at
    // its first zero byte.
    const std::string garbage[] = {
        "hello\nthis is not a drawing\n",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        "",
        "0\nEOF\n",
        "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n",
    };
    for (const std::string& bytes : garbage) {
        // Five inputs times two answers give ten imports. The shell and the document are made anew
        // for each, so a message left by one import cannot satisfy the check of the next.
        for (int answer : {utIDNO, utIDYES}) {  // with and without the recovery read
            SCOPED_TRACE(bytes + (answer == utIDYES ? " (recovered)" : ""));
            utRecordingShell shell;
            utScopedAppShell scope(shell);
            shell.PresetAnswer(answer);
            CorvaneCadDoc doc;
            const int layersBefore = doc.GetCadLayerManager().GetCount();
            const std::string path = tp::testing::WriteTempFile(bytes, ".dxf");
            EXPECT_FALSE(doc.ImportCadFile(path, nullptr, true));
            EXPECT_EQ(doc.GetCadLayerManager().GetCount(), layersBefore);
            EXPECT_EQ(doc.GetCadLayerManager().LookupLayerByName("DXF Data"), nullptr);
            ASSERT_FALSE(shell.MessageTexts().empty());
            // rfind with position 0 is a prefix test: it gives 0 when the text starts so and npos
            // otherwise. The reason that follows is left open.
            EXPECT_EQ(shell.MessageTexts().back().rfind("Failed to import data\r\n" + path + "\r\n", 0), 0u)
                << shell.MessageTexts().back();
        }
    }
}

// Answers the save dialog with `chosen` and keeps what it was asked.
class ChoosingShell : public dcTest::RecordingDocumentShell {
public:
    // An empty `chosen` plays the cancelled dialog, so a fresh shell cancels until a test sets a
    // path. The request is recorded in either case.
    bool ChooseSavePath(const std::string& proposed, const std::string& extension, const std::string& filter,
                        std::string& path) override {
        asked.push_back(proposed + "|" + extension + "|" + filter);
        path = chosen;
        return !chosen.empty();
    }
    std::string chosen;
    std::vector<std::string> asked;
};

// Binary mode keeps the line ends as written. A file that cannot be opened gives an empty string,
// so the searches for its content fail.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(CadDocDxfTest, ExportProposesTheDocumentsNameWritesR12AndNamesThePathWhenItFails) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    ChoosingShell chooser;
    SetDocumentShell(&chooser);
    CorvaneCadDoc doc;
    // The import leaves its objects selected, and they are what the export below writes.
    ASSERT_TRUE(doc.ImportCadFile(tp::testing::WriteTempFile(kDrawing, ".dxf"), nullptr, true));
    const std::filesystem::path folder = std::filesystem::path(tp::testing::WriteTempFile("", ".txt")).parent_path();
    // The second dot matters: only the last extension is exchanged, so the proposal is
    // "job.v2.dxf" and not "job.dxf".
    doc.SetPathName((folder / "job.v2.ktp").string());

    EXPECT_FALSE(doc.ExportSelectionAsDxf());   // cancelled: nothing written, nothing said
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0], (folder / "job.v2.dxf").string() + "|dxf|" + rsGetString(370));
    EXPECT_TRUE(shell.MessageTexts().empty());

    chooser.chosen = tp::testing::WriteTempFile("an older file", ".dxf");   // replaced
    ASSERT_TRUE(doc.ExportSelectionAsDxf());
    const std::string written = ReadAll(chooser.chosen);
    // AC1009 is the version mark of release 12 drawings.
    EXPECT_NE(written.find("AC1009"), std::string::npos);
    EXPECT_NE(written.find("POLYLINE"), std::string::npos);

    // The folder does not exist, so writing fails after a path was chosen, and the message has to
    // name that path.
    chooser.chosen = (folder / "no-such-folder" / "x.dxf").string();
    EXPECT_FALSE(doc.ExportSelectionAsDxf());
    ASSERT_FALSE(shell.MessageTexts().empty());
    EXPECT_EQ(shell.MessageTexts().back(), rsFormatString(369, chooser.chosen));
    SetDocumentShell(&documentShell);
}

// Opening a drawing as the document: no undo step, nothing selected, and the
// drawing's extent sizes the material block.
TEST_F(CadDocDxfTest, OpeningADrawingSizesTheMaterialFromItsExtentWithoutUndo) {
    const dcImportHooks hooks{nullptr, &CorvaneCadDoc::ReadCadFile};
    SetDocumentImportHooks(&hooks);
    CorvaneCadDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tp::testing::WriteTempFile(kDrawing, ".dxf")));
    SetDocumentImportHooks(nullptr);
    EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), 0);
    EXPECT_EQ(doc.GetSelection()->GetCount(), 0);
    ASSERT_NE(doc.GetCadLayerManager().LookupLayerByName("CUTS"), nullptr);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetWidth(), 22.0);
    // The height is 7 - (-4) = 11, and the block keeps the drawing's lower edge at -4 instead of
    // moving to zero.
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetHeight(), 11.0);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().Box.MinY, -4.0);
}

TEST_F(CadDocDxfTest, ScriptsImportAndExportThroughTheOpenDocument) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    // A gadget's engine: restricted ones (definitions, templates) reach no file.
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    // Runs an expression and returns its value as text by way of a message box. Anything but one
    // message and a successful status gives "failed: ...", which equals neither "true" nor
    // "false", so each check also shows that no other message came up.
    auto run = [&](const std::string& expression) {
        shell.ClearRecords();
        const std::string status =
            engine.RunScriptCommand(("MessageBox(tostring(" + expression + "))").c_str(), false);
        const auto texts = shell.MessageTexts();
        return status == kScriptSucceeded && texts.size() == 1 ? texts[0] : "failed: " + status;
    };
    const std::string drawing = tp::testing::WriteTempFile(kDrawing, ".dxf");
    const std::string exported = tp::testing::WriteTempFile("", ".dxf");
    EXPECT_EQ(run("CadDocument():ImportDxfDwg('" + drawing + "')"), "false");   // no document
    CorvaneCadDoc doc;
    ASSERT_EQ(CorvaneCadDoc::GetOpen(), &doc);
    // A nil or empty path must answer false; a script error would come back as "failed: ...".
    EXPECT_EQ(run("CadDocument():ImportDxfDwg(nil)"), "false");
    EXPECT_EQ(run("CadDocument():ImportDxfDwg('')"), "false");
    EXPECT_EQ(run("CadDocument():ImportDxfDwg('" + drawing + "')"), "true");
    EXPECT_EQ(doc.GetSelection()->GetCount(), 3);
    EXPECT_EQ(doc.GetCadLayerManager().LookupLayerByName("CUTS")->GetCount(), 2);
    EXPECT_GT(doc.GetUndoManager()->GetUndoCount(), 0);
    EXPECT_EQ(run("CadDocument():ExportSelectionToDxf('', 0)"), "false");
    EXPECT_EQ(run("CadDocument():ExportSelectionToDxf('" + exported + "', 0)"), "true");
    EXPECT_NE(ReadAll(exported).find("AC1009"), std::string::npos);
}

// CPU seconds of merging a drawing of n layers (each of one contour, the last
// named as one of the document's) into a document, undoably.
double MergeSeconds(int n) {
    CorvaneCadDoc doc;
    doc.GetCadLayerManager().AddLayer(new vcCadLayer(std::string("L0")), -1);
    auto imported = std::make_unique<vcCadLayerManager>();
    // For n = 2000 the names come as L0 (2000 % 2000), L1999, and so on down to L1, each once.
    // Only L0 meets a layer of that name in the document.
    for (int i = n; i > 0; --i) {
        auto* layer = new vcCadLayer("L" + std::to_string(i % n));
        auto contour = std::make_unique<vdContour>(0.001);
        contour->StartAt(gePoint3{0, 0, 0});
        contour->LineTo(gePoint3{1, static_cast<double>(i), 0});
        layer->AddObject(new vcCadContour(std::move(contour)), true);
        imported->AddLayer(layer, -1);
    }
    const int before = doc.GetCadLayerManager().GetCount();
    timespec start{}, end{};
    // The thread's CPU time leaves out waiting and other processes, and the layers are built
    // before the clock starts.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    doc.MergeCadLayers(std::move(imported), nullptr, true);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    EXPECT_EQ(doc.GetCadLayerManager().GetCount(), before + n - 1);   // "l0" merged into "L0"
    EXPECT_EQ(doc.GetCadLayerManager().LookupLayerByName("l0")->GetCount(), 1);
    // The nanosecond difference may be negative and the sum still holds: from 1.9 s to 2.1 s it is
    // 1 - 0.8 = 0.2 s.
    return static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
}

// A drawing of many layers merges in time growing with their count: ten times
// the layers take about ten times as long, not a hundred (each was looked for
// among all the document's layers).
TEST_F(CadDocDxfTest, MergingManyLayersTakesTimeGrowingWithTheirCount) {
    constexpr int kSmall = 2000;
    // The smaller of two runs drops one slowed by chance.
    const double small = std::min(MergeSeconds(kSmall), MergeSeconds(kSmall));
    double large = MergeSeconds(10 * kSmall);
    // The bound of 30 lies between the factor 10 of linear growth and the 100 of quadratic growth.
    // The large merge is repeated only when the first run misses the bound.
    if (large >= 30.0 * small) large = std::min(large, MergeSeconds(10 * kSmall));
    EXPECT_LT(large, 30.0 * small) << small << " s, then " << large << " s";
}

}  // namespace

}  // namespace unity_CorvaneCadDocDxfTest
