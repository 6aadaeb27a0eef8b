/*
 * Keeps a drawing's objects on an ordered list of layers, from the bottom layer to the top one,
 * and answers searches, hit tests and paint queries over them. A layer holds its objects in
 * drawing order and points back to its manager through owner_, which is set while the manager
 * lists it. Changes of name, colour, lock or layer order pass through the manager, which marks its
 * lookup tables out of date and tells the attached monitors, or holds some of those notices while
 * a batch is open. Removing a layer or object hands it to the caller, who then owns it. The box
 * index, paint query and pointer listing are made on first use and checked before each later use;
 * the sorted id index is rebuilt just when asked.
 */
#include "vcCadLayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "arArchive.h"
#include "lbBind.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "vcCadView.h"
#include "vcHitTest.h"
#include "vcObjectBoxIndex.h"

AR_IMPLEMENT_SERIAL(vcCadLayer, arObject, 1)
AR_IMPLEMENT_SERIAL(vcCadLayerManager, arObject, 1)

namespace {
constexpr unsigned kDefaultLayerName = 318;
constexpr unsigned kBitmapLayerName = 422;
constexpr unsigned kReservedLayerName = 513;
// Reading and writing step the progress indicator once every this many objects.
constexpr int kProgressStride = 101;
// The search halves its range at each probe, so a million entries need at most 20 probes. The
// limit merely bounds the loop and is not reached in a sorted table.
constexpr int kMaxProbes = 100;

// CompareUuids' order (four little-endian 32-bit words, unsigned, first word
// first), inlined: the index sort and search call it millions of times.
inline int CompareIds(const utUuid& a, const utUuid& b) {
    for (int w = 0; w < 4; ++w) {
        // memcpy reads the words without needing the bytes to be aligned. The order differs from a
        // bytewise one: on a little-endian machine 01 00 00 00 reads as 1 and 00 01 00 00 as 256,
        // so the first is the smaller. Sort and search must both use this function.
        std::uint32_t x, y;
        std::memcpy(&x, a.bytes + 4 * w, 4);
        std::memcpy(&y, b.bytes + 4 * w, 4);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// A string that cannot be loaded gives an empty text, not a failure. A layer so named still works,
// but has no name key and cannot be found by name.
std::string ResourceName(unsigned id) {
    std::string text;
    if (!rsLoadString(id, text)) text.clear();
    return text;
}

// The list is made at the first call, so monitors constructed before main can already register. It
// holds plain pointers and owns none of them.
std::vector<vcCadLayerMonitor*>& AllMonitors() {
    static std::vector<vcCadLayerMonitor*> monitors;
    return monitors;
}
// The keys of the manager's tables.
std::string NameKeyOf(const vcCadLayer& layer) {
    // An empty key tells KeyTable to leave the layer out, so unnamed layers do not count as
    // sharing a name.
    return layer.GetName().empty() ? std::string() : LayerNameKey(layer.GetName());
}
// The length is passed because an id may contain zero bytes, at which a plain C string would end.
std::string IdKey(const utUuid& id) { return std::string(reinterpret_cast<const char*>(id.bytes), sizeof id.bytes); }
std::string IdKeyOf(const vcCadLayer& layer) { return IdKey(layer.GetId()); }
}  // namespace

bool LayerNamesEqual(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Two names have the same key exactly when LayerNamesEqual holds for them: "Cut 1" and "CUT 1"
// both give "cut 1". Both functions must fold case alike, or the name table would disagree with
// direct comparison.
std::string LayerNameKey(const std::string& name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    return key;
}

// GetReservedLayer finds its layer by this fixed id, and layers store their ids, so a changed byte
// would make the reserved layer of a stored drawing unfindable.
utUuid ReservedLayerId() {
    // {85667243-1302-4A85-B3AC-C7BF39B332EC} in the stored byte order (the
    // first three groups little-endian).
    static const utUuid id = [] {
        utUuid u;
        const std::uint8_t bytes[16] = {0x43, 0x72, 0x66, 0x85, 0x02, 0x13, 0x85, 0x4A,
                                        0xB3, 0xAC, 0xC7, 0xBF, 0x39, 0xB3, 0x32, 0xEC};
        std::copy(std::begin(bytes), std::end(bytes), u.bytes);
        return u;
    }();
    return id;
}

// ---- vcCadLayer --------------------------------------------------------------------

vcCadLayer::vcCadLayer() { CreateUuid(id_); }
vcCadLayer::vcCadLayer(std::string name) : name_(std::move(name)) { CreateUuid(id_); }
// A layer made from a given id is a system layer, without a name until its maker sets one.
vcCadLayer::vcCadLayer(const utUuid& id) : id_(id), system_(true) {}
// Scripts may hold the layer: their values die with it. A layer deleted while
// its manager still lists it leaves the manager first, so that neither the
// manager's list nor its active layer keeps the freed layer.
vcCadLayer::~vcCadLayer() {
    lbForget(this);
    if (owner_) owner_->RemoveLayer(this);
}

void vcCadLayer::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The fields are written in the order in which the reading half takes them back. The id
        // comes before the objects because AddObject stamps it on each object read.
        ar << kVersion;
        ar.Write(id_.bytes, sizeof id_.bytes);
        ar.WriteString(name_);
        ar << colour_ << reserved_ << locked_ << snap_;
        ar << static_cast<std::uint32_t>(objects_.GetCount());
        int n = 0;
        objects_.ForEach([&](vcCadObject* o) {
            // Steps at objects 0, 101, 202 and so on, so even a layer with one object moves the
            // indicator once.
            if (n++ % kProgressStride == 0) StepGlobalProgress();
            ar.WriteObject(o);
        });
        // These flags stand behind the objects because later versions appended them, one each. A
        // further field belongs after system_, with a higher kVersion and its own version test
        // below.
        ar << visible_ << bitmap_ << system_;
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("vcCadLayer::Serialize - wrong version");
    ar.Read(id_.bytes, sizeof id_.bytes);
    name_ = ar.ReadString();
    std::uint32_t count;
    ar >> colour_ >> reserved_ >> locked_ >> snap_ >> count;
    ar.CheckCount(count, 2, "vcCadLayer::Serialize");
    for (std::uint32_t i = 0; i < count; ++i) {
        if (static_cast<int>(i) % kProgressStride == 0) StepGlobalProgress();
        std::unique_ptr<vcCadObject> object = ar.ReadObjectAs<vcCadObject>();
        // The layer takes ownership when AddObject succeeds; otherwise the unique_ptr still frees
        // the object. The sheet is not stamped, so each object keeps the sheet it was stored with.
        if (object && AddObject(object.get(), false)) object.release();
    }
    // Defaults for forms that end early: a version 2 layer reads visible_ and stays neither a
    // bitmap nor a system layer.
    visible_ = true;
    bitmap_ = system_ = false;
    if (version >= 2) ar >> visible_;
    if (version >= 3) ar >> bitmap_;
    if (version >= 4) ar >> system_;
    // Reading has replaced both name and id. A manager that already lists this layer would
    // otherwise go on finding it under the old keys.
    if (owner_) {
        owner_->byName_.KeyChanged();
        owner_->byId_.KeyChanged();
    }
}

// A layer without a manager counts sheet 0 as the active one, so its objects on other sheets are
// neither drawn nor hit.
std::int32_t vcCadLayer::ActiveSheet() const {
    return owner_ ? static_cast<std::int32_t>(owner_->GetActiveSheet()) : 0;
}

bool vcCadLayer::OnActiveSheet(const vcCadObject* object) const {
    return object->GetSheetIndex() == ActiveSheet();
}

// The layer owns the object once this returns true. An ordinary object goes to the tail, where the
// hit test looks first, while a component preview joins the end of the previews. Without a manager
// there is no active sheet to stamp, and the object keeps its own.
bool vcCadLayer::AddObject(vcCadObject* object, bool stampSheet) {
    if (!object) return false;
    if (stampSheet && owner_) object->SetSheetIndex(ActiveSheet());
    if (object->IsComponentPreview()) return PlaceObject(object, true);
    object->SetLayerId(id_);
    return objects_.AddTail(object);
}

// Places previews together at the head and ordinary objects behind them. With P1 P2 A B in the
// list, a new preview lands after P2 when atEnd is set and before P1 otherwise; a new ordinary
// object lands after B or between P2 and A. The whole list is walked to find the last preview.
bool vcCadLayer::PlaceObject(vcCadObject* object, bool atEnd) {
    if (!object) return false;
    Position first = nullptr, last = nullptr;
    for (Position p = objects_.GetHeadPosition(); p;) {
        const Position here = p;
        if (vcCadObjectList::GetNext(p)->IsComponentPreview()) {
            if (!first) first = here;
            last = here;
        }
    }
    object->SetLayerId(id_);
    if (object->IsComponentPreview()) {
        if (!first) return objects_.AddHead(object);
        return atEnd ? objects_.InsertAfter(last, object) : objects_.InsertBefore(first, object);
    }
    if (atEnd) return objects_.AddTail(object);
    return last ? objects_.InsertAfter(last, object) : objects_.AddHead(object);
}

// Front means the head of the list, where HitTestObjects looks last. An ordinary object sent there
// still stops behind the previews, and a preview moves just within their run.
bool vcCadLayer::ReorderObject(vcCadObject* object, bool toFront) {
    const Position p = object ? objects_.Find(object) : nullptr;
    if (!p) return false;
    objects_.RemoveAt(p);
    return PlaceObject(object, !toFront);
}

// False with a non-null object means that the id was not found, yet the object has been added at
// the tail and belongs to the layer. The caller must not free it on that result.
bool vcCadLayer::InsertAfterObject(vcCadObject* object, const utUuid& after, bool stampSheet) {
    if (!object) return false;
    if (stampSheet && owner_) object->SetSheetIndex(ActiveSheet());
    object->SetLayerId(id_);
    const Position p = Find(after);
    if (!p) {
        objects_.AddTail(object);
        return false;
    }
    return objects_.InsertAfter(p, object);
}

// Both the position and the target are checked before the object is unlinked, so a failed move
// leaves it in its place. A moved object goes onto the target manager's active sheet.
bool vcCadLayer::MoveObjectTo(const utUuid& id, vcCadLayer* target) {
    const Position p = Find(id);
    if (!p || !target) return false;
    vcCadObject* object = RemoveAt(p);
    return target->AddObject(object, true);
}

bool vcCadLayer::MoveAllObjectsTo(vcCadLayer* target) {
    if (!target) return false;
    // Taking from the head and adding at the tail keeps the ordinary objects in their order behind
    // those already in the target.
    while (vcCadObject* object = objects_.RemoveHead()) {
        if (target->owner_) object->SetSheetIndex(target->ActiveSheet());
        target->AddObject(object, false);
    }
    return true;
}

// The pairs must ascend by index, and each index is the object's place in the finished list. For A
// B C with X at 1 and Y at 3, X goes before B, the walk steps on to C at index 3, and Y goes
// before it: A X B Y C. An index beyond the end appends at the tail.
void vcCadLayer::InsertObjectsAt(const std::vector<std::pair<int, vcCadObject*>>& placed) {
    Position p = objects_.GetHeadPosition();
    int index = 0;
    for (const auto& [at, object] : placed) {
        for (; p && index < at; ++index) vcCadObjectList::GetNext(p);
        object->SetLayerId(id_);
        if (p) objects_.InsertBefore(p, object); else objects_.AddTail(object);
        ++index;  // p now stands one place further on
    }
}

vcCadLayer::Position vcCadLayer::Find(const utUuid& id) const {
    for (Position p = objects_.GetHeadPosition(); p;) {
        // GetNext moves p on before the object can be compared, so the position to return is kept
        // first.
        const Position here = p;
        if (vcCadObjectList::GetNext(p)->GetId() == id) return here;
    }
    return nullptr;
}

// Unlinks without deleting: the caller owns the result. The object is read before the removal
// because the position is no longer usable afterwards.
vcCadObject* vcCadLayer::RemoveAt(Position position) {
    if (!position) return nullptr;
    vcCadObject* object = vcCadObjectList::GetAt(position);
    objects_.RemoveAt(position);
    return object;
}

vcCadObject* vcCadLayer::RemoveObject(vcCadObject* object) {
    const Position p = object ? objects_.Find(object) : nullptr;
    return p ? RemoveAt(p) : nullptr;
}

// Each object is compared before its inner objects are searched, and the first match in list order
// wins. The result may therefore lie inside another object and not be a direct member of the
// layer.
vcCadObject* vcCadLayer::FindObjectDeep(const utUuid& id) const {
    for (Position p = objects_.GetHeadPosition(); p;) {
        vcCadObject* o = vcCadObjectList::GetNext(p);
        if (o->GetId() == id) return o;
        if (vcCadObject* inner = o->FindObjectWithId(id)) return inner;
    }
    return nullptr;
}

vcCadObject* vcCadLayer::FindByEntityNumber(std::int32_t entity) const {
    // -1 finds nothing, even when objects carry it as their entity number.
    if (entity == -1) return nullptr;
    for (Position p = objects_.GetHeadPosition(); p;) {
        vcCadObject* o = vcCadObjectList::GetNext(p);
        if (o->GetEntityNumber() == entity) return o;
    }
    return nullptr;
}

void vcCadLayer::DeleteAllObjects() {
    while (vcCadObject* object = objects_.RemoveTail()) delete object;
}

// Meant to be run once for each value of selectedPass: unselected objects are drawn in the false
// pass and selected ones in the true pass. Bitmaps are drawn in the false pass even when selected,
// so that selecting one does not lift it over other objects. An object without the visible flag is
// still drawn if it has the kDrawWhenHidden attribute.
void vcCadLayer::DrawObjects(vcCadView* view, bool selectedPass) {
    if (!visible_) return;
    auto drawOne = [&](vcCadObject* o) {
        if (!OnActiveSheet(o)) return;
        if (!o->TestFlag(vcCadObject::kVisible) && (o->GetAttributes() & vcCadObject::kDrawWhenHidden) == 0) return;
        const bool draw = o->IsBitmap() ? !selectedPass : o->IsSelected() == selectedPass;
        if (draw) o->Draw(view, this, nullptr);
    };
    // Null means that no preselection can be had, and the whole list is drawn. Candidates pass
    // through the same drawOne tests, so the preselection decides nothing about flags, sheets or
    // passes.
    const std::vector<vcCadObject*>* near =
        owner_ && view ? owner_->GetPaintCandidates(this, view->GetPaintBox(), view->GetScale()) : nullptr;
    if (near) {
        for (vcCadObject* o : *near) drawOne(o);
        return;
    }
    objects_.ForEach(drawOne);
}

// Walks from the tail so that, of overlapping objects, the later in the list is hit first, and
// stops at the first hit. An object drawn merely through kDrawWhenHidden cannot be hit.
bool vcCadLayer::HitTestObjects(vcHitTestRequest& request) {
    for (Position p = objects_.GetTailPosition(); p;) {
        vcCadObject* o = vcCadObjectList::GetPrev(p);
        if (o->TestFlag(vcCadObject::kVisible) && OnActiveSheet(o) && o->HitTest(request)) return true;
    }
    return false;
}

// Grows the given box without resetting it, so results of several layers can be gathered in one.
// Objects on other sheets are left out even when visibleOnly is clear.
void vcCadLayer::MergeBounds(geBox2& box, bool visibleOnly) {
    if (visibleOnly && !visible_) return;
    objects_.ForEach([&](vcCadObject* o) {
        if (!OnActiveSheet(o)) return;
        if (visibleOnly && !o->TestFlag(vcCadObject::kVisible)) return;
        const geBox2& b = o->GetBoundingBox();
        if (!b.IsInvalid()) box.Merge(b);
    });
}

void vcCadLayer::SetName(const std::string& name) {
    // An empty name is ignored without a notice. A name already in use is accepted, and lookup by
    // name then gives the first such layer in list order.
    if (name.empty()) return;
    name_ = name;
    if (owner_) owner_->byName_.KeyChanged();
    NotifyChanged();
}

void vcCadLayer::SetLocked(bool locked) {
    locked_ = locked;
    NotifyChanged();
}

void vcCadLayer::SetColour(double red, double green, double blue) {
    // Channels are clamped to 0..1, truncated, and packed with red in the low byte. Red 1.0, green
    // 0.5 and blue 0.0 give 255, 127 and 0, so colour_ becomes 0x007FFF.
    auto byte = [](double c) { return static_cast<std::uint32_t>(std::clamp(c, 0.0, 1.0) * 255.0); };
    colour_ = byte(red) | (byte(green) << 8) | (byte(blue) << 16);
    NotifyChanged();
}

vcCadLayer* vcCadLayer::NotifyChanged() {
    if (owner_) owner_->NotifyLayerChanged(this);
    return this;
}

// ---- vcCadLayerMonitor --------------------------------------------------------------

vcCadLayerMonitor::vcCadLayerMonitor(vcCadLayerManager* manager) : listed_(true) {
    AllMonitors().push_back(this);
    if (manager) Attach(manager);
}

vcCadLayerMonitor::~vcCadLayerMonitor() {
    Detach();
    // A monitor dropped by ResetMonitorList is no longer in the list, and listed_ spares it the
    // search.
    if (listed_) std::erase(AllMonitors(), this);
}

// Detaching first keeps a monitor in at most one manager's list. A null manager just detaches.
void vcCadLayerMonitor::Attach(vcCadLayerManager* manager) {
    Detach();
    if (manager) manager->AddMonitor(this);
}

void vcCadLayerMonitor::Detach() {
    if (manager_) manager_->RemoveMonitor(this);
    manager_ = nullptr;
}

void vcCadLayerMonitor::AttachAllMonitors(vcCadLayerManager* manager) {
    // Works on a copy because a monitor may create or destroy others when told, which changes the
    // list. Monitors that already have a manager keep it, but are told as well.
    const std::vector<vcCadLayerMonitor*> all = AllMonitors();
    for (vcCadLayerMonitor* m : all)
        if (!m->manager_ && manager) m->Attach(manager);
    for (vcCadLayerMonitor* m : all) m->LayersChanged();
}

void vcCadLayerMonitor::ResetMonitorList() {
    for (vcCadLayerMonitor* m : AllMonitors()) m->listed_ = false;
    AllMonitors().clear();
}

std::size_t vcCadLayerMonitor::GetMonitorListSize() { return AllMonitors().size(); }

// ---- vcCadLayerManager --------------------------------------------------------------

vcCadLayerManager::vcCadLayerManager()
    : byName_(&NameKeyOf, KeyTable::Wins::First), byId_(&IdKeyOf, KeyTable::Wins::Last) {}

vcCadLayerManager::~vcCadLayerManager() {
    lbForget(this);
    // A batch may outlive the manager. Clearing its pointer keeps its destructor from calling
    // EndBatch on a freed manager.
    for (Batch* b : batches_) b->manager_ = nullptr;
    batches_.clear();
    // Monitors leave before the layers are deleted, so none is told about a layer that is being
    // destroyed. The copy is needed because Detach erases from monitors_.
    const std::vector<vcCadLayerMonitor*> attached = monitors_;
    for (vcCadLayerMonitor* m : attached) m->Detach();
    // The layers die as the manager's no longer: none leaves the list being walked.
    const std::vector<vcCadLayer*> layers = std::move(layers_);
    layers_.clear();
    active_ = nullptr;
    for (vcCadLayer* layer : layers) {
        layer->owner_ = nullptr;
        delete layer;
    }
}

void vcCadLayerManager::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::uint32_t>(layers_.size());
        for (vcCadLayer* layer : layers_) {
            StepGlobalProgress();
            ar.WriteObject(layer);
        }
        sheets_.Serialize(ar);
        return;
    }
    std::uint32_t version, count;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("vcCadLayerManager::Serialize - wrong version");
    ar >> count;
    ar.CheckCount(count, 2, "vcCadLayerManager::Serialize");
    for (std::uint32_t i = 0; i < count; ++i) {
        StepGlobalProgress();
        std::unique_ptr<vcCadLayer> layer = ar.ReadObjectAs<vcCadLayer>();
        // The manager owns the layer once AddLayer accepts it. Each accepted layer sends its
        // notices, and each visible ordinary one becomes active, so the last of those read stays
        // active.
        if (layer && AddLayer(layer.get(), -1)) layer.release();
    }
    // Version 1 has no sheet data, and sheets_ is then left as it was.
    if (version >= 2) sheets_.Serialize(ar);
}

