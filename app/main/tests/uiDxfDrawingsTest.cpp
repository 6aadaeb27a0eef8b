// DXF drawings in the running program: Import Vectors and Open with a drawing,
// File > Export > DXF, and the audit dialog of a recovery read.
#include "CorvaneApp.h"

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apDocumentEntry.h"
#include "apResourceCatalogue.h"
#include "tpTestSupport.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "uiDxfDrawings.h"
#include "umUndoRedoState.h"
#include "utTaskPanelDlg.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../document/tests/dcDxfTestDrawing.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace unity_uiDxfDrawingsTest {

namespace fs = std::filesystem;

namespace {

// The drawing behind the import and open tests, whose numbers follow from its content: three
// objects in all, two of them on the layer CUTS, and a layer named New.
const char* const kDrawing = dcDxfTestDrawing::kLayered;

class DxfCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/tp-dxfcmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        frame = std::make_unique<MainFrame>();
        CorvaneApp::Get()->SetMainWindow(frame.get());
        InstallCommandRouter(*frame);
        ASSERT_TRUE(uiInstallDocumentHost());
        // `savePath` is read when a command asks for a path, so a test may set it any time before
        // running the command.
        uiSetSavePathChooser([this](const std::string& proposed) {
            proposals.push_back(proposed);
            return savePath;
        });
        drawing = (folder / "plan.dxf").string();
        // The temporary stream closes at the end of this statement, so the drawing is complete on
        // disk before a test reads it.
        std::ofstream(drawing, std::ios::binary) << kDrawing;
        // Message boxes (the job setup's, a failure's) are answered with OK.
        boxTimer.setInterval(5);
        // A modal box runs its own event loop, in which this timer still fires, so a command
        // waiting on the box gets its answer and returns. A box without an OK button stays up, so
        // a test must not bring up one that offers only Yes, No or Cancel.
        QObject::connect(&boxTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    // The text is taken before the click, because the click ends the box.
                    boxTexts.push_back(box->text().toStdString());
                    ok->click();
                }
        });
        boxTimer.start();
    }
    void TearDown() override {
        boxTimer.stop();
        // With the timer stopped nobody answers a box any more, so the document is marked
        // unmodified before its host goes.
        if (Doc()) Doc()->SetModifiedFlag(false);
        uiRemoveDocumentHost();
        // Both choosers are process-wide and their lambdas hold this fixture, so they are cleared
        // before it is destroyed.
        uiSetSavePathChooser(nullptr);
        uiSetFileChooser(nullptr);
        UninstallCommandRouter();
        // The application lets go of the window before the window is deleted.
        CorvaneApp::Get()->SetMainWindow(nullptr);
        frame.reset();
        fs::remove_all(folder);
    }
    void Run(int command) {
        uiGetCommandRouter().Execute(command);
        // Several passes, since handling one posted event may post another.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    void NewDocument() {
        Run(57600);
        frame->StartupToolbox()->RemoveAllForms();
    }
    // Looked up afresh on each call, because New and Open may replace the document; null while
    // none is open.
    static CorvaneCadDoc* Doc() { return uiGetCadDocumentHost()->GetDocument(); }
    static bool Enabled(int command) { return uiGetCommandRouter().Routes().State(command).enabled; }

    fs::path folder;
    std::string drawing;
    std::string savePath;
    std::vector<std::string> proposals;
    std::vector<std::string> boxTexts;   // the message boxes answered, in order
    std::unique_ptr<MainFrame> frame;
    QTimer boxTimer;
};

TEST_F(DxfCommands, ImportVectorsBringsLayeredSelectedObjectsInOneUndoStep) {
    NewDocument();
    // The expectations inside check what the import asks for; the returned path stands for the
    // person's choice.
    uiSetFileChooser([this](unsigned filter, const char* extension) {
        EXPECT_EQ(filter, 211u);
        EXPECT_STREQ(extension, "dxf");
        return drawing;
    });
    Run(32849);
    vcCadLayerManager& layers = Doc()->GetCadLayerManager();
    ASSERT_NE(layers.LookupLayerByName("CUTS"), nullptr);
    ASSERT_NE(layers.LookupLayerByName("New"), nullptr);
    EXPECT_EQ(layers.LookupLayerByName("CUTS")->GetCount(), 2);
    // All three imported objects are selected, the two on CUTS and one more.
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 3);
    ASSERT_TRUE(Enabled(57643));
    Run(57643);   // one Undo takes the whole import back
    EXPECT_EQ(layers.GetObjectCount(), 0);
    // The layer has to go as well as the objects: the import created it within the same undo step.
    EXPECT_EQ(layers.LookupLayerByName("CUTS"), nullptr);
}

TEST_F(DxfCommands, ExportIsOfferedOnlyWithASelectionAndWritesIt) {
    EXPECT_FALSE(Enabled(33089));   // no document
    const apMenu* menu = apFindMenu(129);
    ASSERT_NE(menu, nullptr);
    const apMenuPopup& file = menu->popups[0];
    // `commands` is a plain array of `count` entries, and std::find returns its end when 33089 is
    // not in the menu.
    EXPECT_NE(std::find(file.commands, file.commands + file.count, 33089), file.commands + file.count);

    NewDocument();
    // A document alone is not enough; the command becomes enabled once the square below is
    // selected.
    EXPECT_FALSE(Enabled(33089));
    auto* square = new vcCadContour(vcTest::Square(5, 5, 20));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    Doc()->GetSelection()->Add(square, true, false);
    ASSERT_TRUE(Enabled(33089));
    savePath = (folder / "square.dxf").string();
    Run(33089);
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], Doc()->GetTitle());   // no path yet: the title
    std::ifstream in(savePath, std::ios::binary);
    std::ostringstream text;
    // Had no file been written, the text would stay empty and both searches below would fail.
    text << in.rdbuf();
    EXPECT_NE(text.str().find("AC1009"), std::string::npos);
    EXPECT_NE(text.str().find("VERTEX"), std::string::npos);
}

