// The document's "Simulation" record: golden bytes written by Python's struct
// module, the reading rules and refusals, the record in a saved document, and
// the seed documents of the document reader's fuzz target.
#include "q3dSimulationStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CorvaneCadDoc.h"
#include "arArchive.h"
#include "dcDocumentFile.h"
#include "mcMaterialBlock.h"
#include "mcToolpathManager.h"
#include "q3dDrawable.h"
#include "q3dGraphicsView.h"
#include "q3dMaterialList.h"
#include "q3dSimulation.h"
#include "stCompoundFile.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vcDesignDocument.h"
#include "tpTestRun.h"

namespace unity_q3dSimulationStreamTest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The record's fields packed by Python: nine words, the name as the archive's
// wide string (0xFF, word 0xFFFE, length byte, UTF-16LE), then, when given, the
// three version-2 words.
Bytes PythonRecord(const std::string& words, const std::string& name, const std::string& tail) {
    // The arguments are pasted into Python source: words and tail as argument lists, name inside
    // single quotes, so a name must hold no quote or backslash. Its length has to fit one byte.
    // The '<' format packs little-endian without padding, which makes the nine words exactly 36
    // bytes.
    const std::string program = "import struct, sys\n"
                                "name = '" + name + "'\n"
                                "b = struct.pack('<9I', " + words + ")\n"
                                "b += b'\\xff\\xfe\\xff' + bytes([len(name)]) + name.encode('utf-16-le')\n" +
                                (tail.empty() ? "" : "b += struct.pack('<3I', " + tail + ")\n") +
                                "sys.stdout.write(b.hex())\n";
    const tp::testing::ProcessResult r = tp::testing::RunPython(program);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded here and the output is still parsed.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    Bytes bytes;
    // Two hex digits make one byte, so "ff" becomes 255; the i + 1 bound leaves out a single
    // trailing character.
    for (std::size_t i = 0; i + 1 < r.out.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(r.out.substr(i, 2), nullptr, 16)));
    return bytes;
}

// SerializeSimulationSettings serves both directions, and the archive's constructor picks one: a
// growing byte vector makes it write, a read-only span, as in Load, makes it read.
Bytes Store() {
    Bytes out;
    arArchive ar(out);
    SerializeSimulationSettings(ar);
    return out;
}
void Load(const Bytes& bytes) {
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    SerializeSimulationSettings(ar);
}

std::string SettingsText() {
    // One string holds material index, material colour, inlay colour, fill mode and toolpath
    // colour in that order, so a single comparison shows whether any of the five moved.
    const q3dSimulationSettings s = GetSimulationPanelSettings();
    return std::to_string(s.materialIndex) + " " + std::to_string(s.materialColour) + " " +
           std::to_string(s.inlayColour) + " " + std::to_string(s.fillMode) + " " + std::to_string(s.toolpathColour);
}

// A texture folder with a heading: entry 1 "Woods", entry 2 "   Oak", entry 3 "   Pine".
class SimulationStream : public ::testing::Test {
protected:
    // Settings and texture list are process-wide, so they are reset before the folder is read. The
    // process id in the folder name keeps parallel runs apart. The files hold only "x": building
    // the list needs their names, not a picture that can be decoded.
    void SetUp() override {
        ResetSimulationSettings();
        ResetMaterialTextureList();
        InstallSimulationRecord();
        folder_ = fs::temp_directory_path() / ("q3dSimulationStream" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "BitmapTextures" / "1_Woods");
        for (const char* f : {"Oak.jpg", "Pine.jpg"}) std::ofstream(folder_ / "BitmapTextures" / "1_Woods" / f) << "x";
        ASSERT_TRUE(LoadMaterialTextureListFrom((folder_ / "BitmapTextures").string()));
        // The three leading spaces are part of the entry's name, and the golden record stores them
        // too.
        ASSERT_EQ(GetMaterialName(2), "   Oak");
        q3dSetLightFollowsViewOff([this] { ++lightOffs_; });
    }
    // The callback holds this fixture's address, so it is removed before the fixture goes away.
    void TearDown() override {
        q3dSetLightFollowsViewOff(nullptr);
        ResetMaterialTextureList();
        ResetSimulationSettings();
        fs::remove_all(folder_);
    }
    fs::path folder_;
    int lightOffs_ = 0;
};

