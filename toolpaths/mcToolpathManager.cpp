/*
 * Keeps the toolpath list consistent through every change: the objects and their order, the
 * current index, the number table, the 3D scene and the monitors. Additions run through InsertAt
 * and removals through Unlink, which refuses a toolpath in use; the callers then free numbers,
 * send the specific notice and end with ListChanged, which tells the monitors and checks the
 * numbers. Reading is split in two, so that ReadStored can fail before AppendStored touches the
 * list. The manager is created on first request, while the document pointer is set from outside
 * and may be null.
 */
#include "mcToolpathManager.h"

#include <algorithm>
#include <cassert>

#include "arArchive.h"
#include "mcCompositeToolpath.h"
#include "mcDicedPanel.h"
#include "mcMaterialBlock.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolpath.h"
#include "mcToolpathDocument.h"
#include "q3dDrawable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"

namespace {

// Written by Serialize and used as the upper limit in ReadStored. A field added to the stored form
// needs a higher value here and a version test in ReadStored, so that older records still load.
constexpr std::int32_t kVersion = 3;
// The smallest stored toolpath: an archive class tag of two bytes and more; the
// count is checked against it before anything is read.
constexpr std::size_t kMinToolpathBytes = 2;

// Not owned, and null while no document is set, so the methods below test it before using the
// design view or the toolbox.
mcToolpathDocument* gDocument = nullptr;
std::unique_ptr<mcToolpathManager> gManager;

// A simulation walks the moves of the toolpath it was made for, and a composite's
// run cuts each child in turn: a toolpath is in use while it or any toolpath inside
// it is being simulated.
bool InSimulation(const mcToolpath& toolpath) {
    if (IsToolpathInSimulation(&toolpath)) return true;
    const auto* composite = dynamic_cast<const mcCompositeToolpath*>(&toolpath);
    if (!composite) return false;
    for (std::size_t i = 0; i < composite->GetChildCount(); ++i)
        if (InSimulation(*composite->GetChild(i))) return true;
    return false;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first, because std::equal takes its length from a alone and would
    // read past the end of a shorter b. Only A to Z are folded, independent of the locale: "Pocket
    // 1" equals "POCKET 1", but accented letters must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

// Only the pointer is stored, so the caller has to set null or another document before this one is
// destroyed.
void SetToolpathDocument(mcToolpathDocument* document) { gDocument = document; }
mcToolpathDocument* GetToolpathDocument() { return gDocument; }

// A reference obtained here dangles once ResetToolpathManager has succeeded; the next call then
// makes a new, empty manager.
mcToolpathManager& GetToolpathManager() {
    if (!gManager) gManager = std::make_unique<mcToolpathManager>();
    return *gManager;
}

bool ResetToolpathManager() {
    if (gManager && gManager->AnyInUse()) return false;
    gManager.reset();
    return true;
}

// ---- monitors -----------------------------------------------------------------------

mcToolpathMonitor::mcToolpathMonitor(mcToolpathManager* manager) {
    // During construction the virtual call runs this class's Attach, so an override in a derived
    // class is not reached from here.
    if (manager) Attach(manager);
}

// Removes the monitor from the manager's list, which would otherwise keep a pointer to a destroyed
// object. The call is qualified because the derived part is already gone at this point.
mcToolpathMonitor::~mcToolpathMonitor() { mcToolpathMonitor::Detach(); }

void mcToolpathMonitor::Attach(mcToolpathManager* manager) {
    // Leaving the old manager first keeps a monitor in at most one manager's list, the one
    // manager_ names.
    Detach();
    manager_ = manager;
    if (manager_) manager_->AddMonitor(this);
}

// Clearing manager_ makes a second call do nothing, so an explicit Detach followed by the
// destructor is fine.
void mcToolpathMonitor::Detach() {
    if (manager_) manager_->RemoveMonitor(this);
    manager_ = nullptr;
}

void mcToolpathManager::AddMonitor(mcToolpathMonitor* monitor) {
    // A monitor is listed once however often it is added; otherwise it would get each notice
    // twice.
    if (monitor && std::find(monitors_.begin(), monitors_.end(), monitor) == monitors_.end())
        monitors_.push_back(monitor);
}

void mcToolpathManager::RemoveMonitor(mcToolpathMonitor* monitor) {
    monitors_.erase(std::remove(monitors_.begin(), monitors_.end(), monitor), monitors_.end());
}

// ---- life -----------------------------------------------------------------------------

mcToolpathManager::mcToolpathManager() = default;

mcToolpathManager::~mcToolpathManager() {
    // A running simulation holds the working flag, so nothing that ends the
    // manager (closing the program, a test's reset) can run meanwhile.
    assert(!AnyInUse() && "toolpath manager destroyed during a simulation");
    panelManager_.reset();
    // Detach calls back into RemoveMonitor, which erases from monitors_, so the loop has to walk a
    // copy. Detaching also clears each monitor's manager_, so a monitor that outlives the manager
    // does not call into it later.
    const std::vector<mcToolpathMonitor*> monitors = monitors_;
    for (mcToolpathMonitor* m : monitors) m->Detach();
    toolpaths_.clear();
}

// ---- lookup ----------------------------------------------------------------------------

mcToolpath* mcToolpathManager::GetToolpath(int index) const {
    // Any index outside the list gives null, including the -1 that the index searches return for
    // "not found". FindToolpath and DeleteToolpath rely on this and pass the search result
    // straight on.
    return index >= 0 && index < GetCount() ? toolpaths_[static_cast<std::size_t>(index)].get() : nullptr;
}

mcToolpath* mcToolpathManager::FindToolpath(const utUuid& id) const { return GetToolpath(GetToolpathIndex(id)); }

int mcToolpathManager::GetToolpathIndex(const utUuid& id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (toolpaths_[static_cast<std::size_t>(i)]->GetId() == id) return i;
    return -1;
}

// Compares addresses, not Ids, so a clone with the same Id as a listed toolpath is not found.
int mcToolpathManager::IndexOfToolpath(const mcToolpath* toolpath) const {
    for (int i = 0; i < GetCount(); ++i)
        if (toolpaths_[static_cast<std::size_t>(i)].get() == toolpath) return i;
    return -1;
}

int mcToolpathManager::CountToolpathsInGroup(const utUuid& groupId) const {
    return static_cast<int>(std::count_if(toolpaths_.begin(), toolpaths_.end(),
                                          [&](const auto& t) { return t->IsInGroup(groupId); }));
}

// n counts the members from 0 in list order. It is decremented only at members, because && stops
// earlier for the others: with n = 1 the first member lowers it to 0 and the second is returned.
// Null when the group has no more than n members.
mcToolpath* mcToolpathManager::GetToolpathInGroup(const utUuid& groupId, int n) const {
    for (const auto& t : toolpaths_)
        if (t->IsInGroup(groupId) && n-- == 0) return t.get();
    return nullptr;
}

int mcToolpathManager::CountVisibleToolpaths() const {
    return static_cast<int>(std::count_if(toolpaths_.begin(), toolpaths_.end(),
                                          [](const auto& t) { return t->IsVisible(); }));
}

bool mcToolpathManager::NameExists(const std::string& name) const {
    return std::any_of(toolpaths_.begin(), toolpaths_.end(),
                       [&](const auto& t) { return SameTextIgnoringCase(t->GetName(), name); });
}

// The fallback to the last index suits InsertToolpath, which takes it as the position to insert
// after: a group without members yet leads to an append, and an empty list gives -1, which appends
// too.
int mcToolpathManager::FindFirstInGroup(const utUuid& groupId) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetToolpath(i)->IsInGroup(groupId)) return i;
    return GetCount() - 1;
}

