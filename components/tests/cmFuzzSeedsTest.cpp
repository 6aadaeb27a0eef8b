// Seeds for the components library's fuzz targets (components/fuzz), written by
// our own writers; runs only when TP_FUZZ_SEEDS names the output folder
// (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/components/fuzz/corpus build/components/tp_components_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../util/tests/tfRecordBytes.h"
#include "arArchive.h"
#include "cmMeshModel.h"
#include "cmTestModels.h"
#include "tfComponentRecords.h"
#include "tfContourRecord.h"
#include "tfKinectRecords.h"
#include "tfMeshModelRecord.h"
#include "tfRecordKinds.h"
#include "tfStreamIO.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_cmFuzzSeedsTest {

using tp::testing::FuzzSeeds;
using tp::testing::RecordBytes;
using tp::testing::StoreBytes;

namespace {

// The packed form is zlib data; we never write it, so it is made here as one
// stored (uncompressed) deflate block with its Adler-32 check.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out = {0x78, 0x01, 0x01};
    const auto n = static_cast<std::uint16_t>(raw.size());
    for (std::uint16_t v : {n, static_cast<std::uint16_t>(~n)}) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.insert(out.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

}  // namespace

TEST(FuzzSeeds, cmMeshModelFuzz) {
    FuzzSeeds seeds("cmMeshModelFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // The first byte picks the reader: 0 archive, 1 tagged record, 2 packed.
    auto model = cmTestSampleModel();
    seeds.Write("archive", 0, StoreBytes([&](arArchive& ar) { model->WriteToArchive(ar); }));
    cmMeshModel::WriteData data;
    ASSERT_TRUE(model->WriteToArchive(data));
    tfMemoryIO record;
    ASSERT_EQ(cmMeshModel::WriteRecord(data, &record), tfResultOK);
    seeds.Write("tagged", 1, record.Bytes());
    cmMeshModel flat(2, 2, 2.0f, 2.0f);
    seeds.Write("archive-flat", 0, StoreBytes([&](arArchive& ar) { flat.WriteToArchive(ar); }));
    // Packed: two size bytes (a 3 x 2 grid), then base and range floats and six levels.
    std::vector<std::uint8_t> raw = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xD0, 0x40};
    for (std::uint16_t level : {0, 1, 65001, 32501, 1, 0}) {
        raw.push_back(static_cast<std::uint8_t>(level));
        raw.push_back(static_cast<std::uint8_t>(level >> 8));
    }
    std::vector<std::uint8_t> packed = {2, 1};
    const std::vector<std::uint8_t> zlib = StoredZlib(raw);
    packed.insert(packed.end(), zlib.begin(), zlib.end());
    seeds.Write("packed-3x2", 2, packed);
}

TEST(FuzzSeeds, tfRecordKindsFuzz) {
    FuzzSeeds seeds("tfRecordKindsFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    tfFileIdentifierRecord id(0);
    tfUnitsRecord units(0, 1);

    auto contour = std::make_unique<vdContour>(0.001);
    contour->AppendPoint(0, 0);
    contour->LineTo(gePoint2{4, 0});
    contour->ArcTo(gePoint2{4, 4}, 0.5);
    contour->BezierTo(gePoint2{0, 4}, gePoint2{3, 6}, gePoint2{1, 6});
    tfContourRecord contourRecord(std::move(contour));
    seeds.Write("contour", RecordBytes({&id, &contourRecord}));

    auto model = cmTestSampleModel();
    tfMeshModelRecord mesh(*model);
    seeds.Write("mesh-model", RecordBytes({&id, &units, &mesh}));

    auto depth = std::make_unique<KinectDepthData>();
    depth->width = 3;
    depth->height = 2;
    depth->samples = {1, 2, 3, 4, 5, 6};
    tfKinectDepthDataRecord depthRecord(std::move(depth));
    auto image = std::make_unique<KinectImageData>();
    image->width = image->height = 1;
    image->pixels = {10, 20, 30};
    tfKinectImageDataRecord imageRecord(std::move(image));
    seeds.Write("depth-camera", RecordBytes({&id, &depthRecord, &imageRecord}));

    // A component: its master, an instance and a distorted instance of it, and a
    // group of the two.
    tfMasterModelRecord master(*model);
    master.instanceRecord.SetName("Rose");
    tfModelInstanceInfoRecord instance;
    instance.masterId = master.instanceRecord.GetId();
    auto envelope = std::make_unique<vdContour>(0.001);
    envelope->AppendPoint(0, 0);
    for (const gePoint2 p : {gePoint2{4, 0}, gePoint2{4, 3}, gePoint2{0, 3}, gePoint2{0, 0}}) envelope->LineTo(p);
    tfDistortedInstanceInfoRecord distorted(std::move(envelope));
    distorted.masterId = instance.masterId;
    distorted.cellSize = 0.5;
    tfGroupInstanceInfoRecord group;
    group.memberIds = {instance.GetId(), distorted.GetId()};
    seeds.Write("component", RecordBytes({&id, &units, &master, &instance, &distorted, &group}));
}

}  // namespace unity_cmFuzzSeedsTest
