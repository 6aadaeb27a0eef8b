#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "cmTestModels.h"
#include "cpCompression.h"
#include "tfStreamIO.h"
#include "tpByteWriter.h"
#include "tpLzmaZeros.h"
#include "tpRefuseNew.h"
#include "tpTestSupport.h"
#include "utRecordingShell.h"

namespace unity_cmMeshModelStoreTest {

using tp::testing::Bytes;
using tp::testing::ByteWriter;

namespace {

void ExpectSameModel(const cmMeshModel& a, const cmMeshModel& b)
{
    ASSERT_TRUE(a.HasSameGridSize(b));
    EXPECT_EQ(a.GetSizeX(), b.GetSizeX());
    EXPECT_EQ(a.GetCellY(), b.GetCellY());
    EXPECT_EQ(a.GetOriginX(), b.GetOriginX());
    EXPECT_EQ(a.GetOriginZ(), b.GetOriginZ());
    for (std::int32_t r = 0; r < a.GetRows(); ++r)
        for (std::int32_t c = 0; c < a.GetColumns(); ++c) EXPECT_EQ(a.GetHeight(c, r), b.GetHeight(c, r)) << c << "," << r;
}

// The version 2 block header as the format table lays it out.
ByteWriter BlockHeader(std::uint32_t version, std::int32_t columns, std::int32_t rows, std::int32_t across,
                       std::int32_t down)
{
    ByteWriter w;
    w.u32(version).u32(1).i32(columns).i32(rows).i32(across).i32(down);
    const float fields[] = {float(columns), float(rows), 1, 1, 0, 0, 0, NAN, 0};
    for (float f : fields) w.raw(&f, 4);
    return w;
}

std::string ReadArchiveError(const Bytes& bytes)
{
    cmMeshModel m;
    arArchive in{std::span<const std::uint8_t>(bytes)};
    try {
        m.ReadFromArchive(in);
    } catch (const arException& e) {
        return e.what();
    }
    return "";
}

Bytes Compressed(const Bytes& raw, std::uint32_t claimedRawSize)
{
    Bytes packed;
    std::array<std::uint8_t, 5> props{};
    EXPECT_EQ(cpLzmaCompress(raw.data(), raw.size(), packed, 2 * raw.size() + 64, props), cpLzmaOK);
    ByteWriter w;
    w.i32(0).i32(static_cast<std::int32_t>(claimedRawSize)).i32(5).raw(props.data(), 5).i32(static_cast<std::int32_t>(packed.size()));
    w.raw(packed.data(), packed.size());
    return w.b;
}

// The archive form of compressed write data made elsewhere.
Bytes ArchiveOf(std::uint32_t rawSize, const std::array<std::uint8_t, 5>& props, const Bytes& packed)
{
    ByteWriter w;
    w.i32(0).i32(static_cast<std::int32_t>(rawSize)).i32(5).raw(props.data(), 5);
    w.i32(static_cast<std::int32_t>(packed.size())).raw(packed.data(), packed.size());
    return w.b;
}

// The tagged-record body of the same.
Bytes RecordOf(std::uint32_t rawSize, const std::array<std::uint8_t, 5>& props, const Bytes& packed)
{
    ByteWriter w;
    w.u16(1).u32(static_cast<std::uint32_t>(packed.size())).u8(1).u32(rawSize).raw(props.data(), 5);
    w.raw(packed.data(), packed.size());
    return w.b;
}

const char* const kEndsEarly = "cmMeshModel::InitialiseFromWriteData - the relief's data ends early";

}  // namespace

TEST(cmMeshModelStore, ArchiveFormIsACompressedVersionTwoBlock)
{
    auto model = cmTestSampleModel();
    model->SetHeight(2, 3, NAN);  // never reaches a stored form
    Bytes bytes;
    {
        arArchive out(bytes);
        model->WriteToArchive(out);
    }
    EXPECT_EQ(model->GetHeight(2, 3), cmNoDataHeight);

    // i32 0, raw size, 5, the property bytes, byte size, the data.
    ByteWriter head;
    head.i32(0).i32(64 + 4 * 35).i32(5).u8(0x5D).u8(0).u8(0).u8(0x10).u8(0);
    ASSERT_GT(bytes.size(), head.b.size() + 4);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 17), head.b);
    std::int32_t byteSize;
    std::memcpy(&byteSize, bytes.data() + 17, 4);
    ASSERT_EQ(static_cast<std::size_t>(byteSize), bytes.size() - 21);

    Bytes block(64 + 4 * 35);
    ASSERT_EQ(cpLzmaUncompress(bytes.data() + 21, byteSize, block.data(), block.size(), bytes.data() + 12), cpLzmaOK);
    ByteWriter expected;
    expected.u32(2).u32(1).i32(7).i32(5).i32(0).i32(0);
    // A NaN was replaced, so the range goes out unknown.
    const float fields[] = {3.5f, 2.5f, 0.5f, 0.5f, 1.0f, -2.0f, 0.5f, cmNoDataHeight, cmNoDataHeight};
    for (float f : fields) expected.raw(&f, 4);
    expected.u32(1).raw(model->GetHeights(), 4 * 35);
    EXPECT_EQ(block, expected.b);

    cmMeshModel back;
    arArchive in{std::span<const std::uint8_t>(bytes)};
    back.ReadFromArchive(in);
    ExpectSameModel(*model, back);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(cmMeshModelStore, VersionOneTilesFillTheGridAndClipAtItsEdge)
{
    // 20 x 10 cells in two tiles: a full one, then a constant one for columns 16-19.
    ByteWriter block = BlockHeader(1, 20, 10, 2, 1);
    block.u32(16).u32(4).u32(15);
    block.u8(2);
    for (int i = 0; i < 256; ++i) {
        const float f = static_cast<float>(i);
        block.raw(&f, 4);
    }
    const float constant = 7.5f;
    block.u8(1).raw(&constant, 4);
    ByteWriter archive;
    archive.i32(static_cast<std::int32_t>(block.b.size())).raw(block.b.data(), block.b.size());

    cmMeshModel m;
    arArchive in{std::span<const std::uint8_t>(archive.b)};
    m.ReadFromArchive(in);
    EXPECT_EQ(m.GetColumns(), 20);
    EXPECT_EQ(m.GetHeight(0, 0), 0.0f);
    EXPECT_EQ(m.GetHeight(15, 9), 15.0f + 16 * 9);
    EXPECT_EQ(m.GetHeight(16, 0), 7.5f);
    EXPECT_EQ(m.GetHeight(19, 9), 7.5f);
    float lo, hi;
    ASSERT_TRUE(m.GetHeightRange(lo, hi));  // NaN range in the block: computed afresh
    EXPECT_EQ(hi, 159.0f);

    // A tile kind other than 1 or 2, and a tile cut short, fail the read.
    Bytes badKind = archive.b;
    badKind[4 + block.b.size() - 5] = 3;
    EXPECT_EQ(ReadArchiveError(badKind), "cmMeshModel::ReadFromArchive - insufficient memory");
    Bytes cut(archive.b.begin(), archive.b.end() - 3);
    const auto cutSize = static_cast<std::int32_t>(cut.size() - 4);
    std::memcpy(cut.data(), &cutSize, 4);
    EXPECT_EQ(ReadArchiveError(cut), "cmMeshModel::ReadFromArchive - insufficient memory");
}

