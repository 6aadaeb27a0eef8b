/*
 * Tests saving and loading of whole documents by taking the written compound file apart into
 * streams and comparing these with bytes built by hand, with Python readers or with a second save.
 * The fixtures build on each other: one gives a document and a temporary folder, the next saves a
 * base document and rewrites its streams to make damaged variants, another stores a document with
 * a relief component. Toolpaths, the material block and the message records are shared by the
 * whole process and not held by the document, so tests reset them between a save and a load to be
 * sure that what they count came from the file. Failures are judged by the message shown, its code
 * and an unchanged open job.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../text/tests/txtTestFont.h"
#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "CorvaneModelManager.h"
#include "arArchive.h"
#include "cmActiveComponentNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "dcDocumentFile.h"
#include "dcDocumentTestSupport.h"
#include "imImage.h"
#include "mcToolpath.h"
#include "mcToolpathPosData.h"
#include "stCompoundFile.h"
#include "tpTestSupport.h"
#include "utMessageBox.h"
#include "utSSFile.h"
#include "txtBlock.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"
#include "vcCadLayer.h"
#include "vcGuideLine.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_dcDocumentFileTest {

using Bytes = std::vector<std::uint8_t>;

// The archive's wide string: 0xFF, 0xFFFE, a length byte, UTF-16 units.
Bytes Wide(const std::string& ascii) {
    // "ab" becomes FF FE FF 02 61 00 62 00. The length is cut to one byte and FF there announces a
    // longer form, so this serves texts of up to 254 characters.
    Bytes b = {0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(ascii.size())};
    for (char c : ascii) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
    return b;
}
Bytes I32(std::int32_t v) {
    // The shifts work on the unsigned value, and the lowest byte goes first: -10 gives F6 FF FF
    // FF.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // Bytes are compared as hex text so that a failed check prints something readable. The high
    // half comes first, so 0x1F gives "1f".
    for (std::uint8_t v : b) s += {digits[v >> 4], digits[v & 15]};
    return s;
}

Bytes ReadFileBytes(const std::string& path) {
    // A file that cannot be opened gives no bytes and no failure of its own, so the caller's
    // comparison has to notice it.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list. A test that loops over the names must
    // therefore check that it met some.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order, and the callers compare with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Every stream of a compound file by path ("VectorData/2dDataV2"), read with our reader.
void CollectStreams(stStorage& storage, const std::string& prefix, std::map<std::string, Bytes>& out) {
    // Walks the tree depth first, with the path so far as the prefix. A failed ASSERT leaves just
    // the current call, so the callers above carry on with the streams gathered until then.
    for (const stEntry& e : storage.Entries()) {
        std::string error;
        if (e.isStorage) {
            std::unique_ptr<stStorage> sub = storage.OpenStorage(e.name, error);
            ASSERT_TRUE(sub) << error;
            CollectStreams(*sub, prefix + e.name + "/", out);
        } else {
            // Indexing the map creates the entry before the read, so a stream without bytes still
            // appears under its name.
            ASSERT_TRUE(storage.ReadStream(e.name, out[prefix + e.name], error)) << error;
        }
    }
}
std::map<std::string, Bytes> Streams(const std::string& path) {
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(path, error);
    std::map<std::string, Bytes> out;
    if (!file) {
        // ASSERT macros need a function that returns nothing, so the failure is recorded here and
        // an empty map goes back to the caller.
        ADD_FAILURE() << error;
        return out;
    }
    std::unique_ptr<stStorage> root = file->Root();
    CollectStreams(*root, "", out);
    return out;
}

// Writes a compound file from streams given by path ("A/B/c"), storages made in
// order of first use.
void WriteCompound(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& streams) {
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Create(path, true, error);
    ASSERT_TRUE(file) << error;
    {
        // Storages are kept by their full path, so equal names under different parents stay apart.
        // The inner block releases these handles before the file is committed.
        std::map<std::string, std::unique_ptr<stStorage>> storages;
        storages[""] = file->Root();
        for (const auto& [name, bytes] : streams) {
            std::string parent;
            std::size_t from = 0, slash;
            // For "A/B/c" the first turn makes A in the root and the second makes B inside A. What
            // is left after the last slash, "c", is the stream written into A/B.
            while ((slash = name.find('/', from)) != std::string::npos) {
                const std::string here = name.substr(0, slash);
                if (!storages.count(here)) storages[here] = storages[parent]->CreateStorage(name.substr(from, slash - from), error);
                ASSERT_TRUE(storages[here]) << error;
                parent = here;
                from = slash + 1;
            }
            ASSERT_TRUE(storages[parent]->WriteStream(name.substr(from), bytes, error)) << error;
        }
    }
    ASSERT_TRUE(file->Commit(error)) << error;
}

// A view that renders a fixed picture for the preview.
class PictureView : public vcRecordingView {
public:
    // At a size of 512 the picture is 512 x 256 and no two pixels have the same colour: x repeats
    // after 256, but the third component then changes from 255 to 0. A palette picture must
    // therefore reduce the colours.
    std::unique_ptr<imImage> CreatePreviewImage(int size) override {
        std::unique_ptr<imImage> img = imImage::Create(size, size / 2, imImage::Kind::Rgb);
        for (int y = 0; y < img->GetHeight(); ++y)
            for (int x = 0; x < img->GetWidth(); ++x)
                img->SetColour(x, y, imColour{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y),
                                              static_cast<std::uint8_t>(x < size / 2 ? 255 : 0), 0});
        return img;
    }
};

class DocumentFile : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The toolpath position data and the simulation record outlive a document. They are put
        // back before the new one is made, so that a test does not save values left by an earlier
        // one.
        ResetJobToolpathPosData();
        GetStandInSimulationRecord().Reset();
        // mkdtemp writes the final name into the pattern, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/dcDocumentFileXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        doc_ = std::make_unique<CorvaneCadDoc>();
        doc_->OnNewDocument();
        // Messages and commands raised by creating the document are dropped, so a test counts only
        // its own.
        appShell.ClearRecords();
    }
    void TearDown() override {
        // The fault hook goes first, since it may still hold a test's lambda. The document is gone
        // before the folder and the base fixture's state are taken down.
        SetSaveFaultHook(nullptr);
        doc_.reset();
        ResetToolpathManager();
        std::system(("rm -rf '" + folder_ + "'").c_str());
        DocumentTest::TearDown();
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // A square of four lines with one corner rounded by an arc, and a toolpath.
    void AddContent() {
        auto c = std::make_unique<vdContour>(0.001);
        c->AddLine(gePoint3(0, 0, 0), gePoint3(100, 0, 0));
        c->AddLine(gePoint3(100, 0, 0), gePoint3(100, 40, 0));
        // The corner at (100, 50) is replaced: the side stops at (100, 40) and the arc leads to
        // (90, 50). The contour stays closed and still measures 100 by 50, the width which a later
        // test expects for a block sized from it.
        c->AddArc(gePoint3(100, 40, 0), gePoint3(90, 50, 0), 0.41421356237309503, 10.0);
        c->AddLine(gePoint3(90, 50, 0), gePoint3(0, 50, 0));
        c->AddLine(gePoint3(0, 50, 0), gePoint3(0, 0, 0));
        ASSERT_TRUE(
            doc_->GetCadLayerManager().GetActiveLayer()->AddObject(new vcCadContour(std::move(c)), true));
        auto tp = std::make_unique<mcToolpath>("Profile 1", mctest::EndMill(), mcToolpathPosData(), nullptr);
        // The toolpath goes to the process-wide manager and not into the document. Dropping the
        // document does not remove it, so tests that load again call ResetToolpathManager as well.
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        doc_->GetGuideLineManager()->AddGuide(std::make_unique<vcGuideLine>());
    }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : appShell.Messages()) texts.push_back(m.text);
        return texts;
    }

    std::string folder_;
    std::unique_ptr<CorvaneCadDoc> doc_;
};

// ---- golden bytes ----------------------------------------------------------------------

TEST_F(DocumentFile, VersionRecordOfThisProgramIsTheTenItemsByHand) {
    Bytes out;
    DocVersionInfo written;
    {
        // The archive lives in its own block, so it is finished before the bytes are looked at.
        arArchive ar(out);
        CorvaneCadDoc::SerializeVersionInfo(ar, written);
    }
    const Bytes expected = Cat({I32(1), Wide("Tapercut Pro"), Wide("6.503  "), Wide("Nov 14 2011"), Wide(" "),
                                Wide(""), Wide(""), I32(-10), I32(2), I32(0), Wide("6.503  ")});
    EXPECT_EQ(Hex(out), Hex(expected));
    // Writing also fills in the record passed to it, so the caller learns which version text was
    // stored.
    EXPECT_EQ(written.SavedVersionText, "6.503  ");

    // Read back, and the older layout without the extended part.
    DocVersionInfo read;
    arArchive in(out);
    CorvaneCadDoc::SerializeVersionInfo(in, read);
    EXPECT_EQ(read.ProductName, "Tapercut Pro");
    EXPECT_EQ(read.VersionText, "6.503  ");
    EXPECT_EQ(read.SavedVersionText, "6.503  ");
    // Here 77 stands where the present record has -10. The reader keeps it as the ignored value,
    // looks for nothing behind it and leaves the saved version text empty.
    const Bytes old = Cat({I32(1), Wide("Tapercut Pro"), Wide("5.500  "), Wide("Jan 1 2009"), Wide(" "), Wide(""),
                           Wide(""), I32(77)});
    DocVersionInfo older;
    arArchive oldIn(old);
    CorvaneCadDoc::SerializeVersionInfo(oldIn, older);
    EXPECT_EQ(older.IgnoredValue, 77u);
    EXPECT_EQ(older.SavedVersionText, "");
}

TEST_F(DocumentFile, ModelObjectsWithoutManagerAreTwentyTwoBytes) {
    Bytes out;
    {
        arArchive ar(out);
        dcWriteModelObjects(ar, nullptr);
    }
    // Four bytes of version 2, two zero bytes for the null manager and sixteen zero bytes make the
    // 22.
    EXPECT_EQ(Hex(out), Hex(Cat({I32(2), {0x00, 0x00}, Bytes(16, 0)})));
}

TEST_F(DocumentFile, SavedStreamsHaveTheirHeads) {
    AddContent();
    ASSERT_TRUE(doc_->SaveToFile(Path("a.ktp")));
    std::map<std::string, Bytes> s = Streams(Path("a.ktp"));
    // Indexing gives an empty stream if the name is missing, and the size check then stops the
    // test before the first 16 bytes are taken.
    const Bytes& pos = s["Toolpaths/ToolpathPosData"];
    ASSERT_GE(pos.size(), 16u);
    EXPECT_EQ(Hex(Bytes(pos.begin(), pos.begin() + 16)), Hex(Cat({I32(1), I32(0), Bytes(8, 0)})));

    const Bytes& data = s["VectorData/DocumentData"];
    ASSERT_GE(data.size(), 13u);
    // The 13 bytes are a four-byte version (which is also 13), one zero byte, a four-byte 0 and a
    // four-byte 1.
    EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 13)), Hex(Cat({I32(13), {0}, I32(0), I32(1)})));
    // The guides and the snap grid follow as new classes of schema 1.
    const std::string text(data.begin(), data.end());
    // The length 6 is passed because the literal contains zero bytes, which would otherwise end
    // the string. The bytes are FFFF, schema 1 and the name length: 0x12 = 18 letters here, 0x0A =
    // 10 for the grid.
    const std::string guides = std::string("\xFF\xFF\x01\x00\x12\x00", 6) + "vcGuideLineManager";
    const std::string grid = std::string("\xFF\xFF\x01\x00\x0A\x00", 6) + "vcSnapGrid";
    ASSERT_NE(text.find(guides), std::string::npos);
    EXPECT_GT(text.find(grid), text.find(guides));

    EXPECT_EQ(Hex(Bytes(s["VectorData/2dDataV2"].begin(), s["VectorData/2dDataV2"].begin() + 4)), Hex(I32(1)));
    // A document that never read a simulation record writes the panel's defaults.
    const std::int32_t colour = 0x00CCFF;  // RGB 255, 204, 0
    EXPECT_EQ(Hex(s["Toolpaths/Simulation"]), Hex(Cat({I32(2), I32(colour), I32(1), I32(1), I32(0), I32(100), I32(0),
                                                       I32(0), I32(1), Wide(""), I32(0), I32(colour), I32(colour)})));
    const Bytes& objects = s["ModelObjects/ObjectData"];
    // Ten bytes precede the name: version 2 in four, then FFFF, schema 1 and the length 0x13 = 19.
    // Together with the 19 letters they make the 29 compared below.
    const std::string manager = std::string("\x02\x00\x00\x00\xFF\xFF\x01\x00\x13\x00", 10) + "CorvaneModelManager";
    EXPECT_EQ(std::string(objects.begin(), objects.begin() + 29), manager);
    // The stream ends in the same sixteen zero bytes as one written without a manager.
    EXPECT_EQ(Hex(Bytes(objects.end() - 16, objects.end())), Hex(Bytes(16, 0)));
}

// ---- the tree, by an independent reader ------------------------------------------------

TEST_F(DocumentFile, OlefileListsTheTreeAndReadsOurBytes) {
    TP_REQUIRE_PYTHON_MODULE("olefile");
    AddContent();
    ASSERT_TRUE(doc_->SaveToFile(Path("tree.ktp")));
    // The path is handed over on standard input, so it needs no quoting inside the script. Each
    // stream comes back as one line, its path and then its bytes in hex.
    const auto result = tp::testing::RunPython(
        "import olefile, sys\n"
        "ole = olefile.OleFileIO(sys.stdin.read().strip())\n"
        "for e in ole.listdir(streams=True, storages=False):\n"
        "    print('/'.join(e), ole.openstream(e).read().hex())\n",
        Path("tree.ktp"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::map<std::string, std::string> oracle;
    std::istringstream lines(result.out);
    std::string name, hex;
    while (lines >> name) {
        hex.clear();
        if (lines.peek() == ' ') lines >> hex;
        oracle[name] = hex;
    }
    std::map<std::string, std::string> ours;
    // Both readers' results are brought into the same form, path to hex, so one comparison covers
    // the names and the contents.
    for (const auto& [n, bytes] : Streams(Path("tree.ktp"))) ours[n] = Hex(bytes);
    EXPECT_EQ(oracle, ours);
    std::vector<std::string> names;
    for (const auto& [n, unused] : oracle) names.push_back(n);
    // No view: no preview.
    EXPECT_EQ(names, (std::vector<std::string>{"Digests/StreamDigests", "ModelObjects/ObjectData", "Toolpaths/Simulation",
                                               "Toolpaths/ToolpathData", "Toolpaths/ToolpathPosData",
                                               "VectorData/2dDataV2", "VectorData/DocumentData",
                                               "VectorData/MaterialSize", "VersionData/Version"}));
}

TEST_F(DocumentFile, PreviewIsAPaletteGifThatPilOpens) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    PictureView view;
    doc_->AttachView(&view);
    ASSERT_TRUE(doc_->SaveToFile(Path("p.ktp")));
    // The view is a local of this test while the document belongs to the fixture, so it is
    // detached before it goes away.
    doc_->DetachView(&view);
    const Bytes gif = Streams(Path("p.ktp"))["PreviewData/Preview2D_GIF"];
    ASSERT_FALSE(gif.empty());
    const std::string gifPath = Path("p.gif");
    // The stream is a temporary that closes at the end of this statement, so the whole picture is
    // on disk before Python opens it.
    std::ofstream(gifPath, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()),
                                                   static_cast<std::streamsize>(gif.size()));
    const auto result = tp::testing::RunPython(
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.stdin.read().strip()); im.load()\n"
        "print(im.format, im.mode, im.size[0], im.size[1])\n",
        gifPath);
    // Mode P is Pillow's name for a palette image. The height is half the width, as PictureView
    // makes it, so the save must have asked for a size of 512.
    EXPECT_EQ(result.out, "GIF P 512 256\n");
}

// ---- round trips and the stored file ------------------------------------------------------

TEST_F(DocumentFile, SaveLoadSaveGivesTheSameStreams) {
    AddContent();
    ASSERT_TRUE(doc_->SaveToFile(Path("one.ktp")));
    // Both the document and the toolpath manager are emptied, so what the second file contains can
    // only have come through the first.
    doc_.reset();
    ResetToolpathManager();
    doc_ = std::make_unique<CorvaneCadDoc>();
    ASSERT_TRUE(doc_->LoadDocument(Path("one.ktp"))) << (appShell.Messages().empty() ? "" : appShell.Messages()[0].text);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_FALSE(doc_->IsModified());
    // The commands are compared as a list, so their order counts as well as their numbers.
    EXPECT_EQ(appShell.PostedCommands(), (std::vector<int>{32917, 32922, 32918}));
    ASSERT_TRUE(doc_->SaveToFile(Path("two.ktp")));
    std::map<std::string, Bytes> a = Streams(Path("one.ktp")), b = Streams(Path("two.ktp"));
    // The equal count excludes additional streams in the second file, and the loop then compares
    // by name. The digests are streams too, so they must match as well.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) EXPECT_EQ(Hex(bytes), Hex(b[name])) << name;
}

TEST_F(DocumentFile, StoredDocumentStillLoads) {
    // Set TP_REGENERATE_DATA to a folder to write a fresh copy there.
    const std::string stored = std::string(TP_TEST_DATA_DIR) + "/square-and-toolpath.ktp";
    // In this mode the test writes the file and skips the load, so a regenerating run says nothing
    // about reading.
    if (const char* folder = std::getenv("TP_REGENERATE_DATA")) {
        AddContent();
        ASSERT_TRUE(doc_->SaveToFile(std::string(folder) + "/square-and-toolpath.ktp"));
        TP_SKIP_BY_DESIGN() << "TP_REGENERATE_DATA: the files were written again";
    }
    doc_.reset();
    ResetToolpathManager();
    doc_ = std::make_unique<CorvaneCadDoc>();
    ASSERT_TRUE(doc_->LoadDocument(stored));
    // One toolpath, one contour and one guide are what AddContent puts in. A change there has to
    // be followed here when the stored file is written again.
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(doc_->GetCadLayerManager().GetObjectCount(), 1);
    EXPECT_EQ(doc_->GetGuideLineManager()->GetCount(), 1);
}

// Save asks for a name unless the document came from a native file.
class ChoosingShell : public dcTest::RecordingDocumentShell {
public:
    // An empty answer plays the user cancelling. Each request is kept as one line, so a test can
    // check the proposed name, the extension and the filter together.
    bool ChooseSavePath(const std::string& proposedPath, const std::string& extension, const std::string& filter,
                        std::string& chosen) override {
        asked.push_back(proposedPath + " " + extension + " " + filter);
        chosen = answer;
        return !answer.empty();
    }
    std::vector<std::string> asked;
    std::string answer;
};

TEST_F(DocumentFile, SaveWritesNativeDocumentsAndAsksForOthers) {
    ChoosingShell shell;
    SetDocumentShell(&shell);
    doc_->SetPathName(Path("plan.dxf"));
    // A document that came from a DXF file has no native file to write to, so Save must ask. It
    // proposes the same name with the extension ktp.
    EXPECT_FALSE(doc_->SaveDocument());  // the chooser is cancelled
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0], Path("plan.ktp") + " ktp " + rsGetString(241));
    shell.answer = Path("chosen.ktp");
    EXPECT_TRUE(doc_->SaveDocument());
    EXPECT_EQ(doc_->GetPathName(), Path("chosen.ktp"));
    // The extension is compared without regard to case, so this save goes straight to the file.
    // The number of requests stays at 2, one cancelled and one answered.
    doc_->SetPathName(Path("UPPER.KTP"));
    EXPECT_TRUE(doc_->SaveDocument());
    EXPECT_EQ(shell.asked.size(), 2u);
    // Capitals sort before small letters. Nothing named plan appears, so the cancelled save wrote
    // no file.
    EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"UPPER.KTP", "chosen.ktp"}));
    // The chooser is a local object, so the fixture's shell is put back before it goes out of
    // scope.
    SetDocumentShell(&documentShell);
}

TEST_F(DocumentFile, SaveOverAReadOnlyFileSaysSoLeavesItAndOffersSaveAs) {
    ChoosingShell shell;
    SetDocumentShell(&shell);
    AddContent();
    ASSERT_TRUE(doc_->SaveToFile(Path("locked.ktp")));
    const Bytes before = ReadFileBytes(Path("locked.ktp"));
    ASSERT_EQ(::chmod(Path("locked.ktp").c_str(), 0444), 0);
    doc_->SetModifiedFlag(true);
    appShell.ClearRecords();
    EXPECT_FALSE(doc_->SaveDocument());  // Save As is offered, and cancelled
    // The message comes first and the chooser after it. The chooser has no answer here, so the
    // save ends as failed.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"locked.ktp is read-only"});
    ASSERT_EQ(shell.asked.size(), 1u);
    // rfind from position 0 tests the start of the text: the chooser proposes the locked file's
    // own path.
    EXPECT_EQ(shell.asked[0].rfind(Path("locked.ktp") + " ktp", 0), 0u);
    // Save As onto the same file is refused the same way.
    appShell.ClearRecords();
    shell.answer = Path("locked.ktp");
    EXPECT_FALSE(doc_->SaveDocument());
    // One message is for the document's own path and one for the chosen path, which is the same
    // file. The save then gives up and does not ask again.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"locked.ktp is read-only", "locked.ktp is read-only"}));
    EXPECT_EQ(ReadFileBytes(Path("locked.ktp")), before);
    EXPECT_TRUE(doc_->IsModified());
    // Another name takes the document.
    shell.answer = Path("copy.ktp");
    EXPECT_TRUE(doc_->SaveDocument());
    // The document takes the new name once the save has succeeded, and the locked file stays
    // beside the copy.
    EXPECT_EQ(doc_->GetPathName(), Path("copy.ktp"));
    EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"copy.ktp", "locked.ktp"}));
    SetDocumentShell(&documentShell);
}

// ---- a failed save leaves the old file ------------------------------------------------------

TEST_F(DocumentFile, EachFailingSaveStepGivesItsCodeAndLeavesTheTarget) {
    AddContent();
    ASSERT_TRUE(doc_->SaveToFile(Path("old.ktp")));
    const Bytes before = ReadFileBytes(Path("old.ktp"));
    // Each number names a step of the save at which the hook can inject a failure, and the same
    // number must appear as the code in the message.
    const std::vector<int> codes = {1,   2000, 2002, 2003, 2,  202, 203, 101, 102, 3, 103,
                                    7,   108,  109,  8,    9,  10,  11,  12,  13};
    for (int code : codes) {
        SCOPED_TRACE(code);
        appShell.ClearRecords();
        doc_->SetModifiedFlag(true);
        SetSaveFaultHook([code](int step) { return step == code; });
        EXPECT_FALSE(doc_->SaveToFile(Path("old.ktp")));
        // The second target did not exist before, so this shows that a failed save leaves no new
        // file, and the folder list below that it leaves no working file either.
        EXPECT_FALSE(doc_->SaveToFile(Path("new.ktp")));
        ASSERT_EQ(appShell.Messages().size(), 2u);
        EXPECT_NE(appShell.Messages()[0].text.find("\r\nCode " + std::to_string(code)), std::string::npos);
        EXPECT_EQ(ReadFileBytes(Path("old.ktp")), before);
        EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"old.ktp"});
        EXPECT_TRUE(doc_->IsModified());
        // The name stays that of the last successful save, although new.ktp was tried after it.
        EXPECT_EQ(doc_->GetPathName(), Path("old.ktp"));
    }
}

TEST_F(DocumentFile, AFailedPreviewIsReportedAndTheSaveGoesOn) {
    PictureView view;
    doc_->AttachView(&view);
    for (int code : {66000, 66002, 66003}) {
        SCOPED_TRACE(code);
        appShell.ClearRecords();
        // The code is captured by value because the hook stays installed after this turn of the
        // loop, until the next one or TearDown replaces it.
        SetSaveFaultHook([code](int step) { return step == code; });
        // The preview is the part a document can do without. A failure there costs a message, yet
        // the save returns true and the streams after it are written.
        EXPECT_TRUE(doc_->SaveToFile(Path("p.ktp")));
        ASSERT_EQ(appShell.Messages().size(), 1u);
        EXPECT_NE(appShell.Messages()[0].text.find("\r\nCode " + std::to_string(code)), std::string::npos);
        const std::map<std::string, Bytes> streams = Streams(Path("p.ktp"));
        // A failed write leaves the claimed stream empty: never a part of a GIF.
        const auto gif = streams.find("PreviewData/Preview2D_GIF");
        EXPECT_TRUE(gif == streams.end() || gif->second.empty());
        EXPECT_EQ(streams.count("Toolpaths/Simulation"), 1u);
    }
    doc_->DetachView(&view);
}

TEST_F(DocumentFile, AFailedRenameShowsTheTargetAndKeepsTheDocumentModified) {
    ASSERT_TRUE(doc_->SaveToFile(Path("t.ktp")));
    doc_->SetModifiedFlag(true);
    // The target turns into a folder with content just before the rename.
    SetSaveFaultHook([this](int step) {
        if (step == dcBeforeCommit) {
            ::unlink(Path("t.ktp").c_str());
            ::mkdir(Path("t.ktp").c_str(), 0700);
            std::ofstream(Path("t.ktp/inside")) << "x";
        }
        // The hook injects no fault. It only changes the disk, and the failure that follows is the
        // real one of renaming a file over a folder.
        return false;
    });
    EXPECT_FALSE(doc_->SaveToFile(Path("t.ktp")));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text.rfind("The file " + Path("t.ktp") + " could not be replaced", 0), 0u);
    EXPECT_TRUE(doc_->IsModified());
    // Only the folder made by the hook is left, so the finished but unplaced file has been
    // removed.
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"t.ktp"});
}

TEST_F(DocumentFile, SaveWhileAComponentIsEditedOnlyShows857) {
    dcTest::RecordingAppMonitor monitor;
    // That this node exists is enough to count as editing a component, and the save must stop
    // before it touches the file.
    cmActiveComponentNode active;
    std::ofstream(Path("keep.ktp")) << "old";
    EXPECT_FALSE(doc_->SaveToFile(Path("keep.ktp")));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text, rsGetString(857));
    EXPECT_EQ(ReadFileBytes(Path("keep.ktp")), (Bytes{'o', 'l', 'd'}));
}

// ---- loading: the open job stays as it was on every failure ---------------------------------

class DocumentLoad : public DocumentFile {
protected:
    // The streams of a saved document with some replaced or dropped.
    // A file edited by hand, as a writer without digests would leave it; with
    // `keepDigests` the saved digests stay, so the edits are damage.
    void Patched(const std::string& path, const std::map<std::string, Bytes>& replace,
                 const std::vector<std::string>& drop = {}, bool keepDigests = false) {
        std::vector<std::pair<std::string, Bytes>> streams;
        for (auto& [name, bytes] : saved_) {
            // Without this an edited stream would no longer match its digest, and the load would
            // report damage before it reached the error under test.
            if (!keepDigests && name.rfind(std::string(dcName::kDigestStorage) + "/", 0) == 0) continue;
            if (std::find(drop.begin(), drop.end(), name) != drop.end()) continue;
            // A name in `drop` may also be a storage. The added slash makes "VectorData" drop
            // "VectorData/MaterialSize" but not a storage whose name merely begins the same way.
            if (std::find_if(drop.begin(), drop.end(), [&](const std::string& d) {
                    return name.rfind(d + "/", 0) == 0;
                }) != drop.end())
                continue;
            auto it = replace.find(name);
            streams.emplace_back(name, it == replace.end() ? bytes : it->second);
        }
        // Names which the saved document did not have are added here. With "VectorData" both
        // dropped and replaced, the storage disappears and a stream of that name takes its place.
        for (auto& [name, bytes] : replace)
            if (!saved_.count(name)) streams.emplace_back(name, bytes);
        WriteCompound(path, streams);
    }
    void SetUp() override {
        DocumentFile::SetUp();
        AddContent();
        ASSERT_TRUE(doc_->SaveToFile(Path("base.ktp")));
        // The streams are read once per test, and the variants are built from this copy. The base
        // file itself is not changed.
        saved_ = Streams(Path("base.ktp"));
        appShell.ClearRecords();
    }
    struct JobState {
        // The numbers come from separate parts of a load, namely toolpaths, objects, layers,
        // guides and the block. A load that had taken over just some of them would differ in at
        // least one.
        int toolpaths, objects, layers, guides;
        double blockWidth;
        bool hasManager;
        bool modified;
        bool operator==(const JobState&) const = default;
    };
    JobState State() const {
        // Reads the process-wide toolpaths and block as well as the document. The document must
        // have a guide manager here, since its count is asked for without a check.
        return {GetToolpathManager().GetCount(), doc_->GetCadLayerManager().GetObjectCount(),
                doc_->GetCadLayerManager().GetCount(), doc_->GetGuideLineManager()->GetCount(),
                GetAppMaterialBlock().GetWidth(), doc_->GetModelManager() != nullptr, doc_->IsModified()};
    }
    std::map<std::string, Bytes> saved_;
};

// The head of a "DocumentData" stream with an empty parameter list.
Bytes DocumentDataOfVersion(std::int32_t version) {
    // Nine bytes come first: the version, a zero byte and a four-byte 0. The archive then appends
    // the empty parameter list behind them.
    Bytes out = Cat({I32(version), {0}, I32(0)});
    arArchive ar(out);
    utParameterObject().SerializeParameters(ar);
    return out;
}

TEST_F(DocumentLoad, FailuresGiveTheirCodeAndLeaveTheJob) {
    Bytes laterVersion;
    {
        // The same layout as the program's own version record, including the part introduced by
        // -10, but with a version text later than its own 6.503.
        arArchive ar(laterVersion);
        ar << std::int32_t{1};
        for (const char* t : {"Tapercut Pro", "7.001  ", "Jan 1 2030", " ", "", ""}) ar.WriteString(t);
        ar << std::int32_t{-10} << std::int32_t{2} << std::uint32_t{0};
        ar.WriteString("7.001  ");
    }
    // An all-ones length passes on to a wider one: the byte FF, then FFFF in two bytes, then
    // 0x80000000 in four, which is 2^31. No text follows, so the reader must refuse the length
    // instead of reserving room for it.
    const Bytes hugeText = Cat({I32(1), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}});
    // A tiling layout cut off after its class name (the class is known now).
    const Bytes cutTiling = Cat({I32(3), I32(0), I32(0), Bytes(256, 0), {0xFF, 0xFF, 0x01, 0x00, 0x13, 0x00},
                                     Bytes{'m', 'c', 'D', 'i', 'c', 'e', 'd', 'P', 'a', 'n', 'e', 'l', 'M', 'a',
                                           'n', 'a', 'g', 'e', 'r'}});
    struct Case {
        const char* what;
        std::map<std::string, Bytes> replace;
        std::vector<std::string> drop;
        int code;
        // Null where the code alone is enough. Otherwise this text must be in the message too,
        // such as the later program's name and version.
        const char* alsoInText;
    };
    const std::vector<Case> cases = {
        {"no VectorData", {}, {"VectorData"}, 2, nullptr},
        {"DocumentData 14 from a later program", {{"VectorData/DocumentData", DocumentDataOfVersion(14)},
                                                  {"VersionData/Version", laterVersion}}, {}, 102,
         "Tapercut Pro 7.001  "},
        {"no 2dDataV2", {}, {"VectorData/2dDataV2"}, 3, nullptr},
        {"a stream named VectorData", {{"VectorData", I32(13)}}, {"VectorData"}, 2, "not a storage"},
        {"a storage named 2dDataV2", {{"VectorData/2dDataV2/x", I32(1)}}, {"VectorData/2dDataV2"}, 103, nullptr},
        {"a stream named Toolpaths", {{"Toolpaths", I32(3)}}, {"Toolpaths"}, 10, "not a storage"},
        {"version text of 2^31 units", {{"VersionData/Version", hugeText}}, {}, 2003, nullptr},
        {"empty ToolpathData", {{"Toolpaths/ToolpathData", {}}}, {}, 10, nullptr},
        {"a cut-off tiling layout", {{"Toolpaths/ToolpathData", cutTiling}}, {}, 10, "unexpected end"},
        {"no Simulation", {}, {"Toolpaths/Simulation"}, 13, nullptr},
        {"Simulation version 3", {{"Toolpaths/Simulation", I32(3)}}, {}, 14, nullptr},
        {"ToolpathPosData version 2", {{"Toolpaths/ToolpathPosData", Cat({I32(2), I32(0), Bytes(8, 0)})}}, {}, 12,
         nullptr},
        {"ObjectData version 3", {{"ModelObjects/ObjectData", I32(3)}}, {}, 502, nullptr},
        {"no ObjectData", {{"ModelObjects/Other", I32(1)}}, {"ModelObjects/ObjectData"}, 501, nullptr},
        {"VersionData without Version", {{"VersionData/Other", I32(1)}}, {"VersionData/Version"}, 2002, nullptr},
    };
    // The open job: a different block and no toolpaths, so any half-commit shows.
    doc_.reset();
    ResetToolpathManager();
    doc_ = std::make_unique<CorvaneCadDoc>();
    doc_->OnNewDocument();
    GetAppMaterialBlock().Setup(true, 300, 200, 18, 0, gePoint2(0, 0), 0);
    doc_->SetModifiedFlag(false);
    // Taken once before the loop. The cases run on the same open job, so a change made by one of
    // them would also show in those after it.
    const JobState before = State();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        appShell.ClearRecords();
        // Patched leaves out the digests here, so the load gets as far as the fault that each case
        // describes.
        Patched(Path("bad.ktp"), c.replace, c.drop);
        EXPECT_FALSE(doc_->LoadDocument(Path("bad.ktp")));
        ASSERT_EQ(appShell.Messages().size(), 1u);
        const std::string text = appShell.Messages()[0].text;
        EXPECT_NE(text.find("\r\nCode " + std::to_string(c.code)), std::string::npos) << text;
        if (c.alsoInText) { EXPECT_NE(text.find(c.alsoInText), std::string::npos) << text; }
        EXPECT_TRUE(State() == before);
    }
}

TEST_F(DocumentLoad, LaterProgramExplanationOnlyForALaterVersion) {
    DocVersionInfo record;
    // 6.503 is this program's own version and does not count as later. The explanation, text 278,
    // starts with 6.504.
    record.VersionText = "6.503  ";
    EXPECT_EQ(dcComposeFileError(&record, "/f.ktp", 151, 102).find(rsGetString(278)), std::string::npos);
    record.VersionText = "6.504  ";
    EXPECT_NE(dcComposeFileError(&record, "/f.ktp", 151, 102).find(rsGetString(278)), std::string::npos);
    record.VersionText = "7.000  ";
    EXPECT_NE(dcComposeFileError(&record, "/f.ktp", 151, 102).find(rsGetString(278)), std::string::npos);
}

TEST_F(DocumentLoad, SisterProductIsRefusedWith712) {
    Bytes version;
    {
        arArchive ar(version);
        ar << std::int32_t{1};
        for (const char* t : {"Zephrel Pro", "3.000  ", "Jan 1 2010", " ", "", ""}) ar.WriteString(t);
        // A value other than -10 ends the record here, so this is the older layout without the
        // extended part. The product name is what gets the file refused.
        ar << std::int32_t{0};
    }
    Patched(Path("z.ktp"), {{"VersionData/Version", version}});
    EXPECT_FALSE(doc_->LoadDocument(Path("z.ktp")));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text, rsGetString(712));
}

TEST_F(DocumentLoad, WizardDocumentsLoadWithoutDesignObjects) {
    // Two signs mark such a document: a DocumentData stream of version 1, or none at all.
    for (const bool withStream : {true, false}) {
        SCOPED_TRACE(withStream);
        appShell.ClearRecords();
        if (withStream) {
            Patched(Path("w.ktp"), {{"VectorData/DocumentData", I32(1)}});
        } else {
            Patched(Path("w.ktp"), {}, {"VectorData/DocumentData"});
        }
        const int objects = doc_->GetCadLayerManager().GetObjectCount();
        // The job still holds the toolpath from SetUp. It is removed so that the one counted below
        // must have been read from the file.
        ResetToolpathManager();
        EXPECT_TRUE(doc_->LoadDocument(Path("w.ktp")));
        ASSERT_EQ(appShell.Messages().size(), 1u);
        EXPECT_EQ(appShell.Messages()[0].text,
                  "This program does not support loading data from Tapercut Wizard files");
        // The objects of the open job stay, since the file contributes none, while its toolpaths
        // are still loaded.
        EXPECT_EQ(doc_->GetCadLayerManager().GetObjectCount(), objects);
        EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    }
}

TEST_F(DocumentLoad, OlderDocumentDataKeepsTheCurrentGuides) {
    // Version 5: parameters only; version 6: guides replaced (by none here).
    doc_->GetGuideLineManager()->AddGuide(std::make_unique<vcGuideLine>());
    const int guides = doc_->GetGuideLineManager()->GetCount();
    Patched(Path("v5.ktp"), {{"VectorData/DocumentData", DocumentDataOfVersion(5)}});
    ResetToolpathManager();
    ASSERT_TRUE(doc_->LoadDocument(Path("v5.ktp")));
    EXPECT_EQ(doc_->GetGuideLineManager()->GetCount(), guides);
    // The two zero bytes are a null object in the place of the guides. Version 6 reads that place,
    // so the document ends up without a guide manager.
    Patched(Path("v6.ktp"), {{"VectorData/DocumentData", Cat({DocumentDataOfVersion(6), {0, 0}})}});
    ResetToolpathManager();
    ASSERT_TRUE(doc_->LoadDocument(Path("v6.ktp")));
    EXPECT_EQ(doc_->GetGuideLineManager(), nullptr);
}

// ---- damaged documents: the digests of the parts -----------------------------------------

// zlib's CRC-32 and the sizes olefile reads agree with the digests we wrote.
TEST_F(DocumentLoad, DigestsAreTheCrc32AndSizeOfEveryStream) {
    TP_REQUIRE_PYTHON_MODULE("olefile");
    // The digest stream cannot hold its own checksum, so the script leaves that storage out.
    const auto result = tp::testing::RunPython(
        "import olefile, sys, zlib\n"
        "ole = olefile.OleFileIO(sys.stdin.read().strip())\n"
        "for e in ole.listdir(streams=True, storages=False):\n"
        "    b = ole.openstream(e).read()\n"
        "    if e[0] != 'Digests': print('/'.join(e), len(b), zlib.crc32(b))\n",
        Path("base.ktp"));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::map<std::string, std::string> oracle, ours;
    std::istringstream lines(result.out);
    std::string name, size, crc;
    while (lines >> name >> size >> crc) oracle[name] = size + " " + crc;
    const Bytes& stream = saved_.at("Digests/StreamDigests");
    // The layout is a version and a count, then for each stream its path, a 64-bit size and a
    // 32-bit checksum.
    arArchive ar{std::span<const std::uint8_t>(stream)};
    std::int32_t version = 0, count = 0;
    ar >> version >> count;
    EXPECT_EQ(version, 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string path = ar.ReadString();
        std::uint64_t bytes = 0;
        std::uint32_t digest = 0;
        ar >> bytes >> digest;
        ours[path] = std::to_string(bytes) + " " + std::to_string(digest);
    }
    // Nothing may follow the last entry, so the count and the entries agree.
    EXPECT_EQ(ar.Remaining(), 0u);
    EXPECT_EQ(ours, oracle);
}

// The carry-less fold takes whole blocks of 16 from 64 bytes on and the tables
// the rest: every length around the block edges, at unaligned starts, against zlib.
TEST(DocumentDigest, Crc32IsZlibsAtEveryLengthAndStart) {
    // A fixed seed gives the same bytes on each run, so a failing slice can be looked at again.
    std::mt19937 random(101);
    Bytes bytes(70000);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    std::vector<std::pair<std::size_t, std::size_t>> slices;  // start, length
    // Lengths up to 200 pass 64 and then several multiples of 16 with every remainder in between.
    // The odd starts shift the data against the machine's alignment.
    for (std::size_t start : {0, 1, 7, 13})
        for (std::size_t length = 0; length <= 200; ++length) slices.emplace_back(start, length);
    // The longest slice ends at 3 + 69990 = 69993, inside the 70000 bytes.
    for (std::size_t length : {1023, 4096, 65537, 69990}) slices.emplace_back(3, length);
    // All slices go to Python in one run: the data once as the first line, then a start and a
    // length per line. That makes 4 x 201 + 4 = 808 checksums for a single process.
    std::string input = Hex(bytes) + "\n";
    for (const auto& [start, length] : slices) input += std::to_string(start) + " " + std::to_string(length) + "\n";
    const auto result = tp::testing::RunPython(
        "import sys, zlib\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "data = bytes.fromhex(lines[0])\n"
        "for l in lines[1:]:\n"
        "    if l:\n"
        "        s, n = map(int, l.split())\n"
        "        print(zlib.crc32(data[s:s + n]))\n",
        input);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream oracle(result.out);
    for (const auto& [start, length] : slices) {
        std::uint32_t expected = 0;
        // Stops if Python printed fewer lines than there are slices, as the later comparisons
        // would have nothing to compare with.
        ASSERT_TRUE(oracle >> expected);
        EXPECT_EQ(dcCrc32(std::span<const std::uint8_t>(bytes.data() + start, length)), expected)
            << "start " << start << ", length " << length;
    }
}

// Flipped bytes in a part, or a part the directory no longer names: the user
// is told which part; No leaves the job as it was, Yes opens the rest.
TEST_F(DocumentLoad, ADamagedPartIsNamedAndTheRestOpensOnYes) {
    Bytes flipped = saved_.at("Toolpaths/ToolpathData");
    // Keeps the three positions below inside the stream; the last is 7 bytes past the middle.
    ASSERT_GT(flipped.size(), 40u);
    // XOR with a value other than zero changes each of these bytes for certain, while the length
    // stays the same. Only the checksum can show this damage.
    for (std::size_t i : {flipped.size() / 2, flipped.size() / 2 + 1, flipped.size() / 2 + 7}) flipped[i] ^= 0x5A;
    const struct {
        const char* what;
        std::map<std::string, Bytes> replace;
        std::vector<std::string> drop;
        const char* part;
    } cases[] = {
        {"flipped toolpath bytes", {{"Toolpaths/ToolpathData", flipped}}, {}, "the toolpaths (Toolpaths/ToolpathData)"},
        {"material block gone", {}, {"VectorData/MaterialSize"}, "the material block (VectorData/MaterialSize)"},
    };
    doc_.reset();
    ResetToolpathManager();
    doc_ = std::make_unique<CorvaneCadDoc>();
    doc_->OnNewDocument();
    GetAppMaterialBlock().Setup(true, 300, 200, 18, 0, gePoint2(0, 0), 0);
    doc_->SetModifiedFlag(false);
    const JobState before = State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The digests stay as they were saved, so they contradict the flipped bytes in one case
        // and name a stream that is gone in the other.
        Patched(Path("damaged.ktp"), c.replace, c.drop, /*keepDigests=*/true);
        appShell.ClearRecords();
        // Sets the reply before the load asks its question. No must leave the job exactly as the
        // snapshot has it.
        appShell.PresetAnswer(utIDNO);
        EXPECT_FALSE(doc_->LoadDocument(Path("damaged.ktp")));
        ASSERT_EQ(appShell.Messages().size(), 1u);
        EXPECT_NE(appShell.Messages()[0].text.find(c.part), std::string::npos) << appShell.Messages()[0].text;
        EXPECT_TRUE(State() == before);
    }
    appShell.ClearRecords();
    appShell.PresetAnswer(utIDYES);
    // Now the same damage is answered with Yes: the contour loads, and the toolpath stream that
    // failed its check is left out.
    Patched(Path("damaged.ktp"), cases[0].replace, {}, true);
    ASSERT_TRUE(doc_->LoadDocument(Path("damaged.ktp")));
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);   // the damaged part stays out
    EXPECT_EQ(doc_->GetCadLayerManager().GetObjectCount(), 1);
}

