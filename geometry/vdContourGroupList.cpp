// The list of contour groups: ownership, sorting by index and ordering for travel.
#include "vdContourGroupList.h"

#include <algorithm>

#include "mcToolpathOrder.h"
#include "vdContour.h"
#include "vdContourGroup.h"

// Holds raw group pointers with one ownership flag, fixed here, that decides whether RemoveAll,
// and through it the destructor, deletes them. Sort and OptimiseOrder rearrange those same
// pointers, so ordering changes nothing about who owns a group.
vdContourGroupList::vdContourGroupList(bool ownsGroups) : ownsGroups_(ownsGroups) {}

vdContourGroupList::~vdContourGroupList() { RemoveAll(); }

void vdContourGroupList::AddTail(vdContourGroup* group) {
    if (group) groups_.push_back(group);
}

void vdContourGroupList::RemoveAll() {
    if (ownsGroups_)
        for (vdContourGroup* g : groups_) delete g;
    groups_.clear();
}

void vdContourGroupList::Sort() {
    if (groups_.size() < 2) return;
    // Must come before the keys are read, because the head then holds its group's lowest index.
    // Groups with indices {5, 2} and {3} get keys 2 and 3; unsorted, the first would give 5 and
    // fall behind.
    for (vdContourGroup* g : groups_) g->SortContours();
    auto key = [](const vdContourGroup* g) { return g->IsEmpty() ? -1 : g->GetHead()->Index(); };
    // Stable, so that the same list sorts the same way on every run.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [&](const vdContourGroup* a, const vdContourGroup* b) { return key(a) < key(b); });
}

bool vdContourGroupList::OptimiseOrder(const mcSequencingData& sequencing, const gePoint3& start) {
    if (groups_.size() < 2) return true;
    // Head and tail are dereferenced below, so an empty group ends the call before anything is
    // built.
    for (const vdContourGroup* g : groups_)
        if (g->IsEmpty()) return false;
    std::vector<mcTPO_SegmentContourGroup> segments;
    segments.reserve(groups_.size());
    mcTPO_SegmentArray array;
    array.reserve(groups_.size());
    for (vdContourGroup* g : groups_) {
        mcTPO_SegmentContourGroup& s = segments.emplace_back(g);
        const gePoint3& a = g->GetHead()->StartPoint3D();
        const gePoint3& b = g->GetTail()->EndPoint3D();
        s.Start = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z), 0.0f};
        s.End = {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z), 0.0f};
        g->MergeBoundingBoxes(s.Box);
    }
    // Addresses are taken once segments has its final size, since a reallocation would invalidate
    // them.
    for (mcTPO_SegmentContourGroup& s : segments) array.push_back(&s);
    mcTPO_OptimiseResult result;
    const mcTPO_Point from{static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z), 0.0f};
    if (!OptimiseToolpathOrder(result, &array, sequencing, from)) return false;
    const std::unique_ptr<mcTPO_SegmentArray> ordered = result.GetOrderedSegments();
    // Tested before the first write, so a short result leaves groups_ as it was.
    if (!ordered || ordered->size() != groups_.size()) return false;
    for (std::size_t k = 0; k < groups_.size(); ++k)
        groups_[k] = static_cast<mcTPO_SegmentContourGroup*>((*ordered)[k])->group;
    return true;
}
