#include "utSmallPool.h"

#include <mutex>
#include <new>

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
    // The second word of a free block (every block has at least two) is the pool's
    // own while the block is in the shared pool: see Shared.
    void* word;
};
static_assert(sizeof(FreeBlock) <= kGrain);

std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

// A chain of free blocks of one class that knows its length, so that it moves
// between a thread and the shared pool in constant time.
struct Chain {
    FreeBlock* head = nullptr;
    std::size_t count = 0;
};

// A thread keeps at most this many free blocks of a class; beyond, the chain goes
// to the shared pool. Without the bound, blocks made on worker threads and freed
// on the user-interface thread would pile up there while the workers kept asking
// for new slabs.
constexpr std::size_t kMaxCached = 4096;

// The shared pool: chains handed back by threads (full ones, or a thread's when it
// ends), and the slabs. Handing a chain back happens while memory is freed (from
// destructors, inside noexcept code), so it must never allocate: the chains are
// linked through their own blocks. A chain's head block keeps, in its second
// word, the head of the chain below it; its length, in the second word of its
// second block (a chain of one block has none and needs none).
struct Shared {
    std::mutex mutex;
    FreeBlock* chains[kClasses] = {};
    // Every slab ever taken, linked through its first bytes: kept reachable (leak
    // checkers), never freed.
    void* slabs = nullptr;
};

Shared& TheShared() {
    static Shared* shared = new Shared;  // outlives every thread's cache
    return *shared;
}

void GiveShared(std::size_t c, const Chain& chain) noexcept {
    FreeBlock* head = chain.head;
    if (!head) return;
    if (head->next) head->next->word = reinterpret_cast<void*>(chain.count);
    Shared& s = TheShared();
    std::lock_guard lock(s.mutex);
    head->word = s.chains[c];
    s.chains[c] = head;
}

// A new slab carved into blocks of class c. Its first block-sized piece holds the
// link of the slabs' list, so the list needs no memory of its own.
Chain CarveSlab(Shared& s, std::size_t c) {
    const std::size_t size = (c + 1) * kGrain;
    auto* slab = static_cast<char*>(::operator new(kSlabBytes));
    *reinterpret_cast<void**>(slab) = s.slabs;
    s.slabs = slab;
    Chain chain;
    for (std::size_t off = (kSlabBytes / size) * size; off >= 2 * size; off -= size) {
        auto* b = reinterpret_cast<FreeBlock*>(slab + off - size);
        b->next = chain.head;
        chain.head = b;
        ++chain.count;
    }
    return chain;
}

// One chain of class c: one handed back, or else a new slab carved into blocks.
Chain TakeShared(std::size_t c) {
    Shared& s = TheShared();
    std::lock_guard lock(s.mutex);
    if (FreeBlock* head = s.chains[c]) {
        s.chains[c] = static_cast<FreeBlock*>(head->word);
        const std::size_t count = head->next ? reinterpret_cast<std::size_t>(head->next->word) : 1;
        return Chain{head, count};
    }
    return CarveSlab(s, c);
}

// A thread's free lists: trivially destructible, so that they can be used to the
// very end of the thread, even from other thread-local destructors.
struct Cache {
    Chain lists[kClasses];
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
            GiveShared(c, tCache.lists[c]);
            tCache.lists[c] = Chain{};
        }
        tCache.flushed = true;
    }
};
thread_local Flusher tFlusher;

// Takes the head block. The next one is fetched into the cache meanwhile: a
// recycled block is cold, and reading its link would otherwise stall the next
// allocation (a drawing's spans are made one after another).
FreeBlock* Pop(Chain& chain) {
    FreeBlock* b = chain.head;
    chain.head = b->next;
    __builtin_prefetch(chain.head, 1);
    --chain.count;
    return b;
}

void Push(Chain& chain, FreeBlock* b) {
    b->next = chain.head;
    chain.head = b;
    ++chain.count;
}

bool IsPooledSize(std::size_t bytes) { return bytes - 1 < kUtSmallPoolMaxBytes; }  // 1..kUtSmallPoolMaxBytes

// The cases past the thread's own lists, kept out of line so that the common
// ones need no stack frame.
[[gnu::noinline]] void* AllocateSlow(std::size_t c) {
    Cache& cache = tCache;
    if (cache.flushed) {  // the thread is ending: one block, the rest back
        Chain chain = TakeShared(c);
        FreeBlock* b = Pop(chain);
        GiveShared(c, chain);
        return b;
    }
    tFlusher.armed = true;  // constructs the flusher on the thread's first refill
    Chain& list = cache.lists[c];
    list = TakeShared(c);
    return Pop(list);
}

[[gnu::noinline]] void FreeSlow(FreeBlock* b, std::size_t c) noexcept {
    Cache& cache = tCache;
    if (cache.flushed) {
        Chain one;
        Push(one, b);
        GiveShared(c, one);
        return;
    }
    Chain& list = cache.lists[c];
    if (!list.head) tFlusher.armed = true;  // a thread that only frees hands back too
    Push(list, b);
    if (list.count >= kMaxCached) {
        GiveShared(c, list);
        list = Chain{};
    }
}

}  // namespace
#endif

// The lists of a thread that has ended are empty (its flusher handed them
// back), so a block on the list is always the thread's to hand out.
void* utSmallAllocate(std::size_t bytes) {
#ifndef UT_SMALL_POOL_BYPASS
    if (IsPooledSize(bytes)) {
        const std::size_t c = ClassOf(bytes);
        Chain& list = tCache.lists[c];
        if (list.head) [[likely]]
            return Pop(list);
        return AllocateSlow(c);
    }
#endif
    return ::operator new(bytes);
}

void utSmallFree(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
    if (!p) return;
#ifndef UT_SMALL_POOL_BYPASS
    if (IsPooledSize(bytes)) {
        const std::size_t c = ClassOf(bytes);
        auto* b = static_cast<FreeBlock*>(p);
        Chain& list = tCache.lists[c];
        if (list.head && list.count + 1 < kMaxCached) [[likely]] {
            Push(list, b);
            return;
        }
        FreeSlow(b, c);
        return;
    }
#endif
    // The unsized form: clang before 19 declares the sized one only under
    // -fsized-deallocation, and the size would save glibc's free nothing.
    ::operator delete(p);
}

bool utSmallPoolIsPooled() noexcept {
#ifdef UT_SMALL_POOL_BYPASS
    return false;
#else
    return true;
#endif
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
