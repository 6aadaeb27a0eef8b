/*
 * Backs the byte-stream interface with a stdio file and with a growing byte vector. Both refuse a
 * null buffer or a count of 0 or less, and both report success only for a full transfer. The file
 * version leaves position and end-of-file state to stdio; the memory version keeps them itself,
 * with the position always between 0 and the buffer size.
 */
#include "tfStreamIO.h"

#include <cstring>
#include <exception>
#include <limits>

#include <sys/types.h>

// ---------------------------------------------------------------------------
// tfFileIO

tfFileIO::tfFileIO(const char* path, bool forWriting) : m_forWriting(forWriting)
{
    // Opening with "wb" empties an existing file at once, even if nothing is written afterwards.
    if (path && *path)
        m_file = std::fopen(path, forWriting ? "wb" : "rb");
}

tfFileIO::~tfFileIO()
{
    if (m_file)
        std::fclose(m_file);
}

bool tfFileIO::IsInvalid() const
{
    return m_file == nullptr;
}

bool tfFileIO::Read(void* buffer, std::int64_t count)
{
    if (!buffer || !m_file || m_forWriting || count <= 0)
        return false;
    const auto n = static_cast<std::size_t>(count);
    return std::fread(buffer, 1, n, m_file) == n;
}

bool tfFileIO::Write(const void* buffer, std::int64_t count)
{
    if (!buffer || !m_file || !m_forWriting || count <= 0)
        return false;
    const auto n = static_cast<std::size_t>(count);
    return std::fwrite(buffer, 1, n, m_file) == n;
}

bool tfFileIO::Seek(std::int64_t offset, bool fromCurrent)
{
    if (!m_file)
        return false;
    // Where off_t has 32 bits, an offset such as 5000000000 would not survive the cast; it is
    // refused here rather than sent to a wrong position.
    if (static_cast<std::int64_t>(static_cast<off_t>(offset)) != offset)
        return false;
    return fseeko(m_file, static_cast<off_t>(offset), fromCurrent ? SEEK_CUR : SEEK_SET) == 0;
}

bool tfFileIO::IsEOF() const
{
    return m_file && std::feof(m_file) != 0;
}

// ---------------------------------------------------------------------------
// tfMemoryIO

tfMemoryIO::tfMemoryIO(const void* data, std::size_t size)
{
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.assign(bytes, bytes + size);
    }
}

bool tfMemoryIO::Read(void* buffer, std::int64_t count)
{
    if (!buffer || count <= 0)
        return false;
    // Cannot wrap, since the position never exceeds the size.
    const std::size_t left = m_bytes.size() - m_position;
    // With 10 bytes held, a read of 4 at position 8 copies 2, moves to 10 and fails; a read of
    // exactly 2 succeeds and does not set the indicator.
    if (static_cast<std::uint64_t>(count) > left) {
        // As a stdio file does: take what remains, then report the end.
        if (left > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, left);
        m_position = m_bytes.size();
        m_eof = true;
        return false;
    }
    const auto n = static_cast<std::size_t>(count);
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return true;
}

bool tfMemoryIO::Write(const void* buffer, std::int64_t count)
{
    if (!buffer || count <= 0)
        return false;
    // Compared by subtraction because position plus count could wrap.
    if (static_cast<std::uint64_t>(count) > m_bytes.max_size() - m_position)
        return false;
    const auto n = static_cast<std::size_t>(count);
    try {
        // Writing 4 bytes at position 8 of 10 grows the buffer to 12. If the growth throws,
        // contents and position are unchanged.
        if (m_position + n > m_bytes.size())
            m_bytes.resize(m_position + n);
    } catch (const std::exception&) {
        return false;
    }
    std::memcpy(m_bytes.data() + m_position, buffer, n);
    m_position += n;
    return true;
}

bool tfMemoryIO::Seek(std::int64_t offset, bool fromCurrent)
{
    const std::int64_t base = fromCurrent ? static_cast<std::int64_t>(m_position) : 0;
    // Both operands are bounded (a position fits in int64 for any real buffer),
    // so only the sum needs guarding.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return false;
    const std::int64_t target = base + offset;
    // A target equal to the size is allowed: that is where an appending write starts.
    if (target < 0 || static_cast<std::uint64_t>(target) > m_bytes.size())
        return false;
    m_position = static_cast<std::size_t>(target);
    m_eof = false;
    return true;
}
