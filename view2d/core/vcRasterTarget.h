#pragma once
// What the design view draws on: a surface of client pixels with one-pixel
// lines (solid, dotted or XOR), filled rectangles and polygons, text, saved
// and restored pixel blocks and a scroll of its contents.
//
//     vcPixelRaster raster(bits, 1600, 1000, 1600);    // 0xAARRGGBB pixels, not owned
//     raster.Line({0, 0}, {10, 5}, 0x0000FF, vcLineMode::Solid);   // colours 0x00BBGGRR
//
// vcPixelRaster does all of it but text on a plain pixel buffer, so the pixels
// a test reads are the pixels the window shows: the Qt view hands it its
// QImage's bits and adds text with a painter. Lines are ours rather than a
// painter's because XOR feedback must be exactly self-inverse: each segment
// leaves out its last pixel, so the joints of a polyline are drawn once and a
// second drawing removes the first.
//
// Coordinates are client pixels (y down); colours are 0x00BBGGRR as the design
// objects give them. Anything outside the clip rectangle is left alone, and
// work is bounded by the clip size, never by the length of a line.
// User-interface thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcCadView.h"

enum class vcLineMode { Solid = 0, Dotted = 1, Xor = 2, XorDotted = 3 };

struct vcPixelSize {
    int width = 0, height = 0;
};

class vcRasterTarget {
public:
    virtual ~vcRasterTarget() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Limits every following call; an empty or outside rectangle draws nothing.
    virtual void SetClip(const vcPixelRect& clip) = 0;
    virtual vcPixelRect GetClip() const = 0;
    // From a towards b, b itself left out (a zero-length segment draws nothing).
    // `phase` counts the pixels of a dotted polyline so its dots run on over
    // the joints; it comes back advanced.
    virtual void Line(vcPixel a, vcPixel b, std::uint32_t colour, vcLineMode mode, int* phase = nullptr) = 0;
    // Right and bottom exclusive.
    virtual void FillRect(const vcPixelRect& rect, std::uint32_t colour) = 0;
    // Even-odd fill through pixel centres.
    virtual void FillPolygon(const vcPixel* points, int count, std::uint32_t colour) = 0;
    // One line of text, its top-left at (x, y), in the target's label font.
    virtual vcPixelSize MeasureText(const std::string& text) = 0;
    virtual void DrawText(int x, int y, const std::string& text, std::uint32_t colour, bool opaque,
                          std::uint32_t background) = 0;
    // The pixels of the rectangle (clipped to the surface) and back.
    virtual std::vector<std::uint32_t> Save(const vcPixelRect& rect) const = 0;
    virtual void Restore(const std::vector<std::uint32_t>& pixels, const vcPixelRect& rect) = 0;
    // Moves the contents by (dx, dy); uncovered pixels keep their old values.
    virtual void Scroll(int dx, int dy) = 0;
    // Stretches a source of sourceWidth x sourceHeight pixels (row 0 at the
    // top) into the rectangle, nearest pixel; `source` answers 0x00BBGGRR, or
    // false for a transparent pixel, which is left alone. Work is bounded by
    // the clipped rectangle.
    using PixelSource = std::function<bool(int x, int y, std::uint32_t& colour)>;
    virtual void StretchPixels(const vcPixelRect& rect, int sourceWidth, int sourceHeight,
                               const PixelSource& source) = 0;
};

// 0x00BBGGRR to the raster's 0xFFRRGGBB.
constexpr std::uint32_t vcRasterColour(std::uint32_t colourRef) {
    return 0xFF000000u | ((colourRef & 0xFFu) << 16) | (colourRef & 0xFF00u) | ((colourRef >> 16) & 0xFFu);
}

class vcPixelRaster : public vcRasterTarget {
public:
    // `stride` in pixels. The buffer stays the caller's.
    vcPixelRaster(std::uint32_t* bits, int width, int height, int stride);
    void Reset(std::uint32_t* bits, int width, int height, int stride);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetClip(const vcPixelRect& clip) override;
    vcPixelRect GetClip() const override { return clip_; }
    void Line(vcPixel a, vcPixel b, std::uint32_t colour, vcLineMode mode, int* phase = nullptr) override;
    void FillRect(const vcPixelRect& rect, std::uint32_t colour) override;
    void FillPolygon(const vcPixel* points, int count, std::uint32_t colour) override;
    // No font here: a box 7 pixels per byte by 14, glyphs left out (the
    // opaque background is painted). The Qt view draws real text.
    vcPixelSize MeasureText(const std::string& text) override;
    void DrawText(int x, int y, const std::string& text, std::uint32_t colour, bool opaque,
                  std::uint32_t background) override;
    std::vector<std::uint32_t> Save(const vcPixelRect& rect) const override;
    void Restore(const std::vector<std::uint32_t>& pixels, const vcPixelRect& rect) override;
    void Scroll(int dx, int dy) override;
    void StretchPixels(const vcPixelRect& rect, int sourceWidth, int sourceHeight, const PixelSource& source) override;

    std::uint32_t Pixel(int x, int y) const { return bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x]; }

protected:
    std::uint32_t* Row(int y) const { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_; }
    vcPixelRect Clipped(const vcPixelRect& rect) const;

private:
    std::uint32_t* bits_;
    int width_, height_, stride_;
    vcPixelRect clip_;
};
