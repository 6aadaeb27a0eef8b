/*
 * These tests drive component previews against a fake component host that records each call as
 * text, so a test can compare both which calls were made and their order. The fixture puts that
 * host into a document and makes the document current; previews built in a test body then reach
 * the host without being handed it. Construction already renders, so tests that look at later
 * calls clear the record first. Destroying a preview removes its node from the host, which is why
 * several tests detach theirs with ClearNodeId before the end.
 */
#include "vcCadModelPreview.h"

#include <gtest/gtest.h>

#include <set>

#include "vcBitmapTestSupport.h"
#include "vcCadLayer.h"
#include "vcCadContour.h"
#include "vcComponentHost.h"
#include "vcDesignTestSupport.h"

namespace unity_vcCadModelPreviewTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The component subsystem as the previews see it, recording every call.
class RecordingHost : public vcComponentHost {
public:
    std::set<utUuid> nodes;
    std::vector<std::string> calls;
    geBox2 bounds{{10.0, 20.0}, {30.0, 30.0}};
    bool copyRefused = false;
    utUuid associatedNode, associatedPreview;
    vcCadBitmap* active = nullptr;

    bool FindNode(const utUuid& node) override { return nodes.count(node) != 0; }
    // The limit and mode are only recorded, and the image is 4 by 2 whatever they are. The box
    // goes back through the reference, so a preview's bounds follow what TransformNode last made
    // of them.
    std::unique_ptr<imImage> RenderPreviewImage(const utUuid&, std::int64_t limit, int mode, geBox2& box) override {
        calls.push_back("Render " + std::to_string(limit) + " " + std::to_string(mode));
        box = bounds;
        return vcTest::FourColourImage(4, 2);
    }
    // Mapping the two corners is enough for the plain moves made here: they keep the box upright.
    void TransformNode(const utUuid&, const geMatrix3& m) override {
        calls.push_back("Transform");
        bounds = geBox2{m * bounds.BLC(), m * bounds.TRC()};
    }
    void SetNodeSelected(const utUuid&, bool on) override { calls.push_back(on ? "Select" : "Deselect"); }
    // A refused copy is still recorded, but leaves the id and the node set untouched.
    bool DuplicateNode(const utUuid&, utUuid& copy) override {
        calls.push_back("Duplicate");
        if (copyRefused) return false;
        CreateUuid(copy);
        nodes.insert(copy);
        return true;
    }
    void RemoveNode(const utUuid& node) override {
        calls.push_back("Remove");
        nodes.erase(node);
    }
    void SetAssociatedPreviewId(const utUuid& node, const utUuid& preview) override {
        calls.push_back("Associate");
        associatedNode = node;
        associatedPreview = preview;
    }
    void UpdateCompositeModel() override { calls.push_back("Composite"); }
    vcCadBitmap* GetActiveComponentBitmap() override { return active; }
};

// A document with a recorded host and one component node, current for the test.
class PreviewTest : public ::testing::Test {
protected:
    PreviewTest() : current_(&doc) {
        doc.host = &host;
        CreateUuid(node);
        host.nodes.insert(node);
    }
    // The host and document are declared before current_, so they are built before it and
    // destroyed after it. Previews local to a test body die earlier still, while their destructors
    // can reach the host.
    RecordingHost host;
    vcTest::BitmapDocument doc;
    utUuid node;

private:
    vcTest::CurrentDocument current_;
};

geMatrix3 Move(double dx, double dy) {
    geMatrix3 m;
    // The shift sits in the third column: Move(5, 0) takes the corner (10, 20) to 1*10 + 0*20 + 5
    // = 15 and leaves y at 20.
    m[0] = {1, 0, dx};
    m[1] = {0, 1, dy};
    m[2] = {0, 0, 1};
    return m;
}

TEST_F(PreviewTest, ANewPreviewShowsItsNodeAtTheNodesBounds) {
    vcCadModelPreview p(node);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Render 500000 3"}));
    EXPECT_EQ(p.GetBoundingBox(), host.bounds);
    EXPECT_EQ(p.GetImageWidth(), 4);
    EXPECT_EQ(p.GetAttributes() & vcCadObject::kDrawWhenHidden, 0u);
    EXPECT_TRUE(p.IsComponentPreview());
    EXPECT_TRUE(p.HasNode());
    EXPECT_EQ(p.GetObject(), &p);
    p.ClearNodeId();  // leave the tree alone on destruction
}

