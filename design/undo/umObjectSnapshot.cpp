#include "umObjectSnapshot.h"

#include <algorithm>
#include <new>
#include <span>
#include <unordered_set>
#include <utility>

#include "arArchive.h"
#include "vcCadLayer.h"
#include "vcCadObjectList.h"
#include "vcDesignDocument.h"

umMemoryFile umWriteSnapshot(const std::function<void(arArchive&)>& write) {
    umMemoryFile file;
    try {
        file.reserve(1024);
        arArchive ar(file);
        ar << umObjects::kSnapshotVersion;
        write(ar);
    } catch (const arException&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    return file;
}

bool umReadSnapshot(const umMemoryFile& file, const std::function<void(arArchive&)>& read) {
    if (file.empty()) return false;
    try {
        arArchive ar{std::span<const std::uint8_t>(file)};
        std::uint32_t version = 0;
        ar >> version;
        if (version != umObjects::kSnapshotVersion) return false;
        read(ar);
        return true;
    } catch (const arException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

vcCadLayerManager* umGetLayers(vcDesignDocument* document) {
    return document ? dynamic_cast<vcCadLayerManager*>(document->GetLayerManager()) : nullptr;
}

namespace umObjects {

namespace {
using IdSet = std::unordered_set<utUuid, umUuidHash>;

// Calls fn(layer, position, object, index) for every top-level object whose id
// is wanted, in layer order; fn may unlink the object at position.
template <class Fn>
void ForEachWanted(const vcCadLayerManager& layers, const IdSet& wanted, Fn fn) {
    for (int l = 0; l < layers.GetCount(); ++l) {
        vcCadLayer* layer = layers.GetLayerAt(l);
        std::int32_t index = 0;
        for (auto p = layer->GetObjects().GetHeadPosition(); p; ++index) {
            const auto here = p;
            vcCadObject* o = vcCadObjectList::GetNext(p);
            if (wanted.count(o->GetId())) fn(layer, here, o, index);
        }
    }
}

// The objects of found in ids order, each once.
template <class Add>
bool InIdOrder(const std::vector<utUuid>& ids, std::unordered_map<utUuid, vcCadObject*, umUuidHash>& found,
               Add add) {
    bool any = false;
    for (const utUuid& id : ids) {
        auto it = found.find(id);
        if (it == found.end() || !it->second) continue;
        add(it->second);
        it->second = nullptr;
        any = true;
    }
    return any;
}
}  // namespace

umMemoryFile Snapshot(const vcCadObjectList* list) {
    if (!list || list->IsEmpty()) return {};
    return umWriteSnapshot([list](arArchive& ar) { ar.WriteObject(list); });
}

std::unique_ptr<vcCadObjectList> Load(const umMemoryFile& file) {
    std::unique_ptr<vcCadObjectList> list;
    if (!umReadSnapshot(file, [&list](arArchive& ar) { list = ar.ReadObjectAs<vcCadObjectList>(); })) return nullptr;
    return list;
}

void RecordPlaces(const vcCadLayerManager& layers, const std::vector<utUuid>& ids, umPlaceMap& places) {
    const IdSet wanted(ids.begin(), ids.end());
    ForEachWanted(layers, wanted, [&](vcCadLayer* layer, auto, vcCadObject* o, std::int32_t index) {
        places[o->GetId()] = umObjectPlace{layer->GetId(), index};
    });
}

std::unique_ptr<vcCadObjectList> Find(const vcCadLayerManager& layers, const std::vector<utUuid>& ids) {
    const IdSet wanted(ids.begin(), ids.end());
    std::unordered_map<utUuid, vcCadObject*, umUuidHash> found;
    ForEachWanted(layers, wanted, [&](vcCadLayer*, auto, vcCadObject* o, std::int32_t) { found.emplace(o->GetId(), o); });
    auto list = std::make_unique<vcCadObjectList>(false);
    if (!InIdOrder(ids, found, [&](vcCadObject* o) { list->AddTail(o); })) return nullptr;
    return list;
}

std::unique_ptr<vcCadObjectList> Take(vcCadLayerManager& layers, const std::vector<utUuid>& ids,
                                      umPlaceMap* places) {
    const IdSet wanted(ids.begin(), ids.end());
    std::unordered_map<utUuid, vcCadObject*, umUuidHash> found;
    ForEachWanted(layers, wanted, [&](vcCadLayer* layer, auto position, vcCadObject* o, std::int32_t index) {
        if (!found.emplace(o->GetId(), o).second) return;  // a repeated id: the first stays
        if (places) (*places)[o->GetId()] = umObjectPlace{layer->GetId(), index};
        layer->RemoveAt(position);
    });
    auto list = std::make_unique<vcCadObjectList>(true);
    if (!InIdOrder(ids, found, [&](vcCadObject* o) { list->AddTail(o); })) return nullptr;
    return list;
}

void Delete(std::unique_ptr<vcCadObjectList> taken) {
    // Component faces are not design objects of this library yet: once they
    // are, each is detached from its component node here before it is deleted.
    taken.reset();
}

bool Restore(vcCadLayerManager& layers, std::unique_ptr<vcCadObjectList> list, const umPlaceMap& places) {
    if (!list || list->IsEmpty() || !list->OwnsObjects()) return false;
    using Placed = std::vector<std::pair<int, vcCadObject*>>;
    std::unordered_map<vcCadLayer*, Placed> atIndex;
    std::vector<std::pair<vcCadLayer*, vcCadObject*>> atEnd;
    std::vector<vcCadObject*> restored;
    auto homeless = std::make_unique<vcCadObjectList>(true);
    while (vcCadObject* o = list->RemoveHead()) {
        o->SetSelected(false);
        restored.push_back(o);
        vcCadLayer* layer = layers.GetLayerWithId(o->GetLayerId());
        if (!layer) {
            homeless->AddTail(o);
            continue;
        }
        const auto place = places.find(o->GetId());
        if (place != places.end() && place->second.index >= 0 && place->second.layer == layer->GetId())
            atIndex[layer].emplace_back(place->second.index, o);
        else
            atEnd.emplace_back(layer, o);
    }
    for (auto& [layer, placed] : atIndex) {
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        layer->InsertObjectsAt(placed);
    }
    for (auto& [layer, o] : atEnd) layer->AddObject(o, false);
    bool ok = true;
    if (!homeless->IsEmpty()) ok = layers.AddObjects(homeless.get(), true, true);
    if (!ok) return false;
    for (vcCadObject* o : restored) o->AfterRestore();
    return true;
}

}  // namespace umObjects
