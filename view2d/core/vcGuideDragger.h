#pragma once
// Moving, copying and creating horizontal and vertical guide lines by
// dragging. The selection tool family embeds one dragger: a press on an
// unlocked guide starts BeginMove, a press on a ruler BeginFromRuler; the
// tool feeds it moves and the release.
//
//     vcGuideDragger d;
//     d.BeginMove(*guide, world, pixel, view);   // Ctrl held: a copy
//     d.Drag(world, pixel, flags, view);          // magenta XOR line + label
//     if (d.HasMoved(pixel)) d.End(world, pixel, view);
//
// The dragged line spans the view's visible box in RGB(255, 0, 255), drawn
// in XOR so a second drawing erases it. The guide position snaps to a round
// step chosen from 3 pixels' worth of world distance unless Shift is held or
// the snap setting "vcSM_SnapGuideDragging" is off; a copy dragged with Ctrl
// held shows and rounds its offset from the start ("+12.5").
//
// A moved guide keeps its UUID; a guide released off the visible area is
// deleted; a click (under 2 pixels across the guide) puts it back. No failure
// is reported. User-interface thread only.
#include <cstdint>
#include <string>

#include "gePoint.h"
#include "utUuid.h"
#include "vcCadView.h"
#include "vcDesignView.h"

class vcGuideLine;

class vcGuideDragger {
public:
    static constexpr std::uint32_t kLineColour = 0xFF00FF;  // RGB(255, 0, 255)
    // Pixels across the guide under which a release counts as a click.
    static constexpr int kClickPixels = 2;
    // World distance of this many pixels picks the rounding step.
    static constexpr double kStepPixels = 3.0;

    void BeginMove(vcGuideLine& guide, const gePoint2& world, const vcPixel& pixel, vcDesignView& view);
    void BeginFromRuler(const gePoint2& world, const vcPixel& pixel, vcDesignView& view, bool vertical);
    // flags: the mouse flags (Shift 0x4, Ctrl 0x8).
    void Drag(const gePoint2& world, const vcPixel& pixel, unsigned flags, vcDesignView& view);
    bool HasMoved(const vcPixel& pixel) const;
    void End(const gePoint2& world, const vcPixel& pixel, vcDesignView& view);
    void Cancel(vcDesignView& view);

    bool IsActive() const { return active_; }
    bool IsCopy() const { return copy_; }
    bool IsVertical() const { return kind_ == 1; }
    const gePoint2& GetPosition() const { return position_; }
    // The text of the last label drawn (empty: none yet).
    const std::string& GetLabelText() const { return labelText_; }

private:
    void DrawLine(vcDesignView& view);
    void EraseLabel(vcDesignView& view);
    void DrawLabel(const vcPixel& pixel, vcDesignView& view);

    bool active_ = false;
    bool xorPass_ = false;
    bool copy_ = false;
    bool drawn_ = false;
    bool showLabel_ = true;
    gePoint2 start_;
    double angle_ = 0.0;
    int kind_ = 2;
    vcPixel press_;
    utUuid id_;
    bool hasId_ = false;
    gePoint2 position_;
    bool relative_ = false;
    vcBackgroundSlot label_;
    bool labelSaved_ = false;
    std::string labelText_;
};