// A move far outside the block (a Z of -384 under an 18 mm block, as three
// flipped bytes of a -6 make it) is damage even in a file without digests:
// the user is told which toolpath, and No keeps the open job.
TEST_F(DocumentLoad, AMoveFarOutsideTheBlockIsNamed) {
    // The first depth is the counterexample: 6 below the surface of an 18 mm block is ordinary
    // cutting and must load without a message.
    for (const float z : {-6.0f, -384.0f}) {
        SCOPED_TRACE(z);
        ResetToolpathManager();
        GetAppMaterialBlock().Setup(true, 300, 200, 18, 0, gePoint2(0, 0), 0);
        auto tp = std::make_unique<mcToolpath>("Deep", mctest::EndMill(), mcToolpathPosData(), nullptr);
        const mcMovePoint home{0, 0, 20, 0}, a{10, 10, -6, 0}, b{20, 10, z, 0};
        tp->SetMoveData(mcBuildMoveStream([&](auto& sink) {
            // Each writer returns the number of bytes it wrote. `at` adds them up, so each move is
            // given the offset where it starts, and the lambda returns the total.
            std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
            at += WriteLineMove(sink, mcMoveKind::Feed, home, a, at);
            at += WriteLineMove(sink, mcMoveKind::Feed, a, b, at);
            return at + WritePointMove(sink, mcMoveKind::End, home, at);
        }));
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        ASSERT_TRUE(doc_->SaveToFile(Path("deep.ktp")));
        appShell.ClearRecords();
        appShell.PresetAnswer(utIDNO);
        const bool damaged = z < -100.0f;
        EXPECT_EQ(doc_->LoadDocument(Path("deep.ktp")), !damaged);
        ASSERT_EQ(appShell.Messages().size(), damaged ? 1u : 0u);
        if (damaged) {
            // The toolpath's name stands on an indented line of its own, so the user can see which
            // one is meant.
            EXPECT_NE(appShell.Messages()[0].text.find("\r\n    Deep\r\n"), std::string::npos);
        }
    }
}

