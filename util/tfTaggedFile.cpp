/*
 * Builds and frees a singly linked list of records. Both reading methods get their records from
 * tfReadRecord and hand them to AddRecord, which puts an identifier in front and refuses a second
 * one. ReadIdentifier needs an empty list and on success leaves one entry, the state from which
 * ReadAll carries on; ReadAll also accepts an empty list.
 */
#include "tfTaggedFile.h"

#include <new>
#include <utility>

#include "tfRecordFactory.h"
#include "tfStreamIO.h"

tfTaggedFile::~tfTaggedFile()
{
    // Iteratively: a file of a million tiny records must not recurse a million deep.
    while (m_first) {
        tfTaggedFileEntry* entry = m_first;
        m_first = entry->next;
        delete entry;
    }
}

bool tfTaggedFile::IsTag(const tfTaggedFileEntry* entry, std::uint16_t tag)
{
    return entry && entry->record && entry->record->tag == tag;
}

std::size_t tfTaggedFile::GetRecordCount() const
{
    std::size_t count = 0;
    for (const tfTaggedFileEntry* entry = m_first; entry; entry = entry->next)
        ++count;
    return count;
}

int tfTaggedFile::AddRecord(std::unique_ptr<tfTaggedRecord> record)
{
    if (!record)
        return tfResultOutOfMemory;
    const bool identifier = record->tag == tfTagFileIdentifier;
    // Looking at the first entry is enough, because an identifier is put in front whenever it
    // arrives.
    if (identifier && IsTag(m_first, tfTagFileIdentifier))
        return tfResultSecondIdentifier;   // `record` is deleted on return

    auto* entry = new (std::nothrow) tfTaggedFileEntry;
    if (!entry)
        return tfResultOutOfMemory;
    entry->record = std::move(record);

    if (!m_first) {
        m_first = m_last = entry;
    } else if (identifier) {
        // m_last stays as it is, since the list behind the new entry has not changed.
        entry->next = m_first;
        m_first = entry;
    } else {
        m_last->next = entry;
        m_last = entry;
    }
    return tfResultOK;
}

int tfTaggedFile::ReadIdentifier(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    if (m_first)
        return tfResultAlreadyLoaded;
    std::unique_ptr<tfTaggedRecord> record = tfReadRecord(stream);
    if (!record)
        return tfResultReadFailed;
    if (record->tag != tfTagFileIdentifier)
        return tfResultNotIdentifier;
    return AddRecord(std::move(record));
}

int tfTaggedFile::ReadAll(tfStreamIO* stream)
{
    if (!stream)
        return tfResultNoStream;
    // One held record is accepted, as that is what ReadIdentifier leaves behind.
    if (m_first && m_first->next)
        return tfResultAlreadyLoaded;
    if (m_first && !IsTag(m_first, tfTagFileIdentifier))
        return tfResultNotIdentifier;

    // Each pass consumes at least one 10-byte header or ends the loop.
    for (;;) {
        std::unique_ptr<tfTaggedRecord> record = tfReadRecord(stream);
        if (!record) {
            // A file that ends cleanly also arrives here: the read after its last record runs into
            // the end and sets the indicator. A failure with the indicator clear means that the
            // record itself was refused.
            if (!stream->IsEOF())
                return tfResultReadFailed;
            return m_first ? tfResultOK : tfResultNothingToWrite;
        }
        if (const int result = AddRecord(std::move(record)); result != tfResultOK)
            return result;
    }
}
