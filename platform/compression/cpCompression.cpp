#include "cpCompression.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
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

// Frees the coder on every way out.
struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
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
    const std::uint64_t useful = std::max<std::uint64_t>(destLength, LZMA_DICT_SIZE_MIN);
    options.dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(dictionary, LZMA_DICT_SIZE_MIN, useful));
    // Writers that add an end marker after the data (the LZMA "alone" tools) are
    // read as well: the marker may only sit exactly at the known size.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, totalLength);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return FromLzma(lzma_raw_decoder(&stream.s, filters));
}

// One step of decoding into whatever output space the stream has: cpLzmaOK and
// `done` at the end, cpLzmaOK alone when more output space is wanted.
int DecodeStep(Stream& stream, std::size_t destLength, bool& done)
{
    const lzma_ret ret = lzma_code(&stream.s, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) {
        done = true;
        return stream.s.total_out == destLength ? cpLzmaOK : cpLzmaDataError;
    }
    return ret == LZMA_OK ? cpLzmaOK : FromLzma(ret);
}

}  // namespace

int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                     std::size_t destLength, const std::uint8_t* properties)
{
    Stream stream;
    if (const int code = StartDecoder(stream, destLength, destLength, properties); code != cpLzmaOK) return code;
    stream.SetBuffers(source, sourceLength, dest, destLength);
    for (bool done = false;;)
        if (const int code = DecodeStep(stream, destLength, done); code != cpLzmaOK || done) return code;
}

int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::vector<std::uint8_t>& dest,
                     std::size_t destLength, const std::uint8_t* properties)
{
    constexpr std::size_t kFirstStep = std::size_t{1} << 20;
    dest.clear();
    Stream stream;
    if (const int code = StartDecoder(stream, destLength, destLength, properties); code != cpLzmaOK) return code;
    stream.s.next_in = source;
    stream.s.avail_in = sourceLength;
    for (bool done = false;;) {
        const auto produced = static_cast<std::size_t>(stream.s.total_out);
        if (produced == dest.size() && produced < destLength) {
            try {
                dest.resize(produced + std::min(destLength - produced, std::max(kFirstStep, produced)));
            } catch (const std::bad_alloc&) {
                dest.resize(produced);
                return cpLzmaNoMemory;
            }
        }
        stream.s.next_out = dest.data() + produced;
        stream.s.avail_out = dest.size() - produced;
        const int code = DecodeStep(stream, destLength, done);
        if (code != cpLzmaOK || done) {
            dest.resize(static_cast<std::size_t>(stream.s.total_out));
            return code;
        }
    }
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

bool cpZlibUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                      std::size_t& destLength)
{
    uLongf produced = destLength;
    const int ret = uncompress(dest, &produced, source, static_cast<uLong>(sourceLength));
    destLength = produced;
    return ret == Z_OK;
}
