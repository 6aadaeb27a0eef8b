#pragma once
// Raw LZMA1 data (lc 3, lp 0, pb 2, no end marker: the form the documents store)
// of a given head followed by a long run of zero bytes, made by a small encoder
// of its own in a fraction of a second, where the program's encoder takes many
// seconds over a gigabyte of zeros. It codes the head as plain literals, then a
// match at distance 1 and repeats of it at the longest length (273), as a good
// encoder does: a gigabyte becomes about 152 KB, the most LZMA can pack.
//
//     const tp::testing::Bytes packed = tp::testing::LzmaHeadThenZeros(header, std::uint64_t{1} << 30);
//     // decode with tp::testing::kLzmaZerosProperties and the size head + zeros
//
// The head must end in a zero byte (so the first match copies one) and the run
// must be at least 2 bytes long.
#include <array>
#include <cstdint>
#include <vector>

namespace tp::testing {

inline constexpr std::array<std::uint8_t, 5> kLzmaZerosProperties = {0x5D, 0x00, 0x00, 0x10, 0x00};

class LzmaRunEncoder {
public:
    std::vector<std::uint8_t> out;

    void Literal(std::uint8_t byte) {
        Bit(isMatch_[state_][pos_ & 3], 0);
        std::uint16_t* probs = literal_[previous_ >> 5].data();
        unsigned symbol = 1;
        for (int i = 7; i >= 0; --i) {
            const unsigned bit = (byte >> i) & 1u;
            Bit(probs[symbol], bit);
            symbol = (symbol << 1) | bit;
        }
        state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
        previous_ = byte;
        ++pos_;
    }
    // A match at distance 1 (distance slot 0).
    void MatchDistanceOne(unsigned length) {
        Bit(isMatch_[state_][pos_ & 3], 1);
        Bit(isRep_[state_], 0);
        Length(matchLength_, length);
        const unsigned lengthState = length - 2 < 3 ? length - 2 : 3;
        Tree(slot_[lengthState].data(), 6, 0);
        state_ = state_ < 7 ? 7 : 10;
        pos_ += length;
        previous_ = 0;
    }
    // A repeat of the last distance.
    void RepeatLast(unsigned length) {
        Bit(isMatch_[state_][pos_ & 3], 1);
        Bit(isRep_[state_], 1);
        Bit(isRepG0_[state_], 0);
        Bit(isRep0Long_[state_][pos_ & 3], 1);
        Length(repLength_, length);
        state_ = state_ < 7 ? 8 : 11;
        pos_ += length;
    }
    void Finish() {
        for (int i = 0; i < 5; ++i) ShiftLow();
    }

private:
    struct LengthCoder {
        std::uint16_t choice = 1024, choice2 = 1024;
        std::array<std::array<std::uint16_t, 8>, 4> low{}, mid{};
        std::array<std::uint16_t, 256> high{};
        LengthCoder() {
            for (auto& a : low) a.fill(1024);
            for (auto& a : mid) a.fill(1024);
            high.fill(1024);
        }
    };

    void Bit(std::uint16_t& prob, unsigned bit) {
        const std::uint32_t bound = (range_ >> 11) * prob;
        if (bit == 0) {
            range_ = bound;
            prob = static_cast<std::uint16_t>(prob + ((2048 - prob) >> 5));
        } else {
            low_ += bound;
            range_ -= bound;
            prob = static_cast<std::uint16_t>(prob - (prob >> 5));
        }
        while (range_ < (1u << 24)) {
            range_ <<= 8;
            ShiftLow();
        }
    }
    void ShiftLow() {
        if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            std::uint8_t temp = cache_;
            do {
                out.push_back(static_cast<std::uint8_t>(temp + static_cast<std::uint8_t>(low_ >> 32)));
                temp = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(low_) >> 24);
        }
        ++cacheSize_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }
    void Tree(std::uint16_t* probs, int bits, unsigned symbol) {
        unsigned m = 1;
        for (int i = bits - 1; i >= 0; --i) {
            const unsigned bit = (symbol >> i) & 1u;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }
    void Length(LengthCoder& coder, unsigned length) {
        const unsigned l = length - 2, posState = pos_ & 3;
        if (l < 8) {
            Bit(coder.choice, 0);
            Tree(coder.low[posState].data(), 3, l);
        } else if (l < 16) {
            Bit(coder.choice, 1);
            Bit(coder.choice2, 0);
            Tree(coder.mid[posState].data(), 3, l - 8);
        } else {
            Bit(coder.choice, 1);
            Bit(coder.choice2, 1);
            Tree(coder.high.data(), 8, l - 16);
        }
    }
    static std::array<std::array<std::uint16_t, 4>, 12> Fill4() {
        std::array<std::array<std::uint16_t, 4>, 12> a{};
        for (auto& r : a) r.fill(1024);
        return a;
    }
    template <std::size_t N>
    static std::array<std::uint16_t, N> Fill() {
        std::array<std::uint16_t, N> a{};
        a.fill(1024);
        return a;
    }

    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint8_t cache_ = 0;
    std::uint64_t cacheSize_ = 1;
    unsigned state_ = 0;
    std::uint64_t pos_ = 0;
    std::uint8_t previous_ = 0;
    std::array<std::array<std::uint16_t, 4>, 12> isMatch_ = Fill4(), isRep0Long_ = Fill4();
    std::array<std::uint16_t, 12> isRep_ = Fill<12>(), isRepG0_ = Fill<12>();
    std::array<std::array<std::uint16_t, 0x300>, 8> literal_ = [] {
        std::array<std::array<std::uint16_t, 0x300>, 8> a{};
        for (auto& r : a) r.fill(1024);
        return a;
    }();
    std::array<std::array<std::uint16_t, 64>, 4> slot_ = [] {
        std::array<std::array<std::uint16_t, 64>, 4> a{};
        for (auto& r : a) r.fill(1024);
        return a;
    }();
    LengthCoder matchLength_, repLength_;
};

// The head's bytes, then `zeros` zero bytes, as raw LZMA1 data.
inline std::vector<std::uint8_t> LzmaHeadThenZeros(const std::vector<std::uint8_t>& head, std::uint64_t zeros) {
    constexpr unsigned kLongest = 273;
    LzmaRunEncoder e;
    for (std::uint8_t b : head) e.Literal(b);
    bool first = true;
    while (zeros > 0) {
        // Never leave a single byte: the shortest match is 2.
        unsigned length = zeros > kLongest ? kLongest : static_cast<unsigned>(zeros);
        if (zeros > kLongest && zeros - kLongest < 2) length = kLongest - 1;
        if (first) e.MatchDistanceOne(length); else e.RepeatLast(length);
        first = false;
        zeros -= length;
    }
    e.Finish();
    return e.out;
}

}  // namespace tp::testing
