/*
 * Keeps a tree of nodes under root_, a separate list of masters with use counts, and the monitors
 * that are told of changes. Instances name their master by id; AddMasterReference and
 * ReleaseMaster move its count, and ValidateMasters compares counts with the instances found in
 * the tree. Edits go through root_ first and are then announced by NotifyMonitors. Nodes reach the
 * tree through root_, which is unhooked while reading and destroying so that dying nodes release
 * nothing. Tree and monitor point at each other, and either side can start or end the link.
 */
#include "cmModelTree.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

#include "arArchive.h"
#include "cmActiveComponentNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"

AR_IMPLEMENT_SERIAL_ABSTRACT(cmModelTree, arObject, 1)
AR_IMPLEMENT_SERIAL(vmmObjectNode, arObject, 1)

namespace {

// Version 2 added the master list behind the root; an older tree ends after the root.
constexpr std::int32_t kTreeVersion = 2;
constexpr std::int32_t kEntryVersion = 1;
// Smallest stored master entry: a two-byte object tag.
constexpr std::size_t kMinEntryBytes = 2;

// The process-wide list of monitors.
struct MonitorRegistry {
    // Guards the list, not the monitors in it.
    std::mutex lock;
    std::vector<cmModelTreeMonitor*> monitors;
};

MonitorRegistry& Registry()
{
    // Made on first use, so a monitor that is itself a global object can register whatever order
    // the program's globals are built in.
    static MonitorRegistry registry;
    return registry;
}

bool IsActiveComponent(const cmObjectNode& node)
{
    // The active component lives in a library above this one; it is known by name.
    return std::string_view(node.GetRuntimeClass().name) == "cmActiveComponentNode";
}

}  // namespace

// ---- Master entries ---------------------------------------------------------------

vmmObjectNode::vmmObjectNode() = default;

vmmObjectNode::vmmObjectNode(std::unique_ptr<cmObjectNode> node, std::int32_t count)
    : node_(std::move(node)), count_(count)
{
}

vmmObjectNode::~vmmObjectNode() = default;

void vmmObjectNode::Serialize(arArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kEntryVersion << count_;
        ar.WriteObject(node_.get());
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kEntryVersion) throw arException("vmmObjectNode::Serialize - wrong version");
    // The stored count is taken as it is; ValidateMasters can compare it with the instances later.
    ar >> count_;
    // One owner: a master is never shared with the tree or another entry.
    node_ = ar.ReadObjectAs<cmObjectNode>();
    if (!node_) return;
    // A master stands outside the tree and so has no parent. A group also needs the links among
    // its descendants restored after reading.
    node_->SetParent(nullptr);
    if (auto* group = dynamic_cast<cmGroupNode*>(node_.get())) group->RelinkDescendants();
}

// ---- Monitors ---------------------------------------------------------------------

cmModelTreeMonitor::cmModelTreeMonitor(cmModelTree* tree)
{
    {
        MonitorRegistry& registry = Registry();
        const std::lock_guard guard(registry.lock);
        registry.monitors.push_back(this);
    }
    // Runs after the lock is released, since std::mutex cannot be locked twice by one thread and
    // attaching leads into other code. The class is named because a virtual call would not reach a
    // derived class from a constructor.
    if (tree) cmModelTreeMonitor::Attach(tree);
}

