// Tool database files and groups: the stored bytes, reading damaged and newer
// files, the group walks and list operations, and writes that never lose the old file.
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "mcTestJob.h"
#include "mcToolDatabase.h"
#include "mcToolKinds.h"
#include "mcToolTestSupport.h"
#include "tpByteWriter.h"
#include "tpFileSizeLimit.h"

namespace unity_mcToolDatabaseTest {

namespace fs = std::filesystem;
using tp::testing::ByteWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes ReadBytes(const fs::path& p) {
    // Binary mode keeps line-end translation from changing bytes. A file that cannot be opened
    // gives an empty vector, so a comparison with expected bytes fails instead of throwing.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const fs::path& p, const Bytes& b) {
    // Opening truncates an existing file, so reusing a name leaves no tail of older, longer
    // content. The stream is flushed and closed when the function returns, before anyone reads the
    // path.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A marker's record after its tag, as the format gives it: the mcTool record
// (version 2, empty inch data, no curves or profile), marker version, Expanded.
void WriteMarker(ByteWriter& w, std::int32_t kind, const char* name, std::uint8_t idByte, bool expanded,
                 std::int32_t markerVersion = 1) {
    w.i32(2).i32(kind).i32(0).i32(0);                                      // version, Type, Radius, ProfileHeight
    // This is the tool data record at version 5, nested inside the tool record, with the same
    // field order as a tool's own data. A marker leaves its measurements at zero.
    w.i32(5).u8(0).f64(0).f64(0).f64(0).f64(0).f64(0).i32(0).i32(0).i32(0);  // data up to ToolNumber
    // The stored length includes the terminating zero, so "A" is written with length 2. The double
    // after it is the clearance stepover.
    w.i32(static_cast<std::int32_t>(std::strlen(name) + 1)).str(name).u8(0).f64(0);
    w.i32(1).i32(1).i32(0);                                                // parameters: none
    w.u8(0xFF).u16(0xFFFE).u8(0).u8(0xFF).u16(0xFFFE).u8(0);               // Notes, GroupPath
    w.u16(0).u16(0).i32(0);                                                // curves, profile length 0
    // The Id is sixteen consecutive byte values, starting at 0x10 for the first marker and 0x20
    // for the next. Steps of 0x10 keep the Ids of the four markers in a file from overlapping.
    for (int k = 0; k < 16; ++k) w.u8(static_cast<std::uint8_t>(idByte + k));
    w.u16(0).i32(markerVersion).u8(expanded ? 1 : 0);
}

std::unique_ptr<mcTool> EndMill(double diameter, const char* name, const char* path = "") {
    mcToolData d = mctest::Data(true, diameter);
    d.SetName(name);
    auto t = std::make_unique<mcEndMillTool>(d);
    t->SetGroupPath(path);
    return t;
}

// Keeps the tools next to the bytes made from them, so that a test can compare the Ids read back
// with the originals.
struct NestedFile {
    Bytes bytes;
    std::unique_ptr<mcTool> tool1, tool2;
};

// start A, tool 1, start B, tool 2, end, end: tags counted by hand (class
// indices: marker 1, start A 2, end mill 3, tool 1 4; later markers 0x8001).
NestedFile Nested(std::int32_t version = 3, std::int32_t lastMarkerVersion = 1) {
    NestedFile f;
    f.tool1 = EndMill(6, "Tool 1", "A");
    f.tool2 = EndMill(3, "Tool 2", "A | B");
    ByteWriter w;
    // The header is the file version and the number of entries. Markers count as entries, so two
    // tools and two groups make 6.
    w.i32(version).i32(6);
    w.newClass("mcToolGroupMarker");
    WriteMarker(w, 11, "A", 0x10, true);
    // Store runs twice and gives two temporary vectors, one for the pointer and one for the size.
    // Both live until the end of the statement, so the pointer is still valid when raw copies the
    // bytes. This relies on Store giving the same bytes for an unchanged tool.
    w.newClass("mcEndMillTool").raw(mctest::Store(*f.tool1).data(), mctest::Store(*f.tool1).size());
    w.u16(0x8001);
    WriteMarker(w, 11, "B", 0x20, false);
    // A class is named only at its first use; later objects refer to it by index with the top bit
    // set. The end mill class has index 3, hence 0x8003. Adding an object or class earlier in the
    // file would shift these numbers.
    w.u16(0x8003).raw(mctest::Store(*f.tool2).data(), mctest::Store(*f.tool2).size());
    w.u16(0x8001);
    WriteMarker(w, 12, "ToolGroup - End", 0x30, false);
    w.u16(0x8001);
    // Only the outermost end takes the variable version, so a bad one leaves five good entries
    // before it.
    WriteMarker(w, 12, "ToolGroup - End", 0x40, false, lastMarkerVersion);
    f.bytes = w.b;
    return f;
}

// Gives each test its own directory, named after the process and the test so that parallel runs do
// not collide, and a job whose shell records messages instead of showing them. The directory is
// emptied before use in case an earlier run left files, and googletest calls TearDown even after a
// failed ASSERT.
class ToolDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tpdb-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string File(const char* name, const Bytes& b) {
        WriteBytes(dir_ / name, b);
        return (dir_ / name).string();
    }

    mcTestJob job;
    fs::path dir_;
};

}  // namespace