TEST(cmMeshModelStore, DamagedArchivesGiveTheClassText)
{
    auto model = cmTestSampleModel();
    Bytes good;
    {
        arArchive out(good);
        model->WriteToArchive(out);
    }
    Bytes wrongCount = good;
    wrongCount[8] = 4;
    EXPECT_EQ(ReadArchiveError(wrongCount), "cmMeshModel::ReadFromArchive - wrong number of compression properties");
    Bytes garbled = good;
    for (std::size_t i = 21; i < garbled.size(); ++i) garbled[i] ^= 0x5A;
    EXPECT_NE(ReadArchiveError(garbled).find("cmMeshModel::"), std::string::npos);
    Bytes hugeSize = good;
    hugeSize[20] = 0x7F;  // byte size far beyond the archive
    EXPECT_EQ(ReadArchiveError(hugeSize), "cmMeshModel::ReadFromArchive - insufficient memory");
    EXPECT_FALSE(ReadArchiveError(Bytes(good.begin(), good.end() - 1)).empty());
    // A plain block shorter than its own header.
    ByteWriter shortBlock;
    const Bytes header = BlockHeader(2, 1, 1, 0, 0).b;
    shortBlock.i32(56).raw(header.data(), 56);
    EXPECT_EQ(ReadArchiveError(shortBlock.b), "cmMeshModel::ReadFromArchive - insufficient memory");
}