template <class Fn>
void vcCadLayerManager::ForEachMonitor(Fn fn) {
    // A monitor may detach itself while being told.
    const std::vector<vcCadLayerMonitor*> copy = monitors_;
    // A copied pointer is first compared with the live list and not followed until it is found
    // there. A monitor destroyed earlier in the round has detached itself in its destructor and is
    // passed over.
    for (vcCadLayerMonitor* m : copy)
        if (std::find(monitors_.begin(), monitors_.end(), m) != monitors_.end()) fn(m);
}

bool vcCadLayerManager::AddLayer(vcCadLayer* layer, int position) {
    // A layer already listed, here or by another manager, would be owned twice.
    // The owner is set exactly while a layer is listed (here, cleared by
    // RemoveLayer), so no walk over the layers is needed: reading a drawing of
    // many layers takes no time growing with their square.
    if (!layer || layer->owner_) return false;
    // With a negative position, bitmap and system layers go to the bottom of the list and ordinary
    // ones to the top. atTail tells the key tables whether the new layer stands behind all others,
    // which decides who wins a shared key.
    const bool special = layer->IsBitmapLayer() || layer->IsSystemLayer();
    bool atTail = true;
    if (position < 0) {
        atTail = !special || layers_.empty();
        layers_.insert(special ? layers_.begin() : layers_.end(), layer);
    } else {
        // A position beyond the end is cut back to it: 9 in a list of 3 layers inserts at 3, which
        // counts as the tail.
        const auto p = std::min<std::size_t>(static_cast<std::size_t>(position), layers_.size());
        atTail = p == layers_.size();
        layers_.insert(layers_.begin() + static_cast<std::ptrdiff_t>(p), layer);
    }
    // The owner is set before the monitors are told, so that one of them may at once make the
    // layer active or change it.
    layer->owner_ = this;
    ++layerListStamp_;
    byName_.Added(layer, atTail);
    byId_.Added(layer, atTail);
    NotifyLayerAdded(layer);
    NotifyLayersChanged();
    if (layer->IsVisible() && !special) {
        active_ = layer;
        NotifyActiveLayerChanged(layer);
    }
    return true;
}

