/*
 * Implements the small record kinds and registers a factory for each, so that tfReadRecord can
 * create them by tag. Constructors that take values set the fields and then the length. Every
 * Write calls tfWriteRecordHeader first, which refreshes the length, writes the header and turns
 * away a null stream, and then adds the payload in the order ReadPayload expects. The text and
 * thumbnail readers also compare the size they find with the record's length, so the header has to
 * be copied in before they run.
 */
#include "tfRecordKinds.h"

#include <ctime>

#include "tfPrimitives.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"
#include "tpEncoding.h"

namespace {

// These objects are used only for what their constructors do, which is to enter each factory under
// its tag. Without its entry a tag would be read as a tfUnknownRecord.
tfRecordFactoryRegistration s_identifier(tfTagFileIdentifier,
                                         &tfMakeRecord<tfFileIdentifierRecord, tfTagFileIdentifier>);
tfRecordFactoryRegistration s_time(tfTagTime, &tfMakeRecord<tfTimeRecord, tfTagTime>);
tfRecordFactoryRegistration s_versionInfo(tfTagVersionInfo, &tfMakeRecord<tfVersionInfoRecord, tfTagVersionInfo>);
tfRecordFactoryRegistration s_appName(tfTagAppName, &tfMakeRecord<tfAppNameRecord, tfTagAppName>);
tfRecordFactoryRegistration s_thumbnail(tfTagThumbnail, &tfMakeRecord<tfThumbnailRecord, tfTagThumbnail>);
tfRecordFactoryRegistration s_category(tfTagCategory, &tfMakeRecord<tfCategoryRecord, tfTagCategory>);
tfRecordFactoryRegistration s_units(tfTagUnits, &tfMakeRecord<tfUnitsRecord, tfTagUnits>);

int Written(bool ok) { return ok ? tfResultOK : tfResultWriteFailed; }

}  // namespace

int tfWriteRecordHeader(tfTaggedRecord& record, tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    // The virtual call picks the kind's own size, so changes made to the fields since construction
    // are counted. It has to come before the header is written, because the length is part of the
    // header.
    record.length = record.CalculateRecordSize();
    // The qualified name calls the base class version, which writes the header alone. A plain
    // record.Write would dispatch to the kind's override, which calls this function again, and the
    // recursion would not end.
    return record.tfTaggedRecord::Write(stream);
}

// --- File identifier --------------------------------------------------------------------

const std::array<std::uint8_t, 16> tfFileIdentifierRecord::kSignature = {
    0x7D, 0x82, 0xAE, 0xA4, 0x91, 0x69, 0xF7, 0x43, 0xA3, 0x75, 0x09, 0xDD, 0xF9, 0x13, 0x59, 0xE7};

tfFileIdentifierRecord::tfFileIdentifierRecord(std::uint16_t subKind)
    : tfTaggedRecord(tfTagFileIdentifier, subKind), signature(kSignature)
{
    length = CalculateRecordSize();
}

// The bytes read replace the member before they are compared, so after a result of 7 the record
// holds the foreign signature.
int tfFileIdentifierRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (!stream->Read(signature.data(), 16)) return tfResultReadFailed;
    return signature == kSignature ? tfResultOK : tfResultNotIdentifier;
}

int tfFileIdentifierRecord::Write(tfStreamIO* stream)
{
    // Returning here on failure also covers a null stream, so the line below can use the pointer
    // directly. The other Write methods in this file rely on the same check.
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    return Written(stream->Write(signature.data(), 16));
}

// --- Time ----------------------------------------------------------------------------------

tfTimeRecord::tfTimeRecord(std::uint16_t subKind) : tfTaggedRecord(tfTagTime, subKind)
{
    // Only this constructor reads the clock. The default one, which tfMakeRecord uses, leaves 0
    // for ReadPayload to replace.
    seconds = static_cast<std::int64_t>(std::time(nullptr));
    length = CalculateRecordSize();
}

int tfTimeRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    std::uint32_t low = 0, high = 0;
    if (!tfReadDword(stream, low) || !tfReadDword(stream, high)) return tfResultReadFailed;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 2 give 4294967298; two halves of FFFFFFFF give -1.
    seconds = static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
    return tfResultOK;
}

int tfTimeRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    // Held as unsigned so that the shift for the high half brings in zeros whatever the sign of
    // the time.
    const auto bits = static_cast<std::uint64_t>(seconds);
    return Written(tfWriteDword(stream, static_cast<std::uint32_t>(bits)) &&
                   tfWriteDword(stream, static_cast<std::uint32_t>(bits >> 32)));
}

// --- Version info -----------------------------------------------------------------------

