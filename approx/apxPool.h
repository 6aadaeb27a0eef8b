#pragma once
// Memory for the many small objects of one run (curve vertices and tolerance
// parts: several per input point, list nodes: several per boundary site).
//
// `ChunkSource` hands out 64 KiB chunks aligned to their size and takes them
// back for reuse by later runs, on any thread. A fit touches tens of megabytes
// of such objects and frees them all at its end; handed back to the system,
// that memory would have to be faulted in again, page by page, by the next run
// (or the next contour of a per-contour run), which cost more than the fit
// itself on some machines. So chunks are cut from 2 MiB slabs the kernel may
// back with huge pages (one fault each instead of 512), and free chunks are kept
// up to kRetainedBytes; beyond that their pages go back to the system but their
// addresses stay in the free list. One lock, taken once per chunk, never per
// object. Under AddressSanitizer each chunk is a plain allocation, so that a
// use after free still shows. The first chunk also asks the C library to keep
// freed heap memory (the fit's large arrays) instead of unmapping it: that
// setting holds for the whole process (see apxPool.cpp).
//
// `SmallPool` cuts blocks from such chunks; classes opt in with APX_POOLED and
// freed blocks are reused:
//
//     struct Part { APX_POOLED ... };
//
// Each thread takes blocks from a pool of its own, but a block may be freed on
// any thread: the joint route fits clusters of curves on worker threads and
// hands the curves back to the caller, who frees them later. So every chunk
// names its pool (the name sits at the start of the chunk), a block always goes
// back to that pool, and each pool has a lock (uncontended but for such
// hand-overs). A thread that ends leaves its pool to the next thread that
// starts, so pools are bounded by the threads alive at once. When the last block
// of a pool is freed (a run is over) its chunks go back to the chunk source.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace apx {

// The fit's large arrays (tolerance-part bounds, grid entries, search vectors:
// megabytes each) come from the heap. By default the C library maps each array
// above 128 KiB afresh and unmaps it when freed, and trims the freed top of the
// heap: every fit then faults all of that memory in again, page by page, which was
// the larger part of a fit's time on some machines. This tells the C library to
// keep freed memory for reuse instead (up to ChunkSource::kRetainedBytes at the top
// of the heap). It holds for the whole process, so it is the program's choice,
// made once at start-up, not a side effect of the first fit. Does nothing under
// AddressSanitizer or without glibc; calling it again changes nothing.
void KeepFreedHeapMemory();

class ChunkSource {
public:
    static constexpr std::size_t kChunk = 65536;
    static constexpr std::size_t kRetainedBytes = std::size_t{256} << 20;

    // A chunk of kChunk bytes aligned to kChunk; its contents are undefined.
    // Throws std::bad_alloc when the system has no memory.
    static void* Get();
    static void Put(void* chunk);
    // Gives the pages of every free chunk back to the system (their addresses
    // stay reserved for reuse); for a caller that knows no fit follows soon.
    static void ReleaseFree();
    // Chunks handed out and not yet put back; for tests.
    static std::size_t InUse();
};

// A lock for a few instructions that is almost never contended: one exchange to
// take, a plain store to give (a mutex costs two atomic operations and a call).
class SpinLock {
public:
    void lock() {
        while (taken_.exchange(true, std::memory_order_acquire))
            while (taken_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

// Blocks of up to kLargest bytes: in steps of 16 bytes up to 256 (objects), in
// powers of two above (the growing chunks of small lists).
class SmallPool {
public:
    static constexpr std::size_t kGrain = 16, kFineLimit = 256, kLargest = 16384, kChunk = ChunkSource::kChunk;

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

    static constexpr std::size_t kFineClasses = kFineLimit / kGrain;  // classes 1 to 16
    static constexpr std::size_t kClasses = kFineClasses + 6;            // then 512 to 16384 bytes

    static std::size_t Class(std::size_t n) {
        if (n <= kFineLimit) return (n + kGrain - 1) / kGrain;
        std::size_t c = kFineClasses + 1;
        for (std::size_t size = 2 * kFineLimit; size < n; size *= 2) ++c;
        return c;
    }
    static std::size_t SizeOf(std::size_t c) {
        return c <= kFineClasses ? c * kGrain : kFineLimit << (c - kFineClasses);
    }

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
        std::lock_guard<SpinLock> hold(lock_);
        if (Block* b = free_[c]) {
            free_[c] = b->next;
            ++live_;
            return b;
        }
        const std::size_t size = SizeOf(c);
        if (chunks_.empty() || used_ + size > kChunk) {
            chunks_.reserve(chunks_.size() + 1);
            void* chunk = ChunkSource::Get();
            static_cast<Header*>(chunk)->owner = this;
            chunks_.push_back(chunk);
            used_ = kHeader;
        }
        void* p = static_cast<unsigned char*>(chunks_.back()) + used_;
        used_ += size;
        ++live_;
        return p;
    }

    void Give(void* p, std::size_t c) {
        std::lock_guard<SpinLock> hold(lock_);
        auto* b = static_cast<Block*>(p);
        b->next = free_[c];
        free_[c] = b;
        if (--live_ == 0) {
            for (void* chunk : chunks_) ChunkSource::Put(chunk);
            chunks_.clear();
            used_ = 0;
            for (Block*& f : free_) f = nullptr;
        }
    }

    SpinLock lock_;
    std::vector<void*> chunks_;
    std::size_t used_ = 0;
    std::size_t live_ = 0;
    Block* free_[kClasses + 1] = {};
};

}  // namespace apx

// Class-specific allocation from the pool (a virtual destructor hands the sized
// delete the dynamic type's size).
#define APX_POOLED                                                                                           \
    static void* operator new(std::size_t n) { return ::apx::SmallPool::Get(n); }                            \
    static void operator delete(void* p, std::size_t n) { ::apx::SmallPool::Put(p, n); }
