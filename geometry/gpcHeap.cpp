/*
 * Serves the polygon clipper's allocations from whichever gpcHeap is current, through two static
 * entry points installed at load time. Malloc passes a request to that heap's block cache if it
 * has one, otherwise straight to its private heap. The cache draws its chunks and its odd-sized
 * blocks through its owner's MallocFromHeap, so all block storage ends up on the private heap's
 * list. Free goes the same way back, the header word in front of a payload telling cached slots
 * from odd sizes. Constructing a heap makes it current and remembers the one before, which its
 * destructor restores.
 */
#include "gpcHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "arArchive.h"
#include "tpClipPolygon.h"

namespace {

gpcHeap* g_current = nullptr;
unsigned long long g_lastSerial = 0;

// The clipper's records are allocated through the heap in force from the moment
// the library is loaded, so that clipping without a heap fails at once instead of
// leaving storage nobody releases.
const bool g_hooked = (tpClipSetAllocator(&gpcHeap::Malloc, &gpcHeap::Free), true);

}  // namespace

// ---- the heap proper -----------------------------------------------------------------
// Every block is linked into one list, so that destroying the heap releases what its
// users never gave back.

class gpcHeap::PrivateHeap {
public:
    explicit PrivateHeap(std::size_t maximum) : maximum_(maximum) {}
    PrivateHeap(const PrivateHeap&) = delete;
    PrivateHeap& operator=(const PrivateHeap&) = delete;
    ~PrivateHeap() {
        while (head_) {
            Header* h = head_;
            // The link lies inside the block, so it must be read before the block is freed.
            head_ = h->next;
            std::free(h);
        }
    }

    // Null when the system has no memory or the heap's maximum would be passed.
    void* Alloc(std::size_t bytes) {
        if (bytes > std::numeric_limits<std::size_t>::max() - sizeof(Header)) return nullptr;
        // Subtracting keeps the test from wrapping, and used_ never exceeds a nonzero maximum_.
        // With a maximum of 1000 and 900 in use, a request for 200 is more than the 100 left and
        // gets null.
        if (maximum_ != 0 && bytes > maximum_ - used_) return nullptr;
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
        if (!h) return nullptr;
        h->prev = nullptr;
        h->next = head_;
        h->size = bytes;
        if (head_) head_->prev = h;
        head_ = h;
        used_ += bytes;
        return h + 1;
    }

    void Free(void* p) {
        // Steps back over the header that Alloc put in front, so p must be exactly a pointer Alloc
        // returned.
        Header* h = static_cast<Header*>(p) - 1;
        if (h->prev)
            h->prev->next = h->next;
        else
            head_ = h->next;
        if (h->next) h->next->prev = h->prev;
        used_ -= h->size;
        std::free(h);
    }

    std::size_t Used() const { return used_; }

private:
    // 32 bytes: payloads keep malloc's 16-byte alignment.
    struct alignas(16) Header {
        Header* prev;
        Header* next;
        std::size_t size;
    };

    Header* head_ = nullptr;
    std::size_t maximum_;
    std::size_t used_ = 0;
};

// ---- the small-block cache -------------------------------------------------------------

class gpcHeap::BlockCache {
public:
    BlockCache(gpcHeap& owner, int blockSize, int blocksPerChunk)
        : owner_(owner), blockSize_(blockSize), blocksPerChunk_(blocksPerChunk) {}
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    ~BlockCache() {
        for (void* chunk : chunks_) {
            try {
                owner_.FreeToHeap(chunk);
            } catch (...) {
                // Without a heap there were no chunks to give back.
            }
        }
    }

    void* Alloc(std::size_t bytes) {
        // Only an exact match uses a slot. With a block size of 40, a request for 39 becomes a
        // heap block of 47 bytes whose header says 39, which is how Free later knows it is not a
        // slot.
        if (bytes != static_cast<std::size_t>(blockSize_)) {
            if (bytes > std::numeric_limits<std::size_t>::max() - kHeader)
                throw arException("Heap::MallocFromHeap - HeapAlloc failed");
            auto* block = static_cast<std::byte*>(owner_.MallocFromHeap(bytes + kHeader));
            SetHeader(block, bytes);
            return block + kHeader;
        }
        if (!freeList_) AddChunk();
        std::byte* block = freeList_;
        freeList_ = NextFree(block);
        return block + kHeader;
    }

    void Free(void* payload) {
        std::byte* block = static_cast<std::byte*>(payload) - kHeader;
        if (Header(block) != static_cast<std::uint64_t>(blockSize_)) {
            owner_.FreeToHeap(block);
            return;
        }
        // The link overwrites the start of the payload but leaves the header intact, so a reused
        // slot still carries the block size. The slot freed last is handed out first.
        SetNextFree(block, freeList_);
        freeList_ = block;
    }

    int ChunkCount() const { return static_cast<int>(chunks_.size()); }

private:
    static constexpr std::size_t kHeader = sizeof(std::uint64_t);

