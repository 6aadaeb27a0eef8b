// Default tool files: the bytes a form writes, what it refuses to read, and a
// failed save that leaves the old file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "arArchive.h"
#include "tpFileSizeLimit.h"
#include "tpFuzzSeeds.h"
#include "uiDefaultToolFile.h"
#include "uiDrillFormTestSupport.h"
#include "vcGeometryFilter.h"
#include "tpTestRun.h"

namespace unity_uiDefaultToolFileTest {

namespace {

using uiDrillFormTestSupport::Cutter;

// Round-trips default tool files on disk: the code under test writes or reads a file, while
// FileBytes and WriteBytes reach the same path without it, so a mistake shared by its writer and
// reader still shows. Files land in the temporary data folder that the base fixture's SetUp points
// XDG_DATA_HOME at. The seed test at the end stands outside the fixture and uses the in-memory
// writer.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are on disk before a reader opens the path.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

class DefaultToolFileTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    std::string Path() const { return DefaultToolFilePath("Drilling.default"); }
    std::unique_ptr<mcTool> tool = Cutter(6, 3);
};

TEST_F(DefaultToolFileTest, TheFileHoldsVersionCountAndTheToolByClass) {
    // The array only borrows the tool; the fixture keeps ownership.
    const mcTool* tools[] = {tool.get()};
    ASSERT_TRUE(WriteDefaultToolFile("Drilling.default", 1, tools));
    const std::vector<std::uint8_t> bytes = FileBytes(Path());
    const std::uint8_t header[] = {1, 0, 0, 0,   // version 1
                                   1, 0, 0, 0,   // one tool
                                   0xFF, 0xFF};  // a class seen for the first time
    // Ten header bytes, four more up to the name and 13 letters make 27, so the indexing below
    // stays in range.
    ASSERT_GT(bytes.size(), sizeof header + 4 + 13);
    EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof header), 0);
    EXPECT_EQ(bytes[12], 13);  // the name's length, then the name
    EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 27), "mcEndMillTool");

    std::vector<std::unique_ptr<mcTool>> read;
    ASSERT_TRUE(ReadDefaultToolFile("Drilling.default", 1, 1, read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0]->IsEqual(tool.get()));
    EXPECT_TRUE(appShell.Messages().empty());
}

TEST_F(DefaultToolFileTest, AFileTheFormDidNotWriteLeavesItWithoutAToolAndSaysSo) {
    const mcTool* tools[] = {tool.get()};
    const std::vector<std::uint8_t> good = DefaultToolFileBytes(1, tools);
    std::vector<std::uint8_t> notATool;
    {
        arArchive ar(notATool);
        vcGeometryFilter filter;
        // A valid version and count, so that only the object's class can be the reason for
        // refusal.
        ar << std::int32_t{1} << std::int32_t{1};
        ar.WriteObject(&filter);
    }
    std::vector<std::uint8_t> badReference = {1, 0, 0, 0, 1, 0, 0, 0, 0x05, 0x80};  // class index 5: none read yet
    // Without the high bit the word 0x0001 refers to an object, and none has been read yet.
    std::vector<std::uint8_t> objectReference = {1, 0, 0, 0, 1, 0, 0, 0, 0x01, 0x00};
    // The two cut files stop in different places: half the good file ends beyond the header, while
    // six bytes hold the version and only half of the count.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"another version", DefaultToolFileBytes(2, tools)},
        {"a count the form does not write", DefaultToolFileBytes(1, std::vector<const mcTool*>{tool.get(), tool.get()})},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 6)},
        {"a class that is no tool", notATool},
        {"a bad class reference", badReference},
        {"a bad object reference", objectReference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message list is compared whole below, so nothing from the previous round may remain.
        appShell.ClearRecords();
        WriteBytes(Path(), c.bytes);
        std::vector<std::unique_ptr<mcTool>> read;
        EXPECT_FALSE(ReadDefaultToolFile("Drilling.default", 1, 1, read));
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"Error loading default tools\n" + Path()});

        // The form meets the same bad file through its own loading and must come out without a
        // tool.
        uiDrillFormModel model;
        model.LoadLastUsedValues();
        EXPECT_EQ(model.tool, nullptr);
    }
}

TEST_F(DefaultToolFileTest, AMissingFileIsNoError) {
    std::vector<std::unique_ptr<mcTool>> read;
    // A missing file returns false just as a bad one does; the absence of a message tells them
    // apart.
    EXPECT_FALSE(ReadDefaultToolFile("Drilling.default", 1, 1, read));
    EXPECT_TRUE(appShell.Messages().empty());
}

// A process file-size limit makes the write fail part way even for root; a
// create-and-truncate save would leave a cut-off file behind.
TEST_F(DefaultToolFileTest, AFailedSaveLeavesTheOldFile) {
    const mcTool* tools[] = {tool.get()};
    ASSERT_TRUE(WriteDefaultToolFile("Drilling.default", 1, tools));
    const std::vector<std::uint8_t> old = FileBytes(Path());

    // A different tool, so that an overwritten file could not compare equal to the old one.
    auto other = Cutter(12, 4);
    const mcTool* others[] = {other.get()};
    bool saved = true;
    {
        // Sixteen bytes let the ten-byte header through but not the tool, so the write breaks off
        // midway. The block confines the limit to the save.
        tp::testing::ScopedFileSizeLimit full(16);
        ASSERT_TRUE(full.Active());
        saved = WriteDefaultToolFile("Drilling.default", 1, others);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"Error saving default tools\n" + Path()});
    EXPECT_EQ(FileBytes(Path()), old);
    std::size_t files = 0;
    // Each regular file adds one, whatever its name.
    for (const auto& entry : std::filesystem::directory_iterator(GetToolpathDefaultsFolder())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);  // no temporary left behind
}

}  // namespace

// Seeds for fuzz/uiDefaultToolFileFuzz, written by our own writer; only when
// TP_FUZZ_SEEDS names the corpus folder.
TEST(FuzzSeeds, uiDefaultToolFileFuzz) {
    tp::testing::FuzzSeeds seeds("uiDefaultToolFileFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    const auto mill = Cutter(6, 3);
    const auto vbit = uiDrillFormTestSupport::VBit(60);
    const mcTool* one[] = {mill.get()};
    // Two classes in one file, so the second tool brings a class name of its own.
    const mcTool* two[] = {mill.get(), vbit.get()};
    seeds.Write("one-end-mill", DefaultToolFileBytes(1, one));
    seeds.Write("end-mill-and-v-bit", DefaultToolFileBytes(1, two));
    const mcTool* twice[] = {vbit.get(), vbit.get()};  // the second a reference to the first
    seeds.Write("v-bit-twice", DefaultToolFileBytes(1, twice));
}

}  // namespace unity_uiDefaultToolFileTest
