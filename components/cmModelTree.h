#pragma once
// The component tree of a document: a root group whose children are the
// top-level components, the list of master models that instances name by id,
// and the monitors told of every change. The document's model manager derives
// from it.
//
//     cmModelTree tree;
//     std::unique_ptr<cmObjectNode> master = MakeModelNode();   // heights of its own
//     utUuid id = master->GetId();
//     tree.AddMaster(master);
//     std::unique_ptr<cmObjectNode> a = std::make_unique<cmInstanceNode>(id, &tree);
//     tree.AddNode(a, true);
//     tree.RecalculateBounds();
//     tree.RenderTree(&field, nullptr, nullptr, false, nullptr);
//
// Ownership: the root group owns the tree's nodes; each master entry owns its
// master node. Inserts take `std::unique_ptr<cmObjectNode>&` and move from it
// when the node is taken (see cmGroupNode.h: an insert beside an unknown sibling
// takes the node but answers false); a refused node stays with the caller.
// Operations given an unknown id answer false or null and change nothing.
//
// Notifications: with the notify flag set, every attached cmModelTreeMonitor is
// told of additions, detaches, changes, selection, visibility, reordering and the
// model manager's events, in attach order (NotifyMonitors and its event numbers).
//
// Stored form: i32 version 2, the root group's own Serialize (not an object
// reference), i32 master count, each master entry as an object reference of
// class vmmObjectNode (i32 version 1, i32 reference count, the master as an
// object reference of class cmObjectNode). Because the root is written outside
// the object table, the first top-level node writes a second copy of the root as
// its parent; the reader re-links the top-level nodes to the real root, sets its
// colour mode 3 and deletes the copy (cmGroupNode::ReadParentReference). Unknown
// versions throw "cmModelTree::Serialize - wrong version" and
// "vmmObjectNode::Serialize - wrong version"; damaged child lists
// "cmGroupNode::Serialize - damaged tree". A failed read leaves no leak and no
// dangling parent link; the document then discards the tree. A tree that holds
// an active component node (cmActiveComponentNode) refuses to be written with
// that node's archive error before it writes a byte.
//
// Threads: user-interface thread; RenderTree spreads rows over utParallelRows
// (nodes only read, each row written by one thread, progress on the caller).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "arObject.h"
#include "cmGroupNode.h"
#include "utUuid.h"

class cmInstanceNode;
class cmMeshModel;
class cmModelTree;
class q3dTextureImage;
class utProgressBar;

// An entry of the master list: the master node (owned) and how many instances
// refer to it.
class vmmObjectNode : public arObject {
    AR_DECLARE_SERIAL(vmmObjectNode)

public:
    vmmObjectNode();
    vmmObjectNode(std::unique_ptr<cmObjectNode> node, std::int32_t count);
    ~vmmObjectNode() override;

    // i32 version 1, i32 count, the node as an object reference. Reading clears
    // the master's parent link (masters are not in the tree).
    void Serialize(arArchive& ar) override;

    cmObjectNode* GetNode() const { return node_.get(); }
    std::unique_ptr<cmObjectNode> TakeNode() { return std::move(node_); }
    std::int32_t GetCount() const { return count_; }
    void SetCount(std::int32_t count) { count_ = count; }

private:
    std::unique_ptr<cmObjectNode> node_;
    std::int32_t count_ = 0;
};

// An observer of one component tree. Every monitor joins a process-wide registry
// while it lives (AttachModelTreeMonitors); the events do nothing here.
class cmModelTreeMonitor {
public:
    // Event numbers of cmModelTree::NotifyMonitors.
    enum Event : std::int32_t {
        kNodeAdded = 0,
        kNodeDetached = 1,
        kNodeChanged = 2,
        kComponentActivated = 3,
        kComponentDeactivated = 4,
        kNodeSelected = 5,
        kNodeDeselected = 6,
        kNodeIdChanged = 7,
        kTreeRebuilt = 8,
        kCompositeModelUpdated = 9,
        kNodeShown = 10,
        kNodeHidden = 11,
        kNodeRenamed = 12,
    };

    // Joins the registry and, given a tree, attaches to it.
    explicit cmModelTreeMonitor(cmModelTree* tree = nullptr);
    // Detaches from its tree and leaves the registry.
    virtual ~cmModelTreeMonitor();
    cmModelTreeMonitor(const cmModelTreeMonitor&) = delete;
    cmModelTreeMonitor& operator=(const cmModelTreeMonitor&) = delete;

    // Leaves any other tree, points at this one and joins its list (once).
    virtual void Attach(cmModelTree* tree);
    // Leaves the tree it is attached to.
    virtual void Detach();
    virtual void OnNodeAdded(cmObjectNode* node);
    virtual void OnNodeDetached(cmObjectNode* node);
    virtual void OnNodeChanged(cmObjectNode* node);
    virtual void OnNodeRenamed(cmObjectNode* node);
    virtual void OnNodeSelected(cmObjectNode* node);
    virtual void OnNodeDeselected(cmObjectNode* node);
    virtual void OnComponentActivated(cmObjectNode* node);
    virtual void OnNodeIdChanged(cmObjectNode* node, const utUuid& oldId);
    virtual void OnComponentDeactivated(cmObjectNode* node);
    virtual void OnTreeRebuilt();
    virtual void OnCompositeModelUpdated();
    virtual void OnNodeShown(cmObjectNode* node);
    virtual void OnNodeHidden(cmObjectNode* node);

