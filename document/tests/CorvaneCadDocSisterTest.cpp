// The sister products' files into the document: 3D data files, model files and
// photo engravings; their readers' errors; the relief pictures and the 16-bit
// height map (read back by PIL); clipart as components.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "cmMeshModel.h"
#include "cmObjectNode.h"
#include "dcDocumentTestSupport.h"
#include "dcSisterFiles.h"
#include "dcSisterFixtures.h"
#include "imImage.h"
#include "imWrite.h"
#include "ioQ3dFile.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "tpFuzzSeeds.h"
#include "tpRefuseNew.h"
#include "tpTestSupport.h"
#include "vcCadLayer.h"
#include "vcCadToolpathOutline.h"
#include "vcSelectionList.h"
#include "veEntityGroup.h"
#include "tpTestRun.h"

namespace unity_CorvaneCadDocSisterTest {

namespace {

using namespace dcSister;

// Drives the import of compound files (3D data, models, photo engravings) and clipart into a
// document, and the writing of relief pictures and height maps. Most import tests pack a fixture
// into a file, hand its path to the document or a reader, and then look at four places: the global
// toolpath manager, the outline on the active layer, the undo count, and the messages and commands
// recorded by appShell. Refusals are checked by serialising layers and toolpaths before and after
// and comparing the bytes. Job units, thickness and Z origin live in the global material block, so
// a test sets them before it imports.
class SisterTest : public dcTest::DocumentTest {
protected:
    // The base fixture goes first, then the document, and the job last, so a test starts with an
    // 18 mm job whatever OnNewDocument did to the material block.
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        JobIn(true, 18.0);
    }
    // The document goes before the base fixture is torn down. Left to the member's destructor, it
    // would outlive everything that the base's TearDown takes away.
    void TearDown() override {
        doc.reset();
        dcTest::DocumentTest::TearDown();
    }
    // Replaces the whole global block, so a ZOrigin or unit a test set by hand is gone after the
    // next call. An existing document is not told about the change.
    static void JobIn(bool inMM, double thickness) {
        GetAppMaterialBlock() = Block(inMM, thickness, mcMBZOrigin::Z_BOTTOM);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < GetToolpathManager().GetCount(); ++i)
            names.push_back(GetToolpathManager().GetToolpath(i)->GetName());
        return names;
    }
    // Serialises the whole manager, so comparing two results catches a change in whatever a
    // toolpath stores, not just in the count or the names.
    std::vector<std::uint8_t> ToolpathBytes() const {
        return tp::testing::StoreBytes([](arArchive& ar) { GetToolpathManager().Serialize(ar); });
    }
    // Searches the active layer and keeps the first outline it meets, or returns null if there is
    // none. After several imports into one document the answer is therefore still a single
    // outline, and the pointer must not be kept once the document is replaced.
    vcCadToolpathOutline* Outline() {
        vcCadToolpathOutline* found = nullptr;
        doc->GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) {
            if (!found) found = dynamic_cast<vcCadToolpathOutline*>(o);
        });
        return found;
    }
    // Nothing of the document or the toolpaths changed, and the undo list neither.
    void ExpectUnchanged(const std::vector<std::uint8_t>& layers, const std::vector<std::uint8_t>& toolpaths,
                         int undo) {
        // The caller takes its snapshots right before the call that must fail; earlier successful
        // imports are then part of the expected state.
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), layers);
        EXPECT_EQ(ToolpathBytes(), toolpaths);
        EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo);
    }
    std::unique_ptr<CorvaneCadDoc> doc;
};

// Returns the storages and streams of a compound file, one path per line, sorted, to be compared
// with a sorted std::set. A failed Python run gives a text that matches no real listing, so the
// comparison fails instead of passing on empty output.
std::string OleList(const std::string& path) {
    const tp::testing::ProcessResult r = tp::testing::RunPython(
        "import sys, olefile\n"
        "f = olefile.OleFileIO(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.read().strip())\n"
        "for e in sorted('/'.join(p) for p in f.listdir(streams=True, storages=True)):\n"
        "    print(e)\n",
        path);
    return r.exitCode == 0 ? r.out : "olefile failed";
}