// A file whose toolpaths share one identity (an older writer could leave that)
// opens with both, the second under a new identity, and says so once: the
// toolpaths are read once, not once to look at and again into the job.
TEST_F(DocumentLoad, ToolpathsSharingAnIdentityOpenWithOneWarning) {
    ResetToolpathManager();
    for (const char* name : {"First", "Second"})
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(
            std::make_unique<mcToolpath>(name, mctest::EndMill(), mcToolpathPosData(), nullptr)));
    const utUuid shared = GetToolpathManager().GetToolpath(0)->GetId();
    // The clash is made after both are in the manager, since the test needs a saved file in which
    // two toolpaths have one identity.
    GetToolpathManager().GetToolpath(1)->SetId(shared);
    ASSERT_TRUE(doc_->SaveToFile(Path("twins.ktp")));
    ResetToolpathManager();
    appShell.ClearRecords();
    ASSERT_TRUE(doc_->LoadDocument(Path("twins.ktp")));
    ASSERT_EQ(GetToolpathManager().GetCount(), 2);
    EXPECT_EQ(GetToolpathManager().GetToolpath(0)->GetId(), shared);
    // The first toolpath read keeps the stored identity and the later one gives way, so whatever
    // refers to that identity still finds the first.
    EXPECT_NE(GetToolpathManager().GetToolpath(1)->GetId(), shared);
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_NE(appShell.Messages()[0].text.find("\"Second\""), std::string::npos) << appShell.Messages()[0].text;
}

