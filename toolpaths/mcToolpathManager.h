#pragma once
// The job's list of toolpaths: it owns them, keeps the user's order and one
// current toolpath, numbers each 1 to 255 (unique while listed; 0 when all are
// taken), puts them into the 3D scene, tells its monitors of every change and
// stores the list with the document.
//
//     mcToolpathManager& m = GetToolpathManager();
//     m.AppendToolpath(std::move(toolpath));       // numbered, current, in the scene
//     m.DeleteToolpath(id);
//
// Changes to the list tell the shell the document is modified and end with
// ToolpathListChanged and a check of the numbers. The open document marks itself
// from the monitor notices (every change but a new current toolpath), so renames
// and visibility changes, which reach only the monitors, count as well. The tiling manager
// (mcDicedPanel.h) is made on demand and stored with the list (null when none).
//
// A toolpath that a simulation is walking (mcSimulationPostProcessor.h), or a
// composite with such a toolpath inside, is in use: nothing removes or replaces
// it until the run ends. Every removal passes through one guarded step; the
// operations that meet a toolpath in use answer false and leave it listed (a
// delete of several goes on with the others).
//
// Stored form, version 3: i32 3; i32 count; count toolpaths as archive objects;
// i32 Current; 256 bytes number table (v2); the tiling manager as an archive
// object (v3). Reading throws "mcToolpathManager::Serialize - wrong version" above
// 3; a toolpath keeps its stored number when that is 1 to 255 and not yet given.
// Reading appends to the list; a toolpath whose Id is already listed gets a new
// Id, with a warning message. A reader that must look at the toolpaths before
// they join the job (the document's open) reads the list apart with ReadStored
// and hands it over with AppendStored, which is what Serialize does in one go.
// User-interface thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utUuid.h"

class arArchive;
class arObject;
class cmMeshModel;
class mcDicedPanelManager;
class mcToolpath;
class mcToolpathManager;
class q3dGraphicsView;
class utProgressBar;

// A stored list as read, before any list holds it: the toolpaths keep the
// numbers stored with them, nothing is in the 3D scene and nobody is told.
struct mcStoredToolpaths {
    mcStoredToolpaths();
    ~mcStoredToolpaths();
    mcStoredToolpaths(mcStoredToolpaths&&) noexcept;
    mcStoredToolpaths& operator=(mcStoredToolpaths&&) noexcept;

    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
    std::int32_t current = 0;             // as stored, not yet clamped
    bool hasPanelManager = false;         // version 3: the stored one replaces the list's
    std::unique_ptr<mcDicedPanelManager> panelManager;
};

class mcToolpathMonitor {
public:
    explicit mcToolpathMonitor(mcToolpathManager* manager = nullptr);
    virtual ~mcToolpathMonitor();
    mcToolpathMonitor(const mcToolpathMonitor&) = delete;
    mcToolpathMonitor& operator=(const mcToolpathMonitor&) = delete;

    virtual void Attach(mcToolpathManager* manager);
    virtual void Detach();
    virtual void ToolpathAdded(mcToolpath* toolpath) { (void)toolpath; }
    virtual void ToolpathDeleted(mcToolpath* toolpath) { (void)toolpath; }
    virtual void ToolpathChanged(mcToolpath* toolpath) { (void)toolpath; }
    virtual void CurrentToolpathChanged(mcToolpath* toolpath) { (void)toolpath; }
    virtual void ToolpathListChanged() {}

    mcToolpathManager* GetManager() const { return manager_; }

private:
    mcToolpathManager* manager_ = nullptr;
};

class mcToolpathManager {
public:
    static constexpr int kMaxNumber = 255;

    mcToolpathManager();
    ~mcToolpathManager();
    mcToolpathManager(const mcToolpathManager&) = delete;
    mcToolpathManager& operator=(const mcToolpathManager&) = delete;

    // ---- lookup ---------------------------------------------------------------------
    int GetCount() const { return static_cast<int>(toolpaths_.size()); }
    mcToolpath* GetToolpath(int index) const;
    mcToolpath* FindToolpath(const utUuid& id) const;
    int GetToolpathIndex(const utUuid& id) const;
    int IndexOfToolpath(const mcToolpath* toolpath) const;
    int CountToolpathsInGroup(const utUuid& groupId) const;
    mcToolpath* GetToolpathInGroup(const utUuid& groupId, int n) const;
    int CountVisibleToolpaths() const;
    bool NameExists(const std::string& name) const;
    // Index of the first or last member; of the last toolpath when none is a
    // member; -1 for an empty list.
    int FindFirstInGroup(const utUuid& groupId) const;
    int FindLastInGroup(const utUuid& groupId) const;
    void CollectGroup(const utUuid& groupId, std::vector<mcToolpath*>& list) const;
    int GetCurrentIndex() const { return current_; }
    mcToolpath* Current() const { return GetToolpath(current_); }

