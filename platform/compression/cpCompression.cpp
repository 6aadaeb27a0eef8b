#include "cpCompression.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The settings the documents were always written with.
constexpr std::uint32_t kPreset = 5;
constexpr std::uint32_t kDictionarySize = 0x100000;  // 1 MiB
constexpr std::uint32_t kLiteralContext = 3, kLiteralPosition = 0, kPositionBits = 2;
constexpr std::uint32_t kFastBytes = 32;

int FromLzma(lzma_ret ret)
{
    switch (ret) {
    case LZMA_OK:
    case LZMA_STREAM_END: return cpLzmaOK;
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR: return cpLzmaNoMemory;
    case LZMA_OPTIONS_ERROR:
    case LZMA_PROG_ERROR: return cpLzmaBadParameter;
    case LZMA_BUF_ERROR: return cpLzmaInputEnded;
    default: return cpLzmaDataError;
    }
}

// The coders' memory comes from operator new, like everything else the program
// allocates: a failure is the coder's own out-of-memory answer, never an
// exception through C frames.
void* CoderAlloc(void*, std::size_t count, std::size_t size)
{
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
    try {
        return ::operator new(count * size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CoderFree(void*, void* p) { ::operator delete(p); }

const lzma_allocator kCoderAllocator = {&CoderAlloc, &CoderFree, nullptr};

// Frees the coder on every way out.
struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
    Stream() { s.allocator = &kCoderAllocator; }
    ~Stream() { lzma_end(&s); }
    void SetBuffers(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outLength) {
        s.next_in = in;
        s.avail_in = inLength;
        s.next_out = out;
        s.avail_out = outLength;
    }
};

}  // namespace

int cpLzmaCompress(const std::uint8_t* source, std::size_t length, std::vector<std::uint8_t>& dest,
                   std::size_t capacity, std::array<std::uint8_t, cpLzmaPropertySize>& properties)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, kPreset)) return cpLzmaBadParameter;
    options.dict_size = kDictionarySize;
    options.lc = kLiteralContext;
    options.lp = kLiteralPosition;
    options.pb = kPositionBits;
    options.nice_len = kFastBytes;
    options.ext_flags = 0;  // no end marker: the reader is told the size
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    Stream stream;
    if (const lzma_ret ret = lzma_raw_encoder(&stream.s, filters); ret != LZMA_OK) return FromLzma(ret);
    try {
        dest.resize(capacity);
    } catch (const std::bad_alloc&) {
        return cpLzmaNoMemory;
    }
    stream.SetBuffers(source, length, dest.data(), capacity);
    for (;;) {
        const lzma_ret ret = lzma_code(&stream.s, LZMA_FINISH);
        if (ret == LZMA_STREAM_END) break;
        if (ret == LZMA_OK && stream.s.avail_out > 0) continue;
        dest.clear();
        return ret == LZMA_OK || ret == LZMA_BUF_ERROR ? cpLzmaOutputFull : FromLzma(ret);
    }
    dest.resize(static_cast<std::size_t>(stream.s.total_out));
    properties[0] = static_cast<std::uint8_t>((kPositionBits * 5 + kLiteralPosition) * 9 + kLiteralContext);
    for (int i = 0; i < 4; ++i) properties[1 + i] = static_cast<std::uint8_t>(kDictionarySize >> (8 * i));
    return cpLzmaOK;
}

namespace {

// Sets up a raw decoder for a stream of exactly totalLength bytes of which the
// caller takes the first destLength.
int StartDecoder(Stream& stream, std::size_t destLength, std::uint64_t totalLength, const std::uint8_t* properties)
{
    if (!properties) return cpLzmaBadParameter;
    std::uint32_t d = properties[0];
    constexpr std::uint32_t kPropertyLimit = 9 * 5 * 5;  // lc < 9, lp < 5, pb < 5
    if (d >= kPropertyLimit) return cpLzmaBadParameter;
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof options);
    options.lc = d % 9;
    d /= 9;
    options.lp = d % 5;
    options.pb = d / 5;
    std::uint32_t dictionary = 0;
    for (int i = 0; i < 4; ++i) dictionary |= std::uint32_t{properties[1 + i]} << (8 * i);
    // The output taken is destLength bytes, so no match reaches further back:
    // a larger window is never used, and the property bytes of a damaged file
    // must not make the decoder reserve gigabytes.
    const std::uint64_t useful =
        std::max<std::uint64_t>(std::min<std::uint64_t>(destLength, cpLzmaMaxDictionary), LZMA_DICT_SIZE_MIN);
    options.dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(dictionary, LZMA_DICT_SIZE_MIN, useful));
    // Writers that add an end marker after the data (the LZMA "alone" tools) are
    // read as well: the marker may only sit exactly at the known size.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, totalLength);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return FromLzma(lzma_raw_decoder(&stream.s, filters));
}

// Output handed to the coder per call: a place between steps to notice that the
// data has ended, without the coder ever holding more than its dictionary.
constexpr std::size_t kDecodeStep = std::size_t{1} << 20;

}  // namespace

