// The tree's archive form against fixtures written from the stored-form tables
// (data/tree/make_tree_fixtures.py): byte-exact round trips with the second root
// copy, the old instance and group versions, and damaged or cut input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmModelTreeTestTree.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"

namespace unity_cmModelTreeStoreTest {

using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// A file that cannot be opened is reported by name and gives an empty vector; the check is not
// fatal, so the calling test carries on with no bytes.
std::vector<std::uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(TP_TEST_DATA_DIR) + "/tree/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Store(cmModelTree& tree)
{
    return StoreBytes([&](arArchive& ar) { tree.Serialize(ar); });
}

// The offset of the i32 that follows a stored class name (an object's version).
std::size_t AfterClassName(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    // Finds the first occurrence, so the offset belongs to the first object stored with that class
    // name. A 13-letter name found at 20 gives 33, the byte right after the name.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(at, bytes.end()) << name;
    return static_cast<std::size_t>(at - bytes.begin()) + name.size();
}

// Overwrites four bytes in place and keeps the length, so all other offsets stay valid. The caller
// has to make sure that at + 4 does not pass the end.
void PutI32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The master's relief is the height field's own stored form, which the fixture
// holds uncompressed and the writer compresses: the bytes must agree up to the
// model node's own part (version, flags and relief block) and after the block
// (a null texture and the shown flag). The relief itself is the height field's
// tests' business.
constexpr std::size_t kFixtureModelPart = 96;   // len(model_part(2)) in the script
// Two bytes for the null texture's tag and one for the shown flag.
constexpr std::size_t kModelPartTail = 3;

// Compares the two ends byte for byte and judges the compressed middle by reading it back. For a
// fixture of 1000 bytes that means the first 904 and the last 3, and the first check makes sure
// that the written form is longer than 907 so that neither comparison leaves it.
void ExpectSameTree(const std::vector<std::uint8_t>& written, const std::vector<std::uint8_t>& fixture)
{
    ASSERT_GT(written.size(), fixture.size() - kFixtureModelPart + kModelPartTail);
    const std::size_t prefix = fixture.size() - kFixtureModelPart;
    EXPECT_TRUE(std::equal(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(prefix), written.begin()));
    EXPECT_TRUE(std::equal(fixture.end() - kModelPartTail, fixture.end(), written.end() - kModelPartTail));
    cmModelTree again;
    ASSERT_TRUE(LoadAll(written, [&](arArchive& ar) { again.Serialize(ar); }));
    const auto* master = dynamic_cast<const cmModelNode*>(again.GetMasters().at(0)->GetNode());
    ASSERT_NE(master, nullptr);
    // One known height stands for the relief that the byte comparison left out: it has to survive
    // being compressed and read again.
    EXPECT_EQ(master->GetRelief()->GetHeight(1, 1), 3.0f);
}

// Reads into a tree of its own, so a failed read leaves nothing behind for the next case.
std::string TreeError(const std::vector<std::uint8_t>& bytes)
{
    cmModelTree tree;
    return LoadError(bytes, [&](arArchive& ar) { tree.Serialize(ar); });
}

}  // namespace

