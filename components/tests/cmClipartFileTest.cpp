// Reading component files: fixtures written by tests/data/clipart/
// make_clipart_fixtures.py from the record tables (readable ones and ones wrong
// in one way each), the data object's list rules, and fresh ids on every read.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cmClipartFile.h"
#include "cmDistortedInstanceNode.h"
#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmModelNode.h"
#include "cmObjectNodeTestNode.h"
#include "tfStreamIO.h"

namespace unity_cmClipartFileTest {

namespace {

// Reads small component files through cmClipartFile and checks the cmClipartData that comes out:
// its top-level nodes, its masters with their use counts, and its units flag. A reader is used in
// two steps, Open and then ReadClipart, and a null result means that the content was refused. The
// fixture tests go through one helper that makes a new reader for every call, so no reader state
// passes from one read to the next. The last two tests work without that helper, on the reader's
// Open rules and on a data object filled by hand.
std::string FixturePath(const char* name) { return std::string(TP_TEST_DATA_DIR) + "/clipart/" + name; }

// Open is checked with EXPECT because gtest's ASSERT macros return without a value and cannot be
// used in a function that returns one. A failed Open therefore marks the test as failed but still
// goes on to ReadClipart.
std::unique_ptr<cmClipartData> ReadFixture(const char* name)
{
    cmClipartFile file;
    EXPECT_TRUE(file.Open(FixturePath(name))) << name;
    return file.ReadClipart();
}

// Gives an id whose bytes all have the same value, so an expected id can be written as one number:
// Filled(0xA0) is A0 in every byte.
utUuid Filled(std::uint8_t byte)
{
    utUuid id;
    for (std::uint8_t& b : id.bytes) b = byte;
    return id;
}

TEST(cmClipartFile, AnInstanceOfOneMasterReadsAsOneComponentInMillimetres)
{
    std::unique_ptr<cmClipartData> data = ReadFixture("instance-mm.bin");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->unitsMM);
    ASSERT_EQ(data->GetNodes().size(), 1u);
    ASSERT_EQ(data->GetMasters().size(), 1u);
    const auto* instance = dynamic_cast<const cmInstanceNode*>(data->GetNodes()[0].get());
    ASSERT_TRUE(instance);
    // The master's id is kept as stored, unlike the instance's own, because it is what links the
    // instance to its entry in the master list.
    EXPECT_EQ(instance->GetMasterId(), Filled(0xA0));
    EXPECT_NE(instance->GetId(), Filled(0x01));   // a new id for the import
    EXPECT_EQ(instance->GetName(), "Rose");
    EXPECT_EQ(instance->GetCombineMode(), 1);
    const cmCDM_MasterModel& master = data->GetMasters()[0];
    EXPECT_EQ(master.node->GetId(), Filled(0xA0));
    EXPECT_EQ(master.count, 1);
    ASSERT_TRUE(master.node->GetRelief());
    EXPECT_EQ(master.node->GetRelief()->GetHeight(1, 1), 3.0f);
}

TEST(cmClipartFile, WithoutAUnitsRecordTheFileIsInInches)
{
    std::unique_ptr<cmClipartData> data = ReadFixture("instance-inches.bin");
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->unitsMM);
}

TEST(cmClipartFile, AGroupTakesTheNodesReadBeforeItInOrder)
{
    std::unique_ptr<cmClipartData> data = ReadFixture("group-mm.bin");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetNodes().size(), 1u);
    const auto* group = dynamic_cast<const cmGroupNode*>(data->GetNodes()[0].get());
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 3u);
    EXPECT_TRUE(dynamic_cast<const cmInstanceNode*>(group->GetChild(0)));
    EXPECT_EQ(static_cast<const cmInstanceNode*>(group->GetChild(1))->GetMasterId(), Filled(0xA1));
    const auto* bent = dynamic_cast<const cmDistortedInstanceNode*>(group->GetChild(2));
    ASSERT_TRUE(bent);
    EXPECT_EQ(bent->GetCellSize(), 0.5);
    EXPECT_FALSE(bent->IsBroken());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(group->GetChild(i)->GetParent(), group);
    ASSERT_EQ(data->GetMasters().size(), 2u);
    EXPECT_EQ(data->GetMasters()[0].count, 2);   // the instance and the distorted one
    // Only the second child refers to this master.
    EXPECT_EQ(data->GetMasters()[1].count, 1);
}

