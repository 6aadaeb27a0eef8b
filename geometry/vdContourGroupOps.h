#pragma once
// Small point helpers shared by the toolpath model and the contour-group code.
#include <vector>

#include "gePoint.h"

// The squared distance between two points of three floats, as the move stream
// stores them: each difference is rounded to float precision, and so is the sum
// of their squares, so that the answer is the same wherever it is computed.
float DistanceSqFloat3(const float (&a)[3], const float (&b)[3]);

// Reverses the order of the points in place.
void ReversePoints3(std::vector<gePoint3>& points);