TEST_F(SimulationStream, VersionTwoGoldenBytesReadAndWriteBack) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    // Inlay colour 0x112233, animate, per-move refresh, 0, 100, inlay mode 1, light
    // switch 0, draw tool 1, "   Oak", fill mode 1, material 0x445566, toolpath 0x020100.
    const Bytes golden = PythonRecord("2, 0x112233, 1, 1, 0, 100, 1, 0, 1", "   Oak", "1, 0x445566, 0x020100");
    // Nine words, the four-byte string prefix, six UTF-16 characters for "   Oak" and the three
    // extra words add up to 64 bytes.
    ASSERT_EQ(golden.size(), 36u + 4u + 12u + 12u);
    Load(golden);
    EXPECT_EQ(SettingsText(), "2 " + std::to_string(0x445566) + " " + std::to_string(0x112233) + " 1 " +
                                  std::to_string(0x020100));
    // The record's light switch word is 0, which must call the hook once.
    EXPECT_EQ(lightOffs_, 1);
    // Writing back also covers the fields SettingsText leaves out, such as the animate and draw
    // tool words.
    EXPECT_EQ(Store(), golden);
}

TEST_F(SimulationStream, VersionOneSetsOnlyInlayFillModeAndMaterial) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    // Both colours get values the record does not carry, so the comparison below shows that a
    // version 1 record leaves them alone.
    SetMaterialColour(0x0000AA);
    SetToolpathColour(0x00BB00);
    // "Pine" without the indent must still find entry 3, "   Pine", and the inlay mode word 1
    // becomes fill mode 1, as there is no separate fill mode word.
    Load(PythonRecord("1, 0x010203, 0, 0, 0, 100, 1, 1, 0", "Pine", ""));
    EXPECT_EQ(SettingsText(), "3 " + std::to_string(0x0000AA) + " " + std::to_string(0x010203) + " 1 " +
                                  std::to_string(0x00BB00));
    // An empty name is the plain colour, a name no longer listed entry 2.
    Load(PythonRecord("1, 0x010203, 0, 0, 0, 100, 0, 1, 0", "", ""));
    EXPECT_EQ(GetMaterialIndex(), 0);
    EXPECT_EQ(GetSimulationFillMode(), 0);
    Load(PythonRecord("1, 0x010203, 0, 0, 0, 100, 0, 1, 0", "Walnut", ""));
    EXPECT_EQ(GetMaterialIndex(), 2);
}

TEST_F(SimulationStream, BadRecordsAreRefusedWithoutTouchingTheSettings) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    // A fill mode outside 0..2 reads as 0; the rest of the record is taken.
    Load(PythonRecord("2, 0x010203, 1, 1, 0, 100, 1, 0, 1", "", "7, 0x0A0B0C, 0x0D0E0F"));
    EXPECT_EQ(GetSimulationFillMode(), 0);
    EXPECT_EQ(GetMaterialColour(), 0x0A0B0Cu);

    // Fill mode 2 differs from the 1 in the refused records, and their colours differ from the
    // current ones, so a field applied too early would change the text.
    SetSimulationFillMode(2);
    const std::string before = SettingsText();
    const Bytes v2 = PythonRecord("2, 0x111111, 1, 1, 0, 100, 1, 0, 1", "   Oak", "1, 0x222222, 0x333333");
    Bytes v3 = PythonRecord("3, 0x111111, 1, 1, 0, 100, 1, 0, 1", "   Oak", "1, 0x222222, 0x333333");
    // The first 36 bytes are the nine words; a name header is then added by hand that promises
    // more characters than follow.
    Bytes longName(v2.begin(), v2.begin() + 36);
    for (int b : {0xFF, 0xFE, 0xFF, 200, 0x4F, 0}) longName.push_back(static_cast<std::uint8_t>(b));   // 200 units, 1 present
    // A null text means that any arException will do; only the wrong version has a fixed message
    // to compare.
    const struct {
        const char* what;
        Bytes bytes;
        const char* text;
    } cases[] = {{"version 3", v3, kSimulationWrongVersion},
                 {"name longer than the bytes left", longName, nullptr},
                 {"cut inside the colours", Bytes(v2.begin(), v2.end() - 3), nullptr},
                 {"version alone", Bytes(v2.begin(), v2.begin() + 4), nullptr}};
    // The cut record still has two of its three last words whole, so the reader may apply nothing
    // until the entire record has been read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Load(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const arException& e) {
            if (c.text) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
        EXPECT_EQ(SettingsText(), before);
        // The count stays at the one call made by the good record above, although the refused ones
        // carry a light switch of 0 as well.
        EXPECT_EQ(lightOffs_, 1);
    }
}