int mcToolpathManager::FindLastInGroup(const utUuid& groupId) const {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetToolpath(i)->IsInGroup(groupId)) return i;
    return GetCount() - 1;
}

// Adds to what the list already holds and skips toolpaths in it, so calling this for several
// members of one group does not produce duplicates.
void mcToolpathManager::CollectGroup(const utUuid& groupId, std::vector<mcToolpath*>& list) const {
    for (const auto& t : toolpaths_)
        if (t->IsInGroup(groupId) && std::find(list.begin(), list.end(), t.get()) == list.end()) list.push_back(t.get());
}

// ---- numbers ----------------------------------------------------------------------------

int mcToolpathManager::AllocateNumber() {
    // Gives the lowest free number and marks it at once, so two calls in a row differ. Entry 0 of
    // the table is never given out, as 0 means "no number". With 1 and 3 taken the answer is 2.
    for (int n = 1; n <= kMaxNumber; ++n) {
        if (numberTable_[static_cast<std::size_t>(n)] == 0) {
            numberTable_[static_cast<std::size_t>(n)] = 1;
            return n;
        }
    }
    return 0;
}

// Rebuilds the table from the toolpaths and compares it with the one kept. True means they agreed;
// false means something was off and has already been repaired by RenumberToolpaths.
bool mcToolpathManager::CheckNumbers() {
    std::array<std::uint8_t, 256> fresh{};
    bool twice = false;
    for (const auto& t : toolpaths_) {
        const int n = t->GetNumber();
        if (n == 0) continue;
        if (fresh[static_cast<std::size_t>(n)]) twice = true;
        fresh[static_cast<std::size_t>(n)] = 1;
    }
    const int marked = static_cast<int>(std::count(fresh.begin() + 1, fresh.end(), 1));
    // Three faults lead to renumbering: a number borne twice, a table that differs from the
    // numbers in the list, and, below 255 toolpaths, a toolpath without a number. In a longer list
    // 0 is legitimate, so that last test is skipped there.
    if (twice || fresh != numberTable_ || (GetCount() < kMaxNumber && marked != GetCount())) {
        RenumberToolpaths();
        return false;
    }
    return true;
}

