// Triangle meshes, models and holding tabs: their archives byte for byte, the
// refusal of damaged archives, the triangle walks and the drawing sequences.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "arArchive.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "triModel.h"
#include "triModelTab.h"
#include "triRecordingView.h"
#include "tpTestRun.h"

namespace unity_triMeshTest {

using tp::testing::ByteWriter;
using tp::testing::Bytes;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// Copies the float's four bytes as they lie in memory, without conversion.
ByteWriter& F32(ByteWriter& w, float v) { return w.raw(&v, 4); }
// The archive's wide string of an ASCII text below 255 characters.
ByteWriter& WideString(ByteWriter& w, const std::string& s) {
    // The length byte counts characters, not bytes, and each character then takes two. "M" becomes
    // FF FE FF 01 4D 00.
    w.u8(0xFF).u16(0xFFFE).u8(static_cast<std::uint8_t>(s.size()));
    for (char c : s) w.u16(static_cast<std::uint16_t>(c));
    return w;
}

// A unit right triangle in z = 0 with a second triangle standing on it: four
// vertices, two triangles.
std::unique_ptr<triIndexedTriMesh> TwoTriangles(const std::string& name = "M", float dz = 0.0f) {
    // The vertex at dz + 2 makes the box 1 x 1 x 2, starting at z = dz. Other tests rely on these
    // sizes for their expected boxes.
    auto vertices = std::make_unique<triVertexArray>(std::vector<triVertex>{
        {0, 0, dz}, {1, 0, dz}, {0, 1, dz}, {0, 0, dz + 2}});
    auto mesh = std::make_unique<triIndexedTriMesh>();
    // The normals are given, not computed here, but they agree with the winding: for 0, 1, 3 the
    // edges (1,0,0) and (0,0,2) have the cross product (0,-2,0), so the unit normal is (0,-1,0).
    EXPECT_TRUE(mesh->SetData(name, std::move(vertices),
                              {{{0, 1, 2}, {0, 0, 1}}, {{0, 1, 3}, {0, -1, 0}}}));
    return mesh;
}

// The bytes of TwoTriangles("M") as the mesh's table gives them, first in
// the archive (class records new).
void MeshBytes(ByteWriter& w) {
    // Writes both classes as new, so it can be used only once per archive; a later object of the
    // same class would need a back-reference instead.
    w.newClass("triIndexedTriMesh").i32(1);
    WideString(w, "M");
    w.newClass("triVertexArray").i32(1).i32(4);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 2.f}) F32(w, v);
    // The first 2 is the triangle count, the last one a vertex index. Each triangle is three
    // indices followed by its own normal, not all indices and then all normals.
    w.i32(2).i32(0).i32(1).i32(2);
    for (float v : {0.f, 0.f, 1.f}) F32(w, v);
    w.i32(0).i32(1).i32(3);
    for (float v : {0.f, -1.f, 0.f}) F32(w, v);
}

// A model body (after its object tag) of the given version.
Bytes ModelBody(int version, std::uint32_t wireColour, bool wireframe) {
    // These bytes must agree with what SampleModel leaves at its defaults: the colour 0xC8AA3C,
    // the identity transform and, for callers passing 0 and false, the wire fields.
    ByteWriter w;
    w.i32(version);
    WideString(w, "Tab");
    w.u32(0xC8AA3C);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this writes the identity.
    for (int i = 0; i < 16; ++i) w.f64(i % 5 == 0 ? 1.0 : 0.0);
    // The byte says that the axes are shown; the integer is the mesh count.
    w.u8(1).i32(1);
    MeshBytes(w);
    // Version 2 differs from version 1 only by these five bytes at the end, four for the colour
    // and one for the flag.
    if (version >= 2) w.u32(wireColour).u8(wireframe);
    return w.b;
}

// Sets only the name, the axes and one mesh. Anything else set here would have to go into
// ModelBody as well, or the byte comparisons fail.
std::unique_ptr<triModel> SampleModel() {
    auto model = std::make_unique<triModel>();
    model->SetName("Tab");
    model->SetShowAxes(true);
    model->AddMesh(TwoTriangles());
    return model;
}

