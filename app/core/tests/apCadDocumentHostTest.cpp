#include "apCadDocumentHost.h"
#include "apCommandTable.h"
#include "apDocumentEntry.h"
#include "apFrameRules.h"
#include "apRecentFiles.h"
#include "apTestSupport.h"
#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace unity_apCadDocumentHostTest {

namespace {

using Calls = std::vector<std::string>;

// Logs the calls to the window layer as short words, so that a test can compare their order and
// not just whether they happened. The frame entries carry the document's title.
class RecordingWindows : public apDocumentWindows {
public:
    Calls calls;
    void CloseDrawingToolboxForm() override { calls.push_back("CloseForm"); }
    void BuildDrawingToolboxPages() override { calls.push_back("BuildPages"); }
    void SaveWindowLayout(CorvaneCadDoc&) override { calls.push_back("SaveLayout"); }
    void RestoreMainWindow() override { calls.push_back("RestoreMain"); }
    void OpenDesignFrame(CorvaneCadDoc& doc) override { calls.push_back("OpenFrame " + doc.GetTitle()); }
    void CloseDesignFrame(CorvaneCadDoc& doc) override { calls.push_back("CloseFrame " + doc.GetTitle()); }
};

// Save As answers with `chosen`; empty cancels.
class SavingShell : public dcDocumentShell {
public:
    std::string chosen;
    bool ChooseSavePath(const std::string&, const std::string&, const std::string&, std::string& path) override {
        path = chosen;
        return !chosen.empty();
    }
};

class CadDocumentHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppMaterialBlock();
        SetDocumentShell(&documentShell);
    }
    // DestroyDocument drops the document without asking, so a test may end with unsaved changes.
    // It runs while the document shell is still set; the pointer is then cleared because it refers
    // to a member of this fixture.
    void TearDown() override {
        host.DestroyDocument();
        SetDocumentShell(nullptr);
        ResetAppMaterialBlock();
    }
    // Saves the open document under the given name and returns the full path. The chosen path is
    // cleared again, so a later Save As that a test did not prepare counts as cancelled.
    std::string Saved(const std::string& name) {
        const std::string path = (folder.Path() / name).string();
        documentShell.chosen = path;
        EXPECT_TRUE(host.SaveDocumentAs());
        documentShell.chosen.clear();
        return path;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : shell.Messages()) texts.push_back(m.text);
        return texts;
    }

    // The order of these members matters: installedShell, host and installed each refer to a
    // member declared above them, and destruction in reverse takes the users away first.
    apTempFolder folder{"tp-cadhost"};
    utRecordingShell shell;
    utScopedAppShell installedShell{shell};
    SavingShell documentShell;
    RecordingWindows windows;
    apCadDocumentHost host{&windows};
    apScopedDocumentHost installed{host};
};

TEST_F(CadDocumentHostTest, NewDocumentGetsAFrameAndReplacesTheOpenOne) {
    ASSERT_TRUE(apNewDocument());
    ASSERT_NE(host.GetDocument(), nullptr);
    EXPECT_EQ(host.GetDocumentTitle(), "Untitled");
    EXPECT_EQ(host.GetDesignDocument(), CorvaneCadDoc::GetOpen());
    host.SetCadDocModified();
    // Drops the first document's OpenFrame, so the comparison below sees only the replacement.
    windows.calls.clear();
    shell.PresetAnswer(utIDNO);
    ASSERT_TRUE(apNewDocument());
    // The layout is saved while the old frame still exists, and the old frame is closed before the
    // new one opens. Both documents are called Untitled, so only the order tells the entries
    // apart.
    EXPECT_EQ(windows.calls,
              (Calls{"CloseForm", "SaveLayout", "RestoreMain", "CloseFrame Untitled", "OpenFrame Untitled"}));
    EXPECT_EQ(MessageTexts(), Calls{"Save changes to Untitled?"});
    EXPECT_EQ(shell.Messages().at(0).type, unsigned(utMB_YESNOCANCEL | 128));
    EXPECT_FALSE(host.GetDocument()->IsModified());
}

