// Blocks of the small-object pool freed on another thread than the one that
// made them, as the joint route's worker threads hand curves back to the caller.
#include "apxPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace unity_apxPoolTest {

namespace {

struct Pooled {
    APX_POOLED
    explicit Pooled(int v) : value(v) {}
    int value;
    double pad[3] = {};
};

TEST(ApxPool, BlocksMayBeFreedOnAnotherThreadThanTheirOwn) {
    std::vector<Pooled*> mine;
    for (int i = 0; i < 1000; ++i) mine.push_back(new Pooled(i));

    std::vector<Pooled*> theirs;
    std::thread worker([&] {
        std::vector<Pooled*> kept;
        for (int i = 0; i < 500; ++i) kept.push_back(new Pooled(-i));
        // Freeing the caller's blocks here must not return the worker's own
        // chunks while its blocks are still in use.
        for (Pooled* p : mine) delete p;
        for (int i = 0; i < 500; ++i) {
            kept[i]->value += 1;
            EXPECT_EQ(kept[i]->value, 1 - i);
        }
        theirs = kept;
    });
    worker.join();

    // The worker has ended; its blocks go back to its pool from here.
    std::vector<Pooled*> again;
    for (int i = 0; i < 200; ++i) again.push_back(new Pooled(i));
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        EXPECT_EQ(theirs[i]->value, 1 - static_cast<int>(i));
        delete theirs[i];
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(again[i]->value, i);
        delete again[i];
    }
}

TEST(ApxPool, BlocksFreedOnAnotherThreadWhileTheOwnerAllocatesStayApart) {
    constexpr int kBlocks = 20000;
    std::vector<Pooled*> handed;
    for (int i = 0; i < kBlocks; ++i) handed.push_back(new Pooled(i));
    // The worker gives the caller's blocks back to the caller's pool while the
    // caller takes new blocks from it: no block may be handed out twice.
    std::thread worker([&] {
        for (Pooled* p : handed) delete p;
    });
    std::vector<Pooled*> fresh;
    for (int i = 0; i < kBlocks; ++i) fresh.push_back(new Pooled(-i));
    worker.join();
    for (int i = 0; i < kBlocks; ++i) fresh[i]->pad[0] = i;
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(fresh[i]->value, -i);
        ASSERT_EQ(fresh[i]->pad[0], i);
    }
    for (Pooled* p : fresh) delete p;
}

TEST(ApxPool, ChunksAreAlignedToTheirSizeAndComeBackFromAnyThread) {
    using apx::ChunkSource;
    const std::size_t before = ChunkSource::InUse();
    std::vector<void*> chunks;
    for (int i = 0; i < 100; ++i) {
        void* c = ChunkSource::Get();
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(c) % ChunkSource::kChunk, 0u);
        // The whole chunk is usable.
        static_cast<unsigned char*>(c)[0] = 1;
        static_cast<unsigned char*>(c)[ChunkSource::kChunk - 1] = 2;
        chunks.push_back(c);
    }
    EXPECT_EQ(ChunkSource::InUse(), before + 100);
    std::thread other([&] {
        for (void* c : chunks) ChunkSource::Put(c);
    });
    other.join();
    EXPECT_EQ(ChunkSource::InUse(), before);
    // Kept chunks are handed out again, their pages given back or not.
    ChunkSource::ReleaseFree();
    void* again = ChunkSource::Get();
    static_cast<unsigned char*>(again)[100] = 3;
    ChunkSource::Put(again);
    EXPECT_EQ(ChunkSource::InUse(), before);
}

}  // namespace

}  // namespace unity_apxPoolTest
