#pragma once
// Compound files: a tree of named storages holding named streams, in the
// structured-storage format that documents, single-line fonts and the sister
// products' data files use.
//
// A compound file is either read or written, never both. Reading opens an
// existing file; writing creates a new one through a temporary file in the
// same folder that Commit renames over the target (stAtomicFile.h), so a save
// that fails or is abandoned leaves the old file as it was.
//
// Names are UTF-8 here and UTF-16 in the file. The format compares them without
// regard to case (Unicode simple upper case), allows at most 31 UTF-16 units and
// none of '/', '\\', ':' and '!'. Writing refuses a name that breaks these rules,
// and a name that equals another one of the same storage but for case: the
// writer would otherwise put a broken entry into the file.
//
// A file that is read is checked before anything of it is used: a damaged or
// hostile file (a loop in a sector chain or in the directory, counts beyond the
// file's size, a directory nested beyond reason) is refused with a clear text.
//
// One stCompoundFile and its storages belong to one thread; a file is never
// shared between readers or writers.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The longest name of a storage or stream, in UTF-16 units.
inline constexpr std::size_t stMaxNameUnits = 31;

// The most storages and streams one written file holds, so that every file
// written here passes the reader's bounds on a directory (stCompoundCheck.h).
inline constexpr std::size_t stMaxEntries = 8000;

// True when `name` can name a storage or a stream; otherwise false with the
// reason in `error` (when given).
bool stIsValidName(std::string_view name, std::string* error = nullptr);

// True when the two names are the same name to the format (case-insensitive).
bool stSameName(std::string_view a, std::string_view b);

// True when the file starts with the header of a compound file.
bool stIsCompoundFile(const std::string& path);
// True when the file can be read but does not start with that header: a file of
// another kind (a text, a picture) under the name, which its reader can call so.
bool stIsOtherKindOfFile(const std::string& path);

struct stEntry {
    std::string name;
    bool isStorage = false;
    std::uint64_t size = 0;  // bytes of a stream; 0 for a storage
};

class stCompoundFile;

// One storage of an open compound file: the root or one below it. A handle:
// several may name the same storage. Every handle must be released before its
// file is committed, abandoned or destroyed.
class stStorage {
public:
    ~stStorage();
    stStorage(const stStorage&) = delete;
    stStorage& operator=(const stStorage&) = delete;

    bool IsWriting() const;
    // Another handle to the same storage.
    std::unique_ptr<stStorage> Clone() const;

    // The storages and streams directly inside this one: in the file's order
    // when reading, in the order of creation when writing.
    std::vector<stEntry> Entries() const;
    // The entry of that name (compared as the format does), or false.
    bool Find(std::string_view name, stEntry* entry = nullptr) const;

    // Reading: a sub-storage, or null with `error` set.
    std::unique_ptr<stStorage> OpenStorage(std::string_view name, std::string& error);
    // Reading: the whole content of a stream.
    bool ReadStream(std::string_view name, std::vector<std::uint8_t>& bytes, std::string& error);

    // Writing: a new sub-storage. Writing also re-opens, with OpenStorage, a
    // sub-storage created earlier.
    std::unique_ptr<stStorage> CreateStorage(std::string_view name, std::string& error);
    // Writing: claims the name of a stream whose bytes come later with
    // WriteStream. A stream claimed and never written is empty in the file.
    bool CreateStream(std::string_view name, std::string& error);
    // Writing: the bytes of a stream, all at once: either a stream claimed
    // with CreateStream and not yet written, or a new one.
    bool WriteStream(std::string_view name, std::span<const std::uint8_t> bytes, std::string& error);

private:
    friend class stCompoundFile;
    struct Impl;
    explicit stStorage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class stCompoundFile {
public:
    // Opens a compound file for reading; null with `error` set when the file
    // cannot be read or is not a sound compound file.
    static std::unique_ptr<stCompoundFile> Open(const std::string& path, std::string& error);
    // The same over bytes in memory, which must outlive the file and its storages.
    static std::unique_ptr<stCompoundFile> OpenBytes(std::span<const std::uint8_t> bytes, std::string& error);

    // Starts writing a new compound file that Commit puts at `path`. With
    // `replace` false an existing file at `path` is refused.
    static std::unique_ptr<stCompoundFile> Create(const std::string& path, bool replace, std::string& error);

    ~stCompoundFile();  // a file being written and not committed is abandoned
    stCompoundFile(const stCompoundFile&) = delete;
    stCompoundFile& operator=(const stCompoundFile&) = delete;

    bool IsWriting() const;
    const std::string& Path() const;

    // A new handle to the root storage.
    std::unique_ptr<stStorage> Root();

    // Writing: finishes the file and puts it in place of the target. False,
    // with `error` set, when any part of the file could not be written; the
    // target is then as it was. The file cannot be used afterwards.
    bool Commit(std::string& error);
    // Writing: drops the file; the target stays as it was.
    void Abandon();

    struct Impl;

private:
    explicit stCompoundFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