// ---- the record in the document -----------------------------------------------------------

Bytes SimulationStreamOf(const std::string& path) {
    // Failures are recorded without stopping, and the bytes come back empty if the file does not
    // open.
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(path, error);
    Bytes bytes;
    if (!file) {
        ADD_FAILURE() << error;
        return bytes;
    }
    std::unique_ptr<stStorage> toolpaths = file->Root()->OpenStorage("Toolpaths", error);
    // The && keeps ReadStream from being called on a storage that could not be opened.
    EXPECT_TRUE(toolpaths && toolpaths->ReadStream("Simulation", bytes, error)) << error;
    return bytes;
}

// Writes the bytes it was given in place of a record.
class FixedRecord : public dcSimulationRecord {
public:
    // Serialize writes whatever the archive's direction, so this record is for saving only; the
    // panel's record has to be installed again before a document is opened.
    explicit FixedRecord(Bytes bytes) : bytes_(std::move(bytes)) {}
    void Serialize(arArchive& ar) override { ar.Write(bytes_.data(), bytes_.size()); }

private:
    Bytes bytes_;
};

class SimulationRecordDocument : public SimulationStream {
protected:
    void SetUp() override {
        SimulationStream::SetUp();
        ResetToolpathManager();
        ResetSceneList();
        ResetAppMaterialBlock();
        GetStandInSimulationRecord().Reset();
        doc_ = std::make_unique<CorvaneCadDoc>();
        doc_->OnNewDocument();
    }
    // The document is destroyed before the global state it works on is reset. The panel's record
    // is installed again because a test may have put in another, and the base goes last since it
    // deletes the folder with the saved files.
    void TearDown() override {
        doc_.reset();
        vcDesignDocument::ResetCurrent();
        InstallSimulationRecord();
        ResetToolpathManager();
        ResetSceneList();
        ResetAppMaterialBlock();
        SimulationStream::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // The old document goes before the new one is made. The panel settings are not reset here, so
    // a test that wants to see them loaded must change them first.
    bool Reopen(const std::string& path) {
        doc_.reset();
        ResetToolpathManager();
        doc_ = std::make_unique<CorvaneCadDoc>();
        return doc_->LoadDocument(path);
    }

    // Members are destroyed in reverse order: the document, then the scoped installation, then the
    // shell it refers to.
    utRecordingShell shell_;
    utScopedAppShell installed_{shell_};
    std::unique_ptr<CorvaneCadDoc> doc_;
};

TEST_F(SimulationRecordDocument, ADocumentOfTheStandInReopensAndSavesTheSameRecord) {
    SetSimulationRecord(nullptr);   // the document's own stand-in writes its defaults
    ASSERT_TRUE(doc_->SaveToFile(Path("standin.ktp")));
    InstallSimulationRecord();
    ASSERT_TRUE(Reopen(Path("standin.ktp")));
    ASSERT_TRUE(doc_->SaveToFile(Path("panel.ktp")));
    const Bytes standIn = SimulationStreamOf(Path("standin.ktp"));
    // Nine words, the prefix of an empty name and three words: 36 + 4 + 0 + 12.
    EXPECT_EQ(standIn.size(), 52u);
    EXPECT_EQ(SimulationStreamOf(Path("panel.ktp")), standIn);
}

TEST_F(SimulationRecordDocument, SettingsTravelWithTheDocument) {
    SetMaterialIndex(3);
    SetSimulationFillMode(2);
    SetSimulationInlayColour(0x0A0B0C);
    SetToolpathColour(kNoOwnColour);
    ASSERT_TRUE(doc_->SaveToFile(Path("a.ktp")));
    const std::string saved = SettingsText();
    // Without this reset the settings would match after the load even if the file gave nothing
    // back.
    ResetSimulationSettings();
    ASSERT_TRUE(Reopen(Path("a.ktp"))) << (shell_.Messages().empty() ? "" : shell_.Messages()[0].text);
    EXPECT_EQ(SettingsText(), saved);
    ASSERT_TRUE(doc_->SaveToFile(Path("b.ktp")));
    EXPECT_EQ(SimulationStreamOf(Path("b.ktp")), SimulationStreamOf(Path("a.ktp")));
}

TEST_F(SimulationRecordDocument, AVersionThreeRecordFailsTheOpenWithItsText) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    FixedRecord v3(PythonRecord("3, 0, 1, 1, 0, 100, 0, 0, 1", "", "0, 0, 0"));
    SetSimulationRecord(&v3);
    // Saving passes the record's bytes through unchecked; the version is refused only when the
    // document is opened.
    ASSERT_TRUE(doc_->SaveToFile(Path("v3.ktp")));
    InstallSimulationRecord();
    // Older messages are dropped so that the first one below comes from the failed open.
    shell_.ClearRecords();
    EXPECT_FALSE(Reopen(Path("v3.ktp")));
    ASSERT_FALSE(shell_.Messages().empty());
    // A search rather than an exact match, so other text may surround the record's own message.
    EXPECT_NE(shell_.Messages()[0].text.find(kSimulationWrongVersion), std::string::npos) << shell_.Messages()[0].text;
}