// Reads into a new object and checks that every byte was used, so a reader that stops short fails
// even when the values look right. The archive works on a span, which does not own the bytes.
template <class T>
std::unique_ptr<T> Read(const Bytes& bytes) {
    auto object = std::make_unique<T>();
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    object->Serialize(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    return object;
}

struct Collected {
    std::vector<gePoint3> corners;
    // The count is at least 1 when it is compared, so -1 never matches and the whole walk is
    // collected.
    int refuseAfter = -1;  // refuse the triangle with this number (from 1)
};

// Stores the corners before deciding, so the refused triangle is in the list too: refuseAfter = 3
// leaves nine corners, not six. The user pointer must be a Collected.
bool Collect(const gePoint3& a, const gePoint3& b, const gePoint3& c, void* user) {
    auto& out = *static_cast<Collected*>(user);
    out.corners.insert(out.corners.end(), {a, b, c});
    return static_cast<int>(out.corners.size() / 3) != out.refuseAfter;
}

}  // namespace

// ---- archives ------------------------------------------------------------------

TEST(triModelArchive, WritesVersionTwoAsTheTableGivesIt) {
    // Both wire fields are moved off their defaults, so the last five bytes show that the set
    // values are written.
    auto model = SampleModel();
    model->SetWireColour(0x123456);
    model->SetWireframe(true);
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { model->Serialize(ar); }), ModelBody(2, 0x123456, true));
}

