#pragma once
// The owning, doubly linked list of a contour's spans, walked by positions.
//
// A position names one node and stays valid while that node is in the list,
// whatever else is inserted or removed; a null position means "none" (past the
// end when walking). Contour algorithms hold positions across edits, which is
// why this is a linked list rather than an array.
#include <cstddef>

class vdSpan;

class vdSpanList {
    struct Node {
        vdSpan* span;
        Node* prev;
        Node* next;
    };

public:
    // An opaque position; null for none.
    using Position = Node*;

    vdSpanList() = default;
    vdSpanList(const vdSpanList&) = delete;
    vdSpanList& operator=(const vdSpanList&) = delete;
    ~vdSpanList();  // deletes every span

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    Position GetHeadPosition() const { return head_; }
    Position GetTailPosition() const { return tail_; }
    vdSpan* GetHead() const { return head_ ? head_->span : nullptr; }
    vdSpan* GetTail() const { return tail_ ? tail_->span : nullptr; }

    // The span at pos, then pos moves on (null past the end).
    static vdSpan* GetNext(Position& pos) { vdSpan* s = pos->span; pos = pos->next; return s; }
    static vdSpan* GetPrev(Position& pos) { vdSpan* s = pos->span; pos = pos->prev; return s; }
    static vdSpan* GetAt(Position pos) { return pos->span; }
    static Position Next(Position pos) { return pos->next; }
    static Position Prev(Position pos) { return pos->prev; }
    // Stores a span pointer at pos; the old span is neither deleted nor returned.
    static void SetAt(Position pos, vdSpan* span) { pos->span = span; }

    // Linking takes ownership of the span.
    Position AddHead(vdSpan* span);
    Position AddTail(vdSpan* span);
    Position InsertBefore(Position pos, vdSpan* span);  // null pos: at the head
    Position InsertAfter(Position pos, vdSpan* span);   // null pos: at the tail
    // Unlinks and hands the span to the caller.
    vdSpan* RemoveAt(Position pos);
    vdSpan* RemoveHead() { return head_ ? RemoveAt(head_) : nullptr; }
    vdSpan* RemoveTail() { return tail_ ? RemoveAt(tail_) : nullptr; }
    // Unlinks and deletes every span.
    void DeleteAll();
    // Unlinks every node without deleting the spans (they have moved elsewhere).
    void ReleaseAll();

    // Linear lookups.
    Position FindIndex(int index) const;       // null when out of range
    Position Find(const vdSpan* span) const;   // null when absent
    int IndexOf(const vdSpan* span) const;     // -1 when absent

    // Moves the nodes from `other` to the tail of this list (O(1)).
    void Splice(vdSpanList& other);
    // Moves the nodes from `other` in front of pos (null: the tail) (O(1)).
    void SpliceBefore(Position pos, vdSpanList& other);
    // Rotates so that pos becomes the head (O(1)).
    void RotateToHead(Position pos);
    // Reverses the order of the nodes.
    void ReverseOrder();

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};