TEST_F(DocumentLoad, OpenRefusesAMissingFileAndUnhookedImports) {
    EXPECT_FALSE(doc_->OnOpenDocument(Path("none.ktp")));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text, rsFormatString(765, Path("none.ktp")));
    // This file exists, so it is refused for the lack of an installed import and not because it is
    // missing.
    std::ofstream(Path("drawing.Eps")) << "%!PS";
    EXPECT_FALSE(doc_->OnOpenDocument(Path("drawing.Eps")));
    EXPECT_TRUE(dcIsPostScriptPath("/a/b.Pdf"));
    EXPECT_TRUE(dcIsPostScriptPath("/a/b.AI"));
    // The extension is taken from the last part of the path; a folder named a.eps does not make a
    // DXF file PostScript.
    EXPECT_FALSE(dcIsPostScriptPath("/a.eps/b.dxf"));
}

// The imports the DXF and PostScript issues install: recorded here.
std::vector<std::string>& ImportLog() {
    // The hooks are plain function pointers and cannot capture anything, so they share this static
    // log. A test that uses it must clear it first.
    static std::vector<std::string> log;
    return log;
}
std::unique_ptr<vcCadLayerManager> RecordPostScript(const std::string& path) {
    // Only the file name is logged, as the temporary folder has a different name on each run.
    ImportLog().push_back("ps " + path.substr(path.rfind('/') + 1));
    auto layers = std::make_unique<vcCadLayerManager>();
    auto* layer = new vcCadLayer("Art");
    layers->AddLayer(layer, -1);
    auto c = std::make_unique<vdContour>(0.001);
    // The line spans 60 by 40 from (10, 20). The opening test expects these numbers back in the
    // block.
    c->AddLine(gePoint3(10, 20, 0), gePoint3(70, 60, 0));
    layer->AddObject(new vcCadContour(std::move(c)), true);
    return layers;
}
std::unique_ptr<vcCadLayerManager> RecordCad(const std::string& path) {
    ImportLog().push_back("cad " + path.substr(path.rfind('/') + 1));
    return std::make_unique<vcCadLayerManager>();  // nothing imported: an empty box
}