TEST(cmModelTreeStore, TreesWithOneAndTwoTopLevelComponentsReadAndWriteBackByteForByte)
{
    for (const char* name : {"tree-one-instance.bin", "tree-two-components.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = Fixture(name);
        cmModelTree tree;
        ASSERT_TRUE(LoadAll(bytes, [&](arArchive& ar) { tree.Serialize(ar); }));
        const cmGroupNode& root = tree.GetRoot();
        EXPECT_EQ(root.GetName(), "Root");
        EXPECT_EQ(root.GetColourMode(), 3);
        EXPECT_EQ(root.GetParent(), nullptr);
        EXPECT_EQ(root.GetTree(), &tree);
        // The two fixtures differ in their number of top-level instances. All of them use the
        // single master, so the same number is expected as the master's use count below.
        const std::size_t count = std::string(name) == "tree-one-instance.bin" ? 1 : 2;
        ASSERT_EQ(root.GetChildCount(), count);
        for (const auto& child : root.GetChildren()) {
            EXPECT_EQ(child->GetParent(), &root);   // not the second copy of the root
            EXPECT_EQ(child->GetParentId(), root.GetId());
            EXPECT_EQ(child->FindOwningTree(), &tree);
        }
        EXPECT_EQ(root.GetChild(0)->GetName(), "A");
        ASSERT_EQ(tree.GetMasterCount(), 1u);
        EXPECT_EQ(tree.GetMasters()[0]->GetCount(), static_cast<std::int32_t>(count));
        EXPECT_TRUE(tree.ValidateMasters());
        ExpectSameTree(Store(tree), bytes);
    }
}

TEST(cmModelTreeStore, ATreeBuiltInMemoryComesBackWithItsShape)
{
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    cmGroupNode* group = cmTestAddGroup(tree, "group");
    cmTestAddInstance(tree, master, cmTestPlace(30, 1.5, 1, 2), 0, "in1", group->GetId());
    cmGroupNode* inner = cmTestAddGroup(tree, "inner", group->GetId());
    // Nested two groups deep, so the read has to restore parents at more than one level.
    cmTestAddInstance(tree, master, cmTestPlace(0, 1, 3, 0), 1, "in2", inner->GetId());
    cmTestAddInstance(tree, master, IdentityMatrix2D(), 4, "top");
    tree.RecalculateBounds();
    const std::vector<std::uint8_t> bytes = Store(tree);

    cmModelTree copy;
    ASSERT_TRUE(LoadAll(bytes, [&](arArchive& ar) { copy.Serialize(ar); }));
    EXPECT_TRUE(copy.ValidateMasters());
    // Looks the master up by the id it had in the first tree, so ids must survive storing. The
    // count of 3 stands for in1, in2 and top, wherever they hang in the tree.
    EXPECT_EQ(copy.FindMasterEntry(master)->GetCount(), 3);
    // Despite its name the variable holds the group `inner`, found by its id, as the name check
    // below confirms.
    const cmObjectNode* in2 = copy.FindNode(tree.FindNode(inner->GetId())->GetId());
    ASSERT_NE(in2, nullptr);
    EXPECT_EQ(in2->GetName(), "inner");
    EXPECT_EQ(in2->GetParent()->GetName(), "group");
    EXPECT_EQ(in2->GetParent()->GetParent(), &copy.GetRoot());
    const std::vector<std::uint8_t> again = Store(copy);
    // Storing the copy gives the same bytes, so nothing was reordered, renumbered or lost on the
    // way.
    EXPECT_EQ(again, bytes);
}

TEST(cmModelTreeStore, OldInstanceAndGroupVersionsTakeTheirRetiredFields)
{
    cmInstanceNode instance;
    // The file holds a single object and no tree, so it is read with ReadObjectAs. A fatal check
    // inside the lambda leaves only the lambda.
    ASSERT_TRUE(LoadAll(Fixture("instance-v3.bin"), [&](arArchive& ar) {
        auto read = ar.ReadObjectAs<cmInstanceNode>();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetXYScale(), 2.5f);
        EXPECT_EQ(read->GetColourMode(), 2);
        EXPECT_EQ(read->GetName(), "A");
    }));
    ASSERT_TRUE(LoadAll(Fixture("group-v2.bin"), [&](arArchive& ar) {
        auto read = ar.ReadObjectAs<cmGroupNode>();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetColourMode(), 2);
        EXPECT_EQ(read->GetChildCount(), 0u);
    }));
}

