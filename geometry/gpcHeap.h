#pragma once
// The private heap through which the polygon clipper's records are allocated.
//
// A caller that clips makes one gpcHeap on its stack (every caller here uses
// 1000000, 0, 40, 1000), makes its regions and clips, frees every polygon it
// made, and lets the heap go: destroying it releases whatever is still allocated
// in one step. While it lives it is the process-wide heap (Current()); the clip
// operations allocate through the static Malloc and Free, which throw when no
// heap is in force, so clipping without one fails on its first allocation.
//
// The optional small-block cache serves requests of exactly `blockSize` bytes
// from chunks of `blocksPerChunk` blocks without asking the heap, and keeps them
// until the heap goes. While a cache is in use every block handed out, cached or
// not, carries a header word with its payload size just in front of the payload;
// a free cached block holds the link to the next free block in its payload. The
// header is one 8-byte word (so payloads keep the alignment of doubles and
// pointers) and a cached slot is at least pointer-sized, whatever the block size.
//
// Heaps nest: a heap made while another is current takes over until it is
// destroyed, and then the other is current again. Blocks must be released while
// the heap that gave them is current. User-interface thread only: nothing here is
// locked.
//
// Failures throw arException (arArchive.h) with these texts:
//   "gpcHeap::Malloc - no heap", "gpcHeap::Free - no heap",
//   "gpcHeap::MallocFromHeap - no heap", "Heap::Malloc - HeapAlloc failed",
//   "Heap::MallocFromHeap - HeapAlloc failed", "Heap::MallocFast - failed".
#include <cstddef>
#include <memory>

class gpcHeap {
public:
    // maximumSize 0 lets the heap grow; with a maximum, allocations past it fail,
    // and an initial size above the maximum leaves the heap uncreated (HasHeap()
    // false, every allocation throws). A blockSize of 0 or less means no cache.
    gpcHeap(std::size_t initialSize, std::size_t maximumSize, int blockSize, int blocksPerChunk);
    ~gpcHeap();
    gpcHeap(const gpcHeap&) = delete;
    gpcHeap& operator=(const gpcHeap&) = delete;

    // The clipper's allocation entry points, on the current heap. Malloc(0) gives
    // null; Free(null) does nothing.
    static void* Malloc(std::size_t bytes);
    static void Free(void* p);

    // Blocks straight from this heap (the cache's chunks and its odd sizes).
    void* MallocFromHeap(std::size_t bytes);
    void FreeToHeap(void* p);

    // The heap in force, or null.
    static gpcHeap* Current();
    // A number no other heap of this process has had: tells a heap from one made
    // later at the same address.
    unsigned long long Serial() const { return serial_; }

    bool HasHeap() const { return heap != nullptr; }
    bool HasCache() const { return cache != nullptr; }
    int GetMallocCount() const { return mallocCount; }
    int GetHeapAllocCount() const { return heapAllocCount; }
    // Chunks the cache holds (0 without a cache).
    int GetChunkCount() const;
    // Bytes currently taken from the heap, headers not counted.
    std::size_t GetHeapBytesInUse() const;

    class PrivateHeap;
    class BlockCache;

private:
    std::unique_ptr<PrivateHeap> heap;
    std::unique_ptr<BlockCache> cache;
    int mallocCount = 0;
    int heapAllocCount = 0;
    gpcHeap* previous_ = nullptr;
    unsigned long long serial_;
};
