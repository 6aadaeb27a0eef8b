#include "mcCompositeToolpath.h"

#include <cmath>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "arArchive.h"
#include "geBox.h"
#include "mcTool.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolpathOrderer.h"
#include "mcToolpathOutput.h"

AR_IMPLEMENT_SERIAL(mcCompositeToolpath, mcToolpath, 1)

namespace {

constexpr std::int32_t kVersion = 1;
constexpr mcMovePoint kNoPosition{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};

// Composites being read right now, outermost first: a record nesting deeper than
// the cursor can walk is refused before it can exhaust the stack.
thread_local int g_readDepth = 0;

struct ReadDepthGuard {
    ReadDepthGuard() { ++g_readDepth; }
    ~ReadDepthGuard() { --g_readDepth; }
    ReadDepthGuard(const ReadDepthGuard&) = delete;
    ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;
};

// The first child with moves, depth first: the record a walk of the composite
// starts from (the composite itself may have no tool).
mcToolpath* FirstLeaf(const mcCompositeToolpath& c) {
    for (std::size_t i = 0; i < c.GetChildCount(); ++i) {
        mcToolpath* child = c.GetChild(i);
        if (const auto* sub = dynamic_cast<const mcCompositeToolpath*>(child)) {
            if (mcToolpath* leaf = FirstLeaf(*sub)) return leaf;
        } else if (child->GetTool()) {
            return child;
        }
    }
    return nullptr;
}

// The children with moves, depth first, in cutting order.
void CollectLeaves(const mcCompositeToolpath& c, std::vector<mcToolpath*>& leaves) {
    for (std::size_t i = 0; i < c.GetChildCount(); ++i) {
        mcToolpath* child = c.GetChild(i);
        if (const auto* sub = dynamic_cast<const mcCompositeToolpath*>(child))
            CollectLeaves(*sub, leaves);
        else if (!child->IsEmpty())
            leaves.push_back(child);
    }
}

}  // namespace

mcCompositeToolpath::mcCompositeToolpath() = default;

mcCompositeToolpath::mcCompositeToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                         const mcToolpathPosData& posData, std::unique_ptr<veEntityGroup> sourceVectors)
    : mcToolpath(name, std::move(tool), posData, std::move(sourceVectors)) {}

mcCompositeToolpath::~mcCompositeToolpath() {
    while (!children_.empty()) children_.pop_back();
}

void mcCompositeToolpath::Serialize(arArchive& ar) {
    mcToolpath::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteCount(static_cast<std::uint32_t>(children_.size()));
        for (const auto& child : children_) ar.WriteObject(child.get());
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version != kVersion) throw arException("mcCompositeToolpath::Serialize - wrong version");
    ReadDepthGuard depth;
    if (g_readDepth > kMaxNesting)
        throw arException("mcCompositeToolpath::Serialize - toolpaths nested more than 10 levels deep");
    const std::uint32_t count = ar.ReadCount();
    // Every child takes at least a class tag's bytes.
    if (count > ar.Remaining()) throw arException("mcCompositeToolpath::Serialize - bad child count");
    children_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<mcToolpath> child = ar.ReadObjectAs<mcToolpath>();
        if (!child) throw arException("mcCompositeToolpath::Serialize - missing child");
        Adopt(*child);
        children_.push_back(std::move(child));
    }
    ChildrenChanged();
}

void mcCompositeToolpath::ChildrenChanged() { MovesChanged(); }

bool mcCompositeToolpath::Draw(q3dGraphicsView* view) {
    // Only a drawable in a list has a visible flag; one inside a composite follows
    // its parent, as the stored form does for a toolpath outside the scene.
    if (GetOwner() && !IsVisible()) return true;
    for (const auto& child : children_)
        if (!child->Draw(view)) return false;
    if (!secondDisplay_) return true;
    // A composite child has drawn its own second layer with its moves, by its flag.
    for (const auto& child : children_)
        if (!dynamic_cast<const mcCompositeToolpath*>(child.get()) && !child->DrawSecondLayer(view)) return false;
    return true;
}

void mcCompositeToolpath::CalculateBoundingBox() {
    box.SetInvalid();
    for (const auto& child : children_) {
        const geBox3 b = child->GetBoundingBox();
        if (b.IsInvalid()) continue;
        box.Merge(b.MinX, b.MinY, b.MinZ);
        box.Merge(b.MaxX, b.MaxY, b.MaxZ);
    }
}

void mcCompositeToolpath::InvalidateBoundingBox() {
    mcToolpath::InvalidateBoundingBox();
    for (const auto& child : children_) child->InvalidateBoundingBox();
}

void mcCompositeToolpath::Transform(const double m[9]) {
    for (const auto& child : children_) child->Transform(m);
    ChildrenChanged();
}

void mcCompositeToolpath::OffsetZ(const mcToolpathPosData& newPosData, double dz) {
    if (!std::isfinite(dz)) return;
    for (const auto& child : children_) child->OffsetZ(newPosData, dz);
    // The children took the new position data; the composite, which the saver and
    // the forms read, takes it too.
    PosData().Copy(newPosData);
    ChildrenChanged();
}