TEST_F(DocumentLoad, OpenHandsImportsOnByExtensionWhateverItsCase) {
    // The installed pointer refers to this local, so the hooks are taken out again before the test
    // ends.
    const dcImportHooks hooks{&RecordPostScript, &RecordCad};
    SetDocumentImportHooks(&hooks);
    ImportLog().clear();
    for (const char* name : {"art.Eps", "art.PDF", "plan.dxf"}) std::ofstream(Path(name)) << "not a compound file";
    // The block is sized from the import only when none is defined, and SetUp's document may have
    // left one.
    ResetAppMaterialBlock();
    EXPECT_TRUE(doc_->OnOpenDocument(Path("art.Eps")));
    // An import into a job without a block sizes it from what came in, 25 mm thick.
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetWidth(), 60.0);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetThickness(), 25.0);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().Box.MinX, 10.0);
    // Without a block the import has to supply the size. The CAD hook returns no objects, so there
    // is no box to take it from and opening fails.
    ResetAppMaterialBlock();
    EXPECT_FALSE(doc_->OnOpenDocument(Path("plan.dxf")));  // empty import box
    EXPECT_TRUE(doc_->OnOpenDocument(Path("art.PDF")));
    SetDocumentImportHooks(nullptr);
    // The log shows which hook got which file: capitals in an extension make no difference, and
    // the failed DXF import did reach its hook.
    EXPECT_EQ(ImportLog(), (std::vector<std::string>{"ps art.Eps", "cad plan.dxf", "ps art.PDF"}));
}