// olefile lists every storage and stream the fixture asked for.
TEST_F(SisterTest, OlefileListsEachFixtureTree) {
    TP_REQUIRE_PYTHON_MODULE("olefile");
    for (const char* name : {"q3d-three-sides", "q3m-mm", "qpc"}) {
        SCOPED_TRACE(name);
        const Tree tree = Fixture(name);
        ASSERT_FALSE(tree.empty());
        std::set<std::string> expected;
        for (const auto& [entry, bytes] : tree) {
            // Each slash ends the path of a storage, so an entry "A/B/c" also expects "A" and
            // "A/B". An entry ending in a slash is a storage by itself: "A/" gives "A" here and is
            // not added again below.
            for (std::size_t at = entry.find('/'); at != std::string::npos; at = entry.find('/', at + 1))
                expected.insert(entry.substr(0, at));
            if (entry.back() != '/') expected.insert(entry);
        }
        std::string listed;
        for (const std::string& e : expected) listed += e + "\n";
        EXPECT_EQ(OleList(PackFixture(name)), listed);
    }
}

// ---- 3D data files ---------------------------------------------------------------------------

TEST_F(SisterTest, Q3dReaderWalksTheTreeAndReportsEachFaultWithItsCode) {
    struct Case {
        const char* fixture;
        bool ok;
        std::size_t toolpaths;
        std::string messageEnd;  // "" no message
    };
    const Case cases[] = {
        {"q3d-three-sides", true, 2, ""},       // side 0 only
        {"q3d-no-application", false, 2, "[1800]"},
        {"q3d-no-machining", true, 0, ""},
        {"q3d-no-author", false, 0, "[200]"},
        {"q3d-relief-v2", false, 0, "[1200]"},  // after 506
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Messages pile up in the recorder, so without clearing, a good case would see the errors
        // of the case before it.
        appShell.ClearRecords();
        const std::string path = PackFixture(c.fixture);
        mcMaterialBlock block;
        ioQ3dDataReader reader(path, &block);
        EXPECT_EQ(!reader.ReadFailed, c.ok);
        // The toolpath count is compared for successful reads; in the refused rows the number
        // plays no part.
        if (c.ok) {
            EXPECT_EQ(reader.ToolpathList.size(), c.toolpaths);
        }
        const std::vector<std::string> texts = appShell.MessageTexts();
        if (c.messageEnd.empty()) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_FALSE(texts.empty());
        // A fault can be told in more than one message, as in the relief row, where 506 comes
        // before 1200. The last message is the one that must carry the code and the path.
        const std::string& last = texts.back();
        EXPECT_EQ(last.substr(last.size() - c.messageEnd.size()), c.messageEnd);
        EXPECT_NE(last.find("\r\n\r\n" + path + "\r\n"), std::string::npos);
    }
    // The side read is side 0's: its names, not the third side's.
    const std::string path = PackFixture("q3d-three-sides");
    // The reader also works without a material block to fill. SideKind is 3 here although the
    // toolpaths come from side 0, so the two must not be confused.
    ioQ3dDataReader reader(path, nullptr);
    ASSERT_EQ(reader.ToolpathList.size(), 2u);
    EXPECT_EQ(reader.ToolpathList[0]->GetName(), "Roughing");
    EXPECT_EQ(reader.SideKind, 3);
    // The base reader refuses every header.
    ioQ3dFile base;
    EXPECT_FALSE(base.Read(path, nullptr));
}

