#pragma once
// Script positions (POSITION) of the linked lists of geometry and design objects.
//
//     .Method("GetNext", [](vdContour& c, lbPosition p) {
//         auto node = vdListPosition(c.Spans(), p);       // a script error when stale
//         vdSpan* s = vdSpanList::GetNext(node);
//         return std::tuple(s, vdScriptPosition(c.Spans(), node)); })
//
// A position handed to a script carries its list and the list's removal stamp.
// Handed back, it must name the same list, and the node must still be in it: an
// unchanged stamp proves that in constant time; after a removal the list is
// walked once to find the node (a loop that removes the element it was just given
// and goes on keeps working). Anything else is a script error, never a read of a
// freed node. User-interface thread, as every script call.
#include <stdexcept>

#include "lbBind.h"
#include "vdPtrList.h"

template <class T>
lbPosition vdScriptPosition(const vdPtrList<T>& list, typename vdPtrList<T>::Position position) {
    return {position, &list, list.RemovalStamp()};
}

// The node of a script's position in the list; null for nil. After a removal,
// `holds(node)` answers whether the node is still in the list (a holder that
// keeps a record of its nodes answers without the walk).
template <class T, class Holds>
typename vdPtrList<T>::Position vdListPosition(const vdPtrList<T>& list, const lbPosition& position, Holds holds) {
    using Position = typename vdPtrList<T>::Position;
    if (!position.node) return nullptr;
    if (position.list != &list) throw std::runtime_error("the position belongs to another list");
    const auto node = static_cast<Position>(position.node);
    if (position.stamp == list.RemovalStamp() || holds(node)) return node;
    throw std::runtime_error("the position's element is no longer in the list");
}

template <class T>
typename vdPtrList<T>::Position vdListPosition(const vdPtrList<T>& list, const lbPosition& position) {
    return vdListPosition(list, position, [&](typename vdPtrList<T>::Position node) {
        for (auto n = list.GetHeadPosition(); n; n = vdPtrList<T>::Next(n))
            if (n == node) return true;
        return false;
    });
}