TEST_F(ToolDatabaseTest, NestedGroupsReadWithPathsAndWriteBackByteForByte) {
    const NestedFile f = Nested();
    mcToolList list;
    mcToolDbReadStatus status{};
    ASSERT_TRUE(ReadToolDatabase(list, File("a.tool_db", f.bytes), &status));
    EXPECT_EQ(status, mcToolDbReadStatus::Ok);
    // The indices below depend on this order: 0 start A, 1 tool 1, 2 start B, 3 tool 2, 4 end of
    // B, 5 end of A. The size is an ASSERT because At would otherwise be called on entries that
    // may not exist.
    ASSERT_EQ(list.Size(), 6u);
    EXPECT_EQ(list.At(0)->GetName(), "A");
    EXPECT_TRUE(static_cast<mcToolGroupMarker*>(list.At(0))->Expanded);
    EXPECT_EQ(list.FindGroupEnd(list.At(0)), list.At(5));
    EXPECT_EQ(list.FindGroupEnd(list.At(2)), list.At(4));
    EXPECT_EQ(list.FindGroupStart(list.At(4)), list.At(2));
    EXPECT_EQ(list.FindGroupStart(list.At(5)), list.At(0));
    EXPECT_EQ(list.At(1)->Data.GroupPath, "A");
    EXPECT_EQ(list.At(3)->Data.GroupPath, "A | B");
    EXPECT_EQ(list.At(1)->Id, f.tool1->Id);

    const std::string out = (dir_ / "b.tool_db").string();
    ASSERT_TRUE(WriteToolDatabase(list, out));
    // Equal bytes mean the writer also reproduces the class numbering, the Ids and the Expanded
    // flags, not only the tool values.
    EXPECT_EQ(ReadBytes(out), f.bytes);
    EXPECT_TRUE(job.shell.Messages().empty());
}