TEST_F(SisterTest, MillimetreQ3dIntoAnInchJobScalesToolpathsAndOutlineAndLinksThem) {
    const std::string path = PackFixture("q3d-mm");
    // 18 / 25.4 is about 0.7087 inches, physically the same thickness as the file's 18 mm. It is
    // still refused below once the Z origin agrees, because the two thicknesses are compared as
    // plain numbers.
    JobIn(false, 18.0 / 25.4);
    GetAppMaterialBlock().ZOrigin = mcMBZOrigin::Z_TOP;  // the block's kind must agree: it does not
    EXPECT_FALSE(doc->ImportQ3dFile(path));
    ASSERT_FALSE(appShell.MessageTexts().empty());
    GetAppMaterialBlock().ZOrigin = mcMBZOrigin::Z_BOTTOM;
    // An inch job whose thickness differs from 18 (the file's, in its units) is refused too.
    EXPECT_FALSE(doc->ImportQ3dFile(path));
    // With 18 in the block the numbers agree and the import goes through, while the geometry is
    // still converted from millimetres to inches.
    JobIn(false, 18.0);
    GetAppMaterialBlock().InMM = false;
    // Counted after the refusals, so that the check at the end sees the successful import alone:
    // toolpaths and outline together make one undo step.
    const int undo = doc->GetUndoManager()->GetUndoCount();
    ASSERT_TRUE(doc->ImportQ3dFile(path));
    ASSERT_EQ(GetToolpathManager().GetCount(), 2);
    // Inches per millimetre, 1 / 25.4. The far X of 80 mm becomes about 3.1496 inches and the
    // depth of -2 mm about -0.0787, so Z is scaled as well as X and Y.
    const double k = 0.03937007874;
    mcToolpath* rough = GetToolpathManager().GetToolpath(0);
    // The fixture's moves reach from (0, 0, -2) to (80, 70, 20) millimetres.
    const geBox3 scaled = rough->GetBoundingBox();
    EXPECT_NEAR(scaled.MaxX, 80 * k, 1e-6);
    EXPECT_NEAR(scaled.MaxY, 70 * k, 1e-6);
    EXPECT_NEAR(scaled.MinZ, -2 * k, 1e-6);
    EXPECT_EQ(rough->GetName().substr(rough->GetName().size() - 4), " - R");
    EXPECT_EQ(rough->GetString("EditingDialog", ""), "uiImportedToolpathForm");
    EXPECT_EQ(rough->GetString("ImportedToolpath", ""), "Q3?_Toolpath");
    EXPECT_TRUE(rough->ParameterExists("StartDepth", UTP_DOUBLE));
    EXPECT_EQ(rough->GetGroupId(), GetToolpathManager().GetToolpath(1)->GetGroupId());
    vcCadToolpathOutline* outline = Outline();
    ASSERT_NE(outline, nullptr);
    EXPECT_NE(outline->GetImage(), nullptr);
    ASSERT_EQ(outline->GetIds().size(), 2u);
    // The link runs both ways: the outline lists the ids of its toolpaths in the manager's order,
    // and each side must be found from the other. The next two checks follow it back from the
    // toolpath's source vectors to the outline's id.
    EXPECT_EQ(outline->GetIds()[0], rough->GetId());
    ASSERT_NE(rough->GetSourceVectors(), nullptr);
    EXPECT_EQ(rough->GetSourceVectors()->GetGuidAt(0), outline->GetId());
    const geBox2 box = outline->GetBoundingBox();
    // The outline is scaled by the same factor as the toolpaths: its left edge goes from 10 mm to
    // about 0.3937 inches, its upper edge from 35 mm to about 1.378.
    EXPECT_NEAR(box.MinX, 10 * k, 1e-6);
    EXPECT_NEAR(box.MaxY, 35 * k, 1e-6);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo + 1);
    EXPECT_EQ(appShell.PostedCommands().back(), 32917);  // the 3D view
}

TEST_F(SisterTest, SecondImportNumbersTheNamesAndThicknessIsComparedWithinATolerance) {
    const std::string path = PackFixture("q3d-18.0005");
    // The job is 18.0 thick, so this file is 0.0005 off and accepted, while the one further down
    // is 0.002 off and refused. The tolerance lies between the two.
    ASSERT_TRUE(doc->ImportQ3dFile(path));
    ASSERT_TRUE(doc->ImportQ3dFile(path));
    const std::string base = std::filesystem::path(path).stem().string();
    // The first import takes the plain names. The second finds them in use and numbers each name
    // on its own, starting at 0, so both of its toolpaths end in 0.
    EXPECT_EQ(Names(), (std::vector<std::string>{base + " - R", base + " - F", base + " - R - 0", base + " - F - 0"}));

    const std::vector<std::uint8_t> layers = dcTest::DocumentLayerBytes(*doc), toolpaths = ToolpathBytes();
    const int undo = doc->GetUndoManager()->GetUndoCount();
    appShell.ClearRecords();
    EXPECT_FALSE(doc->ImportQ3dFile(PackFixture("q3d-18.002")));
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    // The refusal quotes the file's thickness with four decimals; with fewer, a difference of
    // 0.002 could vanish from the message.
    EXPECT_NE(appShell.MessageTexts()[0].find("18.0020"), std::string::npos);
    ExpectUnchanged(layers, toolpaths, undo);
    // Z zero on the top against a job whose zero is on the table: 283 names both.
    appShell.ClearRecords();
    EXPECT_FALSE(doc->ImportQ3dFile(PackFixture("q3d-z-on-top")));
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    EXPECT_EQ(appShell.MessageTexts()[0], rsFormatString(283, rsGetString(281), rsGetString(282)));
    ExpectUnchanged(layers, toolpaths, undo);
}

