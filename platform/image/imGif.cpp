// The GIF writer and the fixed preview palette: both ours, so the bytes a
// document stores do not change with the image library's version.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "imImage.h"

namespace {

// GIF's LZW: codes grow from 9 bits to at most 12; the table is restarted with a
// clear code once the 4096 codes are used.
constexpr int kMinCodeSize = 8;
constexpr int kClearCode = 1 << kMinCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kMaxCode = 4096;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(int code, int bits) {
        acc_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            Byte(static_cast<std::uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        if (count_ > 0) Byte(static_cast<std::uint8_t>(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
        FlushBlock();
        out_.push_back(0);  // block terminator
    }

private:
    // Image data goes in sub-blocks of at most 255 bytes, each after its length.
    void Byte(std::uint8_t b) {
        block_[blockSize_++] = b;
        if (blockSize_ == 255) FlushBlock();
    }
    void FlushBlock() {
        if (blockSize_ == 0) return;
        out_.push_back(static_cast<std::uint8_t>(blockSize_));
        out_.insert(out_.end(), block_, block_ + blockSize_);
        blockSize_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
    std::uint8_t block_[255] = {};
    int blockSize_ = 0;
};

void PutU16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void EncodePixels(const imImage& image, std::vector<std::uint8_t>& out) {
    BitWriter bits(out);
    // table[prefix * 256 + byte] = code, -1 when absent.
    std::vector<std::int16_t> table(static_cast<std::size_t>(kMaxCode) * 256, -1);
    int next = kEndCode + 1;
    int width = kMinCodeSize + 1;
    bits.Put(kClearCode, width);
    int prefix = -1;
    // GIF rows run top-down; ours are counted from the bottom.
    for (int y = image.GetHeight() - 1; y >= 0; --y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int k = image.GetIndex(x, y);
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            std::int16_t& entry = table[static_cast<std::size_t>(prefix) * 256 + static_cast<std::size_t>(k)];
            if (entry >= 0) {
                prefix = entry;
                continue;
            }
            bits.Put(prefix, width);
            if (next < kMaxCode) {
                entry = static_cast<std::int16_t>(next++);
                // The decoder widens one code later than the encoder adds it.
                if (next > (1 << width) && width < 12) ++width;
            } else {
                bits.Put(kClearCode, width);
                std::fill(table.begin(), table.end(), std::int16_t{-1});
                next = kEndCode + 1;
                width = kMinCodeSize + 1;
            }
            prefix = k;
        }
    }
    if (prefix >= 0) bits.Put(prefix, width);
    bits.Put(kEndCode, width);
    bits.Finish();
}

}  // namespace

std::vector<std::uint8_t> imEncodeGif8(const imImage& image) {
    if (!image.IsIndexed() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetWidth() > 0xFFFF ||
        image.GetHeight() > 0xFFFF)
        return {};
    try {
        std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
        PutU16(out, image.GetWidth());
        PutU16(out, image.GetHeight());
        out.push_back(0xF7);  // global table of 256 entries, 8 bits of colour resolution
        out.push_back(0);     // background index
        out.push_back(0);     // no aspect ratio
        for (const imColour& c : image.Palette()) {
            out.push_back(c.red);
            out.push_back(c.green);
            out.push_back(c.blue);
        }
        out.push_back(0x2C);  // image descriptor
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, image.GetWidth());
        PutU16(out, image.GetHeight());
        out.push_back(0);  // no local table, not interlaced
        out.push_back(kMinCodeSize);
        EncodePixels(image, out);
        out.push_back(0x3B);  // trailer
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

imPalette imPreviewPalette() {
    imPalette palette{};
    std::size_t i = 0;
    // 6 x 6 x 6 colours (0, 51, ... 255 a channel), then 40 greys between them.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette[i++] = imColour{static_cast<std::uint8_t>(b * 51), static_cast<std::uint8_t>(g * 51),
                                        static_cast<std::uint8_t>(r * 51), 0};
    for (int k = 1; k <= 40; ++k) {
        const auto v = static_cast<std::uint8_t>((k * 255 + 20) / 41);
        palette[i++] = imColour{v, v, v, 0};
    }
    return palette;
}

std::unique_ptr<imImage> imMapToPaletteNearest(const imImage& source, const imPalette& palette, int count) {
    if (count < 1 || count > 256) return nullptr;
    std::unique_ptr<imImage> out = imImage::Create(source.GetWidth(), source.GetHeight(), imImage::Kind::Indexed);
    if (!out) return nullptr;
    out->Palette() = palette;
    out->SetPaletteSize(count);
    // Previews hold few distinct colours: remember the answer for each.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> cache;
    for (int y = 0; y < source.GetHeight(); ++y) {
        for (int x = 0; x < source.GetWidth(); ++x) {
            const imColour c = source.GetColour(x, y);
            const std::uint32_t key = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
            auto hit = std::find_if(cache.begin(), cache.end(), [key](const auto& e) { return e.first == key; });
            std::uint8_t index = 0;
            if (hit != cache.end()) {
                index = hit->second;
            } else {
                long best = -1;
                for (int i = 0; i < count; ++i) {
                    const imColour& p = palette[static_cast<std::size_t>(i)];
                    const long dr = long{c.red} - p.red, dg = long{c.green} - p.green, db = long{c.blue} - p.blue;
                    const long d = dr * dr + dg * dg + db * db;
                    if (best < 0 || d < best) {
                        best = d;
                        index = static_cast<std::uint8_t>(i);
                    }
                }
                if (cache.size() < 4096) cache.emplace_back(key, index);
            }
            out->SetIndex(x, y, index);
        }
    }
    return out;
}
