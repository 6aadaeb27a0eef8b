// libFuzzer target for the component tree's archive form: the root group with
// its second copy, groups, instances, model nodes and master entries (every node
// class of this library registers itself when the library loads, so a file may
// name any of them anywhere). Whatever the bytes hold, a read must neither
// crash, hang, leak nor leave a parent link dangling; a tree that was read (in
// full or in part) is then used the way a document uses it: recounted, bounded,
// rendered, searched, written and destroyed; distorted instances are rebuilt
// from their stored cell size, matrix and envelope when the field stays small.
//
//   ./build.sh fuzz
//   build-fuzz/components/cmModelTreeFuzz -rss_limit_mb=512 -max_len=65536 components/fuzz/corpus/cmModelTreeFuzz
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "cmDistortedInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelTree.h"
#include "geBox.h"
#include "vdEnvelopeDistorter.h"

namespace {

// Fields above this many cells are left alone: Rebuild may make up to 2^28 of
// them for a sound file, more than the fuzzer's memory limit allows.
constexpr double kMaxFuzzFieldCells = 1e6;

void RebuildDistorted(cmGroupNode& group, int depth)
{
    if (depth > cmObjectNode::kMaxTreeDepth) return;
    for (const auto& child : group.GetChildren()) {
        if (auto* inner = dynamic_cast<cmGroupNode*>(child.get())) {
            RebuildDistorted(*inner, depth + 1);
            continue;
        }
        auto* node = dynamic_cast<cmDistortedInstanceNode*>(child.get());
        if (!node || !node->GetDistorter()) continue;
        const geBox2 box = node->GetDistorter()->EnvelopeBoundingBox();
        const double cell = node->GetCellSize();
        if (box.IsInvalid() || !(cell > 0.0)) continue;
        if ((box.XLength() / cell + 1) * (box.YLength() / cell + 1) > kMaxFuzzFieldCells) continue;
        node->Rebuild();
    }
}

void UseTree(cmModelTree& tree)
{
    RebuildDistorted(tree.GetRoot(), 0);
    tree.ValidateMasters();
    tree.RecalculateBounds();
    const geBox2 box = tree.GetRoot().GetWorldBox();
    if (!box.IsInvalid() && box.XLength() < 1e6 && box.YLength() < 1e6) {
        // A small field over the tree: every node's height path runs.
        cmMeshModel field(8, 8, static_cast<float>(box.XLength() + 1.0), static_cast<float>(box.YLength() + 1.0));
        field.SetOrigin(static_cast<float>(box.MinX), static_cast<float>(box.MinY), 0.0f);
        std::vector<std::uint16_t> owners(64);
        cmOwnerMap map{8, 8, owners.data()};
        tree.RenderTree(&field, nullptr, &map, false, nullptr);
        tree.FindNodeAtPoint(gePoint2((box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2));
    }
    std::vector<std::uint8_t> out;
    arArchive ar(out);
    tree.Serialize(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cmModelTree tree;
    try {
        arArchive in{std::span<const std::uint8_t>(data, size)};
        tree.Serialize(in);
    } catch (const arException&) {
    }
    UseTree(tree);
    return 0;
}
