/*
 * Stores, loads and walks triangle meshes whose corners are indices into a separate vertex array.
 * Each Serialize handles both directions, so its reading half must take the fields in the order
 * its storing half writes them. Reading fills local variables and commits at the end; the mesh
 * commits through SetData, whose index check lets ForEachTriangle look up corners without testing
 * them.
 */
#include "triIndexedTriMesh.h"

#include <new>

#include "arArchive.h"

AR_IMPLEMENT_SERIAL(triVertexArray, arObject, 1)
AR_IMPLEMENT_SERIAL(triIndexedTriMesh, arObject, 1)

namespace {

// The readers accept exactly these numbers, so raising one shuts out archives holding the old
// number unless the reader learns to handle both.
constexpr std::int32_t kVertexArrayVersion = 1;
constexpr std::int32_t kMeshVersion = 1;
constexpr std::size_t kVertexBytes = 12;    // x, y, z floats
constexpr std::size_t kTriangleBytes = 24;  // three int32 indices, three normal floats
constexpr const char* kVertexUnsupported = "triVertexArray::Serialize - unsupported version";
constexpr const char* kVertexNoMemory = "triVertexArray::Serialize - out of memory";
constexpr const char* kMeshUnsupported = "triIndexedTriMesh::Serialize - unsupported version";
constexpr const char* kMeshNoMemory = "triIndexedTriMesh::Serialize - out of memory";
constexpr const char* kMeshDamaged = "triIndexedTriMesh::Serialize - damaged mesh";

// Valid indices run from 0 to vertexCount - 1: with 3 vertices, 2 passes while 3 and -1 fail. An
// empty list passes.
bool IndicesInside(const std::vector<triTriangle>& triangles, std::size_t vertexCount) {
    for (const triTriangle& t : triangles)
        for (const std::int32_t i : t.index)
            if (i < 0 || static_cast<std::size_t>(i) >= vertexCount) return false;
    return true;
}

gePoint3 ToPoint(const triVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

// ---- the vertex array ----------------------------------------------------------

void triVertexArray::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVertexArrayVersion << static_cast<std::int32_t>(vertices_.size());
        for (const triVertex& v : vertices_) ar << v.x << v.y << v.z;
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version != kVertexArrayVersion) throw arException(kVertexUnsupported);
    ar >> count;
    // A count the bytes left cannot hold is refused before allocating, with the
    // text an allocation that size would have given.
    if (count < 0 || static_cast<std::uint64_t>(count) > ar.Remaining() / kVertexBytes)
        throw arException(kVertexNoMemory);
    std::vector<triVertex> read;
    try {
        read.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw arException(kVertexNoMemory);
    }
    for (triVertex& v : read) ar >> v.x >> v.y >> v.z;
    // Reached only after the whole loop has run, so an exception on the way leaves the old
    // vertices in place.
    vertices_ = std::move(read);
}

// ---- the mesh ------------------------------------------------------------------

bool triIndexedTriMesh::SetData(std::string name, std::unique_ptr<triVertexArray> vertices,
                                std::vector<triTriangle> triangles) {
    // Checked before the first assignment, so a refusal changes no member, though the vertices
    // passed in are freed with the parameter. Without triangles, a null vertex array is accepted.
    if (!triangles.empty() && (!vertices || !IndicesInside(triangles, vertices->Count()))) return false;
    name_ = std::move(name);
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    // The old box belonged to the replaced vertices; the invalid state makes GetBoundingBox
    // compute it again.
    box_.SetInvalid();
    return true;
}

void triIndexedTriMesh::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kMeshVersion;
        ar.WriteString(name_);
        ar.WriteObject(vertices_.get());
        ar << static_cast<std::int32_t>(triangles_.size());
        for (const triTriangle& t : triangles_) {
            for (const std::int32_t i : t.index) ar << i;
            for (const float n : t.normal) ar << n;
        }
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version != kMeshVersion) throw arException(kMeshUnsupported);
    std::string name = ar.ReadString();
    std::unique_ptr<triVertexArray> vertices = ar.ReadObjectAs<triVertexArray>();
    ar >> count;
    // A triangle takes 24 bytes, so 100 bytes left allow 100 / 24 = 4 triangles, and a count of 5
    // is refused before the vector grows.
    if (count < 0 || static_cast<std::uint64_t>(count) > ar.Remaining() / kTriangleBytes)
        throw arException(kMeshNoMemory);
    std::vector<triTriangle> triangles;
    try {
        triangles.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw arException(kMeshNoMemory);
    }
    for (triTriangle& t : triangles) {
        for (std::int32_t& i : t.index) ar >> i;
        for (float& n : t.normal) ar >> n;
    }
    // An index outside the vertex array would have every later walk read past it.
    if (!SetData(std::move(name), std::move(vertices), std::move(triangles))) throw arException(kMeshDamaged);
}

geBox3 triIndexedTriMesh::GetBoundingBox() {
    // An invalid box doubles as the mark for "not yet computed". Vertices that no triangle uses
    // still widen it.
    if (box_.IsInvalid() && !triangles_.empty() && vertices_)
        for (const triVertex& v : vertices_->Vertices()) box_.Merge(v.x, v.y, v.z);
    return box_;
}

bool triIndexedTriMesh::ForEachTriangle(triTriangleFn callback, void* user) const {
    if (!callback) return false;
    // Must come before the dereference below, as a mesh without triangles may have no vertex
    // array. With triangles, SetData has made sure there is one.
    if (triangles_.empty()) return true;
    const std::vector<triVertex>& v = vertices_->Vertices();
    for (const triTriangle& t : triangles_)
        if (!callback(ToPoint(v[static_cast<std::size_t>(t.index[0])]), ToPoint(v[static_cast<std::size_t>(t.index[1])]),
                      ToPoint(v[static_cast<std::size_t>(t.index[2])]), user))
            return false;
    return true;
}
