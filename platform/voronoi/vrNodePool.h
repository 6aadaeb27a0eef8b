#pragma once
// Free lists for the nodes of the Voronoi builder's beach line and circle
// events (vrSweepBuilder.h).
//
// A std::map or std::list takes one heap node per element; the builder makes and
// drops hundreds of thousands of them for a page of letters. A vrNodePool hands
// out nodes of one size and takes them back onto a free list, so that after the
// first diagram an element costs a few instructions. Each container has a pool
// of its own (vrNodeAllocator points at it), the pool outlives its container,
// and it keeps at most kKeepNodes spare nodes, so that one huge diagram does not
// hold its memory for good. Requests of another size (or of several nodes) go to
// the heap as usual. One thread at a time, like the builder.
#include <cstddef>
#include <list>
#include <new>
#include <queue>
#include <vector>

namespace vr_detail {

class vrNodePool {
public:
    static constexpr std::size_t kKeepNodes = std::size_t{1} << 15;

    vrNodePool() = default;
    vrNodePool(const vrNodePool&) = delete;
    vrNodePool& operator=(const vrNodePool&) = delete;
    ~vrNodePool() {
        while (free_) {
            Free* next = free_->next;
            ::operator delete(free_);
            free_ = next;
        }
    }

    void* Allocate(std::size_t bytes) {
        if (size_ == 0 && bytes >= sizeof(Free)) size_ = bytes;
        if (bytes != size_ || !free_) return ::operator new(bytes);
        Free* f = free_;
        free_ = f->next;
        --spare_;
        return f;
    }

    void Deallocate(void* p, std::size_t bytes) {
        if (bytes != size_ || spare_ >= kKeepNodes) {
            ::operator delete(p);
            return;
        }
        Free* f = static_cast<Free*>(p);
        f->next = free_;
        free_ = f;
        ++spare_;
    }

private:
    struct Free {
        Free* next;
    };
    Free* free_ = nullptr;
    std::size_t size_ = 0;   // the node size, set by the first request
    std::size_t spare_ = 0;  // nodes on the free list
};

// A container's allocator over one pool (never null).
template <typename T>
class vrNodeAllocator {
public:
    typedef T value_type;

    explicit vrNodeAllocator(vrNodePool* pool) : pool_(pool) {}
    template <typename U>
    vrNodeAllocator(const vrNodeAllocator<U>& other) : pool_(other.pool_) {}

    T* allocate(std::size_t n) { return static_cast<T*>(pool_->Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { pool_->Deallocate(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const vrNodeAllocator<U>& other) const {
        return pool_ == other.pool_;
    }
    template <typename U>
    bool operator!=(const vrNodeAllocator<U>& other) const {
        return pool_ != other.pool_;
    }

    vrNodePool* pool_;
};

// Boost's detail::ordered_queue (voronoi_structures.hpp) with its list on a
// pool: a priority queue of list positions, so that an element stays in place
// while the builder holds on to it.
template <typename T, typename Predicate>
class vrPooledOrderedQueue {
public:
    explicit vrPooledOrderedQueue(vrNodePool* pool) : c_list_(vrNodeAllocator<T>(pool)) {}

    bool empty() const { return c_.empty(); }
    const T& top() const { return *c_.top(); }
    void pop() {
        list_iterator_type it = c_.top();
        c_.pop();
        c_list_.erase(it);
    }
    T& push(const T& e) {
        c_list_.push_front(e);
        c_.push(c_list_.begin());
        return c_list_.front();
    }
    void clear() {
        while (!c_.empty()) c_.pop();
        c_list_.clear();
    }

private:
    typedef std::list<T, vrNodeAllocator<T> > list_type;
    typedef typename list_type::iterator list_iterator_type;

    struct comparison {
        bool operator()(const list_iterator_type& it1, const list_iterator_type& it2) const { return cmp_(*it1, *it2); }
        Predicate cmp_;
    };

    std::priority_queue<list_iterator_type, std::vector<list_iterator_type>, comparison> c_;
    list_type c_list_;
};

}  // namespace vr_detail
