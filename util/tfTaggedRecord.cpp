/*
 * Moves the 10-byte record header between a stream and the four fields. SkipPayload relies on the
 * length that ReadHeader took in and must be called with the stream right behind the header.
 */
#include "tfTaggedRecord.h"

#include "tfPrimitives.h"
#include "tfStreamIO.h"

int tfTaggedRecord::Write(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    if (!tfWriteWord(stream, tag) || !tfWriteWord(stream, subKind) || !tfWriteWord(stream, version)
        || !tfWriteDword(stream, length))
        return tfResultWriteFailed;
    return tfResultOK;
}

int tfTaggedRecord::ReadHeader(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    // The fields are filled one by one, so after a failed read the earlier ones already hold new
    // values.
    if (!tfReadWord(stream, tag) || !tfReadWord(stream, subKind) || !tfReadWord(stream, version)
        || !tfReadDword(stream, length))
        return tfResultReadFailed;
    if (length < tfRecordHeaderSize)
        return tfResultReadFailed;
    return tfResultOK;
}

void tfTaggedRecord::CopyHeader(const tfTaggedRecord& other)
{
    tag = other.tag;
    subKind = other.subKind;
    version = other.version;
    length = other.length;
}

int tfTaggedRecord::SkipPayload(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    if (length < tfRecordHeaderSize)
        return tfResultSeekFailed;
    // Widened before the subtraction, as a length can reach 4294967295. A length of 25 moves 15
    // bytes on, a length of 10 moves none.
    if (!stream->Seek(static_cast<std::int64_t>(length) - tfRecordHeaderSize, true))
        return tfResultSeekFailed;
    return tfResultOK;
}
