/*
 * Answers toolpath template questions from the layers of a design document. Layer lookups go
 * through Layers(), which picks the manager given at construction or else the open document's;
 * with neither, they come back empty or false and AddLayers does nothing. AskMissingLayers hands
 * its question to the installed function, or falls back to the stored option. The file-name and
 * can-save helpers at the end work from their arguments alone.
 */
#include "dcToolpathTemplateHost.h"

#include <string_view>

#include "CorvaneCadDoc.h"
#include "utProfile.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcGeometryFilter.h"
#include "veEntityGroup.h"

namespace {

dcMissingLayersQuestion gQuestion = nullptr;

}  // namespace

void SetMissingLayersQuestion(dcMissingLayersQuestion question) { gQuestion = question; }

int GetMissingLayersDefaultOption() { return ProfileGetInt("uiTemplateMissingLayersDialog", "DefaultOption", 0); }

void InstallToolpathTemplateHost() {
    static dcToolpathTemplateHost host;
    SetToolpathTemplateHost(&host);
}

vcCadLayerManager* dcToolpathTemplateHost::Layers() const {
    if (fixed_) return fixed_;
    // Asked afresh on each call, so a host installed before a document is open follows later opens
    // and closes; do not cache the result.
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc ? &doc->GetCadLayerManager() : nullptr;
}

std::string dcToolpathTemplateHost::LayerOfVectors(const veEntityGroup* group) {
    vcCadLayerManager* layers = Layers();
    if (!layers || !group || group->IsIdMode() || group->GetCount() == 0) return {};
    const vcCadLayer* common = nullptr;
    for (const utUuid& id : group->Guids()) {
        const vcCadObject* object = layers->FindObject(id);
        if (!object) continue;  // deleted since: skipped, as groups skip them everywhere
        const vcCadLayer* layer = layers->GetLayerWithId(object->GetLayerId());
        // Layers are compared by pointer, and a second layer ends the search with an empty name:
        // objects on A, A, B give "", while A, deleted, A gives "A".
        if (!layer || (common && layer != common)) return {};
        common = layer;
    }
    return common ? common->GetName() : std::string();
}

bool dcToolpathTemplateHost::FindLayer(const std::string& name, std::vector<utUuid>& objects) {
    vcCadLayerManager* layers = Layers();
    const vcCadLayer* layer = layers ? layers->LookupLayerByName(name) : nullptr;
    if (!layer) return false;
    // Cleared only once the layer is found, so a failed lookup leaves the caller's list as it was;
    // an empty layer answers true with an empty list.
    objects.clear();
    layer->GetObjects().ForEach([&](const vcCadObject* o) { objects.push_back(o->GetId()); });
    return true;
}

void dcToolpathTemplateHost::AddLayers(const std::vector<std::string>& names) {
    vcCadLayerManager* layers = Layers();
    if (!layers) return;
    const vcCadLayerManager::Batch layerChanges(layers);
    // Remembered and set again after the loop, so adding layers does not change which one is
    // active.
    vcCadLayer* active = layers->GetActiveLayer();
    for (const std::string& name : names) {
        if (name.empty() || layers->LookupLayerByName(name)) continue;
        auto* layer = new vcCadLayer(name);
        // A layer the manager did not take is still owned here and has to be deleted.
        if (!layers->AddLayer(layer, -1)) delete layer;
    }
    if (active) layers->SetActiveLayer(active);
}

bool dcToolpathTemplateHost::FilterLayerNames(utParameterList& parameters, std::vector<std::string>& names) {
    vcGeometryFilter filter;
    if (!filter.LoadFromParameters(&parameters) || !filter.onlyOnLayers) return false;
    names = filter.layerNames;
    return true;
}

int dcToolpathTemplateHost::AskMissingLayers(const std::vector<std::string>& names) {
    return gQuestion ? gQuestion(names) : GetMissingLayersDefaultOption();
}

std::string SuggestTemplateFileName(const std::string& documentPath, const std::string& title,
                                    const std::string* currentToolpathName) {
    if (documentPath.empty()) return title;
    const std::string::size_type slash = documentPath.find_last_of('/');
    // The slash stays with the folder: "/jobs/sign.x" with toolpath "Cut 1/4" gives "/jobs/Cut
    // 1_4.ToolpathTemplate". A path without a slash gives no folder.
    const std::string folder = slash == std::string::npos ? std::string() : documentPath.substr(0, slash + 1);
    std::string name = currentToolpathName ? *currentToolpathName : title;
    if (currentToolpathName)
        for (char& c : name)
            if (std::string_view(":\"\\/'<>?*|^").find(c) != std::string_view::npos) c = '_';
    return folder + name + ".ToolpathTemplate";
}

bool CanSaveVisibleTemplates(int currentIndex, int visibleCount) { return currentIndex >= 0 && visibleCount > 0; }
bool CanSaveCurrentTemplate(int currentIndex) { return currentIndex >= 0; }