// Works in two passes so that valid numbers stay put: the first keeps each number in range at its
// first bearer, the second gives the rest the lowest free ones. Numbers 2, 2, 0 become 2, 1, 3.
// Handing out numbers during the first pass could take one that a later toolpath rightly bears.
void mcToolpathManager::RenumberToolpaths() {
    numberTable_.fill(0);
    std::vector<mcToolpath*> queue;
    for (const auto& t : toolpaths_) {
        const int n = t->GetNumber();
        if (n >= 1 && n <= kMaxNumber && numberTable_[static_cast<std::size_t>(n)] == 0)
            numberTable_[static_cast<std::size_t>(n)] = 1;
        else
            queue.push_back(t.get());
    }
    for (mcToolpath* t : queue) t->SetNumber(AllocateNumber());
}

// Reads the number from the toolpath, so it must run before SetNumber(0).
void mcToolpathManager::FreeNumber(mcToolpath& toolpath) {
    const int n = toolpath.GetNumber();
    if (n >= 1 && n <= kMaxNumber) numberTable_[static_cast<std::size_t>(n)] = 0;
}

// ---- changing the list ----------------------------------------------------------------

void mcToolpathManager::ListChanged() {
    // The monitors hear of the change before the numbers are checked, and a renumbering that
    // follows sends no notice from here.
    Notify([](mcToolpathMonitor& m) { m.ToolpathListChanged(); });
    CheckNumbers();
}

// With four toolpaths left, a current index of 4 becomes 3. An empty list gives -1, for which
// Current() is null; the next insertion sets the index again.
void mcToolpathManager::ClampCurrent() { current_ = std::min(current_, GetCount() - 1); }

bool mcToolpathManager::IsInUse(const mcToolpath* toolpath) const { return toolpath && InSimulation(*toolpath); }

bool mcToolpathManager::AnyInUse() const {
    return std::any_of(toolpaths_.begin(), toolpaths_.end(), [this](const auto& t) { return IsInUse(t.get()); });
}

// Changes only the slot in the list. The callers free the number, inform the monitors and correct
// current_ themselves, and the removed toolpath lives as long as they hold the returned pointer.
std::unique_ptr<mcToolpath> mcToolpathManager::Unlink(int index, std::unique_ptr<mcToolpath> replacement) {
    mcToolpath* t = GetToolpath(index);
    // A toolpath being simulated keeps its moves until the run ends.
    if (!t || IsInUse(t)) return nullptr;
    auto it = toolpaths_.begin() + index;
    std::unique_ptr<mcToolpath> old = std::move(*it);
    if (replacement)
        *it = std::move(replacement);
    else
        toolpaths_.erase(it);
    return old;
}

