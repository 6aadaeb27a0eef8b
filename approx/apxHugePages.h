#pragma once
// An allocator for the few large, short-lived arrays of one run (the overlap pass's
// bounds and cell lists: tens of megabytes for a 100,000-point drawing, written once
// from start to end). Blocks of 2 MiB and more are aligned to 2 MiB and marked for
// transparent huge pages, so that the kernel maps them 2 MiB at a time: with 4 KiB
// pages, taking the fresh memory page by page cost more than the work done in it.
// Smaller blocks come from the global allocator as usual. Where the kernel offers no
// huge pages the mark is ignored and nothing else changes.
//
//     std::vector<TPartBound, HugePageAllocator<TPartBound>> bounds;
#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace apx {

template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T) - kHugePage) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = ::operator new(rounded, std::align_val_t{kHugePage});
        madvise(p, rounded, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePage)
            ::operator delete(p);
        else
            ::operator delete(p, std::align_val_t{kHugePage});
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace apx
