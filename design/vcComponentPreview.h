#pragma once
// The 2D face of a 3D component, as undo states, the document and the model
// manager reach it, whichever design object shows it (a model preview, or the
// face inside a component envelope distorter).
//
// The face names its component node by UUID; a nil UUID means detached (deleting
// the face then leaves the component tree alone). The node itself lives above the
// design library and is reached through vcComponentHost, so where a node would be
// handed out, HasNode answers whether it exists.
#include "geBox.h"
#include "geMatrix.h"
#include "utUuid.h"

class vcCadObject;

class vcComponentPreview {
public:
    virtual ~vcComponentPreview() = default;

    // The design object that shows the component.
    virtual vcCadObject* GetObject() = 0;
    virtual const utUuid& GetNodeId() const = 0;
    // Forgets the node: the face no longer refers to it.
    virtual void ClearNodeId() = 0;
    virtual void SetNodeId(const utUuid& node) = 0;
    // A new UUID for the design object, recorded as the node's associated preview.
    virtual void CreateNewId() = 0;
    // Copies the node, links copy and face to each other and inserts the copy under
    // the same parent; false (and the node id cleared) when the node is missing.
    virtual bool DuplicateNode() = 0;
    // The node id is not nil and the node exists.
    virtual bool HasNode() = 0;
    // Renders the face's image again from the node.
    virtual bool UpdateImage() = 0;
    virtual void ReleaseImage() = 0;
    virtual void Transform(const geMatrix3& matrix) = 0;
    virtual bool GetBounds(geBox2& box) = 0;
};
