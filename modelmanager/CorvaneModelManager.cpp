#include "CorvaneModelManager.h"

#include "arArchive.h"
#include "q3dTextureImage.h"
#include "rlfDrawableRelief.h"
#include "vcCadBitmap.h"
#include "vcComponentHost.h"

AR_IMPLEMENT_SERIAL(CorvaneModelManager, cmModelTree, 1)

q3dColourSetterMap::q3dColourSetterMap(std::int32_t, std::int32_t) {}
q3dColourSetterMap::~q3dColourSetterMap() = default;
void q3dColourSetterMap::Fill(std::uint16_t) {}
std::uint16_t q3dColourSetterMap::Get(std::int32_t, std::int32_t) const { return 0; }
cmOwnerMap q3dColourSetterMap::AsOwnerMap() { return cmOwnerMap{}; }

class CorvaneModelManager::Host {};

CorvaneModelManager::CorvaneModelManager() = default;
CorvaneModelManager::~CorvaneModelManager() = default;
vcComponentHost* CorvaneModelManager::GetComponentHost() { return nullptr; }
void CorvaneModelManager::Serialize(arArchive& ar) { cmModelTree::Serialize(ar); }
std::unique_ptr<cmObjectNode> CorvaneModelManager::DetachNode(const utUuid& id) { return cmModelTree::DetachNode(id); }
std::int32_t CorvaneModelManager::DeleteInstancesOf(const utUuid& id) { return cmModelTree::DeleteInstancesOf(id); }
void CorvaneModelManager::OnNodeSelectedChanged(const utUuid& id, bool s) { cmModelTree::OnNodeSelectedChanged(id, s); }
void CorvaneModelManager::OnNodeVisibilityChanged(const utUuid& id, bool v) { cmModelTree::OnNodeVisibilityChanged(id, v); }
cmMeshModel* CorvaneModelManager::GetWorkingCopy() { return nullptr; }
bool CorvaneModelManager::CreateCompositeModel(bool) { return false; }
bool CorvaneModelManager::UpdateCompositeModel(bool, bool) { return false; }
bool CorvaneModelManager::ClearCompositeModel() { return false; }
bool CorvaneModelManager::SetupCompositeTexture() { return false; }
bool CorvaneModelManager::ApplySelectionHighlight(bool) { return false; }
void CorvaneModelManager::SetBasePlaneShading(bool on) { basePlaneShading_ = on; }
void CorvaneModelManager::RemoveAll() {}
bool CorvaneModelManager::CreateWorkingModelPreview() { return false; }
bool CorvaneModelManager::RefreshWorkingModelPreview(vcCadBitmap*, cmMeshModel*, std::uint32_t) { return false; }
vcCadBitmap* CorvaneModelManager::GetWorkingModelPreview() { return nullptr; }
bool CorvaneModelManager::IsWorkingModelPreviewShown() { return false; }
void CorvaneModelManager::SetWorkingModelPreviewShown(bool) {}
bool CorvaneModelManager::CreateSimulation(std::int32_t, std::int32_t, double, double, double, double, double)
{
    return false;
}
void CorvaneModelManager::DeleteSimulation() {}
bool CorvaneModelManager::PrepareSimulationModel() { return false; }
bool CorvaneModelManager::CreateWorkingModel(std::int32_t, bool, bool) { return false; }
rlfDrawableRelief* CorvaneModelManager::GetWorkingModel() { return nullptr; }
bool CorvaneModelManager::RenderWorkingModel() { return false; }
void CorvaneModelManager::ResetWorkingModel() {}
bool CorvaneModelManager::SetZScale(float s) { zScale_ = s; return true; }
bool CorvaneModelManager::SetBaseZ(double z) { baseZ_ = z; return true; }

CompositeUpdateGuard::CompositeUpdateGuard(CorvaneModelManager* manager, bool createView, bool showProgress)
    : manager_(manager), createView_(createView), showProgress_(showProgress) {}
CompositeUpdateGuard::CompositeUpdateGuard(CompositeUpdateGuard&& other) noexcept
    : manager_(other.manager_), released_(other.released_), wasSuspended_(other.wasSuspended_),
      createView_(other.createView_), showProgress_(other.showProgress_)
{
    other.released_ = true;
}
CompositeUpdateGuard::~CompositeUpdateGuard() = default;
bool CompositeUpdateGuard::Resume() { return false; }

CompositeUpdateGuard SuspendCompositeModelUpdates(CorvaneModelManager* manager, bool createView, bool showProgress)
{
    return CompositeUpdateGuard(manager, createView, showProgress);
}
bool ResumeCompositeModelUpdates(CompositeUpdateGuard& guard) { return guard.Resume(); }
