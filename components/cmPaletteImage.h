#pragma once
// A small 8-bit palette image value: what a relief renders its heights into for
// the 2D preview of a component. The bitmap design objects adopt it later.
//
// Colours are held as 0x00BBGGRR (red in the low byte), the form the design's
// colour settings already use.
#include <array>
#include <cstdint>
#include <vector>

struct cmPaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

inline constexpr std::uint8_t cmRed(std::uint32_t colour) { return static_cast<std::uint8_t>(colour & 0xFF); }
inline constexpr std::uint8_t cmGreen(std::uint32_t colour) { return static_cast<std::uint8_t>((colour >> 8) & 0xFF); }
inline constexpr std::uint8_t cmBlue(std::uint32_t colour) { return static_cast<std::uint8_t>((colour >> 16) & 0xFF); }

struct cmPaletteImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitDepth = 8;
    // One index a pixel, row after row, row 0 first (the same order as a relief's
    // cells).
    std::vector<std::uint8_t> pixels;
    std::array<cmPaletteEntry, 256> palette{};
    int transparentIndex = -1;             // -1: none
    std::uint32_t transparentColour = 0;

    // width x height pixels, all index 0; false for a non-positive size.
    bool Create(std::int32_t w, std::int32_t h) {
        if (w <= 0 || h <= 0) return false;
        width = w;
        height = h;
        bitDepth = 8;
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        return true;
    }
    std::uint8_t& At(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};