// A few bytes of LZMA must not claim a grid that costs gigabytes: the block header
// is decoded first, its grid must be one the program makes, and the raw size must
// be the one that grid allows.
TEST(cmMeshModelStore, CompressedHeaderLimitsTheRawSize)
{
    const std::string tooLarge =
        "cmMeshModel::InitialiseFromWriteData - the relief's grid of 30000 x 30000 cells is larger than any the "
        "program makes (268435456 cells)";
    Bytes header = BlockHeader(2, 30000, 30000, 0, 0).u32(1).b;
    header.resize(header.size() + 4000, 0);
    EXPECT_EQ(ReadArchiveError(Compressed(header, 1000000)), tooLarge);
    const std::uint32_t needed = 64 + 4u * 30000u * 30000u;
    EXPECT_EQ(ReadArchiveError(Compressed(header, needed)), tooLarge);
    // A grid the program makes, with a raw size its grid does not allow.
    Bytes fits = BlockHeader(2, 100, 100, 0, 0).u32(1).b;
    fits.resize(fits.size() + 4000, 0);
    EXPECT_EQ(ReadArchiveError(Compressed(fits, 1000)), "cmMeshModel::ReadFromArchive - insufficient memory");
    // The smallest grid is read: its header is decoded from a stream that ends soon after.
    cmMeshModel one(1, 1, 1, 1);
    one.SetHeight(0, 0, 2.0f);
    Bytes oneBytes;
    {
        arArchive out(oneBytes);
        one.WriteToArchive(out);
    }
    EXPECT_EQ(ReadArchiveError(oneBytes), "");
    // A small grid whose data is missing fails where the data ends.
    const Bytes small = BlockHeader(2, 100, 100, 0, 0).u32(1).b;
    EXPECT_EQ(ReadArchiveError(Compressed(small, 64 + 4 * 10000)), kEndsEarly);
    // Version 1 tiles must cover the grid, which must be one the program makes.
    const Bytes tiled = BlockHeader(1, 30000, 30000, 1, 1).u32(16).u32(4).u32(15).u8(1).u32(0).b;
    EXPECT_EQ(ReadArchiveError(Compressed(tiled, static_cast<std::uint32_t>(tiled.size()))), tooLarge);
    ByteWriter uncompressed;
    uncompressed.i32(static_cast<std::int32_t>(tiled.size())).raw(tiled.data(), tiled.size());
    EXPECT_EQ(ReadArchiveError(uncompressed.b), tooLarge);
    const Bytes tiledFits = BlockHeader(1, 300, 300, 1, 1).u32(16).u32(4).u32(15).u8(1).u32(0).b;
    EXPECT_EQ(ReadArchiveError(Compressed(tiledFits, static_cast<std::uint32_t>(tiledFits.size()))),
              "cmMeshModel::ReadFromArchive - insufficient memory");
}

