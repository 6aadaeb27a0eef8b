/*
 * Computes MD5 digests and renders them as hexadecimal text held in the object. Each digest entry
 * point runs the same sequence: Init sets the starting state, Update feeds bytes and runs
 * Transform on every full 64-byte block, and Final pads, writes the text and wipes the context.
 * The bit count doubles as the fill level of the partial-block buffer, so Update and Final both
 * derive their position from it.
 */
#include "utMD5.h"

#include <cstdio>
#include <cstring>

#include "utFloatGrid.h"

namespace {

// Needs n from 1 to 31, since a shift by 32 is undefined; the table's shifts run from 4 to 23.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The sine table T[i] = floor(2^32 |sin(i + 1)|) and the per-round shifts.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Indexed by round, then by step modulo 4: step 17 is in round 1 and rotates by kShift[1][1] = 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

utMD5::utMD5() {
    Init();
    // Text() yields an empty string until the first digest is made.
    text_[0] = '\0';
}

utMD5::~utMD5() = default;

void utMD5::Init() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    bitCount_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void utMD5::Transform(const std::uint8_t block[64]) {
    std::uint32_t x[16];
    // Words are assembled by shifts, so the result does not depend on the host's byte order: bytes
    // 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t{block[4 * i]} | (std::uint32_t{block[4 * i + 1]} << 8) |
               (std::uint32_t{block[4 * i + 2]} << 16) | (std::uint32_t{block[4 * i + 3]} << 24);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int k;
        switch (round) {
        case 0: f = F(b, c, d); k = i; break;
        // Rounds 1 to 3 visit the 16 words in another order; the multipliers 5, 3 and 7 are odd,
        // so each word is still used once per round. Step 16 takes word 1, step 17 word 6.
        case 1: f = G(b, c, d); k = (5 * i + 1) % 16; break;
        case 2: f = H(b, c, d); k = (3 * i + 5) % 16; break;
        default: f = I(b, c, d); k = (7 * i) % 16; break;
        }
        // The order matters: d is saved before it is overwritten, and c takes the old b before b
        // changes.
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + x[k] + kT[i], kShift[round][i % 4]);
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void utMD5::Update(const std::uint8_t* data, std::size_t length) {
    // Bytes waiting in buffer_, read before the count grows: after 70 bytes the count is 560 bits,
    // giving 6.
    std::size_t used = static_cast<std::size_t>((bitCount_ >> 3) & 63);
    bitCount_ += static_cast<std::uint64_t>(length) << 3;
    if (used) {
        const std::size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(buffer_ + used, data, take);
        data += take;
        length -= take;
        used += take;
        // Still short of a full block; the bytes wait for the next call.
        if (used < 64) return;
        Transform(buffer_);
    }
    for (; length >= 64; data += 64, length -= 64) Transform(data);
    if (length) std::memcpy(buffer_, data, length);
}

void utMD5::Final() {
    // The length must be captured before padding, because Update counts the padding bytes too.
    std::uint8_t bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<std::uint8_t>(bitCount_ >> (8 * i));
    // Pad with 0x80 and zeros to 56 bytes modulo 64, then the bit count.
    static const std::uint8_t kPadding[64] = {0x80};
    const std::size_t used = static_cast<std::size_t>((bitCount_ >> 3) & 63);
    // At least one padding byte is always added. With 3 bytes waiting it adds 53; with 60 waiting
    // the count no longer fits, so it adds 60 and the digest ends one block later.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(bits, 8);
    // Each state word is printed lowest byte first. Every snprintf also writes a terminator, which
    // the next pair overwrites.
    for (int i = 0; i < 16; ++i)
        std::snprintf(text_ + 2 * i, 3, "%02X", static_cast<unsigned>((state_[i / 4] >> (8 * (i % 4))) & 0xFF));
    text_[32] = '\0';
    // The context could tell what was digested: leave nothing of it behind.
    Init();
    // Init has just put the starting constants back, so the state is zeroed separately; the next
    // digest must therefore begin with Init.
    std::memset(state_, 0, sizeof state_);
}

const char* utMD5::DigestText(const char* text) {
    return DigestBytes(text, text ? std::strlen(text) : 0);
}

const char* utMD5::DigestBytes(const void* data, std::size_t length) {
    Init();
    if (data && length) Update(static_cast<const std::uint8_t*>(data), length);
    Final();
    return text_;
}

const char* utMD5::DigestFloatGrid(const utFloatGrid* grid) {
    Init();
    if (grid && grid->HasCells()) {
        const std::size_t width = static_cast<std::size_t>(grid->Width());
        std::uint8_t row[4 * 256];
        for (std::int32_t y = 0; y < grid->Height(); ++y) {
            const float* cells = grid->Cells() + static_cast<std::size_t>(y) * width;
            // Each float's bit pattern, little-endian, whatever the host's order;
            // fed in pieces so that no row needs a copy of its own.
            for (std::size_t x = 0; x < width;) {
                std::size_t n = 0;
                for (; n < 256 && x < width; ++n, ++x) {
                    std::uint32_t u;
                    std::memcpy(&u, &cells[x], 4);
                    for (int b = 0; b < 4; ++b) row[4 * n + b] = static_cast<std::uint8_t>(u >> (8 * b));
                }
                // A row of 600 cells goes in as 256, 256 and 88 floats; the digest does not depend
                // on how the bytes are split.
                Update(row, 4 * n);
            }
        }
    }
    Final();
    return text_;
}
