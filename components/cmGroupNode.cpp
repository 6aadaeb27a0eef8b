#include "cmGroupNode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "arArchive.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelTree.h"
#include "q3dTextureImage.h"
#include "utParallelRows.h"

AR_IMPLEMENT_SERIAL(cmGroupNode, cmObjectNode, 1)

namespace {

constexpr std::int32_t kVersion = 3;
// Deepest level a stored node may have (root children are level 1): as many as a
// parent chain may be long (cmObjectNode::kMaxTreeDepth), so that every node read
// can find its tree.
constexpr int kMaxListLevel = cmObjectNode::kMaxTreeDepth;
// Smallest stored child: a two-byte object tag.
constexpr std::size_t kMinChildBytes = 2;

[[noreturn]] void ThrowDamaged() { throw arException("cmGroupNode::Serialize - damaged tree"); }

cmGroupNode* AsGroup(cmObjectNode* node) { return dynamic_cast<cmGroupNode*>(node); }

struct UuidHash {
    std::size_t operator()(const utUuid& id) const noexcept {
        std::uint64_t a, b;
        std::memcpy(&a, id.bytes, 8);
        std::memcpy(&b, id.bytes + 8, 8);
        return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

}  // namespace

// ---- Read bookkeeping ---------------------------------------------------------------

// Per archive read: who owns each node read so far (the group whose list took it,
// and where), the second root copies, and the lists being read (for cycles and
// nesting depth).
struct cmGroupReadScope::State {
    struct Slot {
        cmGroupNode* group = nullptr;
        std::size_t index = 0;
    };
    struct Frame {
        const cmGroupNode* group = nullptr;
        int level = 0;
    };

    arArchive* archive = nullptr;
    cmGroupNode* directRoot = nullptr;
    std::vector<cmGroupNode*> relinkRoots;                // groups whose subtrees are re-linked at the end
    std::vector<std::unique_ptr<cmGroupNode>> copies;     // groups read as parent objects
    std::unordered_set<const cmGroupNode*> copySet;       // the same, including one still being read
    std::unordered_map<const cmObjectNode*, Slot> owner;  // node -> list slot that owns it
    std::vector<Frame> listing;                           // groups reading their child lists
    bool expectCopy = false;                              // the next group read is a parent object

    bool IsListing(const cmObjectNode* node) const {
        return std::any_of(listing.begin(), listing.end(), [&](const Frame& f) { return f.group == node; });
    }
};

namespace {
// Scopes of the archives being read on this thread, innermost last.
thread_local std::vector<cmGroupReadScope::State*> tReadScopes;

cmGroupReadScope::State* FindReadState(const arArchive& ar)
{
    for (auto it = tReadScopes.rbegin(); it != tReadScopes.rend(); ++it)
        if ((*it)->archive == &ar) return *it;
    return nullptr;
}
}  // namespace

cmGroupReadScope::cmGroupReadScope(arArchive& ar, cmGroupNode* directRoot) : state_(std::make_unique<State>())
{
    state_->archive = &ar;
    state_->directRoot = directRoot;
    if (directRoot) state_->relinkRoots.push_back(directRoot);
    tReadScopes.push_back(state_.get());
}

cmGroupReadScope::~cmGroupReadScope()
{
    tReadScopes.erase(std::find(tReadScopes.begin(), tReadScopes.end(), state_.get()));
    // Every node the read left pointing at a copy (or anywhere else) is linked to
    // the group that holds it before the copies die, so that no parent link
    // dangles and the copies' destructors walk only live chains.
    for (const auto& copy : state_->copies) {
        auto& list = copy->children_;
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        copy->SetParent(nullptr);
    }
    for (cmGroupNode* root : state_->relinkRoots) root->RelinkDescendants();
    for (const auto& copy : state_->copies) copy->RelinkDescendants();
    while (!state_->copies.empty()) state_->copies.pop_back();
}

cmGroupNode* cmGroupNode::ReadParentReference(arArchive& ar)
{
    cmGroupReadScope::State* state = FindReadState(ar);
    bool isNew = false;
    arObject* object = nullptr;
    {
        // Set only while this one object is read, on every way out.
        struct ExpectCopy {
            cmGroupReadScope::State* state;
            explicit ExpectCopy(cmGroupReadScope::State* s) : state(s) { if (state) state->expectCopy = true; }
            ~ExpectCopy() { if (state) state->expectCopy = false; }
        } expect(state);
        object = ar.ReadObjectOrReference(&cmGroupNode::classInfo, isNew);
    }
    auto* group = static_cast<cmGroupNode*>(object);
    if (!group || !isNew) return group;
    std::unique_ptr<cmGroupNode> copy(group);
    if (!state) ThrowDamaged();
    state->copies.push_back(std::move(copy));
    return group;
}

// ---- Construction, archive --------------------------------------------------------

cmGroupNode::cmGroupNode() { combineMode_ = 0; }

cmGroupNode::cmGroupNode(const std::string& name) : cmGroupNode() { name_ = name; }

cmGroupNode::~cmGroupNode() { DeleteAllChildren(); }

void cmGroupNode::Serialize(arArchive& ar)
{
    if (ar.IsStoring()) {
        cmObjectNode::Serialize(ar);
        ar << kVersion << static_cast<std::int32_t>(children_.size());
        for (const auto& child : children_) ar.WriteObject(child.get());
        ar << std::uint8_t(0);
        return;
    }
    // A group read on its own (not inside a tree read) keeps its own books.
    std::optional<cmGroupReadScope> ownScope;
    cmGroupReadScope::State* state = FindReadState(ar);
    if (!state) {
        ownScope.emplace(ar, nullptr);
        state = FindReadState(ar);
        state->relinkRoots.push_back(this);
    }
    // Taken before anything else is read: only this group can be the parent
    // object that ReadParentReference is reading.
    const bool isCopy = state->expectCopy;
    state->expectCopy = false;
    if (isCopy) state->copySet.insert(this);

    cmObjectNode::Serialize(ar);
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version > kVersion) throw arException("cmGroupNode::Serialize - wrong version");
    ar >> count;
    if (count < 0) ThrowDamaged();
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinChildBytes, "child");