// The layer is unlinked but not deleted, and passes to the caller. Null comes back for a layer
// that is not listed here.
vcCadLayer* vcCadLayerManager::RemoveLayer(vcCadLayer* layer) {
    // From the last: taking every layer out from there is linear.
    const auto it = std::find(layers_.rbegin(), layers_.rend(), layer);
    if (!layer || it == layers_.rend()) return nullptr;
    // A reverse iterator's base is the element behind it, so one more step is needed. For the last
    // of A B C, it.base() is the end, while std::next(it).base() is C itself.
    layers_.erase(std::next(it).base());
    layer->owner_ = nullptr;
    ++layerListStamp_;
    byName_.Removed(layer);
    byId_.Removed(layer);
    // Called after the layer has left the list, so the replacement is chosen from the remaining
    // layers; with none left the active layer becomes null.
    if (active_ == layer) SetActiveLayer(nullptr);
    NotifyLayerRemoved(layer);
    NotifyLayersChanged();
    return layer;
}

// Hands over every layer in list order without choosing a new active one. The list and tables are
// emptied before the monitors are told, so a lookup made by a monitor finds none of the layers
// taken.
std::vector<std::unique_ptr<vcCadLayer>> vcCadLayerManager::TakeAllLayers() {
    std::vector<std::unique_ptr<vcCadLayer>> taken;
    taken.reserve(layers_.size());
    const std::vector<vcCadLayer*> layers = std::move(layers_);
    layers_.clear();
    ++layerListStamp_;
    active_ = nullptr;
    byName_.Clear();
    byId_.Clear();
    for (vcCadLayer* layer : layers) {
        layer->owner_ = nullptr;
        taken.emplace_back(layer);
        NotifyLayerRemoved(layer);
    }
    NotifyLayersChanged();
    NotifyActiveLayerChanged(nullptr);
    return taken;
}

