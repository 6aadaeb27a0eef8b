#include "q3dAxisArrow.h"

#include <algorithm>
#include <cmath>

namespace {

struct Flat {
    double u, v;  // along the arrow, across it (to the arrow's left)
};

// Where lines a0-a1 and b0-b1 meet (they are never parallel in the letters).
Flat Meet(Flat a0, Flat a1, Flat b0, Flat b1) {
    const double dax = a1.u - a0.u, day = a1.v - a0.v, dbx = b1.u - b0.u, dby = b1.v - b0.v;
    const double den = dax * dby - day * dbx;
    if (den == 0.0) return a0;  // exact: only degenerate strokes are parallel
    const double t = ((b0.u - a0.u) * dby - (b0.v - a0.v) * dbx) / den;
    return {a0.u + t * dax, a0.v + t * day};
}

// The X as two crossing strokes of horizontal thickness s in a w x h box from
// (0, 0): twelve corners, counter-clockwise.
std::vector<Flat> LetterX(double w, double h, double s) {
    const Flat bl{0, 0}, bl2{s, 0}, br2{w - s, 0}, br{w, 0}, tl{0, h}, tl2{s, h}, tr2{w - s, h}, tr{w, h};
    return {bl, bl2, Meet(bl2, tr, br2, tl), br2, br, Meet(br, tl2, bl2, tr), tr, tr2, Meet(bl, tr2, br, tl2),
            tl2, tl, Meet(br2, tl, bl, tr2)};
}

// The Y: a stem of width s up to half height and two arms of thickness s to the
// top corners, whose inner edges meet on the centre line; eleven corners,
// counter-clockwise.
std::vector<Flat> LetterY(double w, double h, double s) {
    const double c = 0.5 * w, m = 0.5 * h;
    const Flat stemL{c - 0.5 * s, m}, stemR{c + 0.5 * s, m};
    // The right arm's inner edge runs from (w - s, h) parallel to its outer edge.
    const double dx = w - stemR.u, dy = (h - s) - m;
    const Flat crotch{c, dx > 0.0 ? h - (w - s - c) / dx * dy : h};
    return {{c - 0.5 * s, 0}, {c + 0.5 * s, 0}, stemR, {w, h - s}, {w, h}, {w - s, h},
            crotch, {s, h}, {0, h}, {0, h - s}, stemL};
}

bool UsableLength(double v) { return std::isfinite(v) && v >= 0.0; }
double Fraction(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

q3dAxisArrow q3dMakeAxisArrow(q3dArrowAxis axis, const gePoint3& origin, const q3dArrowShape& shape) {
    q3dAxisArrow arrow;
    const double scale = shape.scale;
    if (!UsableLength(scale) || scale == 0.0 || !UsableLength(shape.gap) || !UsableLength(shape.letterWidth) ||
        !UsableLength(shape.letterHeight) || !std::isfinite(shape.length) || !std::isfinite(shape.width) ||
        !std::isfinite(shape.headSize) || !std::isfinite(shape.letterStroke) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return arrow;
    // (u, v) in the arrow's frame to world: u along the axis, v to its left.
    const auto world = [&](Flat f) {
        return axis == q3dArrowAxis::X ? gePoint3(origin.x + f.u, origin.y + f.v, origin.z)
                                       : gePoint3(origin.x - f.v, origin.y + f.u, origin.z);
    };
    const double headLength = Fraction(shape.length) * scale;
    const double headHalf = 0.5 * Fraction(shape.width) * scale;
    const double shaftHalf = std::min(0.5 * Fraction(shape.headSize) * scale, headHalf);
    const double neck = scale - headLength;
    arrow.shaft = {world({0, -shaftHalf}), world({neck, -shaftHalf}), world({neck, shaftHalf}), world({0, shaftHalf})};
    arrow.head = {world({neck, -headHalf}), world({scale, 0}), world({neck, headHalf})};
    arrow.outline = {world({0, -shaftHalf}), world({neck, -shaftHalf}), world({neck, -headHalf}), world({scale, 0}),
                     world({neck, headHalf}),  world({neck, shaftHalf}),  world({0, shaftHalf})};

    // The letter's box beyond the tip, centred on the arrow's line and upright
    // in world terms whichever way the arrow points.
    const double w = shape.letterWidth, h = shape.letterHeight;
    const double s = Fraction(shape.letterStroke) * w;
    const std::vector<Flat> letter = axis == q3dArrowAxis::X ? LetterX(w, h, s) : LetterY(w, h, s);
    for (const Flat& p : letter) {
        // Box coordinates (x right, y up) to the arrow's frame.
        const Flat f = axis == q3dArrowAxis::X ? Flat{scale + shape.gap + p.u, p.v - 0.5 * h}
                                               : Flat{scale + shape.gap + p.v, 0.5 * w - p.u};
        arrow.letter.push_back(world(f));
    }
    return arrow;
}
