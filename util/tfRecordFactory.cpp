#include "tfRecordFactory.h"

#include <mutex>

#include "tfStreamIO.h"
#include "tfUnknownRecord.h"

namespace {

// Both are constant-initialised, so registrations made during the static
// initialisation of any library find them ready.
constinit tfRecordFactoryRegistration* g_first = nullptr;
constinit std::mutex g_lock;

}  // namespace

tfRecordFactoryRegistration::tfRecordFactoryRegistration(std::uint16_t tag, tfRecordFactoryFunction factory)
    : m_tag(tag), m_factory(factory)
{
    std::lock_guard guard(g_lock);
    m_next = g_first;
    g_first = this;
}

tfRecordFactoryRegistration::~tfRecordFactoryRegistration()
{
    std::lock_guard guard(g_lock);
    for (tfRecordFactoryRegistration** link = &g_first; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

tfRecordFactoryFunction tfFindRecordFactory(std::uint16_t tag)
{
    std::lock_guard guard(g_lock);
    for (const tfRecordFactoryRegistration* entry = g_first; entry; entry = entry->m_next) {
        if (entry->m_tag == tag)
            return entry->m_factory;
    }
    return nullptr;
}

std::unique_ptr<tfTaggedRecord> tfReadRecord(tfStreamIO* stream)
{
    tfTaggedRecord header(0);
    if (header.ReadHeader(stream) != tfResultOK)
        return nullptr;
    try {
        if (const tfRecordFactoryFunction factory = tfFindRecordFactory(header.tag))
            return factory(header, stream);
        auto record = std::make_unique<tfUnknownRecord>(header);
        if (record->ReadPayload(stream) != tfResultOK)
            return nullptr;
        return record;
    } catch (const std::exception&) {
        // A reader that throws (out of memory, most likely) has refused the record.
        return nullptr;
    }
}

std::unique_ptr<tfTaggedRecord> tfFindThumbnailRecord(tfStreamIO* stream)
{
    if (!stream || !stream->Seek(0, false))
        return nullptr;
    // Every pass consumes at least the 10 header bytes (ReadHeader refuses
    // shorter lengths), so the search always reaches the end.
    for (;;) {
        tfTaggedRecord header(0);
        if (header.ReadHeader(stream) != tfResultOK)
            return nullptr;
        if (header.tag == tfTagThumbnail && header.subKind == 1) {
            const tfRecordFactoryFunction factory = tfFindRecordFactory(tfTagThumbnail);
            if (!factory)
                return nullptr;
            try {
                return factory(header, stream);
            } catch (const std::exception&) {
                return nullptr;
            }
        }
        if (header.SkipPayload(stream) != tfResultOK)
            return nullptr;
    }
}