TEST_F(PreviewTest, MovingAPreviewMovesItsNodeAndRendersAgain) {
    vcCadModelPreview p(node);
    host.calls.clear();
    p.Transform(Move(5.0, 0.0));
    // The order matters: the node moves first, so that the render hands back the moved box, x from
    // 10..30 to 15..35, and the composite is rebuilt last.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Transform", "Render 500000 3", "Composite"}));
    EXPECT_EQ(p.GetBoundingBox(), (geBox2{{15.0, 20.0}, {35.0, 30.0}}));

    // Once the node is gone only the bounds are invalidated.
    host.nodes.clear();
    host.calls.clear();
    p.Transform(Move(5.0, 0.0));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(p.GetBoundingBox(), (geBox2{{15.0, 20.0}, {35.0, 30.0}}));
}

TEST_F(PreviewTest, SelectionNewIdsAndDuplicatesReachTheNode) {
    vcCadModelPreview p(node);
    host.calls.clear();
    p.SetSelected(true);
    p.SetSelected(false);
    p.CreateNewId();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Select", "Deselect", "Associate"}));
    // The new id belongs to the preview, not the node: the same node is told which preview now
    // stands for it.
    EXPECT_EQ(host.associatedNode, node);
    EXPECT_EQ(host.associatedPreview, p.GetId());

    ASSERT_TRUE(p.DuplicateNode());
    // After a successful copy the preview has switched to the new node, and the host has
    // associated that one with it.
    EXPECT_NE(p.GetNodeId(), node);
    EXPECT_EQ(host.associatedNode, p.GetNodeId());
    host.copyRefused = true;
    // Kept for comparison, as a refused copy must leave the preview on the node it had.
    const utUuid copy = p.GetNodeId();
    EXPECT_FALSE(p.DuplicateNode());
    EXPECT_EQ(p.GetNodeId(), copy);

    host.nodes.erase(copy);
    EXPECT_FALSE(p.DuplicateNode());
    EXPECT_TRUE(IsNilUuid(p.GetNodeId()));  // a missing node is forgotten
}

TEST_F(PreviewTest, DeletingAPreviewDeletesItsComponentUnlessDetached) {
    auto p = std::make_unique<vcCadModelPreview>(node);
    host.calls.clear();
    p.reset();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Remove", "Composite"}));
    EXPECT_TRUE(host.nodes.empty());

    // While the document closes, the composite is not rebuilt for every preview.
    host.nodes.insert(node);
    // The first deletion erased the node from the host, so it was put back before this preview was
    // made.
    p = std::make_unique<vcCadModelPreview>(node);
    host.calls.clear();
    doc.closing = true;
    p.reset();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Remove"}));

    host.nodes.insert(node);
    p = std::make_unique<vcCadModelPreview>(node);
    p->ClearNodeId();
    // The document is still closing here, but that alone would leave a "Remove" in the record, as
    // above; an empty record comes from the detachment.
    host.calls.clear();
    p.reset();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.nodes.size(), 1u);
}

TEST_F(PreviewTest, WithoutAHostAPreviewIsDetached) {
    // This has to come before the preview is made, as the constructor is what asks the host for an
    // image.
    doc.host = nullptr;
    vcCadModelPreview p(node);
    EXPECT_FALSE(p.GetImage());
    EXPECT_FALSE(p.HasNode());
    EXPECT_FALSE(p.UpdateImage());
    EXPECT_FALSE(p.DuplicateNode());
}

TEST_F(PreviewTest, StoredFormAddsTheNodeAndReadsBackKeyedGreen) {
    auto p = std::make_unique<vcCadModelPreview>(node);
    const Bytes bytes = vcTest::Write(p.get());
    // The last 20 bytes: u32 version 1 and the node id.
    Bytes tail{1, 0, 0, 0};
    tail.insert(tail.end(), node.bytes, node.bytes + 16);
    EXPECT_EQ(Bytes(bytes.end() - 20, bytes.end()), tail);

    auto back = vcTest::Read<vcCadModelPreview>(bytes);
    EXPECT_EQ(back->GetNodeId(), node);
    EXPECT_EQ(back->GetTransparentIndex(), 0);
    EXPECT_EQ(back->GetImage()->GetTransparentColour(), (imColour{0, 255, 0, 0}));
    EXPECT_EQ(back->GetAttributes() & vcCadObject::kDrawWhenHidden, 0u);
    EXPECT_EQ(back->GetBoundingBox(), p->GetBoundingBox());

    Bytes newer = bytes;
    // Twenty bytes from the end is where the version starts, 4 bytes ahead of the 16 of the id;
    // raising it from 1 to 2 must stop the read.
    vcTest::PatchU32(newer, newer.size() - 20, 2);
    EXPECT_EQ(vcTest::ReadError<vcCadModelPreview>(newer), "vcCadModelPreview::Serialize - wrong version");
    // Both previews carry the same node id, so both are detached.
    back->ClearNodeId();
    p->ClearNodeId();
}

