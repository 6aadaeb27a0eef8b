/*
 * Keeps spans in a doubly linked list whose nodes serve as the positions handed to callers.
 * Inserts allocate one node each, while splicing, rotating and reversing only relink existing
 * nodes, so positions stay valid until their node is removed. DeleteAll frees the spans too;
 * RemoveAt and ReleaseAll free only nodes and leave the spans to the caller. An empty list has
 * null ends and a zero count.
 */
#include "vdSpanList.h"

#include <utility>

#include "vdSpan.h"

vdSpanList::~vdSpanList() { DeleteAll(); }

vdSpanList::Position vdSpanList::AddHead(vdSpan* span) { return InsertBefore(head_, span); }

vdSpanList::Position vdSpanList::AddTail(vdSpan* span) { return InsertAfter(tail_, span); }

// A null position means the head; on an empty list it stays null and the new node becomes both
// ends.
vdSpanList::Position vdSpanList::InsertBefore(Position pos, vdSpan* span) {
    if (!pos) pos = head_;
    Node* n = new Node{span, pos ? pos->prev : nullptr, pos};
    if (pos) {
        if (pos->prev) pos->prev->next = n; else head_ = n;
        pos->prev = n;
    } else {
        head_ = tail_ = n;
    }
    ++count_;
    return n;
}

vdSpanList::Position vdSpanList::InsertAfter(Position pos, vdSpan* span) {
    if (!pos) pos = tail_;
    Node* n = new Node{span, pos, pos ? pos->next : nullptr};
    if (pos) {
        if (pos->next) pos->next->prev = n; else tail_ = n;
        pos->next = n;
    } else {
        head_ = tail_ = n;
    }
    ++count_;
    return n;
}

// pos must be a node of this list, not null. It dangles afterwards, so a walk must fetch its next
// position first.
vdSpan* vdSpanList::RemoveAt(Position pos) {
    vdSpan* s = pos->span;
    if (pos->prev) pos->prev->next = pos->next; else head_ = pos->next;
    if (pos->next) pos->next->prev = pos->prev; else tail_ = pos->prev;
    delete pos;
    --count_;
    return s;
}

void vdSpanList::DeleteAll() {
    for (Node* n = head_; n;) {
        Node* next = n->next;
        delete n->span;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

void vdSpanList::ReleaseAll() {
    for (Node* n = head_; n;) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

vdSpanList::Position vdSpanList::FindIndex(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    Node* n = head_;
    while (index-- > 0) n = n->next;
    return n;
}

vdSpanList::Position vdSpanList::Find(const vdSpan* span) const {
    for (Node* n = head_; n; n = n->next)
        if (n->span == span) return n;
    return nullptr;
}

int vdSpanList::IndexOf(const vdSpan* span) const {
    int i = 0;
    for (Node* n = head_; n; n = n->next, ++i)
        if (n->span == span) return i;
    return -1;
}

void vdSpanList::Splice(vdSpanList& other) {
    // Splicing a list into itself would tie its tail to its own head.
    if (!other.head_ || &other == this) return;
    if (tail_) {
        tail_->next = other.head_;
        other.head_->prev = tail_;
    } else {
        head_ = other.head_;
    }
    tail_ = other.tail_;
    count_ += other.count_;
    other.head_ = other.tail_ = nullptr;
    other.count_ = 0;
}

// A null position appends at the tail, unlike InsertBefore, where it means the head.
void vdSpanList::SpliceBefore(Position pos, vdSpanList& other) {
    if (!pos) {
        Splice(other);
        return;
    }
    if (!other.head_ || &other == this) return;
    other.head_->prev = pos->prev;
    other.tail_->next = pos;
    if (pos->prev) pos->prev->next = other.head_; else head_ = other.head_;
    pos->prev = other.tail_;
    count_ += other.count_;
    other.head_ = other.tail_ = nullptr;
    other.count_ = 0;
}

void vdSpanList::RotateToHead(Position pos) {
    if (!pos || pos == head_) return;
    // Close the ring, then open it before pos.
    tail_->next = head_;
    head_->prev = tail_;
    head_ = pos;
    // For A B C with pos at C, the closed ring gives B as the new tail and the order C A B.
    tail_ = pos->prev;
    head_->prev = nullptr;
    tail_->next = nullptr;
}

void vdSpanList::ReverseOrder() {
    // After the swap prev holds the old next, so this still steps forward.
    for (Node* n = head_; n; n = n->prev) std::swap(n->prev, n->next);
    std::swap(head_, tail_);
}