void mcToolpathManager::InsertAt(std::unique_ptr<mcToolpath> toolpath, int at) {
    // Overwrites whatever number the toolpath came with, which is why AppendStored notes the
    // stored numbers before inserting.
    toolpath->SetNumber(AllocateNumber());
    mcToolpath* raw = toolpath.get();
    toolpaths_.insert(toolpaths_.begin() + at, std::move(toolpath));
    current_ = at;
    DrawableListAdd(SceneList(), raw, false, true);
    Notify([raw](mcToolpathMonitor& m) { m.ToolpathAdded(raw); });
}

bool mcToolpathManager::InsertToolpath(std::unique_ptr<mcToolpath> toolpath, int after) {
    if (!toolpath || GetToolpathIndex(toolpath->GetId()) >= 0) return false;
    // An index outside the list means "append". With three toolpaths, after = 0 inserts at 1,
    // while -1 or 3 inserts at 3.
    InsertAt(std::move(toolpath), after >= 0 && after < GetCount() ? after + 1 : GetCount());
    SetCadDocModified();
    ListChanged();
    return true;
}

// Two paths: an unknown Id is inserted next to its group, a known one takes over the slot of its
// predecessor. In both, the other group members are deleted only once the newcomer is listed, so
// their place and colours can pass to it.
bool mcToolpathManager::AddToolpath(std::unique_ptr<mcToolpath> toolpath, bool keepGroup) {
    if (!toolpath) return false;
    mcToolpath* raw = toolpath.get();
    const utUuid groupId = raw->GetGroupId();
    const bool group = keepGroup && raw->HasGroupId();
    const int i = GetToolpathIndex(raw->GetId());
    // Refused before anything changes: a replacement that could remove only part
    // of what it replaces would leave the group half old, half new.
    if (group && std::any_of(toolpaths_.begin(), toolpaths_.end(),
                             [&](const auto& t) { return t->IsInGroup(groupId) && IsInUse(t.get()); }))
        return false;
    // Example with the list A, G1, G2, B and a newcomer of group G: it is inserted after G1, then
    // G1 and G2 are deleted, leaving A, newcomer, B. The newcomer takes the preview colour from
    // the deleted members.
    if (i < 0) {
        const int after = group ? FindFirstInGroup(groupId) : GetCount() - 1;
        const bool ok = InsertToolpath(std::move(toolpath), after);
        if (ok && group) DeleteGroupMembers(groupId, raw, true);
        return ok;
    }
    std::unique_ptr<mcToolpath> old = Unlink(i, std::move(toolpath));
    if (!old) return false;
    // The old number is released before a new one is allocated, so the replacement gets the same
    // number again unless a lower one is free.
    FreeNumber(*old);
    old->SetNumber(0);
    raw->SetNumber(AllocateNumber());
    raw->SetPreviewColourMode(old->GetPreviewColourMode());
    raw->SetPreviewColour(old->GetPreviewColour());
    old.reset();  // the old toolpath goes without a deletion notice
    // Must be set before the group members are deleted, since DeleteGroupMembers shifts current_
    // for each member removed in front of it.
    current_ = i;
    Notify([raw](mcToolpathMonitor& m) { m.ToolpathChanged(raw); });
    // No colours are taken here, as the newcomer already has those of the toolpath it replaced.
    if (group) DeleteGroupMembers(groupId, raw, false);
    DrawableListAdd(SceneList(), raw, false, true);
    ListChanged();
    SetCadDocModified();
    return true;
}

bool mcToolpathManager::DeleteToolpath(const utUuid& id) { return DeleteToolpathAt(GetToolpathIndex(id)); }

bool mcToolpathManager::DeleteToolpathAt(int index) {
    std::unique_ptr<mcToolpath> t = Unlink(index);
    if (!t) return false;
    FreeNumber(*t);
    // The toolpath is already out of the list but still alive and still carries its number, so
    // monitors can identify it. They must not keep the pointer, because the object is destroyed
    // right after.
    Notify([&](mcToolpathMonitor& m) { m.ToolpathDeleted(t.get()); });
    t->SetNumber(0);
    t.reset();
    // Clamped before Current() is read, so that deleting the last entry announces its new
    // neighbour, or null for an empty list. When the current toolpath goes from the middle, the
    // one that moves into its slot becomes current.
    ClampCurrent();
    mcToolpath* now = Current();
    Notify([now](mcToolpathMonitor& m) { m.CurrentToolpathChanged(now); });
    SetCadDocModified();
    ListChanged();
    return true;
}

