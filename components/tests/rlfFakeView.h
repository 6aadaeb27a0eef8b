/*
 * Turns an eye, a target and a span into a grid of pixels in world space, which the constructor
 * fixes for the life of the view. PixelToWorld goes from a pixel to its point and
 * GetWindowBoundsOfBox back from a box to pixels, so the two must keep the same layout. A renderer
 * writes its picture through GetImageBuffer, and a test then reads that buffer with Pixel, Alpha
 * or Image. The public fields answer the state queries and can be set before rendering, while
 * drawn gathers the rectangles passed to DrawSavedPixels.
 */
#pragma once
// A headless 3D view with a simple camera for relief rendering tests: orthographic
// (parallel rays along the view direction) or perspective (rays from the eye
// through a pixel plane one unit in front of it). Pixel (x, y), y from the top,
// lies at bottomLeft + x * xPixel + (height - 1 - y) * yPixel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geBox.h"
#include "q3dGraphicsView.h"

class rlfFakeView : public q3dGraphicsView {
public:
    // Looking from `eye` toward `target`; `span` is the world width of the picture
    // at the target (orthographic) or of the pixel plane (perspective).
    rlfFakeView(int width, int height, q3dProjection projection, gePoint3 eye, gePoint3 target, double span)
        : projection_(projection), eye_(eye)
    {
        image_.width = width;
        image_.height = height;
        image_.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
        direction_ = target - eye;
        direction_.Normalize();
        geVector3 up(0, 1, 0);
        // Within about 8 degrees of the Y axis the cross product below would shrink toward zero
        // length, so Z takes over as up. Looking straight down keeps Y and gives the axes (1, 0,
        // 0) and (0, 1, 0).
        if (std::fabs(direction_.Dot(up)) > 0.99) up = geVector3(0, 0, 1);
        xAxis_ = direction_.Cross(up);
        xAxis_.Normalize();
        yAxis_ = xAxis_.Cross(direction_);
        // Pixels are square, so the height follows from the width: 160 x 120 with span 110 gives
        // 0.6875 a pixel and a picture 82.5 high.
        const double pixel = span / width;
        xPixel_ = pixel * xAxis_;
        yPixel_ = pixel * yAxis_;
        const gePoint3 centre = projection == q3dProjection::Perspective ? eye + direction_ : target;
        bottomLeft_ = centre - (width / 2.0) * xPixel_ - (height / 2.0) * yPixel_;
    }

    void Redraw(bool) override {}
    void DrawBackground() override {}
    bool IsReady() const override { return true; }
    void SetDrawColour(std::uint32_t) override {}
    bool DrawPolyline2D(const std::vector<gePoint2>&, double, int) override { return true; }
    int GetViewWidth() const override { return image_.width; }
    int GetViewHeight() const override { return image_.height; }
    q3dImageBuffer* GetImageBuffer() override { return &image_; }
    gePoint3 PixelToWorld(int x, int y) const override {
        return bottomLeft_ + x * xPixel_ + (image_.height - 1 - y) * yPixel_;
    }
    q3dProjection GetProjection() const override { return projection_; }
    geVector3 GetViewDirection() const override { return direction_; }
    gePoint3 GetEyePosition() const override { return eye_; }
    std::uint32_t GetBackgroundTopColour() const override { return backgroundTop; }
    std::uint32_t GetBackgroundBottomColour() const override { return backgroundBottom; }
    std::uint32_t GetInlayColour() const override { return inlayColour; }
    bool IsInlayFillMode() const override { return inlayMode; }
    bool IsDragging() const override { return dragging; }
    bool IsModelDisplayOn() const override { return modelDisplay; }
    void DrawSavedPixels(const q3dPixelRect& rect) override { drawn.push_back(rect); }
    bool GetWindowBoundsOfBox(const geBox3& box, q3dPixelRect& rect, bool clip) const override {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const gePoint3& c : box.Corners()) {
            geVector3 v = c - bottomLeft_;
            if (projection_ == q3dProjection::Perspective) {
                const geVector3 fromEye = c - eye_;
                const double along = fromEye.Dot(direction_);
                // A corner level with or behind the eye has no image on the pixel plane, so the
                // whole box is refused and rect stays untouched. The negated test also catches
                // NaN.
                if (!(along > 0)) return false;
                v = (eye_ + fromEye / along) - bottomLeft_;
            }
            // The pixel axes are perpendicular to each other and to the view direction, so depth
            // drops out of the dot products. With v zero, px is 0 and py is 119 in a view 120
            // high.
            const double px = v.Dot(xPixel_) / xPixel_.LengthSq();
            const double py = image_.height - 1 - v.Dot(yPixel_) / yPixel_.LengthSq();
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
        rect = {static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                static_cast<int>(std::ceil(y1))};
        if (clip) {
            // When this refuses a box, rect already holds its unclipped bounds.
            if (rect.right < 0 || rect.bottom < 0 || rect.left >= image_.width || rect.top >= image_.height)
                return false;
            ClampRectToView(rect);
        }
        return true;
    }

    // The pixel at window (x, y) as 0x00RRGGBB, read from the bottom-up buffer.
    std::uint32_t Pixel(int x, int y) const {
        // The position is not checked, so x and y must lie inside the view. In a 160 x 120 image,
        // pixel (0, 0) starts at byte 119 * 160 * 4 = 76160.
        const std::uint8_t* p = image_.pixels.data() + (static_cast<std::size_t>(image_.height - 1 - y) * image_.width + x) * 4;
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    std::uint8_t Alpha(int x, int y) const {
        return image_.pixels[(static_cast<std::size_t>(image_.height - 1 - y) * image_.width + x) * 4 + 3];
    }
    const q3dImageBuffer& Image() const { return image_; }

    std::uint32_t backgroundTop = 0x000000;
    std::uint32_t backgroundBottom = 0x000000;
    std::uint32_t inlayColour = 0x7F7F7F;
    bool inlayMode = false;
    bool dragging = false;
    bool modelDisplay = true;
    std::vector<q3dPixelRect> drawn;

private:
    q3dImageBuffer image_;
    q3dProjection projection_;
    gePoint3 eye_;
    geVector3 direction_, xAxis_, yAxis_, xPixel_, yPixel_;
    gePoint3 bottomLeft_;
};
