#pragma once
// A component tree with one master, one instance of it and the distorted copy of
// that instance, for the distorted-instance tests; and the envelopes they bend it
// into.
#include <functional>
#include <memory>

#include "cmDistortedInstanceNode.h"
#include "cmModelTreeTestTree.h"
#include "vdContour.h"
#include "vdEnvelopeDistorter.h"

struct cmDistortScene {
    cmModelTree tree;
    utUuid masterId;
    cmInstanceNode* instance = nullptr;
    cmDistortedInstanceNode* node = nullptr;   // owned by the tree once added

    // The master (columns x rows cells of `cell`, centred on the origin), an
    // instance placed by `place`, and its distorted copy with `cellSize` cells,
    // added to the tree when it is not broken.
    cmDistortScene(std::int32_t columns, std::int32_t rows, float cell,
                   const std::function<float(std::int32_t, std::int32_t)>& height, const geMatrix3& place,
                   double cellSize)
    {
        masterId = cmTestAddMaster(tree, cmTestMaster(columns, rows, cell, height, 0));
        instance = cmTestAddInstance(tree, masterId, place, 2, "source");
        auto made = std::make_unique<cmDistortedInstanceNode>(*instance, cellSize);
        node = made.get();
        std::unique_ptr<cmObjectNode> owned = std::move(made);
        if (!tree.AddNode(owned, true)) node = nullptr;
    }
};

// A band between two parallel arcs that sag by a fifth of their chord, from (x, y)
// over width x height; corners at the four span starts.
inline std::unique_ptr<vdEnvelopeDistorter> cmTestArchDistorter(double x, double y, double width, double height)
{
    constexpr double kBulge = 0.4;   // sagitta = bulge * chord / 2
    auto envelope = std::make_unique<vdContour>(1e-6);
    envelope->AppendPoint(x, y);
    envelope->ArcTo(gePoint2(x + width, y), kBulge);
    envelope->LineTo(gePoint2(x + width, y + height));
    envelope->ArcTo(gePoint2(x, y + height), -kBulge);
    envelope->LineTo(gePoint2(x, y));
    return std::make_unique<vdEnvelopeDistorter>(envelope.get(), 0, 1, 2, 3, 100);
}
