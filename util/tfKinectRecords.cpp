/*
 * Reads and writes depth and colour images as tagged records, and registers a factory for each
 * kind. On reading, the factory copies the header in, then ReadPayload takes the version and size
 * words and hands the sizes to ReadSamples, which checks them before it fetches any bytes. On
 * writing, tfWriteRecordHeader recomputes the length and writes the header, then the words and
 * samples follow. A record takes data at most once, from its constructor or from one successful
 * ReadPayload.
 */
#include "tfKinectRecords.h"

#include <cstring>
#include <limits>
#include <new>

#include "tfPrimitives.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"

namespace {

// Nothing refers to these two objects by name: their constructors put the factories on the list
// and their destructors take them off.
tfRecordFactoryRegistration s_depth(tfTagKinectDepthData,
                                    &tfMakeRecord<tfKinectDepthDataRecord, tfTagKinectDepthData>);
tfRecordFactoryRegistration s_image(tfTagKinectImageData,
                                    &tfMakeRecord<tfKinectImageDataRecord, tfTagKinectImageData>);

constexpr std::uint16_t kPayloadVersion = 1;

// Checks the byte count of w x h samples of `bytesEach` against what fits in an
// int32 (2) and what the record holds after its fixed part (10); then reads them.
int ReadSamples(tfStreamIO* stream, const tfTaggedRecord& record, std::uint32_t fixedPart, std::uint16_t width,
                std::uint16_t height, std::uint32_t bytesEach, std::vector<std::uint8_t>& bytes)
{
    // Widening the first factor makes the whole product 64-bit: 65535 x 65535 x 3 is 12884508675,
    // which 32 bits cannot hold.
    const std::uint64_t count = std::uint64_t{width} * height * bytesEach;
    if (count == 0) return tfResultReadFailed;  // a stream read of nothing fails
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return tfResultOutOfMemory;
    // The length is compared with fixedPart first because the unsigned subtraction would wrap for
    // a shorter record. A 640 x 480 depth image needs 614400 bytes, so a length of 614418 passes
    // and 614417 is refused.
    if (record.length < fixedPart || count > record.length - fixedPart) return tfResultReadFailed;
    return tfReadBytes(stream, count, bytes);
}

}  // namespace

tfKinectDepthDataRecord::tfKinectDepthDataRecord(std::unique_ptr<KinectDepthData> data)
    : tfTaggedRecord(tfTagKinectDepthData), data_(std::move(data))
{
    // Computed only once data_ is set, because CalculateRecordSize takes the sizes from it.
    length = CalculateRecordSize();
}

std::uint32_t tfKinectDepthDataRecord::CalculateRecordSize()
{
    if (!data_) return tfRecordHeaderSize;
    return tfRecordHeaderSize + 8 + 2 * std::uint32_t{data_->width} * data_->height;
}

// The header must have been copied in beforehand, since ReadSamples judges the sizes by this
// record's length.
int tfKinectDepthDataRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (data_) return tfResultAlreadyLoaded;
    std::uint16_t payloadVersion = 0;
    auto data = std::make_unique<KinectDepthData>();
    if (!tfReadWord(stream, payloadVersion) || !tfReadWord(stream, data->extra) || !tfReadWord(stream, data->width) ||
        !tfReadWord(stream, data->height))
        return tfResultWriteFailed;  // 9, not 10: the documented answer to a short size header
    if (payloadVersion > kPayloadVersion) return tfResultVersionTooNew;
    std::vector<std::uint8_t> bytes;
    if (const int r = ReadSamples(stream, *this, tfRecordHeaderSize + 8, data->width, data->height, 2, bytes);
        r != tfResultOK)
        return r;
    try {
        data->samples.resize(bytes.size() / 2);
    } catch (const std::bad_alloc&) {
        return tfResultOutOfMemory;
    }
    // The bytes keep their file order, little-endian, so the samples have the right values as they
    // stand on a little-endian host.
    std::memcpy(data->samples.data(), bytes.data(), bytes.size());
    // Assigned last, so a failed read leaves the record without data.
    data_ = std::move(data);
    return tfResultOK;
}

// The length in the header comes from width and height but the bytes written come from the samples
// vector, so the two must agree in data given to the constructor.
int tfKinectDepthDataRecord::Write(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (!data_) return tfResultNothingToWrite;
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    const bool ok = tfWriteWord(stream, kPayloadVersion) && tfWriteWord(stream, data_->extra) &&
                    tfWriteWord(stream, data_->width) && tfWriteWord(stream, data_->height) &&
                    (data_->samples.empty() ||
                     stream->Write(data_->samples.data(), 2 * static_cast<std::int64_t>(data_->samples.size())));
    return ok ? tfResultOK : tfResultWriteFailed;
}

tfKinectImageDataRecord::tfKinectImageDataRecord(std::unique_ptr<KinectImageData> data)
    : tfTaggedRecord(tfTagKinectImageData), data_(std::move(data))
{
    length = CalculateRecordSize();
}

std::uint32_t tfKinectImageDataRecord::CalculateRecordSize()
{
    if (!data_) return tfRecordHeaderSize;
    return tfRecordHeaderSize + 6 + 3 * std::uint32_t{data_->width} * data_->height;
}

int tfKinectImageDataRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (data_) return tfResultAlreadyLoaded;
    std::uint16_t payloadVersion = 0;
    auto data = std::make_unique<KinectImageData>();
    if (!tfReadWord(stream, payloadVersion) || !tfReadWord(stream, data->width) || !tfReadWord(stream, data->height))
        return tfResultWriteFailed;  // 9, not 10: the documented answer to a short size header
    if (payloadVersion > kPayloadVersion) return tfResultVersionTooNew;
    // Pixels are single bytes with no order to convert, so they are read straight into their final
    // buffer.
    if (const int r = ReadSamples(stream, *this, tfRecordHeaderSize + 6, data->width, data->height, 3, data->pixels);
        r != tfResultOK)
        return r;
    data_ = std::move(data);
    return tfResultOK;
}

int tfKinectImageDataRecord::Write(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (!data_) return tfResultNothingToWrite;
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    const bool ok = tfWriteWord(stream, kPayloadVersion) && tfWriteWord(stream, data_->width) &&
                    tfWriteWord(stream, data_->height) &&
                    (data_->pixels.empty() ||
                     stream->Write(data_->pixels.data(), static_cast<std::int64_t>(data_->pixels.size())));
    return ok ? tfResultOK : tfResultWriteFailed;
}
