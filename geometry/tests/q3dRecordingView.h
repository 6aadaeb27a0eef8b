#pragma once
// A 3D view that records what drawables and the scene list ask of it.
#include <cstdint>
#include <string>
#include <vector>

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

    void Redraw(bool erase) override { events.push_back(erase ? "Redraw" : "Redraw(no erase)"); }
    void DrawBackground() override { events.push_back("Background"); }
    bool IsReady() const override { return ready; }
    void SetDrawColour(std::uint32_t c) override {
        colour = c;
        events.push_back("Colour");
    }
    bool DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) override {
        events.push_back("Polyline");
        const std::size_t n = count <= 0 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
        if (n >= 2) polylines.push_back({std::vector<gePoint2>(points.begin(), points.begin() + n), z, colour});
        return true;
    }
    int Count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }
};
