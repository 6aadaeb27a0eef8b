/*
 * Checks the stored form of a txtBlock with records built field by field, a kept file and blocks
 * made in memory. BlockRecord spells out the layout independently of the class; ReadBlock loads
 * such bytes and Bytes saves a block again, so comparing the two shows that reading and writing
 * agree. Damaged records must fail with an exact error text. The same blocks also serve as fuzz
 * seeds when seed writing is enabled. A change to the stored layout has to be matched in
 * BlockRecord and in the byte offset used for the negative line count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "txtArcText.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtTestFont.h"
#include "vdContourGroupList.h"
#include "tpTestRun.h"

namespace unity_txtBlockStoredTest {

using tp::testing::ByteWriter;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

const std::filesystem::path kFixture = std::filesystem::path(TP_TEST_DATA_DIR) / "txtBlock-v4.bin";

std::vector<std::uint8_t> Bytes(const arObject& o) {
    return StoreBytes([&](arArchive& ar) { ar.WriteObject(&o); });
}

// The span does not own the bytes; the caller's vector keeps them alive for the whole read.
std::unique_ptr<txtBlock> ReadBlock(const std::vector<std::uint8_t>& bytes) {
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    return ar.ReadObjectAs<txtBlock>();
}

// Writes nine doubles, m[0] to m[2], each as x, y, z. The order matters because whole records are
// compared byte for byte.
void Matrix(ByteWriter& w, const geMatrix3& m) {
    for (int i = 0; i < 3; ++i) w.f64(m[i].x).f64(m[i].y).f64(m[i].z);
}

// A block record of the version with no lines, a null base curve and arc,
// justification 2, no alignment, the transform and the stored inverse, and
// (by version) vertical, onCurve and curve position 3.
std::vector<std::uint8_t> BlockRecord(std::int32_t version, const geMatrix3& transform, const geMatrix3& inverse) {
    ByteWriter w;
    w.newClass("txtBlock");
    // vcCadObject v5: id, layer id, colour, reserved, attributes, state, mod
    // count, entity, no parameters, sheet.
    w.u32(5);
    // Every byte of the id differs, so a shifted or swapped read would show in the byte
    // comparison.
    for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(i + 1));
    for (int i = 0; i < 16; ++i) w.u8(0);
    w.u32(0xFF).u32(0).u32(0x82).u32(0x2A).i32(3).i32(-1).u16(0).i32(0);
    w.i32(version).i32(0);
    // Runs from 0xA0 to 0xAF, so byte 15 of the source curve id must read back as 0xAF.
    for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(0xA0 + i));
    w.i32(7).u16(0).i32(2).i32(0).u8(1);
    Matrix(w, transform);
    Matrix(w, inverse);
    w.u16(0);
    // Later versions only append fields, so a version 4 record is 1 + 1 + 4 = 6 bytes longer than
    // a version 1 record.
    if (version >= 2) w.u8(1);
    if (version >= 3) w.u8(1);
    if (version >= 4) w.i32(3);
    return w.b;
}

const geMatrix3 kMove = TranslationMatrix2D({5, 6});
const geMatrix3 kMoveBack = TranslationMatrix2D({-5, -6});

// The stored fixture: two lines, a bent arc, a transform.
std::unique_ptr<txtBlock> FixtureBlock() {
    // The font is destroyed on return, so callers may use only what the block keeps for itself.
    txtTestFont font;
    auto block = std::make_unique<txtBlock>("AB\r\nC", font, 1, 2, geVector2{1, 0}, false);
    block->CreateArcText();
    txtArcText* arc = block->GetArcText();
    // Dragging the bend handle 1.5 up from the apex gives the arc a shape other than the one
    // CreateArcText made.
    arc->DragHandle(txtArcText::kBend, {arc->GetApex().x, arc->GetApex().y + 1.5}, false, {});
    block->Transform(RotationMatrix2D({1, 1}, 30));
    return block;
}

}  // namespace

TEST(TxtBlockStored, EveryVersionReadsAndTheLatestWritesTheSameBytes) {
    for (std::int32_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        auto block = ReadBlock(BlockRecord(version, kMove, kMoveBack));
        ASSERT_TRUE(block);
        EXPECT_EQ(block->GetLineCount(), 0);
        EXPECT_EQ(block->GetSourceCurveId().bytes[15], 0xAF);
        EXPECT_EQ(block->GetSourceCurveModCount(), 7);
        EXPECT_EQ(block->GetJustification(), 2);
        EXPECT_FALSE(block->GetAlignToCurve());
        EXPECT_TRUE(block->HasTransform());
        EXPECT_EQ(block->GetInverseTransform(), kMoveBack);
        // A field the version does not have falls back to false or 0.
        EXPECT_EQ(block->IsVertical(), version >= 2);
        EXPECT_EQ(block->IsOnCurve(), version >= 3);
        EXPECT_EQ(block->GetCurvePosition(), version >= 4 ? 3 : 0);
        // Only the version 4 record can match the saved bytes, as the older ones lack trailing
        // fields.
        if (version == 4) {
            EXPECT_EQ(Bytes(*block), BlockRecord(4, kMove, kMoveBack));
        }
    }
}

TEST(TxtBlockStored, BadRecordsAreRefused) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    auto negative = BlockRecord(4, kMove, kMoveBack);
    // Offset of the line count: 6 bytes of class header, the 8 letters of the class name, 66 bytes
    // of vcCadObject data and the 4-byte version.
    const std::size_t lines = 6 + 8 + 66 + 4;
    // Four 0xFF bytes read as the signed count -1.
    negative[lines] = 0xFF, negative[lines + 1] = 0xFF, negative[lines + 2] = 0xFF, negative[lines + 3] = 0xFF;
    const Case cases[] = {
        {"version 5", BlockRecord(5, kMove, kMoveBack), "txtBlock::Serialize - wrong version"},
        {"version 0", BlockRecord(0, kMove, kMoveBack), "txtBlock::Serialize - wrong version"},
        {"a NaN transform", BlockRecord(4, ScalingMatrix2D(geVector2{nan, 1}), kMoveBack),
         "txtBlock::Serialize - invalid value"},
        {"an infinite inverse", BlockRecord(4, kMove, ScalingMatrix2D(geVector2{INFINITY, 1})),
         "txtBlock::Serialize - invalid value"},
        {"a negative line count", negative, "txtBlock::Serialize - invalid value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes, [](arArchive& ar) { ar.ReadObjectAs<txtBlock>(); }), c.error);
    }
}

TEST(TxtBlockStored, AnInconsistentStoredInverseIsRecomputed) {
    // The identity cannot undo a move by (5, 6), so the reader must replace it with a computed
    // inverse.
    auto block = ReadBlock(BlockRecord(4, kMove, IdentityMatrix2D()));
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->HasInverse());
    EXPECT_TRUE((block->GetTransform() * block->GetInverseTransform()).IsIdentity(1e-12));
    // A collapsing transform keeps the identity and marks the inverse missing.
    auto flat = ReadBlock(BlockRecord(4, ScalingMatrix2D(geVector2{0, 1}), IdentityMatrix2D()));
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->HasInverse());
    // With no inverse to compute, the stored identity is written back unchanged and the file stays
    // stable.
    EXPECT_EQ(Bytes(*flat), BlockRecord(4, ScalingMatrix2D(geVector2{0, 1}), IdentityMatrix2D()));
}

// When the variable names a directory, a new fixture is written there first. The test still reads
// kFixture from the test data directory. The reread block must match the file byte for byte, while
// the freshly built one is compared by length.
TEST(TxtBlockStored, TheKeptFixtureReadsAndSavesAgainByteForByte) {
    if (const char* out = std::getenv("TP_TEXT_WRITE_FIXTURE")) {
        std::ofstream file(std::filesystem::path(out) / kFixture.filename(), std::ios::binary);
        const auto bytes = Bytes(*FixtureBlock());
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream file(kFixture, std::ios::binary);
    ASSERT_TRUE(file) << kFixture;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    auto block = ReadBlock(bytes);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->GetLineCount(), 2);
    EXPECT_EQ(block->GetLine(0)->GetText(), "AB");
    EXPECT_EQ(block->GetLine(1)->GetText(), "C");
    // Owner pointers must point at the newly read block, for its lines and for its arc text alike.
    EXPECT_EQ(block->GetLine(1)->GetOwner(), block.get());
    ASSERT_TRUE(block->HasArcText());
    EXPECT_EQ(block->GetArcText()->GetOwner(), block.get());
    EXPECT_GT(block->GetArcText()->GetRadius(), 0.0);
    EXPECT_TRUE(block->HasTransform());
    EXPECT_TRUE(block->HasInverse());
    vdContourGroupList groups(true);
    EXPECT_TRUE(block->GetContours(&groups));
    // One group for each of the glyphs A, B and C.
    EXPECT_EQ(groups.Count(), 3);
    EXPECT_EQ(Bytes(*block), bytes);
    // Today's writer still makes the same file from the same edits.
    EXPECT_EQ(Bytes(*FixtureBlock()).size(), bytes.size());
}

TEST(FuzzSeeds, txtBlockFuzz) {
    tp::testing::FuzzSeeds seeds("txtBlockFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    seeds.Write("fixture", Bytes(*FixtureBlock()));
    // One seed per version lets the fuzzer start from every branch of the version-dependent tail.
    for (std::int32_t version = 1; version <= 4; ++version)
        seeds.Write("empty-v" + std::to_string(version), BlockRecord(version, kMove, kMoveBack));
    txtTestFont font;
    txtBlock vertical("A B\nC", font, 0, 0, {0, -1}, true);
    seeds.Write("vertical", Bytes(vertical));
}

}  // namespace unity_txtBlockStoredTest
