#pragma once
// The value encodings that record payloads are built from. All numbers are
// little-endian whatever the machine. Each operation returns false when the
// stream is null or a stream operation fails; a reader then leaves its target
// as it was.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class tfStreamIO;
struct utUuid;

bool tfReadByte(tfStreamIO* stream, std::uint8_t& value);
bool tfWriteByte(tfStreamIO* stream, std::uint8_t value);
bool tfReadWord(tfStreamIO* stream, std::uint16_t& value);
bool tfWriteWord(tfStreamIO* stream, std::uint16_t value);
bool tfReadDword(tfStreamIO* stream, std::uint32_t& value);
bool tfWriteDword(tfStreamIO* stream, std::uint32_t value);
bool tfReadDouble(tfStreamIO* stream, double& value);
bool tfWriteDouble(tfStreamIO* stream, double value);
bool tfReadGuid(tfStreamIO* stream, utUuid& value);          // 16 bytes as held in memory
bool tfWriteGuid(tfStreamIO* stream, const utUuid& value);

// Fixed blocks of doubles, each read and written in one piece: a 3D point
// (x, y, z), a 2D box (minX, minY, maxX, maxY) and a 3 x 3 matrix (row by row).
bool tfReadPoint3(tfStreamIO* stream, std::array<double, 3>& value);
bool tfWritePoint3(tfStreamIO* stream, const std::array<double, 3>& value);
bool tfReadBox2(tfStreamIO* stream, std::array<double, 4>& value);
bool tfWriteBox2(tfStreamIO* stream, const std::array<double, 4>& value);
bool tfReadMatrix3(tfStreamIO* stream, std::array<double, 9>& value);
bool tfWriteMatrix3(tfStreamIO* stream, const std::array<double, 9>& value);

// Tagged string: a byte 1 (UTF-16), a u16 count n, then n UTF-16 code units.
// The count is the text's length in UTF-16 units taken modulo 65536, and only
// that many units are written, so the encoded size is always 3 + 2n.
// An empty string is written as 01 00 00 and read back as empty.
bool tfReadString(tfStreamIO* stream, std::string& value);   // value replaced on success
bool tfWriteString(tfStreamIO* stream, const std::string& value);
std::uint32_t tfStringSize(const std::string& value);

// Sized integer: a u16 width, then that many bytes. Only width 4 is accepted.
bool tfReadSizedInt(tfStreamIO* stream, std::int32_t& value);
bool tfWriteSizedInt(tfStreamIO* stream, std::int32_t value);

// Reads `count` raw bytes into `bytes` (replacing its contents) and returns a
// tfResult code: 0, 3 without a stream, 2 when memory runs out, 10 when the
// stream ends first. The buffer grows with what actually arrives rather than
// being sized from the count up front, so a length field from a damaged file
// never costs more memory than the file holds. A count of 0 succeeds with an
// empty buffer and touches no stream. On failure `bytes` is left empty.
int tfReadBytes(tfStreamIO* stream, std::uint64_t count, std::vector<std::uint8_t>& bytes);