TEST_F(ToolDatabaseTest, VersionsAndDamagedFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        mcToolDbReadStatus status;
        const char* message;  // start of the message shown, null for none
        std::size_t entries;
    };
    Bytes truncated = Nested().bytes;
    // The last marker's record takes 152 bytes after its tag, so removing 40 ends the file inside
    // it and leaves five whole entries.
    truncated.resize(truncated.size() - 40);
    ByteWriter notATool;
    notATool.i32(3).i32(1).newClass("mcToolData");
    ByteWriter hugeCount;
    // The count promises over two billion entries and two bytes follow. The read must fail on the
    // data at hand and not work from the count.
    hugeCount.i32(3).i32(0x7FFFFFFF).u16(0);
    // One end mill of a diameter no tool has (these read as tools before).
    const auto oneTool = [](double diameter) {
        ByteWriter w;
        const Bytes tool = mctest::Store(*EndMill(diameter, "Bad"));
        w.i32(3).i32(1).newClass("mcEndMillTool").raw(tool.data(), tool.size());
        return w.b;
    };
    // The 6 mm row is the control for the three bad diameters: the same bytes with a sensible
    // value are accepted, so it is the diameter that gets the others refused. Version 2 still
    // reads, while version 4 is refused before any entry is taken.
    const Case cases[] = {
        {"a NaN diameter", oneTool(std::nan("")), false, mcToolDbReadStatus::Damaged, "", 0},
        {"a 1e308 diameter", oneTool(1e308), false, mcToolDbReadStatus::Damaged, "", 0},
        {"a -1 diameter", oneTool(-1), false, mcToolDbReadStatus::Damaged, "", 0},
        {"a 6 mm diameter", oneTool(6), true, mcToolDbReadStatus::Ok, nullptr, 1},
        {"version 2", Nested(2).bytes, true, mcToolDbReadStatus::Ok, nullptr, 6},
        {"version 4", Nested(4).bytes, false, mcToolDbReadStatus::NewerVersion, kMcToolDbNewerText, 0},
        {"marker version 2", Nested(3, 2).bytes, false, mcToolDbReadStatus::Damaged, "", 5},
        {"truncated", truncated, false, mcToolDbReadStatus::Damaged, "", 5},
        {"not a tool", notATool.b, false, mcToolDbReadStatus::Damaged, "", 0},
        {"count beyond the bytes", hugeCount.b, false, mcToolDbReadStatus::Damaged, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same shell serves all rows, so without this the message count would include boxes
        // from earlier ones.
        job.shell.ClearRecords();
        mcToolList list;
        mcToolDbReadStatus status{};
        const std::string path = File("x.tool_db", c.bytes);
        EXPECT_EQ(ReadToolDatabase(list, path, &status), c.ok);
        EXPECT_EQ(status, c.status);
        // Damage does not empty the list: the entries completed before it remain, five for the
        // truncated file. A caller must look at the result, not at the size, to know whether the
        // read succeeded.
        EXPECT_EQ(list.Size(), c.entries);
        const auto messages = job.shell.Messages();
        if (!c.message) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, kMcToolDbBoxStyle);
        // An empty message in the table stands for the general read failure text with the path
        // filled in, which cannot be a constant because the path changes with each test directory.
        if (*c.message)
            EXPECT_EQ(messages[0].text, c.message);
        else
            EXPECT_EQ(messages[0].text, McFormatWithPath(kMcTextReadFailed, path));  // text 255 with the path
        EXPECT_NE(messages[0].text.find(*c.message ? c.message : path), std::string::npos);
    }
    mcToolList list;
    mcToolDbReadStatus status{};
    // A file that cannot be opened has its own status, so callers can tell it from a damaged one.
    EXPECT_FALSE(ReadToolDatabase(list, (dir_ / "missing.tool_db").string(), &status));
    EXPECT_EQ(status, mcToolDbReadStatus::NotOpened);
}

