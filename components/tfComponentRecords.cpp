#include "tfComponentRecords.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "tfPrimitives.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"
#include "vdContour.h"
#include "vdEnvelopeDistorter.h"

namespace {

tfRecordFactoryRegistration s_modelInstance(tfTagModelInstanceInfo,
                                            &tfMakeRecord<tfModelInstanceInfoRecord, tfTagModelInstanceInfo>);
tfRecordFactoryRegistration s_groupInstance(tfTagGroupInstanceInfo,
                                            &tfMakeRecord<tfGroupInstanceInfoRecord, tfTagGroupInstanceInfo>);
tfRecordFactoryRegistration s_distortedInstance(
    tfTagDistortedInstanceInfo, &tfMakeRecord<tfDistortedInstanceInfoRecord, tfTagDistortedInstanceInfo>);
tfRecordFactoryRegistration s_masterModel(tfTagMasterModel, &tfMakeRecord<tfMasterModelRecord, tfTagMasterModel>);

constexpr std::uint32_t kUuidSize = 16;
// What tag 11 adds to the block before its contour record: master id, cell size,
// matrix and four corner indices.
constexpr std::uint32_t kDistortedFixedSize = kUuidSize + 8 + 72 + 4 * 4;

int Written(bool ok) { return ok ? tfResultOK : tfResultWriteFailed; }

// True when `needed` payload bytes fit in what the record's header says it holds.
// Readers never take a count or an inner length past the record's own end: that
// is a damaged file, and refusing it early keeps a lying count from costing memory.
// The block's part of `needed` is its GetRecordSize after the read, which never
// counts more than the reader took (an empty parameter list is read but not
// sized), so the check never refuses a sound record.
bool FitsInRecord(const tfTaggedRecord& record, std::uint64_t needed)
{
    return record.length >= tfRecordHeaderSize && needed <= record.length - tfRecordHeaderSize;
}

geMatrix3 MatrixFromValues(const std::array<double, 9>& values)
{
    geMatrix3 m;
    for (int row = 0; row < 3; ++row)
        m[row] = gePoint3(values[3 * row], values[3 * row + 1], values[3 * row + 2]);
    return m;
}

std::array<double, 9> ValuesFromMatrix(const geMatrix3& m)
{
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

}  // namespace

// --- Model instance (tag 9) ------------------------------------------------------------

tfModelInstanceInfoRecord::tfModelInstanceInfoRecord() : tfTaggedRecord(tfTagModelInstanceInfo)
{
    length = CalculateRecordSize();
}

int tfModelInstanceInfoRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (const int r = ReadRecord(stream); r != tfResultOK) return r;
    if (!FitsInRecord(*this, std::uint64_t{GetRecordSize()} + kUuidSize)) return tfResultReadFailed;
    return tfReadGuid(stream, masterId) ? tfResultOK : tfResultReadFailed;
}

int tfModelInstanceInfoRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    if (const int r = WriteRecord(stream); r != tfResultOK) return r;
    return Written(tfWriteGuid(stream, masterId));
}

std::uint32_t tfModelInstanceInfoRecord::CalculateRecordSize()
{
    return tfRecordHeaderSize + GetRecordSize() + kUuidSize;
}

// --- Group instance (tag 10) -----------------------------------------------------------

tfGroupInstanceInfoRecord::tfGroupInstanceInfoRecord() : tfTaggedRecord(tfTagGroupInstanceInfo)
{
    length = CalculateRecordSize();
}

int tfGroupInstanceInfoRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (const int r = ReadRecord(stream); r != tfResultOK) return r;
    std::uint32_t count = 0;
    if (!tfReadDword(stream, count)) return tfResultReadFailed;
    if (!FitsInRecord(*this, std::uint64_t{GetRecordSize()} + 4 + std::uint64_t{count} * kUuidSize))
        return tfResultReadFailed;
    // Grown as the ids arrive, not reserved from the count: the record's length is
    // itself only a number from the file.
    std::vector<utUuid> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        utUuid id;
        if (!tfReadGuid(stream, id)) return tfResultReadFailed;
        ids.push_back(id);
    }
    memberIds = std::move(ids);
    return tfResultOK;
}

int tfGroupInstanceInfoRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    if (const int r = WriteRecord(stream); r != tfResultOK) return r;
    bool ok = tfWriteDword(stream, static_cast<std::uint32_t>(memberIds.size()));
    for (const utUuid& id : memberIds) ok = ok && tfWriteGuid(stream, id);
    return Written(ok);
}

std::uint32_t tfGroupInstanceInfoRecord::CalculateRecordSize()
{
    return tfRecordHeaderSize + GetRecordSize() + 4 + kUuidSize * static_cast<std::uint32_t>(memberIds.size());
}

// --- Distorted instance (tag 11) -------------------------------------------------------

tfDistortedInstanceInfoRecord::tfDistortedInstanceInfoRecord() : tfTaggedRecord(tfTagDistortedInstanceInfo)
{
    length = CalculateRecordSize();
}