// May change the drawing: with no active layer, one is chosen, which can show a hidden layer or
// create a new one.
vcCadLayer* vcCadLayerManager::GetActiveLayer() {
    if (!active_) ChooseActiveLayer();
    return active_;
}

// A listed layer that is not a system layer is taken as it is, even when hidden. Null or a system
// layer asks for a fallback instead, which also returns true, so the caller must read the active
// layer to learn which one was chosen.
bool vcCadLayerManager::SetActiveLayer(vcCadLayer* layer) {
    // Only one of this manager's own layers: any other (removed, another
    // manager's, never added) would be freed or changed without it knowing.
    if (layer && layer->owner_ != this) return false;
    if (layer && !layer->IsSystemLayer()) {
        active_ = layer;
        NotifyActiveLayerChanged(layer);
        return true;
    }
    // The bottom layer serves if it is visible and ordinary, otherwise the first ordinary layer
    // does, hidden or not. If a system layer is still left after that, a default layer is created,
    // and AddLayer makes it active if it is visible.
    active_ = layers_.empty() ? nullptr : layers_.front();
    if (active_ && (!active_->IsVisible() || active_->IsBitmapLayer() || active_->IsSystemLayer())) {
        for (vcCadLayer* l : layers_) {
            if (!l->IsBitmapLayer() && !l->IsSystemLayer()) {
                active_ = l;
                break;
            }
        }
    }
    if (active_ && active_->IsSystemLayer()) CreateDefaultLayer();
    NotifyActiveLayerChanged(active_);
    return true;
}