TEST_F(DocumentLoad, ANativeDocumentWithoutMaterialSizeOpensSizedFromItsObjects) {
    // The digests are dropped along with the stream, so the missing size is taken as absent and
    // not as damage. With digests the same gap raises a question.
    Patched(Path("nosize.ktp"), {}, {"VectorData/MaterialSize"});
    ResetToolpathManager();
    ResetAppMaterialBlock();
    ASSERT_TRUE(doc_->OnOpenDocument(Path("nosize.ktp")));
    EXPECT_TRUE(IsMaterialBlockDefined());
    // 100 is the width of the contour from AddContent, and the thickness is the same 25 that an
    // import gets.
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetWidth(), 100.0);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetThickness(), 25.0);
}

// ---- fuzz seeds ------------------------------------------------------------------------

// The fuzz target's seeds are documents of this writer; each must keep loading.
// TP_REGENERATE_FUZZ_SEEDS names a folder to write fresh ones into.
TEST_F(DocumentFile, FuzzSeedsLoad) {
    const std::string seeds = std::string(TP_TEST_DATA_DIR) + "/../../fuzz/corpus/dcDocumentFileFuzz";
    if (const char* folder = std::getenv("TP_REGENERATE_FUZZ_SEEDS")) {
        AddContent();  // contours and a toolpath
        ASSERT_TRUE(doc_->SaveToFile(std::string(folder) + "/contours-toolpath.ktp"));
        // The second seed covers other object classes than the first: a group with a contour
        // inside, an indexed bitmap and a text of two lines.
        auto group = std::make_unique<vcCadObjectGroup>();
        auto c = std::make_unique<vdContour>(0.001);
        c->AddLine(gePoint3(0, 0, 0), gePoint3(5, 5, 0));
        group->AddObject(std::make_unique<vcCadContour>(std::move(c)));
        std::unique_ptr<imImage> picture = imImage::Create(4, 3, imImage::Kind::Indexed);
        vcCadLayer* layer = doc_->GetCadLayerManager().GetActiveLayer();
        ASSERT_TRUE(layer->AddObject(group.release(), true));
        ASSERT_TRUE(layer->AddObject(new vcCadBitmap(std::move(picture), gePoint2(1, 1), 4, 3, "b"), true));
        txtTestFont font;
        ASSERT_TRUE(layer->AddObject(new txtBlock("AB\r\nC", font, 1, 2, geVector2{1, 0}, false), true));
        ASSERT_TRUE(doc_->SaveToFile(std::string(folder) + "/group-bitmap-text.ktp"));
        TP_SKIP_BY_DESIGN() << "TP_REGENERATE_FUZZ_SEEDS: the files were written again";
    }
    int loaded = 0;
    for (const std::string& name : ListFolder(seeds)) {
        SCOPED_TRACE(name);
        ResetToolpathManager();
        EXPECT_TRUE(doc_->LoadDocument(seeds + "/" + name));
        ++loaded;
    }
    // Guards against an empty or missing folder, in which the loop would run zero times and the
    // test would pass. Two seeds are written above and the third, component.ktp, by the component
    // test.
    EXPECT_GE(loaded, 3);
}

