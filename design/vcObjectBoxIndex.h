#pragma once
// A box tree over every object of a layer manager, so hit tests, box queries
// and paint culling visit only the objects near a point instead of all of them.
//
// The tree is rebuilt lazily: a design-wide change stamp moves whenever an
// object's bounds are invalidated, an owning object list changes (add, remove,
// reorder, move between layers, undo) or an object dies, and the index also
// compares its snapshot of the layer order. Any of these drops the tree before
// the next query, so the answers always equal the linear walk's.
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
    };

    explicit vcObjectBoxIndex(vcCadLayerManager* manager) : manager_(manager) {}

    // Appends to out the entries whose box meets box (plus the box-less ones) in
    // walk order: layers from last to first, each layer's objects in list order.
    // Rebuilds first when the design changed. A non-finite or invalid query box
    // answers nothing.
    void Query(const geBox2& box, std::vector<const Entry*>& out);

    // True when the tree matches the design as it is now.
    bool IsCurrent() const;
    std::size_t GetEntryCount() const { return entries_.size(); }

private:
    struct Node {
        geBox2 box;
        std::uint32_t first;  // children (inner) or leaf slots (leaf)
        std::uint32_t count;
        bool leaf;
    };

    void Rebuild();

    vcCadLayerManager* manager_;
    std::uint64_t stamp_ = 0;
    std::vector<vcCadLayer*> layers_;
    std::vector<Entry> entries_;         // walk order
    std::vector<std::uint32_t> slots_;   // entry indices in leaf order
    std::vector<std::uint32_t> unboxed_; // entries without a box
    std::vector<Node> nodes_;            // root last
    std::vector<std::uint32_t> found_;   // query scratch
};
