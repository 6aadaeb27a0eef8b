// The component records (tags 9 to 12) against fixtures written from the record
// tables by tests/data/records/make_record_fixtures.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "cmModelNode.h"
#include "cmObjectNodeTestNode.h"
#include "tfComponentRecords.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"
#include "tfTaggedFile.h"
#include "utParameterList.h"
#include "vdContour.h"
#include "vdEnvelopeDistorter.h"

namespace unity_tfComponentRecordsTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const std::string& name) { return cmReadNodeFixture(("../records/" + name).c_str()); }

// The property block every fixture record carries (the node fixtures' one).
const std::size_t kBlock = cmReadNodeFixture("node-record-v1.bin").size();

// Works on its own copy, so one fixture can serve many cases. The value goes in with the host's
// byte order, offset + size must lie inside the bytes, and no length field is adjusted to match.
Bytes Patched(Bytes bytes, std::size_t offset, const void* value, std::size_t size)
{
    std::memcpy(bytes.data() + offset, value, size);
    return bytes;
}

// Keeps the first size bytes, which must not exceed what is there. The header still states the
// full length, so a reader runs out of stream rather than meeting a shorter record.
Bytes Cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

// Sixteen consecutive byte values, so Sequence(0x40) is 40 to 4F. A swapped or shifted byte shows
// up in a comparison.
utUuid Sequence(std::uint8_t first)
{
    utUuid id;
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(first + i);
    return id;
}

// Reads one record as the factory does, but hands back the payload reader's code.
template <class Kind>
int ReadCode(const Bytes& bytes)
{
    tfMemoryIO in(bytes);
    tfTaggedRecord header(0);
    if (const int r = header.ReadHeader(&in); r != tfResultOK) return r;
    Kind record;
    // The payload reader knows the record's length only from the header, and the damaged-length
    // cases below depend on it being carried over.
    record.CopyHeader(header);
    return record.ReadPayload(&in);
}

template <class Kind>
std::unique_ptr<Kind> ReadAs(const Bytes& bytes)
{
    tfMemoryIO in(bytes);
    std::unique_ptr<tfTaggedRecord> read = tfReadRecord(&in);
    // A null record from the factory also casts to null, so a failed read and a record of another
    // kind both end in the same failed expectation.
    auto* kind = dynamic_cast<Kind*>(read.get());
    EXPECT_NE(kind, nullptr);
    if (!kind) return nullptr;
    // Ownership moves only after the cast has succeeded; until then read still owns the record and
    // frees it on the early return.
    read.release();
    return std::unique_ptr<Kind>(kind);
}

Bytes Written(tfTaggedRecord& record)
{
    tfMemoryIO out;
    // Expectations rather than assertions, since a gtest ASSERT cannot be used in a function that
    // returns a value. The bytes come back even when a check fails.
    EXPECT_EQ(record.Write(&out), tfResultOK);
    EXPECT_EQ(out.Bytes().size(), record.CalculateRecordSize());
    return out.Bytes();
}

// The fixtures' property block, as cmObjectNodeStoreTest reads it.
void ExpectFixtureBlock(const cmObjectNodeProperties& block)
{
    EXPECT_EQ(block.GetId(), Sequence(0));
    EXPECT_EQ(block.GetName(), "Rose");
    EXPECT_EQ(block.GetCombineMode(), 1);
    EXPECT_EQ(block.GetColour(), 0x0000FFu);
    EXPECT_EQ(block.GetToWorld()[0][2], 10.0);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(block.GetParameters(), nullptr);
    EXPECT_NE(block.GetTiltPlane(), nullptr);
}

}  // namespace

// --- Golden bytes ----------------------------------------------------------------------

