// The node's stored forms against fixtures written by data/node/make_node_fixtures.py
// from the format tables, not by our writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "arArchive.h"
#include "cmObjectNodeTestNode.h"
#include "gePlane.h"
#include "tfResult.h"
#include "tfStreamIO.h"
#include "utParameterList.h"

namespace unity_cmObjectNodeStoreTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the two stored forms of a node, the versioned archive and the tagged record, against
// fixture bytes. BuildFixtureNode sets up by hand the node that the golden files describe, so
// writing is tested apart from reading. Read and Write run the archive form through the same
// Serialize call. For damaged input Patched overwrites bytes of a golden file at a known offset;
// the archive form then throws, while the record form returns a code.
Bytes Fixture(const char* name) { return cmReadNodeFixture(name); }

// Also demands that the whole input is used up, so a field that is skipped at the end doesn't pass
// unnoticed. If Serialize throws, that check is not reached and the exception goes on to the
// caller.
void Read(cmObjectNode& node, const Bytes& bytes)
{
    arArchive in{std::span<const std::uint8_t>(bytes)};
    node.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
}

Bytes Write(cmObjectNode& node)
{
    Bytes out;
    // Made from a writable byte vector the archive stores, made from a span as in Read it loads;
    // Serialize is the same call for both.
    arArchive ar(out);
    node.Serialize(ar);
    return out;
}

// An empty string means the read went through. Only arException is caught, so an exception of
// another type fails the test instead of passing as a refusal.
std::string ReadError(const Bytes& bytes)
{
    cmTestPlaneNode node;
    try {
        Read(node, bytes);
    } catch (const arException& e) {
        return e.what();
    }
    return "";
}

// Takes the bytes by value, so the caller's golden copy stays whole for the next case. The offset
// plus the size must lie inside the data, as nothing here checks it.
Bytes Patched(Bytes bytes, std::size_t offset, const void* value, std::size_t size)
{
    std::memcpy(bytes.data() + offset, value, size);
    return bytes;
}

// Gives sixteen rising bytes, for example 0x20 to 0x2F for 0x20, so a shifted or swapped byte
// shows up in a comparison.
utUuid Sequence(std::uint8_t first)
{
    utUuid id;
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(first + i);
    return id;
}

// The node the fixture script writes as node-v11.bin, built through the API.
void BuildFixtureNode(cmTestPlaneNode& node)
{
    node.SetId(Sequence(0));
    node.SetName("Rose");
    node.SetCombineMode(1);
    // A failed ASSERT in a helper leaves only the helper; the calling test would go on with a
    // half-built node.
    ASSERT_TRUE(node.SetTransform(geMatrix3({2, 0, 10}, {0, 2, 20}, {0, 0, 1}), false));
    node.xyScale_ = 2.0f;   // the stored scale, not the rounded-diagonal measure
    node.localBox_ = geBox2(gePoint2(0, 0), gePoint2(4, 3));
    // This is the local box through the matrix: x runs from 0 * 2 + 10 to 4 * 2 + 10, and y from 0
    // * 2 + 20 to 3 * 2 + 20.
    node.worldBox_ = geBox2(gePoint2(10, 20), gePoint2(18, 26));
    node.SetHeightScale(1.5f);
    node.baseHeight_ = 0.25f;
    node.SetInt("Count", 3);
    node.colour_ = 0x0000FF;
    ASSERT_TRUE(node.SetColourMode(1));
    node.SetTiltEnabled(true);
    ASSERT_TRUE(node.SetTilt({10, 20}, {18, 20}, 30));
    node.SetAssociatedPreviewId(Sequence(0x20));
    node.minZ_ = 0.0f;
    node.maxZ_ = 2.5f;
}

TEST(cmObjectNodeArchive, Version11IsWrittenAndReadBackByteForByte)
{
    const Bytes golden = Fixture("node-v11.bin");
    cmTestPlaneNode built;
    BuildFixtureNode(built);
    EXPECT_TRUE(Write(built) == golden);

    cmTestPlaneNode read;
    Read(read, golden);
    EXPECT_EQ(read.GetName(), "Rose");
    EXPECT_EQ(read.GetId(), Sequence(0));
    EXPECT_EQ(read.GetCombineMode(), 1);
    EXPECT_EQ(read.GetColourMode(), 1);
    EXPECT_EQ(read.GetColour(), 0x0000FFu);
    EXPECT_EQ(read.GetXYScale(), 2.0f);
    EXPECT_EQ(read.GetInt("Count", 0, false), 3);
    EXPECT_EQ(read.GetPreviewId(), Sequence(0x20));
    EXPECT_EQ(read.GetMaxZ(), 2.5f);
    EXPECT_TRUE(read.HasTilt());
    EXPECT_EQ(read.GetParent(), nullptr);
    EXPECT_TRUE(IsNilUuid(read.GetParentId()));
    // Writing the node that was read covers the fields that the checks above don't ask for.
    EXPECT_TRUE(Write(read) == golden);
}