TEST(triModelArchive, ReadsVersionsOneAndTwo) {
    auto v2 = Read<triModel>(ModelBody(2, 0x654321, true));
    EXPECT_EQ(v2->GetName(), "Tab");
    EXPECT_EQ(v2->GetColour(), 0xC8AA3Cu);
    EXPECT_TRUE(v2->GetShowAxes());
    EXPECT_TRUE(v2->IsWireframe());
    EXPECT_EQ(v2->GetWireColour(), 0x654321u);
    EXPECT_EQ(v2->TriangleCount(), 2);
    ASSERT_EQ(v2->Meshes().size(), 1u);
    EXPECT_EQ(v2->Meshes()[0]->GetName(), "M");
    EXPECT_EQ(v2->Meshes()[0]->Triangles()[1].index, (std::array<std::int32_t, 3>{0, 1, 3}));
    EXPECT_EQ(v2->Meshes()[0]->Triangles()[1].normal, (std::array<float, 3>{0, -1, 0}));

    // Version 1 ends after the meshes: wireframe off and wire colour 0, whatever
    // the object held before.
    auto v1 = std::make_unique<triModel>();
    // Read<T> starts from a new object and could not show that old values are reset, so this
    // object is filled first and read by hand.
    v1->SetWireframe(true);
    v1->SetWireColour(7);
    // Kept in a named variable because the archive's span points into it; a temporary would be
    // gone before Serialize runs.
    const Bytes body = ModelBody(1, 0, false);
    arArchive ar{std::span<const std::uint8_t>(body)};
    v1->Serialize(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    EXPECT_FALSE(v1->IsWireframe());
    EXPECT_EQ(v1->GetWireColour(), 0u);
    EXPECT_EQ(v1->TriangleCount(), 2);
}

TEST(triModelArchive, MeshesWithoutTrianglesAreDroppedWhenRead) {
    ByteWriter w;
    w.i32(2);
    WideString(w, "");
    w.u32(0);
    for (int i = 0; i < 16; ++i) w.f64(0.0);
    // The axes flag is off and the mesh count is 2, though neither mesh will be kept.
    w.u8(0).i32(2).u16(0x0000);  // a null mesh
    w.newClass("triIndexedTriMesh").i32(1);
    WideString(w, "E");
    w.u16(0x0000).i32(0);  // no vertex array, no triangles
    // The wire fields still follow the dropped meshes. Read's check for leftover bytes shows that
    // dropping a mesh does not upset the position in the archive.
    w.u32(0).u8(0);
    auto model = Read<triModel>(w.b);
    EXPECT_TRUE(model->Meshes().empty());
    EXPECT_TRUE(model->GetBoundingBox().IsInvalid());
}

TEST(triModelTabArchive, WritesAndReadsVersionsTwoAndOne) {
    triModelTab tab(SampleModel());
    tab.point1 = {1, 2, 3};
    tab.point2 = {4, 5, 6};
    tab.value1 = 0.5;
    tab.value2 = -2.0;
    tab.SetDrawAsBox(true);
    tab.flags = 9;
    // Highlighting has no place in the archive: the expected bytes below hold nothing for it, and
    // the tab read back is not highlighted.
    tab.SetHighlighted(true);

    ByteWriter w;
    w.i32(2).newClass("triModel");
    const Bytes body = ModelBody(2, 0, false);
    w.raw(body.data(), body.size());
    // After the model come the two points as three doubles each, the two values, the box flag as
    // one byte and the flags as four.
    w.pt(1, 2, 3).pt(4, 5, 6).f64(0.5).f64(-2.0).u8(1).i32(9);
    ASSERT_EQ(StoreBytes([&](arArchive& ar) { tab.Serialize(ar); }), w.b);

    auto v2 = Read<triModelTab>(w.b);
    EXPECT_FALSE(v2->IsHighlighted());
    EXPECT_TRUE(v2->GetDrawAsBox());
    EXPECT_EQ(v2->flags, 9);
    EXPECT_EQ(v2->point2.z, 6.0);
    EXPECT_EQ(v2->TriangleCount(), 2);

    // Version 1: the same up to the second double.
    Bytes v1Bytes = w.b;
    // Version 1 lacks the box flag and the flags, 1 + 4 = 5 bytes.
    v1Bytes.resize(v1Bytes.size() - 5);
    // The version is little-endian, so changing its lowest byte turns 2 into 1. The model inside
    // has its own version and stays at 2.
    v1Bytes[0] = 1;
    auto v1 = Read<triModelTab>(v1Bytes);
    EXPECT_FALSE(v1->GetDrawAsBox());
    EXPECT_EQ(v1->flags, 0);
    EXPECT_EQ(v1->value2, -2.0);
}

TEST(triModelTabListArchive, WritesCountAndTabsAndReadsThemBack) {
    triModelTabList list;
    list.Add(std::make_unique<triModelTab>(SampleModel()));
    list.Add(std::make_unique<triModelTab>());  // a tab without a model
    ByteWriter w;
    // List version 1 and a count of 2, then the first tab with its class name, its own version 2
    // and its model.
    w.i32(1).i32(2).newClass("triModelTab").i32(2).newClass("triModel");
    const Bytes body = ModelBody(2, 0, false);
    w.raw(body.data(), body.size());
    // The fields of a tab that nobody has set: both points at DBL_MAX and the rest zero. Both tabs
    // end with the same bytes.
    const auto tail = [&] { w.pt(DBL_MAX, DBL_MAX, DBL_MAX).pt(DBL_MAX, DBL_MAX, DBL_MAX).f64(0).f64(0).u8(0).i32(0); };
    tail();
    // The second tab: its class by back-reference (index 1 is triModelTab), no model.
    w.u16(0x8001).i32(2).u16(0x0000);
    tail();
    ASSERT_EQ(StoreBytes([&](arArchive& ar) { list.Serialize(ar); }), w.b);
    auto read = Read<triModelTabList>(w.b);
    ASSERT_EQ(read->Tabs().size(), 2u);
    EXPECT_EQ(read->TriangleCount(), 2);
    EXPECT_EQ(read->Tabs()[1]->GetModel(), nullptr);
}

TEST(triMeshArchive, RefusesWrongVersionsAndDamagedData) {
    // Always writes three vertices and one triangle, whatever counts it is told to claim. A count
    // that is too large therefore runs past the real data, and only the triangle's third index
    // varies.
    const auto mesh = [](std::int32_t vertexVersion, std::int32_t vertexCount, std::int32_t meshVersion,
                         std::int32_t triangleCount, std::int32_t index) {
        ByteWriter w;
        w.i32(meshVersion);
        WideString(w, "M");
        w.newClass("triVertexArray").i32(vertexVersion).i32(vertexCount);
        for (int i = 0; i < 9; ++i) F32(w, 0.0f);  // three vertices
        w.i32(triangleCount).i32(0).i32(1).i32(index);
        for (int i = 0; i < 3; ++i) F32(w, 0.0f);
        return w.b;
    };
    // Apart from the first row, each row changes one field of that good mesh, so the refusal can
    // be put down to that field. With three vertices the valid indices are 0 to 2, hence the tries
    // with 3 and -1. Counts that cannot fit, such as 1000 vertices needing 12000 bytes, and
    // negative ones are reported as out of memory.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"good", mesh(1, 3, 1, 1, 2), ""},
        {"vertex version", mesh(2, 3, 1, 1, 2), "triVertexArray::Serialize - unsupported version"},
        {"mesh version", mesh(1, 3, 0, 1, 2), "triIndexedTriMesh::Serialize - unsupported version"},
        {"vertices past the end", mesh(1, 1000, 1, 1, 2), "triVertexArray::Serialize - out of memory"},
        {"negative vertices", mesh(1, -1, 1, 1, 2), "triVertexArray::Serialize - out of memory"},
        {"triangles past the end", mesh(1, 3, 1, 1000, 2), "triIndexedTriMesh::Serialize - out of memory"},
        {"negative triangles", mesh(1, 3, 1, -5, 2), "triIndexedTriMesh::Serialize - out of memory"},
        {"index past the vertices", mesh(1, 3, 1, 1, 3), "triIndexedTriMesh::Serialize - damaged mesh"},
        {"negative index", mesh(1, 3, 1, 1, -1), "triIndexedTriMesh::Serialize - damaged mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mesh for each row, so that nothing from an earlier load can affect the next.
        triIndexedTriMesh read;
        EXPECT_EQ(LoadError(c.bytes, [&](arArchive& ar) { read.Serialize(ar); }), c.error);
    }
    // A mesh without a vertex array may have no triangles.
    ByteWriter none;
    none.i32(1);
    WideString(none, "M");
    // One triangle with the indices 0, 0, 0. Even index 0 is out of range when there are no
    // vertices.
    none.u16(0x0000).i32(1).i32(0).i32(0).i32(0);
    for (int i = 0; i < 3; ++i) F32(none, 0.0f);
    triIndexedTriMesh read;
    EXPECT_EQ(LoadError(none.b, [&](arArchive& ar) { read.Serialize(ar); }),
              "triIndexedTriMesh::Serialize - damaged mesh");
}

TEST(triModelArchive, RefusesVersionsAboveTheirOwnAndImpossibleCounts) {
    // Takes the bytes by value, so the caller's are untouched, and overwrites the first four,
    // where the version stands.
    const auto withVersion = [](Bytes b, std::int32_t v) {
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    triModel model;
    EXPECT_EQ(LoadError(withVersion(ModelBody(2, 0, false), 3), [&](arArchive& ar) { model.Serialize(ar); }),
              "triModel::Serialize - wrong version");
    triModelTab tab;
    // Nothing follows the version here, so the tab has to refuse it before reading any further
    // field.
    EXPECT_EQ(LoadError(ByteWriter().i32(3).b, [&](arArchive& ar) { tab.Serialize(ar); }),
              "triModelTab::Serialize - wrong version");
    triModelTabList list;
    EXPECT_EQ(LoadError(ByteWriter().i32(2).i32(0).b, [&](arArchive& ar) { list.Serialize(ar); }),
              "triModelTabList::Serialize - wrong version");
    // A tab count far beyond the bytes left is refused before anything is read.
    EXPECT_NE(LoadError(ByteWriter().i32(1).i32(-1).b, [&](arArchive& ar) { list.Serialize(ar); }), "");
    // The refused loads leave no half-read tabs behind.
    EXPECT_TRUE(list.Tabs().empty());
}

// ---- walks and boxes -------------------------------------------------------------

TEST(triModel, AddMeshDropsEmptyMeshesAndCountsTriangles) {
    // A null mesh and one without triangles are both dropped quietly, so the model's box stays
    // invalid until a real mesh comes in.
    triModel model;
    model.AddMesh(nullptr);
    model.AddMesh(std::make_unique<triIndexedTriMesh>());
    EXPECT_TRUE(model.Meshes().empty());
    EXPECT_TRUE(model.GetBoundingBox().IsInvalid());
    model.AddMesh(TwoTriangles());
    model.AddMesh(TwoTriangles("N", 5.0f));
    EXPECT_EQ(model.TriangleCount(), 4);
    // The union of the meshes' boxes, without the transform.
    model.SetTransform({2, 0, 0, 10, 0, 2, 0, 10, 0, 0, 2, 10, 0, 0, 0, 1});
    // The second mesh reaches from z = 5 to 5 + 2 = 7. Had the transform been applied, the box
    // would run from (10,10,10) to (12,12,24).
    const geBox3 box = model.GetBoundingBox();
    EXPECT_EQ(box.Min(), gePoint3(0, 0, 0));
    EXPECT_EQ(box.Max(), gePoint3(1, 1, 7));
}

TEST(triMesh, SetDataRefusesIndicesOutsideItsVertices) {
    triIndexedTriMesh mesh;
    // Three vertices allow the indices 0 to 2, so 3 is the first one refused. A null array allows
    // none. A refusal does not spoil the mesh: the valid call afterwards succeeds.
    auto three = [] { return std::make_unique<triVertexArray>(std::vector<triVertex>(3)); };
    EXPECT_FALSE(mesh.SetData("a", three(), {{{0, 1, 3}, {}}}));
    EXPECT_FALSE(mesh.SetData("a", nullptr, {{{0, 1, 2}, {}}}));
    EXPECT_TRUE(mesh.SetData("a", three(), {{{0, 1, 2}, {}}}));
    EXPECT_EQ(mesh.TriangleCount(), 1);
}

TEST(triModelTabList, ForEachTriangleWalksInOrderAndStopsAtTheFirstRefusal) {
    triModelTabList list;
    auto first = std::make_unique<triModel>();
    first->AddMesh(TwoTriangles("A"));
    auto second = std::make_unique<triModel>();
    second->AddMesh(TwoTriangles("B", 10.0f));
    list.Add(std::make_unique<triModelTab>(std::move(first)));
    list.Add(std::make_unique<triModelTab>());  // no model: nothing to walk, carries on
    list.Add(std::make_unique<triModelTab>(std::move(second)));
    EXPECT_EQ(list.TriangleCount(), 4);
    // Without a callback the walk reports failure, even though the list has triangles.
    EXPECT_FALSE(list.ForEachTriangle(nullptr, nullptr));

    Collected all;
    // True means that no triangle was refused. Four triangles of three corners give the 12
    // expected next.
    EXPECT_TRUE(list.ForEachTriangle(Collect, &all));
    ASSERT_EQ(all.corners.size(), 12u);
    EXPECT_EQ(all.corners[5], gePoint3(0, 0, 2));   // the first mesh's second triangle, third corner
    EXPECT_EQ(all.corners[6], gePoint3(0, 0, 10));  // then the third tab's mesh

    Collected stopped;
    stopped.refuseAfter = 3;  // the first triangle of the third tab
    // The refusal passes from the mesh through the model and tab to the list, which returns false
    // without visiting the fourth triangle.
    EXPECT_FALSE(list.ForEachTriangle(Collect, &stopped));
    EXPECT_EQ(stopped.corners.size(), 9u);
}

// ---- drawing -------------------------------------------------------------------

TEST(triModelDraw, DrawsOneBatchInsideThePushedMatrixThenTheAxes) {
    // The sixteen transform values are all different, so a transposed or shifted matrix would show
    // up in the check of element 1.
    auto model = SampleModel();
    model->SetTransform({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    model->AddMesh(TwoTriangles("N", 0.0f));  // box 1 x 1: g = 0.5
    triRecordingView view;
    EXPECT_TRUE(model->Draw(&view));
    // Both meshes share one Begin and End. The matrix is popped before the batch ends, and the
    // arrows come after both, so the model's transform does not apply to them.
    EXPECT_EQ(view.events, (std::vector<std::string>{"Push", "Begin", "Triangle", "Triangle", "Triangle",
                                                     "Triangle", "Pop", "End", "XArrow", "YArrow"}));
    // The rows go over as they are held: the view reads them as columns.
    EXPECT_EQ(view.matrices[0][1], 2.0);
    EXPECT_EQ(view.batches[0], std::make_pair(false, std::uint32_t{0xC8AA3C}));
    EXPECT_EQ(view.triangles[1].normal, (q3dFloat3{0, -1, 0}));
    EXPECT_EQ(view.triangles[1].v2, (q3dFloat3{0, 0, 2}));
    ASSERT_EQ(view.xArrows.size(), 1u);
    const auto& x = view.xArrows[0];
    // The X arrow is moved by -0.15 in y and the Y arrow by -0.15 in x, which puts each just
    // outside the box's lower edge.
    EXPECT_EQ(x.origin, gePoint3(0, -0.15, 0));
    EXPECT_EQ(view.yArrows[0].origin, gePoint3(-0.15, 0, 0));
    EXPECT_EQ(x.colour, 0x0000C8u);
    EXPECT_EQ(view.yArrows[0].colour, 0x009600u);
    EXPECT_TRUE(x.filled);
    const q3dArrowShape& s = x.shape;
    EXPECT_EQ((std::array<double, 8>{s.scale, s.length, s.width, s.headSize, s.gap, s.letterWidth, s.letterHeight,
                                     s.letterStroke}),
              (std::array<double, 8>{0.5, 0.1, 0.2, 0.1, 0.05, 0.05, 0.05, 0.1}));

    // A second view, since a recording view keeps adding to its lists. In wireframe the batch
    // takes the wire colour in place of the model's own.
    triRecordingView wire;
    model->SetWireframe(true);
    model->SetWireColour(0x010203);
    model->SetShowAxes(false);
    model->Draw(&wire);
    EXPECT_EQ(wire.batches[0], std::make_pair(true, std::uint32_t{0x010203}));
    EXPECT_EQ(wire.Count("XArrow"), 0);
}

TEST(triModelDraw, AModelWithoutTrianglesStillRestoresTheState) {
    // With no meshes the push and the batch are still opened and closed in the usual order, so the
    // view's state is left as it was.
    triModel model;
    model.SetShowAxes(true);  // no valid box: no axes
    triRecordingView view;
    EXPECT_TRUE(model.Draw(&view));
    EXPECT_EQ(view.events, (std::vector<std::string>{"Push", "Begin", "Pop", "End"}));
}

TEST(triModelTabDraw, DrawsInTheTabColoursAsModelOrBoxAndTheListStopsAtAFailure) {
    triModelTab tab(SampleModel());
    triRecordingView model;
    EXPECT_TRUE(tab.Draw(&model));
    // The tab's colour replaces the model's own 0xC8AA3C for the batch.
    EXPECT_EQ(model.batches[0].second, triModelTab::kNormalColour);

    tab.SetHighlighted(true);
    tab.SetDrawAsBox(true);
    triRecordingView box;
    EXPECT_TRUE(tab.Draw(&box));
    // As a box, the tab sets its colour and draws the edges with no matrix and no triangles.
    // Highlighting only changes which colour is used.
    EXPECT_EQ(box.events, (std::vector<std::string>{"Colour", "BoxEdges"}));
    EXPECT_EQ(box.colour, triModelTab::kHighlightColour);
    EXPECT_EQ(box.boxEdges[0].Max(), gePoint3(1, 1, 2));

    triModelTabList list;
    list.Add(std::make_unique<triModelTab>(SampleModel()));
    list.Add(std::make_unique<triModelTab>());  // no model: fails
    list.Add(std::make_unique<triModelTab>(SampleModel()));
    triRecordingView listView;
    // The first tab draws, the second fails for want of a model, and the third is never reached,
    // hence a single Begin. The box below is still valid, so a tab without a model does not spoil
    // it.
    EXPECT_FALSE(list.Draw(&listView));
    EXPECT_EQ(listView.Count("Begin"), 1);
    EXPECT_EQ(list.GetBoundingBox().Max(), gePoint3(1, 1, 2));
}

// Seeds for components/fuzz/triMeshFuzz (first byte: 0 model, 1 tab, 2 tab list).
TEST(FuzzSeeds, triMeshFuzz) {
    tp::testing::FuzzSeeds seeds("triMeshFuzz");
    // Ends the test as skipped, with the reason, when seeds tests false.
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    auto model = SampleModel();
    // The number is the first byte that picks the type to load, so it must stay in step with the
    // list above.
    seeds.Write("model", 0, StoreBytes([&](arArchive& ar) { model->Serialize(ar); }));
    triModelTab tab(SampleModel());
    seeds.Write("tab", 1, StoreBytes([&](arArchive& ar) { tab.Serialize(ar); }));
    triModelTabList list;
    // Two tabs with models make the second one use class back-references, a path that a single tab
    // would not cover.
    list.Add(std::make_unique<triModelTab>(SampleModel()));
    list.Add(std::make_unique<triModelTab>(SampleModel()));
    seeds.Write("tab-list", 2, StoreBytes([&](arArchive& ar) { list.Serialize(ar); }));
}

}  // namespace unity_triMeshTest
