#include "utSmallPool.h"
#include "tpRefuseNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>


namespace {

// The library decides (the test programs compile without the sanitizers).
const bool kPooled = utSmallPoolIsPooled();

// Blocks of every size are distinct, aligned as operator new's and wholly writable.
TEST(UtSmallPool, BlocksOfEverySizeAreDistinctAndAligned) {
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (std::size_t size = 1; size <= kUtSmallPoolMaxBytes + 16; size += 7)
        for (int k = 0; k < 40; ++k) {
            void* p = utSmallAllocate(size);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
            std::memset(p, 0xA5, size);
            blocks.emplace_back(p, size);
        }
    std::set<void*> distinct;
    for (auto& [p, size] : blocks) distinct.insert(p);
    EXPECT_EQ(distinct.size(), blocks.size());
    for (auto& [p, size] : blocks) utSmallFree(p, size);
}

// A block may be freed on another thread than the one that made it, and the
// lists of a thread that ends are taken up by the next thread that needs them.
TEST(UtSmallPool, BlocksCrossThreadsAndOutliveTheirThread) {
    constexpr std::size_t kSize = 241;  // a class nothing else here uses
    constexpr int kCount = 5000;
    std::vector<void*> made(kCount);
    std::thread maker([&] {
        for (void*& p : made) p = utSmallAllocate(kSize);
    });
    maker.join();
    std::thread freer([&] {
        for (void* p : made) utSmallFree(p, kSize);
    });
    freer.join();  // its list goes to the shared pool
    std::set<void*> before(made.begin(), made.end());
    std::vector<void*> again(kCount);
    std::thread taker([&] {
        for (void*& p : again) p = utSmallAllocate(kSize);
        for (void* p : again) utSmallFree(p, kSize);
    });
    taker.join();
    if (kPooled) {
        int reused = 0;
        for (void* p : again) reused += before.count(p) ? 1 : 0;
        EXPECT_EQ(reused, kCount);
    }
}

// Blocks a worker made and a long-lived thread (the user interface's) freed go
// back to the shared pool past a bound, so later workers reuse them instead of
// taking new slabs while the freeing thread hoards them.
TEST(UtSmallPool, AFreeingThreadKeepsOnlyABoundedNumberOfBlocks) {
    constexpr std::size_t kSize = 225;  // a class nothing else here uses
    constexpr int kCount = 20000;
    std::vector<void*> made(kCount);
    std::thread maker([&] {
        for (void*& p : made) p = utSmallAllocate(kSize);
    });
    maker.join();
    for (void* p : made) utSmallFree(p, kSize);  // this thread lives on
    const std::set<void*> freed(made.begin(), made.end());
    std::vector<void*> again(kCount);
    std::thread taker([&] {
        for (void*& p : again) p = utSmallAllocate(kSize);
    });
    taker.join();
    if (kPooled) {
        int reused = 0;
        for (void* p : again) reused += freed.count(p) ? 1 : 0;
        EXPECT_GE(reused, kCount - 4096);
    }
    for (void* p : again) utSmallFree(p, kSize);
}

#ifndef TP_SANITIZED_BUILD
// Freeing runs inside destructors: handing a full list back to the shared pool,
// and a thread's lists when it ends, must allocate nothing, or a failing
// allocation meanwhile ends the program from inside a noexcept free.
TEST(UtSmallPool, HandingBlocksBackAllocatesNothing) {
    if (!kPooled) return;
    using tp::testing::tRefuseNew;
    constexpr std::size_t kSize = 40;   // a class nothing else here uses
    constexpr int kCount = 9 * 4096;    // nine full lists handed back
    std::vector<void*> made(kCount);
    for (void*& p : made) p = utSmallAllocate(kSize);
    tRefuseNew = true;
    for (void* p : made) utSmallFree(p, kSize);
    tRefuseNew = false;
    std::vector<void*> again(kCount);
    std::thread worker([&] {
        for (void*& p : again) p = utSmallAllocate(kSize);
        tRefuseNew = true;  // up to its end: its lists go back as it ends
        for (int i = 0; i < kCount; i += 2) utSmallFree(again[i], kSize);
    });
    worker.join();
    const std::set<void*> freed(made.begin(), made.end());
    int reused = 0;
    for (void* p : again) reused += freed.count(p) ? 1 : 0;
    EXPECT_GE(reused, kCount - 4096);
    // What the worker handed back as it ended is taken up again.
    std::set<void*> handedBack;
    for (int i = 0; i < kCount; i += 2) handedBack.insert(again[i]);
    std::vector<void*> third(kCount / 2);
    std::thread taker([&] {
        for (void*& p : third) p = utSmallAllocate(kSize);
    });
    taker.join();
    int taken = 0;
    for (void* p : third) taken += handedBack.count(p) ? 1 : 0;
    EXPECT_EQ(taken, kCount / 2);
    for (int i = 1; i < kCount; i += 2) utSmallFree(again[i], kSize);
    for (void* p : third) utSmallFree(p, kSize);
}
#endif

}  // namespace