// The document reader's fuzz target gets documents carrying these records; each
// must keep opening with the panel's record installed. TP_REGENERATE_FUZZ_SEEDS
// names a folder to write fresh ones into.
TEST_F(SimulationRecordDocument, FuzzSeedDocumentsOpen) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    // The path starts from this source file, so the working directory does not matter.
    const fs::path seeds =
        fs::path(__FILE__).parent_path() / "../../../document/fuzz/corpus/dcDocumentFileFuzz";
    const struct {
        const char* file;
        Bytes record;
        int materialIndex, fillMode;
    } cases[] = {
        {"simulation-v2-oak.ktp", PythonRecord("2, 0x112233, 1, 1, 0, 100, 1, 0, 1", "   Oak", "1, 0x445566, 0x020100"),
         2, 1},
        {"simulation-v1.ktp", PythonRecord("1, 0x112233, 1, 1, 0, 100, 1, 0, 1", "   Pine", ""), 3, 1},
        {"simulation-fill-mode-7.ktp", PythonRecord("2, 0x112233, 1, 1, 0, 100, 0, 0, 1", "", "7, 0, 0"), 0, 0},
    };
    // When writing, the test ends here: the checks below read the fixed seed folder, not the one
    // named by the variable.
    if (const char* folder = std::getenv("TP_REGENERATE_FUZZ_SEEDS")) {
        for (const auto& c : cases) {
            FixedRecord record(c.record);
            SetSimulationRecord(&record);
            ASSERT_TRUE(doc_->SaveToFile(std::string(folder) + "/" + c.file));
        }
        TP_SKIP_BY_DESIGN() << "TP_REGENERATE_FUZZ_SEEDS: the files were written again";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The expected material index changes with each case, 2, 3, then 0, so a value left over
        // from the seed before cannot pass.
        ASSERT_TRUE(Reopen((seeds / c.file).string()));
        // The stored bytes must equal the table too, so a changed record needs its seed file
        // written again.
        EXPECT_EQ(SimulationStreamOf((seeds / c.file).string()), c.record);
        EXPECT_EQ(GetMaterialIndex(), c.materialIndex);
        EXPECT_EQ(GetSimulationFillMode(), c.fillMode);
    }
}

}  // namespace unity_q3dSimulationStreamTest