    // ---- numbers ----------------------------------------------------------------------
    int AllocateNumber();
    bool CheckNumbers();
    void RenumberToolpaths();
    bool IsNumberTaken(int n) const { return n >= 0 && n <= kMaxNumber && numberTable_[n] != 0; }

    // ---- changing the list ------------------------------------------------------------
    // After `after` (an index; -1 appends). False, dropping the toolpath, for none
    // or an Id already listed.
    bool InsertToolpath(std::unique_ptr<mcToolpath> toolpath, int after = -1);
    bool AppendToolpath(std::unique_ptr<mcToolpath> toolpath) { return InsertToolpath(std::move(toolpath), -1); }
    // Inserts, or replaces the toolpath with the same Id in its place. With
    // keepGroup the newcomer replaces the other members of its group. False,
    // dropping the toolpath and changing nothing, when the toolpath it would
    // replace or (with keepGroup) a member of its group is in use.
    bool AddToolpath(std::unique_ptr<mcToolpath> toolpath, bool keepGroup);
    // False for none and for a toolpath in use.
    bool DeleteToolpath(const utUuid& id);
    bool DeleteToolpathAt(int index);
    // True when members were deleted and none was refused for being in use.
    bool DeleteGroupMembers(const utUuid& groupId, const mcToolpath* kept, bool takeColour);
    // False when toolpaths in use had to stay; all others are deleted.
    bool DeleteAllToolpaths();
    bool MoveCurrentUp();
    bool MoveCurrentDown();

    // ---- current and visibility --------------------------------------------------------
    void SetCurrentToolpath(int index, bool selectVectors);
    void SetToolpathVisible(int index, bool visible, bool redraw);
    void SetToolpathVisibleById(const utUuid& id, bool visible, bool redraw);
    void SetToolpathsVisible(bool visible, bool redraw, int exceptIndex);
    // Before a preview: with any toolpath visible, the 3D scene is redrawn, the
    // list change told, the pending window messages processed and the document's
    // views updated. No toolpath's visibility changes.
    void RedrawToolpaths();
    void InvalidateAllBounds();

    void SetToolpathName(const utUuid& id, const std::string& name);
    void SetToolpathNotes(const utUuid& id, const std::string& notes);

    // A deep copy through an in-memory archive (same Id); null on an archive error.
    static std::unique_ptr<mcToolpath> CloneToolpath(const mcToolpath* toolpath);

    // ---- editing, recalculation and duplication (mcToolpathEditing.cpp) -----------------
    // A toolpath names the form that made it in its string parameter
    // "EditingDialog" (mcEditingDialogRegistry.h); these operations reach that form
    // by the name. The older name "Machine2dDialog" is rewritten in the toolpath's
    // parameters first: "uiPocketMachineForm" unless the int "OperationType"
    // (default -1) is 0, then "uiProfileMachineForm". An unknown name shows
    // "Unknown toolpath type (Error:1035)".

