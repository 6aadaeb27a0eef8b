#pragma once
// A record of a kind no factory is registered for, kept byte for byte so that
// reading a file written by a newer program loses nothing. In memory its tag is
// tfTagUnknown (1); the tag it was read with is kept beside it and is what Write
// puts back into the file.
#include <cstdint>
#include <vector>

#include "tfTaggedRecord.h"

class tfUnknownRecord : public tfTaggedRecord {
public:
    // Takes the header just read; the payload follows with ReadPayload.
    explicit tfUnknownRecord(const tfTaggedRecord& header);

    // Reads length - 10 raw bytes. 3 without a stream, 10 when the stream ends
    // first, 2 when memory runs out. A length of exactly 10 leaves no payload.
    int ReadPayload(tfStreamIO* stream);

    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override;

    std::uint16_t GetFileTag() const { return m_fileTag; }
    const std::vector<std::uint8_t>& GetPayload() const { return m_payload; }

private:
    std::uint16_t m_fileTag = 0;
    std::vector<std::uint8_t> m_payload;
};
