#include "q3dTextureImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "arArchive.h"
#include "imImage.h"
#include "utParallelRows.h"

AR_IMPLEMENT_SERIAL(q3dTextureImage, arObject, 1)

namespace {

constexpr std::int32_t kVersion = 2;
constexpr std::size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint16_t kBitsPerPixel = 24;
// Resolution written into the headers of images made here: 96 dots per inch, what
// a picture without a resolution of its own is usually taken to have.
constexpr std::int32_t kPixelsPerMetre = 3780;
// Largest picture file read: an uncompressed picture at imMaxPixels with 8 bytes
// a pixel, and a little for its headers. Anything larger is not a picture we
// could decode, and reading it would only fill memory.
constexpr std::uintmax_t kMaxFileBytes = (imMaxPixels * 8) + (1u << 20);

const char* const kWrongVersion = "q3dTextureImage::Serialize - wrong version";
const char* const kInvalidImage = "q3dTextureImage::Serialize - invalid image";
const char* const kFailedToCreate = "q3dTextureImage::Serialize - failed to create image";
const char* const kWrongSize = "q3dTextureImage::Serialize - wrong image size!";

std::size_t RowStride(std::int32_t width) { return (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }

std::size_t DibSize(std::int32_t width, std::int32_t height)
{
    return kInfoHeaderSize + static_cast<std::size_t>(height) * RowStride(width);
}

bool IsImageSize(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= imMaxPixels && height <= imMaxPixels && width * height <= imMaxPixels;
}

template <class T>
void Put(std::uint8_t* at, T v) { std::memcpy(at, &v, sizeof v); }

template <class T>
T Get(const std::uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A black image block of that size with its info header; empty when the size is
// not an image's or memory runs out.
std::vector<std::uint8_t> MakeDib(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> dib;
    if (!IsImageSize(width > 0 ? width : 0, height > 0 ? height : 0)) return dib;
    try {
        dib.assign(DibSize(width, height), 0);
    } catch (const std::bad_alloc&) {
        return dib;
    }
    std::uint8_t* h = dib.data();
    Put<std::uint32_t>(h + 0, kInfoHeaderSize);
    Put<std::int32_t>(h + 4, width);
    Put<std::int32_t>(h + 8, height);  // positive: bottom row first
    Put<std::uint16_t>(h + 12, 1);     // planes
    Put<std::uint16_t>(h + 14, kBitsPerPixel);
    Put<std::uint32_t>(h + 16, 0);     // uncompressed
    Put<std::uint32_t>(h + 20, static_cast<std::uint32_t>(dib.size() - kInfoHeaderSize));
    Put<std::int32_t>(h + 24, kPixelsPerMetre);
    Put<std::int32_t>(h + 28, kPixelsPerMetre);
    return dib;  // no palette entries used or important: the last 8 bytes stay 0
}

// True when a stored info header describes the pixels that follow it: the size
// given beside the block, 24 bits, uncompressed, rows from the bottom.
bool HeaderMatches(const std::uint8_t* h, std::int32_t width, std::int32_t height)
{
    return Get<std::uint32_t>(h + 0) == kInfoHeaderSize && Get<std::int32_t>(h + 4) == width &&
           Get<std::int32_t>(h + 8) == height && Get<std::uint16_t>(h + 14) == kBitsPerPixel &&
           Get<std::uint32_t>(h + 16) == 0;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kMaxFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return in.gcount() == static_cast<std::streamsize>(size);
}

// The picture's image block, raised to 24 bits when it holds palette indexes.
std::vector<std::uint8_t> ToDib(const imImage& image)
{
    const std::int32_t width = image.GetWidth(), height = image.GetHeight();
    std::vector<std::uint8_t> dib = MakeDib(width, height);
    if (dib.empty()) return dib;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = dib.data() + kInfoHeaderSize + static_cast<std::size_t>(y) * RowStride(width);
        if (!image.IsIndexed()) {
            std::memcpy(row, image.Row(y), 3 * static_cast<std::size_t>(width));
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            const imColour c = image.GetColour(x, y);
            row[3 * x] = c.blue;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.red;
        }
    }
    return dib;
}

// The pixel a cell index lands on: floor(v * scale). The product is rounded to
// float like the scale: 5.12f is a little below 5.12, and 100 cells of it must
// still reach pixel 512, which a double product (511.99998...) would not. Not
// finite only for a huge stored scale.
double CellToPixel(std::int32_t v, float scale)
{
    return std::floor(static_cast<double>(static_cast<float>(v) * scale));
}

// A pixel index repeated with the period, taken as non-negative. A period of 0 (a
// picture one pixel wide or high) has nothing to repeat: it reads index 0.
std::int32_t Wrap(double pixel, std::int32_t period)
{
    if (period <= 0 || !std::isfinite(pixel)) return 0;
    double m = std::fmod(pixel, static_cast<double>(period));  // exact for integral values
    if (m < 0) m += period;
    return static_cast<std::int32_t>(m);
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    // Paths are UTF-8; folding ASCII letters is enough for the file names a
    // Windows-made document refers to, and never changes a multi-byte sequence.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

q3dTextureImage::q3dTextureImage() = default;

q3dTextureImage::q3dTextureImage(std::int32_t columns, std::int32_t rows)
{
    if (columns <= 0 || rows <= 0 || !CreateBlank(columns, rows)) return;
    SetTargetSize(columns, rows);
}

q3dTextureImage::q3dTextureImage(const std::string& path, const std::string& displayName)
{
    if (path.empty() || displayName.empty() || !Load(path)) return;
    displayName_ = displayName;
    SetTargetSize(width_, height_);
}

q3dTextureImage::~q3dTextureImage() = default;

bool q3dTextureImage::CreateBlank(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> dib = MakeDib(width, height);
    if (dib.empty()) return false;
    dib_ = std::move(dib);
    width_ = width;
    height_ = height;
    return true;
}

std::size_t q3dTextureImage::PixelOffset(std::int32_t column, std::int32_t row) const
{
    return kInfoHeaderSize + static_cast<std::size_t>(row) * RowStride(width_) + 3 * static_cast<std::size_t>(column);
}

void q3dTextureImage::SetTargetSize(std::int32_t columns, std::int32_t rows)
{
    targetColumns_ = columns;
    targetRows_ = rows;
    if (!HasImage()) {
        scale_ = 1.0f;
        wrapWidth_ = wrapHeight_ = -1;
        return;
    }
    wrapWidth_ = width_ - 1;
    wrapHeight_ = height_ - 1;
    // A grid without cells has no ratio; 1 keeps texel reads defined.
    scale_ = columns > 0 && rows > 0 ? std::min(static_cast<float>(height_) / static_cast<float>(rows),
                                                static_cast<float>(width_) / static_cast<float>(columns))
                                     : 1.0f;
}

std::uint32_t q3dTextureImage::GetTexelColour(std::int32_t x, std::int32_t y) const
{
    if (!HasImage()) return 0;
    const std::uint8_t* p =
        dib_.data() + PixelOffset(Wrap(CellToPixel(x, scale_), wrapWidth_), Wrap(CellToPixel(y, scale_), wrapHeight_));
    return std::uint32_t{p[2]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
}

void q3dTextureImage::SetTexelColour(std::int32_t x, std::int32_t y, std::uint32_t colour)
{
    if (!HasImage()) return;
    const double column = CellToPixel(x, scale_), row = CellToPixel(y, scale_);
    if (!(column >= 0 && column < width_ && row >= 0 && row < height_)) return;
    std::uint8_t* p = dib_.data() + PixelOffset(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
}

void q3dTextureImage::Fill(std::uint32_t colour)
{
    path_.clear();
    if (!HasImage()) return;
    const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                 static_cast<std::uint8_t>(colour)};
    for (std::int32_t row = 0; row < height_; ++row) {
        std::uint8_t* p = dib_.data() + PixelOffset(0, row);
        for (std::int32_t column = 0; column < width_; ++column, p += 3) std::memcpy(p, bgr, 3);
    }
}

bool q3dTextureImage::Load(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    std::string reason;
    const std::unique_ptr<imImage> image = imDecode(bytes, &reason);
    if (!image) return false;
    std::vector<std::uint8_t> dib = ToDib(*image);
    if (dib.empty()) return false;
    dib_ = std::move(dib);
    width_ = image->GetWidth();
    height_ = image->GetHeight();
    path_ = path;
    SetTargetSize(targetColumns_, targetRows_);
    return true;
}

bool q3dTextureImage::LoadIfChanged(const std::string& path)
{
    if (path.empty()) return false;
    if (EqualsIgnoringAsciiCase(path_, path)) return true;
    return Load(path);
}

bool q3dTextureImage::CopyTo(q3dTextureImage& target) const
{
    if (!HasImage() || !target.HasImage()) return false;
    if (&target == this) {
        // Rows would read pixels other threads are writing: copy from a snapshot.
        const q3dTextureImage source(*this);
        return source.CopyTo(target);
    }
    const std::int32_t width = target.width_, height = target.height_;
    const float scale = target.scale_;
    utParallelRows(height, [&](std::int32_t j, std::int32_t) {
        // Below scale 1 neighbouring rows land on one pixel row; only the last of
        // them writes it, as it would be last in a plain loop, so that no two
        // threads write the same pixels.
        if (j + 1 < height && CellToPixel(j + 1, scale) == CellToPixel(j, scale)) return;  // exact: same floor
        for (std::int32_t i = 0; i < width; ++i) target.SetTexelColour(i, j, GetTexelColour(i, j));
    });
    return true;
}

// Archive form, little-endian:
//   int32 version (2); path and display name as wide strings (the name from
//   version 2 on); a byte, 1 when an image follows: then uint32 width, uint32
//   height, uint32 block length and the image block (40-byte info header, rows
//   bottom first, blue green red, padded to 4 bytes); int32 wrap width, wrap
//   height, target columns, target rows; float scale.
void q3dTextureImage::Serialize(arArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteString(path_);
        ar.WriteString(displayName_);
        ar << static_cast<std::uint8_t>(HasImage() ? 1 : 0);
        if (HasImage()) {
            if (dib_.size() != DibSize(width_, height_)) throw arException(kInvalidImage);
            ar << static_cast<std::uint32_t>(width_) << static_cast<std::uint32_t>(height_)
               << static_cast<std::uint32_t>(dib_.size());
            ar.Write(dib_.data(), dib_.size());
        }
        ar << wrapWidth_ << wrapHeight_ << targetColumns_ << targetRows_ << scale_;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kVersion) throw arException(kWrongVersion);
    // Read into a fresh texture so that a throw leaves this one as it was.
    q3dTextureImage in;
    in.path_ = ar.ReadString();
    if (version > 1) in.displayName_ = ar.ReadString();
    std::uint8_t hasImage = 0;
    ar >> hasImage;
    if (hasImage != 0) in.ReadImageBlock(ar);
    std::int32_t wrapWidth = 0, wrapHeight = 0;
    ar >> wrapWidth >> wrapHeight >> in.targetColumns_ >> in.targetRows_ >> in.scale_;
    if (!(std::isfinite(in.scale_) && in.scale_ > 0)) {
        // A broken scale is mended from the grid size when there is one.
        if (in.targetColumns_ <= 0 || in.targetRows_ <= 0) throw arException(kWrongSize);
        in.SetTargetSize(in.targetColumns_, in.targetRows_);
    }
    // Reads index the pixels through the wrap periods: a stored period is kept only
    // while it stays inside the image.
    in.wrapWidth_ = !in.HasImage() ? -1 : wrapWidth >= 0 && wrapWidth < in.width_ ? wrapWidth : in.width_ - 1;
    in.wrapHeight_ = !in.HasImage() ? -1 : wrapHeight >= 0 && wrapHeight < in.height_ ? wrapHeight : in.height_ - 1;
    *this = std::move(in);
}

void q3dTextureImage::ReadImageBlock(arArchive& ar)
{
    std::uint32_t width = 0, height = 0, length = 0;
    ar >> width >> height >> length;
    // Everything is checked against the size and what the archive still holds
    // before the block is allocated.
    if (!IsImageSize(width, height)) throw arException(kWrongSize);
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    if (length != DibSize(w, h) || length > ar.Remaining()) throw arException(kWrongSize);
    std::vector<std::uint8_t> dib;
    try {
        dib.resize(length);
    } catch (const std::bad_alloc&) {
        throw arException(kFailedToCreate);
    }
    ar.Read(dib.data(), dib.size());
    if (!HeaderMatches(dib.data(), w, h)) throw arException(kWrongSize);
    dib_ = std::move(dib);
    width_ = w;
    height_ = h;
}