// A modified document closed: Cancel keeps it, No closes it unsaved, Yes saves
// and closes, and a Yes whose save is cancelled keeps it.
TEST_F(CadDocumentHostTest, CloseAsksAndActsOnTheAnswer) {
    struct Case {
        int answer;
        bool chooseFile;
        bool closed;
        bool written;
    };
    const Case cases[] = {
        {utIDCANCEL, true, false, false},
        {utIDNO, true, true, false},
        {utIDYES, true, true, true},
        {utIDYES, false, false, false},
    };
    for (const Case& c : cases) {
        // The two Yes cases share an answer, so the last digit, 1 or 0 for chooseFile, tells them
        // apart in a failure report.
        SCOPED_TRACE(c.answer * 10 + c.chooseFile);
        ASSERT_TRUE(host.NewDocument());
        host.SetCadDocModified();
        const std::string path = (folder.Path() / "closing.ktp").string();
        // The third case writes this file. Without the removal the fourth, whose save is
        // cancelled, would find it and look as if it had saved.
        std::filesystem::remove(path);
        documentShell.chosen = c.chooseFile ? path : std::string();
        windows.calls.clear();
        shell.PresetAnswer(c.answer);
        EXPECT_EQ(host.CloseDocument(), c.closed);
        EXPECT_EQ(host.HasCadDoc(), !c.closed);
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        // A close that is called off must put the toolbox pages back, so BuildPages is expected
        // exactly when the document stays.
        const bool rebuilt = std::find(windows.calls.begin(), windows.calls.end(), "BuildPages") != windows.calls.end();
        EXPECT_EQ(rebuilt, !c.closed);
        // Cases that keep the document leave it modified; dropping it here stops the next
        // NewDocument from asking and using up an answer.
        host.DestroyDocument();
    }
}

TEST_F(CadDocumentHostTest, AnUnmodifiedDocumentClosesWithoutAQuestion) {
    ASSERT_TRUE(host.NewDocument());
    // With nothing to save this call also closes the document, which the next check relies on.
    EXPECT_TRUE(host.SaveAllModified());
    EXPECT_FALSE(host.HasCadDoc());
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_TRUE(host.SaveModifiedDocument(true));  // nothing open: nothing to ask
}

// File > Import Vectors with a DXF drawing: its line lands in the open
// document, selected, in one undo step; a damaged file changes nothing.
TEST_F(CadDocumentHostTest, ImportVectorsReadsADxfDrawingIntoTheDocument) {
    ASSERT_TRUE(host.NewDocument());
    CorvaneCadDoc& doc = *host.GetDocument();
    const std::string good = (folder.Path() / "line.DXF").string();
    // DXF text comes in pairs of lines, a group code and its value. Codes 10, 20, 30 hold the
    // start point and 11, 21, 31 the end, so this is a line on layer Cut from (0, 0, 0) to (40,
    // 30, 0).
    std::ofstream(good) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nCut\n10\n0\n20\n0\n30\n0\n11\n40\n21\n30\n31\n0\n"
                           "0\nENDSEC\n0\nEOF\n";
    const std::string bad = (folder.Path() / "cut.dxf").string();
    // Breaks off after group code 10, where the start point's x value should follow.
    std::ofstream(bad) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nCut\n10\n";
    const int before = doc.GetCadLayerManager().GetObjectCount();
    // The damaged file goes first, so the count taken before it also serves the good import:
    // before + 1 holds only if nothing of the bad line was kept.
    apImportChosenFile(bad);
    EXPECT_EQ(doc.GetCadLayerManager().GetObjectCount(), before);
    EXPECT_FALSE(MessageTexts().empty());  // the reader says why
    apImportChosenFile(good);
    EXPECT_EQ(doc.GetCadLayerManager().GetObjectCount(), before + 1);
    int selected = 0;
    doc.GetSelection()->ForEach([&](vcCadObject*) { ++selected; });
    EXPECT_EQ(selected, 1);
}

