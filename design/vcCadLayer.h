#pragma once
// Layers and the layer manager.
//
// A layer is a named, coloured, ordered list of design objects (it owns them;
// the list order is the drawing order) with visibility, lock and snapping
// switches. Bitmap layers hold placed images under everything else; system
// layers hold objects the program manages itself and never become active.
// The manager owns the layers in drawing order (head drawn first), knows the
// active layer and the active sheet, embeds the sheet manager and tells its
// monitors about every change.
//
//     vcCadLayerManager layers;
//     auto* layer = new vcCadLayer(u8"Cuts");
//     layers.AddLayer(layer, -1);          // owned by the manager from now on
//     layer->AddObject(contour.release(), true);
//
// Ownership: AddLayer takes the layer when it returns true (on false the caller
// keeps it; a layer that a manager lists already is refused); RemoveLayer hands
// it back. A listed layer that is deleted leaves its manager first. AddObject and the other placing calls
// take the object when they return true.
//
// Stored form of a layer, version 4: u32 4, id (16 bytes), name (wide text),
// u32 colour, u32 reserved, u8 locked, u8 snap, u32 count, each object, u8
// visible (v2), u8 bitmap (v3), u8 system (v4). Reads versions 1 to 4.
// Stored form of the manager, version 2: u32 2, u32 count, each layer as an
// object, then the sheet manager in place (v2). Reads versions 1 and 2.
//
// Many changes at once (an import, an undo of one, a load, a script's loop)
// reach the monitors as one: inside a vcCadLayerManager::Batch the notices that
// make windows rebuild are held and told once when the outermost batch ends.
//
//     { vcCadLayerManager::Batch batch(&layers); for (...) layers.AddLayer(...); }
//     // the monitors heard LayerAdded for each, then one LayersChanged and one
//     // ActiveLayerChanged
//
// User-interface thread only; monitors are called during the change (in a
// batch: LayerAdded and LayerRemoved during it, the rest at its end).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "utUuid.h"
#include "vcCadObjectList.h"
#include "vcCadSheet.h"
#include "veDesignServices.h"

class vcCadLayerManager;
class vcCadView;
struct vcHitTestRequest;
class vcObjectBoxIndex;

// The fixed id of the layer that holds the program's own objects (the 2D
// previews of toolpaths).
utUuid ReservedLayerId();

// Layer names compare without regard to (ASCII) letter case.
bool LayerNamesEqual(const std::string& a, const std::string& b);
// The name in lower case: two names are equal exactly when their keys are, so
// a table by key finds layers by name in constant time.
std::string LayerNameKey(const std::string& name);

class vcCadLayer : public arObject {
    AR_DECLARE_SERIAL(vcCadLayer)
public:
    using Position = vcCadObjectList::Position;
    static constexpr std::uint32_t kVersion = 4;

    vcCadLayer();
    explicit vcCadLayer(std::string name);
    // A system layer with the given id.
    explicit vcCadLayer(const utUuid& id);
    ~vcCadLayer() override;

    void Serialize(arArchive& ar) override;

    // ---- objects ---------------------------------------------------------------
    bool AddObject(vcCadObject* object, bool stampSheet);
    bool PlaceObject(vcCadObject* object, bool atEnd);
    bool ReorderObject(vcCadObject* object, bool toFront);
    bool InsertAfterObject(vcCadObject* object, const utUuid& after, bool stampSheet);
    bool MoveObjectTo(const utUuid& id, vcCadLayer* target);
    bool MoveAllObjectsTo(vcCadLayer* target);
    // Takes each object and links it at its 0-based index, the indices ascending
    // and counted in the list as it grows (past the end: at the tail), in one
    // walk of the list. Sets the objects' layer; keeps their sheets.
    void InsertObjectsAt(const std::vector<std::pair<int, vcCadObject*>>& placed);
    Position Find(const utUuid& id) const;
    vcCadObject* RemoveAt(Position position);
    vcCadObject* RemoveObject(vcCadObject* object);
    vcCadObject* FindObjectDeep(const utUuid& id) const;
    vcCadObject* FindByEntityNumber(std::int32_t entity) const;
    void DeleteAllObjects();
    const vcCadObjectList& GetObjects() const { return objects_; }
    int GetCount() const { return objects_.GetCount(); }

    void DrawObjects(vcCadView* view, bool selectedPass);
    bool HitTestObjects(vcHitTestRequest& request);
    void MergeBounds(geBox2& box, bool visibleOnly);