TEST_F(SisterTest, ToolpathNamesTakeTwelveLettersTheFirstLetterAndNumbers) {
    mcToolpathManager& manager = GetToolpathManager();
    // The sixteen letters of the file name are cut to twelve, the extension is dropped, and the
    // operation shrinks to its first letter. An empty path has no name to work from and gives the
    // fixed word "Error".
    EXPECT_EQ(MakeUniqueToolpathName("/d/Abcdefghijklmnop.q3d", "Finish", manager), "Abcdefghijkl - F");
    EXPECT_EQ(MakeUniqueToolpathName("", "Finish", manager), "Error");
    auto add = [&](const std::string& name) {
        auto t = std::make_unique<mcToolpath>();
        t->SetName(name);
        manager.AppendToolpath(std::move(t));
    };
    add("a - f");  // names compare without case
    EXPECT_EQ(MakeUniqueToolpathName("/d/a.q3d", "Finish", manager), "a - F - 0");
    // Takes the numbers 0 to 97. With these in use the search gives up and returns the plain name,
    // although "a - f" is already there, so a caller cannot count on a unique name after that
    // many.
    for (int i = 0; i < 98; ++i) add("a - F - " + std::to_string(i));
    EXPECT_EQ(MakeUniqueToolpathName("/d/a.q3d", "Finish", manager), "a - F");
}

// ---- model files -------------------------------------------------------------------------------

TEST_F(SisterTest, Q3mImportsOutlineWithPictureAndToolpathsAtTheDropPoint) {
    const gePoint2 drop(200, 100);
    ASSERT_TRUE(doc->ReadQ3x_file(PackFixture("q3m-mm"), &drop));
    vcCadToolpathOutline* outline = Outline();
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->GetImage(), nullptr);
    // Cropped to the raised cells: 2 x 1, the background green and transparent.
    EXPECT_EQ(outline->GetImage()->GetWidth(), 2);
    EXPECT_EQ(outline->GetImage()->GetHeight(), 1);
    const geBox2 box = outline->GetBoundingBox();
    // The cropped relief's centre (30, 20) is the outline's: both go under the point.
    EXPECT_NEAR((box.MinX + box.MaxX) / 2, 200, 1e-6);
    EXPECT_NEAR((box.MinY + box.MaxY) / 2, 100, 1e-6);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);  // the null entry skipped
    mcToolpath* t = GetToolpathManager().GetToolpath(0);
    EXPECT_EQ(t->GetString("ImportedToolpath", ""), "Q3M_Toolpath");
    // The toolpaths stay where the file put them.
    EXPECT_NEAR(t->GetBoundingBox().MaxX, 80, 1e-6);
    const std::vector<int> posted = appShell.PostedCommands();
    // Checks the last two posted commands and their order; commands posted earlier in the import
    // do not matter.
    EXPECT_EQ(std::vector<int>(posted.end() - 2, posted.end()), (std::vector<int>{32918, 33047}));
}

