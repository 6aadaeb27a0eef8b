/*
 * Pins the byte form of a manager's archive: the component tree first, then a version number and
 * the fields that version has. Tests build input by joining the bytes of a real tree to a
 * hand-written tail, so old and damaged versions can be read without code that writes them. Loads
 * go into a fresh manager, and what comes back is checked through its getters, by writing it
 * again, or by the text of the exception.
 */
#include <cmath>
#include <limits>

#include "cmActiveComponentNode.h"
#include "cmManagerTestSupport.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"

namespace unity_CorvaneModelManagerStoreTest {

namespace {

using Manager = CorvaneModelManager;
using tp::testing::FromHex;
using tp::testing::LoadAll;
using tp::testing::StoreBytes;

// The tree's own archive of a manager: every manager form starts with it.
std::vector<std::uint8_t> TreePart(Manager& m) {
    // The qualified call runs the base class's Serialize alone, which leaves out the version
    // number and the manager's own fields.
    return StoreBytes([&](arArchive& ar) { m.cmModelTree::Serialize(ar); });
}

// The first list is taken by value, so a caller can put many different tails behind the same tree
// bytes.
std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives the exception's text, or an empty string when the read goes through, so comparing with ""
// tells refusal from success. The result of LoadAll is not looked at here.
std::string ReadError(const std::vector<std::uint8_t>& bytes) {
    Manager m;
    try {
        LoadAll(bytes, [&](arArchive& ar) { m.Serialize(ar); });
    } catch (const arException& e) {
        return e.what();
    }
    return "";
}

// Version 5 without reliefs: base Z -1.5, texture "Oak", colour 0x14C8C8.
constexpr const char* kVersion5Tail =
    "05 00 00 00  00 00  00 00  00 00 00 00 00 00 F8 BF  FF FE FF 03 4F 00 61 00 6B 00  C8 C8 14 00";

TEST_F(cmManagerTest, VersionFiveIsWrittenAsGiven) {
    ASSERT_TRUE(manager.SetBaseZ(-1.5));
    manager.SetTextureName("Oak");
    const std::vector<std::uint8_t> bytes = StoreBytes([&](arArchive& ar) { manager.Serialize(ar); });
    // The tree is written a second time for the expected bytes, so this also needs an unchanged
    // manager to give the same tree bytes twice.
    EXPECT_EQ(bytes, Join(TreePart(manager), FromHex(kVersion5Tail)));

    Manager back;
    ASSERT_TRUE(LoadAll(bytes, [&](arArchive& ar) { back.Serialize(ar); }));
    EXPECT_EQ(back.GetBaseZ(), -1.5);
    EXPECT_EQ(back.GetTextureName(), "Oak");
    EXPECT_EQ(back.GetTextureColour(), 0x14C8C8u);
    // Written without a composite: none comes back, and the next update makes one.
    EXPECT_EQ(back.GetCompositeModel(), nullptr);
    EXPECT_EQ(back.GetExistingWorkingModel(), nullptr);
    // The working model comes first because its grid is the one the composite is built on.
    ASSERT_TRUE(back.CreateWorkingModel(cmTestTargetCells, false, false));
    EXPECT_TRUE(back.UpdateCompositeModel(false, false));
    EXPECT_NE(back.GetCompositeModel(), nullptr);
}

TEST_F(cmManagerTest, OlderVersionsReadTheFieldsTheyHave) {
    manager.SetTextureName("Keep");
    const std::vector<std::uint8_t> tree = TreePart(manager);
    struct Case {
        const char* tail;
        double baseZ;
        const char* texture;
    } cases[] = {
        {"02 00 00 00  00 00  00 00  00 00 00 00", 0.0, "Keep"},                       // no masters
        {"03 00 00 00  00 00  00 00", 0.0, "Keep"},
        {"04 00 00 00  00 00  00 00  00 00 00 00 00 00 10 40", 4.0, "Keep"},
    };
    // The name is set before the load, so a version without a texture field must leave it as it
    // was. Base Z likewise stays at 0.0 for versions 2 and 3, while the version 4 tail ends in the
    // double 4.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Manager m;
        m.SetTextureName("Keep");
        ASSERT_TRUE(LoadAll(Join(tree, FromHex(c.tail)), [&](arArchive& ar) { m.Serialize(ar); }));
        EXPECT_EQ(m.GetBaseZ(), c.baseZ);
        EXPECT_EQ(m.GetTextureName(), c.texture);
    }
}

TEST_F(cmManagerTest, VersionTwoAppendsItsMastersToTheTreesList) {
    const utUuid id = cmTestAddMaster(manager, cmTestFlatMaster(1.0f, "old"));
    manager.FindMasterEntry(id)->SetCount(3);
    // Taking the master out before the tree is written keeps it out of the tree's bytes, so the
    // one found after the load can only come from the version 2 list. The entry then owns the node
    // and carries the count of 3.
    std::unique_ptr<cmObjectNode> master = manager.RemoveMaster(id);
    const vmmObjectNode entry(std::move(master), 3);
    const std::vector<std::uint8_t> bytes = StoreBytes([&](arArchive& ar) {
        manager.cmModelTree::Serialize(ar);
        // The version 2 layout: the version, two null objects where the reliefs would stand, the
        // number of masters, then the entries.
        ar << std::int32_t{2};
        ar.WriteObject(nullptr);
        ar.WriteObject(nullptr);
        ar << std::int32_t{1};
        ar.WriteObject(&entry);
    });
    Manager m;
    ASSERT_TRUE(LoadAll(bytes, [&](arArchive& ar) { m.Serialize(ar); }));
    ASSERT_EQ(m.GetMasterCount(), 1u);
    EXPECT_EQ(m.GetMasters()[0]->GetCount(), 3);
    EXPECT_EQ(m.GetMasters()[0]->GetNode()->GetName(), "old");
}

TEST_F(cmManagerTest, AWholeManagerRoundTripsByteForByte) {
    MakeSmallGrid();
    AddFlat(2.0f, 30, 25, 10, "a");
    AddFlat(1.0f, 60, 25, 8, "b");
    ASSERT_TRUE(manager.SetBaseZ(-3.25));
    manager.SetTextureColour(0x102030);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    const std::vector<std::uint8_t> first = StoreBytes([&](arArchive& ar) { manager.Serialize(ar); });

    Manager back;
    ASSERT_TRUE(LoadAll(first, [&](arArchive& ar) { back.Serialize(ar); }));
    ASSERT_NE(back.GetCompositeModel(), nullptr);
    ASSERT_NE(back.GetExistingWorkingModel(), nullptr);
    // The working copy comes back with its grid size but blank.
    EXPECT_TRUE(back.GetExistingWorkingCopy()->IsBlank());
    EXPECT_EQ(back.GetExistingWorkingCopy()->GetColumns(), 316);
    EXPECT_EQ(back.GetRoot().GetChildCount(), 2u);
    const std::vector<std::uint8_t> second = StoreBytes([&](arArchive& ar) { back.Serialize(ar); });
    // The sizes must match before the comparison below, since std::mismatch with three iterators
    // walks the second list for the length of the first and would run past a shorter one. Its
    // result is then the offset of the first differing byte, or the full size when there is none.
    ASSERT_EQ(second.size(), first.size());
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin());
    EXPECT_EQ(differ.first - first.begin(), static_cast<std::ptrdiff_t>(first.size()));

