// libFuzzer target for the model manager's archive form: the component tree,
// then the manager's own fields with the composite and working reliefs (any
// class of the component library may be named there; only reliefs are taken).
// Whatever the bytes hold, a read must neither crash, hang nor leak; a manager
// that was read (in full or in part) is then used as a document uses it after a
// load: the composite updated over a small material, highlighted, the working
// model rendered, the simulation prepared, written and destroyed.
//
//   ./build.sh fuzz
//   build-fuzz/modelmanager/CorvaneModelManagerFuzz -rss_limit_mb=1024 -max_len=65536 modelmanager/fuzz/corpus/CorvaneModelManagerFuzz
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "CorvaneModelManager.h"
#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "q3dDrawable.h"
#include "rlfDrawableRelief.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"

namespace {

// A working model read from the bytes is used as the composite's grid only
// below this many cells; else a small one of its own replaces it.
constexpr double kMaxFuzzCells = 1e5;
constexpr std::int32_t kFuzzTargetCells = 50000;

class FuzzDocument : public vcDesignDocument {
public:
    vcSelectionList* GetSelection() override { return &selection; }
    vcSelectionList selection;
};

void UseManager(CorvaneModelManager& manager)
{
    manager.ValidateMasters();
    manager.RecalculateBounds();
    const rlfDrawableRelief* working = manager.GetExistingWorkingModel();
    if (!working || static_cast<double>(working->GetColumns()) * working->GetRows() > kMaxFuzzCells)
        manager.CreateWorkingModel(kFuzzTargetCells, false, false);
    manager.UpdateCompositeModel(false, false);
    if (manager.GetRoot().GetChildCount() > 0) manager.GetRoot().GetChild(0)->SetSelected(true);
    manager.RenderWorkingModel();
    if (manager.CreateSimulation(20, 10, 100, 50, 0, 0, 0)) manager.PrepareSimulationModel();
    std::vector<std::uint8_t> out;
    arArchive ar(out);
    manager.Serialize(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool material = [] {
        GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        return true;
    }();
    (void)material;
    FuzzDocument document;
    vcDesignDocument::SetCurrent(&document);
    {
        CorvaneModelManager manager;
        try {
            arArchive in{std::span<const std::uint8_t>(data, size)};
            manager.Serialize(in);
        } catch (const arException&) {
        }
        UseManager(manager);
    }
    ResetSceneList();
    vcDesignDocument::ResetCurrent();
    return 0;
}