TEST_F(PreviewTest, AHiddenPreviewIsNeverBoxSelected) {
    vcCadModelPreview p(node);
    // The box holds the preview's whole bounds, (10, 20) to (30, 30), so only the visible flag can
    // change the answer.
    const geBox2 all{{0.0, 0.0}, {100.0, 100.0}};
    EXPECT_TRUE(p.IsInSelectionBox(all, false, nullptr));
    p.SetFlag(vcCadObject::kVisible, false);
    EXPECT_FALSE(p.IsInSelectionBox(all, false, nullptr));
    p.ClearNodeId();
}

TEST_F(PreviewTest, LayersKeepPreviewsOffTheBitmapLayer) {
    vcCadLayerManager layers;
    auto* drawing = new vcCadLayer("Drawing");
    ASSERT_TRUE(layers.AddLayer(drawing, -1));
    vcCadObjectList list;
    auto preview = std::make_unique<vcCadModelPreview>(node);
    // The list takes over the unique_ptrs below, so plain pointers are kept for the checks.
    vcCadModelPreview* previewPtr = preview.get();
    auto photo = std::make_unique<vcCadBitmap>(vcTest::FourColourImage(2, 2), gePoint2{0, 0}, 1, 1, "");
    vcCadBitmap* photoPtr = photo.get();
    ASSERT_TRUE(list.AdoptTail(std::move(photo)));
    ASSERT_TRUE(list.AdoptTail(std::move(preview)));
    ASSERT_TRUE(layers.AddObjects(&list, false, false));
    EXPECT_EQ(previewPtr->GetLayerId(), drawing->GetId());
    EXPECT_EQ(photoPtr->GetLayerId(), layers.GetBitmapLayer()->GetId());
    // Without this the two id checks would also pass if both objects had landed on one layer.
    EXPECT_NE(layers.GetBitmapLayer(), drawing);
    previewPtr->ClearNodeId();
}

TEST_F(PreviewTest, TheActivePreviewCountsItselfAndDrawsTheHostsBitmap) {
    // Counts are compared with this starting value, so previews alive elsewhere do not matter.
    const int before = vcActiveComponentPreview::GetLiveCount();
    auto active = std::make_unique<vcActiveComponentPreview>();
    EXPECT_EQ(vcActiveComponentPreview::GetLiveCount(), before + 1);
    EXPECT_TRUE(active->IsComponentPreview());

    vcTest::ImageView view;
    active->Draw(&view, nullptr, nullptr);  // no document behind the view
    view.document = &doc;
    active->Draw(&view, nullptr, nullptr);  // no bitmap yet
    EXPECT_TRUE(view.images.empty());
    vcCadBitmap edited(vcTest::FourColourImage(3, 3), {0, 0}, 3, 3, "");
    host.active = &edited;
    active->Draw(&view, nullptr, nullptr);
    ASSERT_EQ(view.images.size(), 1u);
    EXPECT_EQ(view.images[0].width, 3);

    const Bytes bytes = vcTest::Write(active.get());
    // 24 is the length of the class name. The sum lands on the version, the last four bytes of the
    // stored form, as the size check confirms.
    const std::size_t version = vcTest::FindClassTag(bytes, "vcActiveComponentPreview") + 6 + 24 +
                                vcTest::kObjectFieldBytes;
    ASSERT_EQ(bytes.size(), version + 4);
    EXPECT_EQ(bytes[version], 1);
    {
        // The scope ends this second preview before the final count is taken.
        auto back = vcTest::Read<vcActiveComponentPreview>(bytes);
        EXPECT_EQ(vcActiveComponentPreview::GetLiveCount(), before + 2);
    }
    Bytes newer = bytes;
    vcTest::PatchU32(newer, version, 2);
    EXPECT_EQ(vcTest::ReadError<vcActiveComponentPreview>(newer), "vcActiveComponentPreview::Serialize - wrong version");
    active.reset();
    // Being back at the start also shows that the refused read left no preview counted.
    EXPECT_EQ(vcActiveComponentPreview::GetLiveCount(), before);
}

}  // namespace

}  // namespace unity_vcCadModelPreviewTest