    cmModelTree* GetTree() const { return tree_; }

private:
    cmModelTree* tree_ = nullptr;   // not owned
};

// Attaches every registered monitor to a newly opened document's tree, then
// tells them OnTreeRebuilt (RefreshMonitors).
void AttachModelTreeMonitors(cmModelTree* tree);
// Detaches every registered monitor from its tree.
void DetachModelTreeMonitors();
// The registered monitors, in construction order.
std::vector<cmModelTreeMonitor*> GetRegisteredModelTreeMonitors();
// Empties the registry without touching the monitors (tests only: monitors that
// outlive a test must not stay registered).
void ResetModelTreeMonitorRegistry();

class cmModelTree : public arObject {
    AR_DECLARE_SERIAL(cmModelTree)

public:
    using NodeList = std::vector<cmObjectNode*>;
    using IdList = std::vector<utUuid>;
    using OwnedNodeList = std::vector<std::unique_ptr<cmObjectNode>>;

    // Empty root (colour mode 3), notify on.
    cmModelTree();
    // Detaches every monitor and deletes the root's children; master entries die
    // with the list.
    ~cmModelTree() override;
    cmModelTree(const cmModelTree&) = delete;
    cmModelTree& operator=(const cmModelTree&) = delete;

    void Serialize(arArchive& ar) override;

    // --- Structure (virtual: the model manager overrides several) -----------------

    // Into the root, or into the group with that id (nil or the root's id: the
    // root); false for a missing group or a node the group refuses. Monitors:
    // OnNodeAdded.
    virtual bool AddNode(std::unique_ptr<cmObjectNode>& node, bool atTail, const utUuid& groupId = utUuid{});
    // Into the root after / before the top-level node with that id (nil: at the
    // head). An unknown sibling appends the node at the end and answers false;
    // the monitors are still told, so that they know every node in the tree.
    virtual bool InsertAfter(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId);
    virtual bool InsertBefore(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId);
    // Gives the instance a master of its own: a copy of its master's heights,
    // entered in the master list, and a clone of the instance that uses it,
    // inserted after the instance. Null when the master is not a model node or
    // cannot be copied. The caller removes the instance it passed in.
    virtual cmInstanceNode* ResolveInstance(const cmInstanceNode& instance);
    // The node with that id (searching groups), taken out of its group; nodes
    // that use it as master are deleted. Monitors: OnNodeDetached (null too).
    virtual std::unique_ptr<cmObjectNode> DetachNode(const utUuid& id);
    // Deletes every node below the root that uses the master; how many.
    virtual std::int32_t DeleteInstancesOf(const utUuid& masterId);
    // Called by a node whose selected flag changed: selecting keeps the selection
    // inside one group (the others are deselected), then OnNodeSelected; else
    // OnNodeDeselected.
    virtual void OnNodeSelectedChanged(const utUuid& id, bool selected);
    // OnNodeShown / OnNodeHidden.
    virtual void OnNodeVisibilityChanged(const utUuid& id, bool visible);
    // The model manager's working height field; none here.
    virtual cmMeshModel* GetWorkingCopy();
    virtual cmMeshModel* GetOverlayModel();
    virtual std::int32_t GetOverlayCombineMode();

    // The names other parts of the program use.
    bool InsertNode(std::unique_ptr<cmObjectNode>& node, bool atTail, const utUuid& groupId = utUuid{}) {
        return AddNode(node, atTail, groupId);
    }
    bool InsertNodeAfter(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId) {
        return InsertAfter(node, siblingId);
    }

    // --- Finding ------------------------------------------------------------------

    bool IsEmpty() const { return root_.GetChildCount() == 0; }
    cmGroupNode& GetRoot() { return root_; }
    const cmGroupNode& GetRoot() const { return root_; }
    // Anywhere below the root (depth first, list order); null when none.
    cmObjectNode* FindNode(const utUuid& id) const;
    // The top-level node that the composite shows at a world point (the last one
    // that changed the running height); null for an invalid point or no data.
    cmObjectNode* FindNodeAtPoint(const gePoint2& world);
    // Empties the list, then the ids of the children of the root (nil id) or of
    // that group (false when it is not a group in the tree); true when not empty.
    bool GetChildIds(IdList& list, const utUuid& groupId) const;
    // The top-level node before the one with that id (nil for the first).
    bool GetPreviousSiblingId(const utUuid& id, utUuid& out) const;
    void GetSelectedNodes(NodeList& list, bool descend) const;
    void GetSelectedNodeIds(IdList& list, bool descend) const;
    // The selected nodes of the root's list (descending: and inside selected groups).
    std::int32_t CountSelectedNodes(bool descend) const;

