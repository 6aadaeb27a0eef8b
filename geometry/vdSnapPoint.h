#pragma once
// A place the design view's snapping pulls the cursor to.
#include "gePoint.h"

struct vdSnapPoint {
    // 1 node, 2 midpoint of a span, 3 centre of an arc, 4 centre of gravity.
    int kind = 0;
    gePoint2 point;
};