// Tries the first visible ordinary layer, then the first hidden one, which is made visible because
// new objects will land there, and creates a layer as the last resort.
bool vcCadLayerManager::ChooseActiveLayer() {
    auto user = [](const vcCadLayer* l) { return !l->IsBitmapLayer() && !l->IsSystemLayer(); };
    for (vcCadLayer* l : layers_)
        if (user(l) && l->IsVisible()) return SetActiveLayer(l);
    for (vcCadLayer* l : layers_) {
        if (user(l)) {
            l->SetVisible(true);
            l->NotifyChanged();
            return SetActiveLayer(l);
        }
    }
    return CreateDefaultLayer() != nullptr;
}

vcCadLayer* vcCadLayerManager::CreateDefaultLayer() {
    auto* layer = new vcCadLayer(ResourceName(kDefaultLayerName));
    AddLayer(layer, -1);
    return layer;
}

vcCadLayer* vcCadLayerManager::GetBitmapLayer() {
    for (vcCadLayer* l : layers_)
        if (l->IsBitmapLayer()) return l;
    auto* layer = new vcCadLayer(ResourceName(kBitmapLayerName));
    // Must be set before AddLayer, which reads the flag to put the layer at the bottom and to keep
    // it from becoming active.
    layer->SetBitmapLayer(true);
    AddLayer(layer, -1);
    return layer;
}

vcCadLayer* vcCadLayerManager::GetReservedLayer(bool create) {
    if (vcCadLayer* l = GetLayerWithId(ReservedLayerId())) return l;
    if (!create) return nullptr;
    auto* layer = new vcCadLayer(ReservedLayerId());
    // Set directly, since the layer is not listed yet and there is no table to mark or monitor to
    // tell.
    layer->name_ = ResourceName(kReservedLayerName);
    AddLayer(layer, -1);
    return layer;
}

// When several layers share an id the last one wins, in agreement with IndexOfLayer, which walks
// from the end.
vcCadLayer* vcCadLayerManager::GetLayerWithId(const utUuid& id) const { return byId_.Find(IdKey(id), layers_); }

vcCadLayer* vcCadLayerManager::LookupLayerByName(const std::string& name) const {
    return name.empty() ? nullptr : byName_.Find(LayerNameKey(name), layers_);
}

// ---- vcCadLayerManager::KeyTable ------------------------------------------------------

vcCadLayer* vcCadLayerManager::KeyTable::Find(const std::string& key, const std::vector<vcCadLayer*>& layers) {
    // The table is filled at the first lookup after a change, so many renames in a row cost one
    // rebuild. emplace keeps the first layer of a key; where the last must win, the entry is
    // overwritten as the walk goes on.
    if (stale_) {
        table_.clear();
        shared_ = false;
        for (vcCadLayer* l : layers) {
            const std::string k = keyOf_(*l);
            if (k.empty()) continue;
            const auto [at, added] = table_.emplace(k, l);
            if (added) continue;
            shared_ = true;
            if (wins_ == Wins::Last) at->second = l;
        }
        stale_ = false;
    }
    const auto found = table_.find(key);
    return found == table_.end() ? nullptr : found->second;
}

void vcCadLayerManager::KeyTable::Added(vcCadLayer* layer, bool atTail) {
    if (stale_) return;
    const std::string key = keyOf_(*layer);
    if (key.empty()) return;
    const auto [at, added] = table_.emplace(key, layer);
    if (added) return;
    // A second layer of the key: behind the others it changes nothing for the
    // first, and is the last.
    shared_ = true;
    // A layer inserted before others may come ahead of or behind the one in the table, and its
    // index is not known here, so the next Find rebuilds the table.
    if (!atTail) stale_ = true;
    else if (wins_ == Wins::Last) at->second = layer;
}

void vcCadLayerManager::KeyTable::Removed(const vcCadLayer* layer) {
    if (stale_) return;
    const std::string key = keyOf_(*layer);
    if (key.empty()) return;
    const auto found = table_.find(key);
    // If the table names another layer for this key, taking this one out changes no answer and the
    // entry stays.
    if (found == table_.end() || found->second != layer) return;
    // Another layer of the key may stand beside it, and only a walk finds which.
    if (shared_) stale_ = true;
    else table_.erase(found);
}

void vcCadLayerManager::KeyTable::Clear() {
    table_.clear();
    // An empty table is correct for an empty list, so it counts as up to date, and layers added
    // later go straight into it.
    stale_ = shared_ = false;
}

// Creates the layer when no name matches, regardless of case. An empty name matches nothing, so
// each such call makes another layer. A new visible layer also becomes the active one.
vcCadLayer* vcCadLayerManager::GetLayerWithName(const std::string& name) {
    if (vcCadLayer* l = LookupLayerByName(name)) return l;
    auto* layer = new vcCadLayer(name);
    AddLayer(layer, -1);
    return layer;
}

int vcCadLayerManager::IndexOfLayer(const utUuid& id) const {
    for (std::size_t i = layers_.size(); i-- > 0;)
        if (layers_[i]->GetId() == id) return static_cast<int>(i);
    return -1;
}

// Bitmap layers are counted here, though CountUserLayers leaves them out, so that count is not the
// limit of this index. An index past the last such layer gives null.
vcCadLayer* vcCadLayerManager::GetUserLayerAt(int index) const {
    for (vcCadLayer* l : layers_)
        if (!l->IsSystemLayer() && index-- == 0) return l;
    return nullptr;
}

int vcCadLayerManager::CountUserLayers() const {
    return static_cast<int>(std::count_if(layers_.begin(), layers_.end(), [](const vcCadLayer* l) {
        return !l->IsBitmapLayer() && !l->IsSystemLayer();
    }));
}

// Moves the layer towards the bottom, past the nearest layer that is not a system layer. In A S B
// with S a system layer, moving B skips S and inserts at A's place: B A S. False means there is
// nothing to pass. The target index lies before the erased one and so stays valid.
bool vcCadLayerManager::MoveLayerBackward(vcCadLayer* layer) {
    if (!layer || layer->IsSystemLayer()) return false;
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end()) return false;
    auto i = it - layers_.begin();
    std::ptrdiff_t j = i - 1;
    while (j >= 0 && layers_[static_cast<std::size_t>(j)]->IsSystemLayer()) --j;
    if (j < 0) return false;
    layers_.erase(it);
    layers_.insert(layers_.begin() + j, layer);
    ++layerListStamp_;
    OrderChanged();
    NotifyLayersChanged();
    return true;
}

