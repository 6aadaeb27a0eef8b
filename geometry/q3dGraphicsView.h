#pragma once
// What drawables and the scene list need of the 3D view.
//
// The view itself (an OpenGL widget of the user interface) derives from this
// class; the headless core sees only these calls, and tests fill them with a
// recorder. A view is used from the user-interface thread only.
#include <cstdint>
#include <vector>

class gePoint2;

class q3dGraphicsView {
public:
    virtual ~q3dGraphicsView() = default;

    // Marks the view's cached image out of date and has the window repaint.
    virtual void Redraw(bool erase) = 0;
    // Clears the view with its background (a vertical gradient of its two
    // background colours; white when printing or when the user prefers it).
    virtual void DrawBackground() = 0;
    // True once the view's drawing context is set up.
    virtual bool IsReady() const = 0;
    // The colour of the lines drawn next (red in the low byte, then green, blue).
    virtual void SetDrawColour(std::uint32_t colour) = 0;
    // A line strip in the current colour (opaque) through the first `count` points
    // (all of them when count <= 0, never more than the array holds) at height z.
    // Draws nothing for fewer than two points. True.
    virtual bool DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) = 0;

protected:
    q3dGraphicsView() = default;
    q3dGraphicsView(const q3dGraphicsView&) = default;
    q3dGraphicsView& operator=(const q3dGraphicsView&) = default;
};
