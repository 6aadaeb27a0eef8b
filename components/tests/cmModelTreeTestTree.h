#pragma once
// Small component trees for the group, instance and tree tests: masters with
// reliefs made from a formula, instances placed by a matrix, and a monitor that
// records what it is told.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "cmModelTree.h"
#include "geMatrix.h"

// A master of columns x rows cells of `cell` units, centred on the origin, with
// height(column, row) in every cell.
inline std::unique_ptr<cmModelNode> cmTestMaster(std::int32_t columns, std::int32_t rows, float cell,
                                                 const std::function<float(std::int32_t, std::int32_t)>& height,
                                                 std::int32_t mode = 2, const std::string& name = "master")
{
    auto relief = std::make_unique<cmMeshModel>(columns, rows, columns * cell, rows * cell);
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) relief->SetHeight(c, r, height(c, r));
    relief->SetOrigin(-columns * cell / 2, -rows * cell / 2, 0.0f);
    auto master = std::make_unique<cmModelNode>(std::move(relief), mode, name);
    geBox2 box;
    master->CalculateBoundingBox(box);
    return master;
}

// A flat master of height `h` over 2 x 2 units (4 x 4 cells).
inline std::unique_ptr<cmModelNode> cmTestFlatMaster(float h, const std::string& name = "flat")
{
    return cmTestMaster(4, 4, 0.5f, [h](std::int32_t, std::int32_t) { return h; }, 2, name);
}

// Enters the master; its id.
inline utUuid cmTestAddMaster(cmModelTree& tree, std::unique_ptr<cmModelNode> master)
{
    const utUuid id = master->GetId();
    std::unique_ptr<cmObjectNode> node = std::move(master);
    tree.AddMaster(node);
    return id;
}

// A new instance of the master placed by `place`, in the tree's root or the
// group with that id.
inline cmInstanceNode* cmTestAddInstance(cmModelTree& tree, const utUuid& master, const geMatrix3& place,
                                         std::int32_t mode, const std::string& name, const utUuid& group = utUuid{})
{
    auto instance = std::make_unique<cmInstanceNode>(master, &tree);
    instance->SetTransform(place, false);
    instance->SetCombineMode(mode);
    instance->SetName(name);
    cmInstanceNode* raw = instance.get();
    std::unique_ptr<cmObjectNode> node = std::move(instance);
    if (!tree.AddNode(node, true, group)) return nullptr;
    return raw;
}

inline cmGroupNode* cmTestAddGroup(cmModelTree& tree, const std::string& name, const utUuid& group = utUuid{})
{
    auto made = std::make_unique<cmGroupNode>(name);
    cmGroupNode* raw = made.get();
    std::unique_ptr<cmObjectNode> node = std::move(made);
    if (!tree.AddNode(node, true, group)) return nullptr;
    return raw;
}

inline geMatrix3 cmTestPlace(double angle, double scale, double x, double y)
{
    return TranslationMatrix2D(geVector2(x, y)) * RotationMatrix2D(gePoint2(0, 0), angle) *
           ScalingMatrix2D(geVector2(scale, scale));
}

// Records every event as "event name" (the node's name, "-" for none).
class cmRecordingMonitor : public cmModelTreeMonitor {
public:
    using cmModelTreeMonitor::cmModelTreeMonitor;
    std::vector<std::string> events;

    void OnNodeAdded(cmObjectNode* n) override { Record("added", n); }
    void OnNodeDetached(cmObjectNode* n) override { Record("detached", n); }
    void OnNodeChanged(cmObjectNode* n) override { Record("changed", n); }
    void OnNodeRenamed(cmObjectNode* n) override { Record("renamed", n); }
    void OnNodeSelected(cmObjectNode* n) override { Record("selected", n); }
    void OnNodeDeselected(cmObjectNode* n) override { Record("deselected", n); }
    void OnComponentActivated(cmObjectNode* n) override { Record("activated", n); }
    void OnNodeIdChanged(cmObjectNode* n, const utUuid&) override { Record("id", n); }
    void OnComponentDeactivated(cmObjectNode* n) override { Record("deactivated", n); }
    void OnTreeRebuilt() override { Record("rebuilt", nullptr); }
    void OnCompositeModelUpdated() override { Record("composite", nullptr); }
    void OnNodeShown(cmObjectNode* n) override { Record("shown", n); }
    void OnNodeHidden(cmObjectNode* n) override { Record("hidden", n); }

    std::vector<std::string> Take() { return std::exchange(events, {}); }

private:
    void Record(const char* what, const cmObjectNode* n) { events.push_back(std::string(what) + " " + (n ? n->GetName() : "-")); }
};