TEST_F(SisterTest, Q3mVariantsAndFaults) {
    {
        SCOPED_TRACE("no VersionData: the outline without a picture, unscaled");
        JobIn(false, 18);
        GetAppMaterialBlock() = Block(true, 18, mcMBZOrigin::Z_BOTTOM);
        ASSERT_TRUE(doc->ReadQ3x_file(PackFixture("q3m-no-version"), nullptr));
        ASSERT_NE(Outline(), nullptr);
        EXPECT_EQ(Outline()->GetImage(), nullptr);
        EXPECT_NEAR(Outline()->GetBoundingBox().MaxX, 50, 1e-9);
    }
    doc = std::make_unique<CorvaneCadDoc>();
    doc->OnNewDocument();
    JobIn(true, 18);
    // The toolpaths belong to the global manager rather than to the document, so a new document
    // alone does not guarantee an empty list.
    ResetToolpathManager();
    {
        SCOPED_TRACE("no ToolpathData: 289 and the outline");
        appShell.ClearRecords();
        // Missing toolpaths are not a failure: the call still answers true, and the user is told
        // by a message.
        ASSERT_TRUE(doc->ReadQ3x_file(PackFixture("q3m-no-toolpaths"), nullptr));
        EXPECT_NE(Outline(), nullptr);
        ASSERT_EQ(appShell.Messages().size(), 1u);
        EXPECT_EQ(appShell.MessageTexts()[0], rsGetString(289));
    }
    {
        SCOPED_TRACE("the older layout: told once, no picture, the toolpaths still");
        appShell.ClearRecords();
        // The count is taken relative to what is there already, so this step does not depend on
        // what the steps before it imported.
        const int before = GetToolpathManager().GetCount();
        ASSERT_TRUE(doc->ReadQ3x_file(PackFixture("q3m-old-layout"), nullptr));
        EXPECT_EQ(appShell.Messages().size(), 1u);
        EXPECT_EQ(GetToolpathManager().GetCount(), before + 1);
    }
    for (const char* bad : {"q3m-view-too-long", "q3m-position-v2"}) {
        SCOPED_TRACE(bad);
        // Taken afresh for each file, since the good imports above have already left outlines,
        // toolpaths and undo steps behind.
        const std::vector<std::uint8_t> layers = dcTest::DocumentLayerBytes(*doc), toolpaths = ToolpathBytes();
        const int undo = doc->GetUndoManager()->GetUndoCount();
        EXPECT_FALSE(doc->ReadQ3x_file(PackFixture(bad), nullptr));
        ExpectUnchanged(layers, toolpaths, undo);
    }
}

// ---- photo engravings ------------------------------------------------------------------------------

TEST_F(SisterTest, QpcMasksThePictureAndPlacesTheOutlineAtTheBlock) {
    ASSERT_TRUE(doc->ImportQpcFile(PackFixture("qpc")));
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    mcToolpath* t = GetToolpathManager().GetToolpath(0);
    EXPECT_EQ(t->GetString("ImportedToolpath", ""), "QPC_Toolpath");
    vcCadToolpathOutline* outline = Outline();
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->GetImage(), nullptr);
    const imImage& image = *outline->GetImage();
    EXPECT_EQ(image.GetIndex(0, 0), 0);  // no mask data: transparent green
    // Red: 0.3 * 245 + 5 = 78.5, grey 78.
    EXPECT_EQ(image.GetColour(1, 0), (imColour{78, 78, 78, 0}));
    ASSERT_NE(outline->GetFrame(), nullptr);
    // Comparing the whole list also proves that the outline refers to no other toolpath.
    EXPECT_EQ(outline->GetIds(), std::vector<utUuid>{t->GetId()});
}

TEST_F(SisterTest, QpcWithAMaskOfAnotherSizeOrWithoutToolsStream) {
    // A mask that does not fit costs the masking, not the import: the answer is true, one message
    // is recorded, and toolpath, outline and picture still arrive.
    ASSERT_TRUE(doc->ImportQpcFile(PackFixture("qpc-wide-mask")));
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"Image and mask relief are different sizes!"});
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    // The picture comes unmasked: red stays red.
    ASSERT_NE(Outline(), nullptr);
    ASSERT_NE(Outline()->GetImage(), nullptr);
    // The colour's fields run blue, green, red, so the 255 in third place is red. A masked picture
    // would have been turned to grey, as in the test before.
    EXPECT_EQ(Outline()->GetImage()->GetColour(0, 0), (imColour{0, 0, 255, 0}));
    const std::vector<std::uint8_t> layers = dcTest::DocumentLayerBytes(*doc), toolpaths = ToolpathBytes();
    const int undo = doc->GetUndoManager()->GetUndoCount();
    EXPECT_FALSE(doc->ImportQpcFile(PackFixture("qpc-no-tools")));
    ExpectUnchanged(layers, toolpaths, undo);
    // An image whose bytes are no picture is refused whatever kind it claims.
    EXPECT_FALSE(doc->ImportQpcFile(PackFixture("qpc-not-a-picture")));
    ExpectUnchanged(layers, toolpaths, undo);
}

// ---- bad input ---------------------------------------------------------------------------------

