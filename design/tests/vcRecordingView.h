/*
 * Replaces drawing with bookkeeping, so that a test can look at what an object or document asked
 * of its view. Each override appends one word to a common event list; where there are arguments
 * worth checking, they go into a list for that kind of call. The event list gives the order across
 * kinds, the other lists give the details. Line colours come from the state kept by the base view,
 * so SetDrawColour has to run before DrawPolyline for the recorded colour to mean anything.
 */
#pragma once
// A design view that records what objects draw, for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "vcCadView.h"

class vcRecordingView : public vcCadView {
public:
    struct Line {
        std::vector<gePoint2> points;
        std::uint32_t colour = 0;
        bool dotted = false;
        bool xorMode = false;
    };
    struct Marker {
        gePoint2 point;
        int halfSize = 0;
        std::uint32_t outline = 0;
        bool xorMode = false;
        bool filled = false;
        std::uint32_t fill = 0;
    };
    struct Label {
        std::string text;
        int x = 0, y = 0;
        std::uint32_t colour = 0;
        vcPixelRect rect;
    };

    // The n-th "Polyline" here belongs to lines[n], and likewise for the other kinds; clear the
    // lists together or this pairing is lost.
    std::vector<std::string> events;  // "Colour", "Polyline", "Marker", "Label", "Pixels", ... (below)
    std::vector<std::uint32_t> colours;
    std::vector<Line> lines;
    std::vector<Marker> markers;
    std::vector<Label> labels;
    std::vector<std::vector<vcPixel>> pixelLines;
    // Size of every label drawn, in pixels.
    int labelWidth = 40, labelHeight = 12;

    vcRecordingView() { SetMapping({0.0, 0.0}, 10.0, 480); }

    void SetDrawColour(std::uint32_t colour, bool dotted, bool force) override {
        // The base call keeps the state that DrawPolyline reads back through GetDrawColour and
        // IsDrawDotted. The force flag is passed on but not recorded.
        vcCadView::SetDrawColour(colour, dotted, force);
        events.push_back("Colour");
        colours.push_back(colour);
    }
    void DrawPolyline(const gePoint2* points, int count, bool xorMode) override {
        events.push_back("Polyline");
        // The points are copied, so the caller's buffer may go away afterwards. A count of 0
        // records an empty line.
        lines.push_back({std::vector<gePoint2>(points, points + count), GetDrawColour(), IsDrawDotted(), xorMode});
    }
    void DrawMarker(const gePoint2& point, int halfSize, std::uint32_t outline, bool xorMode, bool filled,
                    std::uint32_t fill) override {
        events.push_back("Marker");
        markers.push_back({point, halfSize, outline, xorMode, filled, fill});
        // A marker changes the current colour without a "Colour" event, so a test that counts
        // those events does not see it.
        SetCurrentColour(outline);
    }
    vcPixelRect DrawLabel(const std::string& text, int x, int y, std::uint32_t colour) override {
        events.push_back("Label");
        // With the default size a label at (100, 20) gets the rectangle 100, 20, 140, 32, whatever
        // its text.
        const vcPixelRect r{x, y, x + labelWidth, y + labelHeight};
        labels.push_back({text, x, y, colour, r});
        return r;
    }
    // What the document asked of the window: "Invalidate(erase)" or
    // "Invalidate", "InvalidateBox", "ZoomToBox", "ZoomToAll" in events, with their arguments here.
    struct Zoom {
        geBox2 box;  // invalid for ZoomToAll
        double margin = 0.0;
    };
    std::vector<Zoom> zooms;
    struct InvalidatedBox {
        geBox2 box;
        int margin = 0;
    };
    std::vector<InvalidatedBox> invalidatedBoxes;
    void InvalidateBox(const geBox2& box, int margin) override {
        events.push_back("InvalidateBox");
        invalidatedBoxes.push_back({box, margin});
    }
    void Invalidate(bool erase) override { events.push_back(erase ? "Invalidate(erase)" : "Invalidate"); }
    void ZoomToBox(const geBox2& box, double margin) override {
        events.push_back("ZoomToBox");
        zooms.push_back({box, margin});
    }
    void ZoomToAll(double margin) override {
        events.push_back("ZoomToAll");
        // Both zoom calls share this list, so its entries follow the order of the two zoom events
        // taken together.
        zooms.push_back({geBox2(), margin});
    }
    // "FillCircle" and "FillPolygon" in events.
    struct Circle {
        vcPixel centre;
        int radius = 0;
        std::uint32_t colour = 0;
    };
    struct Polygon {
        std::vector<vcPixel> pixels;
        std::uint32_t colour = 0;
    };
    std::vector<Circle> circles;
    std::vector<Polygon> polygons;
    void FillCircle(const vcPixel& centre, int radius, std::uint32_t colour) override {
        events.push_back("FillCircle");
        circles.push_back({centre, radius, colour});
    }
    void FillPolygon(const vcPixel* pixels, int count, std::uint32_t colour) override {
        events.push_back("FillPolygon");
        polygons.push_back({std::vector<vcPixel>(pixels, pixels + count), colour});
    }
    // The colour is dropped, so tests can check the pixels of such a line but not its colour.
    void DrawPixelPolyline(const vcPixel* pixels, int count, std::uint32_t) override {
        events.push_back("Pixels");
        pixelLines.emplace_back(pixels, pixels + count);
    }
};