TEST_F(DxfCommands, OpeningADrawingMakesItTheDocument) {
    ASSERT_TRUE(apOpenDocumentFile(drawing));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_NE(Doc()->GetCadLayerManager().LookupLayerByName("CUTS"), nullptr);
    EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 3);
    // Unlike an import, opening leaves nothing to undo.
    EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), 0);
}

// A drawing that yields nothing (points only) is refused before the open
// document goes, saying why; one with entities left out opens and counts them.
TEST_F(DxfCommands, OpeningADrawingOfNothingKeepsTheDocumentAndSaysWhy) {
    NewDocument();
    auto* square = new vcCadContour(vcTest::Square(5, 5, 20));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    CorvaneCadDoc* before = Doc();
    const std::string points = (folder / "points.dxf").string();
    // DXF is pairs of lines, a group code and then its value: this is one POINT on layer 0 at (1,
    // 2, 0).
    std::ofstream(points, std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1\n20\n2\n30\n0\n0\nENDSEC\n0\nEOF\n";
    boxTexts.clear();
    EXPECT_FALSE(apOpenDocumentFile(points));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    // The same pointer shows that the document was never replaced, and the count below that its
    // square is still there.
    EXPECT_EQ(Doc(), before);
    EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 1);
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_NE(boxTexts.back().find("1 POINT: points carry no outline"), std::string::npos) << boxTexts.back();

    const std::string mixed = (folder / "mixed.dxf").string();
    // The same point followed by a LINE from (0, 0) to (9, 0), so one entity is left out and one
    // is read.
    std::ofstream(mixed, std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1\n20\n2\n30\n0\n"
           "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n9\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n";
    boxTexts.clear();
    // An unmodified document can be replaced without a save question, which the OK-only timer
    // could not answer.
    Doc()->SetModifiedFlag(false);
    ASSERT_TRUE(apOpenDocumentFile(mixed));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    // The one object is now the line; the square went with the former document.
    EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 1);
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_NE(boxTexts.front().find("1 entity could not be read and was left out:\n1 POINT"), std::string::npos)
        << boxTexts.front();
}

TEST(DxfAuditDialog, ErrorsAndNotesFillTheirListsInReportOrder) {
    // The first field picks the list: reports 0 and 2 are errors and report 1 is a note, so ARC 30
    // becomes the second error row although it is the third report.
    std::vector<odaAuditReport> reports(3);
    reports[0] = {true, "LINE 2F", "10 = x", "does not fit the file", "entity skipped"};
    reports[1] = {false, "ENDSEC missing", "", "", ""};
    reports[2] = {true, "ARC 30", "40 = -1", "does not fit the file", "entity skipped"};
    odaAuditDialog dialog(reports, {});
    // The lists are found by object name, which is the control's number as text.
    auto* errors = dialog.findChild<QTreeWidget*>(QStringLiteral("1020"));
    auto* notes = dialog.findChild<QTreeWidget*>(QStringLiteral("1021"));
    ASSERT_NE(errors, nullptr);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(errors->topLevelItemCount(), 2);
    EXPECT_EQ(errors->columnCount(), 4);
    EXPECT_EQ(errors->headerItem()->text(3), QStringLiteral("Default value"));
    EXPECT_EQ(errors->topLevelItem(1)->text(0), QStringLiteral("ARC 30"));
    EXPECT_EQ(errors->topLevelItem(1)->text(1), QStringLiteral("40 = -1"));
    ASSERT_EQ(notes->topLevelItemCount(), 1);
    EXPECT_EQ(notes->columnCount(), 1);
    EXPECT_EQ(notes->topLevelItem(0)->text(0), QStringLiteral("ENDSEC missing"));
}

// A cell's tool tip shows its whole text as the file wrote it, markup and
// all: a tip that looks like markup is rendered by Qt as rich text.
TEST(DxfAuditDialog, ToolTipsShowTheFilesTextAsWritten) {
    std::vector<odaAuditReport> reports(2);
    // The tags and the double space are the test: rendered as markup, the tags would vanish and
    // the spaces collapse into one.
    reports[0] = {true, "TEXT 2F", "<b>bold</b> <img src=\"x.png\">  two", "group 1 is <i>not</i> text", "entity skipped"};
    reports[1] = {false, "<h1>ENDSEC</h1> missing", "", "", ""};
    odaAuditDialog dialog(reports, {});
    // Gives what a person would read in the tip: plain text as it stands, rich text after
    // rendering. An escaped tip therefore compares equal to its cell, while raw markup loses its
    // tags and does not.
    const auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip)) return tip;
        QTextDocument rendered;
        rendered.setHtml(tip);
        return rendered.toPlainText();
    };
    for (const char* id : {"1020", "1021"}) {
        SCOPED_TRACE(id);
        auto* list = dialog.findChild<QTreeWidget*>(QString::fromLatin1(id));
        ASSERT_NE(list, nullptr);
        QTreeWidgetItem* item = list->topLevelItem(0);
        for (int c = 0; c < list->columnCount(); ++c)
            EXPECT_EQ(shown(item->toolTip(c)).toStdString(), item->text(c).toStdString()) << c;
    }
}

}  // namespace

}  // namespace unity_uiDxfDrawingsTest