TEST(tfComponentRecords, InstanceGroupAndDistortedRecordsReadAndWriteBackByteForByte)
{
    const Bytes instanceBytes = Fixture("instance.bin");
    auto instance = ReadAs<tfModelInstanceInfoRecord>(instanceBytes);
    ASSERT_NE(instance, nullptr);
    ExpectFixtureBlock(*instance);
    EXPECT_EQ(instance->masterId, Sequence(0x40));
    EXPECT_TRUE(Written(*instance) == instanceBytes);

    const Bytes groupBytes = Fixture("group.bin");
    auto group = ReadAs<tfGroupInstanceInfoRecord>(groupBytes);
    ASSERT_NE(group, nullptr);
    ExpectFixtureBlock(*group);
    // Asserted before the indexing below, which would run past the end of a shorter list.
    ASSERT_EQ(group->memberIds.size(), 2u);
    EXPECT_EQ(group->memberIds[0], Sequence(0x50));
    EXPECT_EQ(group->memberIds[1], Sequence(0x60));
    EXPECT_TRUE(Written(*group) == groupBytes);

    const Bytes distortedBytes = Fixture("distorted.bin");
    auto distorted = ReadAs<tfDistortedInstanceInfoRecord>(distortedBytes);
    ASSERT_NE(distorted, nullptr);
    ExpectFixtureBlock(*distorted);
    EXPECT_EQ(distorted->masterId, Sequence(0x40));
    EXPECT_EQ(distorted->cellSize, 0.5);
    EXPECT_EQ(distorted->matrix, geMatrix3({0.25, 0, 0}, {0, 0.5, 0}, {0, 0, 1}));
    EXPECT_EQ(distorted->corners, (std::array<std::int32_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(distorted->contourRecord.tag, tfTagContour);
    ASSERT_NE(distorted->contourRecord.GetContour(), nullptr);
    EXPECT_EQ(distorted->contourRecord.GetContour()->Count(), 4);
    EXPECT_TRUE(Written(*distorted) == distortedBytes);
}

TEST(tfComponentRecords, MasterRecordReadsItsInnerRecordsAndWritesTheReliefCompressed)
{
    const Bytes golden = Fixture("master.bin");
    auto master = ReadAs<tfMasterModelRecord>(golden);
    ASSERT_NE(master, nullptr);
    ExpectFixtureBlock(master->instanceRecord);
    ASSERT_NE(master->meshRecord.GetModel(), nullptr);

    // The relief is stored uncompressed in the fixture and the writer always packs
    // it, so only the header fields and the instance record can match byte for
    // byte; the relief must come back with the same heights.
    const Bytes written = Written(*master);
    // The inner instance record is a 10-byte header, the property block and a 16-byte master id.
    const std::size_t instanceSize = 10 + kBlock + 16;
    // Both ranges start at 10 to leave out the master's own header, whose length field changes
    // with the size of the packed relief.
    EXPECT_TRUE(Bytes(written.begin() + 10, written.begin() + 10 + static_cast<long>(instanceSize)) ==
                Bytes(golden.begin() + 10, golden.begin() + 10 + static_cast<long>(instanceSize)));
    // The mesh record follows the instance record directly. Tags take two bytes with the low one
    // first, so a single byte is enough to compare here.
    EXPECT_EQ(written[10 + instanceSize], tfTagMeshModel);
    // 16 is the mesh record's 10-byte header plus 6 bytes into its body.
    EXPECT_EQ(written[10 + instanceSize + 16], 1);  // the mesh body's compressed flag
    auto again = ReadAs<tfMasterModelRecord>(written);
    ASSERT_NE(again, nullptr);
    // Once packed, the bytes must be stable: reading and writing them again may not change
    // anything.
    EXPECT_TRUE(Written(*again) == written);

    std::unique_ptr<cmModelNode> node = again->CreateModelNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(again->CreateModelNode(), nullptr);  // the relief went to the first node
    ExpectFixtureBlock(*node);
    EXPECT_EQ(node->GetInt("Count", 0, false), 3);
    EXPECT_EQ(node->GetTiltAngle(), 30.0);
    const cmMeshModel* relief = node->GetRelief();
    ASSERT_NE(relief, nullptr);
    ASSERT_EQ(relief->GetColumns(), 2);
    ASSERT_EQ(relief->GetRows(), 2);
    // The fixture's heights are 0, 1, 2, 3 in storage order, so a swap of rows and columns would
    // show.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(relief->GetHeights()[i], static_cast<float>(i));
}

TEST(tfComponentRecords, AFileOfTheseTagsReadsThemAsTheirKindsAndWritesBackTheSameBytes)
{
    // The fixture is what older builds kept as unknown records; a master written
    // by this build (its relief packed) joins it.
    Bytes file = Fixture("component-file.bin");
    const Bytes master = Written(*ReadAs<tfMasterModelRecord>(Fixture("master.bin")));
    // Records lie back to back with no count or index to update, so appending the bytes is enough
    // to add one.
    file.insert(file.end(), master.begin(), master.end());

    tfMemoryIO in(file);
    tfTaggedFile read;
    // The identifier is read before the other records. The comparison at the end covers the whole
    // file, so the entry list must account for the identifier's bytes too.
    ASSERT_EQ(read.ReadIdentifier(&in), tfResultOK);
    ASSERT_EQ(read.ReadAll(&in), tfResultOK);
    const std::uint16_t tags[] = {2, 16, 9, 11, 10, 12};
    std::vector<tfTaggedRecord*> got;
    for (auto* e = read.GetFirstEntry(); e; e = tfTaggedFile::GetNextEntry(e)) got.push_back(tfTaggedFile::GetRecord(e));
    // Must stop the test on a mismatch, because the loop below indexes tags by the position in
    // got.
    ASSERT_EQ(got.size(), std::size(tags));
    tfMemoryIO out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->tag, tags[i]) << i;
        ASSERT_EQ(got[i]->Write(&out), tfResultOK) << i;
    }
    // A matching tag and matching bytes would also hold for a record kept as unknown, so the cast
    // checks that tag 10 was given its own class.
    EXPECT_NE(dynamic_cast<tfGroupInstanceInfoRecord*>(got[4]), nullptr);
    EXPECT_TRUE(out.Bytes() == file);
}

