/*
 * Converts numbers, GUIDs, strings and raw byte runs between memory and the little-endian form
 * used in record payloads. Numbers pass through LoadLE and StoreLE, which work on byte values and
 * so give the same result on any host. Readers of multi-byte values fill a local buffer first and
 * assign the target only after the stream has delivered everything. Bytes consumed by a failed
 * read are not put back, so the caller has to treat the stream position as lost.
 */
#include "tfPrimitives.h"

#include "tfResult.h"
#include "tfStreamIO.h"
#include "tpEncoding.h"
#include "utUuid.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

namespace {

// Starts at the highest byte and shifts each earlier result up: bytes 34 12 give 0x12, then
// 0x1234. The width may be at most 8, the size of the result.
std::uint64_t LoadLE(const std::uint8_t* p, int width)
{
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The reverse of LoadLE: 0x1234 with width 2 is stored as 34 12. Bits above the given width are
// dropped.
void StoreLE(std::uint8_t* p, std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i) {
        p[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

// Fetches all N doubles in one read, so a short stream cannot leave the array half replaced. Each
// 8-byte group is taken as the bit pattern of the double, without any numeric conversion.
template <std::size_t N>
bool ReadDoubles(tfStreamIO* stream, std::array<double, N>& value)
{
    std::uint8_t raw[N * 8];
    if (!stream || !stream->Read(raw, sizeof raw))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        value[i] = std::bit_cast<double>(LoadLE(raw + 8 * i, 8));
    return true;
}

template <std::size_t N>
bool WriteDoubles(tfStreamIO* stream, const std::array<double, N>& value)
{
    std::uint8_t raw[N * 8];
    for (std::size_t i = 0; i < N; ++i)
        StoreLE(raw + 8 * i, std::bit_cast<std::uint64_t>(value[i]), 8);
    return stream && stream->Write(raw, sizeof raw);
}

// The UTF-16 form of a text as the tagged string stores it: at most 65535 units,
// the count wrapping modulo 65536 as the u16 field does.
std::u16string TaggedUnits(const std::string& value)
{
    std::u16string units = tp::enc::Utf8ToUtf16(value);
    // 65537 units shrink to 1 and exactly 65536 to none. tfTextRecord differs: it keeps the first
    // 65535 units of a longer text.
    units.resize(units.size() % 65536);
    return units;
}

}  // namespace

bool tfReadByte(tfStreamIO* stream, std::uint8_t& value)
{
    return stream && stream->Read(&value, 1);
}

bool tfWriteByte(tfStreamIO* stream, std::uint8_t value)
{
    return stream && stream->Write(&value, 1);
}

bool tfReadWord(tfStreamIO* stream, std::uint16_t& value)
{
    std::uint8_t raw[2];
    if (!stream || !stream->Read(raw, 2))
        return false;
    value = static_cast<std::uint16_t>(LoadLE(raw, 2));
    return true;
}

bool tfWriteWord(tfStreamIO* stream, std::uint16_t value)
{
    std::uint8_t raw[2];
    StoreLE(raw, value, 2);
    return stream && stream->Write(raw, 2);
}

bool tfReadDword(tfStreamIO* stream, std::uint32_t& value)
{
    std::uint8_t raw[4];
    if (!stream || !stream->Read(raw, 4))
        return false;
    value = static_cast<std::uint32_t>(LoadLE(raw, 4));
    return true;
}

bool tfWriteDword(tfStreamIO* stream, std::uint32_t value)
{
    std::uint8_t raw[4];
    StoreLE(raw, value, 4);
    return stream && stream->Write(raw, 4);
}

bool tfReadDouble(tfStreamIO* stream, double& value)
{
    std::array<double, 1> one;
    if (!ReadDoubles(stream, one))
        return false;
    value = one[0];
    return true;
}

bool tfWriteDouble(tfStreamIO* stream, double value)
{
    return WriteDoubles(stream, std::array<double, 1>{value});
}

// The 16 bytes are copied in the order they have in the file; no field of the GUID is swapped.
bool tfReadGuid(tfStreamIO* stream, utUuid& value)
{
    std::uint8_t raw[16];
    if (!stream || !stream->Read(raw, 16))
        return false;
    std::memcpy(value.bytes, raw, 16);
    return true;
}

bool tfWriteGuid(tfStreamIO* stream, const utUuid& value)
{
    return stream && stream->Write(value.bytes, 16);
}

bool tfReadPoint3(tfStreamIO* stream, std::array<double, 3>& value) { return ReadDoubles(stream, value); }
bool tfWritePoint3(tfStreamIO* stream, const std::array<double, 3>& value) { return WriteDoubles(stream, value); }
bool tfReadBox2(tfStreamIO* stream, std::array<double, 4>& value) { return ReadDoubles(stream, value); }
bool tfWriteBox2(tfStreamIO* stream, const std::array<double, 4>& value) { return WriteDoubles(stream, value); }
bool tfReadMatrix3(tfStreamIO* stream, std::array<double, 9>& value) { return ReadDoubles(stream, value); }
bool tfWriteMatrix3(tfStreamIO* stream, const std::array<double, 9>& value) { return WriteDoubles(stream, value); }

// The encoding byte is tested before the count is read, so an unknown encoding fails after one
// byte.
bool tfReadString(tfStreamIO* stream, std::string& value)
{
    std::uint8_t encoding = 0;
    std::uint16_t count = 0;
    if (!tfReadByte(stream, encoding) || encoding != 1 || !tfReadWord(stream, count))
        return false;
    // An empty string has no characters to read; asking the stream for zero
    // bytes would fail and reject a well-formed string.
    std::u16string units;
    if (count > 0) {
        // Sized from the count at once, unlike in tfReadBytes, because a 16-bit count can ask for
        // no more than 131070 bytes.
        std::vector<std::uint8_t> raw(2 * std::size_t{count});
        if (!stream->Read(raw.data(), static_cast<std::int64_t>(raw.size())))
            return false;
        units.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(LoadLE(raw.data() + 2 * i, 2));
    }
    value = tp::enc::Utf16ToUtf8(units);
    return true;
}

// "Hi" becomes 01 02 00 48 00 69 00, which is 7 bytes. A null stream is caught by the first
// tfWriteByte, so the direct call at the end has a stream to work with.
bool tfWriteString(tfStreamIO* stream, const std::string& value)
{
    const std::u16string units = TaggedUnits(value);
    if (!tfWriteByte(stream, 1) || !tfWriteWord(stream, static_cast<std::uint16_t>(units.size())))
        return false;
    if (units.empty())
        return true;
    std::vector<std::uint8_t> raw(2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        StoreLE(raw.data() + 2 * i, units[i], 2);
    return stream->Write(raw.data(), static_cast<std::int64_t>(raw.size()));
}

// Counts through TaggedUnits, as tfWriteString does, so that the size matches the bytes written
// even for a text whose count wraps. Each call converts the whole text again.
std::uint32_t tfStringSize(const std::string& value)
{
    return 3 + 2 * static_cast<std::uint32_t>(TaggedUnits(value).size());
}

// The width word counts only the value's bytes, so the whole takes 6: -1 is 04 00 FF FF FF FF. Any
// other width fails with just the width consumed.
bool tfReadSizedInt(tfStreamIO* stream, std::int32_t& value)
{
    std::uint16_t width = 0;
    std::uint32_t raw = 0;
    if (!tfReadWord(stream, width) || width != 4 || !tfReadDword(stream, raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool tfWriteSizedInt(tfStreamIO* stream, std::int32_t value)
{
    return tfWriteWord(stream, 4) && tfWriteDword(stream, static_cast<std::uint32_t>(value));
}

int tfReadBytes(tfStreamIO* stream, std::uint64_t count, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (!stream)
        return tfResultNoStream;
    // Start small and double, so that a false length costs little and a true
    // one of any size takes few reads.
    constexpr std::uint64_t kFirstChunk = 4096;
    int result = tfResultOK;
    try {
        for (std::uint64_t done = 0; done < count && result == tfResultOK;) {
            // Each step equals what has already arrived, but is at least 4096 and at most what is
            // left. A count of 20000 is read as 4096, 4096, 8192 and 3616 bytes.
            const std::uint64_t step = std::min(std::max(kFirstChunk, done), count - done);
            // Growing may move the buffer, so the read below asks for data() afresh instead of
            // keeping a pointer across steps.
            bytes.resize(static_cast<std::size_t>(done + step));
            if (stream->Read(bytes.data() + done, static_cast<std::int64_t>(step)))
                done += step;
            else
                result = tfResultReadFailed;
        }
    } catch (const std::exception&) {   // bad_alloc or length_error for a payload too large to hold
        result = tfResultOutOfMemory;
    }
    // Swapping with an empty vector gives up the storage as well, where clear() would keep the
    // capacity.
    if (result != tfResultOK)
        std::vector<std::uint8_t>().swap(bytes);
    return result;
}
