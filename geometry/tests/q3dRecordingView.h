/*
 * Stands in for a real 3D view by recording calls instead of drawing. Every drawing request leaves
 * a name in one shared event list, which keeps the order across kinds of call, while the geometry
 * goes into separate lists. Lines are stored with the colour set last, so a colour has to be set
 * before the line it is meant for. Public fields supply the answers to queries such as size and
 * readiness.
 */
#pragma once
// A 3D view that records what drawables and the scene list ask of it.
#include <cstdint>
#include <string>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "q3dGraphicsView.h"

class q3dRecordingView : public q3dGraphicsView {
public:
    struct Polyline {
        std::vector<gePoint2> points;  // the points the strip goes through
        double z = 0.0;
        std::uint32_t colour = 0;
    };

    bool ready = true;
    std::vector<std::string> events;  // "Redraw", "Background", "Colour", "Polyline"
    std::vector<Polyline> polylines;
    std::uint32_t colour = 0;

    // The two kinds of redraw get different names, so counting "Redraw" covers only those that
    // erase.
    void Redraw(bool erase) override { events.push_back(erase ? "Redraw" : "Redraw(no erase)"); }
    void DrawBackground() override { events.push_back("Background"); }
    bool IsReady() const override { return ready; }
    void SetDrawColour(std::uint32_t c) override {
        colour = c;
        events.push_back("Colour");
    }
    bool DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) override {
        events.push_back("Polyline");
        // A count of 0 or less means all points, and a larger one is cut to what exists: with 5
        // points, 3 gives 3 and 9 gives 5.
        const std::size_t n = count <= 0 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
        // Fewer than two points make no line, so nothing is stored, though the event above
        // remains.
        if (n >= 2) polylines.push_back({std::vector<gePoint2>(points.begin(), points.begin() + n), z, colour});
        return true;
    }
    // What toolpath drawing and the simulation asked for.
    struct Polyline3 {
        std::vector<gePoint3> points;
        std::uint32_t colour = 0;
    };
    std::vector<Polyline3> polylines3;
    std::vector<geBox3> boxes;
    std::vector<q3dPixelRect> savedPixels, presented;
    q3dPixelRect toolRect;  // what DrawToolOutline answers
    int width = 640, height = 480;
    bool doubleBuffered = true;
    bool depthTest = true;

    void DrawPolyline(const std::vector<gePoint3>& points, int count) override {
        events.push_back("Polyline3");
        const std::size_t n = count < 1 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
        if (n >= 2) polylines3.push_back({std::vector<gePoint3>(points.begin(), points.begin() + n), colour});
    }
    void DrawBox(const geBox3& box) override {
        events.push_back("Box");
        // An invalid box leaves its event but no entry, so the two lists can differ in length.
        if (!box.IsInvalid()) boxes.push_back(box);
    }
    q3dPixelRect DrawToolOutline(const std::vector<gePoint2>&, const gePoint3&) override {
        events.push_back("ToolOutline");
        return toolRect;
    }
    void DrawSavedPixels(const q3dPixelRect& rect) override {
        events.push_back("SavedPixels");
        savedPixels.push_back(rect);
    }
    void PresentFrame(const q3dPixelRect& drawn) override {
        events.push_back("Present");
        presented.push_back(drawn);
    }
    void SetDepthTest(bool on) override {
        events.push_back(on ? "DepthTestOn" : "DepthTestOff");
        depthTest = on;
    }
    int GetViewWidth() const override { return width; }
    int GetViewHeight() const override { return height; }
    bool IsDoubleBuffered() const override { return doubleBuffered; }

    int Count(const std::string& event) const {
        int n = 0;
        // Compares whole names: "Polyline3" does not count as "Polyline".
        for (const auto& e : events) n += e == event;
        return n;
    }
};
