#include "utSmallPool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define UT_SMALL_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UT_SMALL_POOL_BYPASS 1
#endif
#endif

#ifndef UT_SMALL_POOL_BYPASS
namespace {

constexpr std::size_t kGrain = 16;  // every block keeps operator new's alignment
constexpr std::size_t kClasses = kUtSmallPoolMaxBytes / kGrain;
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

// The shared pool: whole free lists handed back by ended threads, and the slabs.
struct Shared {
    std::mutex mutex;
    FreeBlock* lists[kClasses] = {};
    std::vector<void*> slabs;  // kept reachable; never freed
};

Shared& TheShared() {
    static Shared* shared = new Shared;  // outlives every thread's cache
    return *shared;
}

// Pushes the chain first..last onto the shared list of class c.
void GiveShared(std::size_t c, FreeBlock* first, FreeBlock* last) {
    Shared& s = TheShared();
    std::lock_guard lock(s.mutex);
    last->next = s.lists[c];
    s.lists[c] = first;
}

// Takes the whole shared list of class c, or else a new slab carved into blocks;
// with `one`, a single block, the rest staying shared.
FreeBlock* TakeShared(std::size_t c, bool one) {
    Shared& s = TheShared();
    const std::size_t size = (c + 1) * kGrain;
    std::lock_guard lock(s.mutex);
    FreeBlock* head = s.lists[c];
    if (!head) {
        auto* slab = static_cast<char*>(::operator new(kSlabBytes));
        s.slabs.push_back(slab);
        for (std::size_t off = (kSlabBytes / size) * size; off >= size; off -= size) {
            auto* b = reinterpret_cast<FreeBlock*>(slab + off - size);
            b->next = head;
            head = b;
        }
    }
    if (one) {
        s.lists[c] = head->next;
        head->next = nullptr;
    } else {
        s.lists[c] = nullptr;
    }
    return head;
}

// A thread's free lists: trivially destructible, so that they can be used to the
// very end of the thread, even from other thread-local destructors.
struct Cache {
    FreeBlock* lists[kClasses];
    bool flushed;
};
// Initial-exec: the library is linked at start, and the general model's call to
// __tls_get_addr on every allocation would cost as much as the pool saves.
constinit thread_local Cache tCache __attribute__((tls_model("initial-exec"))) = {};

// Hands the thread's lists to the shared pool when the thread ends.
struct Flusher {
    bool armed = false;
    ~Flusher() {
        for (std::size_t c = 0; c < kClasses; ++c) {
            FreeBlock* first = tCache.lists[c];
            if (!first) continue;
            FreeBlock* last = first;
            while (last->next) last = last->next;
            GiveShared(c, first, last);
            tCache.lists[c] = nullptr;
        }
        tCache.flushed = true;
    }
};
thread_local Flusher tFlusher;

}  // namespace
#endif

void* utSmallAllocate(std::size_t bytes) {
#ifndef UT_SMALL_POOL_BYPASS
    if (bytes > 0 && bytes <= kUtSmallPoolMaxBytes) {
        const std::size_t c = ClassOf(bytes);
        Cache& cache = tCache;
        if (cache.flushed) return TakeShared(c, true);  // the thread is ending
        FreeBlock* b = cache.lists[c];
        if (!b) {
            tFlusher.armed = true;  // constructs the flusher on the thread's first refill
            b = TakeShared(c, false);
        }
        cache.lists[c] = b->next;
        return b;
    }
#endif
    return ::operator new(bytes);
}

void utSmallFree(void* p, std::size_t bytes) noexcept {
    if (!p) return;
#ifndef UT_SMALL_POOL_BYPASS
    if (bytes > 0 && bytes <= kUtSmallPoolMaxBytes) {
        const std::size_t c = ClassOf(bytes);
        auto* b = static_cast<FreeBlock*>(p);
        Cache& cache = tCache;
        if (cache.flushed) {
            GiveShared(c, b, b);
            return;
        }
        if (!cache.lists[c]) tFlusher.armed = true;  // a thread that only frees hands back too
        b->next = cache.lists[c];
        cache.lists[c] = b;
        return;
    }
#endif
    ::operator delete(p, bytes);
}

void* utSmallAllocateNoThrow(std::size_t bytes) noexcept {
    try {
        return utSmallAllocate(bytes);
    } catch (...) {
        return nullptr;
    }
}

void utSmallAbandon([[maybe_unused]] void* p) noexcept {
#ifdef UT_SMALL_POOL_BYPASS
    ::operator delete(p);
#endif
}
