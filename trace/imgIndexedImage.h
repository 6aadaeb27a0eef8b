#pragma once
// An 8-bit indexed image in memory: one byte a pixel, row by row, and a palette of
// 256 entries.
//
// Callers decode pictures themselves (imDecode) or fill cells with indices (the
// document's model outline, relief levels), then hand the image to the boundary
// tracer (imgBoundaryTracer.h):
//
//     imgIndexedImage image(w, h, nullptr, 0);     // grey palette, every pixel 0
//     image.Row(y)[x] = 1;
//     ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, 2.0, nullptr);
//
// An image is unusable (IsUsable() false, no rows) when the width or height is not
// positive, the palette count lies outside 0..256, width x height exceeds
// kMaxPixels, or memory runs out. Any thread, one image per thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "utCQuantizer.h"  // utRGBQuad, the palette entry in a bitmap's byte order

class imgIndexedImage {
public:
    // The largest pixel count accepted (2^28, 256 MB of pixels): a larger request
    // comes from a broken file or form, never from a picture the program can trace.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

    // Every pixel 0; the palette grey (i, i, i, 0), then the first `count` entries
    // taken from `palette` (ignored when null).
    imgIndexedImage(int width, int height, const utRGBQuad* palette, int count);
    virtual ~imgIndexedImage();
    imgIndexedImage(const imgIndexedImage&) = delete;
    imgIndexedImage& operator=(const imgIndexedImage&) = delete;

    bool IsUsable() const { return !rows_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row y (0 .. Height() - 1) of a usable image: Width() bytes.
    std::uint8_t* Row(int y) { return rows_[static_cast<std::size_t>(y)]; }
    const std::uint8_t* Row(int y) const { return rows_[static_cast<std::size_t>(y)]; }
    const std::array<utRGBQuad, 256>& Palette() const { return palette_; }

    // Sets every pixel to index; nothing on an unusable image.
    void Fill(std::uint8_t index);

private:
    int width_;
    int height_;
    std::unique_ptr<std::uint8_t[]> pixels_;
    std::vector<std::uint8_t*> rows_;
    std::array<utRGBQuad, 256> palette_{};
};
