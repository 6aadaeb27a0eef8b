#pragma once
// Compression of the height fields and bitmaps stored in documents.
//
// LZMA: raw LZMA1 as the documents hold it. The five property bytes (lc/lp/pb in
// one byte, then the dictionary size, u32 little-endian) are stored apart from the
// data; there is no size header and no end marker, so the reader must know the
// uncompressed size and hand it in. The settings the program writes with give
// the property bytes 5D 00 00 10 00 (lc 3, lp 0, pb 2, 1 MiB dictionary).
//
//     std::vector<std::uint8_t> packed;  std::array<std::uint8_t, 5> props;
//     if (cpLzmaCompress(raw.data(), raw.size(), packed, 2 * raw.size(), props) == cpLzmaOK) ...
//     cpLzmaUncompress(packed.data(), packed.size(), out.data(), out.size(), props.data());
//
// zlib: the oldest documents' packed height fields, a zlib stream of known size.
//
// Results are the codes the documents' messages are keyed on (cpLzma...). Every
// function is thread-safe and allocates nothing that depends on an unchecked size:
// the caller decides how large the output may be, and a size the data's length
// cannot stand for is refused before anything is decoded. The coders allocate
// through operator new, so a test's allocation ceiling sees their dictionaries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum : int {
    cpLzmaOK = 0,
    cpLzmaDataError = 1,       // the data is not valid LZMA
    cpLzmaNoMemory = 2,
    cpLzmaBadParameter = 5,    // property bytes the coder refuses
    cpLzmaInputEnded = 6,      // the data ended before the output was complete
    cpLzmaOutputFull = 7,      // the output did not fit in the capacity given
    cpLzmaThreadError = 12,
};

inline constexpr std::size_t cpLzmaPropertySize = 5;

// Compresses `length` bytes with level 5, a 1 MiB dictionary, lc 3, lp 0, pb 2 and
// 32 fast bytes. `dest` receives at most `capacity` bytes (cpLzmaOutputFull when
// more are needed); `properties` the five property bytes.
int cpLzmaCompress(const std::uint8_t* source, std::size_t length, std::vector<std::uint8_t>& dest,
                   std::size_t capacity, std::array<std::uint8_t, cpLzmaPropertySize>& properties);

// The most bytes `sourceLength` bytes of LZMA data can decode to, whatever they
// hold (about 7,160 a byte: see the .cpp for the derivation). A size claimed
// beyond it cannot be met: the data ends early, and is refused before anything
// is decoded or allocated.
std::uint64_t cpLzmaMaxDecodedLength(std::size_t sourceLength);

// Decodes a stream of exactly `totalLength` bytes piece by piece, into buffers
// the caller owns, so that a reader can look at a header before it decides
// where (and whether) the rest goes:
//
//     cpLzmaDecoder decoder(packed, packedLength, rawLength, properties);
//     if (decoder.Read(header, sizeof header) == cpLzmaOK) ... check, allocate ...
//     decoder.Read(cells, rawLength - sizeof header);
//
// Memory: the decoder's dictionary, no larger than the stream's total length
// nor than cpLzmaMaxDictionary (whatever the property bytes claim); nothing
// else that grows with the data. Output goes in steps straight into the
// caller's buffer. Data that ends before the total length is refused as soon as
// it ends (cpLzmaInputEnded), and at once when its length alone shows it cannot
// reach the total (cpLzmaMaxDecodedLength). After a failure every Read answers
// the same code. Data left over after the total length is ignored.
class cpLzmaDecoder {
public:
    cpLzmaDecoder(const std::uint8_t* source, std::size_t sourceLength, std::uint64_t totalLength,
                  const std::uint8_t* properties);
    ~cpLzmaDecoder();
    cpLzmaDecoder(const cpLzmaDecoder&) = delete;
    cpLzmaDecoder& operator=(const cpLzmaDecoder&) = delete;

    // The next `length` bytes of the stream; cpLzmaBadParameter when they would
    // pass its total length.
    int Read(std::uint8_t* dest, std::size_t length);
    // Bytes handed out so far.
    std::uint64_t Decoded() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    int status_ = cpLzmaOK;
};

// The largest dictionary a decoder sets up: the largest any LZMA preset uses
// (64 MiB, level 9); the documents are written with 1 MiB. A stream whose
// matches reach further back is refused as data in error.
inline constexpr std::uint32_t cpLzmaMaxDictionary = 64u << 20;

// Decodes exactly `destLength` bytes into `dest` from `sourceLength` bytes of data
// (cpLzmaDecoder in one Read). cpLzmaOK only when all of them were produced.
int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                     std::size_t destLength, const std::uint8_t* properties);

// As above into `dest`, sized to `destLength` once the data's length shows it
// can reach that size (cpLzmaInputEnded, and nothing allocated, otherwise):
// memory is the final size, never more. Empty on failure.
int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::vector<std::uint8_t>& dest,
                     std::size_t destLength, const std::uint8_t* properties);

// Decodes only the first `prefixLength` bytes of a stream of `totalLength` bytes:
// enough to look at a header before deciding what the whole may cost. Memory
// depends on the prefix only.
int cpLzmaUncompressPrefix(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                           std::size_t prefixLength, std::uint64_t totalLength, const std::uint8_t* properties);

// The most bytes `sourceLength` bytes of zlib data can inflate to (1,032 a byte:
// a length and distance pair of 258 bytes takes at least two bits).
std::uint64_t cpZlibMaxInflatedLength(std::size_t sourceLength);

// zlib's uncompress: inflates into `dest` (capacity `destLength`, on return the
// bytes produced). True when the stream ended within the capacity. A capacity
// the data's length cannot fill (cpZlibMaxInflatedLength) is not checked here:
// the caller refuses it before allocating.
bool cpZlibUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                      std::size_t& destLength);
