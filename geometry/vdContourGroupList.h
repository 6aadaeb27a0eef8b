#pragma once
// A list of contour groups, owning them or not (fixed at construction): what the
// nesting tree hands out (one group per outer contour with its holes, or one per
// chain of nested rings) and what the sorter orders.
//
//   std::unique_ptr<vdContourGroupList> groups = tree.BuildGroupList();
//   groups->OptimiseOrder(sequencing, gePoint3{0, 0, 0});
//   for (vdContourGroup* g : *groups) ...
//
// An owning list deletes its groups when it is destroyed or emptied; whether a
// group owns its contours is the group's own business.
#include <memory>
#include <vector>

#include "gePoint.h"

class mcSequencingData;
class vdContourGroup;

class vdContourGroupList {
public:
    explicit vdContourGroupList(bool ownsGroups);
    ~vdContourGroupList();
    vdContourGroupList(const vdContourGroupList&) = delete;
    vdContourGroupList& operator=(const vdContourGroupList&) = delete;

    bool OwnsGroups() const { return ownsGroups_; }
    int Count() const { return static_cast<int>(groups_.size()); }
    bool IsEmpty() const { return groups_.empty(); }
    vdContourGroup* GetAt(int i) const { return groups_[static_cast<std::size_t>(i)]; }
    vdContourGroup* operator[](int i) const { return GetAt(i); }
    auto begin() const { return groups_.begin(); }
    auto end() const { return groups_.end(); }

    // Null is ignored. An owning list takes the group over.
    void AddTail(vdContourGroup* group);
    void AddTail(std::unique_ptr<vdContourGroup> group) { AddTail(group.release()); }
    // Unlinks every group, deleting them when the list owns them.
    void RemoveAll();

    // Sorts every group's contours by their index, then the groups by the index of
    // their first contour (an empty group as -1), smallest first; groups with equal
    // keys keep their list order. Nothing for fewer than 2 groups.
    void Sort();
    // Orders the groups to shorten the travel from each group's last contour to the
    // next group's first, starting at `start` (mcToolpathOrder.h). True at once for
    // fewer than 2 groups; false, leaving the order, when a group is empty or the
    // ordering fails.
    bool OptimiseOrder(const mcSequencingData& sequencing, const gePoint3& start);

private:
    std::vector<vdContourGroup*> groups_;
    bool ownsGroups_;
};