TEST(cmModelTreeStore, UnknownVersionsAndDamagedValuesAreRefusedWithTheClassText)
{
    struct Case {
        const char* file;
        const char* className;   // the version after it is patched; null: the tree's own
        std::int32_t version;
        const char* error;
    };
    // The numbers lie just outside what is read: the instance fixture itself is version 3, and 1
    // and 6 are refused; the group fixture is version 2, and 4 is refused.
    const Case cases[] = {
        {"tree-one-instance.bin", nullptr, 3, "cmModelTree::Serialize - wrong version"},
        {"tree-one-instance.bin", "vmmObjectNode", 2, "vmmObjectNode::Serialize - wrong version"},
        {"instance-v3.bin", "instance", 6, "cmInstanceNode::Serialize - wrong version"},
        {"instance-v3.bin", "instance", 1, "cmInstanceNode::Serialize - wrong version"},
        {"group-v2.bin", "group", 4, "cmGroupNode::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.version));
        std::vector<std::uint8_t> bytes = Fixture(c.file);
        const std::string cls = c.className ? c.className : "";
        // Counted from the end, because the instance's own fields come last: 4 for the version, 16
        // for the id, 4 for the scale and 1 for the flag make 25. For the group it is 4 + 4 + 1 =
        // 9.
        if (cls == "instance") PutI32(bytes, bytes.size() - 25, c.version);   // version, id, scale, flag
        else if (cls == "group") PutI32(bytes, bytes.size() - 9, c.version);  // version, count, flag
        else if (!cls.empty()) PutI32(bytes, AfterClassName(bytes, cls), c.version);
        else PutI32(bytes, 0, c.version);
        // The instance and group files hold one object each and are read as such, while the other
        // cases go through a whole tree.
        const std::string error = cls == "instance" || cls == "group"
                                      ? LoadError(bytes, [](arArchive& ar) { ar.ReadObject(nullptr); })
                                      : TreeError(bytes);
        EXPECT_EQ(error, c.error);
    }
    // A version 3 scale must be a positive number.
    std::vector<std::uint8_t> bytes = Fixture("instance-v3.bin");
    const float nan = std::nanf("");
    // The scale is the last field but one: 4 bytes and the 1-byte flag put it 5 before the end.
    // NaN is a telling value because each ordered comparison with it is false, so a reader that
    // only asked whether the scale is zero or less would accept it.
    std::memcpy(bytes.data() + bytes.size() - 5, &nan, sizeof nan);
    EXPECT_EQ(LoadError(bytes, [](arArchive& ar) { ar.ReadObject(nullptr); }),
              "cmInstanceNode::Serialize - damaged node");
}

TEST(cmModelTreeStore, ChildListsThatAreNoTreeAreRefused)
{
    // A node listed as its own child or under its own descendant, one owned elsewhere or listed
    // twice, a reference to the root and a chain of 101 levels must all end in the same text.
    for (const char* name : {"damaged-self.bin", "damaged-ancestor.bin", "damaged-owned.bin", "damaged-twice.bin",
                             "damaged-root-ref.bin", "deep-101.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TreeError(Fixture(name)), "cmGroupNode::Serialize - damaged tree");
    }
    // A hundred levels are a tree: its deepest node still finds the tree.
    cmModelTree tree;
    ASSERT_TRUE(LoadAll(Fixture("deep-100.bin"), [&](arArchive& ar) { tree.Serialize(ar); }));
    const cmObjectNode* node = &tree.GetRoot();
    int depth = 0;
    // Walks down the first children and stops at a node that is no group or at a group without
    // children. The root is not counted, so 100 is the number of levels below it, the deepest that
    // is still accepted.
    while (const auto* group = dynamic_cast<const cmGroupNode*>(node)) {
        if (group->GetChildCount() == 0) break;
        node = group->GetChild(0);
        ++depth;
    }
    EXPECT_EQ(depth, 100);
    EXPECT_EQ(node->FindOwningTree(), &tree);
}

TEST(cmModelTreeStore, CountsAreCheckedAgainstTheBytesThatRemain)
{
    const std::vector<std::uint8_t> good = Fixture("tree-two-components.bin");
    cmModelTree tree;
    ASSERT_TRUE(LoadAll(good, [&](arArchive& ar) { tree.Serialize(ar); }));
    // The root's child count follows its property block and group version; the
    // master count follows the whole root.
    cmGroupNode& root = tree.GetRoot();
    // The qualified call stores only the base class part, the property block. Lengths measured
    // with the writer hold for the fixture because its root is written back byte for byte, as the
    // first test checks.
    const std::size_t properties = StoreBytes([&](arArchive& ar) { root.cmObjectNode::Serialize(ar); }).size();
    const std::size_t wholeRoot = StoreBytes([&](arArchive& ar) { root.Serialize(ar); }).size();
    // The leading 4 is the tree's version. With a property block of 100 bytes the child count
    // would be at 4 + 100 + 4 = 108, after the group version; with a root of 500 bytes the master
    // count would be at 504.
    for (const std::size_t at : {4 + properties + 4, 4 + wholeRoot}) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> bytes = good;
        // A count of 2147483647 can never fit in the bytes that follow and has to be refused for
        // that reason, with its own text. The negative count below is refused as a damaged tree.
        PutI32(bytes, at, 0x7FFFFFFF);
        EXPECT_NE(TreeError(bytes).find("larger than the data that remains"), std::string::npos) << TreeError(bytes);
        PutI32(bytes, at, -1);
        EXPECT_NE(TreeError(bytes).find("damaged tree"), std::string::npos) << TreeError(bytes);
    }
}

TEST(cmModelTreeStore, EveryCutOfAStoredTreeFailsCleanly)
{
    for (const char* name : {"tree-one-instance.bin", "tree-two-components.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = Fixture(name);
        // Runs over each length from 0 to one byte short of the whole; the full length is left out
        // because it has to load.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            cmModelTree tree;
            // An error text is required but not a particular one, since the cut falls into a
            // different field each time.
            EXPECT_FALSE(LoadError(cut, [&](arArchive& ar) { tree.Serialize(ar); }).empty()) << size;
            // What was read stays a tree whose nodes know their parents.
            for (const auto& child : tree.GetRoot().GetChildren()) ASSERT_EQ(child->GetParent(), &tree.GetRoot());
        }
    }
}

// Writes starting inputs for a fuzzer and checks nothing about the tree. It is skipped, with the
// reason given by FuzzSeeds, when the seeds object tests false.
TEST(FuzzSeeds, cmModelTreeFuzz)
{
    tp::testing::FuzzSeeds seeds("cmModelTreeFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    seeds.Write("one-instance", Fixture("tree-one-instance.bin"));
    seeds.Write("two-components", Fixture("tree-two-components.bin"));
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    cmGroupNode* group = cmTestAddGroup(tree, "group");
    cmTestAddInstance(tree, master, cmTestPlace(30, 1.5, 1, 2), 0, "in", group->GetId());
    cmTestAddInstance(tree, master, IdentityMatrix2D(), 4, "top");
    tree.RecalculateBounds();
    // Adds a shape that the two fixtures do not have: a group with an instance in it as the root's
    // first child, followed by a top-level instance in multiply mode.
    seeds.Write("group-first", Store(tree));
}

}  // namespace unity_cmModelTreeStoreTest