    // ---- fields ----------------------------------------------------------------
    vcCadLayerManager* GetOwner() const { return owner_; }
    const utUuid& GetId() const { return id_; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name);
    std::uint32_t GetColour() const { return colour_; }
    void SetColour(std::uint32_t colour) { colour_ = colour; }
    void SetColour(double red, double green, double blue);
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsLocked() const { return locked_; }
    // Tells the monitors, so that every layer window follows a lock set by a
    // script or another window.
    void SetLocked(bool locked);
    bool IsSnapEnabled() const { return snap_; }
    void SetSnapEnabled(bool snap) { snap_ = snap; }
    bool IsBitmapLayer() const { return bitmap_; }
    void SetBitmapLayer(bool bitmap) { bitmap_ = bitmap; }
    bool IsSystemLayer() const { return system_; }
    std::uint32_t GetReserved() const { return reserved_; }

    // Tells the owner's monitors that the layer changed.
    vcCadLayer* NotifyChanged();

private:
    friend class vcCadLayerManager;
    std::int32_t ActiveSheet() const;
    bool OnActiveSheet(const vcCadObject* object) const;

    vcCadLayerManager* owner_ = nullptr;
    utUuid id_;
    std::string name_;
    vcCadObjectList objects_{true};
    std::uint32_t colour_ = 0;
    std::uint32_t reserved_ = 0;
    bool visible_ = true;
    bool locked_ = false;
    bool snap_ = true;
    bool bitmap_ = false;
    bool system_ = false;
};

// Observes a layer manager. Every monitor is also on one process-wide list, so
// that monitors made before a document exists can be attached to it.
class vcCadLayerMonitor {
public:
    explicit vcCadLayerMonitor(vcCadLayerManager* manager = nullptr);
    vcCadLayerMonitor(const vcCadLayerMonitor&) = delete;
    vcCadLayerMonitor& operator=(const vcCadLayerMonitor&) = delete;
    // Virtual: monitors are deleted through this base by their owners.
    virtual ~vcCadLayerMonitor();

    virtual void LayerAdded(vcCadLayer*) {}
    virtual void LayerRemoved(vcCadLayer*) {}
    virtual void LayerChanged(vcCadLayer*) {}
    virtual void ActiveLayerChanged(vcCadLayer*) {}
    virtual void LayersChanged() {}

    vcCadLayerManager* GetManager() const { return manager_; }
    void Attach(vcCadLayerManager* manager);
    void Detach();

    // Attaches every unattached monitor to manager, then calls LayersChanged
    // on every monitor.
    static void AttachAllMonitors(vcCadLayerManager* manager);
    // Forgets the process-wide list (monitors stay attached to their managers).
    static void ResetMonitorList();
    static std::size_t GetMonitorListSize();

private:
    friend class vcCadLayerManager;
    vcCadLayerManager* manager_ = nullptr;
    bool listed_ = false;
};

class vcCadLayerManager : public arObject, public veLayerManager {
    AR_DECLARE_SERIAL(vcCadLayerManager)
public:
    static constexpr std::uint32_t kVersion = 2;

    vcCadLayerManager();
    vcCadLayerManager(const vcCadLayerManager&) = delete;
    vcCadLayerManager& operator=(const vcCadLayerManager&) = delete;
    ~vcCadLayerManager() override;

    void Serialize(arArchive& ar) override;

    // ---- layers ----------------------------------------------------------------
    bool AddLayer(vcCadLayer* layer, int position);
    vcCadLayer* RemoveLayer(vcCadLayer* layer);
    // Hands every layer over in drawing order, in time growing with their
    // count, leaving no active layer (none is chosen or made: RemoveLayer one by
    // one would make a default layer once only system layers were left). The
    // monitors hear LayerRemoved for each, then LayersChanged and
    // ActiveLayerChanged(null).
    std::vector<std::unique_ptr<vcCadLayer>> TakeAllLayers();
    vcCadLayer* GetActiveLayer();
    // False, nothing changed, for a layer that is not one of this manager's;
    // null (or a system layer) makes the first suitable layer active.
    bool SetActiveLayer(vcCadLayer* layer);
    bool ChooseActiveLayer();
    vcCadLayer* GetBitmapLayer();
    vcCadLayer* CreateDefaultLayer();
    vcCadLayer* GetReservedLayer(bool create);
    vcCadLayer* GetLayerWithId(const utUuid& id) const;
    // The first layer of that name in list order (letter case aside), through a
    // table by name kept as layers come and go: a script or reader that asks for
    // each of n layers by name does not walk the list n times.
    vcCadLayer* LookupLayerByName(const std::string& name) const;
    // The lookup, or a new layer of that name added at the tail.
    vcCadLayer* GetLayerWithName(const std::string& name);
    int IndexOfLayer(const utUuid& id) const;
    vcCadLayer* GetUserLayerAt(int index) const;
    int CountUserLayers() const;
    bool MoveLayerBackward(vcCadLayer* layer);
    bool MoveLayerForward(vcCadLayer* layer);
    int GetCount() const { return static_cast<int>(layers_.size()); }
    // Moves whenever the list of layers does (a layer added, removed or moved):
    // what was made from the list stands while it stays.
    std::uint64_t GetLayerListStamp() const { return layerListStamp_; }
    vcCadLayer* GetLayerAt(int index) const {
        return index >= 0 && index < GetCount() ? layers_[static_cast<std::size_t>(index)] : nullptr;
    }

