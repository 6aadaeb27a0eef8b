/*
 * Stores pictures as tightly packed bytes, one palette index or three channels in blue, green, red
 * order a pixel, with row 0 at the bottom of the picture. On that storage it builds mirroring, a
 * BMP header check, an 8-bit BMP writer, dithered palette mapping and rotation. Mapping and
 * rotation leave their source alone and take a new picture from Create, which enforces the pixel
 * limit. Failure is told by a null pointer, an empty vector, or false with an optional reason. The
 * decoder runs the header check on BMP data before the image library sees the bytes.
 */
#include "imImage.h"

#include "rsCountText.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// The writer stores all 256 entries of four bytes whatever the palette size, so its pixels start
// at 14 + 40 + 1024 = 1078.
constexpr std::size_t kPaletteBytes = 256 * 4;

// The four helpers work byte by byte in little-endian order, so BMP fields need no alignment and
// no particular host byte order: 1078, or 0x0436, is stored as 36 04. Callers check the bounds.
void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Returns false so that a check can report and leave in one statement; a null reason means the
// caller wants no text.
bool Fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

}  // namespace

// A maxSide above 0 blames the longer side; 0 blames the total number of pixels.
std::string imTooLargeReason(std::uint64_t width, std::uint64_t height, std::uint64_t maxSide) {
    const std::string size = "the picture is " + rsCountText(width) + " x " + rsCountText(height) + " pixels, ";
    if (maxSide > 0) return size + "with a side larger than " + rsCountText(maxSide) + " pixels";
    constexpr std::uint64_t kSquareSide = 8192;
    // Ties the side quoted in the message to the real limit, so that changing one without the
    // other does not compile.
    static_assert(kSquareSide * kSquareSide == imMaxPixels);
    const std::string side = rsCountText(kSquareSide);
    return size + "larger than the " + side + " x " + side + " pixels the program reads";
}

// ---- imImage -------------------------------------------------------------------------

