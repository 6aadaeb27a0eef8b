/*
 * Keeps a list of triangle meshes under one transform and colour setting, and stores, loads, walks
 * and draws them. Meshes enter through AddMesh, also when read from an archive, so the list holds
 * no null or empty mesh, and the loops over it depend on that. Changes to the list invalidate the
 * bounding box, which is rebuilt from the meshes' own boxes.
 */
#include "triModel.h"

#include <algorithm>

#include "arArchive.h"
#include "q3dGraphicsView.h"

AR_IMPLEMENT_SERIAL(triModel, q3dDrawable, 1)

namespace {

// The version written and the highest one read. Version 1 lacks the wire colour and wireframe flag
// at the end.
constexpr std::int32_t kModelVersion = 2;
constexpr const char* kWrongVersion = "triModel::Serialize - wrong version";
// Axis arrows, 0x00BBGGRR.
constexpr std::uint32_t kXAxisColour = 0x0000C8;
constexpr std::uint32_t kYAxisColour = 0x009600;
// The smallest archive form of a mesh reference: a null object tag.
constexpr std::size_t kMinObjectBytes = 2;

q3dFloat3 ToFloat3(const triVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

triModel::triModel() = default;
triModel::~triModel() = default;

void triModel::Serialize(arArchive& ar) {
    q3dDrawable::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kModelVersion;
        ar.WriteString(name_);
        ar << static_cast<std::int32_t>(colour_);
        for (const double v : transform_) ar << v;
        ar << showAxes_ << static_cast<std::int32_t>(meshes_.size());
        for (const auto& mesh : meshes_) ar.WriteObject(mesh.get());
        ar << static_cast<std::int32_t>(wireColour_) << wireframe_;
        return;
    }
    std::int32_t version = 0, colour = 0, count = 0;
    ar >> version;
    if (version < 1 || version > kModelVersion) throw arException(kWrongVersion);
    name_ = ar.ReadString();
    ar >> colour;
    colour_ = static_cast<std::uint32_t>(colour);
    for (double& v : transform_) ar >> v;
    ar >> showAxes_ >> count;
    // A negative count reads as a huge one and is refused with the rest.
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinObjectBytes, "triModel meshes");
    meshes_.clear();
    for (std::int32_t i = 0; i < count; ++i) AddMesh(ar.ReadObjectAs<triIndexedTriMesh>());
    // Reset first because version 1 holds neither field; an object read into again would otherwise
    // keep its earlier wire settings.
    wireColour_ = 0;
    wireframe_ = false;
    if (version >= 2) {
        std::int32_t wire = 0;
        ar >> wire >> wireframe_;
        wireColour_ = static_cast<std::uint32_t>(wire);
    }
    // Needed although AddMesh invalidates too: with no meshes in the archive, or only empty ones,
    // the list was cleared but AddMesh never got that far.
    InvalidateBoundingBox();
}

void triModel::AddMesh(std::unique_ptr<triIndexedTriMesh> mesh) {
    // An empty mesh may lack the vertex array that Draw dereferences without a test, so it is
    // dropped here.
    if (!mesh || mesh->TriangleCount() == 0) return;
    meshes_.push_back(std::move(mesh));
    InvalidateBoundingBox();
}

int triModel::TriangleCount() const {
    int n = 0;
    for (const auto& mesh : meshes_) n += mesh->TriangleCount();
    return n;
}

bool triModel::ForEachTriangle(triTriangleFn callback, void* user) const {
    if (!callback) return false;
    // Stops at the first mesh whose walk returns false, so a refusal by the callback ends the walk
    // over the whole model. A model without meshes gives true.
    return std::all_of(meshes_.begin(), meshes_.end(),
                       [&](const auto& mesh) { return mesh->ForEachTriangle(callback, user); });
}

void triModel::CalculateBoundingBox() {
    box.SetInvalid();
    for (const auto& mesh : meshes_) box.Merge(mesh->GetBoundingBox());
}

bool triModel::Draw(q3dGraphicsView* view) {
    if (!view) return false;
    // The transform is held row by row and the view takes columns: handing over
    // the rows multiplies by the transpose, which is how the model is placed.
    view->PushMatrix(transform_);
    view->BeginTriangles(wireframe_, wireframe_ ? wireColour_ : colour_);
    for (const auto& mesh : meshes_) {
        const std::vector<triVertex>& v = mesh->GetVertices()->Vertices();
        for (const triTriangle& t : mesh->Triangles())
            view->DrawTriangle(t.normal, ToFloat3(v[static_cast<std::size_t>(t.index[0])]),
                               ToFloat3(v[static_cast<std::size_t>(t.index[1])]),
                               ToFloat3(v[static_cast<std::size_t>(t.index[2])]));
    }
    view->PopMatrix();
    view->EndTriangles();
    if (showAxes_) DrawAxes(*view);
    return true;
}

void triModel::DrawAxes(q3dGraphicsView& view) {
    const geBox3 b = GetBoundingBox();
    if (b.IsInvalid()) return;
    // Arrow sizes follow the shorter of the box's x and y sides: for 10 by 4, g is 0.5 * 4 = 2 and
    // the arrows lie 0.3 * 2 = 0.6 outside the box.
    const double g = 0.5 * std::min(b.MaxX - b.MinX, b.MaxY - b.MinY);
    const q3dArrowShape shape{g, 0.1, 0.2, 0.1, 0.1 * g, 0.1 * g, 0.1 * g, 0.1};
    view.DrawXArrowWithLetter({b.MinX, b.MinY - 0.3 * g, b.MinZ}, shape, kXAxisColour, true);
    view.DrawYArrowWithLetter({b.MinX - 0.3 * g, b.MinY, b.MinZ}, shape, kYAxisColour, true);
}
