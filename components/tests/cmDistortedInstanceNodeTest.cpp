#include "cmDistortedInstanceNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "arArchive.h"
#include "cmDistortedInstanceTestScene.h"
#include "cmMeshModel.h"
#include "cmObjectNodeTestNode.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "utParallelRows.h"
#include "tpTestRun.h"

namespace unity_cmDistortedInstanceNodeTest {

using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// The planar master: 40 x 30 cells of 0.5 centred on the origin, heights
// 1 + 0.05 column + 0.02 row, i.e. this plane over local coordinates.
constexpr std::int32_t kPlaneColumns = 40, kPlaneRows = 30;
constexpr float kPlaneCell = 0.5f;
float PlaneCell(std::int32_t column, std::int32_t row) { return 1.0f + 0.05f * column + 0.02f * row; }
double PlaneAt(const gePoint2& local)
{
    const double column = (local.x + kPlaneColumns * kPlaneCell / 2) / kPlaneCell;
    const double row = (local.y + kPlaneRows * kPlaneCell / 2) / kPlaneCell;
    return 1.0 + 0.05 * column + 0.02 * row;
}
// Whether a local point lies a master cell or more inside the corners' hull, where
// every cell centre of the field is covered by whole triangles.
bool WellInsidePlane(const gePoint2& local)
{
    const double x0 = -kPlaneColumns * kPlaneCell / 2, y0 = -kPlaneRows * kPlaneCell / 2;
    return local.x > x0 + kPlaneCell && local.x < x0 + (kPlaneColumns - 2) * kPlaneCell &&
           local.y > y0 + kPlaneCell && local.y < y0 + (kPlaneRows - 2) * kPlaneCell;
}

gePoint2 CellCentre(const cmMeshModel& field, std::int32_t column, std::int32_t row)
{
    return {field.GetOriginX() + (column + 0.5) * field.GetCellX(), field.GetOriginY() + (row + 0.5) * field.GetCellY()};
}

std::vector<std::uint8_t> FieldBytes(const cmMeshModel& field)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(field.GetHeights());
    return {p, p + sizeof(float) * static_cast<std::size_t>(field.GetColumns()) * field.GetRows()};
}

float SineHills(std::int32_t column, std::int32_t row)
{
    return static_cast<float>(1.5 + std::sin(column * 0.15) * std::cos(row * 0.11));
}

std::int32_t MasterCount(const cmModelTree& tree, const utUuid& id)
{
    const vmmObjectNode* entry = tree.FindMasterEntry(id);
    return entry ? entry->GetCount() : -1;
}

}  // namespace

// ---- The node made from an instance -----------------------------------------------------

TEST(cmDistortedInstanceNode, MadeFromAnInstanceItCopiesTheInstanceAndBoxesItsWidenedBoxInAnEnvelope)
{
    const geMatrix3 place = cmTestPlace(30, 1, 5, 3);
    cmDistortScene scene(kPlaneColumns, kPlaneRows, kPlaneCell, PlaneCell, place, 0.25);
    ASSERT_NE(scene.node, nullptr);
    const cmDistortedInstanceNode& node = *scene.node;

    EXPECT_EQ(node.GetMasterId(), scene.masterId);
    EXPECT_EQ(MasterCount(scene.tree, scene.masterId), 2);   // the instance's and the copy's
    EXPECT_NE(node.GetId(), scene.instance->GetId());
    EXPECT_EQ(node.GetName(), "source");
    EXPECT_EQ(node.GetToWorld(), place);
    EXPECT_EQ(node.GetCellSize(), 0.25);
    ASSERT_NE(node.GetDistorter(), nullptr);
    EXPECT_EQ(node.GetDistorter()->Resolution(), 100);

    // The envelope: the instance's box widened by two cells on every side and
    // rounded to whole cells.
    geBox2 source;
    scene.instance->CalculateBoundingBox(source);
    const geBox2 envelope = node.GetDistorter()->EnvelopeBoundingBox();
    EXPECT_NEAR(envelope.MinX, source.MinX - 0.5, 1e-12);
    EXPECT_NEAR(envelope.MinY, source.MinY - 0.5, 1e-12);
    EXPECT_NEAR(envelope.MaxX, envelope.MinX + 0.25 * (4 + std::round(source.XLength() / 0.25)), 1e-12);
    EXPECT_NEAR(envelope.MaxY, envelope.MinY + 0.25 * (4 + std::round(source.YLength() / 0.25)), 1e-12);
    EXPECT_EQ(scene.node->GetBoundingBox(), envelope);
    geBox2 bounds;
    geMatrix3 matrix;
    ASSERT_TRUE(node.GetRealWorldBounds(bounds, matrix));
    EXPECT_EQ(bounds, envelope);
    EXPECT_EQ(matrix, IdentityMatrix2D());

    // masterToUnit takes the master's corners through the placement into the unit
    // square of that envelope.
    const gePoint2 corner = place * gePoint2(-10, -7.5);
    const gePoint2 unit = node.GetMasterToUnit() * gePoint2(-10, -7.5);
    EXPECT_NEAR(unit.x, (corner.x - envelope.MinX) / envelope.XLength(), 1e-12);
    EXPECT_NEAR(unit.y, (corner.y - envelope.MinY) / envelope.YLength(), 1e-12);
    ASSERT_NE(node.GetDistortedField(), nullptr);
    EXPECT_FALSE(node.GetDistortedField()->IsBlank());
}

