#pragma once
// Memory snapshots of design objects, and taking objects out of their layers and
// putting them back exactly where they were. Shared by the undo states.
//
//     umPlaceMap places;
//     auto taken = umObjects::Take(layers, ids, &places);   // records layer + index
//     umMemoryFile copy = umObjects::Snapshot(taken.get());
//     ...
//     umObjects::Restore(layers, umObjects::Load(copy), places);
//
// Snapshot format: u32 version 1, then the vcCadObjectList as one archived
// object (class tag and the list's own stored form). Reading refuses any other
// version and any archive error with null; nothing here throws.
//
// Taking and finding walk every layer once with a hash of the wanted ids, and
// restoring walks each receiving layer once, so neither grows with the product
// of the design's and the step's object counts. Objects are found at the top
// level of layers only. User-interface thread only.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "utUuid.h"

class arArchive;
class vcCadLayer;
class vcCadLayerManager;
class vcCadObject;
class vcCadObjectList;
class vcDesignDocument;

// A memory file; empty means none (a written snapshot is never empty).
using umMemoryFile = std::vector<std::uint8_t>;

struct umUuidHash {
    std::size_t operator()(const utUuid& id) const {
        std::uint64_t a, b;
        std::memcpy(&a, id.bytes, 8);
        std::memcpy(&b, id.bytes + 8, 8);
        return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

// Where an object stood: its layer and 0-based index in that layer's list.
struct umObjectPlace {
    utUuid layer;
    std::int32_t index = -1;
};
using umPlaceMap = std::unordered_map<utUuid, umObjectPlace, umUuidHash>;

// Writes u32 version 1, then whatever write adds; none when anything throws.
umMemoryFile umWriteSnapshot(const std::function<void(arArchive&)>& write, std::size_t sizeHint = 0);
// Reads the version and, when it is 1, runs read; false for none, another
// version or anything thrown.
bool umReadSnapshot(const umMemoryFile& file, const std::function<void(arArchive&)>& read);

// The document's layer manager, or null (no document, or not a design's).
vcCadLayerManager* umGetLayers(vcDesignDocument* document);

namespace umObjects {
constexpr std::uint32_t kSnapshotVersion = 1;

// None for a null or empty list and when writing throws. sizeHint: the
// expected length, when known.
umMemoryFile Snapshot(const vcCadObjectList* list, std::size_t sizeHint = 0);
// A new owning list, or null for none, another version or a read that throws.
std::unique_ptr<vcCadObjectList> Load(const umMemoryFile& file);

// An object found at the top level of a layer: its layer, list position and index.
struct Found {
    vcCadLayer* layer = nullptr;
    void* position = nullptr;  // the layer list's position of the object
    vcCadObject* object = nullptr;
    std::int32_t index = -1;
};
// The objects with those ids, in ids order; ids not found, and repeats, are left out.
std::vector<Found> Locate(const vcCadLayerManager& layers, const std::vector<utUuid>& ids);
// A referring list of what Locate found; null when it found nothing.
std::unique_ptr<vcCadObjectList> Refer(const std::vector<Found>& hits);
// Unlinks what Locate found (nothing may have changed in between) into an
// owning list, recording the places first when places is given; null for none.
std::unique_ptr<vcCadObjectList> Unlink(const std::vector<Found>& hits, umPlaceMap* places);

// Records where each id lies (ids not found are left alone).
void RecordPlaces(const vcCadLayerManager& layers, const std::vector<utUuid>& ids, umPlaceMap& places);
// A referring list of the objects found, in ids order; null when none is found.
std::unique_ptr<vcCadObjectList> Find(const vcCadLayerManager& layers, const std::vector<utUuid>& ids);
// Unlinks the objects found into an owning list in ids order, recording their
// places first when places is given; null when none is found.
std::unique_ptr<vcCadObjectList> Take(vcCadLayerManager& layers, const std::vector<utUuid>& ids,
                                      umPlaceMap* places);
// Deletes objects taken out of the design after their copy was made. Every
// undo state deletes through here, so that the 2D face of a 3D component can
// be detached from its component before it goes (deleting a face would
// otherwise delete the component too).
void Delete(std::unique_ptr<vcCadObjectList> taken);
// Puts every object of the owning list back into the layer whose id it records,
// at its recorded index when the place names that layer (ascending, so a set
// taken together comes back in its old order), else at the layer's end; an
// object whose layer is gone goes where vcCadLayerManager::AddObjects puts it.
// Sheets are kept, selected bits cleared, AfterRestore called. The list is
// emptied. False for a null or empty list or when the fallback placing fails.
bool Restore(vcCadLayerManager& layers, std::unique_ptr<vcCadObjectList> list, const umPlaceMap& places);
}  // namespace umObjects
