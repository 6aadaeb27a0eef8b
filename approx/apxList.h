#pragma once
// The circular list used for every list of the curve approximation except the
// vertices: boundary sites, break points, result elements.
//
// A list is a ring of nodes through a separately allocated head node. A node
// pointer is a place in the list: it stays valid while other nodes are appended,
// inserted or erased, and while its own value is replaced in place, which is what
// lets a break point remember where it lies along a boundary. The head is a valid
// place too (it means "the end"); Next and Prev wrap over it, so a walk never
// steps off the ring:
//
//     for (auto* n = list.First(); !list.IsHead(n); n = list.Next(n)) use(n->value);
//
// Nodes come from chunks the list owns (each twice the size of the last, up to
// 64 KiB), and erased nodes are reused, so a list of a hundred thousand sites
// costs a few allocations instead of one each. An erased node's value is reset at
// once (a list of owning pointers deletes the pointee there).
//
// Not thread-safe; one list belongs to one curve of one run.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace apx {

template <class T>
class RingList {
public:
    struct Node {
        T value{};
        Node* prev = nullptr;
        Node* next = nullptr;
    };

    RingList() { head_->prev = head_->next = head_; }
    ~RingList() = default;
    RingList(const RingList&) = delete;
    RingList& operator=(const RingList&) = delete;

    Node* Head() const { return head_; }
    Node* First() const { return head_->next; }
    Node* Last() const { return head_->prev; }
    bool IsHead(const Node* n) const { return n == head_; }
    // The following place; the last node's is the head and the head's the first node.
    Node* Next(Node* n) const { return n->next; }
    Node* Prev(Node* n) const { return n->prev; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    Node* Append(T value) { return InsertBefore(head_, std::move(value)); }

    Node* InsertBefore(Node* place, T value) {
        Node* n = Take();
        n->value = std::move(value);
        n->prev = place->prev;
        n->next = place;
        place->prev->next = n;
        place->prev = n;
        ++size_;
        return n;
    }

    // Removes a node (never the head); returns the place that followed it.
    Node* Erase(Node* n) {
        assert(n != head_ && "the head of a list is never erased");
        if (n == head_) return head_;
        Node* following = n->next;
        n->prev->next = n->next;
        n->next->prev = n->prev;
        Give(n);
        --size_;
        return following;
    }

    void Clear() {
        for (Node* n = head_->next; n != head_; n = n->next) n->value = T{};
        head_->prev = head_->next = head_;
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
    iterator begin() const { return iterator(head_->next); }
    iterator end() const { return iterator(head_); }

private:
    // Chunks stay below the allocator's threshold for mapping fresh pages.
    static constexpr std::size_t kFirstChunk = 8;
    static constexpr std::size_t kMaxChunk = std::max<std::size_t>(kFirstChunk, 65536 / sizeof(Node));

    Node* Take() {
        if (free_) {
            Node* n = free_;
            free_ = n->next;
            return n;
        }
        while (chunk_ < chunks_.size() && used_ == Capacity(chunk_)) ++chunk_, used_ = 0;
        if (chunk_ == chunks_.size()) {
            chunks_.push_back(std::make_unique<Node[]>(Capacity(chunk_)));
            used_ = 0;
        }
        return &chunks_[chunk_][used_++];
    }

    void Give(Node* n) {
        n->value = T{};
        n->prev = nullptr;
        n->next = free_;
        free_ = n;
    }

    static std::size_t Capacity(std::size_t chunk) {
        return chunk >= 16 ? kMaxChunk : std::min(kMaxChunk, kFirstChunk << chunk);
    }

    std::unique_ptr<Node> headNode_ = std::make_unique<Node>();
    Node* head_ = headNode_.get();
    std::size_t size_ = 0;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    std::size_t chunk_ = 0;  // the chunk new nodes are cut from
    std::size_t used_ = 0;   // nodes cut from it so far
    Node* free_ = nullptr;   // erased nodes, linked through next
};

}  // namespace apx
