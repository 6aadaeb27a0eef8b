#pragma once
// A doubly linked list of pointers walked by positions, the shape of every chain
// in the geometry (a contour's spans, a group's contours).
//
// A position names one node and stays valid while that node is in the list,
// whatever else is inserted or removed; a null position means "none" (past the
// end when walking). Algorithms hold positions across edits, which is why this is
// a linked list rather than an array. The list itself owns only its nodes: who
// owns the items is the holder's business (DeleteAll deletes them).
#include <cstdint>
#include <utility>

#include "utSmallPool.h"

// A value no other list had: the start of a new list's removal stamp.
std::uint64_t vdNewListStamp();

template <class T>
class vdPtrList {
public:
    struct Node {
        T* item;
        Node* prev;
        Node* next;
        UT_SMALL_POOL_OPERATORS
    };
    // An opaque position; null for none.
    using Position = Node*;

    vdPtrList() = default;
    vdPtrList(const vdPtrList&) = delete;
    vdPtrList& operator=(const vdPtrList&) = delete;
    ~vdPtrList() { ReleaseAll(); }

    int GetCount() const { return count_; }
    // Changes whenever a node leaves the list (removed, cleared, spliced away) and
    // differs between lists: while it holds the value it had when a position was
    // taken, that position is still in this list (scripts check their positions so).
    std::uint64_t RemovalStamp() const { return stamp_; }
    bool IsEmpty() const { return count_ == 0; }
    Position GetHeadPosition() const { return head_; }
    Position GetTailPosition() const { return tail_; }
    T* GetHead() const { return head_ ? head_->item : nullptr; }
    T* GetTail() const { return tail_ ? tail_->item : nullptr; }

    // The item at pos, then pos moves on (null past the end).
    static T* GetNext(Position& pos) { T* s = pos->item; pos = pos->next; return s; }
    static T* GetPrev(Position& pos) { T* s = pos->item; pos = pos->prev; return s; }
    static T* GetAt(Position pos) { return pos->item; }
    static Position Next(Position pos) { return pos->next; }
    static Position Prev(Position pos) { return pos->prev; }
    // Stores an item pointer at pos; the old item is neither deleted nor returned.
    static void SetAt(Position pos, T* item) { pos->item = item; }

    Position AddHead(T* item) { return InsertBefore(head_, item); }
    Position AddTail(T* item) { return InsertAfter(tail_, item); }
    // Null pos: at the head.
    Position InsertBefore(Position pos, T* item) {
        if (!pos) pos = head_;
        Node* n = new Node{item, pos ? pos->prev : nullptr, pos};
        if (pos) {
            if (pos->prev) pos->prev->next = n; else head_ = n;
            pos->prev = n;
        } else {
            head_ = tail_ = n;
        }
        ++count_;
        return n;
    }
    // Null pos: at the tail.
    Position InsertAfter(Position pos, T* item) {
        if (!pos) pos = tail_;
        Node* n = new Node{item, pos, pos ? pos->next : nullptr};
        if (pos) {
            if (pos->next) pos->next->prev = n; else tail_ = n;
            pos->next = n;
        } else {
            head_ = tail_ = n;
        }
        ++count_;
        return n;
    }
    // Unlinks and hands the item to the caller.
    T* RemoveAt(Position pos) {
        T* s = pos->item;
        if (pos->prev) pos->prev->next = pos->next; else head_ = pos->next;
        if (pos->next) pos->next->prev = pos->prev; else tail_ = pos->prev;
        delete pos;
        --count_;
        ++stamp_;
        return s;
    }
    T* RemoveHead() { return head_ ? RemoveAt(head_) : nullptr; }
    T* RemoveTail() { return tail_ ? RemoveAt(tail_) : nullptr; }
    // Unlinks and deletes every item.
    void DeleteAll() { Clear(true); }
    // Unlinks every node without deleting the items (they live elsewhere).
    void ReleaseAll() { Clear(false); }

    // Linear lookups.
    Position FindIndex(int index) const {  // null when out of range
        if (index < 0 || index >= count_) return nullptr;
        Node* n = head_;
        while (index-- > 0) n = n->next;
        return n;
    }
    Position Find(const T* item) const {  // null when absent
        for (Node* n = head_; n; n = n->next)
            if (n->item == item) return n;
        return nullptr;
    }
    int IndexOf(const T* item) const {  // -1 when absent
        int i = 0;
        for (Node* n = head_; n; n = n->next, ++i)
            if (n->item == item) return i;
        return -1;
    }

    // Moves the nodes from `other` to the tail of this list (O(1)).
    void Splice(vdPtrList& other) { SpliceBefore(nullptr, other); }
    // Moves the nodes from `other` in front of pos (null: the tail) (O(1)).
    void SpliceBefore(Position pos, vdPtrList& other) {
        if (!other.head_ || &other == this) return;
        if (!pos) {
            if (tail_) {
                tail_->next = other.head_;
                other.head_->prev = tail_;
            } else {
                head_ = other.head_;
            }
            tail_ = other.tail_;
        } else {
            other.head_->prev = pos->prev;
            other.tail_->next = pos;
            if (pos->prev) pos->prev->next = other.head_; else head_ = other.head_;
            pos->prev = other.tail_;
        }
        count_ += other.count_;
        other.head_ = other.tail_ = nullptr;
        other.count_ = 0;
        ++other.stamp_;
    }
    // Rotates so that pos becomes the head (O(1)).
    void RotateToHead(Position pos) {
        if (!pos || pos == head_) return;
        // Close the ring, then open it before pos.
        tail_->next = head_;
        head_->prev = tail_;
        head_ = pos;
        tail_ = pos->prev;
        head_->prev = nullptr;
        tail_->next = nullptr;
    }
    // Reverses the order of the nodes.
    void ReverseOrder() {
        for (Node* n = head_; n; n = n->prev) std::swap(n->prev, n->next);
        std::swap(head_, tail_);
    }

private:
    void Clear(bool deleteItems) {
        for (Node* n = head_; n;) {
            Node* next = n->next;
            if (deleteItems) delete n->item;
            delete n;
            n = next;
        }
        head_ = tail_ = nullptr;
        count_ = 0;
        ++stamp_;
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
    std::uint64_t stamp_ = vdNewListStamp();
};