bool vcCadLayerManager::MoveLayerForward(vcCadLayer* layer) {
    if (!layer || layer->IsSystemLayer()) return false;
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end()) return false;
    const auto n = static_cast<std::ptrdiff_t>(layers_.size());
    std::ptrdiff_t j = (it - layers_.begin()) + 1;
    while (j < n && layers_[static_cast<std::size_t>(j)]->IsSystemLayer()) ++j;
    if (j >= n) return false;
    // The neighbour is kept by pointer because the erase shifts the indexes behind it. In A S B,
    // moving A skips S, finds B again after the erase and inserts behind it: S B A.
    vcCadLayer* neighbour = layers_[static_cast<std::size_t>(j)];
    layers_.erase(it);
    const auto at = std::find(layers_.begin(), layers_.end(), neighbour);
    layers_.insert(at + 1, layer);
    ++layerListStamp_;
    OrderChanged();
    NotifyLayersChanged();
    return true;
}

// Searches direct members of the layers from the bottom up; FindObjectDeep also looks inside
// objects.
vcCadObject* vcCadLayerManager::FindObject(const utUuid& id) const {
    for (vcCadLayer* l : layers_)
        if (const auto p = l->Find(id)) return vcCadObjectList::GetAt(p);
    return nullptr;
}

vcCadObject* vcCadLayerManager::FindObjectDeep(const utUuid& id) const {
    for (vcCadLayer* l : layers_)
        if (vcCadObject* o = l->FindObjectDeep(id)) return o;
    return nullptr;
}

vcCadObject* vcCadLayerManager::FindObjectByEntityNumber(std::int32_t entity) const {
    for (vcCadLayer* l : layers_)
        if (vcCadObject* o = l->FindByEntityNumber(entity)) return o;
    return nullptr;
}

// The layer is found through the object's layer id, so an object whose id names no listed layer is
// not removed. On true the caller owns the object.
bool vcCadLayerManager::RemoveObject(vcCadObject* object) {
    if (!object) return false;
    vcCadLayer* layer = GetLayerWithId(object->GetLayerId());
    return layer && layer->RemoveObject(object) != nullptr;
}

// Groups the objects by layer so that each layer is walked once, however many of its objects are
// wanted. The caller owns the objects returned, which come in the order asked for; nulls and
// objects not found are left out.
std::vector<vcCadObject*> vcCadLayerManager::RemoveObjects(const std::vector<vcCadObject*>& objects) {
    std::unordered_map<vcCadLayer*, std::unordered_set<const vcCadObject*>> wanted;
    for (vcCadObject* object : objects)
        if (object)
            if (vcCadLayer* layer = GetLayerWithId(object->GetLayerId())) wanted[layer].insert(object);
    std::unordered_set<const vcCadObject*> unlinked;
    for (auto& [layer, left] : wanted) {
        // Stops as soon as the last wanted object of this layer is found.
        for (vcCadLayer::Position p = layer->objects_.GetHeadPosition(); p && !left.empty();) {
            const vcCadLayer::Position here = p;
            if (left.erase(vcCadObjectList::GetNext(p)) == 0) continue;
            unlinked.insert(layer->RemoveAt(here));
        }
    }
    std::vector<vcCadObject*> result;
    result.reserve(unlinked.size());
    // Erasing from the set reports an object just once: for x, y, x with y on no layer the result
    // is x alone.
    for (vcCadObject* object : objects)
        if (unlinked.erase(object) > 0) result.push_back(object);
    return result;
}

vcCadObject* vcCadLayerManager::RemoveObjectWithId(const utUuid& id) {
    for (vcCadLayer* l : layers_)
        if (const auto p = l->Find(id)) return l->RemoveAt(p);
    return nullptr;
}

// The removed objects pass to the returned list. Null stands for no ids as well as for no matches,
// so a returned list is not empty.
std::unique_ptr<vcCadObjectList> vcCadLayerManager::RemoveObjectsWithIds(const std::vector<utUuid>& ids) {
    if (ids.empty()) return nullptr;
    auto list = std::make_unique<vcCadObjectList>(true);
    for (const utUuid& id : ids)
        if (vcCadObject* o = RemoveObjectWithId(id)) list->AddTail(o);
    if (list->IsEmpty()) return nullptr;
    return list;
}

std::unique_ptr<vcCadObjectList> vcCadLayerManager::FindObjectsWithIds(const std::vector<utUuid>& ids) const {
    if (ids.empty()) return nullptr;
    // The objects stay on their layers, so this list merely refers to them and must not outlive
    // them.
    auto list = std::make_unique<vcCadObjectList>(false);
    for (const utUuid& id : ids)
        if (vcCadObject* o = FindObject(id)) list->AddTail(o);
    if (list->IsEmpty()) return nullptr;
    return list;
}

int vcCadLayerManager::GetObjectCount() const {
    int n = 0;
    for (vcCadLayer* l : layers_) n += l->GetCount();
    return n;
}

// Tells whether the pointer is a direct member of some layer without following it, so it may be
// asked about an object that is already deleted. A sorted listing of the pointers is kept and made
// again when the layers no longer match their recorded state.
bool vcCadLayerManager::HoldsObject(const vcCadObject* object) const {
    if (!object) return false;
    // std::less orders unrelated pointers reliably, which the built-in comparison does not
    // promise.
    const std::less<const vcCadObject*> before;
    // The count alone would miss one removal followed by one addition; the removal stamp is there
    // to tell such a listing from the current one.
    const auto asListed = [](const vcCadLayer* l) {
        return HeldObjects::Layer{l, l->GetObjects().GetCount(), l->GetObjects().Nodes().RemovalStamp()};
    };
    if (!std::equal(held_.layers.begin(), held_.layers.end(), layers_.begin(), layers_.end(),
                    [&](const HeldObjects::Layer& held, const vcCadLayer* l) { return held == asListed(l); })) {
        ++held_.listings;
        held_.layers.clear();
        held_.objects.clear();
        for (const vcCadLayer* l : layers_) {
            held_.layers.push_back(asListed(l));
            l->GetObjects().ForEach([&](const vcCadObject* o) { held_.objects.push_back(o); });
        }
        std::sort(held_.objects.begin(), held_.objects.end(), before);
    }
    return std::binary_search(held_.objects.begin(), held_.objects.end(), object, before);
}

bool vcCadLayerManager::AddObjects(vcCadObjectList* list, bool useOwnLayer, bool keepSheet) {
    // Objects of a referring list belong to someone else: taking them would free twice.
    if (!list || list->IsEmpty() || !list->OwnsObjects()) return false;
    if (!active_) ChooseActiveLayer();
    if (!active_) return false;
    while (vcCadObject* object = list->RemoveHead()) {
        // With useOwnLayer an object returns to the layer its id names, if that is listed.
        // Otherwise bitmaps go to the bitmap layer, and all else, bitmap previews included, to the
        // active layer. Taking from the head keeps the order, and the list ends up empty.
        vcCadLayer* target = useOwnLayer ? GetLayerWithId(object->GetLayerId()) : nullptr;
        if (!target) target = object->IsBitmap() && !object->IsComponentPreview() ? GetBitmapLayer() : active_;
        target->AddObject(object, !keepSheet);
    }
    return true;
}

