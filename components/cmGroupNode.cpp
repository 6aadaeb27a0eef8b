#include "cmGroupNode.h"

#include "arArchive.h"

AR_IMPLEMENT_SERIAL(cmGroupNode, cmObjectNode, 1)

cmGroupNode::cmGroupNode() = default;
cmGroupNode::~cmGroupNode() = default;

cmModelTree* cmGroupNode::GetTree() const { return nullptr; }

cmGroupNode* cmGroupNode::ReadParentReference(arArchive& ar)
{
    bool isNew = false;
    arObject* object = ar.ReadObjectOrReference(&cmGroupNode::classInfo, isNew);
    if (isNew) delete object;   // the stub keeps no duplicate roots
    return isNew ? nullptr : static_cast<cmGroupNode*>(object);
}
