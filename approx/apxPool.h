#pragma once
// Memory for the many small objects of one run (curve vertices and tolerance
// parts: several per input point), cut from 64 KiB chunks instead of one
// allocation each. Classes opt in with APX_POOLED; freed blocks are reused, and
// when the last block of the thread is freed (a run is over) the chunks go back
// to the system.
//
//     struct Part { APX_POOLED ... };
//
// Per thread: an object must be deleted on the thread that made it, as every
// object of a run is (a run is one call on one thread).
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace apx {

class SmallPool {
public:
    static constexpr std::size_t kGrain = 16, kLargest = 256, kChunk = 65536;

    static void* Get(std::size_t n) {
        if (n == 0 || n > kLargest) return ::operator new(n);
        return Local().Take(Class(n));
    }
    static void Put(void* p, std::size_t n) {
        if (!p) return;
        if (n == 0 || n > kLargest) return ::operator delete(p);
        Local().Give(p, Class(n));
    }

private:
    struct Block {
        Block* next;
    };

    static std::size_t Class(std::size_t n) { return (n + kGrain - 1) / kGrain; }

    // Never destroyed: an object freed while the thread or the program ends (one
    // held by a static) must still find its pool.
    static SmallPool& Local() {
        thread_local SmallPool* pool = new SmallPool;
        return *pool;
    }

    void* Take(std::size_t c) {
        ++live_;
        if (Block* b = free_[c]) {
            free_[c] = b->next;
            return b;
        }
        const std::size_t size = c * kGrain;
        if (chunks_.empty() || used_ + size > kChunk) {
            chunks_.push_back(std::unique_ptr<Slab>(new Slab));
            used_ = 0;
        }
        void* p = chunks_.back()->bytes + used_;
        used_ += size;
        return p;
    }

    void Give(void* p, std::size_t c) {
        auto* b = static_cast<Block*>(p);
        b->next = free_[c];
        free_[c] = b;
        if (--live_ == 0) {
            chunks_.clear();
            used_ = 0;
            for (Block*& f : free_) f = nullptr;
        }
    }

    struct Slab {
        alignas(std::max_align_t) unsigned char bytes[kChunk];
    };

    std::vector<std::unique_ptr<Slab>> chunks_;
    std::size_t used_ = 0;
    std::size_t live_ = 0;
    Block* free_[kLargest / kGrain + 1] = {};
};

}  // namespace apx

// Class-specific allocation from the pool (a virtual destructor hands the sized
// delete the dynamic type's size).
#define APX_POOLED                                                                                           \
    static void* operator new(std::size_t n) { return ::apx::SmallPool::Get(n); }                            \
    static void operator delete(void* p, std::size_t n) { ::apx::SmallPool::Put(p, n); }
