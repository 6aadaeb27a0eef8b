#pragma once
// The flat grey picture of a 3D component placed in the design, and the
// placeholder that draws the component being edited.
//
// vcCadModelPreview is a bitmap tied to a component node by UUID: moving,
// selecting, duplicating or deleting the preview acts on the component through
// the current document's vcComponentHost. It owns the component's presence in the
// design: its destructor removes the node from the tree (and, unless the document
// is closing, rebuilds the composite relief), so undo states that delete previews
// delete components too. With a nil node id, or no host, it is a plain bitmap.
//
//     auto p = std::make_unique<vcCadModelPreview>(node);   // renders the node
//     p->Transform(move);   // moves the node, renders again, rebuilds the composite
//
// Stored form: the bitmap's, then u32 version 1 and the 16-byte node id; a version
// above 1 throws "vcCadModelPreview::Serialize - wrong version". After reading,
// palette index 0 is transparent (green), and a preview never draws while hidden
// (attribute 0x02 clear).
//
// vcActiveComponentPreview draws the host's bitmap of the component being edited;
// a process-wide count of live ones tells the model manager whether to keep that
// bitmap up to date. Stored form: the object's fields, then u32 version 1.
//
// User-interface thread only.
#include "vcCadBitmap.h"
#include "vcComponentPreview.h"

class vcCadModelPreview : public vcCadBitmap, public vcComponentPreview {
    AR_DECLARE_SERIAL(vcCadModelPreview)
public:
    static constexpr std::uint32_t kVersion = 1;

    // Empty, for reading.
    vcCadModelPreview();
    // Shows the node: its preview image at its bounds (none without a host).
    explicit vcCadModelPreview(const utUuid& node);
    ~vcCadModelPreview() override;

    void Serialize(arArchive& ar) override;

    // ---- object operations ----------------------------------------------------
    bool IsComponentPreview() const override { return true; }
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;
    void SetSelected(bool selected) override;

    // ---- vcComponentPreview ---------------------------------------------------
    vcCadObject* GetObject() override { return this; }
    const utUuid& GetNodeId() const override { return node_; }
    void ClearNodeId() override;
    void SetNodeId(const utUuid& node) override { node_ = node; }
    void CreateNewId() override;
    bool DuplicateNode() override;
    bool HasNode() override;
    bool UpdateImage() override;
    void ReleaseImage() override { ReleasePixels(); }
    // Invalidates the bounds; with a node, moves the node, renders again and
    // rebuilds the composite relief.
    void Transform(const geMatrix3& matrix) override;
    bool GetBounds(geBox2& box) override;

private:
    utUuid node_;
};

class vcActiveComponentPreview : public vcCadObject {
    AR_DECLARE_SERIAL(vcActiveComponentPreview)
public:
    static constexpr std::uint32_t kVersion = 1;

    vcActiveComponentPreview();
    ~vcActiveComponentPreview() override;

    void Serialize(arArchive& ar) override;
    bool IsComponentPreview() const override { return true; }
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    // It draws the host's component picture, which keeps no box of this object's.
    vcDrawReach GetDrawReach() override { return vcDrawReach::Unbounded(); }

    // Live objects of this class in the process.
    static int GetLiveCount();
};