// --- What the records make --------------------------------------------------------------

TEST(tfComponentRecords, TheEnvelopeDistorterFollowsTheContourAndItsCorners)
{
    auto distorted = ReadAs<tfDistortedInstanceInfoRecord>(Fixture("distorted.bin"));
    ASSERT_NE(distorted, nullptr);
    std::unique_ptr<vdEnvelopeDistorter> distorter = distorted->CreateEnvelopeDistorter();
    ASSERT_NE(distorter, nullptr);
    ASSERT_TRUE(distorter->HasEnvelope());
    EXPECT_EQ(distorter->Resolution(), 100);
    // The envelope is the 4 x 3 rectangle: the unit square maps onto it affinely.
    const struct {
        double u, v, x, y;
    } points[] = {{0, 0, 0, 0}, {1, 0, 4, 0}, {1, 1, 4, 3}, {0.5, 0.5, 2, 1.5}};
    // With the corners in the order 0, 1, 2, 3 the map is x = 4u, y = 3v, so (0.5, 0.5) must land
    // on (2, 1.5).
    for (const auto& p : points) {
        gePoint2 out;
        distorter->MapXY(out, p.u, p.v);
        EXPECT_NEAR(out.x, p.x, 1e-9);
        EXPECT_NEAR(out.y, p.y, 1e-9);
    }

    // A record that has no contour gives no distorter at all, rather than one without an envelope.
    tfDistortedInstanceInfoRecord bare;
    EXPECT_EQ(bare.CreateEnvelopeDistorter(), nullptr);
}

