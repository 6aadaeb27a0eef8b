#pragma once
// An operator new that fails on demand, for tests that show that something
// (freeing, forgetting: work done inside destructors) allocates nothing:
//
//     tp::testing::tRefuseNew = true;    // this thread's allocations now throw bad_alloc
//     ... the work that must not allocate ...
//     tp::testing::tRefuseNew = false;
//
// Or a ceiling, for readers that must size nothing from a count they did not
// check: a larger request throws, and the largest one asked for is kept, so a
// test sees the request without the memory being taken:
//
//     tp::testing::NewCeiling ceiling(1 << 20);   // until it goes out of scope
//     ... read the file ...
//     EXPECT_LE(ceiling.Largest(), 1u << 20);
//
// Peak() is the most that operator new held at once (every thread, by the
// allocator's own block sizes) while the ceiling stood, over what it held when
// the ceiling began: the memory a read really cost, where Largest() sees only
// its biggest block.
//
// It replaces the program's global operator new and delete (plain malloc and
// free, counted), so include it in one test file of a test program only. Sanitizer builds keep their own allocator: there the header
// defines the flag alone, and tests that need the hook leave themselves out.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tp::testing {
inline thread_local bool tRefuseNew = false;
inline thread_local std::size_t tNewCeiling = static_cast<std::size_t>(-1);
inline thread_local std::size_t tLargestNew = 0;
inline std::atomic<std::int64_t> gHeldNew{0};
inline std::atomic<std::int64_t> gPeakHeldNew{0};

inline void CountHeld(std::int64_t bytes) {
    const std::int64_t held = gHeldNew.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = gPeakHeldNew.load(std::memory_order_relaxed);
    while (held > peak && !gPeakHeldNew.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

class NewCeiling {
public:
    explicit NewCeiling(std::size_t bytes) : before_(tNewCeiling), heldBefore_(gHeldNew.load()) {
        tNewCeiling = bytes;
        tLargestNew = 0;
        gPeakHeldNew.store(heldBefore_);
    }
    ~NewCeiling() { tNewCeiling = before_; }
    NewCeiling(const NewCeiling&) = delete;
    NewCeiling& operator=(const NewCeiling&) = delete;
    std::size_t Largest() const { return tLargestNew; }
    std::size_t Peak() const {
        const std::int64_t over = gPeakHeldNew.load() - heldBefore_;
        return over > 0 ? static_cast<std::size_t>(over) : 0;
    }

private:
    std::size_t before_;
    std::int64_t heldBefore_;
};
}  // namespace tp::testing

#ifndef TP_SANITIZED_BUILD
void* operator new(std::size_t bytes) {
    if (bytes > tp::testing::tLargestNew) tp::testing::tLargestNew = bytes;
    if (tp::testing::tRefuseNew || bytes > tp::testing::tNewCeiling) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) {
        tp::testing::CountHeld(static_cast<std::int64_t>(malloc_usable_size(p)));
        return p;
    }
    throw std::bad_alloc();
}
// The library's other forms (arrays, nothrow) call these.
void operator delete(void* p) noexcept {
    if (!p) return;
    tp::testing::CountHeld(-static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
#endif
