/*
 * Copies design objects to memory files and moves them in and out of layers for the undo states.
 * The way out is Locate, which turns ids into layer, position and index, then Unlink, which
 * detaches the objects into an owning list and notes their places, then Delete. The way back is
 * Load, which builds new objects from the bytes, then Restore, which spreads them over the layers
 * by the recorded places. Snapshot must run before Delete, and places must be recorded while the
 * objects are still in their layers.
 */
#include "umObjectSnapshot.h"

#include "vcCadObjectGroup.h"
#include "vcComponentPreview.h"
#include "vcEnvelopeDistorter.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

#include "arArchive.h"
#include "vcCadLayer.h"
#include "vcCadObjectList.h"
#include "vcDesignDocument.h"

// Archive errors and lack of memory become an empty file, so a half-written copy never reaches the
// caller; other exceptions pass through.
umMemoryFile umWriteSnapshot(const std::function<void(arArchive&)>& write, std::size_t sizeHint) {
    umMemoryFile file;
    try {
        // Memory files grow in steps of 1024 bytes; a copy of the same objects
        // made before tells how far this one will grow.
        file.reserve(std::max<std::size_t>(1024, (sizeHint + 1023) / 1024 * 1024));
        // Rounded up to whole steps: a hint of 1500 reserves 2048 bytes, and a hint of 0 reserves
        // the minimum of 1024.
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
        // Checked before the callback runs, so a file of another version is refused without
        // reading any object from it.
        if (version != umObjects::kSnapshotVersion) return false;
        read(ar);
        return true;
    } catch (const arException&) {
        // The callback may already have filled some of its results when it throws; callers must go
        // by the return value.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

vcCadLayerManager* umGetLayers(vcDesignDocument* document) {
    // Also null when the document's manager is of another type, so callers need just one test.
    return document ? dynamic_cast<vcCadLayerManager*>(document->GetLayerManager()) : nullptr;
}

namespace umObjects {

// Results hold raw pointers and list positions, good only until the layers change. Unknown ids are
// left out. For ids {A, B, A}, slot maps A to 0 and B to 1; the third hit stays empty and is
// erased, so a repeated id gives one result.
std::vector<Found> Locate(const vcCadLayerManager& layers, const std::vector<utUuid>& ids) {
    // Each wanted id's first slot in ids; hits land in their slot, so the result
    // comes out in ids order without a second lookup.
    std::unordered_map<utUuid, std::uint32_t, umUuidHash> slot;
    slot.reserve(ids.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i) slot.emplace(ids[i], i);
    std::vector<Found> hits(ids.size());
    std::size_t found = 0;
    // Compares with the number of distinct ids, not ids.size(), so duplicates do not prevent the
    // early stop.
    for (int l = 0; l < layers.GetCount() && found < slot.size(); ++l) {
        vcCadLayer* layer = layers.GetLayerAt(l);
        std::int32_t index = 0;
        for (auto p = layer->GetObjects().GetHeadPosition(); p; ++index) {
            // GetNext moves p on, so the object's own position is saved first. The index counts
            // every object in the layer, wanted or not.
            const auto here = p;
            vcCadObject* o = vcCadObjectList::GetNext(p);
            const auto it = slot.find(o->GetId());
            if (it == slot.end() || hits[it->second].object) continue;
            hits[it->second] = Found{layer, here, o, index};
            ++found;
        }
    }
    std::erase_if(hits, [](const Found& f) { return f.object == nullptr; });
    return hits;
}

umMemoryFile Snapshot(const vcCadObjectList* list, std::size_t sizeHint) {
    // No file for an empty list: a caller that must tell this from a failed write has to check the
    // list itself.
    if (!list || list->IsEmpty()) return {};
    return umWriteSnapshot([list](arArchive& ar) { ar.WriteObject(list); }, sizeHint);
}

std::unique_ptr<vcCadObjectList> Load(const umMemoryFile& file) {
    std::unique_ptr<vcCadObjectList> list;
    if (!umReadSnapshot(file, [&list](arArchive& ar) { list = ar.ReadObjectAs<vcCadObjectList>(); })) return nullptr;
    return list;
}

void RecordPlaces(const vcCadLayerManager& layers, const std::vector<utUuid>& ids, umPlaceMap& places) {
    const std::vector<Found> hits = Locate(layers, ids);
    places.reserve(places.size() + hits.size());
    // Adds to the map; an id that is already there gets its new place.
    for (const Found& f : hits) places[f.object->GetId()] = umObjectPlace{f.layer->GetId(), f.index};
}

std::unique_ptr<vcCadObjectList> Refer(const std::vector<Found>& hits) {
    if (hits.empty()) return nullptr;
    // The list does not own its objects; they remain in their layers. No hits give null, not an
    // empty list.
    auto list = std::make_unique<vcCadObjectList>(false);
    for (const Found& f : hits) list->AddTail(f.object);
    return list;
}

std::unique_ptr<vcCadObjectList> Unlink(const std::vector<Found>& hits, umPlaceMap* places) {
    if (hits.empty()) return nullptr;
    if (places) places->reserve(places->size() + hits.size());
    auto list = std::make_unique<vcCadObjectList>(true);
    for (const Found& f : hits) {
        // The indexes come from Locate, before anything was unlinked: taking the objects at 1 and
        // 3 records 1 and 3, not 1 and 2. Restore builds on this by inserting in ascending order.
        if (places) (*places)[f.object->GetId()] = umObjectPlace{f.layer->GetId(), f.index};
        // Positions stay valid while other nodes of the list are unlinked.
        f.layer->RemoveAt(static_cast<vcCadLayer::Position>(f.position));
        // The list owns the object from here on, as the layer no longer holds it.
        list->AddTail(f.object);
    }
    return list;
}

std::unique_ptr<vcCadObjectList> Find(const vcCadLayerManager& layers, const std::vector<utUuid>& ids) {
    return Refer(Locate(layers, ids));
}

std::unique_ptr<vcCadObjectList> Take(vcCadLayerManager& layers, const std::vector<utUuid>& ids,
                                      umPlaceMap* places) {
    return Unlink(Locate(layers, ids), places);
}

namespace {

// A component's face that goes away with a taken object must not take its
// component with it: the snapshot brings the face back, and the component
// stays where it is.
void DetachComponentFaces(vcCadObject* object) {
    // A distorted component's face holds its preview inside the distorter.
    if (vcComponentPreview* face = AsComponentPreview(object)) face->ClearNodeId();
    // Groups can hold groups, so the search goes down through all members.
    if (auto* group = dynamic_cast<vcCadObjectGroup*>(object))
        group->ForEachMember([](vcCadObject* member) { DetachComponentFaces(member); });
}

}  // namespace

void Delete(std::unique_ptr<vcCadObjectList> taken) {
    // A list that does not own its objects destroys none of them, so their faces keep their node
    // ids.
    if (taken && taken->OwnsObjects()) taken->ForEach([](vcCadObject* object) { DetachComponentFaces(object); });
    taken.reset();
}

// Takes over the list and sorts its objects three ways: back to a recorded index, to the end of
// their own layer, or to the manager when their layer is gone. A null, empty or non-owning list is
// refused.
bool Restore(vcCadLayerManager& layers, std::unique_ptr<vcCadObjectList> list, const umPlaceMap& places) {
    if (!list || list->IsEmpty() || !list->OwnsObjects()) return false;
    using Placed = std::vector<std::pair<int, vcCadObject*>>;
    std::unordered_map<vcCadLayer*, Placed> atIndex;
    std::vector<std::pair<vcCadLayer*, vcCadObject*>> atEnd;
    std::vector<vcCadObject*> restored;
    auto homeless = std::make_unique<vcCadObjectList>(true);
    // The layers by id, looked up once for each object: walking the layers for
    // each made the redo of an import of n layers cost n squared.
    std::unordered_map<utUuid, vcCadLayer*, umUuidHash> byId;
    for (int i = 0; i < layers.GetCount(); ++i) byId.emplace(layers.GetLayerAt(i)->GetId(), layers.GetLayerAt(i));
    while (vcCadObject* o = list->RemoveHead()) {
        o->SetSelected(false);
        restored.push_back(o);
        const auto found = byId.find(o->GetLayerId());
        vcCadLayer* layer = found == byId.end() ? nullptr : found->second;
        if (!layer) {
            homeless->AddTail(o);
            continue;
        }
        const auto place = places.find(o->GetId());
        // An index means something only in the layer it was recorded in; if the object now names
        // another layer, it goes to the end instead.
        if (place != places.end() && place->second.index >= 0 && place->second.layer == layer->GetId())
            atIndex[layer].emplace_back(place->second.index, o);
        else
            atEnd.emplace_back(layer, o);
    }
    for (auto& [layer, placed] : atIndex) {
        // Lowest index first, because each index counts the objects before it. With X and Y left
        // of a, X, b, Y, putting a at 0 and then b at 2 gives the old order; b first would end up
        // behind Y.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        layer->InsertObjectsAt(placed);
    }
    for (auto& [layer, o] : atEnd) layer->AddObject(o, false);
    bool ok = true;
    if (!homeless->IsEmpty()) ok = layers.AddObjects(homeless.get(), true, true);
    if (!ok) return false;
    // Runs last, when all restored objects are back in the document, and is skipped if the
    // homeless ones could not be added.
    for (vcCadObject* o : restored) o->AfterRestore();
    return true;
}

}  // namespace umObjects