void mcCompositeToolpath::Scale(double factor) {
    for (const auto& child : children_) child->Scale(factor);
    ChildrenChanged();
}

void mcCompositeToolpath::ClampMinZ(double z) {
    for (const auto& child : children_) child->ClampMinZ(z);
    ChildrenChanged();
}

void mcCompositeToolpath::GetMoveStatistics(mcMoveStatistics& stats) {
    for (const auto& child : children_) child->GetMoveStatistics(stats);
}

bool mcCompositeToolpath::SetHomePosition(const mcMovePoint& home) {
    mcToolpath::SetHomePosition(home);
    if (!children_.empty()) children_.front()->SetHomePosition(home);
    return true;
}

mcMovePoint mcCompositeToolpath::GetEndPosition() const {
    return children_.empty() ? kNoPosition : children_.back()->GetEndPosition();
}

mcMovePoint mcCompositeToolpath::GetFirstCutPosition() const {
    return children_.empty() ? kNoPosition : children_.front()->GetFirstCutPosition();
}

void mcCompositeToolpath::GetCutBounds2d(geBox2& result) const {
    for (const auto& child : children_) {
        geBox2 b;
        child->GetCutBounds2d(b);
        if (b.IsInvalid()) continue;
        result.Merge(b.MinX, b.MinY);
        result.Merge(b.MaxX, b.MaxY);
    }
}

int mcCompositeToolpath::NestingDepth() const {
    int deepest = 0;
    for (const auto& child : children_)
        if (const auto* sub = dynamic_cast<const mcCompositeToolpath*>(child.get()))
            deepest = std::max(deepest, sub->NestingDepth());
    return deepest + 1;
}

int mcCompositeToolpath::NestingLevel() const {
    int level = 0;
    for (const mcCompositeToolpath* p = parent_; p; p = p->parent_) ++level;
    return level;
}

void mcCompositeToolpath::Adopt(mcToolpath& child) {
    if (auto* sub = dynamic_cast<mcCompositeToolpath*>(&child)) sub->parent_ = this;
}

bool mcCompositeToolpath::AddToolpath(std::unique_ptr<mcToolpath>& child) {
    if (!child) return false;
    // Levels above, this one, and the child's own levels of composites.
    if (const auto* sub = dynamic_cast<const mcCompositeToolpath*>(child.get()))
        if (NestingLevel() + 1 + sub->NestingDepth() > kMaxNesting) return false;
    if (!children_.empty()) child->SetHomePosition(children_.back()->GetEndPosition());
    Adopt(*child);
    // The earlier children are unchanged: a known box grows by the new child's
    // instead of invalidating every child's (which made adding n children cost n^2).
    children_.push_back(std::move(child));
    ForgetStatistics();
    if (!box.IsInvalid()) {
        const geBox3 b = children_.back()->GetBoundingBox();
        if (!b.IsInvalid()) {
            box.Merge(b.MinX, b.MinY, b.MinZ);
            box.Merge(b.MaxX, b.MaxY, b.MaxZ);
        }
    }
    return true;
}

void mcCompositeToolpath::ChainHomes() {
    for (std::size_t i = 1; i < children_.size(); ++i)
        children_[i]->SetHomePosition(children_[i - 1]->GetEndPosition());
}

bool mcCompositeToolpath::OptimiseOrder(const mcSequencingData& sequencing, bool recurse, bool reorderChildMoves) {
    if (children_.size() < 2) return true;
    const mcMovePoint home{static_cast<float>(GetPosData().HomeX), static_cast<float>(GetPosData().HomeY),
                           static_cast<float>(GetPosData().HomeZ), static_cast<float>(GetPosData().HomeA)};
    if (children_.size() >= 2) {
        ChildrenChanged();
        std::vector<std::unique_ptr<mcTPO_SegmentMcCompositeToolpath>> owned;
        mcTPO_SegmentArray segments;
        const auto point = [](const mcMovePoint& p) { return mcTPO_Point{p.X, p.Y, p.Z, p.A}; };
        for (const auto& child : children_) {
            auto seg = std::make_unique<mcTPO_SegmentMcCompositeToolpath>(child.get());
            seg->Start = point(child->GetFirstCutPosition());
            seg->End = point(child->GetEndPosition());
            child->GetCutBounds2d(seg->Box);
            segments.push_back(seg.get());
            owned.push_back(std::move(seg));
        }
        mcTPO_OptimiseResult result;
        if (OptimiseToolpathOrder(result, &segments, sequencing, point(home))) {
            std::unique_ptr<mcTPO_SegmentArray> ordered = result.GetOrderedSegments();
            if (ordered && ordered->size() == children_.size()) {
                std::vector<std::unique_ptr<mcToolpath>> reordered;
                for (mcTPO_Segment* s : *ordered) {
                    mcToolpath* t = static_cast<mcTPO_SegmentMcCompositeToolpath*>(s)->toolpath;
                    for (auto& child : children_)
                        if (child.get() == t) reordered.push_back(std::move(child));
                }
                children_ = std::move(reordered);
                children_.front()->SetHomePosition(home);
                ChainHomes();
            }
        }
    }
    if (!recurse) return true;
    for (const auto& child : children_) {
        if (auto* sub = dynamic_cast<mcCompositeToolpath*>(child.get())) {
            if (!sub->OptimiseOrder(sequencing, true, reorderChildMoves)) return false;
        } else if (reorderChildMoves && !child->IsEmpty()) {
            // A child whose sections cannot be reordered keeps its moves; only a
            // nested composite's failure fails the whole.
            ReorderToolpathSections(*child, sequencing);
        }
    }
    if (!children_.empty()) children_.front()->SetHomePosition(home);
    ChainHomes();
    return true;
}