TEST(cmDistortedInstanceNode, WithoutATreeOrACellSizeTheCopyStaysBroken)
{
    cmDistortScene scene(4, 4, 0.5f, PlaneCell, IdentityMatrix2D(), 0.0);
    EXPECT_EQ(scene.node, nullptr);   // the tree refuses a broken node

    cmInstanceNode loose(scene.masterId, nullptr);
    const cmDistortedInstanceNode copy(loose, 0.1);
    EXPECT_TRUE(copy.IsBroken());
    EXPECT_EQ(copy.GetDistortedField(), nullptr);
    EXPECT_EQ(copy.GetParent(), nullptr);
    geBox2 bounds;
    geMatrix3 matrix;
    EXPECT_FALSE(copy.GetRealWorldBounds(bounds, matrix));
}

// ---- Affine envelopes against the closed form --------------------------------------------

// An envelope moved by an affine map: the master's plane is carried to world
// coordinates by (map * placement) and its heights scale by the square root of
// that map's determinant (the linear scale of the distortion).
TEST(cmDistortedInstanceNode, AffineEnvelopesCarryAPlaneWithHeightsScaledBySqrtDet)
{
    struct Case {
        const char* name;
        geMatrix3 place;     // the instance
        geMatrix3 envelope;  // applied to the distorted node afterwards
        double tolerance;
    };
    const geMatrix3 shear = {{1.5, 0.6, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};   // det 1.5
    const Case cases[] = {
        {"identity", cmTestPlace(30, 1, 5, 3), IdentityMatrix2D(), 1e-5},
        {"scaled placement", cmTestPlace(-20, 1.5, -4, 2), IdentityMatrix2D(), 1e-5},
        {"twice as wide and high", cmTestPlace(30, 1, 5, 3), ScalingMatrix2D(gePoint2(1, 1), geVector2(2, 2)), 1e-4},
        {"parallelogram", cmTestPlace(0, 1, 0, 0), shear, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmDistortScene scene(kPlaneColumns, kPlaneRows, kPlaneCell, PlaneCell, c.place, 0.25);
        ASSERT_NE(scene.node, nullptr);
        ASSERT_TRUE(scene.node->TransformRelative(c.envelope, true));
        const cmMeshModel* field = scene.node->GetDistortedField();
        ASSERT_NE(field, nullptr);

        const geMatrix3 total = c.envelope * c.place;
        const double det = total[0].x * total[1].y - total[0].y * total[1].x;
        const double scale = std::sqrt(std::fabs(det));
        geMatrix3 toMaster;
        ASSERT_TRUE(total.Inverse(toMaster));
        std::int32_t compared = 0;
        for (std::int32_t row = 0; row < field->GetRows(); ++row)
            for (std::int32_t column = 0; column < field->GetColumns(); ++column) {
                const gePoint2 local = toMaster * CellCentre(*field, column, row);
                if (!WellInsidePlane(local)) continue;
                ++compared;
                ASSERT_NEAR(field->GetHeight(column, row), PlaneAt(local) * scale, c.tolerance * scale)
                    << column << ", " << row;
            }
        // The master covers 300 square units; at 0.25 a cell that is thousands of cells.
        EXPECT_GT(compared, 3000);
        // Outside the master's image nothing was drawn.
        EXPECT_FALSE(cmHasData(field->GetHeight(0, 0)));
    }
}

// Cells of the master without data take their triangles with them: a checkerboard
// leaves no triangle with three corners, one missing corner a hole round its image.
TEST(cmDistortedInstanceNode, CellsWithoutDataLeaveHoles)
{
    const auto checkerboard = [](std::int32_t c, std::int32_t r) {
        return (c + r) % 2 ? cmNoDataHeight : PlaneCell(c, r);
    };
    cmDistortScene board(kPlaneColumns, kPlaneRows, kPlaneCell, checkerboard, IdentityMatrix2D(), 0.25);
    ASSERT_NE(board.node, nullptr);
    ASSERT_TRUE(board.node->Rebuild());
    EXPECT_TRUE(board.node->GetDistortedField()->IsBlank());

    const auto oneMissing = [](std::int32_t c, std::int32_t r) {
        return c == 20 && r == 15 ? cmNoDataHeight : PlaneCell(c, r);
    };
    cmDistortScene one(kPlaneColumns, kPlaneRows, kPlaneCell, oneMissing, IdentityMatrix2D(), 0.25);
    ASSERT_NE(one.node, nullptr);
    const cmMeshModel& field = *one.node->GetDistortedField();
    // The corner (20, 15) lies at local (0, 0), the world origin here.
    std::int32_t column, row;
    double fx, fy;
    field.WorldToCell(0.0, 0.0, column, row, fx, fy);
    EXPECT_FALSE(cmHasData(field.GetHeight(column, row)));
    EXPECT_TRUE(cmHasData(field.GetHeight(column + 4, row + 4)));   // a master cell and more away
    EXPECT_TRUE(cmHasData(field.GetHeight(column - 4, row - 4)));
}

// ---- Threads --------------------------------------------------------------------------------

// Neighbouring columns write the same field cells and the area sums are added in
// column order: the field is the same, byte for byte, on any number of threads.
TEST(cmDistortedInstanceNode, RebuildGivesTheSameBytesOnOneAndEightThreads)
{
    cmDistortScene scene(160, 120, 0.1f, SineHills, cmTestPlace(15, 1, 2, 1), 0.05);
    ASSERT_NE(scene.node, nullptr);
    const auto arch = cmTestArchDistorter(-10, -6, 24, 10);
    ASSERT_TRUE(arch->HasEnvelope());
    ASSERT_TRUE(scene.node->SetDistorter(arch.get()));

    std::vector<std::uint8_t> bytes[2];
    const std::int32_t threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
        const utScopedParallelThreads scoped(threads[run]);
        ASSERT_TRUE(scene.node->Rebuild());
        bytes[run] = FieldBytes(*scene.node->GetDistortedField());
    }
    EXPECT_EQ(bytes[0], bytes[1]);
    EXPECT_FALSE(scene.node->GetDistortedField()->IsBlank());
}

// ---- Bad cell sizes ----------------------------------------------------------------------------

// A cell size from a file is refused before it can cost anything: Setup takes
// only positive sizes, and Rebuild answers false (no field, nothing drawn) for one
// that is not finite or would need more than 2^28 cells over the envelope's box.
TEST(cmDistortedInstanceNode, BadCellSizesGiveNoFieldInsteadOfAHugeOne)
{
    struct Case {
        double cellSize;
        bool setUp;
        bool rebuilt;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The envelope is 20 x 20: 2^28 cells are 16384 a side, a cell of 1 / 819.2.
    const Case cases[] = {
        {0.5, true, true},           {0.0, false, false},          {-1.0, false, false},
        {std::nan(""), false, false}, {inf, true, false},           {20.0 / 2048, true, true},
        {20.0 / 16400, true, false},  {20.0 / 23170, true, false},  {1e-300, true, false},
    };
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestMaster(4, 4, 0.5f, PlaneCell, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cellSize);
        auto node = std::make_unique<cmDistortedInstanceNode>();
        cmInstanceNode properties(master, nullptr);
        const geMatrix3 toUnit = ScalingMatrix2D(geVector2(0.5, 0.5)) * TranslationMatrix2D(geVector2(1, 1));
        ASSERT_EQ(node->Setup(properties, master, std::make_unique<vdEnvelopeDistorter>(
                                                      geBox2(gePoint2(0, 0), gePoint2(20, 20)), 100),
                              c.cellSize, toUnit),
                  c.setUp);
        if (!c.setUp) {
            EXPECT_TRUE(node->IsBroken());
            continue;
        }
        std::unique_ptr<cmObjectNode> owned = std::move(node);
        cmDistortedInstanceNode* raw = static_cast<cmDistortedInstanceNode*>(owned.get());
        ASSERT_TRUE(tree.AddNode(owned, true));
        tree.AddMasterReference(master);   // as a reader counts them
        EXPECT_EQ(raw->Rebuild(), c.rebuilt);
        EXPECT_EQ(raw->GetDistortedField() != nullptr, c.rebuilt);
        EXPECT_EQ(raw->GetHeightAtPoint(gePoint2(10, 10), -5.0f, nullptr, false, false, {}) != -5.0f, c.rebuilt);
    }
}

TEST(cmDistortedInstanceNode, SetupRefusesASecondDistorterAndCopiesEveryProperty)
{
    cmTestPlaneNode properties;
    properties.SetName("bent");
    properties.SetCombineMode(0);
    properties.SetColour(0x123456);
    utUuid master;
    CreateUuid(master);
    cmDistortedInstanceNode node;
    const geBox2 box(gePoint2(0, 0), gePoint2(4, 2));
    EXPECT_FALSE(node.Setup(properties, master, nullptr, 0.1, IdentityMatrix2D()));
    ASSERT_TRUE(node.Setup(properties, master, std::make_unique<vdEnvelopeDistorter>(box, 100), 0.1,
                           IdentityMatrix2D()));
    EXPECT_EQ(node.GetId(), properties.GetId());
    EXPECT_EQ(node.GetName(), "bent");
    EXPECT_EQ(node.GetCombineMode(), 0);
    EXPECT_EQ(node.GetColour(), 0x123456u);
    EXPECT_EQ(node.GetMasterId(), master);
    EXPECT_FALSE(node.Setup(properties, master, std::make_unique<vdEnvelopeDistorter>(box, 100), 0.1,
                            IdentityMatrix2D()));
    EXPECT_EQ(node.GetDistorter()->EnvelopeBoundingBox(), box);
}

// ---- SetDistorter, Clone -----------------------------------------------------------------------

TEST(cmDistortedInstanceNode, SetDistorterRebuildsOnlyForAnEnvelopeThatDiffers)
{
    cmDistortScene scene(20, 10, 0.5f, PlaneCell, IdentityMatrix2D(), 0.25);
    ASSERT_NE(scene.node, nullptr);
    cmDistortedInstanceNode& node = *scene.node;
    const cmMeshModel* before = node.GetDistortedField();
    ASSERT_NE(before, nullptr);
    const float originY = before->GetOriginY();

    EXPECT_FALSE(node.SetDistorter(nullptr));
    const auto same = node.GetDistorter()->Clone();
    EXPECT_TRUE(node.SetDistorter(same.get()));
    EXPECT_EQ(node.GetDistortedField(), before);   // not rebuilt

    // A rebuilt field may take the old one's memory: it is told by the envelope
    // it covers, not by its address.
    const auto arch = cmTestArchDistorter(-8, -4, 20, 9);
    ASSERT_TRUE(node.SetDistorter(arch.get()));
    ASSERT_NE(node.GetDistortedField(), nullptr);
    EXPECT_NE(node.GetDistortedField()->GetOriginY(), originY);
    EXPECT_FALSE(node.GetDistorter()->IsDifferentFrom(arch.get()));
    EXPECT_EQ(node.GetWorldBox(), arch->EnvelopeBoundingBox());
    EXPECT_EQ(scene.tree.GetRoot().GetWorldBox().MinY, arch->EnvelopeBoundingBox().MinY);   // the tree's bounds

    cmDistortedInstanceNode broken;
    EXPECT_FALSE(broken.SetDistorter(arch.get()));
}

TEST(cmDistortedInstanceNode, CloneCopiesTheFieldAndAddsAMasterReference)
{
    cmDistortScene scene(20, 10, 0.5f, PlaneCell, cmTestPlace(10, 1, 1, 1), 0.25);
    ASSERT_NE(scene.node, nullptr);
    const std::int32_t count = MasterCount(scene.tree, scene.masterId);
    std::unique_ptr<cmObjectNode> copy = scene.node->Clone();
    ASSERT_NE(copy, nullptr);
    auto* clone = dynamic_cast<cmDistortedInstanceNode*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(MasterCount(scene.tree, scene.masterId), count + 1);
    EXPECT_EQ(clone->GetMasterId(), scene.masterId);
    EXPECT_NE(clone->GetDistorter(), scene.node->GetDistorter());
    EXPECT_FALSE(clone->GetDistorter()->IsDifferentFrom(scene.node->GetDistorter()));
    EXPECT_EQ(clone->GetCellSize(), scene.node->GetCellSize());
    EXPECT_EQ(clone->GetMasterToUnit(), scene.node->GetMasterToUnit());
    ASSERT_NE(clone->GetDistortedField(), nullptr);
    EXPECT_NE(clone->GetDistortedField(), scene.node->GetDistortedField());
    EXPECT_EQ(FieldBytes(*clone->GetDistortedField()), FieldBytes(*scene.node->GetDistortedField()));
    ASSERT_TRUE(scene.tree.AddNode(copy, true));

    EXPECT_EQ(cmDistortedInstanceNode().Clone(), nullptr);
}

// ---- Heights -------------------------------------------------------------------------------------

// The field answers in world coordinates: no toLocal step, a hidden node hides even
// when hidden nodes are included, and the colour follows the colour mode.
TEST(cmDistortedInstanceNode, HeightsAreTheFieldsInWorldCoordinatesCombinedByMode)
{
    const auto flat = [](std::int32_t, std::int32_t) { return 2.0f; };
    cmDistortScene scene(20, 20, 0.5f, flat, cmTestPlace(0, 1, 30, 40), 0.25);
    ASSERT_NE(scene.node, nullptr);
    cmDistortedInstanceNode& node = *scene.node;
    node.SetColour(0x0000FF);
    node.SetCombineMode(0);
    const gePoint2 inside(30.2, 40.1), outside(0, 0);
    struct Case {
        std::int32_t colourMode;
        bool visible;
        bool includeHidden;
        gePoint2 at;
        float expected;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {1, true, false, inside, 3.0f, 0x0000FF},   {0, true, false, inside, 3.0f, 0x00FF00},
        {1, true, false, outside, 1.0f, 0x00FF00},  {1, false, true, inside, 1.0f, 0x00FF00},
        {1, false, false, inside, 1.0f, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colourMode << c.visible << c.includeHidden << c.at.x);
        node.SetColourMode(c.colourMode);
        node.SetVisible(c.visible);
        std::uint32_t colour = 0x00FF00;
        EXPECT_NEAR(node.GetHeightAtPoint(c.at, 1.0f, &colour, c.includeHidden, false, {}), c.expected, 1e-5);
        EXPECT_EQ(colour, c.colour);
    }
}

// ---- Archive form -------------------------------------------------------------------------------

TEST(cmDistortedInstanceNode, TheArchiveKeepsTheFieldSoReadingNeedsNoMaster)
{
    cmDistortScene scene(20, 10, 0.5f, PlaneCell, cmTestPlace(10, 1, 1, 1), 0.25);
    ASSERT_NE(scene.node, nullptr);
    const auto arch = cmTestArchDistorter(-8, -4, 20, 9);
    ASSERT_TRUE(scene.node->SetDistorter(arch.get()));
    std::unique_ptr<cmObjectNode> detached = scene.tree.DetachNode(scene.node->GetId());
    ASSERT_EQ(detached.get(), scene.node);
    detached->SetParent(nullptr);
    const std::vector<std::uint8_t> bytes = StoreBytes([&](arArchive& ar) { ar.WriteObject(detached.get()); });

    std::unique_ptr<cmDistortedInstanceNode> read;
    ASSERT_EQ(LoadError(bytes, [&](arArchive& ar) { read = ar.ReadObjectAs<cmDistortedInstanceNode>(); }), "");
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetDistortedField(), nullptr);
    EXPECT_EQ(FieldBytes(*read->GetDistortedField()), FieldBytes(*scene.node->GetDistortedField()));
    EXPECT_EQ(read->GetCellSize(), 0.25);
    EXPECT_EQ(read->GetMasterToUnit(), scene.node->GetMasterToUnit());
    EXPECT_FALSE(read->GetDistorter()->IsDifferentFrom(arch.get()));
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { ar.WriteObject(read.get()); }), bytes);

    // Version 2 is refused with the class's text.
    cmDistortedInstanceNode plain;
    const std::vector<std::uint8_t> bare = StoreBytes([&](arArchive& ar) { plain.Serialize(ar); });
    // The distorted part of a bare node: i32 1, a null object, f64, 72 bytes, u8 0.
    const std::size_t tail = 4 + 2 + 8 + 72 + 1;
    ASSERT_GT(bare.size(), tail);
    std::vector<std::uint8_t> bumped = bare;
    bumped[bare.size() - tail] = 2;
    cmDistortedInstanceNode reader;
    EXPECT_EQ(LoadError(bumped, [&](arArchive& ar) { reader.Serialize(ar); }),
              "cmDistortedInstanceNode::Serialize - wrong version");
    cmDistortedInstanceNode again;
    EXPECT_EQ(LoadError(bare, [&](arArchive& ar) { again.Serialize(ar); }), "");
    EXPECT_TRUE(again.IsBroken());
    EXPECT_EQ(again.GetDistortedField(), nullptr);
}