TEST(cmClipartFile, ReadingTheSameFileTwiceGivesNewIdsEachTime)
{
    // The set starts with four fixed ids, so an insert fails both when a read keeps one of them
    // and when the second read repeats an id from the first.
    std::set<utUuid> ids;
    for (const utUuid& id : {Filled(0x01), Filled(0x02), Filled(0x03), Filled(0x10)}) ids.insert(id);
    for (int read = 0; read < 2; ++read) {
        std::unique_ptr<cmClipartData> data = ReadFixture("group-mm.bin");
        ASSERT_TRUE(data);
        const auto& group = static_cast<const cmGroupNode&>(*data->GetNodes()[0]);
        EXPECT_TRUE(ids.insert(group.GetId()).second);
        for (const auto& child : group.GetChildren()) EXPECT_TRUE(ids.insert(child->GetId()).second);
    }
    // Four starting ids plus two reads of four nodes each, the group and its three children, make
    // 12.
    EXPECT_EQ(ids.size(), 4u + 2u * 4u);
}

TEST(cmClipartFile, FilesThatDoNotMakeOneComponentAreRefused)
{
    for (const char* name :
         {"two-top-level.bin", "instance-before-master.bin", "dangling-child.bin", "child-named-twice.bin",
          "group-names-itself.bin", "duplicate-node-id.bin", "duplicate-master.bin",
          "distorted-without-envelope.bin", "no-master.bin"}) {
        SCOPED_TRACE(name);
        // The helper also expects Open to succeed, so each of these files must get past Open and
        // be refused by ReadClipart.
        EXPECT_EQ(ReadFixture(name), nullptr);
    }
}

TEST(cmClipartFile, OpenRefusesAMissingFileASecondOpenAndBytesWithoutAnIdentifier)
{
    cmClipartFile missing;
    EXPECT_FALSE(missing.Open(FixturePath("no-such-file.bin")));
    EXPECT_EQ(missing.ReadClipart(), nullptr);

    cmClipartFile twice;
    ASSERT_TRUE(twice.Open(FixturePath("instance-mm.bin")));
    // The refusal is about the reader being open already, since the same path was accepted one
    // line earlier.
    EXPECT_FALSE(twice.Open(FixturePath("instance-mm.bin")));

    // A units record where the identifier belongs.
    const std::uint8_t units[] = {16, 0, 0, 0, 1, 0, 14, 0, 0, 0, 1, 0, 0, 0};
    tfMemoryIO stream(units, sizeof units);
    cmClipartFile noIdentifier;
    EXPECT_FALSE(noIdentifier.Open(&stream));
    EXPECT_EQ(noIdentifier.ReadClipart(), nullptr);
}

TEST(cmClipartData, ListsRefuseNoneTheSameNodeAndTheSameIdAndHandNodesBack)
{
    cmClipartData data;
    EXPECT_TRUE(data.IsEmpty());
    std::unique_ptr<cmModelNode> none;
    EXPECT_FALSE(data.AddMaster(none, 0));
    auto master = std::make_unique<cmModelNode>();
    // The id is copied first because a successful AddMaster takes the node over, and the pointer
    // should not be used after that.
    const utUuid masterId = master->GetId();
    ASSERT_TRUE(data.AddMaster(master, 0));
    auto sameMaster = std::make_unique<cmModelNode>();
    // The qualified name picks the base class's SetId and bypasses any override.
    sameMaster->cmObjectNodeProperties::SetId(masterId);
    EXPECT_FALSE(data.AddMaster(sameMaster, 0));
    EXPECT_TRUE(sameMaster);   // refused: still ours

    std::unique_ptr<cmObjectNode> node = std::make_unique<cmTestPlaneNode>();
    const utUuid nodeId = node->GetId();
    ASSERT_TRUE(data.AddNode(node));
    std::unique_ptr<cmObjectNode> twin = std::make_unique<cmTestPlaneNode>();
    twin->SetId(nodeId);
    EXPECT_FALSE(data.AddNode(twin));
    EXPECT_FALSE(data.IsEmpty());

    // Passing true also counts a use: the master was added with 0 and stands at 1 below.
    EXPECT_TRUE(data.FindMaster(masterId, true));
    EXPECT_FALSE(data.FindMaster(nodeId, false));
    EXPECT_EQ(data.GetMasters()[0].count, 1);
    EXPECT_TRUE(data.TakeNode(nodeId));
    EXPECT_FALSE(data.TakeNode(nodeId));
    // Only the node was taken out, so a master left in the list does not keep the data from being
    // empty.
    EXPECT_TRUE(data.IsEmpty());
}

}  // namespace

}  // namespace unity_cmClipartFileTest
