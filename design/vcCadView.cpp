#include "vcCadView.h"

#include "imImage.h"

#include "umUndoRedoState.h"
#include "vcDesignDocument.h"

void vcCadView::SetMapping(const gePoint2& origin, double scale, int height) {
    origin_ = origin;
    scale_ = scale;
    height_ = height;
}

vcPixel vcCadView::WorldToScreen(const gePoint2& world) const {
    // Truncation toward zero on purpose (see the header).
    return {static_cast<int>((world.x - origin_.x) * scale_ + 0.5),
            height_ - static_cast<int>((world.y - origin_.y) * scale_ + 0.5) - 1};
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
