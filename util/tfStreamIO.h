#pragma once
// The byte streams under tagged-record files.
//
// Component and clipart files are read through `tfStreamIO`, so that the same
// reader serves a file on disk (`tfFileIO`), bytes already in memory
// (`tfMemoryIO`) and, in the thumbnailer, whatever stream the desktop hands over.
//
// Every stream keeps the end-of-file rule of a C stdio file: a read that asks for
// more bytes than remain reads what is there, fails, leaves the position at the
// end and sets the end-of-file indicator; a successful seek clears it. The
// readers rely on this to tell a file that simply ends (possibly in the middle
// of a record) from a record that is malformed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class tfStreamIO {
public:
    tfStreamIO() = default;
    tfStreamIO(const tfStreamIO&) = delete;
    tfStreamIO& operator=(const tfStreamIO&) = delete;
    virtual ~tfStreamIO() = default;

    // True when there is nothing to read from or write to.
    virtual bool IsInvalid() const = 0;
    // True only when exactly `count` bytes were read; a count of 0 or less fails.
    virtual bool Read(void* buffer, std::int64_t count) = 0;
    // True only when exactly `count` bytes were written; a count of 0 or less fails.
    virtual bool Write(const void* buffer, std::int64_t count) = 0;
    // Moves by `offset` from the current position (fromCurrent) or to `offset`
    // from the start. Offsets are 64-bit: a record may be up to 4 GiB long.
    virtual bool Seek(std::int64_t offset, bool fromCurrent) = 0;
    // True when a read has run into the end of the stream since the last seek.
    virtual bool IsEOF() const = 0;
};

// A file opened in binary mode, either for reading or for writing, never both.
class tfFileIO : public tfStreamIO {
public:
    // A null or empty path, or a file that cannot be opened, leaves the stream
    // invalid. Paths are UTF-8, as everywhere in the program.
    tfFileIO(const char* path, bool forWriting);
    tfFileIO(const std::string& path, bool forWriting) : tfFileIO(path.c_str(), forWriting) {}
    ~tfFileIO() override;

    bool IsInvalid() const override;
    bool Read(void* buffer, std::int64_t count) override;
    bool Write(const void* buffer, std::int64_t count) override;
    bool Seek(std::int64_t offset, bool fromCurrent) override;
    bool IsEOF() const override;

private:
    std::FILE* m_file = nullptr;
    bool m_forWriting = false;
};

// Bytes held in memory, readable and writable. Writing at the end grows the
// buffer; writing before the end overwrites. A seek past the end fails, so a
// stream never holds a hole that a later write would have to fill.
class tfMemoryIO : public tfStreamIO {
public:
    tfMemoryIO() = default;
    explicit tfMemoryIO(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    tfMemoryIO(const void* data, std::size_t size);

    bool IsInvalid() const override { return false; }
    bool Read(void* buffer, std::int64_t count) override;
    bool Write(const void* buffer, std::int64_t count) override;
    bool Seek(std::int64_t offset, bool fromCurrent) override;
    bool IsEOF() const override { return m_eof; }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::size_t Position() const { return m_position; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    bool m_eof = false;
};
