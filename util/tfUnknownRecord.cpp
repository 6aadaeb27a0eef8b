/*
 * Carries a record through reading and writing without interpreting it: the constructor takes the
 * header, ReadPayload the raw bytes that its length announces, and Write sends both out again.
 */
#include "tfUnknownRecord.h"

#include "tfPrimitives.h"
#include "tfStreamIO.h"

tfUnknownRecord::tfUnknownRecord(const tfTaggedRecord& header) : tfTaggedRecord(tfTagUnknown)
{
    CopyHeader(header);
    m_fileTag = header.tag;
    // CopyHeader has just put the file's tag here, so the marker must be set after it.
    tag = tfTagUnknown;
}

int tfUnknownRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    if (length < tfRecordHeaderSize)
        return tfResultReadFailed;
    return tfReadBytes(stream, length - tfRecordHeaderSize, m_payload);
}

int tfUnknownRecord::Write(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    // The header goes out as it was read, with the file's tag rather than the
    // in-memory marker.
    tfTaggedRecord header(m_fileTag, subKind, version);
    // Counted from the bytes held, so the header matches what follows even if ReadPayload was
    // never called.
    header.length = CalculateRecordSize();
    if (const int result = header.Write(stream); result != tfResultOK)
        return result;
    // An empty payload is skipped because a stream fails a write of 0 bytes.
    if (!m_payload.empty() && !stream->Write(m_payload.data(), static_cast<std::int64_t>(m_payload.size())))
        return tfResultWriteFailed;
    return tfResultOK;
}

std::uint32_t tfUnknownRecord::CalculateRecordSize()
{
    return tfRecordHeaderSize + static_cast<std::uint32_t>(m_payload.size());
}