// A null kept deletes the whole group. Each deletion sends its own notices through
// DeleteToolpathAt, and the index advances only past toolpaths that stay, since a deletion moves
// the next one into slot i.
bool mcToolpathManager::DeleteGroupMembers(const utUuid& groupId, const mcToolpath* kept, bool takeColour) {
    bool any = false, refused = false;
    for (int i = 0; i < GetCount();) {
        mcToolpath* t = GetToolpath(i);
        if (t == kept || !t->IsInGroup(groupId)) {
            ++i;
            continue;
        }
        const std::uint32_t colour = t->GetPreviewColour();
        const std::int32_t colourMode = t->GetPreviewColourMode();
        const int current = current_;
        // Lowered before the deletion, because DeleteToolpathAt already announces the current
        // toolpath. With current_ 2 and member 1 deleted, the current toolpath moves to index 1. A
        // refusal puts the old value back.
        if (i < current_) --current_;
        if (!DeleteToolpathAt(i)) {
            current_ = current;
            refused = true;   // stays listed: step over it
            ++i;
            continue;
        }
        // Runs for each deleted member, so the colour and mode of the last one deleted remain.
        if (takeColour && kept) {
            auto* keeper = const_cast<mcToolpath*>(kept);
            keeper->SetPreviewColour(colour);
            keeper->SetPreviewColourMode(colourMode);
        }
        any = true;
    }
    ClampCurrent();
    return any && !refused;
}

bool mcToolpathManager::DeleteAllToolpaths() {
    bool refused = false;
    for (int i = 0; i < GetCount();) {
        std::unique_ptr<mcToolpath> t = Unlink(i);
        if (!t) {
            refused = true;   // stays listed: step over it
            ++i;
            continue;
        }
        // Released before the notice, while the toolpath still bears its number; toolpaths that
        // stay because they are in use keep theirs.
        FreeNumber(*t);
        Notify([&](mcToolpathMonitor& m) { m.ToolpathDeleted(t.get()); });
        t->SetNumber(0);
    }
    current_ = 0;
    ListChanged();
    ResetToolpathToolbox();
    return !refused;
}

// The index moves with the swapped toolpath, so the same toolpath stays current and no change of
// current is announced. Numbers stay with their toolpaths and do not follow the order.
bool mcToolpathManager::MoveCurrentUp() {
    if (GetCount() < 2 || current_ < 1 || current_ >= GetCount()) return false;
    std::swap(toolpaths_[static_cast<std::size_t>(current_)], toolpaths_[static_cast<std::size_t>(current_ - 1)]);
    --current_;
    SetCadDocModified();
    ListChanged();
    return true;
}

bool mcToolpathManager::MoveCurrentDown() {
    if (GetCount() < 2 || current_ < 0 || current_ >= GetCount() - 1) return false;
    std::swap(toolpaths_[static_cast<std::size_t>(current_)], toolpaths_[static_cast<std::size_t>(current_ + 1)]);
    ++current_;
    SetCadDocModified();
    ListChanged();
    return true;
}

// ---- current and visibility ----------------------------------------------------------------

void mcToolpathManager::SetCurrentToolpath(int index, bool selectVectors) {
    mcToolpath* t = GetToolpath(index);
    if (!t) return;
    current_ = index;
    // Sent even when the toolpath was already current. Monitors are told before the vectors are
    // selected and the toolbox is repainted.
    Notify([t](mcToolpathMonitor& m) { m.CurrentToolpathChanged(t); });
    if (gDocument && selectVectors && t->GetSourceVectors()) {
        gDocument->SelectEntityGroup(*t->GetSourceVectors());
        gDocument->ActivateSelectTool();
        gDocument->RedrawDesignView();
    }
    if (gDocument) gDocument->RepaintToolpathToolbox();
}

void mcToolpathManager::SetToolpathVisible(int index, bool visible, bool redraw) {
    mcToolpath* t = GetToolpath(index);
    // Without a real change neither a redraw nor a notice follows.
    if (!t || t->IsVisible() == visible) return;
    t->SetVisible(visible, redraw);
    if (redraw && gDocument && gDocument->HasToolpathPreview(t->GetId())) gDocument->RedrawDesignView();
    Notify([t](mcToolpathMonitor& m) { m.ToolpathChanged(t); });
}

