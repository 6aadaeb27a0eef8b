// The mesh-model record, and a whole component file with every record kind the
// program knows, read through the registered factories.
#include <gtest/gtest.h>

#include "cmMeshModel.h"
#include "cmTestModels.h"
#include "tfContourRecord.h"
#include "tfKinectRecords.h"
#include "tfMeshModelRecord.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"
#include "tfTaggedFile.h"
#include "tfUnknownRecord.h"
#include "tpByteWriter.h"
#include "utRecordingShell.h"
#include "vdContour.h"

namespace unity_tfMeshModelRecordTest {

using tp::testing::Bytes;
using tp::testing::ByteWriter;

namespace {

// Yields null when the record is of another kind, so tests check the result before using it. The
// record keeps its owner.
template <class Kind>
Kind* As(tfTaggedRecord* record)
{
    return dynamic_cast<Kind*>(record);
}

}  // namespace

TEST(tfMeshModelRecord, WritesTheModelsTaggedFormAndHandsTheModelOver)
{
    // The record built from *model only refers to it, so the model has to outlive the record.
    auto model = cmTestSampleModel();
    tfMeshModelRecord record(*model);
    // The length stays 0 until Write sets it, and then counts the whole record, header included.
    EXPECT_EQ(record.length, 0u);
    tfMemoryIO out;
    ASSERT_EQ(record.Write(&out), tfResultOK);
    ASSERT_EQ(out.Bytes().size(), record.CalculateRecordSize());
    EXPECT_EQ(record.length, out.Bytes().size());
    EXPECT_EQ(out.Bytes()[0], 8);
    // The header takes 2 + 2 + 2 + 4 = 10 bytes, so byte 10 is the first of the body.
    EXPECT_EQ(out.Bytes()[10], 1);  // body version
    EXPECT_EQ(out.Bytes()[16], 1);  // compressed
    EXPECT_EQ(record.TakeModel(), nullptr);  // borrowed: not the record's to give
    // The refused TakeModel above leaves the borrowed model in place, so write data can still be
    // made from it.
    EXPECT_TRUE(record.CreateWriteData());

    tfMemoryIO in(out.Bytes());
    auto read = tfReadRecord(&in);
    auto* mesh = As<tfMeshModelRecord>(read.get());
    ASSERT_NE(mesh, nullptr);
    // A record that was read owns its model. TakeModel moves it out once; after that both
    // TakeModel and GetModel give null.
    std::unique_ptr<cmMeshModel> back = mesh->TakeModel();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(mesh->TakeModel(), nullptr);
    EXPECT_EQ(mesh->GetModel(), nullptr);
    // Has to stop the test on a mismatch, since the memcmp below reads 4 * 35 = 140 bytes from
    // both grids. The comparison is bit for bit, so compression may not change a height.
    ASSERT_TRUE(back->HasSameGridSize(*model));
    EXPECT_EQ(std::memcmp(back->GetHeights(), model->GetHeights(), 4 * 35), 0);
    EXPECT_EQ(back->GetOriginZ(), 0.5f);

    // A record with no model at all reports that there is nothing to write, unlike one holding an
    // empty model, which reports a failure.
    tfMeshModelRecord empty;
    EXPECT_EQ(empty.Write(&out), tfResultNothingToWrite);
    EXPECT_EQ(empty.CalculateRecordSize(), 0u);
    EXPECT_FALSE(empty.CreateWriteData());
}

TEST(tfMeshModelRecord, AnEmptyModelCannotBeWrittenAndSaysSo)
{
    utRecordingShell shell;
    // The messages reach the recording shell only while this object lives; being declared after
    // the shell, it is destroyed first.
    utScopedAppShell installed(shell);
    cmMeshModel empty;
    tfMeshModelRecord record(empty);
    // Each of the three calls tries to make the write data itself and logs one error under its own
    // name, so the messages below follow the order of the calls.
    EXPECT_EQ(record.CalculateRecordSize(), 0u);
    tfMemoryIO out;
    EXPECT_EQ(record.Write(&out), tfResultOutOfMemory);
    EXPECT_FALSE(record.CreateWriteData());
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "ERROR: tfMeshModelRecord::CalculateRecordSize - failed to create write data");
    EXPECT_EQ(messages[1].text, "ERROR: tfMeshModelRecord::Write - failed to create write data");
    EXPECT_EQ(messages[2].text, "ERROR: tfMeshModelRecord::CreateWriteData - failed to create write data");
}