TEST(tfComponentRecords, RecordsBuiltInCodeWriteAndReadBack)
{
    auto envelope = std::make_unique<vdContour>(0.001);
    // Each line starts where the one before it ends and the last returns to (0, 0, 0), which
    // closes a 2 x 2 square.
    envelope->AddLine(gePoint3(0, 0, 0), gePoint3(2, 0, 0));
    envelope->AddLine(gePoint3(2, 0, 0), gePoint3(2, 2, 0));
    envelope->AddLine(gePoint3(2, 2, 0), gePoint3(0, 2, 0));
    envelope->AddLine(gePoint3(0, 2, 0), gePoint3(0, 0, 0));
    tfDistortedInstanceInfoRecord distorted(std::move(envelope));
    EXPECT_EQ(distorted.tag, tfTagDistortedInstanceInfo);
    // The length is already right after construction. The name is set later, so Written compares
    // against a newly calculated size instead of this field.
    EXPECT_EQ(distorted.length, distorted.CalculateRecordSize());
    distorted.SetName("Wave");
    distorted.cellSize = 0.25;
    // Rotated by one place, so a reader that fell back to the plain order 0, 1, 2, 3 would be
    // caught.
    distorted.corners = {1, 2, 3, 0};
    auto distortedBack = ReadAs<tfDistortedInstanceInfoRecord>(Written(distorted));
    ASSERT_NE(distortedBack, nullptr);
    EXPECT_EQ(distortedBack->GetName(), "Wave");
    EXPECT_EQ(distortedBack->cellSize, 0.25);
    EXPECT_EQ(distortedBack->corners, distorted.corners);

    tfGroupInstanceInfoRecord group;
    group.memberIds = {Sequence(1), Sequence(2), Sequence(3)};
    auto groupBack = ReadAs<tfGroupInstanceInfoRecord>(Written(group));
    ASSERT_NE(groupBack, nullptr);
    EXPECT_EQ(groupBack->memberIds, group.memberIds);
    EXPECT_EQ(groupBack->GetId(), group.GetId());

    cmMeshModel relief(3, 2, 3.0f, 2.0f);
    for (int i = 0; i < 6; ++i) relief.GetHeights()[i] = 0.5f * static_cast<float>(i);
    // The record only borrows relief, which must therefore outlive it. The record read back holds
    // a relief of its own and can hand that to a node.
    tfMasterModelRecord master(relief);
    master.instanceRecord.SetName("Leaf");
    auto masterBack = ReadAs<tfMasterModelRecord>(Written(master));
    ASSERT_NE(masterBack, nullptr);
    auto node = masterBack->CreateModelNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetName(), "Leaf");
    ASSERT_NE(node->GetRelief(), nullptr);
    // Compared bit for bit, as packing the heights may not round them.
    EXPECT_EQ(std::memcmp(node->GetRelief()->GetHeights(), relief.GetHeights(), 6 * sizeof(float)), 0);
    EXPECT_EQ(master.CreateModelNode(), nullptr);  // a borrowed relief is not the record's to give
}

TEST(tfComponentRecords, RecordsWithoutTheirContourOrReliefWriteNothing)
{
    tfDistortedInstanceInfoRecord distorted;
    tfMasterModelRecord master;
    tfModelInstanceInfoRecord instance;
    EXPECT_EQ(master.length, master.CalculateRecordSize());
    // Header, property block and the 16-byte master id.
    EXPECT_EQ(instance.length, 10 + instance.GetRecordSize() + 16);
    tfMemoryIO out;
    EXPECT_EQ(distorted.Write(&out), tfResultNothingToWrite);
    EXPECT_EQ(master.Write(&out), tfResultNothingToWrite);
    // A refused write must leave the stream empty; a stray header would spoil whatever is written
    // after it.
    EXPECT_TRUE(out.Bytes().empty());
    // The missing stream is reported ahead of missing content: distorted and master have nothing
    // to write, yet they must return the same code as instance.
    for (tfTaggedRecord* r : std::initializer_list<tfTaggedRecord*>{&distorted, &master, &instance})
        EXPECT_EQ(r->Write(nullptr), tfResultNoStream);
}

// --- Damaged records ------------------------------------------------------------------