    const bool isTop = isCopy || this == state->directRoot || state->listing.empty();
    const int level = isTop ? 1 : state->listing.back().level + 1;
    if (count > 0 && level > kMaxListLevel) ThrowDamaged();   // children past the chain limit
    state->listing.push_back({this, level});
    struct Listing {
        cmGroupReadScope::State& state;
        ~Listing() { state.listing.pop_back(); }
    } listing{*state};
    ReadChildren(ar, count);

    if (version >= 2) {
        std::uint8_t textureFlag = 0;
        ar >> textureFlag;
        if (version < 3 && textureFlag) colourMode_ = 2;
    }
}

// Each stored child is a new object, which this list owns, or a back-reference.
// The writer makes back-references in exactly one place: the second root copy
// (written as the first top-level node's parent) lists that node, which is still
// being read, and the root's own list then names the nodes the copy read. The
// copy keeps no entry for the first and hands the others over to the root.
// Anything else would give a node two owners or make a cycle.
void cmGroupNode::ReadChildren(arArchive& ar, std::int32_t count)
{
    cmGroupReadScope::State& state = *FindReadState(ar);
    const bool isCopy = state.copySet.count(this) != 0;
    children_.reserve(children_.size() + static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        bool isNew = false;
        auto* node = static_cast<cmObjectNode*>(ar.ReadObjectOrReference(&cmObjectNode::classInfo, isNew));
        if (!node) ThrowDamaged();
        if (isNew) {
            children_.emplace_back(node);   // owned before anything else can throw
            state.owner[node] = {this, children_.size() - 1};
            continue;
        }
        auto owned = state.owner.find(node);
        if (isCopy) {
            if (owned != state.owner.end() || state.IsListing(node) || state.copySet.count(AsGroup(node)))
                ThrowDamaged();
            continue;
        }
        if (this != state.directRoot || owned == state.owner.end() || !state.copySet.count(owned->second.group))
            ThrowDamaged();
        std::unique_ptr<cmObjectNode>& slot = owned->second.group->children_[owned->second.index];
        owned->second = {this, children_.size()};
        children_.push_back(std::move(slot));
    }
}

// ---- Node protocol ----------------------------------------------------------------

std::unique_ptr<cmObjectNode> cmGroupNode::Clone() const
{
    auto group = std::make_unique<cmGroupNode>();
    group->CopyFrom(*this);
    for (const auto& child : children_) {
        std::unique_ptr<cmObjectNode> copy = child->Clone();
        group->AddChild(copy, true);   // refuses broken copies; what it refuses dies here
    }
    return group;
}

