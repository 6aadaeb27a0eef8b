#pragma once
// A component host with distorted nodes, and shapes, for the tests of envelope
// distorters and distortable objects.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "vcBitmapTestSupport.h"
#include "vcComponentHost.h"
#include "vdContour.h"
#include "vdEnvelopeDistorter.h"

namespace vcTest {

// Nodes by UUID; a distorted node has a source box and an envelope. Every call
// that changes something is recorded.
class DistortHost : public vcComponentHost {
public:
    struct Distorted {
        geBox2 source;
        std::unique_ptr<vdEnvelopeDistorter> envelope;
    };
    std::set<utUuid> nodes;
    std::map<utUuid, Distorted> distorted;
    std::vector<std::string> calls;
    utUuid associatedNode, associatedPreview;
    bool refuseEnvelope = false;

    // A distorted node whose envelope is the rectangle of the source box.
    utUuid AddDistortedNode(const geBox2& source) {
        utUuid node;
        CreateUuid(node);
        nodes.insert(node);
        distorted[node] = {source, std::make_unique<vdEnvelopeDistorter>(source, 100)};
        return node;
    }
    utUuid AddPlainNode() {
        utUuid node;
        CreateUuid(node);
        nodes.insert(node);
        return node;
    }

    bool FindNode(const utUuid& node) override { return nodes.count(node) != 0; }
    std::unique_ptr<imImage> RenderPreviewImage(const utUuid& node, std::int64_t, int, geBox2& box) override {
        calls.push_back("Render");
        const auto d = distorted.find(node);
        box = d != distorted.end() ? d->second.envelope->EnvelopeBoundingBox() : geBox2{{0, 0}, {1, 1}};
        return FourColourImage(4, 2);
    }
    void TransformNode(const utUuid& node, const geMatrix3& m) override {
        calls.push_back("Transform");
        const auto d = distorted.find(node);
        if (d != distorted.end()) d->second.envelope->Transform(m);
    }
    void SetNodeSelected(const utUuid&, bool on) override { calls.push_back(on ? "Select" : "Deselect"); }
    bool DuplicateNode(const utUuid&, utUuid& copy) override {
        calls.push_back("Duplicate");
        CreateUuid(copy);
        nodes.insert(copy);
        return true;
    }
    void RemoveNode(const utUuid& node) override {
        calls.push_back("Remove");
        nodes.erase(node);
        distorted.erase(node);
    }
    void SetAssociatedPreviewId(const utUuid& node, const utUuid& preview) override {
        calls.push_back("Associate");
        associatedNode = node;
        associatedPreview = preview;
    }
    void UpdateCompositeModel() override { calls.push_back("Composite"); }
    vcCadBitmap* GetActiveComponentBitmap() override { return nullptr; }

    std::unique_ptr<vdEnvelopeDistorter> GetNodeEnvelope(const utUuid& node) override {
        const auto d = distorted.find(node);
        return d != distorted.end() ? d->second.envelope->Clone() : nullptr;
    }
    geBox2 GetNodeSourceBox(const utUuid& node) override {
        const auto d = distorted.find(node);
        return d != distorted.end() ? d->second.source : geBox2{};
    }
    bool SetNodeEnvelope(const utUuid& node, const vdEnvelopeDistorter& mapping) override {
        calls.push_back("SetEnvelope");
        const auto d = distorted.find(node);
        if (refuseEnvelope || d == distorted.end()) return false;
        return d->second.envelope->CopyEnvelopeFrom(mapping);
    }
};

// A document current for the test, whose host is a DistortHost.
class DistortHostTest : public ::testing::Test {
protected:
    DistortHostTest() : current_(&doc) { doc.host = &host; }
    DistortHost host;
    BitmapDocument doc;

private:
    CurrentDocument current_;
};

// A closed polygon through the points.
inline std::unique_ptr<vdContour> Polygon(std::initializer_list<gePoint2> points) {
    auto c = std::make_unique<vdContour>(0.001);
    const gePoint2* p = points.begin();
    c->AppendLine(p[0], p[1]);
    for (std::size_t i = 2; i < points.size(); ++i) c->LineTo(p[i]);
    c->LineTo(p[0]);
    return c;
}

// The rectangle from (x, y) of width w and height h, anticlockwise, four spans.
inline std::unique_ptr<vdContour> Rectangle(double x, double y, double w, double h) {
    return Polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

}  // namespace vcTest
