// The stand-in node of a component being edited: what it copies from its source,
// that it shows the component as the source did (placed, scaled, tilted, raised),
// change detection through the working copy's digest, the overlay, the live
// count, and that it refuses to be stored.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "arArchive.h"
#include "cmActiveComponentNode.h"
#include "cmModelTree.h"
#include "cmObjectNodeTestNode.h"
#include "utParallelRows.h"

namespace unity_cmActiveComponentNodeTest {

namespace {

// A tree that answers the model manager's virtuals.
class WorkingTree : public cmModelTree {
public:
    std::unique_ptr<cmMeshModel> working, overlay;
    std::int32_t overlayMode = 0;

    cmMeshModel* GetWorkingCopy() override { return working.get(); }
    cmMeshModel* GetOverlayModel() override { return overlay.get(); }
    std::int32_t GetOverlayCombineMode() override { return overlayMode; }
};

// A grid of cells `cell` wide from (x0, y0).
std::unique_ptr<cmMeshModel> Grid(std::int32_t columns, std::int32_t rows, float cell, float x0, float y0)
{
    auto m = std::make_unique<cmMeshModel>(columns, rows, columns * cell, rows * cell);
    m->SetOrigin(x0, y0, 0.0f);
    return m;
}

// Activates `source` in the tree and enters the active node as a top-level node.
cmActiveComponentNode* Activate(WorkingTree& tree, std::unique_ptr<cmObjectNode> source)
{
    auto active = std::make_unique<cmActiveComponentNode>(std::move(source), &tree);
    cmActiveComponentNode* raw = active.get();
    std::unique_ptr<cmObjectNode> node = std::move(active);
    EXPECT_TRUE(tree.AddNode(node, true));
    return raw;
}

float HeightAt(cmObjectNode& node, const gePoint2& p)
{
    node.BeginRender();
    const float h = node.GetHeightAtPoint(p, cmNoDataHeight, nullptr, false, false, cmCellIndex{});
    node.EndRender();
    return h;
}

class cmActiveComponentNodeTest : public ::testing::Test {
protected:
    void SetUp() override { cmActiveComponentNode::ResetLiveCount(); }
    void TearDown() override { cmActiveComponentNode::ResetLiveCount(); }
};

TEST_F(cmActiveComponentNodeTest, TakesTheFixedIdAndTheSourcesModesSubtractBecomingAdd)
{
    struct Case {
        std::int32_t mode, expected;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{3, 3}, Case{4, 4}}) {
        SCOPED_TRACE(c.mode);
        auto source = std::make_unique<cmTestPlaneNode>();
        source->SetCombineMode(c.mode);
        source->SetHeightScale(3.0f);
        source->SetName("Rose");
        cmActiveComponentNode active(std::move(source), nullptr);
        EXPECT_EQ(active.GetCombineMode(), c.expected);
        EXPECT_EQ(active.GetSourceCombineMode(), c.mode);
        EXPECT_EQ(active.GetHeightScale(), 1.0f);
        EXPECT_EQ(active.GetName(), "Rose");
        EXPECT_EQ(UuidToText(active.GetId()), "57eb7366-6b91-4351-acac-acacacacacac");
        EXPECT_FALSE(active.IsModified());
        EXPECT_TRUE(IsNilUuid(active.previewLayerId) && IsNilUuid(active.sourcePreviewId) &&
                    IsNilUuid(active.activePreviewId));
    }
}

// The working copy holds the bare shape; the active node puts back base height
// and tilt in world coordinates. A source scaled by 2 must come out exactly as it
// stood: the tilt rising at its angle per world unit, the base at its effective
// height (not the stored one, which is divided by the scale).
TEST_F(cmActiveComponentNodeTest, AScaledTiltedRaisedSourceShowsTheHeightsItHadInTheWorld)
{
    auto source = std::make_unique<cmTestPlaneNode>(geBox2(gePoint2(0, 0), gePoint2(4, 3)));
    source->a = 0.5;
    source->b = 0.25;
    source->c = -0.1;
    source->SetCombineMode(0);
    ASSERT_TRUE(source->SetTransform(TranslationMatrix2D(geVector2(1, 2)) * ScalingMatrix2D(geVector2(2, 2)), false));
    geBox2 box;
    source->CalculateBoundingBox(box);
    const double angle = 20.0;
    ASSERT_TRUE(source->SetTilt(gePoint2(1, 2), gePoint2(9, 2), angle));
    source->SetTiltEnabled(true);
    source->SetBaseHeight(0.75f);

    std::vector<gePoint2> points;
    for (double x = 2.0; x <= 8.0; x += 0.7)
        for (double y = 3.0; y <= 7.0; y += 0.9) points.emplace_back(x, y);
    std::vector<float> before;
    for (const gePoint2& p : points) before.push_back(HeightAt(*source, p));
    const cmTestPlaneNode* sourceView = source.get();

    WorkingTree tree;
    tree.working = Grid(60, 50, 0.2f, 0.0f, 0.0f);
    cmActiveComponentNode* active = Activate(tree, std::move(source));
    EXPECT_EQ(active->GetToWorld(), IdentityMatrix2D());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(HeightAt(*active, points[i]), before[i], 1e-4);
    }
    // The slope along the tilt direction, one world unit apart.
    const float rise = HeightAt(*active, gePoint2(5, 5)) - HeightAt(*active, gePoint2(4, 5));
    const double shape = 0.25 / 2.0;   // the plane's own slope per world unit
    EXPECT_NEAR(rise, std::tan(angle * std::numbers::pi / 180.0) + shape, 1e-4);