// What reading a compressed relief costs is what its data stands for: a gigabyte
// grid of zeros from a 152 KB record reads into the grid and the coder's window
// alone, whatever dictionary the record claims; cut short, or claiming a grid
// larger than the program makes, it is refused before the grid is made. Both
// roads (a job's archive, a component file's record) share the decoder.
#ifndef TP_SANITIZED_BUILD  // the sanitizers' allocator counts nothing for NewCeiling
TEST(cmMeshModelStore, CompressedReliefCostsWhatItsDataStandsFor)
{
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    constexpr std::int32_t kSide = 16384;  // the largest grid the program makes
    constexpr std::size_t kGrid = std::size_t{4} * kSide * kSide;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const Bytes head = BlockHeader(2, kSide, kSide, 0, 0).u32(1).b;
    const std::uint32_t rawSize = static_cast<std::uint32_t>(head.size() + kGrid);
    const Bytes whole = tp::testing::LzmaHeadThenZeros(head, kGrid);
    ASSERT_LT(whole.size(), 160u * 1024);
    const Bytes cut(whole.begin(), whole.begin() + 136 * 1024);
    const Bytes wideHead = BlockHeader(2, kSide + 1, kSide, 0, 0).u32(1).b;
    const std::uint32_t wideRaw = static_cast<std::uint32_t>(wideHead.size() + kGrid + 4 * kSide);
    const Bytes wide = tp::testing::LzmaHeadThenZeros(wideHead, wideRaw - wideHead.size());
    // Data a real encoder made, cut in half: its length alone cannot tell.
    cmMeshModel sample(512, 512, 512, 512);
    for (std::int32_t r = 0; r < 512; ++r)
        for (std::int32_t c = 0; c < 512; ++c) sample.SetHeight(c, r, static_cast<float>((c * 7919 + r * 104729) % 1000));
    cmMeshModel::WriteData sampleData;
    ASSERT_TRUE(sample.WriteToArchive(sampleData));
    const Bytes halfSample(sampleData.bytes.begin(), sampleData.bytes.begin() + sampleData.bytes.size() / 2);
    const std::array<std::uint8_t, 5> hugeDictionary = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto& props = tp::testing::kLzmaZerosProperties;

    enum class Road { Archive, Record };
    struct Case {
        const char* name;
        Road road;
        Bytes bytes;
        std::string error;   // empty: read
        std::size_t peak;    // bytes held at most while reading
    };
    const std::string wideError = "cmMeshModel::InitialiseFromWriteData - the relief's grid of 16385 x 16384 cells "
                                  "is larger than any the program makes (268435456 cells)";
    const Case cases[] = {
        {"the whole record", Road::Archive, ArchiveOf(rawSize, props, whole), "", kGrid * 13 / 10},
        {"the whole record claiming a 4 GiB dictionary", Road::Archive, ArchiveOf(rawSize, hugeDictionary, whole), "",
         kGrid * 13 / 10},
        {"the record cut short", Road::Archive, ArchiveOf(rawSize, props, cut), kEndsEarly, 256 * kMiB},
        {"the record cut short, in a component file", Road::Record, RecordOf(rawSize, props, cut), kEndsEarly,
         256 * kMiB},
        {"a grid wider than the program makes", Road::Archive, ArchiveOf(wideRaw, props, wide), wideError, kMiB},
        {"a real relief's data cut in half", Road::Archive,
         ArchiveOf(sampleData.rawSize, sampleData.properties, halfSample), kEndsEarly, 4 * 512 * 512 + 2 * kMiB},
        {"a real relief's data cut in half, in a component file", Road::Record,
         RecordOf(sampleData.rawSize, sampleData.properties, halfSample), kEndsEarly, 4 * 512 * 512 + 2 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.ClearRecords();
        std::string error;
        std::size_t peak = 0;
        auto model = std::make_unique<cmMeshModel>();
        {
            tp::testing::NewCeiling ceiling(std::size_t{2} << 30);
            if (c.road == Road::Archive) {
                arArchive in{std::span<const std::uint8_t>(c.bytes)};
                try {
                    model->ReadFromArchive(in);
                } catch (const arException& e) {
                    error = e.what();
                }
            } else {
                tfMemoryIO in(c.bytes);
                if (model->ReadRecord(&in) != 0)
                    error = shell.Messages().empty() ? "no message" : shell.Messages()[0].text.substr(7);
            }
            peak = ceiling.Peak();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_LE(peak, c.peak);
        if (c.error.empty()) {
            ASSERT_EQ(model->GetColumns(), kSide);
            ASSERT_EQ(model->GetRows(), kSide);
            EXPECT_EQ(model->GetHeight(0, 0), 0.0f);
            EXPECT_EQ(model->GetHeight(kSide - 1, kSide - 1), 0.0f);
            EXPECT_EQ(model->GetSizeX(), static_cast<float>(kSide));
        }
    }
}
#endif

TEST(cmMeshModelStore, TaggedFormRoundTripsAndRefusesBadBodies)
{
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    auto model = cmTestSampleModel();
    cmMeshModel::WriteData data;
    ASSERT_TRUE(model->WriteToArchive(data));
    tfMemoryIO stream;
    ASSERT_EQ(cmMeshModel::WriteRecord(data, &stream), 0);
    EXPECT_EQ(stream.Bytes().size(), cmMeshModel::GetRecordSize(data));
    EXPECT_EQ(cmMeshModel::GetRecordSize(data), 16 + data.bytes.size());
    EXPECT_EQ(cmMeshModel::WriteRecord(data, nullptr), 3);

    tfMemoryIO in(stream.Bytes());
    cmMeshModel back;
    ASSERT_EQ(back.ReadRecord(&in), 0);
    ExpectSameModel(*model, back);
    EXPECT_EQ(back.ReadRecord(nullptr), 3);

    Bytes newer = stream.Bytes();
    newer[0] = 2;
    tfMemoryIO newerIn(newer);
    EXPECT_EQ(cmMeshModel().ReadRecord(&newerIn), 4);
    tfMemoryIO cut(Bytes(stream.Bytes().begin(), stream.Bytes().end() - 1));
    EXPECT_EQ(cmMeshModel().ReadRecord(&cut), 10);
    EXPECT_TRUE(shell.Messages().empty());

    Bytes garbled = stream.Bytes();
    garbled[16] ^= 0xFF;
    garbled[17] ^= 0xFF;
    tfMemoryIO garbledIn(garbled);
    EXPECT_EQ(cmMeshModel().ReadRecord(&garbledIn), 10);
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text.rfind("ERROR: cmMeshModel::", 0), 0u);
}

TEST(cmMeshModelStore, PackedHeightsFromPythonsZlib)
{
    TP_REQUIRE_PYTHON_MODULE("zlib");
    // 3 x 2 cells: base 1, range 6.5; levels 0 (no data), 1, 65001 and 32501.
    const auto r = tp::testing::RunPython(
        "import struct, zlib\n"
        "raw = struct.pack('<ff6H', 1.0, 6.5, 0, 1, 65001, 32501, 1, 0)\n"
        "print(zlib.compress(raw).hex())\n");
    ASSERT_EQ(r.exitCode, 0);
    Bytes packed;
    for (std::size_t i = 0; i + 1 < r.out.size(); i += 2) packed.push_back(static_cast<std::uint8_t>(std::stoi(r.out.substr(i, 2), nullptr, 16)));
    cmMeshModel m(3, 2, 3, 2);
    ASSERT_TRUE(m.ReadPackedHeights(packed.data(), packed.size()));
    EXPECT_EQ(m.GetHeight(0, 0), cmNoDataHeight);
    EXPECT_EQ(m.GetHeight(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(m.GetHeight(2, 0), 7.5f);
    EXPECT_FLOAT_EQ(m.GetHeight(0, 1), 4.25f);
    cmMeshModel wrongSize(2, 2, 2, 2);
    EXPECT_FALSE(wrongSize.ReadPackedHeights(packed.data(), packed.size()));
    // A few bytes cannot inflate to a 4096 x 4096 grid: refused before its buffer is made.
    cmMeshModel large(4096, 4096, 1, 1);
    tp::testing::NewCeiling ceiling(std::size_t{1} << 20);
    EXPECT_FALSE(large.ReadPackedHeights(packed.data(), packed.size()));
    EXPECT_LE(ceiling.Largest(), std::size_t{1} << 20);
    EXPECT_FALSE(cmMeshModel().ReadPackedHeights(packed.data(), packed.size()));
}

TEST(cmMeshModelStore, FailedCompressionWarnsAndWritesTheBlockPlain)
{
    // Compression itself cannot fail on demand here; what the reader must accept is
    // the plain form the writer falls back to.
    auto model = cmTestSampleModel();
    cmMeshModel::WriteData data;
    ASSERT_TRUE(model->WriteToArchive(data));
    cmMeshModel::WriteData plain;
    plain.rawSize = data.rawSize;
    plain.bytes.resize(data.rawSize);
    ASSERT_EQ(cpLzmaUncompress(data.bytes.data(), data.bytes.size(), plain.bytes.data(), plain.bytes.size(),
                               data.properties.data()),
              cpLzmaOK);
    tfMemoryIO stream;
    ASSERT_EQ(cmMeshModel::WriteRecord(plain, &stream), 0);
    tfMemoryIO in(stream.Bytes());
    cmMeshModel back;
    ASSERT_EQ(back.ReadRecord(&in), 0);
    ExpectSameModel(*model, back);
    std::string message;
    EXPECT_FALSE(cmMeshModel().InitialiseFromWriteData(cmMeshModel::WriteData{}, message));
    EXPECT_EQ(message, "cmMeshModel::InitialiseFromWriteData - Invalid data passed in");
}

// A model stored by this program stays readable: the file in tests/data was
// written by WriteToArchive and must keep reading as the same grid. Set
// TP_REGENERATE_DATA to a folder to write a fresh copy there.
TEST(cmMeshModelStore, StoredArchiveFileStaysReadable)
{
    auto model = cmTestSampleModel();
    if (const char* folder = std::getenv("TP_REGENERATE_DATA")) {
        Bytes bytes;
        arArchive out(bytes);
        model->WriteToArchive(out);
        std::FILE* f = std::fopen((std::string(folder) + "/mesh-model-archive.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::FILE* f = std::fopen(TP_TEST_DATA_DIR "/mesh-model-archive.bin", "rb");
    ASSERT_NE(f, nullptr);
    Bytes bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    cmMeshModel back;
    arArchive in{std::span<const std::uint8_t>(bytes)};
    back.ReadFromArchive(in);
    model->CheckValid();
    ExpectSameModel(*model, back);
}

}  // namespace unity_cmMeshModelStoreTest
