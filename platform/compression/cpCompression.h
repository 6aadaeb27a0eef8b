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
// the caller decides how large the output may be.
#include <array>
#include <cstddef>
#include <cstdint>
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

// Decodes exactly `destLength` bytes into `dest` from `sourceLength` bytes of data.
// cpLzmaOK only when all of them were produced; data left over after them is
// ignored, as the documents' reader always did.
int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                     std::size_t destLength, const std::uint8_t* properties);

// As above, into a vector that grows with the output actually decoded (in steps
// that double, from 1 MiB) up to `destLength` bytes: a size taken from a damaged
// file costs no more memory than its data really decodes to. `dest` holds what
// was decoded, also on failure.
int cpLzmaUncompress(const std::uint8_t* source, std::size_t sourceLength, std::vector<std::uint8_t>& dest,
                     std::size_t destLength, const std::uint8_t* properties);

// Decodes only the first `prefixLength` bytes of a stream of `totalLength` bytes:
// enough to look at a header before deciding what the whole may cost. Memory
// depends on the prefix only.
int cpLzmaUncompressPrefix(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                           std::size_t prefixLength, std::uint64_t totalLength, const std::uint8_t* properties);

// zlib's uncompress: inflates into `dest` (capacity `destLength`, on return the
// bytes produced). True when the stream ended within the capacity.
bool cpZlibUncompress(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                      std::size_t& destLength);
