#pragma once
// Raster images as the design holds them: an 8-bit palette image (one index a
// pixel, 256 palette entries) or, straight from a decoder, a true-colour image
// that still has to be mapped onto a palette.
//
//     std::unique_ptr<imImage> img = imDecode(bytes, &reason);        // any format
//     if (!img->IsIndexed()) img = imMapToPalette(*img, palette, n);   // error diffusion
//     std::vector<std::uint8_t> bmp = imEncodeBmp8(*img);              // 8-bit, 40-byte header
//
// Rows are counted from the bottom (row 0 is the lowest), as Windows bitmaps
// store them; x runs left to right. Rows are packed without padding.
//
// Decoding goes through GraphicsMagick (initialised once, on first use). Input is
// untrusted: a BMP header is checked against the bytes present and every image
// against imMaxPixels before the decoder sees the pixels, and decoder failures
// come back as null with a reason, never as an exception. The BMP writer is ours:
// GraphicsMagick's picks 1 or 4 bits for few colours and may write longer headers,
// which the stored records must not contain.
//
// Functions are safe to call from any thread on distinct images.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One palette entry or true-colour pixel, in the byte order of a bitmap palette.
struct imColour {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    bool operator==(const imColour&) const = default;
};

using imPalette = std::array<imColour, 256>;

// Largest image accepted from a file, in pixels (8192 x 8192): decoders hold
// several bytes a pixel while they work, so a header may not ask for more.
inline constexpr std::uint64_t imMaxPixels = std::uint64_t{1} << 26;

// Why a picture of width x height pixels (or with a side above `maxSide`, when
// that is the limit it broke) is not read, for the user: the size and the limit.
std::string imTooLargeReason(std::uint64_t width, std::uint64_t height, std::uint64_t maxSide = 0);

class imImage {
public:
    enum class Kind { Indexed, Rgb };

    // A black image (all indexes 0, palette black); null for a size not above 0,
    // above imMaxPixels, or when memory runs out.
    static std::unique_ptr<imImage> Create(int width, int height, Kind kind);

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    bool IsIndexed() const { return kind_ == Kind::Indexed; }

    // Indexed images: the index at (x, y), rows from the bottom. No range check
    // beyond an assertion; callers test the size first.
    std::uint8_t GetIndex(int x, int y) const { return pixels_[Offset(x, y)]; }
    void SetIndex(int x, int y, std::uint8_t index) { pixels_[Offset(x, y)] = index; }
    // The colour of a pixel: through the palette for an indexed image.
    imColour GetColour(int x, int y) const;
    // True-colour images only.
    void SetColour(int x, int y, const imColour& colour);
    // The packed row (width pixels of 1 or 3 bytes: blue, green, red).
    std::uint8_t* Row(int y) { return pixels_.data() + Offset(0, y); }
    const std::uint8_t* Row(int y) const { return pixels_.data() + Offset(0, y); }

    imPalette& Palette() { return palette_; }
    const imPalette& Palette() const { return palette_; }
    // Entries the source really defined (the rest of the 256 are black).
    int GetPaletteSize() const { return paletteSize_; }
    void SetPaletteSize(int entries) { paletteSize_ = entries; }

    // Palette index drawn as transparent, -1 for none.
    int GetTransparentIndex() const { return transparentIndex_; }
    void SetTransparentIndex(int index) { transparentIndex_ = index < 0 || index > 255 ? -1 : index; }
    const imColour& GetTransparentColour() const { return transparentColour_; }
    void SetTransparentColour(const imColour& colour) { transparentColour_ = colour; }

    // The resolution the file gives, in pixels per inch (0: none given).
    double GetResolutionX() const { return resolutionX_; }
    double GetResolutionY() const { return resolutionY_; }
    void SetResolution(double x, double y) { resolutionX_ = x, resolutionY_ = y; }

    // A copy, or null when memory runs out.
    std::unique_ptr<imImage> Clone() const;
    // Swap pixels in place: each row reversed / the order of the rows reversed.
    void MirrorLeftRight();
    void MirrorTopBottom();

private:
    imImage() = default;
    std::size_t Offset(int x, int y) const;

    Kind kind_ = Kind::Indexed;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    imPalette palette_{};
    int paletteSize_ = 256;
    int transparentIndex_ = -1;
    imColour transparentColour_{};
    double resolutionX_ = 0.0;
    double resolutionY_ = 0.0;
};

// Checks a BMP file image before it is decoded: signature, a known header size,
// a width and height within imMaxPixels, a known bit count and compression, a
// palette and pixel offset inside the bytes and, for uncompressed pixels, every
// row present. False with the reason otherwise.
bool imCheckBmpHeader(std::span<const std::uint8_t> bytes, std::string* reason);

// The raster formats the program reads. Anything else GraphicsMagick could read
// (vector and script formats among them, some of which reach for files or
// programs) is refused.
enum class imFormat { Any, Bmp, Jpeg, Gif, Tiff, Png };

// The format the bytes' signature names, or Any when none of ours.
imFormat imSniffFormat(std::span<const std::uint8_t> bytes);

// Decodes an image file image of one of the formats above (`only`: that one;
// Any: whichever the signature names). A palette image of up to 256 colours comes
// back indexed with the file's own indexes and palette; anything else as true
// colour. Null with the reason for another format, bad data, an image over
// imMaxPixels, or no memory.
std::unique_ptr<imImage> imDecode(std::span<const std::uint8_t> bytes, std::string* reason,
                                   imFormat only = imFormat::Any);

// The 8-bit BMP file image of an indexed image: a 14-byte file header, a 40-byte
// info header (bottom-up rows, no compression, 256 colours used), 256 palette
// entries, then the rows padded to 4 bytes. Empty for a true-colour image or when
// memory runs out.
std::vector<std::uint8_t> imEncodeBmp8(const imImage& image);

// Maps an image onto the first `count` entries of the palette with error
// diffusion (Floyd-Steinberg): the result is indexed, with that palette. Null for
// a count outside 1..256 or no memory.
std::unique_ptr<imImage> imMapToPalette(const imImage& source, const imPalette& palette, int count);
// The same without error diffusion: each pixel takes the nearest entry (the
// first of equals), so flat areas stay flat. Null as above.
std::unique_ptr<imImage> imMapToPaletteNearest(const imImage& source, const imPalette& palette, int count);
// The fixed palette of document previews: a 6 x 6 x 6 colour cube (channel
// steps of 51, red slowest), then 40 greys between black and white.
imPalette imPreviewPalette();

// The GIF89a file image of an indexed image: one global table of 256 colours,
// one image, LZW with 8-bit codes, no transparency. Empty for a true-colour
// image, a side above 65535, or when memory runs out.
std::vector<std::uint8_t> imEncodeGif8(const imImage& image);

// An indexed copy turned counter-clockwise by `degrees` about its centre, large
// enough to hold the whole turned image, nearest pixel; pixels outside the source
// get `background`. Palette and transparency are kept. Null for a true-colour
// source or no memory.
std::unique_ptr<imImage> imRotate(const imImage& source, double degrees, std::uint8_t background);