// Damaged streams, seeded: every load either succeeds or fails with a message,
// and a failed one leaves the open job as it was.
TEST_F(DocumentFile, DamagedSeedStreamsNeverHalfLoad) {
    const std::string seeds = std::string(TP_TEST_DATA_DIR) + "/../../fuzz/corpus/dcDocumentFileFuzz";
    // A fixed seed repeats the same damage on each run, so a failing round can be found again.
    std::mt19937 random(56);
    for (const std::string& name : ListFolder(seeds)) {
        const std::map<std::string, Bytes> streams = Streams(seeds + "/" + name);
        for (int round = 0; round < 40; ++round) {
            std::vector<std::pair<std::string, Bytes>> damaged(streams.begin(), streams.end());
            Bytes& victim = damaged[random() % damaged.size()].second;
            // An empty stream has nothing to damage, and its size would be the divisor of the
            // remainders below.
            if (victim.empty()) continue;
            // One round in four shortens the stream to a random length, possibly zero. The others
            // overwrite three random bytes and keep the length, which tests the checks inside the
            // data.
            if (round % 4 == 0) {
                victim.resize(random() % victim.size());  // cut short
            } else {
                for (int k = 0; k < 3; ++k) victim[random() % victim.size()] = static_cast<std::uint8_t>(random());
            }
            WriteCompound(Path("d.ktp"), damaged);
            // Counted anew in each round, because a load that succeeds replaces the job and so
            // changes what the next failure must preserve.
            const int toolpaths = GetToolpathManager().GetCount();
            const int objects = doc_->GetCadLayerManager().GetObjectCount();
            appShell.ClearRecords();
            // A success is accepted too, as the damage may have changed nothing that matters. A
            // failure must keep the counts and must say something.
            if (!doc_->LoadDocument(Path("d.ktp"))) {
                EXPECT_EQ(GetToolpathManager().GetCount(), toolpaths);
                EXPECT_EQ(doc_->GetCadLayerManager().GetObjectCount(), objects);
                EXPECT_FALSE(appShell.Messages().empty());
            }
        }
    }
}