// Counts and sizes from the file are checked before anything is allocated: each
// of these is refused, quickly, and changes nothing.
TEST_F(SisterTest, HostileCountsAndSizesAreRefusedBeforeAllocating) {
    // One snapshot serves the whole loop because each file must be refused. For the same reason
    // the expected undo count stays at 0, that of a new document.
    const std::vector<std::uint8_t> layers = dcTest::DocumentLayerBytes(*doc), toolpaths = ToolpathBytes();
    for (const char* name : {"q3m-view-count-huge", "q3m-toolpath-count-huge", "q3m-grid-2^29", "q3m-width-nan",
                             "q3m-header-v2", "qpc-image-count-huge"}) {
        SCOPED_TRACE(name);
        const std::string path = PackFixture(name);
        // The second character picks the importer: "q3m-..." goes to the model reader, "qpc-..."
        // to the photo engraving reader. A new fixture name must keep to this pattern.
        EXPECT_FALSE(name[1] == '3' ? doc->ReadQ3x_file(path, nullptr) : doc->ImportQpcFile(path));
        ExpectUnchanged(layers, toolpaths, 0);
    }
}

// A relief grid is only as large as the heights the file holds for it: a header
// asking for more (the fuzzer's 4.6 KB file asked for 805 MB) is refused before
// the grid is allocated, in either layout; without heights no grid is made. Each
// read runs under an allocation ceiling that records the largest request.
TEST_F(SisterTest, ReliefGridIsBoundedByTheHeightsTheFileHolds) {
    struct Case {
        const char* file;  // a fixture, or a kept compound file (".q3m")
        bool ok;
        std::string reason;
        bool relief;
    };
    const Case cases[] = {
        {"fuzz-q3m-grid-4x50331648.q3m", false, kReliefGridNotItsHeights, false},
        {"q3m-grid-beyond-heights", false, kReliefGridNotItsHeights, false},
        {"q3m-old-layout-grid-beyond-heights", false, kReliefGridNotItsHeights, false},
        {"q3m-view-too-long", false, kReliefGridNotItsHeights, false},  // more heights than cells
        {"q3m-view-count-huge", false, "ViewData larger than its stream", false},
        {"q3m-no-heights-grid-2^27", true, "", false},
        {"q3m-mm", true, "", true},
    };
    // One mebibyte, 1,048,576 bytes. The grid of 4 x 50,331,648 four-byte heights would need
    // 805,306,368 bytes, 768 times as much, so an early allocation cannot slip under the ceiling.
    constexpr std::size_t kCeiling = std::size_t{1} << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        // Names ending in ".q3m" are finished compound files, opened where they lie in the fixture
        // folder; the others are trees that must be packed first.
        const bool kept = name.ends_with(".q3m");
        const std::string path = kept ? FixtureFolder() + "/" + name : PackFixture(name);
        std::string error;
        std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(path, error);
        ASSERT_NE(file, nullptr) << error;
        // The file is packed and opened before the ceiling is set, so the measurement covers the
        // reading of the content and nothing else. The file object stays alive while its root
        // storage is in use.
        std::unique_ptr<stStorage> root = file->Root();
        dcSisterContent content;
        std::string reason;
        bool ok = false;
        [[maybe_unused]] std::size_t largest = 0;   // unchecked where the sanitizers allocate
        {
            tp::testing::NewCeiling ceiling(kCeiling);
            ok = dcReadQ3mContent(*root, content, &reason);
            // Copied out before the ceiling ends with its block. The expectations come after the
            // block, so what the test framework allocates for them is not measured.
            largest = ceiling.Largest();
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(reason, c.reason);
#ifndef TP_SANITIZED_BUILD
        EXPECT_LE(largest, kCeiling);
#endif
        // There is no relief after a refusal, nor after a successful read of a file without
        // heights. A null relief is therefore not a sign of failure by itself.
        EXPECT_EQ(content.relief != nullptr, c.relief);
        if (!c.ok) continue;
        // The rest of the file still comes.
        EXPECT_NE(content.boundary, nullptr);
        EXPECT_EQ(content.toolpaths.size(), 1u);
        if (c.relief) {
            ASSERT_EQ(content.relief->GetColumns(), 4);
            ASSERT_EQ(content.relief->GetRows(), 3);
            EXPECT_EQ(content.relief->GetHeight(1, 1), 2.0f);
            EXPECT_EQ(content.relief->GetOriginX(), 10.0f);
        }
    }
    // Through the import, the grid without heights gives the outline without a picture.
    ASSERT_TRUE(doc->ReadQ3x_file(PackFixture("q3m-no-heights-grid-2^27"), nullptr));
    ASSERT_NE(Outline(), nullptr);
    EXPECT_EQ(Outline()->GetImage(), nullptr);
}