// A component file renamed "x.q3m" was refused without a word, and the same
// went for photo-engraving files. The command now says that the file could not
// be imported, and why: no file of the kind its name says, or a compound file of
// another kind.
TEST_F(CadDocumentHostTest, AForeignFileImportedAsAModelOrPhotoEngravingFileIsRefusedWithTheReason) {
    ASSERT_TRUE(host.NewDocument());
    const std::string document = Saved("job.ktp");  // a compound file without the model file's storages
    // The source root is four folders above this folder's (missing) tests/data.
    const std::filesystem::path root =
        std::filesystem::path(TP_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
    const std::string component = (root / "components/tests/data/clipart/instance-mm.bin").string();
    const struct {
        const char* name;
        const std::string& from;
        const char* reason;  // a part of the text after the path
    } cases[] = {
        {"x.q3m", component, "x.q3m is not a 3D model file."},
        {"x.qpc", component, "x.qpc is not a photo engraving file."},
        {"job.q3m", document, "no storage \"PositionData\""},
        {"job.qpc", document, "no storage \"GlyphoraData\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.Path() / c.name).string();
        std::filesystem::copy_file(c.from, path, std::filesystem::copy_options::overwrite_existing);
        // Cleared for each case, so the single message expected below belongs to this import
        // alone.
        shell.ClearRecords();
        const int before = host.GetDocument()->GetCadLayerManager().GetObjectCount();
        apImportChosenFile(path);
        EXPECT_EQ(host.GetDocument()->GetCadLayerManager().GetObjectCount(), before);
        const std::vector<std::string> texts = MessageTexts();
        ASSERT_EQ(texts.size(), 1u);
        const std::string head = rsFormatString(376, path) + "\n\n";
        EXPECT_EQ(texts[0].rfind(head, 0), 0u) << texts[0];
        // The search starts after the heading, because the heading holds the path and so the file
        // name; only the reason part may satisfy it.
        EXPECT_NE(texts[0].find(c.reason, head.size()), std::string::npos) << texts[0];
    }
}

TEST_F(CadDocumentHostTest, SavedDocumentsReopenByPathAndRecentEntry) {
    ASSERT_TRUE(host.NewDocument());
    // A plain name, one with blanks and both kinds of quotes, and one with letters outside ASCII,
    // to show that the path survives saving, the recent list and reopening unchanged.
    for (const char* name : {"plain.ktp", "with space 'and' \"quotes\".ktp", "Schild für Müller.ktp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(host.NewDocument());
        const std::string path = Saved(name);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(apRecentFile(0), path);
        EXPECT_EQ(host.GetDocumentTitle(), std::filesystem::path(path).stem().string());
        // Dropped so that the document checked after apOpenDocument can only have come from the
        // file.
        host.DestroyDocument();
        ASSERT_EQ(apOpenDocument(path), apOpenResult::Opened);
        ASSERT_TRUE(host.HasCadDoc());
        EXPECT_EQ(host.GetDocument()->GetPathName(), path);
        EXPECT_EQ(host.GetDocumentTitle(), std::filesystem::path(path).stem().string());
        EXPECT_FALSE(host.GetDocument()->IsModified());
        EXPECT_EQ(apRecentFile(0), path);
    }
    // Entry 2 (the space and quotes) opens again; once removed from disk, it
    // fails and leaves the list.
    const std::string second = apRecentFile(1);
    // After the loop the list starts with the last name saved, followed by the quoted one, so
    // offset 1 reaches the quoted file. Opening it moves it to the front, which is why the failing
    // attempt below uses offset 0.
    EXPECT_TRUE(apOpenRecentFile(kFirstRecentFileCommand + 1));
    EXPECT_EQ(host.GetDocument()->GetPathName(), second);
    // Nothing may be open here, or the later check that the failed open left no document would
    // prove nothing.
    host.DestroyDocument();
    std::filesystem::remove(second);
    EXPECT_FALSE(apOpenRecentFile(kFirstRecentFileCommand));
    EXPECT_FALSE(host.HasCadDoc());
    for (const std::string& listed : apRecentFiles()) EXPECT_NE(listed, second);
}

// The file is read before the open document goes: one that fails keeps it.
TEST_F(CadDocumentHostTest, AFileThatIsNoDocumentKeepsTheOpenDocument) {
    const std::string path = (folder.Path() / "notes.ktp").string();
    std::ofstream(path) << "not a compound file";
    ASSERT_TRUE(host.NewDocument());
    CorvaneCadDoc* open = host.GetDocument();
    EXPECT_EQ(apOpenDocument(path), apOpenResult::Failed);
    // Compares the pointers, so a document that was closed and created anew would fail even if it
    // looked the same.
    EXPECT_EQ(host.GetDocument(), open);
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), open);
    ASSERT_EQ(shell.Messages().size(), 1u);  // the open's own message, naming the file
    EXPECT_NE(shell.Messages()[0].text.find(path), std::string::npos);
    // The empty test comes first so that entry 0 is asked for only when the list has one.
    EXPECT_TRUE(apRecentFiles().empty() || apRecentFile(0) != path);
}

}  // namespace

}  // namespace unity_apCadDocumentHostTest
