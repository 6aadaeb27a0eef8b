/*
 * Holds a group's members as plain ids or UUIDs and turns them back into live objects only when a
 * document is passed in. Selections, AddGuid and archives fill the arrays, and idMode_ picks the
 * one that counting, searching, cloning and saving use. SetSelected and AddContourCopies each
 * build a Resolver for the length of one call and walk the members by index, so the group keeps no
 * object pointer and no lookup index between calls.
 */
#include "veEntityGroup.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "arArchive.h"
#include "veDesignServices.h"

AR_IMPLEMENT_SERIAL(veEntityGroup, arObject, 1)

namespace {

constexpr std::int32_t kArchiveVersion = 2;
// Above this many members or document objects, one sorted index of the document
// beats a walk over every layer per member.
constexpr int kDirectLookupLimit = 100;

}  // namespace

// Finds the members of a group in a document, with the lookup that suits the
// sizes: ids by the layer manager's id search; UUIDs one by one for small groups
// in small documents, otherwise through the sorted object index, which lives as
// long as the resolver.
class veEntityGroup::Resolver {
public:
    // Both sizes must be within the limit for the one-by-one search: 100 members in a document of
    // 100 objects are searched directly, while 3 members in a document of 101 objects get the
    // index.
    Resolver(const veEntityGroup& group, veLayerManager& layers) : group_(group), layers_(layers) {
        if (group.idMode_) return;
        if (group.GetCount() <= kDirectLookupLimit && layers.GetObjectCount() <= kDirectLookupLimit) return;
        // Without the index (no memory for it) the one-by-one search still finds
        // every member, only more slowly.
        indexed_ = layers.BuildSortedObjectIndex();
    }
    // Frees the index only when this resolver built it. Copying is deleted below because a second
    // owner would free it again.
    ~Resolver() {
        if (indexed_) layers_.FreeSortedObjectIndex();
    }
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    // The object of member i, or null when it no longer exists.
    veDesignObject* Resolve(std::size_t i) const {
        if (group_.idMode_) return layers_.FindObjectById(static_cast<std::int32_t>(group_.ids_[i]));
        const utUuid& id = group_.guids_[i];
        return indexed_ ? layers_.FindInSortedObjectIndex(id) : layers_.FindObject(id);
    }

private:
    const veEntityGroup& group_;
    veLayerManager& layers_;
    bool indexed_ = false;
};

veEntityGroup::veEntityGroup(const veSelectionList* selection, bool skipBitmaps) {
    SetFromSelection(selection, skipBitmaps);
}

int veEntityGroup::GetCount() const {
    return static_cast<int>(idMode_ ? ids_.size() : guids_.size());
}

utUuid veEntityGroup::GetGuidAt(int index) const {
    if (idMode_ || index < 0 || index >= GetCount()) return utUuid{};
    return guids_[static_cast<std::size_t>(index)];
}

bool veEntityGroup::AddGuid(const utUuid& guid) {
    // Ids already held stay in ids_ but stop counting: after one AddGuid on a group with five ids
    // and no UUIDs, GetCount returns 1.
    idMode_ = false;
    guids_.push_back(guid);
    return true;
}