std::size_t cmGroupNode::GetMemorySize() const
{
    std::size_t size = sizeof(*this);
    for (const auto& child : children_) size += child->GetMemorySize();
    return size;
}

bool cmGroupNode::SetColourMode(std::int32_t mode)
{
    cmObjectNode::SetColourMode(mode);
    if (colourMode_ == 2)
        for (const auto& child : children_) child->SetColourMode(2);
    return colourMode_ == mode;
}

bool cmGroupNode::CanHaveTexture() const
{
    return !children_.empty() &&
           std::all_of(children_.begin(), children_.end(), [](const auto& c) { return c->CanHaveTexture(); });
}

bool cmGroupNode::IsTextureShown() const
{
    return colourMode_ == 2 && !children_.empty() &&
           std::all_of(children_.begin(), children_.end(), [](const auto& c) { return c->IsTextureShown(); });
}

bool cmGroupNode::HasTexture() const
{
    return !children_.empty() &&
           std::all_of(children_.begin(), children_.end(), [](const auto& c) { return c->HasTexture(); });
}

bool cmGroupNode::LoadTexture(const std::string& file, const std::string& name)
{
    for (const auto& child : children_)
        if (!child->LoadTexture(file, name)) return false;
    return true;
}

void cmGroupNode::RemoveTexture()
{
    for (const auto& child : children_) child->RemoveTexture();
    if (colourMode_ == 2) colourMode_ = 0;
}

std::string cmGroupNode::GetTextureFile() const
{
    return children_.empty() ? std::string() : children_.front()->GetTextureFile();
}

std::string cmGroupNode::GetTextureName() const
{
    return children_.empty() ? std::string() : children_.front()->GetTextureName();
}

void cmGroupNode::CalculateBoundingBox(geBox2& box)
{
    geBox2 local;
    for (const auto& child : children_)
        if (!child->IsMasterMissing()) local.Merge(child->GetBoundingBox());
    localBox_ = local;
    worldBox_ = cmTransformBox(toWorld_, local);
    box = worldBox_;
}

void cmGroupNode::BeginRender()
{
    for (const auto& child : children_) child->BeginRender();
}

void cmGroupNode::EndRender()
{
    for (const auto& child : children_) child->EndRender();
}

void cmGroupNode::SetRenderMark(bool mark)
{
    cmObjectNode::SetRenderMark(mark);
    for (const auto& child : children_) child->SetRenderMark(mark);
}

// ---- Heights ----------------------------------------------------------------------

float cmGroupNode::CombineChildren(const gePoint2& local, float start, std::uint32_t& colour, bool includeHidden,
                                   bool markedOnly, const cmCellIndex& cell) const
{
    float h = start;
    for (const auto& child : children_) {
        if (child->IsMasterMissing() || (markedOnly && !child->IsRenderMarked())) continue;
        h = child->GetHeightAtPoint(local, h, &colour, includeHidden, markedOnly, cell);
    }
    return h;
}

// The children of a render pass over `start`; with `recordOwner` the cell of the
// owner map remembers the last one that changed the running height. `children`
// are those that can change the cell (CollectPassChildren, narrowed to the row by
// RenderIntoModel).
float cmGroupNode::CombinePassChildren(const gePoint2& local, float start, std::uint32_t& colour, bool markedOnly,
                                       const cmCellIndex& cell, const std::vector<PassChild>& children,
                                       bool recordOwner) const
{
    float h = start;
    std::size_t owner = cmNoOwner;
    for (const PassChild& child : children) {
        if (!child.box.IsInsideOrOn(local, 0.0)) continue;
        const float next = child.node->GetHeightAtPoint(local, h, &colour, false, markedOnly, cell);
        if (next != h) owner = child.position;   // exact: any change of the running height
        h = next;
    }
    const cmOwnerMap* map = ownerMap_;
    if (recordOwner && map && map->cells && cell.column >= 0 && cell.column < map->columns && cell.row >= 0 &&
        cell.row < map->rows) {
        // A position past 14 bits would wrap onto another component.
        map->cells[static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(map->columns) +
                   static_cast<std::size_t>(cell.column)] = static_cast<std::uint16_t>(std::min<std::size_t>(owner, cmNoOwner));
    }
    return h;
}

