/*
 * Keeps the state of one drag and works out its rectangle. Begin fixes the start point and marks
 * the current point invalid; Update moves the current point and repaints; End takes the last
 * rectangle off. Draw gets its corners from GetBox, which returns false until the first Update, so
 * nothing is painted before then.
 */
#include "vcRubberBox.h"

#include <algorithm>
#include <cmath>

#include "vcDesignView.h"

void vcRubberBox::Begin(const vcPixel& pixel, const gePoint2& world) {
    startPixel_ = currentPixel_ = pixel;
    start_ = world;
    current_.SetInvalid();
}

void vcRubberBox::Update(vcDesignView& view, const vcPixel& pixel, const gePoint2& world, bool centre, bool square,
                         bool draw) {
    // This has to run before the fields change: the XOR erase must repaint the same rectangle,
    // with the old point, centre_ and square_. It also assumes that the previous box was drawn.
    if (draw && HasCurrent()) Draw(view);
    currentPixel_ = pixel;
    current_ = world;
    centre_ = centre;
    square_ = square;
    if (draw) Draw(view);
}

void vcRubberBox::End(vcDesignView& view, bool erase) {
    if (erase && HasCurrent()) Draw(view);
}

bool vcRubberBox::GetBox(geBox2& box) const {
    if (start_.IsInvalid() || current_.IsInvalid()) return false;
    const double dx = current_.x - start_.x, dy = current_.y - start_.y;
    const double m = std::max(std::fabs(dx), std::fabs(dy));
    box = geBox2();
    if (centre_ && square_) {
        box.Merge(start_.x - m, start_.y - m);
        box.Merge(start_.x + m, start_.y + m);
    } else if (square_) {
        box.Merge(start_);
        box.Merge(start_.x + (dx < 0 ? -m : m), start_.y + (dy < 0 ? -m : m));
    } else if (centre_) {
        box.Merge(start_.x - dx, start_.y - dy);
        box.Merge(current_);
    } else {
        box.Merge(start_);
        box.Merge(current_);
    }
    return true;
}

void vcRubberBox::Draw(vcDesignView& view) const {
    geBox2 box;
    if (!GetBox(box)) return;
    view.DrawXorRectangle(view.WorldToScreen(box.Min()), view.WorldToScreen(box.Max()), true, kColour);
}