TEST(cmObjectNodeArchive, OldColoursBecomeColourModes)
{
    struct Case {
        const char* file;
        std::int32_t mode;
        std::uint32_t colour;
    };
    for (const Case& c : {Case{"node-v7-nocolour.bin", 0, 0x7F7F7F}, Case{"node-v7-red.bin", 1, 0x0000FF}}) {
        SCOPED_TRACE(c.file);
        cmTestPlaneNode node;
        Read(node, Fixture(c.file));
        EXPECT_EQ(node.GetColourMode(), c.mode);
        EXPECT_EQ(node.GetColour(), c.colour);
        EXPECT_EQ(node.GetName(), "Rose");
        EXPECT_FALSE(node.HasAssociatedPreview());
        // Files of this version leave the lowest height unset, and the node must say so instead of
        // answering 0.
        EXPECT_EQ(node.GetMinZ(), cmNoDataHeight);
    }
}

TEST(cmObjectNodeArchive, Version9MovesTheAssociatedPreviewOutOfTheParameters)
{
    cmTestPlaneNode node;
    Read(node, Fixture("node-v9-preview.bin"));
    EXPECT_EQ(node.GetPreviewId(), Sequence(0x20));
    EXPECT_TRUE(node.HasAssociatedPreview());
    // With the preview id moved out nothing is left in the list, and the node then has no list at
    // all, not an empty one.
    EXPECT_EQ(node.GetParameters(), nullptr);
}

TEST(cmObjectNodeArchive, Version8TiltAnglesAreConvertedToOuterUnits)
{
    // Stored: 45 degrees in local units on a node scaled by 2.
    cmTestPlaneNode node;
    Read(node, Fixture("node-v8-tilt.bin"));
    // At 45 degrees the rise equals the run. Scale 2 doubles the run but not the rise, so the
    // slope becomes 1/2 and the angle about 26.57 degrees.
    const double expected = std::atan(1.0 / 2.0) * 180.0 / M_PI;
    EXPECT_NEAR(node.GetTiltAngle(), expected, 1e-9);
    ASSERT_TRUE(node.HasTilt());
    // One local unit along the tilt is two outer units: a rise of 2 tan(angle) = 1.
    float h = 0.0f, offset = 0.0f;
    node.ApplyEffects(h, offset, {1, 0});
    EXPECT_NEAR(h, 1.0, 1e-6);
}

TEST(cmObjectNodeArchive, UnknownVersionsAndDamagedValuesAreRefused)
{
    const Bytes golden = Fixture("node-v11.bin");
    auto patched = [&](std::size_t offset, const void* value, std::size_t size) {
        return Patched(golden, offset, value, size);
    };
    // The two values lie on either side of what is accepted: one above the current version 11, and
    // one below zero.
    const std::int32_t twelve = 12, negative = -1;
    EXPECT_EQ(ReadError(patched(0, &twelve, 4)), "cmObjectNode::Serialize - wrong version");
    EXPECT_EQ(ReadError(patched(0, &negative, 4)), "cmObjectNode::Serialize - wrong version");

    // Offsets: version 4, id 16, isEmpty 1, mode 4, then toWorld at 25.
    const std::size_t toWorld = 25, toLocal = toWorld + 72, localBox = toLocal + 72 + 2;
    const double nan = NAN, zero = 0.0, inf = INFINITY;
    const float fnan = NAN;
    const std::size_t heightScale = localBox + 64;
    const struct {
        const char* what;
        Bytes bytes;
    } damaged[] = {
        {"NaN in toWorld", patched(toWorld + 8 * 2, &nan, 8)},
        {"singular toWorld", patched(toWorld, &zero, 8)},
        {"infinite toLocal", patched(toLocal + 8 * 4, &inf, 8)},
        {"NaN in localBox", patched(localBox, &nan, 8)},
        {"NaN height scale", patched(heightScale, &fnan, 4)},
    };
    for (const auto& d : damaged) EXPECT_EQ(ReadError(d.bytes), "cmObjectNode::Serialize - damaged node") << d.what;

    Bytes truncated(golden.begin(), golden.begin() + 300);
    // Any archive error will do here, because the message depends on the field in which the data
    // runs out.
    EXPECT_NE(ReadError(truncated), "");
}

