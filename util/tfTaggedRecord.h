#pragma once
// The base of every record of a tagged-record file.
//
// A file is a plain sequence of records, no file header and no padding. Each
// record starts with a 10-byte header, little-endian:
//     u16 tag       record kind
//     u16 subKind   a second word the kind's writer chooses (0 by default)
//     u16 version   1 for everything this program writes; kept, never checked
//     u32 length    whole record in bytes, header included
// so a reader can step over any record it does not understand.
#include <cstdint>

#include "tfResult.h"

class tfStreamIO;

// Tags with a meaning of their own to the container.
enum : std::uint16_t {
    tfTagUnknown = 1,          // in memory only: a record of a kind nobody registered
    tfTagFileIdentifier = 2,   // always the first record of a file
    tfTagThumbnail = 6,        // the picture file managers show; subKind 1 marks the one they take
};

inline constexpr std::uint32_t tfRecordHeaderSize = 10;

class tfTaggedRecord {
public:
    explicit tfTaggedRecord(std::uint16_t tag_, std::uint16_t subKind_ = 0, std::uint16_t version_ = 1)
        : tag(tag_), subKind(subKind_), version(version_) {}
    // Records are copied only by kind, through CopyHeader and the kind's own data.
    tfTaggedRecord(const tfTaggedRecord&) = delete;
    tfTaggedRecord& operator=(const tfTaggedRecord&) = delete;
    virtual ~tfTaggedRecord() = default;

    // Writes the header; a kind writes its payload after it. 3 without a stream,
    // 9 when a write fails.
    virtual int Write(tfStreamIO* stream);
    // The record's total size in bytes, header included.
    virtual std::uint32_t CalculateRecordSize() { return tfRecordHeaderSize; }

    // Reads the four header fields in order. 3 without a stream, 10 when a read
    // fails. A length below the header's own 10 bytes is refused with 10 too:
    // such a record cannot be stepped over and would make a reader go back on
    // itself.
    int ReadHeader(tfStreamIO* stream);
    void CopyHeader(const tfTaggedRecord& other);
    // Steps over the payload (length - 10 bytes from the current position).
    // 3 without a stream, 11 when the seek fails or the length is below 10.
    int SkipPayload(tfStreamIO* stream);

    std::uint16_t tag = 0;
    std::uint16_t subKind = 0;
    std::uint16_t version = 1;
    std::uint32_t length = tfRecordHeaderSize;
};
