#pragma once
// How record kinds plug into the reader.
//
// A process-wide list maps tags to factory functions. Each record kind puts a
// static tfRecordFactoryRegistration in its own source file, so linking the kind
// is all it takes to make files of it readable:
//
//     static tfRecordFactoryRegistration s_thumbnail(tfTagThumbnail,
//                                                    &tfMakeRecord<tfThumbnailRecord, tfTagThumbnail>);
//
// A new registration goes in front of the list and a lookup takes the first
// entry with the tag, so a registration made later (a test's, for instance)
// stands in for an earlier one for as long as it lives, and the earlier one
// returns when it is destroyed.
#include <cstdint>
#include <exception>
#include <memory>

#include "tfTaggedRecord.h"

// Makes a record of the kind of `header` and reads its payload, or returns null.
// Returns null at once when the stream is null or the tag is not its own.
using tfRecordFactoryFunction = std::unique_ptr<tfTaggedRecord> (*)(const tfTaggedRecord& header,
                                                                     tfStreamIO* stream);

class tfRecordFactoryRegistration {
public:
    tfRecordFactoryRegistration(std::uint16_t tag, tfRecordFactoryFunction factory);
    ~tfRecordFactoryRegistration();
    tfRecordFactoryRegistration(const tfRecordFactoryRegistration&) = delete;
    tfRecordFactoryRegistration& operator=(const tfRecordFactoryRegistration&) = delete;

private:
    friend tfRecordFactoryFunction tfFindRecordFactory(std::uint16_t tag);
    std::uint16_t m_tag;
    tfRecordFactoryFunction m_factory;
    tfRecordFactoryRegistration* m_next = nullptr;
};

// The factory registered last for the tag, or null.
tfRecordFactoryFunction tfFindRecordFactory(std::uint16_t tag);

// The factory every kind uses: construct the record, copy the header into it,
// read the payload with the kind's `int ReadPayload(tfStreamIO*)`; a non-zero
// result (or running out of memory) gives null. Payload readers read exactly
// their own layout and do not compare it with the header's length.
template <class Kind, std::uint16_t Tag>
std::unique_ptr<tfTaggedRecord> tfMakeRecord(const tfTaggedRecord& header, tfStreamIO* stream)
{
    if (!stream || header.tag != Tag)
        return nullptr;
    try {
        auto record = std::make_unique<Kind>();
        record->CopyHeader(header);
        if (record->ReadPayload(stream) != tfResultOK)
            return nullptr;
        return record;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The next record of the stream: through the factory registered for its tag, or
// as a tfUnknownRecord when there is none. Null when the header cannot be read
// or the record's reader refuses it.
std::unique_ptr<tfTaggedRecord> tfReadRecord(tfStreamIO* stream);

// The thumbnail that file managers show: from the start of the stream, the first
// record with tag 6 and subKind 1, made by the factory registered for tag 6.
// Every other record is stepped over unread. Null when the headers run out, a
// seek fails, no tag-6 factory is registered or it refuses the record.
std::unique_ptr<tfTaggedRecord> tfFindThumbnailRecord(tfStreamIO* stream);
