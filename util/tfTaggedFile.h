#pragma once
// The records of one tagged-record file, in file order, the file identifier
// first. Component and clipart files are read into one of these (the
// components library derives its clipart file from it):
//
//     tfFileIO file(path, false);
//     tfTaggedFile records;
//     bool ok = !file.IsInvalid() && records.ReadIdentifier(&file) == tfResultOK
//               && records.ReadAll(&file) == tfResultOK;
//
// Results are tfResult codes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tfTaggedRecord.h"

class tfStreamIO;

// One entry of the file's record list; the file owns it and its record.
struct tfTaggedFileEntry {
    std::unique_ptr<tfTaggedRecord> record;
    tfTaggedFileEntry* next = nullptr;
};

class tfTaggedFile {
public:
    tfTaggedFile() = default;
    tfTaggedFile(const tfTaggedFile&) = delete;
    tfTaggedFile& operator=(const tfTaggedFile&) = delete;
    virtual ~tfTaggedFile();

    // Takes ownership. A file identifier goes in front of every record, any
    // other record after the last. 2 for a null record or when memory runs out;
    // 8 (and the record is deleted) for a second file identifier.
    int AddRecord(std::unique_ptr<tfTaggedRecord> record);

    // Reads the first record, which must be the file identifier. 3 without a
    // stream, 6 when records are already held, 10 when no record can be read
    // (an identifier with the wrong signature included), 7 when the record is
    // of another kind.
    int ReadIdentifier(tfStreamIO* stream);

    // Reads the records after the identifier up to the end of the stream.
    // 3 without a stream, 6 when more than one record is held, 7 when the held
    // record is not an identifier. Ends with 0 at the end of the stream (5 if
    // then no record at all is held), with 10 when a record cannot be read
    // before the end, or with AddRecord's code. A record cut short by the end of
    // the stream is dropped and the read still succeeds. On failure the records
    // read so far stay held.
    int ReadAll(tfStreamIO* stream);

    tfTaggedFileEntry* GetFirstEntry() const { return m_first; }
    static tfTaggedFileEntry* GetNextEntry(const tfTaggedFileEntry* entry) { return entry ? entry->next : nullptr; }
    static tfTaggedRecord* GetRecord(const tfTaggedFileEntry* entry) { return entry ? entry->record.get() : nullptr; }
    static bool IsTag(const tfTaggedFileEntry* entry, std::uint16_t tag);
    std::size_t GetRecordCount() const;

private:
    tfTaggedFileEntry* m_first = nullptr;
    tfTaggedFileEntry* m_last = nullptr;
};
