#pragma once
// A box tree over every object of a layer manager, so hit tests, box queries
// and paint culling visit only the objects near a point instead of all of them.
//
// The tree is rebuilt lazily: a design-wide change stamp moves whenever an
// object's bounds are invalidated, an owning object list changes (add, remove,
// reorder, move between layers, undo) or an object dies, and the index also
// compares its snapshot of the layer order. Any of these drops the tree before
// the next query, so the answers always equal the linear walk's.
//
// Paint culling asks with QueryDrawn: each object's draw box is its bounding
// box grown by its draw reach (vcCadObject::GetDrawReach), world units at
// rebuild and pixels at the query's scale, plus kPaintSlackPixels for the
// rounding of points to pixels. Objects with an unbounded reach or no box are
// always answered.
#include <cstdint>
#include <vector>

#include "geBox.h"

class vcCadLayer;
class vcCadLayerManager;
class vcCadObject;

// The design-wide change stamp (monotonic; starts at 1).
std::uint64_t vcDesignChangeStamp();
void vcBumpDesignChangeStamp();

class vcObjectBoxIndex {
public:
    struct Entry {
        geBox2 box;  // invalid: the object has no box and is always a candidate
        vcCadObject* object;
        vcCadLayer* layer;
        geBox2 drawBox;  // box grown by the world reach; invalid: always drawn
        int drawPixels;  // reach in client pixels beyond drawBox
    };

    // Pixels every draw box grows by: a point lands up to half a pixel from
    // where it maps, and a one-pixel pen covers the pixel it lands on.
    static constexpr int kPaintSlackPixels = 2;
    // A larger pixel reach is treated as unbounded (the object is always drawn).
    static constexpr int kMaxReachPixels = 4096;

    explicit vcObjectBoxIndex(vcCadLayerManager* manager) : manager_(manager) {}

    // Appends to out the entries whose box meets box (plus the box-less ones) in
    // walk order: layers from last to first, each layer's objects in list order.
    // Rebuilds first when the design changed. A non-finite or invalid query box
    // answers nothing.
    void Query(const geBox2& box, std::vector<const Entry*>& out);
    // The same for painting: the entries whose drawing at `scale` (pixels per
    // unit, finite and above 0) can reach the world box `visible`, in walk
    // order. False, nothing appended, for a scale or box it cannot use: the
    // caller then draws everything.
    bool QueryDrawn(const geBox2& visible, double scale, std::vector<const Entry*>& out);

    // True when the tree matches the design as it is now.
    bool IsCurrent() const;
    std::size_t GetEntryCount() const { return entries_.size(); }
    // Moves at every rebuild, so callers can keep answers while it stands.
    std::uint64_t GetGeneration() const { return generation_; }

private:
    struct Node {
        geBox2 box;
        geBox2 drawBox;  // of the draw boxes below, without their pixel reach
        std::uint32_t first;  // children (inner) or leaf slots (leaf)
        std::uint32_t count;
        bool leaf;
    };

    void Rebuild();
    // Runs the tree from the root, entering nodes that `enter` accepts and
    // appending to found_ the leaf entries that `take` accepts.
    template <class Enter, class Take>
    void Walk(Enter enter, Take take);

    vcCadLayerManager* manager_;
    std::uint64_t stamp_ = 0;
    std::uint64_t layerStamp_ = 0;  // the manager's layer list stamp when built
    std::uint64_t generation_ = 0;
    int maxDrawPixels_ = 0;               // over the tree's drawn entries
    std::vector<std::uint32_t> alwaysDrawn_;  // entries without a bounded draw box
    std::vector<vcCadLayer*> layers_;
    std::vector<Entry> entries_;         // walk order
    std::vector<std::uint32_t> slots_;   // entry indices in leaf order
    std::vector<std::uint32_t> unboxed_; // entries without a box
    std::vector<Node> nodes_;            // root last
    std::vector<std::uint32_t> found_;   // query scratch
};
