/*
 * Exercises a cmModelNode, a node that holds one relief, by storing it and reading it back,
 * sampling heights and colours at points, copying it and giving it a picture. Stored bytes go in
 * through ReadError, which turns an exception into text the tests can compare, and come out
 * through Write, which uses the same Serialize method. The height, box, copy and texture tests
 * start from SampleNode, which calculates the bounding box before anything is sampled. Each test
 * builds its own nodes, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "cmObjectNodeTestNode.h"
#include "cmTestModels.h"
#include "tpByteWriter.h"
#include "tpTestSupport.h"

namespace unity_cmModelNodeTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const char* name) { return cmReadNodeFixture(name); }

// Returns the exception's text, or an empty string when the read succeeds. On success it also
// expects the archive to be used up, so a reader that stops early is reported even if the values
// it took look right.
std::string ReadError(const Bytes& bytes, cmModelNode& node)
{
    arArchive in{std::span<const std::uint8_t>(bytes)};
    try {
        node.Serialize(in);
    } catch (const arException& e) {
        return e.what();
    }
    EXPECT_EQ(in.Remaining(), 0u);
    return "";
}

// The node is not const because Serialize is one method for both directions: an archive built on a
// vector makes it write, one built on a span makes it read.
Bytes Write(cmModelNode& node)
{
    Bytes out;
    arArchive ar(out);
    node.Serialize(ar);
    return out;
}

// The two fatal checks leave this helper before a null relief is used or the pointer runs past the
// grid. Heights are compared exactly and in storage order, which works because small whole numbers
// have exact float values.
void ExpectHeights(const cmModelNode& node, std::initializer_list<float> heights)
{
    const cmMeshModel* relief = node.GetRelief();
    ASSERT_NE(relief, nullptr);
    ASSERT_EQ(relief->GetColumns() * relief->GetRows(), static_cast<std::int32_t>(heights.size()));
    const float* h = relief->GetHeights();
    for (float expected : heights) EXPECT_EQ(*h++, expected);
}

// The model part of the fixtures after the node: version, flag, type, size, a
// 64-byte header and four heights, the texture tag and the shown flag.
constexpr std::size_t kModelPartV2 = 4 + 1 + 4 + 4 + 64 + 16 + 2 + 1;

TEST(cmModelNodeArchive, Version2RoundTripAndVersion1HasNoTexture)
{
    for (const char* file : {"model-node-v2.bin", "model-node-v1.bin"}) {
        SCOPED_TRACE(file);
        cmModelNode node;
        ASSERT_EQ(ReadError(Fixture(file), node), "");
        ExpectHeights(node, {0, 1, 2, 3});
        EXPECT_EQ(node.GetName(), "Rose");
        EXPECT_FALSE(node.HasTexture());
        EXPECT_FALSE(node.GetTextureShown());
        EXPECT_FALSE(node.IsTextureShown());

        // Flipped from the value just read, so a flag lost on writing would come back false. The
        // node still has no picture: the flag is stored for itself.
        node.SetTextureShown(true);
        const Bytes written = Write(node);
        cmModelNode again;
        ASSERT_EQ(ReadError(written, again), "");
        ExpectHeights(again, {0, 1, 2, 3});
        EXPECT_TRUE(again.GetTextureShown());
        // The second writing is compared with the first, not with the fixture, which may hold the
        // older version.
        EXPECT_TRUE(Write(again) == written);
    }
}

TEST(cmModelNodeArchive, WrongVersionsAndModelTypesThrowTheirTexts)
{
    cmModelNode node;
    EXPECT_EQ(ReadError(Fixture("model-node-type2.bin"), node), "cmModelNode::Serialize - wrong model type");
    Bytes v3 = Fixture("model-node-v2.bin");
    const std::int32_t three = 3;
    // The version is the first field of the model part, so it starts 4 + 1 + 4 + 4 + 64 + 16 + 2 +
    // 1 = 96 bytes before the end. What precedes it stays intact, so the read gets as far as the
    // version check.
    std::memcpy(v3.data() + v3.size() - kModelPartV2, &three, 4);
    cmModelNode other;
    EXPECT_EQ(ReadError(v3, other), "cmModelNode::Serialize - wrong version");
}

std::unique_ptr<cmModelNode> SampleNode()
{
    auto node = std::make_unique<cmModelNode>(cmTestSampleModel(), 0, "Sample");
    geBox2 box;
    // The box returned here is dropped. The call is made for what it leaves in the node: later
    // tests ask for GetLocalBox without calculating again.
    node->CalculateBoundingBox(box);
    return node;
}

TEST(cmModelNodeHeight, ReliefHeightScaledRaisedAndCombined)
{
    auto node = SampleNode();
    node->SetHeightScale(2.0f);
    node->SetBaseHeight(1.0f);
    node->SetColour(0x0000FF);
    const cmCellIndex cell;
    // Cell (1, 0) centre: the sample model interpolates to its cell value there.
    const gePoint2 p(1.0 + 0.75, -2.0 + 0.25);
    const float c = node->GetRelief()->GetHeightAt(p.x, p.y);
    ASSERT_TRUE(cmHasData(c));
    std::uint32_t colour = cmNoColour;
    // The relief's value is scaled, raised and then added to the height below: a value of 3 would
    // give 10 + 2 * 3 + 1 = 17.
    EXPECT_FLOAT_EQ(node->GetLocalHeight(p, 10.0f, &colour, false, false, cell), 10.0f + 2.0f * c + 1.0f);
    EXPECT_EQ(colour, 0x0000FFu);
    // Outside the relief's box, hidden, and a multiply node over no data.
    EXPECT_EQ(node->GetLocalHeight({-5, 0}, 10.0f, nullptr, false, false, cell), 10.0f);
    node->SetVisible(false);
    EXPECT_EQ(node->GetLocalHeight(p, 10.0f, nullptr, false, false, cell), 10.0f);
    // The first of the two flags makes a hidden node answer as if it were visible; without it the
    // height below comes back unchanged.
    EXPECT_FLOAT_EQ(node->GetLocalHeight(p, 10.0f, nullptr, true, false, cell), 10.0f + 2.0f * c + 1.0f);
    node->SetCombineMode(4);
    EXPECT_EQ(node->GetLocalHeight(p, cmNoDataHeight, nullptr, true, false, cell), cmNoDataHeight);
    // The base height is not multiplied by the placement's scale.
    node->SetCombineMode(0);
    ASSERT_TRUE(node->SetTransform(ScalingMatrix2D(gePoint2(0, 0), geVector2(2, 2)), false));
    // The expected value asks the node for its base height instead of repeating the 1.0 set above,
    // so it holds whatever the new placement did to the stored figure. The doubled scale does not
    // reach the relief's part, which stays 2 * c.
    EXPECT_FLOAT_EQ(node->GetLocalHeight(p, 0.0f, nullptr, true, false, cell), 2.0f * c + node->GetBaseHeight());
}

TEST(cmModelNodeHeight, BoxesFollowTheReliefAndThePlacement)
{
    auto node = SampleNode();
    EXPECT_EQ(node->GetLocalBox(), geBox2(gePoint2(1, -2), gePoint2(4.5, 0.5)));
    // Moving by 10 in x shifts only the world box: 1 becomes 11 and 4.5 becomes 14.5.
    ASSERT_TRUE(node->SetTransform(TranslationMatrix2D(geVector2(10, 0)), true));
    EXPECT_EQ(node->GetWorldBox(), geBox2(gePoint2(11, -2), gePoint2(14.5, 0.5)));
    EXPECT_GT(node->GetMemorySize(), node->GetRelief()->GetMemorySize());

    cmModelNode empty(nullptr, 2, "Empty");
    EXPECT_TRUE(empty.IsEmpty());
    // Starts as a valid box, so finding it invalid afterwards proves that the empty node reset it.
    geBox2 box(gePoint2(0, 0), gePoint2(1, 1));
    empty.CalculateBoundingBox(box);
    EXPECT_TRUE(box.IsInvalid());
    EXPECT_EQ(empty.GetLocalHeight({0, 0}, 3.0f, nullptr, true, false, {}), 3.0f);

    // Stored and read back, it stays empty.
    cmModelNode read;
    ASSERT_EQ(ReadError(Write(empty), read), "");
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_EQ(read.GetRelief(), nullptr);
}

TEST(cmModelNodeCopy, CopyAsNewMasterCopiesTheReliefModeAndName)
{
    auto node = SampleNode();
    node->SetCombineMode(3);
    const auto copy = node->CopyAsNewMaster();
    ASSERT_TRUE(copy);
    // A different pointer shows that the copy owns a relief of its own; the loop below shows that
    // the values agree all the same.
    EXPECT_NE(copy->GetRelief(), node->GetRelief());
    EXPECT_EQ(copy->GetCombineMode(), 3);
    EXPECT_EQ(copy->GetName(), "Sample");
    EXPECT_NE(copy->GetId(), node->GetId());
    const cmMeshModel& a = *node->GetRelief();
    const cmMeshModel& b = *copy->GetRelief();
    ASSERT_TRUE(a.HasSameGridSize(b));
    for (std::int32_t i = 0; i < a.GetColumns() * a.GetRows(); ++i) EXPECT_EQ(a.GetHeights()[i], b.GetHeights()[i]);
    EXPECT_EQ(b.GetOriginX(), a.GetOriginX());
}

TEST(cmModelNodeTexture, ColourModeTwoNeedsATexture)
{
    auto node = SampleNode();
    EXPECT_TRUE(node->CanHaveTexture());
    EXPECT_FALSE(node->HasTexture());
    // The refused call must leave the mode as it was, at 0, not half changed.
    EXPECT_FALSE(node->SetColourMode(2));
    EXPECT_EQ(node->GetColourMode(), 0);
    EXPECT_FALSE(node->LoadTexture("/nonexistent/picture.png", "None"));
    EXPECT_EQ(node->GetTextureFile(), "");
    node->RemoveTexture();
    EXPECT_FALSE(node->HasTexture());
}

// A 2 x 2 24-bit BMP of one colour (0x00BBGGRR).
std::string SolidBmp(std::uint32_t colour)
{
    tp::testing::ByteWriter w;
    // Two pixels of 3 bytes make 6, padded to 8 a row, so the pixels take 16 bytes. They start at
    // 14 + 40 = 54 and the whole file is 70 bytes.
    const std::uint32_t stride = 8, pixels = 2 * stride;   // rows padded to 4 bytes
    w.str("BM").u32(14 + 40 + pixels).u32(0).u32(14 + 40);
    w.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(pixels).i32(2835).i32(2835).u32(0).u32(0);
    for (int row = 0; row < 2; ++row) {
        // BMP stores blue, green, red, while the colour holds red in its low byte, so the high
        // byte goes first: 0x0000FF is written as 00 00 FF.
        for (int x = 0; x < 2; ++x) w.u8((colour >> 16) & 0xFF).u8((colour >> 8) & 0xFF).u8(colour & 0xFF);
        w.u16(0);
    }
    return std::string(w.b.begin(), w.b.end());
}

TEST(cmModelNodeTexture, LoadingTheSameFileInAnotherLetterCaseKeepsTheLoadedTexture)
{
    auto node = SampleNode();
    const std::string path = tp::testing::WriteTempFile(SolidBmp(0x0000FF), ".bmp");
    ASSERT_TRUE(node->LoadTexture(path, "Red"));
    EXPECT_TRUE(node->IsTextureShown());
    EXPECT_EQ(node->GetTextureName(), "Red");
    ASSERT_TRUE(node->SetColourMode(2));
    std::uint32_t colour = cmNoColour;
    const gePoint2 p(1.75, -1.75);
    node->GetLocalHeight(p, cmNoDataHeight, &colour, false, false, {});
    EXPECT_EQ(colour, 0x0000FFu);

    // The file now holds blue, but the name differs only in case: nothing reloads.
    {
        std::ofstream over(path, std::ios::binary | std::ios::trunc);
        over << SolidBmp(0xFF0000);
    }
    std::string shouted = path;
    // Changes ASCII letters only; digits, separators and the dot stay, so the two paths differ in
    // nothing but case.
    for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_TRUE(node->LoadTexture(shouted, "Shouted"));
    // The call succeeds but keeps the earlier path, and the archive check below finds the name
    // still "Red". A reload would have turned the sampled colour to 0xFF0000.
    EXPECT_EQ(node->GetTextureFile(), path);
    node->GetLocalHeight(p, cmNoDataHeight, &colour, false, false, {});
    EXPECT_EQ(colour, 0x0000FFu);

    // The texture travels in the archive.
    cmModelNode read;
    ASSERT_EQ(ReadError(Write(*node), read), "");
    EXPECT_TRUE(read.IsTextureShown());
    EXPECT_EQ(read.GetTextureName(), "Red");

    node->RemoveTexture();
    EXPECT_FALSE(node->HasTexture());
    // Colour mode 2 cannot stand without a texture, so removing the texture also takes the mode
    // back to 0.
    EXPECT_EQ(node->GetColourMode(), 0);
    std::remove(path.c_str());
}

}  // namespace

}  // namespace unity_cmModelNodeTest