    // --- Masters ------------------------------------------------------------------

    vmmObjectNode* FindMasterEntry(const utUuid& id) const;
    cmObjectNode* FindMaster(const utUuid& id) const;
    // A new entry with count 0 at the end; false (node left with the caller) for
    // none or an id already entered.
    bool AddMaster(std::unique_ptr<cmObjectNode>& node);
    // As AddMaster, but the entry goes at that index of the list (the end when
    // past it): a master given back takes its former place, so that the stored
    // list is as before it left.
    bool InsertMaster(std::unique_ptr<cmObjectNode>& node, std::size_t index);
    bool AddMasterReference(const utUuid& id);
    // True for a nil id; false when absent; count - 1, then with purge and a
    // count of 0 or less every unused master is deleted.
    bool ReleaseMaster(const utUuid& id, bool purge);
    // The entry removed; its node handed back (null when absent).
    std::unique_ptr<cmObjectNode> RemoveMaster(const utUuid& id);
    // Deletes every entry with a count of 0 or less; true when any.
    bool PurgeUnusedMasters();
    // As Purge, but the nodes are appended to the list; true when any.
    bool TakeUnusedMasters(OwnedNodeList& list);
    // After a document is read: parent links repaired and master counts set to
    // the instances found; true when everything was right already.
    bool ValidateMasters();
    std::size_t GetMasterCount() const { return masters_.size(); }
    const std::vector<std::unique_ptr<vmmObjectNode>>& GetMasters() const { return masters_; }

    bool ReleaseMasterReference(const utUuid& id, bool purge) { return ReleaseMaster(id, purge); }
    std::unique_ptr<cmObjectNode> TakeMasterModel(const utUuid& id) { return RemoveMaster(id); }
    bool TakeUnreferencedMasters(OwnedNodeList& list) { return TakeUnusedMasters(list); }

    // --- Structure ------------------------------------------------------------------

    // The root (nil) or that group takes the order of the ids; false for an empty
    // list, a missing group or ids that do not name every child once. Monitors:
    // OnTreeRebuilt.
    bool ReorderChildren(const IdList& ids, const utUuid& groupId);
    // SetRenderMark(false) on every top-level node.
    void ClearRenderMarks();
    // The root's GetBoundingBox.
    void RecalculateBounds();

    // --- Rendering ------------------------------------------------------------------

    // Draws every component into the field. With an owner map each cell is
    // combined over its current height and the map records the cell's top-level
    // component (cmOwnerMap); without one the components combine from no data and
    // replace the cell. The texture (may be null; one texel a cell at scale 1)
    // gives the colour below each cell and takes back the colour reported there.
    // Cells outside the root's box are left alone. False without a field, for an
    // empty field or a root box that misses it, or when the progress cancelled
    // (the cells then hold a partial render). Masters are looked up once before
    // the rows and dropped after, also when a row throws.
    bool RenderTree(cmMeshModel* field, q3dTextureImage* texture, cmOwnerMap* ownerMap, bool markedOnly,
                    utProgressBar* progress);

    // --- Notifications ----------------------------------------------------------------

    // Called by nodes in the tree: find the node and tell the monitors.
    void OnNodeChanged(const utUuid& id);
    void OnNodeRenamed(const utUuid& id);
    void OnNodeIdChanged(const utUuid& newId, const utUuid& oldId);
    // One event by its number (cmModelTreeMonitor::Event); nothing with notify off
    // or for an unknown number.
    void NotifyMonitors(std::int32_t event, cmObjectNode* node, const utUuid& oldId = utUuid{});
    // OnTreeRebuilt when notify is set.
    void RefreshMonitors();
    bool GetNotify() const { return notify_; }
    void SetNotify(bool notify) { notify_ = notify; }

    // --- Monitors ---------------------------------------------------------------------

    // Appends the monitor once and points it at this tree.
    void AddMonitor(cmModelTreeMonitor* monitor);
    // False when it is not attached.
    bool RemoveMonitor(cmModelTreeMonitor* monitor);
    // From the last attached.
    void RemoveAllMonitors();
    const std::vector<cmModelTreeMonitor*>& GetMonitors() const { return monitors_; }

private:
    cmGroupNode* FindGroup(const utUuid& groupId) const;
    bool InsertBeside(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId, bool after);
    template <class Call>
    void ForEachMonitor(Call&& call);
    using MasterCounts = std::vector<std::pair<vmmObjectNode*, std::int32_t>>;
    bool CountMasterUses(const cmGroupNode& group, MasterCounts& counts, bool& allFound, std::int32_t depth) const;

    bool notify_ = true;
    cmGroupNode root_;
    std::vector<std::unique_ptr<vmmObjectNode>> masters_;
    std::vector<cmModelTreeMonitor*> monitors_;   // not owned, attach order
};
