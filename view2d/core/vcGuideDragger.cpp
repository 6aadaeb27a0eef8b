/*
 * Carries a guide line from press to release and draws it over the view while it moves. A Begin
 * call stores the start values, Drag takes the old line off, rounds the new position and draws
 * again, and End hands position_ to the document. Because a second stroke at the same place erases
 * the first, position_ may change only between the erasing and the next drawing. An off-view
 * position is skipped by both strokes, so the pairs still match.
 */
#include "vcGuideDragger.h"

#include <cmath>
#include <cstdlib>

#include "CorvaneCadDoc.h"
#include "utFormat.h"
#include "vcGuideLine.h"
#include "vcSelectTool.h"
#include "vcSnapManager.h"
#include "vcViewShell.h"

namespace {

constexpr unsigned kShiftFlag = 0x4, kCtrlFlag = 0x8;
constexpr unsigned kCtrlKey = 0x11;
// The label stands this far right of and below the cursor, and farther across the guide.
constexpr int kLabelOffset = 7;
constexpr int kLabelAcross = 5;
constexpr int kLabelAnchorTopLeft = 6;
constexpr int kCursorSizeWE = 32644, kCursorSizeNS = 32645;

CorvaneCadDoc* Doc(vcDesignView& view) { return view.GetCadDocument(); }

bool Finite(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace


void vcGuideDragger::DrawLine(vcDesignView& view) {
    // Drag and End erase the label before they get here, so a slot still held now is left from an
    // earlier, unfinished drag and is dropped without being painted back.
    if (active_ && labelSaved_) {
        label_ = {};
        labelSaved_ = false;
    }
    const geBox2& vb = view.GetViewBox();
    if (vb.IsInvalid() || !Finite(position_)) return;
    gePoint2 a, b;
    if (kind_ == 1) {
        if (position_.x < vb.MinX || position_.x > vb.MaxX) return;
        a = {position_.x, vb.MinY};
        b = {position_.x, vb.MaxY};
    } else {
        if (position_.y < vb.MinY || position_.y > vb.MaxY) return;
        a = {vb.MinX, position_.y};
        b = {vb.MaxX, position_.y};
    }
    const std::uint32_t colour = view.GetDrawColour();
    const bool dotted = view.IsDrawDotted();
    view.SetDrawColour(kLineColour, false, false);
    const vcPixel pts[2] = {view.WorldToScreen(a), view.WorldToScreen(b)};
    view.DrawScreenPolyline(pts, 2, xorPass_);
    view.SetDrawColour(colour, dotted, false);
    drawn_ = true;
}

void vcGuideDragger::EraseLabel(vcDesignView& view) {
    if (!labelSaved_) return;
    view.RestoreBackground(label_);
    label_ = {};
    labelSaved_ = false;
}

void vcGuideDragger::BeginMove(vcGuideLine& guide, const gePoint2&, const vcPixel& pixel, vcDesignView& view) {
    // The start point, kind and id are copied before the guide leaves the document, so nothing
    // later needs the guide object itself.
    start_ = guide.GetPoint();
    angle_ = guide.GetAngle();
    kind_ = guide.GetKind() == vcGuideKind::Vertical ? 1 : 2;
    id_ = guide.GetId();
    hasId_ = true;
    press_ = pixel;
    position_ = start_;
    active_ = true;
    relative_ = false;
    labelText_.clear();
    // Copy or move is settled at the press. Releasing Ctrl later only ends the offset rounding,
    // and a copy leaves the original guide in the document.
    copy_ = vcIsKeyDown(kCtrlKey);
    if (copy_) return;
    // The guide leaves the document for the drag; End puts it back (or not).
    if (CorvaneCadDoc* doc = Doc(view)) doc->RemoveGuideLine(&view, &guide, false);
    xorPass_ = false;
    DrawLine(view);
    xorPass_ = true;
    DrawLine(view);
}

void vcGuideDragger::BeginFromRuler(const gePoint2& world, const vcPixel& pixel, vcDesignView& view, bool vertical) {
    start_ = position_ = world;
    angle_ = vertical ? 90.0 : 0.0;
    kind_ = vertical ? 1 : 2;
    hasId_ = false;
    press_ = pixel;
    copy_ = false;
    relative_ = false;
    active_ = true;
    labelText_.clear();
    CorvaneCadDoc* doc = Doc(view);
    vcGuideLineManager* guides = doc ? doc->GetGuideLineManager() : nullptr;
    if (guides && !guides->IsVisible()) {
        guides->SetVisible(true);
        view.Invalidate(true);
    }
    xorPass_ = false;
    DrawLine(view);
    xorPass_ = true;
    DrawLine(view);
}

void vcGuideDragger::Drag(const gePoint2& world, const vcPixel& pixel, unsigned flags, vcDesignView& view) {
    if (!active_ || !Finite(world)) return;
    EraseLabel(view);
    // This erases at the old position_, so it has to come before the assignment below.
    if (drawn_) DrawLine(view);
    gePoint2 p = world;
    relative_ = copy_ && (vcIsKeyDown(kCtrlKey) || (flags & kCtrlFlag));
    double& fixed = kind_ == 1 ? p.x : p.y;
    const double startFixed = kind_ == 1 ? start_.x : start_.y;
    if (!(flags & kShiftFlag) && vcSnapManager::Get().Settings().snapGuideDragging && view.GetScale() > 0.0) {
        // At a scale of 2 the step comes from 3 / 2 = 1.5 world units. In offset mode the distance
        // is rounded, not the position: from 10.3 an offset rounded to 12.5 gives 22.8.
        const double d = kStepPixels / view.GetScale();
        fixed = relative_ ? startFixed + RoundLength(fixed - startFixed, d) : RoundLength(fixed, d);
    }
    position_ = p;
    DrawLine(view);
    if (showLabel_) DrawLabel(pixel, view);
    vcGetViewShell().SetCursor(kind_ == 1 ? kCursorSizeWE : kCursorSizeNS);
}

void vcGuideDragger::DrawLabel(const vcPixel& pixel, vcDesignView& view) {
    const double fixed = kind_ == 1 ? position_.x : position_.y;
    const double startFixed = kind_ == 1 ? start_.x : start_.y;
    if (relative_) {
        const double offset = fixed - startFixed;
        labelText_ = (offset > 0.0 ? "+" : "") + FormatDimension(offset);
    } else {
        labelText_ = FormatDimension(fixed);
    }
    // For a cursor at (100, 50) the label goes to (112, 57) on a vertical guide and to (107, 62)
    // on a horizontal one.
    const int x = pixel.x + kLabelOffset + (kind_ == 1 ? kLabelAcross : 0);
    const int y = pixel.y + kLabelOffset + (kind_ == 1 ? 0 : kLabelAcross);
    labelSaved_ = view.DrawLabel(labelText_, x, y, nullptr, &label_, false, kLabelAnchorTopLeft, 0);
}

bool vcGuideDragger::HasMoved(const vcPixel& pixel) const {
    // Movement along the guide does not count: a vertical guide pulled 50 pixels down and 1 across
    // was only clicked.
    const int across = kind_ == 1 ? pixel.x - press_.x : pixel.y - press_.y;
    return std::abs(across) >= kClickPixels;
}

void vcGuideDragger::End(const gePoint2&, const vcPixel& pixel, vcDesignView& view) {
    if (!active_) return;
    EraseLabel(view);
    if (drawn_) DrawLine(view);
    drawn_ = false;
    active_ = false;
    CorvaneCadDoc* doc = Doc(view);
    if (!HasMoved(pixel)) {
        // After a click the guide is added again at its start. For a drag from a ruler that is the
        // press point, so a click there also makes a guide.
        position_ = start_;
        if (copy_) {
            view.Invalidate(true);
            return;
        }
    } else {
        const geBox2& vb = view.GetViewBox();
        const double fixed = kind_ == 1 ? position_.x : position_.y;
        const bool outside = vb.IsInvalid() || !std::isfinite(fixed) ||
                             (kind_ == 1 ? (fixed < vb.MinX || fixed > vb.MaxX) : (fixed < vb.MinY || fixed > vb.MaxY));
        // A moved guide left the document in BeginMove, so returning here deletes it. The finite
        // test is needed because NaN passes both range comparisons; a position exactly on the edge
        // is still inside.
        if (outside) {
            view.Invalidate(true);
            return;
        }
    }
    if (!doc) return;
    vcGuideLine* added = kind_ == 1 ? doc->AddVerticalGuide(&view, position_) : doc->AddHorizontalGuide(&view, position_);
    if (added && !copy_ && hasId_) {
        // The moved guide keeps its identity, so references to it survive.
        added->SetId(id_);
    }
}

void vcGuideDragger::Cancel(vcDesignView& view) {
    EraseLabel(view);
    active_ = false;
    drawn_ = false;
}