cmModelTreeMonitor::~cmModelTreeMonitor()
{
    // Leaves the tree first, so that it keeps no pointer to a monitor that is going away.
    cmModelTreeMonitor::Detach();
    MonitorRegistry& registry = Registry();
    const std::lock_guard guard(registry.lock);
    auto& list = registry.monitors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void cmModelTreeMonitor::Attach(cmModelTree* tree)
{
    if (tree_ && tree_ != tree) Detach();
    // Set before AddMonitor, which calls Attach back when the monitor does not yet point at the
    // tree.
    tree_ = tree;
    if (tree) tree->AddMonitor(this);
}

void cmModelTreeMonitor::Detach()
{
    cmModelTree* tree = tree_;
    // Cleared before RemoveMonitor, which then sees that the monitor has let go and does not call
    // Detach again.
    tree_ = nullptr;
    if (tree) tree->RemoveMonitor(this);
}

// The default handlers do nothing, so a derived monitor overrides just the events it needs.
void cmModelTreeMonitor::OnNodeAdded(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeDetached(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeChanged(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeRenamed(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeSelected(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeDeselected(cmObjectNode*) {}
void cmModelTreeMonitor::OnComponentActivated(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeIdChanged(cmObjectNode*, const utUuid&) {}
void cmModelTreeMonitor::OnComponentDeactivated(cmObjectNode*) {}
void cmModelTreeMonitor::OnTreeRebuilt() {}
void cmModelTreeMonitor::OnCompositeModelUpdated() {}
void cmModelTreeMonitor::OnNodeShown(cmObjectNode*) {}
void cmModelTreeMonitor::OnNodeHidden(cmObjectNode*) {}

// Returns a copy, so callers can loop and call into monitors without holding the lock.
std::vector<cmModelTreeMonitor*> GetRegisteredModelTreeMonitors()
{
    MonitorRegistry& registry = Registry();
    const std::lock_guard guard(registry.lock);
    return registry.monitors;
}

void AttachModelTreeMonitors(cmModelTree* tree)
{
    if (!tree) return;
    // The whole list is attached before one refresh, so the monitors are told of the rebuild when
    // the others are in place too.
    for (cmModelTreeMonitor* monitor : GetRegisteredModelTreeMonitors()) monitor->Attach(tree);
    tree->RefreshMonitors();
}

void DetachModelTreeMonitors()
{
    for (cmModelTreeMonitor* monitor : GetRegisteredModelTreeMonitors()) monitor->Detach();
}

void ResetModelTreeMonitorRegistry()
{
    MonitorRegistry& registry = Registry();
    const std::lock_guard guard(registry.lock);
    // Only empties the list: the monitors are not detached and keep their trees.
    registry.monitors.clear();
}

// ---- Tree: construction, archive --------------------------------------------------

cmModelTree::cmModelTree()
{
    root_.SetTree(this);
    root_.SetColourMode(3);
}

cmModelTree::~cmModelTree()
{
    // Monitors go first, so they hear nothing of the teardown and keep no pointer to this tree.
    RemoveAllMonitors();
    // The instances die without a tree to release masters in: the masters go
    // with the list anyway.
    root_.SetTree(nullptr);
    root_.DeleteAllChildren();
    masters_.clear();
}

void cmModelTree::Serialize(arArchive& ar)
{
    if (ar.IsStoring()) {
        // A component being edited is a stand-in that must never reach a file:
        // its own refusal is thrown before the tree writes its first byte.
        if (auto* active = dynamic_cast<cmActiveComponentNode*>(FindNode(cmActiveComponentNode::kActiveNodeId)))
            active->Serialize(ar);
        ar << kTreeVersion;
        root_.Serialize(ar);
        ar << static_cast<std::int32_t>(masters_.size());
        for (const auto& entry : masters_) ar.WriteObject(entry.get());
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kTreeVersion) throw arException("cmModelTree::Serialize - wrong version");
    // No node read finds this tree until the read is over: a node that dies
    // half-way must not release masters it never referenced, and nothing is told.
    struct Unhook {
        cmGroupNode& root;
        cmModelTree* tree;
        ~Unhook() {
            // The destructor runs on a normal return and on an exception alike, so the root gets
            // its tree back in both cases.
            root.SetParent(nullptr);
            root.SetTree(tree);
        }
    } unhook{root_, this};
    // unhook was built before the read scope below and is therefore destroyed after it: the scope
    // re-links the nodes while the root still has no tree.
    root_.SetTree(nullptr);
    // The scope re-links the top-level nodes from the second root copy to the
    // root and deletes the copy, also when the read fails.
    cmGroupReadScope scope(ar, &root_);
    root_.Serialize(ar);
    // Set again because reading the root may have replaced the value from the constructor.
    root_.SetColourMode(3);
    if (version < 2) return;
    std::int32_t count = 0;
    ar >> count;
    // Tested while the count is still signed; converted first, -1 would become a huge number.
    if (count < 0) throw arException("cmModelTree::Serialize - damaged tree");
    // Checked at two bytes per entry before the reserve below, so that a damaged count does not
    // turn into a request for memory: 1000 entries need at least 2000 bytes.
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinEntryBytes, "master");
    masters_.reserve(masters_.size() + static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<vmmObjectNode> entry = ar.ReadObjectAs<vmmObjectNode>();
        if (!entry) throw arException("cmModelTree::Serialize - damaged tree");
        masters_.push_back(std::move(entry));
    }
}

// ---- Structure --------------------------------------------------------------------

cmGroupNode* cmModelTree::FindGroup(const utUuid& groupId) const
{
    // A nil id stands for the root. The root's own id is compared here because FindNode searches
    // below the root.
    if (IsNilUuid(groupId) || groupId == root_.GetId()) return const_cast<cmGroupNode*>(&root_);
    // An unknown id and the id of a node that is not a group both come out as null.
    return dynamic_cast<cmGroupNode*>(FindNode(groupId));
}

bool cmModelTree::AddNode(std::unique_ptr<cmObjectNode>& node, bool atTail, const utUuid& groupId)
{
    cmGroupNode* group = FindGroup(groupId);
    // Remembered beforehand, because AddChild takes the node over and the caller's pointer can no
    // longer name it.
    cmObjectNode* added = node.get();
    if (!group || !group->AddChild(node, atTail)) return false;
    NotifyMonitors(cmModelTreeMonitor::kNodeAdded, added);
    return true;
}

bool cmModelTree::InsertBeside(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId, bool after)
{
    cmObjectNode* added = node.get();
    // Two answers come back: placed tells whether the node stands beside the sibling, an emptied
    // node tells that the tree took it. With an unknown sibling the caller gets false although the
    // node is in the tree.
    const bool placed = after ? root_.InsertChildAfter(node, siblingId) : root_.InsertChildBefore(node, siblingId);
    // Taken also when the sibling was unknown (appended at the end): the monitors
    // must learn of every node in the tree.
    if (!node && added) NotifyMonitors(cmModelTreeMonitor::kNodeAdded, added);
    return placed;
}

bool cmModelTree::InsertAfter(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId)
{
    return InsertBeside(node, siblingId, true);
}

bool cmModelTree::InsertBefore(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId)
{
    return InsertBeside(node, siblingId, false);
}

// Gives an instance a master of its own: the master is copied, the instance cloned, and the clone,
// pointed at the copy, is put right after the original. The original instance and its master stay
// as they are. The result belongs to the tree.
cmInstanceNode* cmModelTree::ResolveInstance(const cmInstanceNode& instance)
{
    const vmmObjectNode* entry = FindMasterEntry(instance.GetMasterId());
    const auto* master = entry ? dynamic_cast<const cmModelNode*>(entry->GetNode()) : nullptr;
    if (!master) return nullptr;
    std::unique_ptr<cmObjectNode> copy = master->CopyAsNewMaster();
    // Tested before the tree is changed, so a copy that failed or is broken leaves no trace in the
    // list.
    if (!copy || copy->IsBroken()) return nullptr;
    std::unique_ptr<cmObjectNode> clone = instance.Clone();
    auto* resolved = dynamic_cast<cmInstanceNode*>(clone.get());
    if (!resolved) return nullptr;
    const utUuid copyId = copy->GetId();
    AddMaster(copy);
    // Without purge: the copy was just added with count 0, and a purge here would delete it before
    // the clone refers to it.
    ReleaseMaster(instance.GetMasterId(), false);   // the reference the clone took
    resolved->SetMasterId(copyId);
    AddMasterReference(copyId);
    InsertAfter(clone, instance.GetId());
    // Called for the boxes it sets in the new instance; the box handed back is not used.
    geBox2 box;
    resolved->CalculateBoundingBox(box);
    return resolved;
}

std::unique_ptr<cmObjectNode> cmModelTree::DetachNode(const utUuid& id)
{
    std::unique_ptr<cmObjectNode> node = root_.DetachChild(id, true);
    NotifyMonitors(cmModelTreeMonitor::kNodeDetached, node.get());
    return node;
}

std::int32_t cmModelTree::DeleteInstancesOf(const utUuid& masterId) { return root_.DeleteInstancesOf(masterId, true); }

void cmModelTree::OnNodeSelectedChanged(const utUuid& id, bool selected)
{
    cmObjectNode* node = FindNode(id);
    if (!node) return;
    if (!selected) {
        NotifyMonitors(cmModelTreeMonitor::kNodeDeselected, node);
        return;
    }
    // A selection is kept within one group. If a selected node has another parent than this one,
    // the others are deselected, including those in this node's own group. The list is gathered
    // first, so deselecting does not disturb the loop.
    NodeList others;
    GetSelectedNodes(others, true);
    const bool acrossGroups =
        std::any_of(others.begin(), others.end(), [&](const cmObjectNode* n) { return n->GetParent() != node->GetParent(); });
    if (acrossGroups)
        for (cmObjectNode* other : others)
            if (other != node) other->SetSelected(false);
    NotifyMonitors(cmModelTreeMonitor::kNodeSelected, node);
}

void cmModelTree::OnNodeVisibilityChanged(const utUuid& id, bool visible)
{
    if (cmObjectNode* node = FindNode(id))
        NotifyMonitors(visible ? cmModelTreeMonitor::kNodeShown : cmModelTreeMonitor::kNodeHidden, node);
}

cmMeshModel* cmModelTree::GetWorkingCopy() { return nullptr; }
cmMeshModel* cmModelTree::GetOverlayModel() { return nullptr; }
std::int32_t cmModelTree::GetOverlayCombineMode() { return 0; }

bool cmModelTree::ReorderChildren(const IdList& ids, const utUuid& groupId)
{
    // An empty list is refused before the group is looked up, and the monitors are not told.
    cmGroupNode* group = ids.empty() ? nullptr : FindGroup(groupId);
    if (!group || !group->ReorderChildren(ids)) return false;
    RefreshMonitors();
    return true;
}

void cmModelTree::ClearRenderMarks()
{
    for (const auto& node : root_.GetChildren()) node->SetRenderMark(false);
}

void cmModelTree::RecalculateBounds() { root_.GetBoundingBox(); }

// ---- Finding ----------------------------------------------------------------------

cmObjectNode* cmModelTree::FindNode(const utUuid& id) const { return root_.FindChild(id, true); }


// Runs the height through the top-level nodes in their order, as a render pass would, and answers
// the last one that changed it. If A raises it to 3, B leaves it at 3 and C raises it to 5, the
// answer is C. A hit inside a group answers the group, since the loop does not descend.
cmObjectNode* cmModelTree::FindNodeAtPoint(const gePoint2& world)
{
    if (world.IsInvalid() || !std::isfinite(world.x) || !std::isfinite(world.y)) return nullptr;
    const cmRenderScope pass(root_);
    cmObjectNode* answer = nullptr;
    float running = cmNoDataHeight;
    for (const auto& node : root_.GetChildren()) {
        const float h = node->GetHeightAtPoint(world, running, nullptr, false, false, cmCellIndex{});
        if (h != running) {   // exact: the node changed the running height
            answer = node.get();
            running = h;
        }
    }
    return answer;
}

bool cmModelTree::GetChildIds(IdList& list, const utUuid& groupId) const
{
    list.clear();
    const cmGroupNode* group = FindGroup(groupId);
    if (!group) return false;
    for (const auto& child : group->GetChildren()) list.push_back(child->GetId());
    // False covers both an unknown group and one without children; the list is empty in both
    // cases.
    return !list.empty();
}

bool cmModelTree::GetPreviousSiblingId(const utUuid& id, utUuid& out) const
{
    return root_.GetPreviousSiblingId(id, out);
}

void cmModelTree::GetSelectedNodes(NodeList& list, bool descend) const { root_.GetSelectedChildren(list, descend); }

void cmModelTree::GetSelectedNodeIds(IdList& list, bool descend) const { root_.GetSelectedChildIds(list, descend); }

std::int32_t cmModelTree::CountSelectedNodes(bool descend) const
{
    std::int32_t count = 0;
    root_.CountSelected(count, descend);
    return count;
}

// ---- Masters ----------------------------------------------------------------------

vmmObjectNode* cmModelTree::FindMasterEntry(const utUuid& id) const
{
    // An entry may hold no node, so that is tested before the id is compared.
    for (const auto& entry : masters_)
        if (entry->GetNode() && entry->GetNode()->GetId() == id) return entry.get();
    return nullptr;
}

cmObjectNode* cmModelTree::FindMaster(const utUuid& id) const
{
    const vmmObjectNode* entry = FindMasterEntry(id);
    return entry ? entry->GetNode() : nullptr;
}

bool cmModelTree::AddMaster(std::unique_ptr<cmObjectNode>& node) { return InsertMaster(node, masters_.size()); }

// A node whose id is already in the list is refused and stays with the caller. A new master starts
// with count 0, so a purge removes it unless AddMasterReference follows.
bool cmModelTree::InsertMaster(std::unique_ptr<cmObjectNode>& node, std::size_t index)
{
    if (!node || FindMasterEntry(node->GetId())) return false;
    // An index past the end appends: 9 in a list of 3 becomes 3.
    const auto at = masters_.begin() + static_cast<std::ptrdiff_t>(std::min(index, masters_.size()));
    masters_.insert(at, std::make_unique<vmmObjectNode>(std::move(node), 0));
    return true;
}

bool cmModelTree::AddMasterReference(const utUuid& id)
{
    vmmObjectNode* entry = FindMasterEntry(id);
    if (!entry) return false;
    entry->SetCount(entry->GetCount() + 1);
    return true;
}

bool cmModelTree::ReleaseMaster(const utUuid& id, bool purge)
{
    // An instance without a master has nothing to release, which counts as success.
    if (IsNilUuid(id)) return true;
    vmmObjectNode* entry = FindMasterEntry(id);
    if (!entry) return false;
    entry->SetCount(entry->GetCount() - 1);
    // The purge takes out the other unused masters as well, not just this one.
    if (purge && entry->GetCount() <= 0) PurgeUnusedMasters();
    return true;
}

// Hands the master over whatever its count; instances that name it keep the id.
std::unique_ptr<cmObjectNode> cmModelTree::RemoveMaster(const utUuid& id)
{
    const auto it = std::find_if(masters_.begin(), masters_.end(), [&](const auto& e) {
        return e->GetNode() && e->GetNode()->GetId() == id;
    });
    if (it == masters_.end()) return nullptr;
    std::unique_ptr<cmObjectNode> node = (*it)->TakeNode();
    masters_.erase(it);
    return node;
}

bool cmModelTree::TakeUnusedMasters(OwnedNodeList& list)
{
    // The stable form keeps the order in both halves: counts {1, 0, 2, 0} leave the first and
    // third entry in the list and hand over the second and fourth in that order.
    const auto unused = std::stable_partition(masters_.begin(), masters_.end(),
                                              [](const auto& e) { return e->GetCount() > 0; });
    // Noted before the erase, which makes the iterators invalid.
    const bool any = unused != masters_.end();
    for (auto it = unused; it != masters_.end(); ++it)
        if (std::unique_ptr<cmObjectNode> node = (*it)->TakeNode()) list.push_back(std::move(node));
    masters_.erase(unused, masters_.end());
    return any;
}

bool cmModelTree::PurgeUnusedMasters()
{
    // The masters die with this list at the return, after masters_ has been cut, so code run by
    // their destructors finds a consistent list.
    OwnedNodeList doomed;
    return TakeUnusedMasters(doomed);
}

// Counts the instances below a group against their masters; `allFound` turns
// false for a master id without entry. False stops the walk: a node that may not
// stand in the tree (a master placed in it), or nesting past the chain limit.
bool cmModelTree::CountMasterUses(const cmGroupNode& group, MasterCounts& counts, bool& allFound,
                                  std::int32_t depth) const
{
    for (const auto& child : group.GetChildren()) {
        if (const auto* inner = dynamic_cast<const cmGroupNode*>(child.get())) {
            // The root's children have depth 0. The limit bounds the recursion, so nesting that is
            // too deep ends the walk instead of exhausting the stack.
            if (depth >= cmObjectNode::kMaxTreeDepth || !CountMasterUses(*inner, counts, allFound, depth + 1))
                return false;
            continue;
        }
        if (const auto* instance = dynamic_cast<const cmInstanceNode*>(child.get())) {
            // An instance known to lack its master is no error and is not counted.
            if (instance->IsMasterMissing()) continue;
            vmmObjectNode* entry = FindMasterEntry(instance->GetMasterId());
            if (!entry) {
                // The walk goes on, so the remaining masters still get their counts.
                allFound = false;
                continue;
            }
            const auto counted =
                std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == entry; });
            if (counted == counts.end()) counts.emplace_back(entry, 1);
            else ++counted->second;
            continue;
        }
        // Besides groups and instances, only the active component may stand in the tree.
        if (!IsActiveComponent(*child)) return false;
    }
    return true;
}

bool cmModelTree::ValidateMasters()
{
    // Links are restored before the count; a false result here makes the final answer false but
    // does not stop the check.
    bool valid = root_.RelinkDescendants();
    MasterCounts counts;
    // A stopped walk has incomplete numbers, so no entry is changed.
    if (!CountMasterUses(root_, counts, valid, 0)) return false;
    for (const auto& [entry, count] : counts) {
        // Corrects and reports at once: a stored count of 3 with two instances becomes 2 and the
        // answer is false. False therefore means that something was wrong on entry, though it may
        // be right now.
        if (entry->GetCount() != count) valid = false;
        entry->SetCount(count);
    }
    return valid;
}

// ---- Rendering --------------------------------------------------------------------

bool cmModelTree::RenderTree(cmMeshModel* field, q3dTextureImage* texture, cmOwnerMap* ownerMap, bool markedOnly,
                             utProgressBar* progress)
{
    if (!field) return false;
    const cmRenderScope pass(root_);
    return root_.RenderIntoModel(*field, texture, ownerMap, markedOnly, progress);
}

// ---- Notifications ----------------------------------------------------------------

void cmModelTree::OnNodeChanged(const utUuid& id)
{
    // An id that is not in the tree tells nobody; the handlers below behave the same way.
    if (cmObjectNode* node = FindNode(id)) NotifyMonitors(cmModelTreeMonitor::kNodeChanged, node);
}

void cmModelTree::OnNodeRenamed(const utUuid& id)
{
    if (cmObjectNode* node = FindNode(id)) NotifyMonitors(cmModelTreeMonitor::kNodeRenamed, node);
}

void cmModelTree::OnNodeIdChanged(const utUuid& newId, const utUuid& oldId)
{
    // The node already carries the new id, so it is looked up by that one; the old id goes along
    // for monitors that kept it.
    if (cmObjectNode* node = FindNode(newId)) NotifyMonitors(cmModelTreeMonitor::kNodeIdChanged, node, oldId);
}

// Monitors may attach or detach others while being told: each is called only
// while it is still attached.
template <class Call>
void cmModelTree::ForEachMonitor(Call&& call)
{
    // Looping over monitors_ itself would break when a monitor attaches or detaches during the
    // call. One that attaches now is not told of this event.
    const std::vector<cmModelTreeMonitor*> snapshot = monitors_;
    for (cmModelTreeMonitor* monitor : snapshot)
        if (std::find(monitors_.begin(), monitors_.end(), monitor) != monitors_.end()) call(*monitor);
}

void cmModelTree::NotifyMonitors(std::int32_t event, cmObjectNode* node, const utUuid& oldId)
{
    // While notify_ is off, events are dropped and not saved for later.
    if (!notify_) return;
    using M = cmModelTreeMonitor;
    switch (event) {
    case M::kNodeAdded: ForEachMonitor([&](M& m) { m.OnNodeAdded(node); }); break;
    case M::kNodeDetached: ForEachMonitor([&](M& m) { m.OnNodeDetached(node); }); break;
    case M::kNodeChanged: ForEachMonitor([&](M& m) { m.OnNodeChanged(node); }); break;
    case M::kComponentActivated: ForEachMonitor([&](M& m) { m.OnComponentActivated(node); }); break;
    case M::kComponentDeactivated: ForEachMonitor([&](M& m) { m.OnComponentDeactivated(node); }); break;
    case M::kNodeSelected: ForEachMonitor([&](M& m) { m.OnNodeSelected(node); }); break;
    case M::kNodeDeselected: ForEachMonitor([&](M& m) { m.OnNodeDeselected(node); }); break;
    case M::kNodeIdChanged: ForEachMonitor([&](M& m) { m.OnNodeIdChanged(node, oldId); }); break;
    case M::kTreeRebuilt: ForEachMonitor([&](M& m) { m.OnTreeRebuilt(); }); break;
    case M::kCompositeModelUpdated: ForEachMonitor([&](M& m) { m.OnCompositeModelUpdated(); }); break;
    case M::kNodeShown: ForEachMonitor([&](M& m) { m.OnNodeShown(node); }); break;
    case M::kNodeHidden: ForEachMonitor([&](M& m) { m.OnNodeHidden(node); }); break;
    case M::kNodeRenamed: ForEachMonitor([&](M& m) { m.OnNodeRenamed(node); }); break;
    default: break;
    }
}

void cmModelTree::RefreshMonitors() { NotifyMonitors(cmModelTreeMonitor::kTreeRebuilt, nullptr); }

// ---- Monitors ---------------------------------------------------------------------

void cmModelTree::AddMonitor(cmModelTreeMonitor* monitor)
{
    if (!monitor) return;
    // Put in the list before Attach, which calls AddMonitor again; that second call finds the
    // monitor listed and its tree set, and ends there.
    if (std::find(monitors_.begin(), monitors_.end(), monitor) == monitors_.end()) monitors_.push_back(monitor);
    if (monitor->GetTree() != this) monitor->Attach(this);
}

bool cmModelTree::RemoveMonitor(cmModelTreeMonitor* monitor)
{
    const auto it = std::find(monitors_.begin(), monitors_.end(), monitor);
    if (it == monitors_.end()) return false;
    // Erased before Detach, which calls RemoveMonitor again; that call finds nothing and returns
    // false.
    monitors_.erase(it);
    if (monitor->GetTree() == this) monitor->Detach();
    return true;
}

// RemoveMonitor shortens the list on each pass, so the loop ends; taking from the back moves no
// other entry.
void cmModelTree::RemoveAllMonitors()
{
    while (!monitors_.empty()) RemoveMonitor(monitors_.back());
}
