#pragma once
// The flat axis arrows with their letters that a component model draws beside
// its box (DrawXArrowWithLetter, DrawYArrowWithLetter): the outlines in world
// coordinates, worked out here so the view only hands them to OpenGL.
//
//     const q3dAxisArrow a = q3dMakeAxisArrow(q3dArrowAxis::X, origin, shape);
//     // fill a.shaft and a.head (normal +Z) or trace a.outline, then a.letter
//
// The arrow lies in the plane z = origin.z and points along +X or +Y. How the
// shape's numbers are read (world units unless said):
//   scale         the arrow's length, origin to tip
//   length        the head's length, a fraction of scale
//   width         the head's width, a fraction of scale
//   headSize      the shaft's width, a fraction of scale
//   gap           from the tip to the letter's box
//   letterWidth, letterHeight   the letter's box
//   letterStroke  a stroke's width, a fraction of the letter's width
// Fractions are clamped to 0..1 and lengths must be finite and not negative;
// anything else gives an empty arrow (nothing drawn), so a stray size from a
// file cannot throw a line across the scene.
#include <array>
#include <vector>

#include "gePoint.h"
#include "q3dGraphicsView.h"

enum class q3dArrowAxis : int { X = 0, Y = 1 };

struct q3dAxisArrow {
    std::array<gePoint3, 4> shaft{};    // counter-clockwise seen from +Z
    std::array<gePoint3, 3> head{};     // counter-clockwise seen from +Z
    std::vector<gePoint3> outline;      // the arrow's 7 corners, a closed loop
    std::vector<gePoint3> letter;       // the letter's outline, a closed loop
    bool IsEmpty() const { return outline.empty(); }
};

q3dAxisArrow q3dMakeAxisArrow(q3dArrowAxis axis, const gePoint3& origin, const q3dArrowShape& shape);