void mcToolpathManager::SetToolpathVisibleById(const utUuid& id, bool visible, bool redraw) {
    SetToolpathVisible(GetToolpathIndex(id), visible, redraw);
}

void mcToolpathManager::SetToolpathsVisible(bool visible, bool redraw, int exceptIndex) {
    bool previewChanged = false;
    for (int i = 0; i < GetCount(); ++i) {
        mcToolpath* t = GetToolpath(i);
        // The toolpath at exceptIndex gets the opposite state: visible = false with exceptIndex =
        // 2 shows toolpath 2 alone. An index such as -1 exempts none.
        const bool want = i == exceptIndex ? !visible : visible;
        if (t->IsVisible() != want && gDocument && gDocument->HasToolpathPreview(t->GetId())) previewChanged = true;
        // Redrawing is held back for each toolpath, so that the scene is redrawn once after the
        // loop and not once per toolpath.
        t->SetVisible(want, false);
    }
    if (redraw) {
        DrawableListRedrawView(SceneList());
        // previewChanged becomes true only where the loop found gDocument set, which is why the
        // pointer is not tested again.
        if (previewChanged) gDocument->RedrawDesignView();
    }
    ListChanged();
}

void mcToolpathManager::RedrawToolpaths() {
    // The visibility ticks are the user's (the 2D previews and "save all visible
    // toolpaths" follow them): a preview that starts here leaves them as they are.
    bool any = false;
    for (const auto& t : toolpaths_) any = any || t->IsVisible();
    if (!any) return;
    DrawableListRedrawView(SceneList());
    ListChanged();
    if (gDocument) {
        // A false answer ends the method before the views are updated.
        if (!gDocument->ProcessPendingMessages()) return;
        gDocument->UpdateAllViews();
    }
}

void mcToolpathManager::InvalidateAllBounds() {
    for (const auto& t : toolpaths_) t->InvalidateBoundingBox();
}

void mcToolpathManager::SetToolpathName(const utUuid& id, const std::string& name) {
    mcToolpath* t = FindToolpath(id);
    if (!t) return;
    t->SetName(name);
    Notify([t](mcToolpathMonitor& m) { m.ToolpathChanged(t); });
}

void mcToolpathManager::SetToolpathNotes(const utUuid& id, const std::string& notes) {
    mcToolpath* t = FindToolpath(id);
    if (!t) return;
    t->SetNotes(notes);
    Notify([t](mcToolpathMonitor& m) { m.ToolpathChanged(t); });
}

// The copy bears the Id of the original, so it needs a new Id before it can join the same list:
// InsertToolpath would refuse it, and AddToolpath would put it in the place of the original.
std::unique_ptr<mcToolpath> mcToolpathManager::CloneToolpath(const mcToolpath* toolpath) {
    if (!toolpath) return nullptr;
    try {
        std::vector<std::uint8_t> bytes;
        {
            // The inner scope ends the writing archive before its bytes are read back.
            arArchive out(bytes);
            out.WriteObject(toolpath);
        }
        arArchive in{std::span<const std::uint8_t>(bytes)};
        return in.ReadObjectAs<mcToolpath>();
    } catch (const arException&) {
        return nullptr;
    }
}

// ---- the stored form -------------------------------------------------------------------

// A record (or a list read over an existing one) can hold two toolpaths with one
// Id. Both are kept: the later one gets an Id of its own, as a copy would, so
// that lookups by Id find the first one as before, and the user hears of it.
void mcToolpathManager::GiveNewId(mcToolpath& toolpath) {
    utUuid id;
    CreateUuid(id);
    toolpath.SetId(id);
    ShowMessageBox(utFormatC("The toolpath \"%s\" had the same identity as another toolpath and was given a new one.",
                             toolpath.GetName().c_str()),
                   utMB_ICONWARNING);
}

mcDicedPanelManager* mcToolpathManager::GetDicedPanelManager(bool create) {
    // The size of the material block is read only when the manager is made; for an existing one it
    // is not looked at again here.
    if (!panelManager_ && create) {
        const mcMaterialBlock& block = GetAppMaterialBlock();
        // Listed before it is set up, so that monitors told of the set-up find it.
        panelManager_ = std::make_unique<mcDicedPanelManager>();
        panelManager_->SetupTiling(block.GetWidth(), block.GetHeight(), 0, mcDicedBorders());
    }
    return panelManager_.get();
}

