#pragma once
// Stub of the group node: only what cmObjectNode calls. The tree side replaces
// this file with the real group.
#include "cmObjectNode.h"

class arArchive;
class cmModelTree;

class cmGroupNode : public cmObjectNode {
    AR_DECLARE_SERIAL(cmGroupNode)

public:
    cmGroupNode();
    ~cmGroupNode() override;

    // The tree of a root group (a group without a parent); null otherwise.
    cmModelTree* GetTree() const;

    // Reads the parent reference of a node (item 7 of its archive form): the
    // parent group, not owned by the node, or null.
    static cmGroupNode* ReadParentReference(arArchive& ar);
};