// The group's own scale, effects, colour and mode over the children's height.
float cmGroupNode::FinishHeight(const gePoint2& local, float h, float below, std::uint32_t childColour,
                                std::uint32_t* colourOut) const
{
    float offset = baseHeight_ * xyScale_;
    if (cmHasData(h)) {
        h *= xyScale_;
        if (tiltEnabled_ || fadeEnabled_) ApplyEffects(h, offset, local);
    }
    std::uint32_t colour = childColour;
    if (colourMode_ == 1) colour = colour_;
    else if (colourMode_ == 0 && colourOut) colour = *colourOut;
    if (tree_) {
        // The root is the composite itself: no mode of its own.
        if (colourOut && colour != cmNoColour) *colourOut = colour;
        return h;
    }
    return CombineHeight(below, h, combineMode_, heightScale_, offset, colour, colourOut);
}

float cmGroupNode::GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colourOut, bool includeHidden,
                                  bool markedOnly, const cmCellIndex& cell) const
{
    std::uint32_t childColour = cmNoColour;
    // Only the root holds a map, and only during its render pass (which never
    // includes hidden nodes).
    const float h = ownerMap_ ? CombinePassChildren(local, below, childColour, markedOnly, cell, passChildren_, true)
                              : CombineChildren(local, cmNoDataHeight, childColour, includeHidden, markedOnly, cell);
    return FinishHeight(local, h, below, childColour, colourOut);
}

// The children a render pass visits: those with a master, marked when only
// marked nodes are drawn, visible and with a box (the others answer the height
// below at every point, as GetHeightAtPoint would).
void cmGroupNode::CollectPassChildren(bool markedOnly)
{
    passChildren_.clear();
    for (std::size_t position = 0; position < children_.size(); ++position) {
        const cmObjectNode& child = *children_[position];
        if (child.IsMasterMissing() || (markedOnly && !child.IsRenderMarked())) continue;
        if (!child.IsVisible() || child.GetWorldBox().IsInvalid()) continue;
        passChildren_.push_back({&child, position, child.GetWorldBox()});
    }
}

bool cmGroupNode::RenderIntoModel(cmMeshModel& field, q3dTextureImage* texture, cmOwnerMap* ownerMap,
                                  bool markedOnly, utProgressBar* progress)
{
    if (!IsVisible() || (markedOnly && !IsRenderMarked() && parent_)) return true;
    const std::int32_t columns = field.GetColumns(), rows = field.GetRows();
    if (field.IsEmpty() || columns <= 0 || rows <= 0) return false;
    geBox2 fieldBox;
    field.GetBoundingBox2D(fieldBox);
    if (fieldBox.IsInvalid() || worldBox_.IsInvalid() || !worldBox_.Intersects(fieldBox, true, 0.0)) return false;
    if (children_.empty()) return true;

    // Every cell is the root's GetHeightAtPoint; the pass does its box test and
    // local point itself so that each row visits only the children whose boxes
    // cross it.
    struct PassLease {
        cmGroupNode& group;
        ~PassLease() {
            group.ownerMap_ = nullptr;
            group.passChildren_.clear();
        }
    } lease{*this};
    ownerMap_ = ownerMap;
    CollectPassChildren(markedOnly);
    // Rows stay horizontal in local coordinates unless the root is turned.
    const bool rowsStayRows = toLocal_[1].x == 0.0;   // exact: no rotation or shear
    const bool withOwners = ownerMap != nullptr;

    // Cells are written through the array: SetHeight's per-cell invalidation
    // would make every thread store to one shared cache line.
    field.InvalidateHeightRange();
    float* heights = field.GetHeights();
    const double cellX = field.GetCellX(), cellY = field.GetCellY();
    const double originX = field.GetOriginX(), originY = field.GetOriginY();
    std::vector<std::vector<PassChild>> rowChildren(static_cast<std::size_t>(utParallelThreadCount()));
    // A texture with fewer pixels than cells shares pixels between rows that
    // different threads draw: its colours then go back after the rows, in row order.
    const bool sharedTexels = texture && texture->GetScale() < 1.0f;
    std::vector<std::uint32_t> reported;
    if (sharedTexels) reported.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), cmNoColour);
    const bool done = utParallelRows(
        rows,
        [&](std::int32_t row, std::int32_t thread) {
            float* line = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
            const double y = row * cellY + originY;
            std::vector<PassChild>& near = rowChildren[static_cast<std::size_t>(thread)];
            near.clear();
            const double localY = toLocal_[1].y * y + toLocal_[1].z;
            for (const PassChild& child : passChildren_)
                if (!rowsStayRows || (child.box.MinY <= localY && localY <= child.box.MaxY)) near.push_back(child);
            for (std::int32_t column = 0; column < columns; ++column) {
                const gePoint2 p(column * cellX + originX, y);
                if (!worldBox_.IsInsideOrOn(p, 0.0)) continue;   // the root answers the height below
                const gePoint2 local = toLocal_ * p;
                const cmCellIndex cell{column, row};
                const float below = line[column];
                // Without a map the root combines from no data (a fresh render).
                std::uint32_t childColour = cmNoColour;
                const float h = CombinePassChildren(local, withOwners ? below : cmNoDataHeight, childColour,
                                                    markedOnly, cell, near, withOwners);
                if (texture) {
                    const std::uint32_t texel = texture->GetTexelColour(column, row);
                    std::uint32_t colour = texel;
                    line[column] = FinishHeight(local, h, below, childColour, &colour);
                    // Only reported colours go back: reads wrap around the picture and
                    // writes do not, so writing an unchanged texel could move it.
                    if (colour == texel) continue;
                    if (sharedTexels) reported[static_cast<std::size_t>(line - heights) + static_cast<std::size_t>(column)] = colour;
                    else texture->SetTexelColour(column, row, colour);
                    continue;
                }
                line[column] = FinishHeight(local, h, below, childColour, nullptr);
            }
        },
        progress);
    for (std::size_t i = 0; i < reported.size(); ++i)
        if (reported[i] != cmNoColour)
            texture->SetTexelColour(static_cast<std::int32_t>(i % static_cast<std::size_t>(columns)),
                                    static_cast<std::int32_t>(i / static_cast<std::size_t>(columns)), reported[i]);
    return done;
}