    // ---- objects over all layers -------------------------------------------------
    vcCadObject* FindObject(const utUuid& id) const override;
    vcCadObject* FindObjectDeep(const utUuid& id) const;
    vcCadObject* FindObjectByEntityNumber(std::int32_t entity) const;
    veDesignObject* FindObjectById(std::int32_t id) const override { return FindObjectByEntityNumber(id); }
    bool RemoveObject(vcCadObject* object);
    // Unlinks each of `objects` that a layer of this manager lists, walking
    // each such layer once, as far as its last one (RemoveObject one by one
    // walks the layer for each: the square of their count when they go in
    // another order than the layer lists them). Answers those unlinked, in the
    // order given, each once; the others (a group's member, another
    // manager's) are left as they are.
    std::vector<vcCadObject*> RemoveObjects(const std::vector<vcCadObject*>& objects);
    vcCadObject* RemoveObjectWithId(const utUuid& id);
    std::unique_ptr<vcCadObjectList> RemoveObjectsWithIds(const std::vector<utUuid>& ids);
    std::unique_ptr<vcCadObjectList> FindObjectsWithIds(const std::vector<utUuid>& ids) const;
    int GetObjectCount() const override;
    // Whether the object is one that a layer of this manager lists (a member of
    // a group is not). Answered from a sorted list of the objects, made again
    // once the layer order or a layer's list changed (not when an object's
    // bounds or any list outside the layers did): a run of questions between
    // such changes walks the design once.
    bool HoldsObject(const vcCadObject* object) const;
    // How often HoldsObject has listed the layers' objects afresh.
    std::uint64_t GetHeldListings() const { return held_.listings; }
    // Places every object of an owning list (which is left empty); false for a
    // null, empty or referring list.
    bool AddObjects(vcCadObjectList* list, bool useOwnLayer, bool keepSheet);
    void GetBoundingBox(geBox2& box, bool visibleOnly);
    bool HitTestEditableLayers(vcHitTestRequest& request);
    // The layer's objects, in list order, whose drawing at `scale` can reach
    // the world box `paintBox`, through the box index (one query serves every
    // layer of a paint). Null when the box or scale cannot be used: the layer
    // then draws all its objects.
    const std::vector<vcCadObject*>* GetPaintCandidates(const vcCadLayer* layer, const geBox2& paintBox,
                                                        double scale);

    // ---- sorted index by UUID ------------------------------------------------------
    bool BuildSortedObjectIndex() override;
    vcCadObject* FindInSortedObjectIndex(const utUuid& id) const override;
    void FreeSortedObjectIndex() override;
    int GetSortedIndexCount() const { return static_cast<int>(sorted_.size()); }
    // Probes made by the last search of the index.
    int GetLastProbeCount() const { return lastProbes_; }

    // ---- many changes at once ------------------------------------------------------
    // While one lives, LayerChanged, LayersChanged and ActiveLayerChanged are held
    // (a window answers each by rebuilding itself over every layer, so a change
    // of n layers told one by one costs n rebuilds of n entries); the end of the
    // outermost batch tells LayersChanged once when anything was held, then
    // ActiveLayerChanged with the active layer when that changed. LayerAdded and
    // LayerRemoved go out at once: they cost a window nothing, and a removed
    // layer may be deleted before the batch ends. Batches nest; a batch that
    // outlives its manager ends with nothing to tell. A null manager: no batch.
    class Batch {
    public:
        explicit Batch(vcCadLayerManager* manager);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class vcCadLayerManager;
        vcCadLayerManager* manager_;
    };
    bool IsInBatch() const { return !batches_.empty(); }

    // ---- monitors ----------------------------------------------------------------
    void AddMonitor(vcCadLayerMonitor* monitor);
    void RemoveMonitor(vcCadLayerMonitor* monitor);
    void NotifyLayerAdded(vcCadLayer* layer);
    void NotifyLayerRemoved(vcCadLayer* layer);
    void NotifyLayerChanged(vcCadLayer* layer);
    void NotifyActiveLayerChanged(vcCadLayer* layer);
    void NotifyLayersChanged();