// An upper bound on what LZMA data can decode to. The range decoder starts with
// a range below 2^32 and multiplies it by 256 for each byte it reads after the
// first five; it never falls below 1. Each coded decision shrinks it by at least
// the factor 2017/2048 (+31/range, range >= 2^24), since an adaptive probability
// stays within [31, 2017] of 2048: at least log2(2048/2017) = 0.0220 bits. A
// decision brings at most 273/14 bytes: the cheapest packet, a repeat of the last
// distance at the longest length 273, takes 14 (4 kind bits, 2 length choices, 8
// length bits). So n bytes decode to at most 273/14 * (32 + 8n) / 0.0220 bytes,
// about 7,090 a byte; our encoder reaches 7,086 on zeros. The margin keeps the
// bound safe against rounding in this argument.
std::uint64_t cpLzmaMaxDecodedLength(std::size_t sourceLength)
{
    constexpr double kMostBytesPerDecision = 273.0 / 14.0;
    const double leastBitsPerDecision = -std::log2(2017.0 / 2048.0 + 31.0 / 16777216.0);
    constexpr double kMargin = 1.01;
    const double bits = 32.0 + 8.0 * static_cast<double>(sourceLength);
    return static_cast<std::uint64_t>(std::ceil(kMargin * kMostBytesPerDecision * bits / leastBitsPerDecision));
}

struct cpLzmaDecoder::State {
    Stream stream;
    std::uint64_t total = 0;
};

cpLzmaDecoder::cpLzmaDecoder(const std::uint8_t* source, std::size_t sourceLength, std::uint64_t totalLength,
                             const std::uint8_t* properties)
{
    if (totalLength > cpLzmaMaxDecodedLength(sourceLength)) {
        status_ = cpLzmaInputEnded;
        return;
    }
    try {
        state_ = std::make_unique<State>();
    } catch (const std::bad_alloc&) {
        status_ = cpLzmaNoMemory;
        return;
    }
    state_->total = totalLength;
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(totalLength, SIZE_MAX));
    status_ = StartDecoder(state_->stream, window, totalLength, properties);
    state_->stream.s.next_in = source;
    state_->stream.s.avail_in = sourceLength;
}

cpLzmaDecoder::~cpLzmaDecoder() = default;

std::uint64_t cpLzmaDecoder::Decoded() const { return state_ ? state_->stream.s.total_out : 0; }

int cpLzmaDecoder::Read(std::uint8_t* dest, std::size_t length)
{
    if (status_ != cpLzmaOK) return status_;
    lzma_stream& s = state_->stream.s;
    if (length > state_->total - s.total_out) return status_ = cpLzmaBadParameter;
    while (length > 0) {
        const std::size_t step = std::min(length, kDecodeStep);
        s.next_out = dest;
        s.avail_out = step;
        const lzma_ret ret = lzma_code(&s, LZMA_FINISH);
        const std::size_t produced = step - s.avail_out;
        dest += produced;
        length -= produced;
        if (ret == LZMA_STREAM_END) {
            // Only ever at the total length, which the caller's request stays within.
            if (length > 0) return status_ = cpLzmaDataError;
            break;
        }
        if (ret != LZMA_OK) return status_ = FromLzma(ret);
        // All of the data is in and the coder can give no more: the data has
        // ended (a call that still produced bytes gets one more try).
        if (produced == 0 && s.avail_in == 0) return status_ = cpLzmaInputEnded;
    }
    return cpLzmaOK;
}

int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                     std::size_t destLength, const std::uint8_t* properties)
{
    cpLzmaDecoder decoder(source, sourceLength, destLength, properties);
    return decoder.Read(dest, destLength);
}

int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::vector<std::uint8_t>& dest,
                     std::size_t destLength, const std::uint8_t* properties)
{
    dest.clear();
    cpLzmaDecoder decoder(source, sourceLength, destLength, properties);
    if (const int code = decoder.Read(nullptr, 0); code != cpLzmaOK) return code;
    try {
        dest.resize(destLength);
    } catch (const std::bad_alloc&) {
        return cpLzmaNoMemory;
    }
    const int code = decoder.Read(dest.data(), destLength);
    if (code != cpLzmaOK) dest.clear();
    return code;
}

int cpLzmaUncompressPrefix(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                           std::size_t prefixLength, std::uint64_t totalLength, const std::uint8_t* properties)
{
    if (prefixLength > totalLength) return cpLzmaBadParameter;
    Stream stream;
    if (const int code = StartDecoder(stream, prefixLength, totalLength, properties); code != cpLzmaOK) return code;
    stream.SetBuffers(source, sourceLength, dest, prefixLength);
    while (stream.s.avail_out > 0) {
        const lzma_ret ret = lzma_code(&stream.s, LZMA_RUN);
        if (ret == LZMA_STREAM_END) return stream.s.avail_out == 0 ? cpLzmaOK : cpLzmaInputEnded;
        if (ret != LZMA_OK) return FromLzma(ret);
        if (stream.s.avail_in == 0 && stream.s.avail_out > 0) return cpLzmaInputEnded;
    }
    return cpLzmaOK;
}

std::uint64_t cpZlibMaxInflatedLength(std::size_t sourceLength)
{
    // A literal or a length and distance pair takes at least one and two bits.
    constexpr std::uint64_t kMostBytesPerByte = 258 * 8 / 2;
    return kMostBytesPerByte * static_cast<std::uint64_t>(sourceLength);
}

bool cpZlibUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                      std::size_t& destLength)
{
    uLongf produced = destLength;
    const int ret = uncompress(dest, &produced, source, static_cast<uLong>(sourceLength));
    destLength = produced;
    return ret == Z_OK;
}
