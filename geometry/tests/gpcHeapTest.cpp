/*
 * Tests the heap class that serves static Malloc and Free calls through whichever heap object is
 * current. Constructing a heap makes it current, and destroying it brings back the one before, so
 * each test builds its heap as a local and then uses the static calls. Blocks of the cached size
 * are carved from chunks that stay with the heap, while other sizes are taken from and returned to
 * it directly. The chunk, allocation and byte counters tell the two paths apart, and failures are
 * checked by exact exception text.
 */
#include "gpcHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arArchive.h"

namespace unity_gpcHeapTest {

namespace {

// The text of the arException the call throws, or "" when it throws none.
template <class F>
std::string ThrownText(F&& f) {
    // Only arException is caught; an exception of another type leaves the helper and fails the
    // calling test.
    try {
        f();
    } catch (const arException& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(gpcHeapTest, WithoutAHeapEveryAllocationThrows) {
    ASSERT_EQ(gpcHeap::Current(), nullptr);
    EXPECT_EQ(ThrownText([] { gpcHeap::Malloc(16); }), "gpcHeap::Malloc - no heap");
    int x = 0;
    EXPECT_EQ(ThrownText([&] { gpcHeap::Free(&x); }), "gpcHeap::Free - no heap");
    // Nothing to allocate or release is no error.
    EXPECT_EQ(gpcHeap::Malloc(0), nullptr);
    EXPECT_NO_THROW(gpcHeap::Free(nullptr));

    // A heap whose creation failed (initial size above its maximum) is no heap.
    gpcHeap failed(2000, 1000, 40, 1000);
    EXPECT_FALSE(failed.HasHeap());
    EXPECT_EQ(gpcHeap::Current(), &failed);
    EXPECT_EQ(ThrownText([] { gpcHeap::Malloc(16); }), "gpcHeap::Malloc - no heap");
    EXPECT_EQ(ThrownText([&] { failed.MallocFromHeap(16); }), "gpcHeap::MallocFromHeap - no heap");
    EXPECT_EQ(ThrownText([&] { failed.FreeToHeap(&x); }), "gpcHeap::Free - no heap");
}

TEST(gpcHeapTest, TheCacheAddsAChunkPerThousandBlocksAndKeepsThem) {
    gpcHeap heap(1000000, 0, 40, 1000);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) blocks.push_back(gpcHeap::Malloc(40));
    EXPECT_EQ(heap.GetChunkCount(), 1);
    EXPECT_EQ(heap.GetHeapAllocCount(), 1);
    blocks.push_back(gpcHeap::Malloc(40));
    EXPECT_EQ(heap.GetChunkCount(), 2);
    EXPECT_EQ(heap.GetHeapAllocCount(), 2);
    EXPECT_EQ(heap.GetMallocCount(), 1001);

    // Blocks are distinct, pointer-aligned and writable over their whole size.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % alignof(double), 0u);
        std::memset(blocks[i], static_cast<int>(i & 0xFF), 40);
    }
    // The check is a second pass because a block overlapping an earlier one would have overwritten
    // that block's last byte by now. Neighbours carry different values, and the pattern repeats
    // only after 256 blocks.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char*>(blocks[i])[39], static_cast<unsigned char>(i & 0xFF));

    const std::size_t inUse = heap.GetHeapBytesInUse();
    for (void* b : blocks) gpcHeap::Free(b);
    EXPECT_EQ(heap.GetChunkCount(), 2);
    EXPECT_EQ(heap.GetHeapBytesInUse(), inUse);

    // Released blocks are served again without a new chunk.
    for (int i = 0; i < 1500; ++i) gpcHeap::Malloc(40);
    EXPECT_EQ(heap.GetChunkCount(), 2);
    EXPECT_EQ(heap.GetHeapAllocCount(), 2);
}

TEST(gpcHeapTest, OtherSizesGoStraightToTheHeapAndBack) {
    gpcHeap heap(1000000, 0, 40, 1000);
    void* small = gpcHeap::Malloc(40);
    const std::size_t chunksOnly = heap.GetHeapBytesInUse();
    void* odd = gpcHeap::Malloc(1000);
    void* tiny = gpcHeap::Malloc(3);
    // The three are the chunk behind the 40-byte block and one direct allocation each for 1000 and
    // 3 bytes.
    EXPECT_EQ(heap.GetHeapAllocCount(), 3);
    EXPECT_GT(heap.GetHeapBytesInUse(), chunksOnly + 1000);
    std::memset(odd, 0xAB, 1000);
    gpcHeap::Free(odd);
    gpcHeap::Free(tiny);
    EXPECT_EQ(heap.GetHeapBytesInUse(), chunksOnly);
    gpcHeap::Free(small);
    // Whatever is left is released with the heap (the sanitizer build would see a leak).
    gpcHeap::Malloc(77);
}

TEST(gpcHeapTest, WithoutCacheMallocTakesHeapBlocksAndAMaximumIsKept) {
    gpcHeap heap(100, 1000, 0, 0);
    EXPECT_FALSE(heap.HasCache());
    void* a = gpcHeap::Malloc(600);
    EXPECT_EQ(heap.GetMallocCount(), 1);
    EXPECT_EQ(heap.GetHeapAllocCount(), 0);
    // A second 600 would bring the total to 1200, above the maximum of 1000. Once the first is
    // freed, the same request fits again.
    EXPECT_EQ(ThrownText([] { gpcHeap::Malloc(600); }), "Heap::Malloc - HeapAlloc failed");
    EXPECT_EQ(ThrownText([&] { heap.MallocFromHeap(600); }), "Heap::MallocFromHeap - HeapAlloc failed");
    gpcHeap::Free(a);
    EXPECT_NE(gpcHeap::Malloc(600), nullptr);
}

TEST(gpcHeapTest, ACacheThatCannotMakeChunksThrows) {
    struct Case {
        int blockSize, blocksPerChunk;
    };
    for (const Case c : {Case{3, 1000}, Case{40, 0}, Case{40, -5}}) {
        gpcHeap heap(1000000, 0, c.blockSize, c.blocksPerChunk);
        EXPECT_EQ(ThrownText([&] { gpcHeap::Malloc(static_cast<std::size_t>(c.blockSize)); }),
                  "Heap::MallocFast - failed");
        // Other sizes do not need a chunk.
        void* p = gpcHeap::Malloc(100);
        EXPECT_NE(p, nullptr);
        gpcHeap::Free(p);
    }
    // The smallest block size that makes chunks still holds the free-list link.
    gpcHeap heap(1000000, 0, 4, 3);
    void* a = gpcHeap::Malloc(4);
    void* b = gpcHeap::Malloc(4);
    gpcHeap::Free(a);
    gpcHeap::Free(b);
    // The free list is last in, first out: b was released last and comes back first.
    EXPECT_EQ(gpcHeap::Malloc(4), b);
    EXPECT_EQ(gpcHeap::Malloc(4), a);
}

TEST(gpcHeapTest, HeapsNestAndTheOuterOneComesBack) {
    gpcHeap outer(1000000, 0, 40, 1000);
    void* p = gpcHeap::Malloc(40);
    {
        gpcHeap inner(1000000, 0, 40, 1000);
        EXPECT_EQ(gpcHeap::Current(), &inner);
        gpcHeap::Malloc(40);
        EXPECT_EQ(inner.GetMallocCount(), 1);
    }
    EXPECT_EQ(gpcHeap::Current(), &outer);
    // Free works on the current heap, so p can go back only after inner is gone and outer is
    // current again.
    gpcHeap::Free(p);
    // The count stays at 1: inner's allocation was not added to outer, and Free does not lower it.
    EXPECT_EQ(outer.GetMallocCount(), 1);
}

}  // namespace unity_gpcHeapTest