// --- Tagged-record form ------------------------------------------------------------------

TEST(cmObjectNodeRecord, WrittenAsTheTableSaysAndReadBack)
{
    const Bytes golden = Fixture("node-record-v1.bin");
    cmTestPlaneNode built;
    BuildFixtureNode(built);
    tfMemoryIO out;
    ASSERT_EQ(built.WriteRecord(&out), tfResultOK);
    EXPECT_TRUE(out.Bytes() == golden);
    EXPECT_EQ(built.GetRecordSize(), golden.size());

    cmTestPlaneNode read;
    tfMemoryIO in(golden);
    ASSERT_EQ(read.ReadRecord(&in), tfResultOK);
    EXPECT_EQ(read.GetName(), "Rose");
    EXPECT_EQ(read.GetInt("Count", 0, false), 3);
    EXPECT_TRUE(read.HasTilt());
    // The built node had 0 as its lowest height, but the record doesn't carry it, so the reader is
    // left with the value for no data.
    EXPECT_EQ(read.GetMinZ(), cmNoDataHeight);
    tfMemoryIO again;
    ASSERT_EQ(read.WriteRecord(&again), tfResultOK);
    EXPECT_TRUE(again.Bytes() == golden);

    // An empty parameter list is written as none.
    cmTestPlaneNode bare;
    bare.SetInt("x", 1);
    // Leaves a parameter list without entries behind, which is not the same state as a node that
    // never had one.
    bare.DeleteParameter("x", UTP_INT);
    tfMemoryIO small;
    ASSERT_EQ(bare.WriteRecord(&small), tfResultOK);
    EXPECT_EQ(small.Bytes().size(), bare.GetRecordSize());
    EXPECT_EQ(small.Bytes().back(), 0);
}

// A failed read must not leave a half-filled node. The id stands before the matrix in the block,
// so it has already been read when a bad matrix is found, and still the node must keep its own.
TEST(cmObjectNodeRecord, ErrorCodesLeaveTheBlockAsItWas)
{
    const Bytes golden = Fixture("node-record-v1.bin");
    auto patched = [&](std::size_t offset, const void* value, std::size_t size) {
        return Patched(golden, offset, value, size);
    };
    const std::uint16_t two = 2;
    // Offsets: version 2, id 16, "Rose" 11, mode 6, visible 1, scales 12, colour mode 6,
    // colour 4, tilt 9 + 32, fade 9 + 32, then toWorld.
    const std::size_t toWorld = 2 + 16 + 11 + 6 + 1 + 12 + 6 + 4 + 41 + 41;
    const double nan = NAN, zero = 0.0;
    const struct {
        const char* what;
        Bytes bytes;
        int code;
    } cases[] = {
        {"block version 2", patched(0, &two, 2), tfResultVersionTooNew},
        {"truncated", Bytes(golden.begin(), golden.begin() + 200), tfResultReadFailed},
        {"NaN toWorld", patched(toWorld + 16, &nan, 8), tfResultReadFailed},
        {"singular toWorld", patched(toWorld, &zero, 8), tfResultReadFailed},
        {"NaN tilt angle", patched(2 + 16 + 11 + 6 + 1 + 12 + 6 + 4 + 1, &nan, 8), tfResultReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cmTestPlaneNode node;
        // Kept from before the read, since the comparison needs the id this node was made with.
        const utUuid before = node.GetId();
        tfMemoryIO in(c.bytes);
        EXPECT_EQ(node.ReadRecord(&in), c.code);
        EXPECT_EQ(node.GetId(), before);
        EXPECT_TRUE(node.GetToWorld().IsIdentity(0.0));
    }
    cmTestPlaneNode node;
    EXPECT_EQ(node.ReadRecord(nullptr), tfResultNoStream);
    EXPECT_EQ(node.WriteRecord(nullptr), tfResultNoStream);
}

}  // namespace

}  // namespace unity_cmObjectNodeStoreTest