void vcCadLayerManager::GetBoundingBox(geBox2& box, bool visibleOnly) {
    for (vcCadLayer* l : layers_) l->MergeBounds(box, visibleOnly);
}

// Tries visible, unlocked layers from the top down and stops at the first hit, with the bitmap
// layer put off to the end wherever it stands. The box index supplies candidates; a cursor or
// tolerance that is not finite, or a negative tolerance, falls back to walking the layers, which
// must give the same order of trial.
bool vcCadLayerManager::HitTestEditableLayers(vcHitTestRequest& request) {
    vcCadLayer* bitmap = nullptr;
    auto editable = [](const vcCadLayer* l) { return l->IsVisible() && !l->IsLocked(); };
    const gePoint2& c = request.cursor;
    const double reach = request.tolerance;
    if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(reach) && reach >= 0.0) {
        if (!boxIndex_) boxIndex_ = std::make_unique<vcObjectBoxIndex>(this);
        // A hit lies within the tolerance of the object's box; the slack covers
        // rounding in the boxes themselves.
        const double slack = reach + 1e-9 * (1.0 + std::abs(c.x) + std::abs(c.y));
        std::vector<const vcObjectBoxIndex::Entry*> found;
        boxIndex_->Query(geBox2{gePoint2{c.x - slack, c.y - slack}, gePoint2{c.x + slack, c.y + slack}}, found);
        // Candidates come layer by layer from the top, each layer's in list
        // order; each run is tried from its end, as the layer's own walk does.
        std::size_t bitmapBegin = 0, bitmapEnd = 0;
        auto tryRun = [&](std::size_t begin, std::size_t end) {
            vcCadLayer* l = found[begin]->layer;
            for (std::size_t k = end; k-- > begin;) {
                vcCadObject* o = found[k]->object;
                if (o->TestFlag(vcCadObject::kVisible) && l->OnActiveSheet(o) && o->HitTest(request)) return true;
            }
            return false;
        };
        // Splits the candidates into runs of one layer: for layers T T M the runs are 0 to 2 and 2
        // to 3, the end excluded. A run of the bitmap layer is merely noted and tried after the
        // others.
        for (std::size_t begin = 0; begin < found.size();) {
            std::size_t end = begin + 1;
            while (end < found.size() && found[end]->layer == found[begin]->layer) ++end;
            vcCadLayer* l = found[begin]->layer;
            if (l->IsBitmapLayer()) {
                bitmap = l;
                bitmapBegin = begin;
                bitmapEnd = end;
            } else if (editable(l) && tryRun(begin, end)) {
                return true;
            }
            begin = end;
        }
        return bitmap && editable(bitmap) && tryRun(bitmapBegin, bitmapEnd);
    }
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        vcCadLayer* l = *it;
        if (l->IsBitmapLayer()) {
            bitmap = l;
            continue;
        }
        if (editable(l) && l->HitTestObjects(request)) return true;
    }
    return bitmap && editable(bitmap) && bitmap->HitTestObjects(request);
}

// One index query serves all layers and both drawing passes of a paint. Null means that the layer
// must be drawn whole, whereas an empty list means that nothing of it lies in the box. The result
// points into paintQuery_ and holds until a query with another box, scale or index generation.
const std::vector<vcCadObject*>* vcCadLayerManager::GetPaintCandidates(const vcCadLayer* layer,
                                                                      const geBox2& paintBox, double scale) {
    static const std::vector<vcCadObject*> kNone;
    // A layer the index does not hold is drawn whole. (The owner is set exactly
    // while the layer is listed: no walk of the layers for each one painted.)
    if (paintBox.IsInvalid() || !layer || layer->owner_ != this) return nullptr;
    if (!boxIndex_) boxIndex_ = std::make_unique<vcObjectBoxIndex>(this);
    PaintQuery& q = paintQuery_;
    const bool same = q.generation != 0 && boxIndex_->IsCurrent() && q.generation == boxIndex_->GetGeneration() &&
                      q.scale == scale && q.box.MinX == paintBox.MinX && q.box.MinY == paintBox.MinY &&
                      q.box.MaxX == paintBox.MaxX && q.box.MaxY == paintBox.MaxY;  // exact: the same paint
    if (!same) {
        // Generation 0 marks the stored query as unusable. It is set before the runs are emptied,
        // so that a failed QueryDrawn does not leave an empty result to be taken for a valid one.
        q.generation = 0;
        q.runs.clear();
        q.runOf.clear();
        std::vector<const vcObjectBoxIndex::Entry*> found;
        if (!boxIndex_->QueryDrawn(paintBox, scale, found)) return nullptr;
        // Entries come layer by layer, each layer's in list order.
        for (const vcObjectBoxIndex::Entry* e : found) {
            // Starting a run on each change of layer relies on the entries of a layer standing
            // together; a second run of the same layer would not be entered in runOf.
            if (q.runs.empty() || q.runs.back().layer != e->layer) {
                q.runOf.emplace(e->layer, q.runs.size());
                q.runs.push_back(PaintRun{e->layer, {}});
            }
            q.runs.back().objects.push_back(e->object);
        }
        q.generation = boxIndex_->GetGeneration();
        q.box = paintBox;
        q.scale = scale;
    }
    const auto run = q.runOf.find(layer);
    return run == q.runOf.end() ? &kNone : &q.runs[run->second].objects;
}

// Takes a snapshot for many lookups in a row. Adding or removing objects does not update it, so it
// must be built again after such a change, before the pointers it returns are used.
bool vcCadLayerManager::BuildSortedObjectIndex() {
    sorted_.clear();
    sorted_.reserve(static_cast<std::size_t>(GetObjectCount()));
    // Each entry keeps a copy of its id, so sorting and searching never reach
    // into the objects themselves.
    for (vcCadLayer* l : layers_) l->GetObjects().ForEach([&](vcCadObject* o) { sorted_.emplace_back(o->GetId(), o); });
    std::sort(sorted_.begin(), sorted_.end(),
              [](const SortedEntry& a, const SortedEntry& b) { return CompareIds(a.first, b.first) < 0; });
    return true;
}