    // A load's update rebuilds the composite from the tree read.
    ASSERT_TRUE(back.UpdateCompositeModel(false, false));
    std::int32_t column, row;
    double fx, fy;
    back.GetCompositeModel()->WorldToCell(30, 25, column, row, fx, fy);
    // The height under component "a" is still 2.0 with a base Z of -3.25: the base goes into the
    // relief's origin and is not added to the heights.
    ExpectHeight(back.GetCompositeModel()->GetHeight(column, row), 2.0f);
    EXPECT_FLOAT_EQ(back.GetCompositeModel()->GetOriginZ(), -3.25f);
}

TEST_F(cmManagerTest, ReadingRecomputesUnknownZRangesOfTopLevelComponents) {
    const utUuid master = cmTestAddMaster(manager, cmTestFlatMaster(1.5f));
    cmInstanceNode* node = cmTestAddInstance(manager, master, cmTestPlace(0, 1, 30, 25), 2, "unknown");
    // The range has to be unknown before writing; otherwise the check at the end could pass on a
    // stored value with nothing recomputed.
    ASSERT_FALSE(cmHasData(node->GetMaxZ()));
    const std::vector<std::uint8_t> bytes = StoreBytes([&](arArchive& ar) { manager.Serialize(ar); });
    Manager back;
    ASSERT_TRUE(LoadAll(bytes, [&](arArchive& ar) { back.Serialize(ar); }));
    const cmObjectNode* read = back.FindNode(node->GetId());
    ASSERT_NE(read, nullptr);
    EXPECT_NEAR(read->GetMaxZ(), 1.5f, 1e-4);   // sampled, single precision
}

