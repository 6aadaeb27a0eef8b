#include "vcCadView.h"

#include "imImage.h"

#include "umUndoRedoState.h"
#include "vcDesignDocument.h"

void vcCadView::SetMapping(const gePoint2& origin, double scale, int height) {
    origin_ = origin;
    scale_ = scale;
    height_ = height;
}

namespace {

// Scaled offsets beyond this are far off every screen; clamping them first keeps
// the conversion to int defined (a NaN lands at the lower limit: callers that
// draw leave non-finite points out before mapping).
constexpr double kPixelLimit = 1073741824.0;  // 2^30

int ToPixel(double scaled) {
    if (!(scaled >= -kPixelLimit)) return -static_cast<int>(kPixelLimit);
    return static_cast<int>(scaled < kPixelLimit ? scaled : kPixelLimit);
}

}  // namespace

vcPixel vcCadView::WorldToScreen(const gePoint2& world) const {
    // Truncation toward zero on purpose (see the header).
    return {ToPixel((world.x - origin_.x) * scale_ + 0.5), height_ - ToPixel((world.y - origin_.y) * scale_ + 0.5) - 1};
}

void vcCadView::ScreenToWorld(const vcPixel& pixel, gePoint2& world) const {
    world.x = pixel.x / scale_ + origin_.x;
    world.y = (height_ - pixel.y - 1) / scale_ + origin_.y;
}

void vcCadView::SetDrawColour(std::uint32_t colour, bool dotted, bool) {
    drawColour_ = colour;
    drawDotted_ = dotted;
}

void vcCadView::DrawPointArray(int count, bool xorMode) {
    if (count < 2 || static_cast<std::size_t>(count) > points_.size()) return;
    DrawPolyline(points_.data(), count, xorMode);
}

void vcCadView::InvalidateBox(const geBox2&, int) {}

bool vcCadView::AddUndoState(std::unique_ptr<umUndoRedoState> state) {
    vcDesignDocument* document = GetDocument();
    umUndoRedoManager* undo = document ? document->GetUndoManager() : nullptr;
    return undo && undo->AddUndoState(std::move(state));
}

std::unique_ptr<imImage> vcCadView::CreatePreviewImage(int size) {
    (void)size;
    return nullptr;
}
