#pragma once
// Stub of the component tree: only what cmObjectNode calls. The tree side
// replaces this file with the real tree.
#include "utUuid.h"

class cmModelTree {
public:
    cmModelTree();
    virtual ~cmModelTree();

    void OnNodeChanged(const utUuid& id);
    void OnNodeRenamed(const utUuid& id);
    void OnNodeIdChanged(const utUuid& newId, const utUuid& oldId);
    void OnNodeSelectedChanged(const utUuid& id, bool selected);
    void OnNodeVisibilityChanged(const utUuid& id, bool visible);
};
