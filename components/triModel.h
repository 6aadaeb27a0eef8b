#pragma once
// A drawable model made of indexed triangle meshes (a 3D holding tab's shape,
// an imported solid), and what relief machining reads of it: its triangles.
//
//     triModel model;
//     model.AddMesh(std::move(mesh));          // empty meshes are dropped
//     model.ForEachTriangle(WriteIntoRelief, &relief);
//
// The transform (row by row) places the model in the 3D view only: the box and
// the triangle walk are in the meshes' own coordinates. Colours are 0x00BBGGRR.
// User-interface thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "q3dDrawable.h"
#include "triIndexedTriMesh.h"

class triModel : public q3dDrawable {
    AR_DECLARE_SERIAL(triModel)
public:
    static constexpr std::uint32_t kDefaultColour = 0xC8AA3C;

    triModel();
    ~triModel() override;

    // Version 2: name, colour, transform (16 doubles), showAxes, mesh count and
    // meshes, wire colour, wireframe. Version 1 ends after the meshes. Reading
    // throws "triModel::Serialize - wrong version" for a version above 2.
    void Serialize(arArchive& ar) override;
    bool Draw(q3dGraphicsView* view) override;
    // The union of the meshes' boxes (the transform is not applied).
    void CalculateBoundingBox() override;

    // A null mesh or one without triangles is not added.
    void AddMesh(std::unique_ptr<triIndexedTriMesh> mesh);
    int TriangleCount() const;
    // Over every mesh in order, stopping at the first refusal (false).
    bool ForEachTriangle(triTriangleFn callback, void* user) const;

    const std::vector<std::unique_ptr<triIndexedTriMesh>>& Meshes() const { return meshes_; }
    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::uint32_t GetColour() const { return colour_; }
    void SetColour(std::uint32_t colour) { colour_ = colour; }
    std::uint32_t GetWireColour() const { return wireColour_; }
    void SetWireColour(std::uint32_t colour) { wireColour_ = colour; }
    bool IsWireframe() const { return wireframe_; }
    void SetWireframe(bool on) { wireframe_ = on; }
    bool GetShowAxes() const { return showAxes_; }
    void SetShowAxes(bool on) { showAxes_ = on; }
    // Row by row.
    const std::array<double, 16>& GetTransform() const { return transform_; }
    void SetTransform(const std::array<double, 16>& rows) { transform_ = rows; }

private:
    void DrawAxes(q3dGraphicsView& view);

    std::string name_;
    std::vector<std::unique_ptr<triIndexedTriMesh>> meshes_;
    std::uint32_t colour_ = kDefaultColour;
    std::array<double, 16> transform_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool showAxes_ = false;
    bool wireframe_ = false;
    std::uint32_t wireColour_ = 0;
};