TEST(tfComponentRecords, DamagedRecordsAreRefusedWithTheirCodes)
{
    const Bytes instance = Fixture("instance.bin"), group = Fixture("group.bin");
    const Bytes distorted = Fixture("distorted.bin"), master = Fixture("master.bin");
    // Each component record's own fields begin here, behind its 10-byte header and the property
    // block.
    const std::size_t afterBlock = 10 + kBlock;
    // A distorted record holds the 16-byte master id, then the cell size as a double, then the
    // matrix.
    const std::size_t cellOffset = afterBlock + 16, matrixOffset = cellOffset + 8;
    // Past the matrix of nine doubles (72 bytes) and the four 32-bit corners (16 bytes) lies the
    // header of the nested contour record.
    const std::size_t contourHeader = matrixOffset + 72 + 16;
    // The outer header, the whole inner instance record and its master id come before the mesh
    // record's header.
    const std::size_t innerMesh = 10 + afterBlock + 16;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Near the 32-bit limit on purpose: adding 16 to 0xFFFFFFF0 in 32 bits wraps to 0, so a bounds
    // check done that way would let it pass.
    const std::uint32_t huge = 0xFFFFFFF0u, three = 3;
    const std::uint16_t two = 2;
    // A length that ends right behind the property block. The id's bytes are still in the stream,
    // so only a check against the length can refuse this record.
    const auto noRoomForId = static_cast<std::uint32_t>(afterBlock);
    // One member more than the record holds, with bytes after it that a reader
    // ignoring the length would take as the third id.
    Bytes groupOneMore = Patched(group, afterBlock, &three, 4);
    groupOneMore.resize(groupOneMore.size() + 16, 0xAB);

    // In the rows, offset 6 is a record's length field and offset 10 the version that opens its
    // body. A master's first inner record starts at 10, so its length sits at 16 and a cut at 15
    // falls inside its header.
    const struct {
        const char* what;
        // ReadCode instantiated for one record kind, which lets a single table cover all four.
        int (*read)(const Bytes&);
        Bytes bytes;
        int code;
    } cases[] = {
        {"instance cut in its block", &ReadCode<tfModelInstanceInfoRecord>, Cut(instance, 100), tfResultReadFailed},
        {"instance cut in its master id", &ReadCode<tfModelInstanceInfoRecord>, Cut(instance, instance.size() - 1),
         tfResultReadFailed},
        {"instance length short of its id", &ReadCode<tfModelInstanceInfoRecord>,
         Patched(instance, 6, &noRoomForId, 4), tfResultReadFailed},
        {"instance block version 2", &ReadCode<tfModelInstanceInfoRecord>, Patched(instance, 10, &two, 2),
         tfResultVersionTooNew},
        {"group count past the record", &ReadCode<tfGroupInstanceInfoRecord>, Patched(group, afterBlock, &huge, 4),
         tfResultReadFailed},
        {"group count one past the record", &ReadCode<tfGroupInstanceInfoRecord>, groupOneMore, tfResultReadFailed},
        {"group cut in its members", &ReadCode<tfGroupInstanceInfoRecord>, Cut(group, group.size() - 8),
         tfResultReadFailed},
        {"distorted NaN cell size", &ReadCode<tfDistortedInstanceInfoRecord>, Patched(distorted, cellOffset, &nan, 8),
         tfResultReadFailed},
        {"distorted infinite matrix", &ReadCode<tfDistortedInstanceInfoRecord>,
         Patched(distorted, matrixOffset + 40, &inf, 8), tfResultReadFailed},
        {"distorted contour past the record", &ReadCode<tfDistortedInstanceInfoRecord>,
         Patched(distorted, contourHeader + 6, &huge, 4), tfResultReadFailed},
        {"distorted contour version 2", &ReadCode<tfDistortedInstanceInfoRecord>,
         Patched(distorted, contourHeader + 10, &two, 2), tfResultVersionTooNew},
        {"distorted cut in its contour", &ReadCode<tfDistortedInstanceInfoRecord>,
         Cut(distorted, distorted.size() - 30), tfResultReadFailed},
        {"master cut in its inner header", &ReadCode<tfMasterModelRecord>, Cut(master, 15), tfResultReadFailed},
        {"master instance past the record", &ReadCode<tfMasterModelRecord>, Patched(master, 16, &huge, 4),
         tfResultReadFailed},
        {"master mesh past the record", &ReadCode<tfMasterModelRecord>, Patched(master, innerMesh + 6, &huge, 4),
         tfResultReadFailed},
        {"master mesh version 2", &ReadCode<tfMasterModelRecord>, Patched(master, innerMesh + 10, &two, 2),
         tfResultVersionTooNew},
        {"master cut in its relief", &ReadCode<tfMasterModelRecord>, Cut(master, master.size() - 3),
         tfResultReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The exact code is visible only here, since the factory below reports a failure as a null
        // record.
        EXPECT_EQ(c.read(c.bytes), c.code);
        // The same bytes go through the factory from a fresh stream, which must not hand out a
        // half-read record.
        tfMemoryIO in(c.bytes);
        EXPECT_EQ(tfReadRecord(&in), nullptr);
    }
}

}  // namespace unity_tfComponentRecordsTest