std::unique_ptr<imImage> imImage::Create(int width, int height, Kind kind) {
    // Has to come before the casts below, which would turn a negative side into a huge unsigned
    // number.
    if (width <= 0 || height <= 0) return nullptr;
    // Widened before multiplying: 65536 x 65536 would overflow an int, but in 64 bits it is
    // 4294967296 and is refused.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > imMaxPixels) return nullptr;
    std::unique_ptr<imImage> image(new imImage);
    image->kind_ = kind;
    image->width_ = width;
    image->height_ = height;
    try {
        // The bytes start at zero, which is palette index 0 or black.
        image->pixels_.assign(static_cast<std::size_t>(pixels) * (kind == Kind::Indexed ? 1 : 3), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return image;
}

// Byte position of a pixel; rows have no padding. In a three-channel picture 10 wide, (3, 2) is
// pixel 23 and byte 69. The assert is gone when NDEBUG is defined, so callers must keep to the
// range themselves.
std::size_t imImage::Offset(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    const std::size_t index = std::size_t(y) * std::size_t(width_) + std::size_t(x);
    return kind_ == Kind::Indexed ? index : index * 3;
}

imColour imImage::GetColour(int x, int y) const {
    // An indexed pixel takes its colour from the palette as it stands, fourth member included; the
    // other kind sets that member to 0.
    if (kind_ == Kind::Indexed) return palette_[GetIndex(x, y)];
    const std::uint8_t* p = &pixels_[Offset(x, y)];
    return {p[0], p[1], p[2], 0};
}

void imImage::SetColour(int x, int y, const imColour& colour) {
    // An indexed picture has one byte a pixel, so writing three channels there would run into its
    // neighbours.
    assert(kind_ == Kind::Rgb);
    std::uint8_t* p = &pixels_[Offset(x, y)];
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
}

// Assigns the whole object, so palette, transparency and resolution go along with the pixels;
// running out of memory gives null.
std::unique_ptr<imImage> imImage::Clone() const {
    std::unique_ptr<imImage> copy(new imImage);
    try {
        *copy = *this;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return copy;
}

void imImage::MirrorLeftRight() {
    const int bytes = kind_ == Kind::Indexed ? 1 : 3;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = Row(y);
        // Swaps whole pixels, so the channel order inside each survives. With a width of 5 the
        // pairs are 0 and 4, then 1 and 3; column 2 stays.
        for (int a = 0, b = width_ - 1; a < b; ++a, --b)
            std::swap_ranges(row + a * bytes, row + (a + 1) * bytes, row + b * bytes);
    }
}

void imImage::MirrorTopBottom() {
    const std::size_t rowBytes = std::size_t(width_) * (kind_ == Kind::Indexed ? 1 : 3);
    for (int a = 0, b = height_ - 1; a < b; ++a, --b) std::swap_ranges(Row(a), Row(a) + rowBytes, Row(b));
}

// ---- BMP -----------------------------------------------------------------------------

bool imCheckBmpHeader(std::span<const std::uint8_t> bytes, std::string* reason) {
    // 12 is the smallest header accepted below, so these 26 bytes cover every field read for that
    // layout.
    if (bytes.size() < kFileHeaderSize + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        return Fail(reason, "not a BMP file");
    const std::uint8_t* p = bytes.data();
    const std::uint32_t pixelOffset = GetU32(p + 10);
    const std::uint32_t headerSize = GetU32(p + 14);
    // The size selects the layout: 12 has 16-bit sides, while the others share the field positions
    // of the 40-byte header, the last of which read here ends at byte 50.
    switch (headerSize) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124: break;
    default: return Fail(reason, "unknown BMP header size");
    }
    if (bytes.size() < kFileHeaderSize + headerSize) return Fail(reason, "BMP header is truncated");
    // 64 bits wide because a stored height of -2147483648 has no positive counterpart in 32 bits.
    std::int64_t width, height;
    unsigned bits, compression = 0;
    std::uint32_t coloursUsed = 0;
    if (headerSize == 12) {
        width = GetU16(p + 18);
        height = GetU16(p + 20);
        bits = GetU16(p + 24);
    } else {
        width = static_cast<std::int32_t>(GetU32(p + 18));
        height = static_cast<std::int32_t>(GetU32(p + 22));
        bits = GetU16(p + 28);
        compression = GetU32(p + 30);
        coloursUsed = GetU32(p + 46);
    }
    height = std::abs(height);  // negative: rows stored top-down
    if (width <= 0 || height == 0) return Fail(reason, "BMP has no pixels");
    // Checked before the stride is worked out, which also keeps stride times height well inside 64
    // bits.
    if (std::uint64_t(width) * std::uint64_t(height) > imMaxPixels)
        return Fail(reason, imTooLargeReason(std::uint64_t(width), std::uint64_t(height)));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(reason, "unknown BMP bit count");
    // A palette cannot be longer than its indexes reach: 16 entries at 4 bits.
    if (bits <= 8 && coloursUsed > (1u << bits)) return Fail(reason, "BMP palette is too long");
    const bool rle = compression == 1 || compression == 2;
    if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        (compression == 3 && bits != 16 && bits != 32))
        return Fail(reason, "unknown BMP compression");
    if (pixelOffset > bytes.size()) return Fail(reason, "BMP pixel offset is outside the file");
    // Run-length rows have no fixed length, so the size they need cannot be told from the header.
    if (!rle) {
        // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
        // gives 16 bytes.
        const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
        if (pixelOffset + stride * std::uint64_t(height) > bytes.size()) return Fail(reason, "BMP pixels are truncated");
    }
    return true;
}

// Writes an uncompressed file for indexed pictures; an empty vector means another kind of picture
// or no memory.
std::vector<std::uint8_t> imEncodeBmp8(const imImage& image) {
    if (!image.IsIndexed()) return {};
    const std::size_t width = static_cast<std::size_t>(image.GetWidth());
    const std::size_t stride = (width + 3) / 4 * 4;
    const std::size_t offset = kFileHeaderSize + kInfoHeaderSize + kPaletteBytes;
    const std::size_t imageBytes = stride * static_cast<std::size_t>(image.GetHeight());
    std::vector<std::uint8_t> out;
    try {
        // Zeroed at once, so the header fields not set below and the padding after each row are
        // already right.
        out.assign(offset + imageBytes, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    // The pixel limit keeps this within 32 bits: even rows one pixel wide, padded to four bytes,
    // come to at most 268435456 bytes.
    PutU32(p + 2, static_cast<std::uint32_t>(out.size()));
    PutU32(p + 10, static_cast<std::uint32_t>(offset));
    PutU32(p + 14, kInfoHeaderSize);
    PutU32(p + 18, static_cast<std::uint32_t>(image.GetWidth()));
    PutU32(p + 22, static_cast<std::uint32_t>(image.GetHeight()));
    PutU16(p + 26, 1);   // planes
    PutU16(p + 28, 8);   // bits a pixel
    PutU32(p + 34, static_cast<std::uint32_t>(imageBytes));
    PutU32(p + 46, 256);  // colours used
    std::uint8_t* entry = p + kFileHeaderSize + kInfoHeaderSize;
    for (const imColour& c : image.Palette()) {
        entry[0] = c.blue;
        entry[1] = c.green;
        entry[2] = c.red;
        entry += 4;  // the fourth byte stays 0: readers take it for alpha
    }
    // A positive height in the header means rows from the bottom up, as they are held here, so
    // none need flipping. Only width bytes are copied; the stride may be up to three longer.
    for (int y = 0; y < image.GetHeight(); ++y) std::memcpy(p + offset + std::size_t(y) * stride, image.Row(y), width);
    return out;
}

// ---- palette mapping -----------------------------------------------------------------

namespace {

// Nearest palette entry by the sum of squared channel differences, first of
// equals. Colours are looked up in buckets of 6 bits a channel, each bucket
// answering for the colour at its centre: the error diffusion carries the
// difference on to the neighbours.
class NearestEntry {
public:
    // There are 64 x 64 x 64 = 2^18 buckets, filled on first use. They are 16 bits wide so that -1
    // can mark an empty one beside the indexes 0 to 255.
    NearestEntry(const imPalette& palette, int count) : palette_(palette), count_(count), cache_(1u << 18, -1) {
        // Runs backwards so that the lowest index wins among equal colours: with entries 3 and 7
        // alike, 7 is stored first and then replaced by 3.
        for (int i = count - 1; i >= 0; --i) exact_[Key(palette[static_cast<std::size_t>(i)])] = static_cast<std::uint8_t>(i);
    }

    // Channels must lie in 0 to 255, or the bucket index would leave the cache; the caller clamps
    // them.
    std::uint8_t Find(int red, int green, int blue) {
        // An exact palette colour always maps to itself.
        if (const auto it = exact_.find(Key({std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red), 0}));
            it != exact_.end())
            return it->second;
        const unsigned key = unsigned(red >> 2) << 12 | unsigned(green >> 2) << 6 | unsigned(blue >> 2);
        std::int16_t& cached = cache_[key];
        // A red of 200 falls in bucket 50, which covers 200 to 203 and is searched as 202.
        if (cached < 0) cached = static_cast<std::int16_t>(Search((red & ~3) + 2, (green & ~3) + 2, (blue & ~3) + 2));
        return static_cast<std::uint8_t>(cached);
    }

private:
    static std::uint32_t Key(const imColour& c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }
    int Search(int red, int green, int blue) const {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < count_; ++i) {
            const imColour& c = palette_[static_cast<std::size_t>(i)];
            const long dr = c.red - red, dg = c.green - green, db = c.blue - blue;
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    }

    // Held by reference, so the palette must outlive this object and stay unchanged, or the
    // remembered answers no longer fit it.
    const imPalette& palette_;
    int count_;
    std::vector<std::int16_t> cache_;
    std::unordered_map<std::uint32_t, std::uint8_t> exact_;
};

}  // namespace

// Maps by error diffusion: what a pixel loses to its palette entry is spread over neighbours not
// yet visited, so areas keep their average colour.
std::unique_ptr<imImage> imMapToPalette(const imImage& source, const imPalette& palette, int count) {
    if (count < 1 || count > 256) return nullptr;
    std::unique_ptr<imImage> out = imImage::Create(source.GetWidth(), source.GetHeight(), imImage::Kind::Indexed);
    if (!out) return nullptr;
    out->Palette() = palette;
    out->SetPaletteSize(count);
    NearestEntry nearest(palette, count);
    const int width = source.GetWidth();
    // Errors for this row and the next, three channels, one guard pixel each side.
    std::vector<int> current(std::size_t(width + 2) * 3, 0), next(current.size(), 0);
    // Floyd-Steinberg weights 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
    // Rows go from the top of the picture down, as the eye reads the dithering.
    for (int y = source.GetHeight() - 1; y >= 0; --y) {
        // After the swap this holds the errors of the row just finished, which must not be counted
        // again.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < width; ++x) {
            const imColour c = source.GetColour(x, y);
            int* e = &current[std::size_t(x + 1) * 3];
            // Errors are stored in sixteenths and divided only here: an error of 32 adds 32 * 7 =
            // 224 to the right neighbour, which reads it as 14.
            const int want[3] = {std::clamp(c.red + e[0] / 16, 0, 255), std::clamp(c.green + e[1] / 16, 0, 255),
                                 std::clamp(c.blue + e[2] / 16, 0, 255)};
            const std::uint8_t index = nearest.Find(want[0], want[1], want[2]);
            out->SetIndex(x, y, index);
            const imColour& got = palette[index];
            // Measured from the clamped value, so an excess no palette colour could show is
            // dropped and does not build up along a row.
            const int error[3] = {want[0] - got.red, want[1] - got.green, want[2] - got.blue};
            for (int k = 0; k < 3; ++k) {
                // Slots are shifted by one for the guard pixel: x + 2 is the right neighbour and x
                // in the next row the one below left. Shares that fall off either edge land in
                // guards that are never read.
                current[std::size_t(x + 2) * 3 + std::size_t(k)] += error[k] * 7;
                next[std::size_t(x) * 3 + std::size_t(k)] += error[k] * 3;
                next[std::size_t(x + 1) * 3 + std::size_t(k)] += error[k] * 5;
                next[std::size_t(x + 2) * 3 + std::size_t(k)] += error[k];
            }
        }
        std::swap(current, next);
    }
    return out;
}

// ---- rotation ------------------------------------------------------------------------

std::unique_ptr<imImage> imRotate(const imImage& source, double degrees, std::uint8_t background) {
    // Indexes are copied, never blended, so the result needs no colour outside the source's
    // palette.
    if (!source.IsIndexed()) return nullptr;
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const double w = source.GetWidth(), h = source.GetHeight();
    // The bounding box of the turned rectangle; a hair is taken off so that exact
    // right angles do not gain a row of background from rounding.
    constexpr double kSlack = 1e-9;
    // For 100 x 50 turned by 90 degrees, the cosine is not quite zero and leaves about 6e-15,
    // enough for ceil to give 51 without the slack. At least one pixel is kept, as Create refuses
    // an empty size.
    const int outWidth = std::max(1, static_cast<int>(std::ceil(std::abs(w * c) + std::abs(h * s) - kSlack)));
    const int outHeight = std::max(1, static_cast<int>(std::ceil(std::abs(w * s) + std::abs(h * c) - kSlack)));
    std::unique_ptr<imImage> out = imImage::Create(outWidth, outHeight, imImage::Kind::Indexed);
    if (!out) return nullptr;
    out->Palette() = source.Palette();
    out->SetPaletteSize(source.GetPaletteSize());
    // The palette is taken over unchanged, so the transparent index still names the same entry.
    out->SetTransparentIndex(source.GetTransparentIndex());
    out->SetTransparentColour(source.GetTransparentColour());
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            // The destination pixel centre turned back by -degrees into the source.
            const double dx = x + 0.5 - outWidth / 2.0, dy = y + 0.5 - outHeight / 2.0;
            // Going from destination to source gives each output pixel exactly one value and
            // leaves no holes. As rows count from the bottom, a positive angle turns the picture
            // counter-clockwise.
            const double sx = c * dx + s * dy + w / 2.0, sy = -s * dx + c * dy + h / 2.0;
            // floor, because a plain cast rounds towards zero: -0.3 would become column 0 and
            // repeat the edge outside the picture.
            const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            const bool inside = ix >= 0 && iy >= 0 && ix < source.GetWidth() && iy < source.GetHeight();
            out->SetIndex(x, y, inside ? source.GetIndex(ix, iy) : background);
        }
    }
    return out;
}