void mcToolpathManager::DeletePanelManager() { panelManager_.reset(); }

// The order of the writes is the file format and must match the reads in ReadStored step by step.
void mcToolpathManager::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::int32_t>(GetCount());
        for (const auto& t : toolpaths_) {
            StepGlobalProgress();
            ar.WriteObject(t.get());
        }
        ar << static_cast<std::int32_t>(current_);
        ar.Write(numberTable_.data(), numberTable_.size());
        ar.WriteObject(panelManager_.get());
        return;
    }
    // The whole record is read before anything is appended, so an exception from ReadStored leaves
    // the list as it was.
    AppendStored(ReadStored(ar));
}

// These members are defined here because the header only declares mcToolpath and
// mcDicedPanelManager, and destroying a unique_ptr to them needs the complete types.
mcStoredToolpaths::mcStoredToolpaths() = default;
mcStoredToolpaths::~mcStoredToolpaths() = default;
mcStoredToolpaths::mcStoredToolpaths(mcStoredToolpaths&&) noexcept = default;
mcStoredToolpaths& mcStoredToolpaths::operator=(mcStoredToolpaths&&) noexcept = default;

mcStoredToolpaths mcToolpathManager::ReadStored(arArchive& ar) {
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("mcToolpathManager::Serialize - wrong version");
    ar >> count;
    // Tested before the cast below, which would turn a negative count into a huge unsigned one.
    if (count < 0) throw arException("mcToolpathManager::Serialize - bad toolpath count");
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinToolpathBytes, "mcToolpathManager::Serialize - toolpath count");
    mcStoredToolpaths stored;
    // An object that reads as null is left out, so fewer toolpaths than count may result.
    for (std::int32_t i = 0; i < count; ++i)
        if (std::unique_ptr<mcToolpath> t = ar.ReadObjectAs<mcToolpath>()) stored.toolpaths.push_back(std::move(t));
    ar >> stored.current;
    if (version >= 2) {
        // The table's values are not used, but its 256 bytes must be read to bring the archive to
        // the tiling manager behind them.
        std::array<std::uint8_t, 256> table{};
        ar.Read(table.data(), table.size());  // derived again from the toolpaths
    }
    stored.hasPanelManager = version >= 3;
    if (stored.hasPanelManager) stored.panelManager = ar.ReadObjectAs<mcDicedPanelManager>();
    return stored;
}

void mcToolpathManager::AppendStored(mcStoredToolpaths stored) {
    // Each toolpath keeps the number stored in its colour word when that is 1 to
    // 255 and not yet taken; the others are numbered afresh in list order.
    std::vector<std::pair<mcToolpath*, int>> numbers;
    for (std::unique_ptr<mcToolpath>& t : stored.toolpaths) {
        // Done before the insertion, which would refuse a listed Id and drop the toolpath. As the
        // earlier toolpaths of the record are listed by then, this also catches two with one Id
        // inside the same record.
        if (GetToolpathIndex(t->GetId()) >= 0) GiveNewId(*t);
        mcToolpath* raw = t.get();
        const int number = raw->GetNumber();
        if (InsertToolpath(std::move(t), GetCount() - 1)) numbers.emplace_back(raw, number);
    }
    // A version 3 record without a tiling manager removes the present one; older records leave it
    // alone.
    if (stored.hasPanelManager) panelManager_ = std::move(stored.panelManager);
    // The insertions gave provisional numbers; the stored ones are put back here, and
    // RenumberToolpaths settles clashes in favour of the earlier toolpath. With number 1 already
    // listed and stored numbers 1 and 5, the result is 1, 2, 5.
    for (auto& [t, number] : numbers) t->SetNumber(number);
    RenumberToolpaths();
    // Each insertion made its toolpath current, so the stored index is applied last: 7 in a list
    // of three becomes 2. The empty list is handled apart because std::clamp requires an upper
    // bound not below the lower one.
    current_ = GetCount() > 0 ? std::clamp(stored.current, 0, GetCount() - 1) : 0;
}
