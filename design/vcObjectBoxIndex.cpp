#include "vcObjectBoxIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcEnvelopeDistorter.h"

namespace {

std::atomic<std::uint64_t> designStamp{1};

constexpr std::uint32_t kFanout = 16;

bool Meets(const geBox2& a, const geBox2& b) {
    return a.MinX <= b.MaxX && b.MinX <= a.MaxX && a.MinY <= b.MaxY && b.MinY <= a.MaxY;
}

bool Finite(const geBox2& b) {
    return std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MaxX) && std::isfinite(b.MaxY);
}

}  // namespace

std::uint64_t vcDesignChangeStamp() { return designStamp.load(std::memory_order_relaxed); }
void vcBumpDesignChangeStamp() { designStamp.fetch_add(1, std::memory_order_relaxed); }

// The manager's stamp answers for the list of layers: comparing the lists, for
// every layer a paint asked about, made a paint of n layers cost n squared.
bool vcObjectBoxIndex::IsCurrent() const {
    return manager_ && stamp_ == vcDesignChangeStamp() && layerStamp_ == manager_->GetLayerListStamp() &&
           layers_.size() == static_cast<std::size_t>(manager_->GetCount());
}

namespace {

// The object's box grown by its world reach, and its pixel reach; an invalid
// box when the drawing is not held to a finite box.
void SetDrawBox(vcObjectBoxIndex::Entry& e) {
    e.drawBox.SetInvalid();
    e.drawPixels = 0;
    if (e.box.IsInvalid()) return;
    const vcDrawReach reach = e.object->GetDrawReach();
    if (reach.IsUnbounded() || reach.pixels > vcObjectBoxIndex::kMaxReachPixels) return;
    geBox2 grown = e.box;
    grown.Expand(std::max(reach.world, 0.0));
    if (!Finite(grown)) return;
    e.drawBox = grown;
    e.drawPixels = std::max(reach.pixels, 0);
}

}  // namespace

void vcObjectBoxIndex::Rebuild() {
    ++generation_;
    entries_.clear();
    slots_.clear();
    unboxed_.clear();
    alwaysDrawn_.clear();
    nodes_.clear();
    layers_.clear();
    maxDrawPixels_ = 0;
    if (!manager_) return;
    layerStamp_ = manager_->GetLayerListStamp();
    for (int i = 0; i < manager_->GetCount(); ++i) layers_.push_back(manager_->GetLayerAt(i));
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        vcCadLayer* layer = *it;
        layer->GetObjects().ForEach([&](vcCadObject* o) {
            geBox2 box = o->GetBoundingBox();
            // A box we cannot place keeps the object in every answer.
            if (!Finite(box)) box.SetInvalid();
            // A distorter answers for its distorted contents too, which are not
            // held to its own box.
            if (dynamic_cast<const vcEnvelopeDistorter*>(o)) box.SetInvalid();
            Entry e{box, o, layer, geBox2(), 0};
            SetDrawBox(e);
            entries_.push_back(e);
        });
    }
    // Reading bounds may fill caches but must not count as a change; take the
    // stamp after the walk so a change made while reading still rebuilds.
    stamp_ = vcDesignChangeStamp();

    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        (e.box.IsInvalid() ? unboxed_ : slots_).push_back(i);
        if (e.drawBox.IsInvalid()) alwaysDrawn_.push_back(i);
        else maxDrawPixels_ = std::max(maxDrawPixels_, e.drawPixels);
    }
    if (slots_.empty()) return;

    // Sort-tile-recursive packing: slices by centre x, runs by centre y.
    auto cx = [&](std::uint32_t i) { return entries_[i].box.MinX + entries_[i].box.MaxX; };
    auto cy = [&](std::uint32_t i) { return entries_[i].box.MinY + entries_[i].box.MaxY; };
    const std::size_t n = slots_.size();
    const std::size_t leaves = (n + kFanout - 1) / kFanout;
    const std::size_t slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const std::size_t perSlice = slices * kFanout;
    std::sort(slots_.begin(), slots_.end(), [&](std::uint32_t a, std::uint32_t b) { return cx(a) < cx(b); });
    for (std::size_t s = 0; s < n; s += perSlice) {
        const auto end = slots_.begin() + static_cast<std::ptrdiff_t>(std::min(n, s + perSlice));
        std::sort(slots_.begin() + static_cast<std::ptrdiff_t>(s), end,
                  [&](std::uint32_t a, std::uint32_t b) { return cy(a) < cy(b); });
    }
    for (std::size_t s = 0; s < n; s += kFanout) {
        Node node{geBox2{}, geBox2{}, static_cast<std::uint32_t>(s),
                  static_cast<std::uint32_t>(std::min<std::size_t>(kFanout, n - s)), true};
        for (std::uint32_t k = 0; k < node.count; ++k) {
            node.box.Merge(entries_[slots_[s + k]].box);
            node.drawBox.Merge(entries_[slots_[s + k]].drawBox);
        }
        nodes_.push_back(node);
    }
    // Upper levels group neighbouring nodes, which the packing already placed together.
    std::size_t levelBegin = 0, levelEnd = nodes_.size();
    while (levelEnd - levelBegin > 1) {
        for (std::size_t s = levelBegin; s < levelEnd; s += kFanout) {
            Node node{geBox2{}, geBox2{}, static_cast<std::uint32_t>(s),
                      static_cast<std::uint32_t>(std::min<std::size_t>(kFanout, levelEnd - s)), false};
            for (std::uint32_t k = 0; k < node.count; ++k) {
                node.box.Merge(nodes_[s + k].box);
                node.drawBox.Merge(nodes_[s + k].drawBox);
            }
            nodes_.push_back(node);
        }
        levelBegin = levelEnd;
        levelEnd = nodes_.size();
    }
}

