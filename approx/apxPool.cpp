#include "apxPool.h"

#include <sys/mman.h>

#include <cstdint>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace apx {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainChunks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainChunks = true;
#else
constexpr bool kPlainChunks = false;
#endif
#else
constexpr bool kPlainChunks = false;
#endif

// The kernel backs a 2 MiB aligned stretch with one huge page when asked to.
constexpr std::size_t kSlab = std::size_t{2} << 20;

struct Store {
    std::mutex lock;
    // Free chunks, the most recently freed last: those whose pages are still
    // there, and those whose pages went back to the system. Both have room for
    // every chunk ever cut, so that Put never allocates.
    std::vector<void*> warm, cold;
    unsigned char* cursor = nullptr;  // the rest of the newest slab
    unsigned char* limit = nullptr;
    std::size_t cut = 0;
    std::size_t inUse = 0;
};

// Never destroyed: a chunk may come back while the program ends.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

unsigned char* NewSlab() {
    // Twice the size, so that an aligned slab lies inside; the rest is unmapped.
    void* raw = mmap(nullptr, 2 * kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kSlab - 1) & ~static_cast<std::uintptr_t>(kSlab - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + 2 * kSlab - (aligned + kSlab); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + kSlab), tail);
    auto* slab = reinterpret_cast<unsigned char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(slab, kSlab, MADV_HUGEPAGE);  // a hint: without it the slab is simply faulted in by pages
#endif
    return slab;
}

}  // namespace

void KeepFreedHeapMemory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the C library allows
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(ChunkSource::kRetainedBytes));
        return true;
    }();
    (void)done;
#endif
}

void* ChunkSource::Get() {
    if (kPlainChunks) {
        void* p = ::operator new(kChunk, std::align_val_t{kChunk});
        std::lock_guard<std::mutex> hold(TheStore().lock);
        ++TheStore().inUse;
        return p;
    }
    Store& s = TheStore();
    std::lock_guard<std::mutex> hold(s.lock);
    void* chunk;
    if (!s.warm.empty()) {
        chunk = s.warm.back();
        s.warm.pop_back();
    } else if (!s.cold.empty()) {
        chunk = s.cold.back();
        s.cold.pop_back();
    } else {
        if (s.cursor == s.limit) {
            s.warm.reserve(s.cut + kSlab / kChunk);
            s.cold.reserve(s.cut + kSlab / kChunk);
            s.cursor = NewSlab();
            s.limit = s.cursor + kSlab;
        }
        chunk = s.cursor;
        s.cursor += kChunk;
        ++s.cut;
    }
    ++s.inUse;
    return chunk;
}

void ChunkSource::Put(void* chunk) {
    if (!chunk) return;
    Store& s = TheStore();
    if (kPlainChunks) {
        ::operator delete(chunk, std::align_val_t{kChunk});
        std::lock_guard<std::mutex> hold(s.lock);
        --s.inUse;
        return;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    --s.inUse;
    if (s.warm.size() * kChunk < kRetainedBytes) {
        s.warm.push_back(chunk);
    } else {
        madvise(chunk, kChunk, MADV_DONTNEED);
        s.cold.push_back(chunk);
    }
}

void ChunkSource::ReleaseFree() {
    if (kPlainChunks) return;
    Store& s = TheStore();
    std::lock_guard<std::mutex> hold(s.lock);
    for (void* chunk : s.warm) madvise(chunk, kChunk, MADV_DONTNEED);
    s.cold.insert(s.cold.end(), s.warm.begin(), s.warm.end());
    s.warm.clear();
}

std::size_t ChunkSource::InUse() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.inUse;
}

}  // namespace apx