bool veEntityGroup::ContainsId(std::uint32_t id) const {
    return idMode_ && std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

bool veEntityGroup::ContainsGuid(const utUuid& guid) const {
    if (idMode_) return false;
    return std::any_of(guids_.begin(), guids_.end(), [&](const utUuid& g) {
        return std::memcmp(g.bytes, guid.bytes, sizeof g.bytes) == 0;
    });
}

void veEntityGroup::SetFromSelection(const veSelectionList* selection, bool skipBitmaps) {
    // Done before the null test, so even a null selection leaves an empty UUID-mode group rather
    // than the id mode of a default one.
    idMode_ = false;
    ids_.clear();
    guids_.clear();
    if (!selection) return;
    selection->ForEachObject([&](veDesignObject& object) {
        if (skipBitmaps && object.IsBitmap()) return;
        guids_.push_back(object.GetId());
    });
}

int veEntityGroup::SetSelected(veDesignDocument* document, bool select) const {
    if (!document) return 0;
    veLayerManager* layers = document->GetLayerManager();
    veSelectionList* selection = document->GetSelectionList();
    if (!layers || !selection) return 0;

    const Resolver resolver(*this, *layers);
    const std::size_t n = static_cast<std::size_t>(GetCount());
    int changed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        veDesignObject* object = resolver.Resolve(i);
        // A UUID held twice counts once: when the first pass has changed the flag, the second
        // finds it equal to select and skips the object.
        if (!object || object->TestFlag(veDesignObject::kSelectedFlag) == select) continue;
        if (select)
            selection->Add(object, true, false);
        else
            selection->Remove(object, false);
        // The selection's monitors may refuse an object: count only real changes.
        if (object->TestFlag(veDesignObject::kSelectedFlag) == select) ++changed;
    }
    return changed;
}

bool veEntityGroup::AddContourCopies(veDesignDocument* document, vdContourGroup* group, double tolerance,
                                     bool* exact) const {
    if (!document || !group || !exact) return false;
    veLayerManager* layers = document->GetLayerManager();
    if (!layers) return false;

    const Resolver resolver(*this, *layers);
    const std::size_t n = static_cast<std::size_t>(GetCount());
    // Duplicates are not filtered here, so an object held twice is asked for its contours twice.
    // The return value does not tell whether any member was found.
    for (std::size_t i = 0; i < n; ++i)
        if (veDesignObject* object = resolver.Resolve(i)) object->AddContourCopy(group, tolerance, exact);
    return true;
}

std::unique_ptr<veEntityGroup> veEntityGroup::Clone() const {
    auto copy = std::make_unique<veEntityGroup>();
    copy->idMode_ = idMode_;
    if (idMode_) {
        std::unordered_set<std::uint32_t> seen;
        seen.reserve(ids_.size());
        // insert gives false in second for an id already seen, so 7, 3, 7 becomes 7, 3 with the
        // order kept.
        for (std::uint32_t id : ids_)
            if (seen.insert(id).second) copy->ids_.push_back(id);
    } else {
        copy->guids_ = guids_;
    }
    return copy;
}

void veEntityGroup::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // This order must match the reads below. The count is that of the current mode's array,
        // the only one written.
        ar << kArchiveVersion << idMode_ << std::int32_t(GetCount());
        if (idMode_)
            for (std::uint32_t id : ids_) ar << id;
        else
            for (const utUuid& g : guids_) ar.Write(g.bytes, sizeof g.bytes);
        return;
    }

    std::int32_t version;
    ar >> version;
    if (version > kArchiveVersion) throw arException("veEntityGroup::Serialize - wrong version");
    // Set before the version test because version 1 has no mode byte and its members are ids.
    idMode_ = true;
    if (version >= 2) ar >> idMode_;
    std::int32_t count;
    ar >> count;
    // Tested before the casts below, which would turn -1 into a huge unsigned count.
    if (count < 0) throw arException("veEntityGroup::Serialize - bad member count");
    if (idMode_) {
        // reserve takes its size from the archive's count, so the count goes through CheckCount
        // first, together with the bytes each member takes.
        ar.CheckCount(static_cast<std::uint64_t>(count), sizeof(std::uint32_t), "entity id");
        ids_.reserve(ids_.size() + static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint32_t id;
            ar >> id;
            ids_.push_back(id);
        }
    } else {
        ar.CheckCount(static_cast<std::uint64_t>(count), sizeof(utUuid::bytes), "entity UUID");
        guids_.reserve(guids_.size() + static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            utUuid g;
            ar.Read(g.bytes, sizeof g.bytes);
            guids_.push_back(g);
        }
    }
}