TEST(tfRecordFile, AComponentFileWithEveryKindReadsAndWritesBackTheSameBytes)
{
    auto contour = std::make_unique<vdContour>(0.0);
    contour->AddLine(gePoint3(0, 0, 0), gePoint3(4, 0, 0));
    contour->AddLine(gePoint3(4, 0, 0), gePoint3(4, 3, 0));
    auto depth = std::make_unique<KinectDepthData>();
    depth->width = depth->height = 2;
    depth->samples = {1, 2, 3, 4};
    auto image = std::make_unique<KinectImageData>();
    image->width = image->height = 1;
    image->pixels = {10, 20, 30};
    auto model = cmTestSampleModel();

    // The order here is ascending by tag and must match the tags array below; the fixed indices 7
    // (contour) and 10 (units) depend on it too.
    std::vector<std::unique_ptr<tfTaggedRecord>> records;
    records.push_back(std::make_unique<tfFileIdentifierRecord>(0));
    records.push_back(std::make_unique<tfTimeRecord>(0));
    records.push_back(std::make_unique<tfVersionInfoRecord>(0, 2, 5));
    records.push_back(std::make_unique<tfAppNameRecord>(0, "Tapercut Pro"));
    records.push_back(std::make_unique<tfThumbnailRecord>(1, Bytes{0x89, 'P', 'N', 'G'}));
    records.push_back(std::make_unique<tfCategoryRecord>(0, "Borders"));
    // The mesh record borrows its model, while the contour, depth and image records take theirs
    // over by move. The model therefore has to live until the writing loop is done.
    records.push_back(std::make_unique<tfMeshModelRecord>(*model));
    records.push_back(std::make_unique<tfContourRecord>(std::move(contour)));
    records.push_back(std::make_unique<tfKinectDepthDataRecord>(std::move(depth)));
    records.push_back(std::make_unique<tfKinectImageDataRecord>(std::move(image)));
    records.push_back(std::make_unique<tfUnitsRecord>(0, 1));
    tfMemoryIO file;
    for (auto& r : records) ASSERT_EQ(r->Write(&file), tfResultOK);
    // A record of a kind this program does not know rides along.
    ByteWriter master;
    // The length field counts the whole record: 2 + 2 + 2 + 4 bytes of header and 4 of body make
    // 14.
    master.u16(99).u16(0).u16(1).u32(14).u32(0xDEADBEEF);
    file.Write(master.b.data(), static_cast<std::int64_t>(master.b.size()));

    tfMemoryIO in(file.Bytes());
    tfTaggedFile read;
    // The identifier is read first, and ReadAll carries on from there. It still counts as a
    // record: 11 written above plus the unknown one make 12.
    ASSERT_EQ(read.ReadIdentifier(&in), tfResultOK);
    ASSERT_EQ(read.ReadAll(&in), tfResultOK);
    ASSERT_EQ(read.GetRecordCount(), records.size() + 1);
    // The unknown record shows tfTagUnknown as its tag, not 99. The byte comparison after the loop
    // proves that it still writes its own 99 and body back.
    const std::uint16_t tags[] = {2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, tfTagUnknown};
    std::vector<tfTaggedRecord*> got;
    for (auto* e = read.GetFirstEntry(); e; e = tfTaggedFile::GetNextEntry(e)) got.push_back(tfTaggedFile::GetRecord(e));
    tfMemoryIO again;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->tag, tags[i]) << i;
        ASSERT_EQ(got[i]->Write(&again), tfResultOK) << i;
    }
    EXPECT_EQ(again.Bytes(), file.Bytes());
    auto* units = As<tfUnitsRecord>(got[10]);
    ASSERT_NE(units, nullptr);
    EXPECT_TRUE(units->IsMillimetres());
    auto* contourRecord = As<tfContourRecord>(got[7]);
    ASSERT_NE(contourRecord, nullptr);
    auto taken = contourRecord->TakeContour();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Count(), 2);
}

}  // namespace unity_tfMeshModelRecordTest