    // The source got its switches and effective base height back.
    EXPECT_TRUE(sourceView->IsTiltEnabled());
    EXPECT_NEAR(sourceView->GetEffectiveBaseHeight(), 0.75f, 1e-6);
}

TEST_F(cmActiveComponentNodeTest, HasChangedOnlyAfterAnEditOrWhenMarkedModified)
{
    WorkingTree tree;
    tree.working = Grid(20, 20, 0.5f, 0.0f, 0.0f);
    cmActiveComponentNode* active = Activate(tree, std::make_unique<cmTestPlaneNode>());
    EXPECT_FALSE(active->HasChanged());
    EXPECT_EQ(active->GetActivationHash().size(), 32u);

    const float h = tree.working->GetHeight(3, 4);
    tree.working->SetHeight(3, 4, h + 0.001f);
    EXPECT_TRUE(active->HasChanged());
    tree.working->SetHeight(3, 4, h);
    EXPECT_FALSE(active->HasChanged());
    active->SetModified(true);
    EXPECT_TRUE(active->HasChanged());
}

TEST_F(cmActiveComponentNodeTest, TheWorkingCopyHasTheSameBytesOnOneAndEightThreads)
{
    std::vector<std::string> hashes;
    for (std::int32_t threads : {1, 8}) {
        const utScopedParallelThreads scope(threads);
        auto source = std::make_unique<cmTestPlaneNode>(geBox2(gePoint2(1, 1), gePoint2(9, 6)));
        source->b = 0.3;
        source->c = -0.2;
        WorkingTree tree;
        tree.working = Grid(37, 29, 0.25f, 0.0f, 0.0f);
        hashes.push_back(Activate(tree, std::move(source))->GetActivationHash());
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST_F(cmActiveComponentNodeTest, WithoutAWorkingCopyTheNodeAnswersTheHeightBelowAndHasNoBox)
{
    WorkingTree tree;
    cmActiveComponentNode* active = Activate(tree, std::make_unique<cmTestPlaneNode>());
    EXPECT_FALSE(active->HasChanged());
    EXPECT_TRUE(active->GetBoundingBox().IsInvalid());
    active->BeginRender();
    EXPECT_EQ(active->GetLocalHeight(gePoint2(1, 1), 2.5f, nullptr, false, false, cmCellIndex{}), 2.5f);
    active->EndRender();

    // Outside a tree there is no working copy either.
    cmActiveComponentNode alone(std::make_unique<cmTestPlaneNode>(), nullptr);
    alone.BeginRender();
    EXPECT_EQ(alone.GetLocalHeight(gePoint2(1, 1), 2.5f, nullptr, false, false, cmCellIndex{}), 2.5f);
    alone.EndRender();
}

TEST_F(cmActiveComponentNodeTest, AnOverlayOfTheWorkingGridCombinesAndOneOfAnotherSizeIsIgnored)
{
    WorkingTree tree;
    tree.working = Grid(10, 10, 1.0f, 0.0f, 0.0f);
    auto source = std::make_unique<cmTestPlaneNode>(geBox2(gePoint2(0, 0), gePoint2(10, 10)));
    source->SetCombineMode(0);
    source->a = 1.0;
    cmActiveComponentNode* active = Activate(tree, std::move(source));
    tree.overlayMode = 0;   // add

    struct Case {
        std::int32_t columns;
        float expected;
    };
    for (const Case c : {Case{10, 3.0f}, Case{11, 1.0f}}) {
        SCOPED_TRACE(c.columns);
        tree.overlay = Grid(c.columns, 10, 1.0f, 0.0f, 0.0f);
        tree.overlay->FillAndInvalidate(2.0f);
        EXPECT_NEAR(HeightAt(*active, gePoint2(4.5, 4.5)), c.expected, 1e-6);
    }
}

TEST_F(cmActiveComponentNodeTest, TheLiveCountFollowsTheNodesAlive)
{
    {
        auto first = std::make_unique<cmActiveComponentNode>();
        auto second = std::make_unique<cmActiveComponentNode>(std::make_unique<cmTestPlaneNode>(), nullptr);
        EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 2);
        first.reset();
        EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 1);
    }
    EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 0);
}

