#pragma once
// MD5 message digests (RFC 1321) as text: 32 upper-case hexadecimal digits.
//
// Components fingerprint a relief height field with it, so that two components
// built from the same heights are recognised as the same. Every call starts a
// fresh digest and returns its text, which stays valid in the object until the
// next call; one object serves any number of digests (not from two threads at
// once).
#include <cstddef>
#include <cstdint>

class utFloatGrid;

class utMD5 {
public:
    utMD5();
    virtual ~utMD5();

    // The digest of the text's bytes, without the terminating zero; null counts
    // as empty.
    const char* DigestText(const char* text);
    // The digest of `length` bytes at `data`.
    const char* DigestBytes(const void* data, std::size_t length);
    // The digest of the grid's cells, row after row, each float as its 32-bit
    // pattern in little-endian order. A null grid, or one without cells, digests
    // no bytes at all.
    const char* DigestFloatGrid(const utFloatGrid* grid);

    // The text of the last digest.
    const char* Text() const { return text_; }

private:
    void Init();
    void Update(const std::uint8_t* data, std::size_t length);
    void Final();
    void Transform(const std::uint8_t block[64]);

    // The context: chaining words, bit count, partial input block.
    std::uint32_t state_[4];
    std::uint64_t bitCount_;
    std::uint8_t buffer_[64];
    char text_[40];
};
