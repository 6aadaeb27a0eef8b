#include "vdContourGroupOps.h"

#include <algorithm>

float DistanceSqFloat3(const float (&a)[3], const float (&b)[3]) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    // The squares and their sum in double, the sum rounded once at the end.
    const double sum = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
    return static_cast<float>(sum);
}

void ReversePoints3(std::vector<gePoint3>& points) { std::reverse(points.begin(), points.end()); }
