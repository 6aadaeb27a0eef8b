#pragma once
// Memory for the many small objects of one run (curve vertices and tolerance
// parts: several per input point), cut from 64 KiB chunks instead of one
// allocation each. Classes opt in with APX_POOLED; freed blocks are reused, and
// when the last block of a pool is freed (a run is over) its chunks go back to
// the system.
//
//     struct Part { APX_POOLED ... };
//
// Each thread takes blocks from a pool of its own, but a block may be freed on
// any thread: the joint route fits clusters of curves on worker threads and
// hands the curves back to the caller, who frees them later. So every chunk
// names its pool (chunks are aligned to their size, the name sits at the
// start), a block always goes back to that pool, and each pool has a lock
// (uncontended but for such hand-overs). A thread that ends leaves its pool to
// the next thread that starts, so pools are bounded by the threads alive at once.
#include <cstddef>
#include <cstdint>
#include <mutex>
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
        const auto chunk = reinterpret_cast<std::uintptr_t>(p) & ~static_cast<std::uintptr_t>(kChunk - 1);
        reinterpret_cast<Header*>(chunk)->owner->Give(p, Class(n));
    }

private:
    struct Block {
        Block* next;
    };
    struct Header {
        SmallPool* owner;
    };
    static constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(Header) ? alignof(std::max_align_t)
                                                                                       : sizeof(Header);

    static std::size_t Class(std::size_t n) { return (n + kGrain - 1) / kGrain; }

    // Pools are never destroyed (a block freed while the program ends must still
    // find its pool) and stay reachable from here; idle ones are lent again.
    struct Registry {
        std::mutex lock;
        std::vector<SmallPool*> all, idle;
    };
    static Registry& Pools() {
        static Registry* registry = new Registry;
        return *registry;
    }
    struct Lease {
        SmallPool* pool = nullptr;
        Lease() {
            Registry& r = Pools();
            std::lock_guard<std::mutex> hold(r.lock);
            if (!r.idle.empty()) {
                pool = r.idle.back();
                r.idle.pop_back();
            } else {
                pool = new SmallPool;
                r.all.push_back(pool);
            }
        }
        ~Lease() {
            Registry& r = Pools();
            std::lock_guard<std::mutex> hold(r.lock);
            r.idle.push_back(pool);
        }
    };
    static SmallPool& Local() {
        thread_local Lease lease;
        return *lease.pool;
    }

    void* Take(std::size_t c) {
        std::lock_guard<std::mutex> hold(lock_);
        ++live_;
        if (Block* b = free_[c]) {
            free_[c] = b->next;
            return b;
        }
        const std::size_t size = c * kGrain;
        if (chunks_.empty() || used_ + size > kChunk) {
            chunks_.reserve(chunks_.size() + 1);
            void* chunk = ::operator new(kChunk, std::align_val_t{kChunk});
            static_cast<Header*>(chunk)->owner = this;
            chunks_.push_back(chunk);
            used_ = kHeader;
        }
        void* p = static_cast<unsigned char*>(chunks_.back()) + used_;
        used_ += size;
        return p;
    }

    void Give(void* p, std::size_t c) {
        std::lock_guard<std::mutex> hold(lock_);
        auto* b = static_cast<Block*>(p);
        b->next = free_[c];
        free_[c] = b;
        if (--live_ == 0) {
            for (void* chunk : chunks_) ::operator delete(chunk, std::align_val_t{kChunk});
            chunks_.clear();
            used_ = 0;
            for (Block*& f : free_) f = nullptr;
        }
    }

    std::mutex lock_;
    std::vector<void*> chunks_;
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