tfDistortedInstanceInfoRecord::tfDistortedInstanceInfoRecord(std::unique_ptr<vdContour> envelope)
    : tfTaggedRecord(tfTagDistortedInstanceInfo), contourRecord(std::move(envelope))
{
    length = CalculateRecordSize();
}

tfDistortedInstanceInfoRecord::~tfDistortedInstanceInfoRecord() = default;

int tfDistortedInstanceInfoRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (const int r = ReadRecord(stream); r != tfResultOK) return r;
    utUuid id;
    double cell = 0.0;
    std::array<double, 9> values{};
    std::array<std::int32_t, 4> corner{};
    bool ok = tfReadGuid(stream, id) && tfReadDouble(stream, cell) && tfReadMatrix3(stream, values);
    for (std::int32_t& c : corner) {
        std::uint32_t word = 0;
        ok = ok && tfReadDword(stream, word);
        c = static_cast<std::int32_t>(word);
    }
    if (!ok) return tfResultReadFailed;
    // The cell size and the matrix scale and place the master's heights: a value
    // that is not a number would spread through every height of the instance.
    if (!std::isfinite(cell) || !std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        return tfResultReadFailed;
    if (const int r = contourRecord.ReadHeader(stream); r != tfResultOK) return r;
    if (!FitsInRecord(*this, std::uint64_t{GetRecordSize()} + kDistortedFixedSize + contourRecord.length))
        return tfResultReadFailed;
    if (const int r = contourRecord.ReadPayload(stream); r != tfResultOK) return r;
    masterId = id;
    cellSize = cell;
    matrix = MatrixFromValues(values);
    corners = corner;
    return tfResultOK;
}

int tfDistortedInstanceInfoRecord::Write(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    // Checked before anything is written: a contour record without its contour
    // cannot be written, and a half-written record would corrupt the file.
    if (!contourRecord.GetContour()) return tfResultNothingToWrite;
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    if (const int r = WriteRecord(stream); r != tfResultOK) return r;
    bool ok = tfWriteGuid(stream, masterId) && tfWriteDouble(stream, cellSize) &&
              tfWriteMatrix3(stream, ValuesFromMatrix(matrix));
    for (const std::int32_t c : corners) ok = ok && tfWriteDword(stream, static_cast<std::uint32_t>(c));
    if (!ok) return tfResultWriteFailed;
    return contourRecord.Write(stream);
}

std::uint32_t tfDistortedInstanceInfoRecord::CalculateRecordSize()
{
    return tfRecordHeaderSize + GetRecordSize() + kDistortedFixedSize + contourRecord.CalculateRecordSize();
}

std::unique_ptr<vdEnvelopeDistorter> tfDistortedInstanceInfoRecord::CreateEnvelopeDistorter() const
{
    const vdContour* envelope = contourRecord.GetContour();
    if (!envelope) return nullptr;
    return std::make_unique<vdEnvelopeDistorter>(envelope, corners[0], corners[1], corners[2], corners[3],
                                                 kEnvelopeResolution);
}

// --- Master model (tag 12) -------------------------------------------------------------

tfMasterModelRecord::tfMasterModelRecord() : tfTaggedRecord(tfTagMasterModel)
{
    length = CalculateRecordSize();
}

tfMasterModelRecord::tfMasterModelRecord(cmMeshModel& relief) : tfTaggedRecord(tfTagMasterModel), meshRecord(relief)
{
    length = CalculateRecordSize();
}

tfMasterModelRecord::~tfMasterModelRecord() = default;

int tfMasterModelRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (const int r = instanceRecord.ReadHeader(stream); r != tfResultOK) return r;
    if (!FitsInRecord(*this, instanceRecord.length)) return tfResultReadFailed;
    if (const int r = instanceRecord.ReadPayload(stream); r != tfResultOK) return r;
    if (const int r = meshRecord.ReadHeader(stream); r != tfResultOK) return r;
    if (!FitsInRecord(*this, std::uint64_t{instanceRecord.length} + meshRecord.length)) return tfResultReadFailed;
    return meshRecord.ReadPayload(stream);
}

int tfMasterModelRecord::Write(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    // As for tag 11: a record that cannot be written whole is not begun.
    if (!meshRecord.GetModel()) return tfResultNothingToWrite;
    if (meshRecord.CalculateRecordSize() == 0) return tfResultOutOfMemory;
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    if (const int r = instanceRecord.Write(stream); r != tfResultOK) return r;
    return meshRecord.Write(stream);
}

std::uint32_t tfMasterModelRecord::CalculateRecordSize()
{
    return tfRecordHeaderSize + instanceRecord.CalculateRecordSize() + meshRecord.CalculateRecordSize();
}

std::unique_ptr<cmModelNode> tfMasterModelRecord::CreateModelNode()
{
    std::unique_ptr<cmMeshModel> relief = meshRecord.TakeModel();
    if (!relief) return nullptr;
    std::unique_ptr<cmModelNode> node;
    try {
        node = std::make_unique<cmModelNode>(std::move(relief), 0, instanceRecord.GetName());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    node->CopyProperties(instanceRecord, cmCopyAll);
    return node;
}