// ---- a component from another document ------------------------------------------------------

class ComponentFromDocument : public DocumentFile {
protected:
    // Saves a document whose only component is a 20 x 10 mm block of height 3
    // at (40..60, 20..30) over a 100 x 50 mm job.
    void SaveDocumentWithComponent(const std::string& path, bool blankComposite = false) {
        // The block is set up before the working model is created, and the component's field then
        // takes its columns, rows, size and origin from that model.
        GetAppMaterialBlock().Setup(true, 100, 50, 10, 0, gePoint2(0, 0), 0);
        CorvaneModelManager& manager = *doc_->GetModelManager();
        ASSERT_TRUE(manager.CreateWorkingModel(20000, false, false));
        const rlfDrawableRelief* w = manager.GetExistingWorkingModel();
        cmMeshModel field(w->GetColumns(), w->GetRows(), w->GetSizeX(), w->GetSizeY());
        field.SetOrigin(w->GetOriginX(), w->GetOriginY(), w->GetOriginZ());
        // Cells start without data, and only those in the rectangle get a height. Reading the
        // component back can then crop it to 20 x 10 instead of the whole 100 x 50.
        field.FillAndInvalidate(cmNoDataHeight);
        for (std::int32_t r = 0; r < field.GetRows(); ++r)
            for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
                // The half cell gives the centre of the cell. A cell counts by its centre, so the
                // edges of the block can be off by a part of a cell.
                const double x = field.GetOriginX() + (c + 0.5) * field.GetCellX();
                const double y = field.GetOriginY() + (r + 0.5) * field.GetCellY();
                if (x >= 40 && x <= 60 && y >= 20 && y <= 30) field.SetHeight(c, r, 3.0f);
            }
        ASSERT_TRUE(manager.AddComponent(field, 0, true, "block", 0, utUuid{}, false, false));
        ASSERT_TRUE(manager.GetCompositeModel());
        if (blankComposite) {
            // The composite stays in the document but loses its heights, which is a different case
            // from having no composite.
            ASSERT_TRUE(manager.ClearCompositeModel());
        }
        ASSERT_TRUE(doc_->SaveToFile(path));
    }
};

TEST_F(ComponentFromDocument, IsCroppedToItsDataAndConvertedToTheJobsUnits) {
    SaveDocumentWithComponent(Path("c.ktp"));
    // Besides running the test, this mode copies the document just saved to the seed folder, so
    // the fuzz seeds include one with a component.
    if (const char* folder = std::getenv("TP_REGENERATE_FUZZ_SEEDS")) {
        const Bytes file = ReadFileBytes(Path("c.ktp"));
        std::ofstream(std::string(folder) + "/component.ktp", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::unique_ptr<cmModelNode> mm = doc_->ReadComponentModel(Path("c.ktp"), "copy");
    ASSERT_TRUE(mm);
    geBox2 box;
    mm->GetRelief()->GetBoundingBox2D(box);
    // The edges follow the grid of the model, so the size is compared with a margin of 2 mm.
    EXPECT_NEAR(box.MaxX - box.MinX, 20.0, 2.0);
    EXPECT_NEAR(box.MaxY - box.MinY, 10.0, 2.0);
    EXPECT_EQ(mm->GetName(), "copy");

    // Only the job's unit changes and the file stays the same. The inch model, multiplied by 25.4,
    // must be as large as the one read before.
    GetAppMaterialBlock().InMM = false;
    std::unique_ptr<cmModelNode> inches = doc_->ReadComponentModel(Path("c.ktp"), "inches");
    ASSERT_TRUE(inches);
    geBox2 inchBox;
    inches->GetRelief()->GetBoundingBox2D(inchBox);
    EXPECT_NEAR((inchBox.MaxX - inchBox.MinX) * 25.4, box.MaxX - box.MinX, 1e-3);
    EXPECT_TRUE(appShell.Messages().empty());
}

// The same document saves to the same bytes, the first save too: it wrote a
// component's height range as the no-data value before anything had sampled
// it, and the load that samples it made the next save differ.
TEST_F(ComponentFromDocument, SaveLoadSaveWritesTheSameBytes) {
    SaveDocumentWithComponent(Path("first.ktp"));
    ASSERT_TRUE(doc_->SaveToFile(Path("again.ktp")));
    doc_.reset();
    ResetToolpathManager();
    doc_ = std::make_unique<CorvaneCadDoc>();
    ASSERT_TRUE(doc_->LoadDocument(Path("first.ktp")));
    ASSERT_TRUE(doc_->SaveToFile(Path("second.ktp")));
    const Bytes first = ReadFileBytes(Path("first.ktp"));
    // Two saves of the same open document must agree as whole files. The save after a reload,
    // below, is compared stream by stream.
    EXPECT_EQ(Hex(first), Hex(ReadFileBytes(Path("again.ktp"))));
    std::map<std::string, Bytes> a = Streams(Path("first.ktp")), b = Streams(Path("second.ktp"));
    for (const auto& [name, bytes] : a) EXPECT_EQ(Hex(bytes), Hex(b[name])) << name;
}

TEST_F(ComponentFromDocument, ImportAddsItsFaceCentredOnTheDropPointAndSelected) {
    SaveDocumentWithComponent(Path("c.ktp"));
    const int before = doc_->GetCadLayerManager().GetObjectCount();
    // The drop point lies away from the component's place at (40..60, 20..30), so a face left
    // where it was stored would fail the check of its centre.
    const gePoint2 drop(10, 10);
    ASSERT_TRUE(doc_->ImportComponentFromDocument(Path("c.ktp"), "dropped", &drop, true));
    EXPECT_EQ(doc_->GetCadLayerManager().GetObjectCount(), before + 1);
    EXPECT_EQ(doc_->GetSelection()->GetCount(), 1);
    vcCadObject* face = doc_->GetSelection()->GetHead();
    ASSERT_TRUE(face);
    const geBox2 box = face->GetBoundingBox();
    EXPECT_NEAR((box.MinX + box.MaxX) / 2, 10.0, 1e-6);
    EXPECT_NEAR((box.MinY + box.MaxY) / 2, 10.0, 1e-6);
}

TEST_F(ComponentFromDocument, NoManagerNoCompositeAndABlankModel) {
    // A document saved without a composite: 504; with a null manager: 503.
    ASSERT_TRUE(doc_->SaveToFile(Path("plain.ktp")));
    EXPECT_FALSE(doc_->ReadComponentModel(Path("plain.ktp"), "x"));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_NE(appShell.Messages()[0].text.find("\r\nCode 504"), std::string::npos);

    std::map<std::string, Bytes> streams = Streams(Path("plain.ktp"));
    Bytes nullManager;
    {
        arArchive ar(nullManager);
        dcWriteModelObjects(ar, nullptr);
    }
    // Only the model stream is exchanged for one with a null manager; the other streams are those
    // of plain.ktp. Code 503 must therefore come from the manager itself.
    streams["ModelObjects/ObjectData"] = nullManager;
    WriteCompound(Path("null.ktp"), std::vector<std::pair<std::string, Bytes>>(streams.begin(), streams.end()));
    appShell.ClearRecords();
    EXPECT_FALSE(doc_->ReadComponentModel(Path("null.ktp"), "x"));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_NE(appShell.Messages()[0].text.find("\r\nCode 503"), std::string::npos);

    // A composite without heights: null and no message.
    SaveDocumentWithComponent(Path("blank.ktp"), true);
    appShell.ClearRecords();
    // An empty model counts as nothing to bring in and not as an error, so the caller gets null
    // and has to allow for it without a message having been shown.
    EXPECT_FALSE(doc_->ReadComponentModel(Path("blank.ktp"), "x"));
    EXPECT_TRUE(appShell.Messages().empty());
}

}  // namespace unity_dcDocumentFileTest