TEST_F(ToolDatabaseTest, ListOperations) {
    // Each block starts from a newly read list, so no operation sees the changes of the one
    // before.
    auto fresh = [] {
        mcToolList l;
        const NestedFile f = Nested();
        ReadToolDatabaseBytes(f.bytes, l);
        return l;
    };
    {
        SCOPED_TRACE("RemoveEntry of a group takes it whole, in order; a lone end stays");
        mcToolList l = fresh();
        // Raw pointers are noted first to show that removal hands over the same objects in the
        // same order and makes no copies. They stay valid because ownership moves into the removed
        // vector.
        std::vector<const mcTool*> before;
        for (const auto& e : l.Entries()) before.push_back(e.get());
        std::vector<std::unique_ptr<mcTool>> removed;
        l.RemoveEntry(l.At(5), removed);
        EXPECT_TRUE(removed.empty());
        l.RemoveEntry(l.At(0), removed);
        ASSERT_EQ(removed.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(removed[i].get(), before[i]);
        EXPECT_TRUE(l.Empty());
    }
    {
        SCOPED_TRACE("CopyEntry gives fresh, unlocked clones");
        mcToolList l = fresh();
        // The lock is set on the original so that the unlocked clone proves something. The copies
        // need new Ids, or they could not be told apart from their sources in the same list.
        l.At(1)->SetLocked(true);
        std::vector<std::unique_ptr<mcTool>> copies;
        l.CopyEntry(l.At(5), copies);
        EXPECT_TRUE(copies.empty());
        l.CopyEntry(l.At(0), copies);
        ASSERT_EQ(copies.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_NE(copies[i]->Id, l.At(i)->Id);
            EXPECT_EQ(copies[i]->Type, l.At(i)->Type);
            EXPECT_FALSE(copies[i]->IsLocked());
        }
    }
    {
        SCOPED_TRACE("InsertEntries refuses a foreign target and entries already in");
        mcToolList l = fresh();
        mcToolList other = fresh();
        std::vector<std::unique_ptr<mcTool>> add;
        add.push_back(EndMill(12, "New"));
        EXPECT_FALSE(l.InsertEntries(add, other.At(1), true));
        // A refused insert must leave the caller's vector as it was. The same vector is then used
        // for the insert that succeeds, where true places the tool after index 1, at index 2.
        EXPECT_EQ(add.size(), 1u);
        EXPECT_EQ(l.Size(), 6u);
        EXPECT_TRUE(l.InsertEntries(add, l.At(1), true));
        EXPECT_EQ(l.At(2)->GetName(), "New");
        std::vector<std::unique_ptr<mcTool>> again;
        again.emplace_back(l.At(0));  // borrowed: the list still owns it
        // This has to stay an EXPECT. An ASSERT would return before the release below, and both
        // the vector and the list would then delete the same tool.
        EXPECT_FALSE(l.InsertEntries(again, nullptr, false));
        (void)again[0].release();
        EXPECT_EQ(l.Size(), 7u);
    }
    {
        SCOPED_TRACE("MoveEntry: a group into itself does nothing; a tool after a group");
        mcToolList l = fresh();
        // The target at index 3 lies within the group that runs from 0 to 5, so the group would
        // have to be placed inside itself.
        EXPECT_FALSE(l.MoveEntry(l.At(0), l.At(3), false));
        EXPECT_FALSE(l.MoveEntry(l.At(4), l.At(0), false));  // an end on its own
        mcTool* tool2 = l.At(3);
        // Taking tool 2 out of index 3 moves both ends down to 3 and 4, so placing it after the
        // outer end puts it at 5 again, now outside both groups.
        EXPECT_TRUE(l.MoveEntry(tool2, l.At(5), true));
        EXPECT_EQ(l.At(5), tool2);
        // The test refreshes the paths after the move and then expects an empty one, where the
        // file had given "A | B".
        l.UpdateGroupPaths();
        EXPECT_EQ(tool2->Data.GroupPath, "");
    }
}

TEST_F(ToolDatabaseTest, UnbalancedMarkersAndDeepNesting) {
    mcToolList l;
    l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));  // stray end
    l.Append(EndMill(6, "Root"));
    l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START));
    l.Append(EndMill(6, "Inside"));  // the start is never closed
    l.UpdateGroupPaths();
    // The stray end at index 0 has nothing to close, so it must not disturb the level of the tools
    // after it.
    EXPECT_EQ(l.At(1)->Data.GroupPath, "");
    EXPECT_EQ(l.At(3)->Data.GroupPath, l.At(2)->GetName());
    EXPECT_EQ(l.FindGroupStart(l.At(0)), nullptr);
    EXPECT_EQ(l.FindGroupEnd(l.At(2)), nullptr);
    std::vector<std::unique_ptr<mcTool>> removed;
    // Removing and copying treat an unclosed group differently. Removal does nothing, as there is
    // no end to say how much belongs to the group, while copying takes the start and everything
    // after it.
    l.RemoveEntry(l.At(2), removed);
    EXPECT_TRUE(removed.empty());
    std::vector<std::unique_ptr<mcTool>> copies;
    l.CopyEntry(l.At(2), copies);
    EXPECT_EQ(copies.size(), 2u);  // runs to the list's end

    // 100,000 nested groups: walks are loops, so no stack is spent on depth.
    mcToolList deep;
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) deep.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START));
    deep.Append(EndMill(6, "Deep"));
    for (int i = 0; i < kDepth; ++i) deep.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));
    deep.UpdateGroupPaths();
    // The starts fill 0 to 99,999, the tool sits at 100,000 and the ends fill 100,001 to 200,000.
    // The first start pairs with the last end, at twice the depth.
    EXPECT_EQ(deep.FindGroupEndIndex(0), 2 * kDepth);
}