// A tree written by this build with a distorted component: reading it back gives
// the same node and writing it again the same bytes.
TEST(cmDistortedInstanceNode, AStoredTreeWithADistortedComponentReadsAndWritesBack)
{
    const std::vector<std::uint8_t> bytes = cmReadNodeFixture("../tree/tree-distorted.bin");
    cmModelTree tree;
    ASSERT_EQ(LoadError(bytes, [&](arArchive& ar) { tree.Serialize(ar); }), "");
    ASSERT_EQ(tree.GetRoot().GetChildCount(), 2);
    auto* node = dynamic_cast<cmDistortedInstanceNode*>(tree.GetRoot().GetChildren()[1].get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetCellSize(), 0.25);
    ASSERT_NE(node->GetDistortedField(), nullptr);
    EXPECT_FALSE(node->GetDistortedField()->IsBlank());
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { tree.Serialize(ar); }), bytes);
    // The master came along: the node rebuilds to the field it stored.
    const std::vector<std::uint8_t> stored = FieldBytes(*node->GetDistortedField());
    ASSERT_TRUE(node->Rebuild());
    EXPECT_EQ(FieldBytes(*node->GetDistortedField()), stored);
}

// The tree archive's fuzz target gets a tree with a distorted component; the same
// bytes are the stored fixture above (copied to tests/data/tree).
TEST(FuzzSeeds, cmModelTreeFuzzDistorted)
{
    tp::testing::FuzzSeeds seeds("cmModelTreeFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    cmDistortScene scene(8, 6, 0.5f, PlaneCell, cmTestPlace(10, 1, 1, 1), 0.25);
    ASSERT_NE(scene.node, nullptr);
    const auto arch = cmTestArchDistorter(-3, -2, 6, 4);
    ASSERT_TRUE(scene.node->SetDistorter(arch.get()));
    scene.tree.RecalculateBounds();
    seeds.Write("distorted", StoreBytes([&](arArchive& ar) { scene.tree.Serialize(ar); }));
}

}  // namespace unity_cmDistortedInstanceNodeTest
