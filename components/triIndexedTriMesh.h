#pragma once
// Indexed triangle meshes: the vertex array and the mesh that indexes into it.
//
// Meshes arrive inside archives (a model, a 3D holding tab) and are read through
// the class registry; relief machining walks their triangles to write holding
// tabs into the relief, and the 3D view draws them (triModel).
//
//     triIndexedTriMesh mesh;
//     mesh.SetData("tab", std::move(vertices), {{{0, 1, 2}, {0.0f, 0.0f, 1.0f}}});
//     mesh.ForEachTriangle([](const gePoint3& a, const gePoint3& b, const gePoint3& c, void*) { ...; return true; }, nullptr);
//
// Coordinates are the model's world units, stored as 32-bit floats. A triangle is
// three indices into the vertex array and its face normal; every index of a
// mesh is inside its vertex array (SetData and the reader refuse others), so a
// walk never reads past it. User-interface thread, like every drawable.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"

struct triVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct triTriangle {
    std::array<std::int32_t, 3> index{};  // into the mesh's vertex array
    std::array<float, 3> normal{};         // the face normal
};

// Called with the three corners of each triangle; false stops the walk.
using triTriangleFn = bool (*)(const gePoint3& p0, const gePoint3& p1, const gePoint3& p2, void* user);

class triVertexArray : public arObject {
    AR_DECLARE_SERIAL(triVertexArray)
public:
    triVertexArray() = default;
    explicit triVertexArray(std::vector<triVertex> vertices) : vertices_(std::move(vertices)) {}

    // Version 1: count, then x, y, z floats per vertex. Reading throws
    // "triVertexArray::Serialize - unsupported version" for any other version
    // and "... - out of memory" for a count the bytes left cannot hold.
    void Serialize(arArchive& ar) override;

    const std::vector<triVertex>& Vertices() const { return vertices_; }
    std::size_t Count() const { return vertices_.size(); }

private:
    std::vector<triVertex> vertices_;
};

class triIndexedTriMesh : public arObject {
    AR_DECLARE_SERIAL(triIndexedTriMesh)
public:
    triIndexedTriMesh() = default;

    // Replaces name, vertices and triangles. False, changing nothing, when an
    // index lies outside the vertex array (or there is none).
    bool SetData(std::string name, std::unique_ptr<triVertexArray> vertices, std::vector<triTriangle> triangles);

    // Version 1: name, vertex array object, triangle count, 24 bytes a triangle.
    // Reading throws "triIndexedTriMesh::Serialize - unsupported version",
    // "... - out of memory" for a triangle count the bytes left cannot hold,
    // and "... - damaged mesh" for an index outside the vertex array.
    void Serialize(arArchive& ar) override;

    const std::string& GetName() const { return name_; }
    int TriangleCount() const { return static_cast<int>(triangles_.size()); }
    const std::vector<triTriangle>& Triangles() const { return triangles_; }
    const triVertexArray* GetVertices() const { return vertices_.get(); }

    // The box of all vertices, computed once; invalid for a mesh without triangles.
    geBox3 GetBoundingBox();
    // The callback for every triangle in order; false as soon as it refuses,
    // false without a callback, true after the last.
    bool ForEachTriangle(triTriangleFn callback, void* user) const;

private:
    std::string name_;
    std::vector<triTriangle> triangles_;
    std::unique_ptr<triVertexArray> vertices_;
    geBox3 box_;
};