    // Opens the form of the toolpath at the index in the toolpath toolbox. Nothing
    // while the program is working, without a document or for a bad index. While
    // rotary wrapping is on the user is asked (text 863) to switch it off first;
    // only Yes goes on. Shift and Ctrl held open the imported-toolpath form for any
    // toolpath; without "EditingDialog" the toolpath's own Edit runs.
    void EditToolpath(int index);
    // Recalculates from the toolpath's stored settings with the job's position data
    // (validated first): the form's loader, then its calculation, which hands the
    // new toolpath to this manager (so `toolpath` may be gone afterwards). A profile
    // without pass depths gets them from its cut depth and the tool's stepdown: the
    // form then loads from a filled copy that lives only until its calculation
    // returns, and the listed toolpath keeps what it stored.
    // False for an imported toolpath (text 670), an unknown name, or a failing
    // loader or calculation. Progress may be null.
    bool RecalculateToolpath(mcToolpath* toolpath, utProgressBar* progress);
    // Recalculates every toolpath without a group and the first member of each
    // group (a group is recalculated as one), in list order, under a progress bar
    // titled by text 116. Each name, followed by "\n", is appended to `successText`
    // or `failureText`; a loader or calculation that throws fails that toolpath
    // (its line in the failure text carries the reason) and the run goes on; after
    // a Cancel every remaining toolpath fails. Then `cancelled` is set and the
    // below-material check runs. False when any failed.
    bool RecalculateAllToolpaths(std::string& successText, std::string& failureText, bool& cancelled);
    // Renames the toolpath (listed or not) to the first of "base [b+1]" ...
    // "base [b+100]" that no listed toolpath bears (ASCII case ignored), where a
    // name "base [b]" gives base and b, and any other name is the base with b 0.
    // A number that does not fit an int is no number. All 100 taken: unchanged.
    void MakeUniqueName(mcToolpath& toolpath);
    // Copies the toolpath (a grouped one with its whole group, under a new group
    // id) after it, after its group's last member, or at the end with `atEnd`. The
    // copies get new Ids; the first becomes current. An imported toolpath whose
    // source vectors are one toolpath outline has the outline duplicated by the
    // document too, and the copies name the new outline. The first copy, or null
    // for an unlisted Id or a copy that failed (nothing is added then).
    mcToolpath* DuplicateToolpath(const utUuid& id, bool atEnd, bool uniqueName);
    // DuplicateToolpath with a unique name, after the toolpath at the index.
    mcToolpath* DuplicateToolpathAt(int index);
    // Cuts the toolpath at the index into the model (the simulation target's grid
    // with a run of its own when null), shown in the view. A finite double
    // parameter "_SimulationMinZ" simulates a copy clamped to that Z instead. False
    // for a bad index or a failed or cancelled run.
    bool SimulateToolpathAt(int index, cmMeshModel* model, q3dGraphicsView* view, bool drawTool);
    // With toolpaths listed and `askFirst`: only text 237. Otherwise, unless
    // wrapping is on or the list is empty, one message (texts 238, 239 per toolpath,
    // 240) naming each toolpath whose 3D box reaches more than 0.001 below the
    // material block's bottom, with its depth below the top.
    void WarnToolpathsBelowMaterial(bool askFirst);

    // The tiling manager; with `create`, one is made when there is none: one
    // panel over the job's material block, mode 0, no borders.
    mcDicedPanelManager* GetDicedPanelManager(bool create);
    void DeletePanelManager();
    void DiscardTilingManager() { DeletePanelManager(); }

    // ---- templates (mcToolpathTemplate.cpp) -----------------------------------------------
    // Saves the current toolpath (with its group) or every visible one (grouped
    // ones with their groups) as a template file; LoadToolpathTemplate appends the
    // file's templates. Both report file problems to the user and answer false;
    // both need the template host (mcToolpathTemplateHost.h), the open document.
    bool SaveToolpathTemplate(const std::string& path, bool currentOnly);
    bool LoadToolpathTemplate(const std::string& path);

    void Serialize(arArchive& ar);
    // The two halves of reading: ReadStored throws as Serialize does and changes
    // no list; AppendStored appends what it read as Serialize would.
    static mcStoredToolpaths ReadStored(arArchive& ar);
    void AppendStored(mcStoredToolpaths stored);

    // Monitors (not owned).
    void AddMonitor(mcToolpathMonitor* monitor);
    void RemoveMonitor(mcToolpathMonitor* monitor);

    // True while a simulation walks one of the listed toolpaths.
    bool AnyInUse() const;

private:
    void ListChanged();
    // Numbers the toolpath, puts it at `at`, makes it current, adds it to the 3D
    // scene and announces it; the caller ends with the list-changed notices.
    void InsertAt(std::unique_ptr<mcToolpath> toolpath, int at);
    // Rewrites "Machine2dDialog"; answers the form name to use.
    static std::string RewriteOldFormName(mcToolpath& toolpath);
    bool RecalculateOne(const utUuid& id, utProgressBar* progress, std::string& reason);
    void FreeNumber(mcToolpath& toolpath);
    bool IsInUse(const mcToolpath* toolpath) const;
    // The one way out of the list: takes the toolpath at `index` out, putting
    // `replacement` in its place when given. Null, changing nothing (a replacement
    // is dropped), for a bad index or a toolpath in use.
    std::unique_ptr<mcToolpath> Unlink(int index, std::unique_ptr<mcToolpath> replacement = nullptr);
    void GiveNewId(mcToolpath& toolpath);
    void ClampCurrent();
    template <class Fn>
    void Notify(Fn&& fn) {
        const std::vector<mcToolpathMonitor*> monitors = monitors_;
        for (mcToolpathMonitor* m : monitors) fn(*m);
    }

    std::vector<std::unique_ptr<mcToolpath>> toolpaths_;
    int current_ = 0;
    std::vector<mcToolpathMonitor*> monitors_;
    std::array<std::uint8_t, 256> numberTable_{};
    std::unique_ptr<mcDicedPanelManager> panelManager_;
};

// The process-wide manager.
mcToolpathManager& GetToolpathManager();
// Deletes every toolpath and forgets the monitors (tests). False, changing
// nothing, while a simulation walks one of its toolpaths.
bool ResetToolpathManager();
