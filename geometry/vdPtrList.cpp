#include "vdPtrList.h"

#include <atomic>

std::uint64_t vdNewListStamp() {
    // Each list counts its removals in the low 32 bits above a start no other list
    // had, so two lists (or a list and one later made at its address) never share
    // a stamp until one of them has lost four billion nodes.
    static std::atomic<std::uint64_t> lists{1};
    return lists.fetch_add(1, std::memory_order_relaxed) << 32;
}