// Searches the snapshot by halving: among 7 entries index 3 is tried first, then 1 or 5, so 3
// probes suffice. lastProbes_ records the number used. Without a built index nothing is found.
vcCadObject* vcCadLayerManager::FindInSortedObjectIndex(const utUuid& id) const {
    lastProbes_ = 0;
    std::ptrdiff_t low = 0, high = static_cast<std::ptrdiff_t>(sorted_.size()) - 1;
    while (high >= low && lastProbes_ < kMaxProbes) {
        ++lastProbes_;
        const std::ptrdiff_t middle = low + (high - low) / 2;
        const SortedEntry& entry = sorted_[static_cast<std::size_t>(middle)];
        const int c = CompareIds(id, entry.first);
        if (c == 0) return entry.second;
        if (c < 0) high = middle - 1; else low = middle + 1;
    }
    return nullptr;
}

void vcCadLayerManager::FreeSortedObjectIndex() {
    sorted_.clear();
    // clear alone would keep the memory reserved.
    sorted_.shrink_to_fit();
}

// Adding a monitor twice has no effect, so it is not told twice. A monitor still listed by another
// manager is not taken off there; Attach sees to that.
void vcCadLayerManager::AddMonitor(vcCadLayerMonitor* monitor) {
    if (!monitor || std::find(monitors_.begin(), monitors_.end(), monitor) != monitors_.end()) return;
    monitors_.push_back(monitor);
    monitor->manager_ = this;
}

void vcCadLayerManager::RemoveMonitor(vcCadLayerMonitor* monitor) {
    std::erase(monitors_, monitor);
    if (monitor && monitor->manager_ == this) monitor->manager_ = nullptr;
}

// Sent at once even inside a batch, as is the notice of removal: the LayersChanged that closes a
// batch does not say which layer came or went.
void vcCadLayerManager::NotifyLayerAdded(vcCadLayer* layer) {
    ForEachMonitor([&](vcCadLayerMonitor* m) { m->LayerAdded(layer); });
}
void vcCadLayerManager::NotifyLayerRemoved(vcCadLayer* layer) {
    ForEachMonitor([&](vcCadLayerMonitor* m) { m->LayerRemoved(layer); });
}
void vcCadLayerManager::NotifyLayerChanged(vcCadLayer* layer) {
    // The batch's LayersChanged tells every layer's state again.
    if (IsInBatch()) {
        heldLayersChanged_ = true;
        return;
    }
    ForEachMonitor([&](vcCadLayerMonitor* m) { m->LayerChanged(layer); });
}
void vcCadLayerManager::NotifyActiveLayerChanged(vcCadLayer* layer) {
    // Only the fact is held. The closing notice passes the layer active by then, so changes in
    // between are not told.
    if (IsInBatch()) {
        heldActiveChanged_ = true;
        return;
    }
    ForEachMonitor([&](vcCadLayerMonitor* m) { m->ActiveLayerChanged(layer); });
}
void vcCadLayerManager::NotifyLayersChanged() {
    if (IsInBatch()) {
        heldLayersChanged_ = true;
        return;
    }
    ForEachMonitor([](vcCadLayerMonitor* m) { m->LayersChanged(); });
}

// Batches may nest or overlap; each is registered until it ends, and a null manager makes one
// without effect. Adding three visible ordinary layers within a batch gives three LayerAdded, then
// one LayersChanged and one ActiveLayerChanged at the end.
vcCadLayerManager::Batch::Batch(vcCadLayerManager* manager) : manager_(manager) {
    if (manager_) manager_->batches_.push_back(this);
}

vcCadLayerManager::Batch::~Batch() {
    if (manager_) manager_->EndBatch(this);
}

void vcCadLayerManager::EndBatch(Batch* batch) {
    std::erase(batches_, batch);
    if (IsInBatch()) return;
    // The flags are cleared before anyone is told, so a monitor that opens a batch of its own
    // starts afresh and does not send the same notices again.
    const bool layers = std::exchange(heldLayersChanged_, false);
    const bool active = std::exchange(heldActiveChanged_, false);
    if (layers) NotifyLayersChanged();
    if (active) NotifyActiveLayerChanged(active_);
}

// Valid indexes run from 0 to the sheet count less one. Choosing the current sheet again succeeds
// without a notice.
bool vcCadLayerManager::SetActiveSheet(std::uint32_t index) {
    if (index == activeSheet_) return true;
    if (index >= GetSheetCount()) return false;
    activeSheet_ = index;
    NotifyLayersChanged();
    return true;
}

void vcCadLayerManager::SetSheetLayout(const gePoint2& origin, double width, double height) {
    sheets_.SetLayout(origin, width, height, 0.0);
}

// Other sheets are those beyond sheet 0, whichever sheet is active.
bool vcCadLayerManager::HasObjectsOnOtherSheets() const {
    for (vcCadLayer* l : layers_)
        for (auto p = l->GetObjects().GetHeadPosition(); p;)
            if (vcCadObjectList::GetNext(p)->GetSheetIndex() != 0) return true;
    return false;
}

// Keeps the objects of sheet 0, not those of the active sheet, and then makes sheet 0 the single
// and active one. It works across all layers, hidden and locked ones included.
bool vcCadLayerManager::RemoveObjectsOnOtherSheets(vcCadObjectList* removed) {
    for (vcCadLayer* l : layers_) {
        for (auto p = l->objects_.GetHeadPosition(); p;) {
            const auto here = p;
            vcCadObject* o = vcCadObjectList::GetNext(p);
            if (o->GetSheetIndex() == 0) continue;
            l->RemoveAt(here);
            // Each unlinked object needs an owner: an owning list receives it, and without one it
            // is deleted. A list that merely refers to objects is not filled.
            if (removed && removed->OwnsObjects()) removed->AddTail(o); else delete o;
        }
    }
    sheets_.SetSheetCount(1);
    activeSheet_ = 0;
    NotifyLayersChanged();
    return true;
}

// Extra objects are removed first, because that step sets the count to 1, and the wanted count is
// set afterwards. A valid box gives the first sheet's origin and size: corners (10, 20) and (610,
// 420) make a 600 by 400 sheet at (10, 20). Monitors are told even when the count is refused,
// since the layout has changed by then.
bool vcCadLayerManager::SetupSheets(std::uint32_t count, const geBox2& box, bool removeExtra,
                                    vcCadObjectList* removed) {
    if (removeExtra && GetSheetCount() > 1) RemoveObjectsOnOtherSheets(removed);
    if (box.IsInvalid()) {
        sheets_.SetLayout(gePoint2{DBL_MAX, DBL_MAX}, 0.0, 0.0, 0.0);
    } else {
        sheets_.SetLayout(gePoint2{box.MinX, box.MinY}, box.MaxX - box.MinX, box.MaxY - box.MinY, 0.0);
    }
    const bool result = sheets_.SetSheetCount(count);
    NotifyLayersChanged();
    return result;
}