// ---- Children ---------------------------------------------------------------------

bool cmGroupNode::CanAccept(const std::unique_ptr<cmObjectNode>& node) const
{
    if (!node || node->GetParent() || node->IsBroken()) return false;
    // A group taken into its own subtree would own itself.
    const cmObjectNode* at = this;
    for (int step = 0; at && step <= kMaxTreeDepth; ++step, at = at->GetParent())
        if (at == node.get()) return false;
    return true;
}

void cmGroupNode::Place(std::unique_ptr<cmObjectNode>& node, Iterator at)
{
    node->SetParent(this);
    children_.insert(at, std::move(node));
}

bool cmGroupNode::AddChild(std::unique_ptr<cmObjectNode>& node, bool atTail)
{
    if (!CanAccept(node)) return false;
    Place(node, atTail ? children_.end() : children_.begin());
    return true;
}

bool cmGroupNode::InsertBeside(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId, bool after)
{
    if (!CanAccept(node)) return false;
    if (IsNilUuid(siblingId)) {
        Place(node, children_.begin());
        return true;
    }
    const Iterator sibling = FindChildIterator(siblingId);
    if (sibling == children_.end()) {
        Place(node, children_.end());
        return false;
    }
    Place(node, after ? sibling + 1 : sibling);
    return true;
}

bool cmGroupNode::InsertChildAfter(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId)
{
    return InsertBeside(node, siblingId, true);
}

bool cmGroupNode::InsertChildBefore(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId)
{
    return InsertBeside(node, siblingId, false);
}

cmGroupNode::Iterator cmGroupNode::FindChildIterator(const utUuid& id)
{
    return std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c->GetId() == id; });
}

cmObjectNode* cmGroupNode::FindChild(const utUuid& id, bool descend) const
{
    for (const auto& child : children_) {
        if (child->GetId() == id) return child.get();
        if (const cmGroupNode* group = descend ? AsGroup(child.get()) : nullptr)
            if (cmObjectNode* found = group->FindChild(id, true)) return found;
    }
    return nullptr;
}

std::unique_ptr<cmObjectNode> cmGroupNode::DetachChild(const utUuid& id, bool descend)
{
    // The group that holds the first node with that id, in FindChild's order.
    cmGroupNode* holder = nullptr;
    if (cmObjectNode* node = FindChild(id, descend)) holder = node->GetParent();
    if (!holder) return nullptr;
    const Iterator it = holder->FindChildIterator(id);
    if (it == holder->children_.end()) return nullptr;   // a parent link that lies
    std::unique_ptr<cmObjectNode> node = std::move(*it);
    holder->children_.erase(it);
    DeleteInstancesOf(id, descend);
    return node;
}

