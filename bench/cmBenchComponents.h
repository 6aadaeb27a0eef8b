#pragma once
// The component scene shared by the tree and composite benchmarks: two 500 x 500
// masters and ten placements, rotated, scaled and in every combine mode, over a
// 200 x 100 area, with the per-cell arithmetic their flat reference loops use.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "cmModelTree.h"
#include "geMatrix.h"

namespace tpbench {

constexpr std::int32_t kMasterCells = 500;
constexpr float kMasterCell = 0.1f;   // 50 x 50 units
constexpr int kInstances = 10;

struct Placement {
    int master;
    std::int32_t mode;
    double angle, scale, x, y;
};

inline constexpr Placement kPlacements[kInstances] = {
    {0, 2, 0, 1.0, 30, 30},   {1, 0, 25, 0.8, 60, 50},   {0, 1, 50, 1.2, 90, 40},  {1, 3, 75, 0.9, 120, 60},
    {0, 4, 100, 0.7, 150, 45}, {1, 2, 125, 1.1, 175, 55}, {0, 0, 150, 1.3, 40, 70}, {1, 1, 175, 0.6, 100, 20},
    {0, 3, 200, 1.0, 140, 80}, {1, 4, 225, 0.8, 70, 85},
};

inline std::unique_ptr<cmMeshModel> Relief(int which)
{
    auto m = std::make_unique<cmMeshModel>(kMasterCells, kMasterCells, kMasterCells * kMasterCell,
                                           kMasterCells * kMasterCell);
    for (std::int32_t r = 0; r < kMasterCells; ++r)
        for (std::int32_t c = 0; c < kMasterCells; ++c)
            m->SetHeight(c, r, static_cast<float>(1.5 + std::sin(c * (0.03 + 0.01 * which)) * std::cos(r * 0.05)));
    m->SetOrigin(-kMasterCells * kMasterCell / 2, -kMasterCells * kMasterCell / 2, 0.0f);
    return m;
}

inline geMatrix3 Place(const Placement& p)
{
    return TranslationMatrix2D(geVector2(p.x, p.y)) * RotationMatrix2D(gePoint2(0, 0), p.angle) *
           ScalingMatrix2D(geVector2(p.scale, p.scale));
}

// The two masters entered in the tree (their ids appended to `masters`) and the
// ten instances added to its root, bounds recalculated.
inline void AddScene(cmModelTree& tree, std::vector<utUuid>& masters)
{
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<cmObjectNode> master = std::make_unique<cmModelNode>(Relief(i), 2, "master");
        geBox2 box;
        master->CalculateBoundingBox(box);
        masters.push_back(master->GetId());
        tree.AddMaster(master);
    }
    for (const Placement& p : kPlacements) {
        auto instance = std::make_unique<cmInstanceNode>(masters[static_cast<std::size_t>(p.master)], &tree);
        instance->SetTransform(Place(p), false);
        instance->SetCombineMode(p.mode);
        std::unique_ptr<cmObjectNode> node = std::move(instance);
        tree.AddNode(node, true);
    }
    tree.RecalculateBounds();
}

// The combine modes by hand: a component height r over the height below.
inline float Combine(float below, float r, std::int32_t mode)
{
    const bool none = !cmHasData(below);
    switch (mode) {
    case 0: return none ? r : below + r;
    case 1: return none ? -r : below - r;
    case 2: return none || below < r ? r : below;
    case 3: return none || below > r ? r : below;
    case 4: return none ? cmNoDataHeight : below * r;
    default: return below;
    }
}

// One cell of a flat reference loop: every placement's height at world point p
// combined over h in order; owner receives the last placement that changed it.
inline float CombineCell(const gePoint2& p, float h, const cmMeshModel* const reliefs[2],
                         const geMatrix3 inverse[kInstances], const float scale[kInstances], std::uint16_t& owner)
{
    for (int k = 0; k < kInstances; ++k) {
        const gePoint2 local = inverse[k] * p;
        const float c = reliefs[kPlacements[k].master]->GetHeightAt(local.x, local.y);
        if (!cmHasData(c)) continue;
        const float next = Combine(h, c * scale[k], kPlacements[k].mode);
        if (next != h) owner = static_cast<std::uint16_t>(k);
        h = next;
    }
    return h;
}

}  // namespace tpbench