TEST_F(cmManagerTest, BadManagerArchivesAreRefusedWithTheClassText) {
    const std::vector<std::uint8_t> tree = TreePart(manager);
    const std::string wrong = Manager::kWrongVersion;
    // Versions 2 to 5 are read elsewhere in these tests; here 6, 1 and -1 (all bits set) fall
    // outside that range on either side.
    EXPECT_EQ(ReadError(Join(tree, FromHex("06 00 00 00  00 00  00 00"))), wrong);
    EXPECT_EQ(ReadError(Join(tree, FromHex("01 00 00 00  00 00  00 00"))), wrong);
    EXPECT_EQ(ReadError(Join(tree, FromHex("FF FF FF FF  00 00  00 00"))), wrong);
    // A base Z that is not a number.
    EXPECT_EQ(ReadError(Join(tree, FromHex("04 00 00 00  00 00  00 00  00 00 00 00 00 00 F8 7F"))), wrong);
    // A version 2 master count that is negative or larger than the bytes left.
    EXPECT_EQ(ReadError(Join(tree, FromHex("02 00 00 00  00 00  00 00  FF FF FF FF"))), wrong);
    // The count is 2147483647, positive but far beyond the bytes left. Only the refusal is
    // required, not its wording.
    EXPECT_NE(ReadError(Join(tree, FromHex("02 00 00 00  00 00  00 00  FF FF FF 7F"))), "");
    // Something other than a relief where the composite stands.
    const vmmObjectNode entry;
    // A valid object of another class takes the composite's place, and the error has to name the
    // class that was expected.
    const std::vector<std::uint8_t> notRelief = StoreBytes([&](arArchive& ar) {
        manager.cmModelTree::Serialize(ar);
        ar << std::int32_t{5};
        ar.WriteObject(&entry);
    });
    EXPECT_NE(ReadError(notRelief).find("rlfDrawableRelief"), std::string::npos);
}

TEST_F(cmManagerTest, NothingIsWrittenWhileAnActiveComponentLives) {
    // The live count is shared by the whole process, so it is cleared first to keep nodes from
    // other tests out of the result.
    cmActiveComponentNode::ResetLiveCount();
    std::vector<std::uint8_t> out;
    {
        cmActiveComponentNode active;   // held outside the tree, as a command in flight does
        arArchive ar(out);
        EXPECT_THROW(manager.Serialize(ar), arException);
    }
    // The refusal has to come before the first byte is written. The inner scope has ended by now
    // and destroyed the node, so the same manager can be written again.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(StoreBytes([&](arArchive& ar) { manager.Serialize(ar); }).empty());
}

}  // namespace

// Seeds for modelmanager/fuzz, written by the manager itself; runs only when
// TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/modelmanager/fuzz/corpus build/modelmanager/tp_modelmanager_tests --gtest_filter='*FuzzSeeds*'
namespace {

TEST_F(cmManagerTest, FuzzSeeds) {
    tp::testing::FuzzSeeds seeds("CorvaneModelManagerFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    // This seed is taken before the manager is given a grid or components; the second one holds
    // both, plus a composite.
    seeds.Write("empty", StoreBytes([&](arArchive& ar) { manager.Serialize(ar); }));
    ASSERT_TRUE(manager.CreateWorkingModel(cmTestTargetCells, false, false));
    AddFlat(2.0f, 30, 25, 10, "a");
    AddFlat(1.0f, 60, 25, 8, "b");
    manager.SetTextureName("Oak");
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    seeds.Write("composite", StoreBytes([&](arArchive& ar) { manager.Serialize(ar); }));
}

}  // namespace

}  // namespace unity_CorvaneModelManagerStoreTest