TEST_F(ToolDatabaseTest, ExportedToolImportsIntoANewGroupWithNewIds) {
    mcToolList source;
    source.Append(EndMill(6, "Export me"));
    const std::string file = (dir_ / "one.tool").string();
    ASSERT_TRUE(WriteToolEntries({source.At(0)}, file));
    mcToolList imported;
    // The status pointer may be null when the caller needs only the result.
    ASSERT_TRUE(ReadToolDatabase(imported, file, nullptr, false));
    ASSERT_EQ(imported.Size(), 1u);
    EXPECT_EQ(imported.At(0)->Id, source.At(0)->Id);  // identities kept in the file
    EXPECT_FALSE(McIsGroupStart(imported.At(0)));     // so the dialog opens a new group for it
}

TEST_F(ToolDatabaseTest, AFailedWriteLeavesTheOldFile) {
    const Bytes old = Nested().bytes;
    // The old file is written before the limit applies, because its four markers alone take more
    // than 512 bytes.
    const std::string path = File("full.tool_db", old);
    mcToolList big;
    for (int i = 0; i < 50; ++i) big.Append(EndMill(6, "Filler"));
    // Starts as true so that the check below can pass only if the write really reported failure.
    bool written = true;
    {
        // Fifty tools need far more than 512 bytes, so the write runs out of room partway. The
        // inner scope lifts the limit before the checks. If the limit were not active the write
        // would succeed, hence the ASSERT.
        tp::testing::ScopedFileSizeLimit fullDisk(512);
        ASSERT_TRUE(fullDisk.Active());
        written = WriteToolDatabase(big, path);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path), old);
    ASSERT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(job.shell.Messages()[0].text, McFormatWithPath(kMcTextWriteFailed, path));
    // The directory held one file before the write, so one entry now means that the partial output
    // has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(ToolDatabaseTest, DamagedCopiesOfTheShippedFileAreRefusedCleanly) {
    std::ifstream in(std::string(TP_DATA_DIR) + "/ToolDatabase/tools.tool_db", std::ios::binary);
    const Bytes shipped(std::istreambuf_iterator<char>(in), {});
    // Stops the test if the file is missing or nearly empty, which would also make the remainders
    // by size below divide by zero.
    ASSERT_GT(shipped.size(), 1000u);
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(59);
    for (int round = 0; round < 300; ++round) {
        Bytes b = shipped;
        if (round % 3 == 0) {
            // The remainder is below the size, so at least one byte is lost, and a cut to nothing
            // is possible. This happens in 100 of the 300 rounds; the others overwrite one to
            // seven bytes.
            b.resize(random() % b.size());
        } else {
            for (int k = 0; k < 1 + round % 7; ++k) b[random() % b.size()] = static_cast<std::uint8_t>(random());
        }
        mcToolList list;
        try {
            // Neither outcome is required, since a changed byte may still give a readable file.
            // Only arException is accepted as a refusal; any other exception ends the test as a
            // failure. The list is declared outside the try block so that entries read before the
            // exception can still be examined.
            ReadToolDatabaseBytes(b, list);
        } catch (const arException&) {
        }
        list.UpdateGroupPaths();  // whatever was read stays a walkable list
        for (const auto& e : list.Entries()) EXPECT_NE(e, nullptr);
    }
}

}  // namespace unity_mcToolDatabaseTest