void mcCompositeToolpath::Flatten() {
    std::vector<std::unique_ptr<mcToolpath>> flat;
    for (auto& child : children_) {
        if (auto* sub = dynamic_cast<mcCompositeToolpath*>(child.get())) {
            for (auto& grandchild : sub->children_) {
                Adopt(*grandchild);
                flat.push_back(std::move(grandchild));
            }
            sub->children_.clear();
        } else {
            flat.push_back(std::move(child));
        }
    }
    children_ = std::move(flat);
    ChildrenChanged();
}

bool mcCompositeToolpath::Output(mcToolpathOutput* consumer, int flags, ToolpathOutputCursor* cursor, int nesting) {
    if (nesting < 0 || nesting >= kMaxNesting) return false;
    if (children_.empty()) return true;
    std::unique_ptr<ToolpathOutputCursor> own;
    if (!cursor) {
        mcToolpath* leaf = FirstLeaf(*this);
        if (!leaf) return true;   // nothing with moves: nothing to write
        own = OpenToolpathOutputCursor(leaf, consumer, nullptr);
        own->Toolpath = this;
        own->ChildPositions[static_cast<std::size_t>(nesting)] = 0;
        cursor = own.get();
    }
    ToolpathOutputCursor& c = *cursor;
    if (c.Invalid) return false;
    std::size_t& pos = c.ChildPositions[static_cast<std::size_t>(nesting)];
    while (pos < children_.size()) {
        mcToolpath* child = children_[pos].get();
        const bool composite = dynamic_cast<mcCompositeToolpath*>(child) != nullptr;
        // A child paused in the middle of its moves goes on from the cursor's record.
        const bool resuming = c.Status == mcCursorStatus::MovesRemain && (composite || c.Current);
        if (!composite && !resuming) {
            c.Current = child->GetMoveData();
            c.StreamEnd = c.Current ? c.Current + child->GetMoveDataSize() : nullptr;
        }
        const int childFlags = pos == 0 ? flags : (flags & ~0xFF);
        if (!child->Output(consumer, childFlags, &c, nesting + 1)) return false;
        if (c.Status == mcCursorStatus::MovesRemain && c.Mode != mcCursorMode::RunToEnd &&
            (composite ? pos < children_.size() : c.Current != nullptr))
            return true;   // paused inside the child: this level stays on it
        ++pos;
        if (c.Mode != mcCursorMode::RunToEnd && pos < children_.size()) {
            c.Status = mcCursorStatus::MovesRemain;
            c.Current = nullptr;
            return true;   // one child (or section) per call in the stepping modes
        }
    }
    pos = 0;   // the level is free for the next composite at this depth
    c.Status = mcCursorStatus::Finished;
    c.Current = nullptr;
    return true;
}

bool mcCompositeToolpath::Simulate(mcToolpathOutput* consumer, ToolpathOutputCursor* cursor) {
    return SimulateAt(consumer, cursor, 0);
}

bool mcCompositeToolpath::SimulateAt(mcToolpathOutput* consumer, ToolpathOutputCursor* cursor, int level) {
    if (level < 0 || level >= kMaxNesting) return false;
    // A cursor belongs to one consumer's walk; runs of one child each cannot
    // resume it.
    if (!consumer) return !cursor && SimulateEachChild();
    if (children_.empty()) return true;
    std::unique_ptr<ToolpathOutputCursor> own;
    if (!cursor) {
        mcToolpath* leaf = FirstLeaf(*this);
        if (!leaf) return true;
        own = OpenToolpathOutputCursor(leaf, consumer, nullptr);
        own->Toolpath = this;
        cursor = own.get();
    }
    if (cursor->Invalid) return false;
    if (cursor->Status == mcCursorStatus::NotStarted && !consumer->Begin(&cursor->Info, this, nullptr)) return false;
    return Output(consumer, 0, cursor, level);
}

bool mcCompositeToolpath::SimulateEachChild() {
    // The children may differ in tools, and one consumer cuts with one tool: each
    // child gets a run of its own. Between runs no messages are pumped, so nothing
    // can change the composite; during one, the child's run makes the toolpath
    // manager keep the composite.
    std::vector<mcToolpath*> leaves;
    CollectLeaves(*this, leaves);
    if (leaves.empty()) return false;
    // A child that cannot be cut fails the whole run before anything is cut.
    for (const mcToolpath* leaf : leaves)
        if (!leaf->GetTool()) return false;
    for (mcToolpath* leaf : leaves)
        if (!RunOwnSimulation(*leaf, nullptr)) return false;
    return true;
}