// A source that fails while it is drawn: the constructor throws, and a node that
// never finished must not stay counted (a document would refuse to save).
class ThrowingNode : public cmTestPlaneNode {
public:
    float GetLocalHeight(const gePoint2&, float, std::uint32_t*, bool, bool, const cmCellIndex&) const override
    {
        throw std::runtime_error("source failed");
    }
};

TEST_F(cmActiveComponentNodeTest, AConstructorThatThrowsLeavesTheLiveCountAsItWas)
{
    WorkingTree tree;
    tree.working = Grid(8, 8, 1.0f, 0.0f, 0.0f);
    EXPECT_THROW(cmActiveComponentNode(std::make_unique<ThrowingNode>(), &tree), std::runtime_error);
    EXPECT_EQ(cmActiveComponentNode::GetLiveCount(), 0);
}

TEST_F(cmActiveComponentNodeTest, TakeSourceNodeHandsTheSourceBackOnce)
{
    auto source = std::make_unique<cmTestPlaneNode>();
    const cmObjectNode* raw = source.get();
    cmActiveComponentNode active(std::move(source), nullptr);
    std::unique_ptr<cmObjectNode> back = active.TakeSourceNode();
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(active.TakeSourceNode(), nullptr);
}

TEST_F(cmActiveComponentNodeTest, StoringThrowsBeforeAnyByteIsWrittenAndReadingThrowsToo)
{
    cmActiveComponentNode active(std::make_unique<cmTestPlaneNode>(), nullptr);
    std::vector<std::uint8_t> bytes;
    {
        arArchive ar(bytes);
        try {
            active.Serialize(ar);
            FAIL() << "stored";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), "cmActiveComponentNode::Serialize - should not be serialized!");
        }
    }
    EXPECT_TRUE(bytes.empty());

    const std::vector<std::uint8_t> in{0, 0, 0, 0};
    arArchive load(in);
    EXPECT_THROW(active.Serialize(load), arException);
}

TEST_F(cmActiveComponentNodeTest, ATreeHoldingAnActiveNodeRefusesToBeWrittenBeforeItsFirstByte)
{
    WorkingTree tree;
    tree.working = Grid(8, 8, 1.0f, 0.0f, 0.0f);
    Activate(tree, std::make_unique<cmTestPlaneNode>());
    std::vector<std::uint8_t> bytes;
    {
        arArchive ar(bytes);
        EXPECT_THROW(tree.Serialize(ar), arException);
    }
    EXPECT_TRUE(bytes.empty());
}

TEST_F(cmActiveComponentNodeTest, RenderSourceRefusesMissingInputsAndAnEmptyField)
{
    cmActiveComponentNode active;
    auto field = Grid(4, 4, 1.0f, 0.0f, 0.0f);
    cmTestPlaneNode source;
    cmMeshModel empty;
    EXPECT_FALSE(active.RenderSource(nullptr, field.get()));
    EXPECT_FALSE(active.RenderSource(&source, nullptr));
    EXPECT_FALSE(active.RenderSource(&source, &empty));
    EXPECT_TRUE(active.RenderSource(&source, field.get()));
    EXPECT_NEAR(field->GetHeight(1, 1), 1.0f, 1e-6);   // plane a = 1 inside its box
}

}  // namespace

}  // namespace unity_cmActiveComponentNodeTest
