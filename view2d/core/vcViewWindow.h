#pragma once
// What the design view asks of the window that shows it: repaints, a scroll of
// its pixels, the scroll bars, the mouse capture, the modifier keys and the
// cursor. The Qt view answers it; tests use vcRecordingWindow, which records
// every request as a line of text.
//
//     vcRecordingWindow window;  vcDesignView view(&window);
//     view.OnSize(320, 200, true);   // window.calls: "Scrollbar(h,..)", "Invalidate(all,erase)", ...
//
// User-interface thread only.
#include <string>
#include <vector>

#include "vcCadView.h"

class vcViewWindow {
public:
    virtual ~vcViewWindow() = default;
    // A repaint of the rectangle (client pixels, right and bottom exclusive).
    virtual void InvalidateRect(const vcPixelRect& rect, bool erase) = 0;
    virtual void InvalidateAll(bool erase) = 0;
    // Moves the shown pixels by (dx, dy) (the view has scrolled its raster).
    virtual void ScrollContents(int dx, int dy) = 0;
    // Paints what is invalid now.
    virtual void UpdateNow() = 0;
    // Range 0..1000 on both bars.
    virtual void SetScrollBar(bool vertical, int page, int position) = 0;
    virtual void SetCapture(bool on) = 0;
    virtual bool HasCapture() const = 0;
    // Shift held (the zoom-to-fit command asks).
    virtual bool IsShiftDown() const = 0;
    // The cursor in client pixels.
    virtual vcPixel CursorPosition() const = 0;
    // The rulers follow the mapping.
    virtual void RulersChanged() {}
};

class vcRecordingWindow : public vcViewWindow {
public:
    std::vector<std::string> calls;
    bool capture = false;
    bool shift = false;
    vcPixel cursor{-1, -1};
    int pageH = 0, positionH = 0, pageV = 0, positionV = 0;

    void InvalidateRect(const vcPixelRect& r, bool erase) override {
        calls.push_back("Invalidate(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right) + "," + std::to_string(r.bottom) + (erase ? ",erase)" : ")"));
    }
    void InvalidateAll(bool erase) override { calls.push_back(erase ? "Invalidate(all,erase)" : "Invalidate(all)"); }
    void ScrollContents(int dx, int dy) override {
        calls.push_back("Scroll(" + std::to_string(dx) + "," + std::to_string(dy) + ")");
    }
    void UpdateNow() override { calls.push_back("Update"); }
    void SetScrollBar(bool vertical, int page, int position) override {
        (vertical ? pageV : pageH) = page;
        (vertical ? positionV : positionH) = position;
        calls.push_back(std::string("Scrollbar(") + (vertical ? "v," : "h,") + std::to_string(page) + "," +
                        std::to_string(position) + ")");
    }
    void SetCapture(bool on) override {
        capture = on;
        calls.push_back(on ? "Capture" : "Release");
    }
    bool HasCapture() const override { return capture; }
    bool IsShiftDown() const override { return shift; }
    vcPixel CursorPosition() const override { return cursor; }
};