tfVersionInfoRecord::tfVersionInfoRecord(std::uint16_t subKind, std::uint16_t first, std::uint16_t second)
    : tfTaggedRecord(tfTagVersionInfo, subKind), firstVersion(first), secondVersion(second)
{
    length = CalculateRecordSize();
}

// The fields are read in place, so if the second word is missing the first has already changed;
// the factory drops the record in that case.
int tfVersionInfoRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    return tfReadWord(stream, firstVersion) && tfReadWord(stream, secondVersion) ? tfResultOK : tfResultReadFailed;
}

int tfVersionInfoRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    return Written(tfWriteWord(stream, firstVersion) && tfWriteWord(stream, secondVersion));
}

// --- Text kinds ---------------------------------------------------------------------------

tfTextRecord::tfTextRecord(std::uint16_t tag_, std::uint16_t subKind_, const std::string& text)
    : tfTaggedRecord(tag_, subKind_), units(tp::enc::Utf8ToUtf16(text))
{
    constexpr std::size_t kMaxUnits = 0xFFFF;  // the count is 16-bit
    // The cut counts UTF-16 units, not characters, so it can separate the two halves of a
    // surrogate pair.
    if (units.size() > kMaxUnits) units.resize(kMaxUnits);
    // count must equal units.size(), because the record size and Write both go by count. It is
    // therefore set after the cut and before the length is computed.
    count = static_cast<std::uint16_t>(units.size());
    length = CalculateRecordSize();
}

std::string tfTextRecord::GetText() const { return tp::enc::Utf16ToUtf8(units); }

int tfTextRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (!tfReadByte(stream, encoding)) return tfResultReadFailed;
    if (encoding != 1) return tfResultVersionTooNew;
    if (!tfReadWord(stream, count)) return tfResultReadFailed;
    units.clear();
    // An empty text is complete here: it skips the length check, and a stream read of zero bytes
    // would fail.
    if (count == 0) return tfResultOK;
    // The first test keeps the unsigned subtraction from wrapping. A length of 23 leaves 10 bytes
    // for text, so a count of 5 passes and 6 is refused.
    if (length < tfRecordHeaderSize + 3 || 2 * std::uint32_t{count} > length - tfRecordHeaderSize - 3)
        return tfResultReadFailed;  // the text lies inside the record
    units.resize(count);  // at most 128 KiB: the count is 16-bit
    // Units are little-endian in the file, as on the host (checked by the archive layer).
    if (!stream->Read(units.data(), 2 * std::int64_t{count})) return tfResultReadFailed;
    return tfResultOK;
}

int tfTextRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    bool ok = tfWriteByte(stream, encoding) && tfWriteWord(stream, count);
    if (ok && count > 0) ok = stream->Write(units.data(), 2 * std::int64_t{count});
    return Written(ok);
}

// --- Thumbnail ----------------------------------------------------------------------------

tfThumbnailRecord::tfThumbnailRecord(std::uint16_t subKind_, std::vector<std::uint8_t> image)
    : tfTaggedRecord(tfTagThumbnail, subKind_), data(std::move(image))
{
    length = CalculateRecordSize();
}

// The length from the header is the limit for the size word: a record of length 1014 can hold an
// image of up to 1000 bytes.
int tfThumbnailRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    std::uint32_t size = 0;
    if (!tfReadDword(stream, size)) return tfResultReadFailed;
    data.clear();
    if (size == 0) return tfResultOK;
    // The image lies inside the record: a size beyond it is a damaged file.
    if (length < tfRecordHeaderSize + 4 || size > length - tfRecordHeaderSize - 4) return tfResultReadFailed;
    // The length checked above comes from the file too, so the buffer still grows with the bytes
    // that arrive instead of being sized at once.
    return tfReadBytes(stream, size, data);
}

int tfThumbnailRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    bool ok = tfWriteDword(stream, static_cast<std::uint32_t>(data.size()));
    if (ok && !data.empty()) ok = stream->Write(data.data(), static_cast<std::int64_t>(data.size()));
    return Written(ok);
}

// --- Units ---------------------------------------------------------------------------------

tfUnitsRecord::tfUnitsRecord(std::uint16_t subKind_, std::uint32_t units_)
    : tfTaggedRecord(tfTagUnits, subKind_), units(units_)
{
    length = CalculateRecordSize();
}

// Any value is accepted and kept, so a unit other than 1 survives a read and a write;
// IsMillimetres just returns false for it.
int tfUnitsRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    return tfReadDword(stream, units) ? tfResultOK : tfResultReadFailed;
}

int tfUnitsRecord::Write(tfStreamIO* stream)
{
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    return Written(tfWriteDword(stream, units));
}