    // ---- sheets --------------------------------------------------------------------
    std::uint32_t GetActiveSheet() const { return activeSheet_; }
    std::uint32_t GetSheetCount() const { return sheets_.GetSheetCount(); }
    bool SetActiveSheet(std::uint32_t index);
    void SetSheetLayout(const gePoint2& origin, double width, double height);
    void GetSheetsBox(geBox2& box) const { sheets_.GetSheetsBox(box); }
    int SheetAtPoint(const gePoint2& point, bool includeFirst) const {
        return sheets_.SheetAtPoint(point, includeFirst);
    }
    bool HasObjectsOnOtherSheets() const;
    // Unlinks every object whose sheet is not 0 into removed (deleted when
    // removed is null); one sheet remains.
    bool RemoveObjectsOnOtherSheets(vcCadObjectList* removed);
    // With removeExtra, objects on sheets other than 0 go to removed (deleted
    // without a list; callers that need undo pass one).
    bool SetupSheets(std::uint32_t count, const geBox2& box, bool removeExtra, vcCadObjectList* removed = nullptr);
    vcCadSheetManager& GetSheetManager() { return sheets_; }
    // Draws the preview cells of all sheets (the active one crossed out, as its
    // objects are in the job area), the other sheets' labels and objects, and
    // the active sheet's label under the job area. labelFormat holds one %d for
    // the sheet index; firstSheetLabel, when not empty, names sheet 0. Without
    // a format no labels are drawn. The view's pen colour is kept.
    void DrawSheets(vcCadView* view, const std::string& labelFormat, const std::string& firstSheetLabel);

private:
    friend class vcCadLayer;  // a rename or a read makes the tables stale
    template <class Fn>
    void ForEachMonitor(Fn fn);

    // A table from a key of each layer (its name, its id) to the layer that a
    // lookup answers: the first of those in list order that share the key, or
    // the last. Kept up to date as layers are added at the tail or removed
    // while no key is shared; anything else (a changed key, an insertion
    // before others, a shared key's layer removed or moved) has it made again
    // at the next lookup. A lookup of each of n layers then walks no list n
    // times.
    class KeyTable {
    public:
        enum class Wins { First, Last };
        // The key of a layer; empty: the layer is not in the table.
        using KeyOf = std::string (*)(const vcCadLayer& layer);
        KeyTable(KeyOf keyOf, Wins wins) : keyOf_(keyOf), wins_(wins) {}
        vcCadLayer* Find(const std::string& key, const std::vector<vcCadLayer*>& layers);
        void Added(vcCadLayer* layer, bool atTail);
        void Removed(const vcCadLayer* layer);
        void OrderChanged() { stale_ = stale_ || shared_; }
        void KeyChanged() { stale_ = true; }
        void Clear();

    private:
        KeyOf keyOf_;
        Wins wins_;
        std::unordered_map<std::string, vcCadLayer*> table_;
        bool stale_ = false;
        bool shared_ = false;
    };

    std::vector<vcCadLayer*> layers_;
    std::uint64_t layerListStamp_ = 0;
    vcCadLayer* active_ = nullptr;
    std::vector<vcCadLayerMonitor*> monitors_;
    // LookupLayerByName's table (the first of a name), GetLayerWithId's (the
    // last of an id: ids are unique but for a damaged file, where the search
    // from the last found the last).
    mutable KeyTable byName_;
    mutable KeyTable byId_;
    void OrderChanged() {
        byName_.OrderChanged();
        byId_.OrderChanged();
    }
    // The open batches, innermost last; what they hold.
    std::vector<Batch*> batches_;
    bool heldLayersChanged_ = false;
    bool heldActiveChanged_ = false;
    void EndBatch(Batch* batch);
    std::uint32_t activeSheet_ = 0;
    vcCadSheetManager sheets_{10.0, 10.0};
    using SortedEntry = std::pair<utUuid, vcCadObject*>;
    std::vector<SortedEntry> sorted_;
    mutable int lastProbes_ = 0;
    struct HeldObjects {
        // Each layer as it was listed: a list that no node left (its removal
        // stamp unchanged) and that kept its count lists the same objects.
        struct Layer {
            const vcCadLayer* layer;
            int count;
            std::uint64_t removals;
            bool operator==(const Layer&) const = default;
        };
        std::vector<Layer> layers;
        std::vector<const vcCadObject*> objects;  // sorted by address
        std::uint64_t listings = 0;
    };
    mutable HeldObjects held_;
    // Built on the first hit test; rebuilds itself after design changes.
    std::unique_ptr<vcObjectBoxIndex> boxIndex_;
    // The last paint query split by layer; object pointers rather than index
    // entries, which a rebuild replaces. Good while the index generation,
    // box and scale stand.
    struct PaintRun {
        const vcCadLayer* layer;
        std::vector<vcCadObject*> objects;
    };
    struct PaintQuery {
        std::uint64_t generation = 0;
        geBox2 box;
        double scale = 0.0;
        std::vector<PaintRun> runs;
        // Each layer's run: a paint asks once for every layer.
        std::unordered_map<const vcCadLayer*, std::size_t> runOf;
    } paintQuery_;
};