// The fuzz target's seeds: the fixtures as packed files; each still imports.
TEST_F(SisterTest, dcSisterFileFuzzSeeds) {
    tp::testing::FuzzSeeds seeds("dcSisterFileFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    // Opened in binary, so that no byte is translated and the seed equals the packed file.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    const std::string q3d = PackFixture("q3d-mm"), q3m = PackFixture("q3m-mm"), qpc = PackFixture("qpc");
    seeds.Write("q3d", read(q3d));
    seeds.Write("q3m", read(q3m));
    seeds.Write("qpc", read(qpc));
    // The three files go one after another into the same 18 mm document, so each must also import
    // beside the results of the one before.
    EXPECT_TRUE(doc->ImportQ3dFile(q3d));
    EXPECT_TRUE(doc->ReadQ3x_file(q3m, nullptr));
    EXPECT_TRUE(doc->ImportQpcFile(qpc));
}

// ---- relief pictures ----------------------------------------------------------------------------

TEST_F(SisterTest, ReliefPictureGreysAndAFlatReliefIsTheLowestGrey) {
    // One row of three cells. The third gets no height and so comes out as the transparent green.
    cmMeshModel relief(3, 1, 3, 1);
    relief.SetHeight(0, 0, 1.0f);
    relief.SetHeight(1, 0, 3.45f);
    std::unique_ptr<imImage> image = CorvaneCadDoc::CreateReliefImage(&relief);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetColour(0, 0), (imColour{0, 0, 0, 0}));
    // The heights span 3.45 - 1.0 = 2.45, spread over the greys 0 to 245. The highest point is
    // thus 245, not 255.
    EXPECT_EQ(image->GetColour(1, 0).red, 245);
    EXPECT_EQ(image->GetIndex(2, 0), image->GetTransparentIndex());
    EXPECT_EQ(image->GetColour(2, 0), (imColour{0, 255, 0, 0}));
    relief.SetHeight(1, 0, 1.0f);  // flat: the step was 0
    image = CorvaneCadDoc::CreateReliefImage(&relief);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetColour(1, 0), (imColour{0, 0, 0, 0}));
}

// The height map as PIL reads it: 16-bit grey, the range spread over 0-65535,
// the density from the grid, no data black.
TEST_F(SisterTest, HeightMapIsSixteenBitGreyWithTheGridsDensity) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    // The grid's density is its cells divided by its size, in the job's unit: 100 cells over 4 and
    // 50 over 2 both give 25. The job must be in inches for this to be 25 per inch.
    JobIn(false, 1);
    cmMeshModel model(100, 50, 4, 2);
    // Sets the lowest height. The range is then -2 to 3, and 0.5 lies halfway: 2.5 / 5 * 65535 =
    // 32767.5, cut to 32767.
    model.FillAndInvalidate(-2.0f);
    model.SetHeight(1, 49, 0.5f);  // the top row is the image's first
    model.SetHeight(2, 49, 3.0f);
    model.SetHeight(3, 49, cmNoDataHeight);
    const std::string path = tp::testing::WriteTempFile("", ".tif");
    ASSERT_TRUE(ExportHeightImage(&model, path));
    const tp::testing::ProcessResult r = tp::testing::RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.stdin.read().strip())\n"
        "print(im.mode, im.size, tuple(round(d) for d in im.info['dpi']), [im.getpixel((x, 0)) for x in range(4)],"
        " im.getpixel((0, 49)))\n",
        path);
    EXPECT_EQ(r.out, "I;16 (100, 50) (25, 25) [0, 32767, 65535, 0] 0\n");
    // GraphicsMagick's own reading of it: 16 bits of grey at 25 pixels an inch.
    const tp::testing::ProcessResult gm = tp::testing::RunPython(
        "import subprocess, sys\n"
        "out = subprocess.run(['gm', 'identify', '-verbose', sys.stdin.read().strip()], capture_output=True, text=True)\n"
        "print('\\n'.join(l.strip() for l in out.stdout.splitlines()\n"
        "                 if l.strip().split(':')[0] in ('Geometry', 'Type', 'Depth', 'Resolution')))\n",
        path);
    EXPECT_EQ(gm.out,
              "Geometry: 100x50\nType: grayscale\nDepth: 16 bits-per-pixel component\nResolution: 25x25 pixels/inch\n");
    // A flat model has a range of 0, which cannot be divided by; the map comes out entirely black
    // and the export still succeeds.
    cmMeshModel flat(2, 2, 1, 1);
    flat.FillAndInvalidate(4.0f);
    ASSERT_TRUE(ExportHeightImage(&flat, path));
    const tp::testing::ProcessResult f = tp::testing::RunPython(
        "import sys\nfrom PIL import Image\nprint(Image.open(sys.stdin.read().strip()).getextrema())\n", path);
    EXPECT_EQ(f.out, "(0, 0)\n");
    // No cell has a height here, so there is no range to spread and the export answers false. An
    // empty path is refused as well, even for a model that has heights.
    cmMeshModel empty(2, 2, 1, 1);
    EXPECT_FALSE(ExportHeightImage(&empty, path));
    EXPECT_FALSE(ExportHeightImage(&flat, ""));
}