std::int32_t cmGroupNode::DeleteInstancesOf(const utUuid& masterId, bool descend)
{
    ChildList kept, doomed;
    kept.reserve(children_.size());
    for (auto& child : children_) (child->UsesMaster(masterId) ? doomed : kept).push_back(std::move(child));
    children_ = std::move(kept);
    auto deleted = static_cast<std::int32_t>(doomed.size());
    // Deleted once out of the list: each may release its master through the tree.
    while (!doomed.empty()) doomed.pop_back();
    if (descend)
        for (const auto& child : children_)
            if (cmGroupNode* group = AsGroup(child.get())) deleted += group->DeleteInstancesOf(masterId, true);
    return deleted;
}

void cmGroupNode::DeleteAllChildren()
{
    while (!children_.empty()) {
        std::unique_ptr<cmObjectNode> last = std::move(children_.back());
        children_.pop_back();
    }
}

bool cmGroupNode::ReorderChildren(const std::vector<utUuid>& ids)
{
    if (ids.size() != children_.size()) return false;
    std::unordered_multimap<utUuid, std::size_t, UuidHash> at;
    at.reserve(children_.size());
    for (std::size_t i = 0; i < children_.size(); ++i) at.emplace(children_[i]->GetId(), i);
    std::vector<std::size_t> order;
    order.reserve(ids.size());
    for (const utUuid& id : ids) {
        const auto it = at.find(id);
        if (it == at.end()) return false;   // unknown, or named more often than it is a child
        order.push_back(it->second);
        at.erase(it);
    }
    ChildList reordered;
    reordered.reserve(children_.size());
    for (const std::size_t i : order) reordered.push_back(std::move(children_[i]));
    children_ = std::move(reordered);
    return true;
}

void cmGroupNode::GetSelectedChildren(std::vector<cmObjectNode*>& list, bool descend) const
{
    for (const auto& child : children_) {
        if (child->IsSelected()) list.push_back(child.get());
        if (const cmGroupNode* group = descend ? AsGroup(child.get()) : nullptr)
            group->GetSelectedChildren(list, true);
    }
}

void cmGroupNode::GetSelectedChildIds(std::vector<utUuid>& list, bool descend) const
{
    std::vector<cmObjectNode*> nodes;
    GetSelectedChildren(nodes, descend);
    for (const cmObjectNode* node : nodes) list.push_back(node->GetId());
}

void cmGroupNode::CountSelected(std::int32_t& count, bool descend) const
{
    for (const auto& child : children_) {
        if (!child->IsSelected()) continue;
        ++count;
        if (const cmGroupNode* group = descend ? AsGroup(child.get()) : nullptr) group->CountSelected(count, true);
    }
}

bool cmGroupNode::GetPreviousSiblingId(const utUuid& id, utUuid& out) const
{
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i]->GetId() != id) continue;
        if (i == 0) CreateNilUuid(out);
        else out = children_[i - 1]->GetId();
        return true;
    }
    return false;
}

template <class Visit>
void cmGroupNode::ForEachInstance(Visit&& visit)
{
    for (const auto& child : children_) {
        if (auto* instance = dynamic_cast<cmInstanceNode*>(child.get())) visit(*instance);
        else if (cmGroupNode* group = AsGroup(child.get())) group->ForEachInstance(visit);
    }
}

void cmGroupNode::ReleaseMasterReferences(cmModelTree& tree)
{
    ForEachInstance([&](cmInstanceNode& instance) { tree.ReleaseMaster(instance.GetMasterId(), false); });
}

void cmGroupNode::AddMasterReferences(cmModelTree& tree)
{
    ForEachInstance([&](cmInstanceNode& instance) { tree.AddMasterReference(instance.GetMasterId()); });
}

void cmGroupNode::ClearMasterIds()
{
    ForEachInstance([](cmInstanceNode& instance) { instance.ClearMasterIds(); });
}

bool cmGroupNode::RelinkDescendants()
{
    bool allRight = true;
    for (const auto& child : children_) {
        if (!child) continue;
        if (child->GetParent() != this) {
            child->SetParent(nullptr);
            child->SetParent(this);
            allRight = false;
        }
        if (cmGroupNode* group = AsGroup(child.get())) allRight = group->RelinkDescendants() && allRight;
    }
    return allRight;
}
