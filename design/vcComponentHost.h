#pragma once
// What the 2D faces of 3D components need of the component subsystem, which
// lives above the design library: the document fills this seam with its
// component tree and model manager (vcDesignDocument::GetComponentHost).
// Without a current document, or a document without a host, a component preview
// is detached and acts as a plain bitmap.
//
//     vcComponentHost* host = vcComponentHostOfCurrentDocument();
//     if (host && host->FindNode(node)) host->SetNodeSelected(node, true);
//
// Nodes are named by UUID only: no pointer to a node crosses the seam, so a
// preview never holds one across a change of the tree. Tests fill the seam with
// a recorder. User-interface thread only.
#include <cstdint>
#include <memory>

#include "geBox.h"
#include "geMatrix.h"
#include "utUuid.h"
#include "vdEnvelopeDistorter.h"  // complete: the defaults below hand out a unique_ptr

class imImage;
class vcCadBitmap;

class vcComponentHost {
public:
    // The size and mode the design's previews render in.
    static constexpr std::int64_t kPreviewPixelLimit = 500000;
    static constexpr int kPreviewRenderMode = 3;

    virtual ~vcComponentHost() = default;

    // True when a node with that UUID is anywhere in the component tree.
    virtual bool FindNode(const utUuid& node) = 0;
    // A grey image of the node of at most pixelLimit pixels, in the render mode
    // given, and the world box it covers; null on failure.
    virtual std::unique_ptr<imImage> RenderPreviewImage(const utUuid& node, std::int64_t pixelLimit, int mode,
                                                        geBox2& bounds) = 0;
    // Applies the matrix to the node's own transform and updates its box.
    virtual void TransformNode(const utUuid& node, const geMatrix3& matrix) = 0;
    virtual void SetNodeSelected(const utUuid& node, bool selected) = 0;
    // Adds a copy of the node under the node's parent and gives its UUID. False
    // when the node gives no copy or an invalid one (the host deletes that).
    virtual bool DuplicateNode(const utUuid& node, utUuid& copy) = 0;
    // Takes the node out of the tree and deletes it.
    virtual void RemoveNode(const utUuid& node) = 0;
    // Records the 2D preview object that shows the node.
    virtual void SetAssociatedPreviewId(const utUuid& node, const utUuid& preview) = 0;
    // Rebuilds the composite relief from the tree.
    virtual void UpdateCompositeModel() = 0;
    // The bitmap of the component being edited (created on demand), or null.
    virtual vcCadBitmap* GetActiveComponentBitmap() = 0;

    // ---- distorted components (the faces of envelope distorters) ----------------
    // These have defaults so that a host that shows no distorted components need
    // not know them.
    // A copy of the envelope mapping of a distorted node; null when the node is
    // missing or not distorted.
    virtual std::unique_ptr<vdEnvelopeDistorter> GetNodeEnvelope(const utUuid& /*node*/) { return nullptr; }
    // The box of the undistorted source of a distorted node, the box whose unit
    // square its envelope maps; invalid when the node is missing, not distorted
    // or empty.
    virtual geBox2 GetNodeSourceBox(const utUuid& /*node*/) { return geBox2{}; }
    // Gives the distorted node a copy of the mapping's envelope and rebuilds its
    // heights; false (nothing changed) when the node is missing or not distorted
    // or the envelope is refused.
    virtual bool SetNodeEnvelope(const utUuid& /*node*/, const vdEnvelopeDistorter& /*mapping*/) { return false; }
};

// The current document's host, or null (detached).
vcComponentHost* vcComponentHostOfCurrentDocument();