template <class Enter, class Take>
void vcObjectBoxIndex::Walk(Enter enter, Take take) {
    if (nodes_.empty()) return;
    std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(nodes_.size() - 1)};
    while (!stack.empty()) {
        const Node& node = nodes_[stack.back()];
        stack.pop_back();
        if (!enter(node)) continue;
        for (std::uint32_t k = 0; k < node.count; ++k) {
            if (!node.leaf) {
                stack.push_back(node.first + k);
                continue;
            }
            const std::uint32_t e = slots_[node.first + k];
            if (take(entries_[e])) found_.push_back(e);
        }
    }
}

void vcObjectBoxIndex::Query(const geBox2& box, std::vector<const Entry*>& out) {
    if (!IsCurrent()) Rebuild();
    if (box.IsInvalid() || !Finite(box)) return;
    found_.assign(unboxed_.begin(), unboxed_.end());
    Walk([&](const Node& node) { return Meets(node.box, box); },
         [&](const Entry& e) { return Meets(e.box, box); });
    std::sort(found_.begin(), found_.end());
    for (std::uint32_t e : found_) out.push_back(&entries_[e]);
}

bool vcObjectBoxIndex::QueryDrawn(const geBox2& visible, double scale, std::vector<const Entry*>& out) {
    if (visible.IsInvalid() || !Finite(visible) || !(scale > 0.0) || !std::isfinite(scale)) return false;
    if (!IsCurrent()) Rebuild();
    // Pixel reaches become world lengths at this scale; the query box grows
    // instead of every draw box.
    auto grownBy = [&](int pixels) {
        geBox2 b = visible;
        b.Expand((pixels + kPaintSlackPixels) / scale);
        return b;
    };
    const geBox2 reach = grownBy(maxDrawPixels_);
    if (!Finite(reach)) return false;
    found_.assign(alwaysDrawn_.begin(), alwaysDrawn_.end());
    Walk([&](const Node& node) { return !node.drawBox.IsInvalid() && Meets(node.drawBox, reach); },
         [&](const Entry& e) { return !e.drawBox.IsInvalid() && Meets(e.drawBox, grownBy(e.drawPixels)); });
    std::sort(found_.begin(), found_.end());
    for (std::uint32_t e : found_) out.push_back(&entries_[e]);
    return true;
}
