/*
 * Keeps a marked point and draws it as a square or a cross with a text label beside it. Loading
 * and moving drop the cached box; UpdateCachedBounds refills it with the bare position, and Draw
 * replaces that with the extent on screen at the current zoom. An invalid position turns moving
 * and both drawing methods into no-ops.
 */
#include "vcCadMarker.h"

#include <algorithm>

#include "arArchive.h"
#include "vcCadView.h"

AR_IMPLEMENT_SERIAL(vcCadMarker, vcCadObject, 1)

namespace {
// Label offset from the marker's pixel beyond half its size.
constexpr int kLabelGap = 3;
}  // namespace

vcCadMarker::vcCadMarker(const gePoint2& position, std::string text, std::uint32_t style, std::uint32_t size,
                         std::uint32_t colour, bool filled, std::uint32_t fillColour)
    : position_(position), text_(std::move(text)), style_(style), size_(size), markerColour_(colour),
      filled_(filled), fillColour_(fillColour) {}

vcCadMarker::vcCadMarker(std::string text, const gePoint2& position, std::uint32_t size)
    : position_(position), text_(std::move(text)), size_(size) {}

void vcCadMarker::Serialize(arArchive& ar) {
    vcCadObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << position_.x << position_.y;
        ar.WriteString(text_);
        ar << style_ << size_ << markerColour_ << filled_ << fillColour_;
        return;
    }
    std::uint32_t version;
    ar >> version;
    // Checked before the other fields are read, since a newer layout could not be told apart from
    // this one.
    if (version > kVersion) throw arException("vcCadMarker::Serialize - wrong version");
    ar >> position_.x >> position_.y;
    text_ = ar.ReadString();
    ar >> style_ >> size_ >> markerColour_ >> filled_ >> fillColour_;
    InvalidateBounds();
}

void vcCadMarker::Transform(const geMatrix3& matrix) {
    if (position_.IsInvalid()) return;
    // Just the position goes through the matrix; size_ is in pixels and stays as it is.
    const geVector2 v = matrix * geVector2{position_.x, position_.y};
    position_ = {v.x, v.y};
    InvalidateBounds();
}

// Gives the point alone, because the marker's extent in the design depends on a view's scale,
// which is known only while drawing.
void vcCadMarker::UpdateCachedBounds() {
    CachedBounds().SetInvalid();
    if (!position_.IsInvalid()) CachedBounds().Merge(position_);
}

void vcCadMarker::SetColour(double red, double green, double blue) {
    // Clamping first keeps the cast within 0 to 255, and the cast truncates: 0.5 becomes 127. Red
    // takes the lowest byte, so (1, 0.5, 0) gives 0x007FFF.
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0); };
    markerColour_ = channel(red) | channel(green) << 8 | channel(blue) << 16;
}

void vcCadMarker::Draw(vcCadView* view, vcCadLayer*, vcCadObjectGroup*) {
    if (position_.IsInvalid() || !view) return;
    const int size = static_cast<int>(size_);
    const vcPixel px = view->WorldToScreen(position_);
    if (style_ == kSquare) {
        view->DrawMarker(position_, size, markerColour_, false, IsSelected(), fillColour_);
    } else if (style_ == kCross) {
        // The cross is drawn with the view's own pen, so its colour and dotting are kept here and
        // put back afterwards for whatever is drawn next.
        const std::uint32_t colour = view->GetDrawColour();
        const bool dotted = view->IsDrawDotted();
        // Half the size in design units: size 5 at a scale of 2 gives 1.25 each way, which is 5
        // pixels across at any zoom.
        const double r = size / view->GetScale() * 0.5;
        view->SetDrawColour(markerColour_, false, false);
        const gePoint2 a[2] = {{position_.x - r, position_.y - r}, {position_.x + r, position_.y + r}};
        const gePoint2 b[2] = {{position_.x - r, position_.y + r}, {position_.x + r, position_.y - r}};
        view->DrawPolyline(a, 2, false);
        view->DrawPolyline(b, 2, false);
        view->SetDrawColour(colour, dotted, false);
    }
    // Integer division: size 5 puts the label 2 + 3 = 5 pixels from the marker's pixel.
    const int offset = size / 2 + kLabelGap;
    const vcPixelRect label = view->DrawLabel(text_, px.x + offset, px.y + offset, 0x000000);
    // The box reaches from just above-left of the marker to the label's far
    // corner, so a repaint of the box covers the label at this zoom.
    geBox2& box = CachedBounds();
    // Emptied first, or the box would keep the extents of earlier zooms and only ever grow.
    box.SetInvalid();
    box.Merge(view->ScreenToWorld({px.x - size / 2 - 1, px.y - size / 2 - 1}));
    box.Merge(view->ScreenToWorld({label.right, label.bottom}));
}

vcDrawReach vcCadMarker::GetDrawReach() {
    // Beyond this the square covers any view; a size read from a file may be anything.
    constexpr std::uint32_t kLargestBoundedSize = 1u << 16;
    // The size limit also keeps the cast to int below in range.
    if (!text_.empty() || size_ > kLargestBoundedSize) return vcDrawReach::Unbounded();
    return {0.0, static_cast<int>(size_)};
}

// Draws in the caller's colour and leaves the cached box as it was.
void vcCadMarker::DrawTransformed(vcCadView* view, const geMatrix3&, std::uint32_t colour) {
    if (position_.IsInvalid() || !view) return;
    // The rubber-band copy stays where the marker is: it has no geometry to move.
    view->DrawMarker(position_, static_cast<int>(size_), colour, true, filled_, fillColour_);
    const vcPixel px = view->WorldToScreen(position_);
    view->DrawLabel(text_, px.x + kLabelGap, px.y + kLabelGap, colour);
}