    static std::uint64_t Header(const std::byte* block) {
        std::uint64_t size;
        std::memcpy(&size, block, sizeof size);
        return size;
    }
    static void SetHeader(std::byte* block, std::uint64_t size) { std::memcpy(block, &size, sizeof size); }
    static std::byte* NextFree(const std::byte* block) {
        std::byte* next;
        std::memcpy(&next, block + kHeader, sizeof next);
        return next;
    }
    static void SetNextFree(std::byte* block, std::byte* next) { std::memcpy(block + kHeader, &next, sizeof next); }

    // A slot holds the header and a payload of at least a pointer, rounded to whole
    // 8-byte words.
    std::size_t Stride() const {
        // A block size of 40 gives slots of 8 + 40 = 48 bytes; one of 5 is raised to 8 and gives
        // 16.
        std::size_t payload = static_cast<std::size_t>(blockSize_);
        if (payload < sizeof(std::byte*)) payload = sizeof(std::byte*);
        return kHeader + (payload + 7) / 8 * 8;
    }

    // One heap block carved into blocksPerChunk slots, linked in order; the chunk
    // goes in front of the others.
    void AddChunk() {
        const std::size_t stride = Stride();
        // A block size of 1 to 3 still creates a cache, but the first request of that size throws
        // here. The division ensures that the product below cannot overflow.
        if (blockSize_ <= 3 || blocksPerChunk_ <= 0 ||
            static_cast<std::size_t>(blocksPerChunk_) > std::numeric_limits<std::size_t>::max() / stride)
            throw arException("Heap::MallocFast - failed");
        // If the vector had to grow after the heap call and threw, the chunk would be missing from
        // chunks_.
        chunks_.reserve(chunks_.size() + 1);  // the storage is recorded without failing
        const std::size_t bytes = stride * static_cast<std::size_t>(blocksPerChunk_);
        auto* storage = static_cast<std::byte*>(owner_.MallocFromHeap(bytes));
        if (!storage) throw arException("Heap::MallocFast - failed");
        chunks_.insert(chunks_.begin(), storage);
        for (int i = 0; i < blocksPerChunk_; ++i) {
            std::byte* block = storage + stride * static_cast<std::size_t>(i);
            SetHeader(block, static_cast<std::uint64_t>(blockSize_));
            SetNextFree(block, i + 1 < blocksPerChunk_ ? block + stride : nullptr);
        }
        // Replaces the list outright, which is right only because Alloc calls this when the list
        // is empty.
        freeList_ = storage;
    }

    gpcHeap& owner_;
    int blockSize_;
    int blocksPerChunk_;
    std::byte* freeList_ = nullptr;   // header address of the first free slot
    std::vector<void*> chunks_;       // newest first
};

// ---- gpcHeap ------------------------------------------------------------------------------

gpcHeap::gpcHeap(std::size_t initialSize, std::size_t maximumSize, int blockSize, int blocksPerChunk)
    : serial_(++g_lastSerial) {
    (void)g_hooked;
    // The initial size is only compared with the maximum; nothing is reserved up front.
    if (maximumSize == 0 || initialSize <= maximumSize) heap = std::make_unique<PrivateHeap>(maximumSize);
    if (blockSize > 0) cache = std::make_unique<BlockCache>(*this, blockSize, blocksPerChunk);
    previous_ = g_current;
    g_current = this;
}

gpcHeap::~gpcHeap() {
    // The cache goes first because its destructor returns chunks through FreeToHeap, which throws
    // once the heap is gone.
    cache.reset();
    heap.reset();
    if (g_current == this) g_current = previous_;
}

gpcHeap* gpcHeap::Current() { return g_current; }

void* gpcHeap::Malloc(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    gpcHeap* h = g_current;
    if (!h || !h->heap) throw arException("gpcHeap::Malloc - no heap");
    // Counted before the attempt, so requests that then fail are included.
    ++h->mallocCount;
    if (h->cache) return h->cache->Alloc(bytes);
    void* p = h->heap->Alloc(bytes);
    if (!p) throw arException("Heap::Malloc - HeapAlloc failed");
    return p;
}

void gpcHeap::Free(void* p) {
    if (!p) return;
    // Nothing in a block names its heap, so p is read by the current heap's layout: with a cache
    // the block starts 8 bytes before p.
    gpcHeap* h = g_current;
    if (!h || !h->heap) throw arException("gpcHeap::Free - no heap");
    if (h->cache)
        h->cache->Free(p);
    else
        h->heap->Free(p);
}

void* gpcHeap::MallocFromHeap(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    if (!heap) throw arException("gpcHeap::MallocFromHeap - no heap");
    // A chunk counts once, so 1000 cached blocks of 40 bytes can cost a single heap allocation.
    ++heapAllocCount;
    void* p = heap->Alloc(bytes);
    if (!p) throw arException("Heap::MallocFromHeap - HeapAlloc failed");
    return p;
}

void gpcHeap::FreeToHeap(void* p) {
    if (!p) return;
    if (!heap) throw arException("gpcHeap::Free - no heap");
    heap->Free(p);
}

int gpcHeap::GetChunkCount() const { return cache ? cache->ChunkCount() : 0; }

// Chunks count whole: one cached 40-byte block from a chunk of 1000 shows as 48000 bytes.
std::size_t gpcHeap::GetHeapBytesInUse() const { return heap ? heap->Used() : 0; }
