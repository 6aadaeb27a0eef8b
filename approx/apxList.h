#pragma once
// The circular list used for every list of the curve approximation except the
// vertices: boundary sites, break points, result elements.
//
// A list is a ring of nodes through a head node held in the list itself. A node
// pointer is a place in the list: it stays valid while other nodes are appended,
// inserted or erased, and while its own value is replaced in place, which is what
// lets a break point remember where it lies along a boundary. The head is a valid
// place too (it means "the end"); Next and Prev wrap over it, so a walk never
// steps off the ring:
//
//     for (auto* n = list.First(); !list.IsHead(n); n = list.Next(n)) use(n->value);
//
// Nodes are cut from chunks the list owns (each twice the size of the last, then
// 64 KiB ones: all from apxPool.h, which keeps their pages for the next run and
// spares the heap the churn of many lists growing and dying), and erased nodes
// are reused, so a list of a hundred thousand
// sites costs a few allocations instead of one each and no page is zeroed before
// use. A node is constructed when it is first taken and destroyed when the list
// is cleared; an erased node's value is reset at once (a list of owning pointers
// deletes the pointee there).
//
// Not thread-safe; one list belongs to one curve of one run.
#include <cassert>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "apxPool.h"

namespace apx {

template <class T>
class RingList {
public:
    struct Node {
        T value{};
        Node* prev = nullptr;
        Node* next = nullptr;
    };

    RingList() { head_.prev = head_.next = &head_; }
    ~RingList() {
        DestroyNodes();
        for (const Chunk& c : chunks_) FreeChunk(c);
    }
    RingList(const RingList&) = delete;
    RingList& operator=(const RingList&) = delete;

    Node* Head() const { return const_cast<Node*>(&head_); }
    Node* First() const { return head_.next; }
    Node* Last() const { return head_.prev; }
    bool IsHead(const Node* n) const { return n == &head_; }
    // The following place; the last node's is the head and the head's the first node.
    Node* Next(Node* n) const { return n->next; }
    Node* Prev(Node* n) const { return n->prev; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    Node* Append(const T& value) { return Insert(Head(), value); }
    Node* Append(T&& value) { return Insert(Head(), std::move(value)); }
    Node* InsertBefore(Node* place, const T& value) { return Insert(place, value); }
    Node* InsertBefore(Node* place, T&& value) { return Insert(place, std::move(value)); }

    // Removes a node (never the head); returns the place that followed it.
    Node* Erase(Node* n) {
        assert(n != &head_ && "the head of a list is never erased");
        if (n == &head_) return Head();
        Node* following = n->next;
        n->prev->next = n->next;
        n->next->prev = n->prev;
        Give(n);
        --size_;
        return following;
    }

    // Empties the list and keeps its chunks for the nodes appended next.
    void Clear() {
        DestroyNodes();
        head_.prev = head_.next = &head_;
        size_ = 0;
        free_ = nullptr;
        chunk_ = 0;
        used_ = 0;
    }

    // Range-for over the values, head excluded.
    class iterator {
    public:
        explicit iterator(Node* n) : n_(n) {}
        T& operator*() const { return n_->value; }
        T* operator->() const { return &n_->value; }
        iterator& operator++() {
            n_ = n_->next;
            return *this;
        }
        bool operator==(const iterator& o) const { return n_ == o.n_; }
        bool operator!=(const iterator& o) const { return n_ != o.n_; }
        Node* node() const { return n_; }

    private:
        Node* n_;
    };
    iterator begin() const { return iterator(head_.next); }
    iterator end() const { return iterator(Head()); }

private:
    struct Chunk {
        Node* nodes;
        std::size_t capacity;
    };
    static_assert(alignof(Node) <= SmallPool::kGrain, "pool blocks are aligned to their grain");
    static_assert(sizeof(Node) * 8 <= SmallPool::kLargest, "the first chunks come from the pool");
    static constexpr std::size_t kFirstChunk = 8;
    // A chunk this large comes whole from the chunk source, a smaller one from the pool.
    static constexpr std::size_t kMaxChunk = ChunkSource::kChunk / sizeof(Node);

    static std::size_t Capacity(std::size_t chunk) {
        const std::size_t nodes = chunk >= 16 ? kMaxChunk : kFirstChunk << chunk;
        return nodes * sizeof(Node) > SmallPool::kLargest ? kMaxChunk : nodes;
    }

    template <class V>
    Node* Insert(Node* place, V&& value) {
        Node* n;
        if (free_) {
            n = free_;
            free_ = n->next;
            n->value = std::forward<V>(value);
        } else {
            n = ::new (static_cast<void*>(Fresh())) Node{T(std::forward<V>(value)), nullptr, nullptr};
            ++used_;
        }
        n->prev = place->prev;
        n->next = place;
        place->prev->next = n;
        place->prev = n;
        ++size_;
        return n;
    }

    // Storage for the next node never taken; the caller constructs it and counts it used.
    Node* Fresh() {
        if (chunk_ < chunks_.size() && used_ == chunks_[chunk_].capacity) ++chunk_, used_ = 0;
        if (chunk_ == chunks_.size()) {
            const std::size_t capacity = Capacity(chunk_);
            chunks_.reserve(chunks_.size() + 1);
            void* memory = capacity == kMaxChunk ? ChunkSource::Get() : SmallPool::Get(capacity * sizeof(Node));
            chunks_.push_back({static_cast<Node*>(memory), capacity});
            used_ = 0;
        }
        return chunks_[chunk_].nodes + used_;
    }

    void Give(Node* n) {
        n->value = T{};
        n->prev = nullptr;
        n->next = free_;
        free_ = n;
    }

    // Every node taken since the last clear, in the order of memory.
    void DestroyNodes() {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::size_t c = 0; c < chunks_.size() && c <= chunk_; ++c) {
                const std::size_t n = c < chunk_ ? chunks_[c].capacity : used_;
                for (std::size_t i = 0; i < n; ++i) chunks_[c].nodes[i].~Node();
            }
        }
    }

    static void FreeChunk(const Chunk& c) {
        if (c.capacity == kMaxChunk)
            ChunkSource::Put(c.nodes);
        else
            SmallPool::Put(c.nodes, c.capacity * sizeof(Node));
    }

    Node head_;
    std::size_t size_ = 0;
    std::vector<Chunk> chunks_;
    std::size_t chunk_ = 0;  // the chunk new nodes are cut from
    std::size_t used_ = 0;   // nodes taken from it so far
    Node* free_ = nullptr;   // erased nodes, linked through next
};

}  // namespace apx
