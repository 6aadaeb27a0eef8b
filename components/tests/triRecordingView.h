/*
 * Each override adds a name to the events list shared with the base view and, if the call has
 * arguments, stores copies of them in the vector for that kind. The events give the order across
 * kinds and the vectors the values, so the first "Begin" belongs to batches[0]. Nothing is cleared
 * here, so a separate drawing needs a new view.
 */
#pragma once
// A 3D view that also records what triangle meshes ask of it.
#include <array>
#include <cstdint>
#include <vector>

#include "../../geometry/tests/q3dRecordingView.h"

class triRecordingView : public q3dRecordingView {
public:
    struct Triangle {
        q3dFloat3 normal, v0, v1, v2;
    };
    // Serves both axes. The overrides fill it by position, so the member order must not change.
    struct Arrow {
        gePoint3 origin;
        q3dArrowShape shape;
        std::uint32_t colour = 0;
        bool filled = false;
    };
    std::vector<std::array<double, 16>> matrices;
    std::vector<std::pair<bool, std::uint32_t>> batches;  // wireframe, colour
    std::vector<Triangle> triangles;
    std::vector<Arrow> xArrows, yArrows;
    std::vector<geBox3> boxEdges;

    void PushMatrix(const std::array<double, 16>& columns) override {
        // Kept as received, without transposing, so a test sees the caller's element order.
        events.push_back("Push");
        matrices.push_back(columns);
    }
    // Only the name is kept; a missing or misplaced pop shows in the events.
    void PopMatrix() override { events.push_back("Pop"); }
    void BeginTriangles(bool wireframe, std::uint32_t c) override {
        events.push_back("Begin");
        batches.emplace_back(wireframe, c);
    }
    void DrawTriangle(const q3dFloat3& normal, const q3dFloat3& v0, const q3dFloat3& v1,
                      const q3dFloat3& v2) override {
        events.push_back("Triangle");
        triangles.push_back({normal, v0, v1, v2});
    }
    void EndTriangles() override { events.push_back("End"); }
    void DrawXArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t c,
                              bool filled) override {
        events.push_back("XArrow");
        xArrows.push_back({origin, shape, c, filled});
    }
    void DrawYArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t c,
                              bool filled) override {
        events.push_back("YArrow");
        yArrows.push_back({origin, shape, c, filled});
    }
    void DrawBoxEdges(const geBox3& box) override {
        events.push_back("BoxEdges");
        boxEdges.push_back(box);
    }
};
