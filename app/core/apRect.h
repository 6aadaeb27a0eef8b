#pragma once
// A window's rectangle (left, top, right, bottom), shared by the frame rules and
// the stored window placement.
struct apRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const apRect&) const = default;
};
