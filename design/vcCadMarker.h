#pragma once
// A marked point: a small square or diagonal cross with a text label, in pixel
// sizes that do not scale with the zoom (the trim tool's cut points, scripts).
//
// The cached bounds cover the label at the zoom it was last drawn at, so the
// view repaints the whole marker.
//
// Stored form, after the object's fields: u32 version 1, position (two f64),
// wide text, u32 style, u32 size, u32 colour, u8 filled, u32 fill colour. A
// version above 1 throws "vcCadMarker::Serialize - wrong version".
#include <cstdint>
#include <string>

#include "vcCadObject.h"

class vcCadMarker : public vcCadObject {
    AR_DECLARE_SERIAL(vcCadMarker)
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kSquare = 0;
    static constexpr std::uint32_t kCross = 1;
    static constexpr std::uint32_t kDefaultSize = 5;
    static constexpr std::uint32_t kDefaultFill = 0x0000C8;

    vcCadMarker() = default;
    vcCadMarker(const gePoint2& position, std::string text, std::uint32_t style, std::uint32_t size,
                std::uint32_t colour, bool filled, std::uint32_t fillColour);
    // The script constructor: other values at their defaults.
    vcCadMarker(std::string text, const gePoint2& position, std::uint32_t size);

    void Serialize(arArchive& ar) override;

    void Transform(const geMatrix3& matrix) override;
    void UpdateCachedBounds() override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    // The square's half size in pixels; unbounded with a label, whose size
    // only the drawing surface's font knows.
    vcDrawReach GetDrawReach() override;

    const gePoint2& GetPosition() const { return position_; }
    // Both change where and how far the marker draws, so the bounds go.
    void SetPosition(const gePoint2& position) {
        position_ = position;
        InvalidateBounds();
    }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) {
        text_ = std::move(text);
        InvalidateBounds();
    }
    std::uint32_t GetStyle() const { return style_; }
    std::uint32_t GetSize() const { return size_; }
    std::uint32_t GetMarkerColour() const { return markerColour_; }
    void SetMarkerColour(std::uint32_t colour) { markerColour_ = colour; }
    // Red, green and blue in [0, 1] (clamped), as the scripts give them.
    void SetColour(double red, double green, double blue);
    bool IsFilled() const { return filled_; }
    std::uint32_t GetFillColour() const { return fillColour_; }

private:
    gePoint2 position_;  // invalid: nothing is drawn
    std::string text_;
    std::uint32_t style_ = kSquare;
    std::uint32_t size_ = kDefaultSize;
    std::uint32_t markerColour_ = 0;
    bool filled_ = false;
    std::uint32_t fillColour_ = kDefaultFill;
};