TEST_F(SisterTest, EightBitPicturesCarryTheirResolution) {
    TP_REQUIRE_PYTHON_MODULE("PIL");
    cmMeshModel relief(3, 2, 3, 2);
    relief.FillAndInvalidate(1.0f);
    std::unique_ptr<imImage> image = CorvaneCadDoc::CreateReliefImage(&relief);
    std::vector<std::uint8_t> bmp = imEncodeBmp8(*image);
    // The two densities differ so that swapped axes would show. The bitmap gets them written into
    // its finished bytes, the JPEG while it is encoded. BMP stores whole pixels per metre, so 25
    // per inch comes back as slightly less, which is why the script rounds.
    imSetBmpResolution(bmp, 25, 50);
    const std::vector<std::uint8_t> jpg = imEncodeJpeg8(*image, 25, 50, nullptr);
    for (const auto& [bytes, extension] : {std::pair{bmp, ".bmp"}, std::pair{jpg, ".jpg"}}) {
        SCOPED_TRACE(extension);
        const std::string path = tp::testing::WriteTempFile(std::string(bytes.begin(), bytes.end()), extension);
        const tp::testing::ProcessResult r = tp::testing::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.stdin.read().strip())\n"
            "print(im.size, tuple(round(d) for d in im.info['dpi']))\n",
            path);
        EXPECT_EQ(r.out, "(3, 2) (25, 50)\n");
    }
}

// ---- clipart ---------------------------------------------------------------------------------------

TEST_F(SisterTest, MillimetreClipartIntoAnInchJobIsScaledCentredSelectedAndUndoneInOneStep) {
    JobIn(false, 1);
    // Made again after the change of job, because the document from SetUp was created under a
    // millimetre job.
    doc = std::make_unique<CorvaneCadDoc>();
    doc->OnNewDocument();
    const gePoint2 drop(3, 2);
    const std::string path = std::string(TP_TEST_DATA_DIR) + "/../../../components/tests/data/clipart/instance-mm.bin";
    const int undo = doc->GetUndoManager()->GetUndoCount();
    ASSERT_TRUE(doc->ImportClipartFile(path, "Clip", &drop, true));
    ASSERT_EQ(doc->GetSelection()->GetCount(), 1);
    vcCadObject* face = doc->GetSelection()->GetHead();
    const geBox2 box = face->GetBoundingBox();
    EXPECT_NEAR((box.MinX + box.MaxX) / 2, 3, 1e-6);
    EXPECT_NEAR((box.MinY + box.MaxY) / 2, 2, 1e-6);
    EXPECT_LT(box.MaxX - box.MinX, 1.0);  // millimetres became inches
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo + 1);
    // Counted after the import, so undoing must bring it down by one: the component goes together
    // with the object on the layer, in a single step.
    const std::size_t components = doc->GetModelManager()->GetRoot().GetChildCount();
    // Copied before the undo, which takes the object out of the document; the face pointer must
    // not be used after that.
    const utUuid faceId = face->GetId();
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(doc->GetModelManager()->GetRoot().GetChildCount(), components - 1);
    EXPECT_EQ(doc->GetCadLayerManager().FindObject(faceId), nullptr);
}

}  // namespace

}  // namespace unity_CorvaneCadDocSisterTest
