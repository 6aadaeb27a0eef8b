/*
 * Builds one contiguous pixel block plus a table of row pointers into it; the table is sized last,
 * so a non-empty table means construction succeeded.
 */
#include "imgIndexedImage.h"

#include <cstring>
#include <new>

imgIndexedImage::imgIndexedImage(int width, int height, const utRGBQuad* palette, int count)
    : width_(width), height_(height) {
    for (int i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        palette_[static_cast<std::size_t>(i)] = {grey, grey, grey, 0};
    }
    if (width <= 0 || height <= 0 || count < 0 || count > 256) return;
    // Widened before multiplying: 65536 x 65536 would overflow int, but here gives 2^32 and is
    // rejected.
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels > kMaxPixels) return;
    if (palette)
        for (int i = 0; i < count; ++i) palette_[static_cast<std::size_t>(i)] = palette[i];

    pixels_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(pixels)]);
    if (!pixels_) return;
    std::memset(pixels_.get(), 0, static_cast<std::size_t>(pixels));
    try {
        rows_.resize(static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        // The failed resize leaves rows_ empty, so the pixels would be unreachable through Row.
        pixels_.reset();
        return;
    }
    for (int y = 0; y < height; ++y)
        rows_[static_cast<std::size_t>(y)] = pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
}

imgIndexedImage::~imgIndexedImage() = default;

void imgIndexedImage::Fill(std::uint8_t index) {
    // A rejected image keeps its requested width_ and height_, so they can't size the memset
    // unchecked.
    if (!IsUsable()) return;
    std::memset(pixels_.get(), index, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
}
