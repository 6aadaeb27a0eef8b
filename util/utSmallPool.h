#pragma once
// Size-class free lists for small objects made and dropped by the hundred thousand
// (a contour's spans and list nodes), so that each costs no call to malloc.
//
// Every thread keeps its own free lists; a block freed on another thread than the
// one that made it simply joins the freeing thread's list. Blocks come from slabs
// that are never returned, and a thread's lists go to a shared, locked pool when it
// ends, where other threads take them up. Sizes above kMaxBytes go to operator new.
// Freeing never allocates and never throws (it runs inside destructors): the
// shared pool links its chains through the free blocks themselves.
// In sanitizer builds every block is a plain operator new, so leaks and uses after
// free are still reported for each object.
#include <cstddef>
#include <new>

constexpr std::size_t kUtSmallPoolMaxBytes = 256;

void* utSmallAllocate(std::size_t bytes);
// bytes must be the size given to utSmallAllocate.
void utSmallFree(void* p, std::size_t bytes) noexcept;

// False where every block is a plain operator new (sanitizer builds of the library).
bool utSmallPoolIsPooled() noexcept;

// Without throwing: null when memory runs out.
void* utSmallAllocateNoThrow(std::size_t bytes) noexcept;
// For a constructor that threw after a nothrow new, where the size is not known:
// the block is kept out of use (pooled sizes) rather than risk the wrong list.
void utSmallAbandon(void* p) noexcept;

// Class-level operators: `UT_SMALL_POOL_OPERATORS` in a class body sends its
// (and its derived classes') single-object new and delete to the pool.
#define UT_SMALL_POOL_OPERATORS                                                                   \
    static void* operator new(std::size_t bytes) { return utSmallAllocate(bytes); }              \
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {               \
        return utSmallAllocateNoThrow(bytes);                                                     \
    }                                                                                             \
    static void operator delete(void* p, std::size_t bytes) noexcept { utSmallFree(p, bytes); }  \
    static void operator delete(void* p, const std::nothrow_t&) noexcept { utSmallAbandon(p); }
