/*
 * Ties a bitmap in the design to a component node in the current document's host. Changes to the
 * preview are passed on to the host once the node has been found there, and UpdateImage brings the
 * node's rendered picture and bounds back into the bitmap. The second class has no picture of its
 * own: it counts its live objects and borrows the active component's bitmap when drawn.
 */
#include "vcCadModelPreview.h"

#include "arArchive.h"
#include "vcCadView.h"
#include "vcComponentHost.h"
#include "vcDesignDocument.h"

AR_IMPLEMENT_SERIAL(vcCadModelPreview, vcCadBitmap, 1)
AR_IMPLEMENT_SERIAL(vcActiveComponentPreview, vcCadObject, 1)

namespace {

// The background of a rendered preview: palette index 0, keyed green.
constexpr int kBackgroundIndex = 0;
constexpr imColour kBackgroundColour{0, 255, 0, 0};

// Changed without a lock, which holds only while these objects are made and destroyed on one
// thread.
int g_liveActivePreviews = 0;

}  // namespace

// Null without a current document or without its host. Callers either test the result or call
// HasNode first, which covers both cases.
vcComponentHost* vcComponentHostOfCurrentDocument() {
    vcDesignDocument* document = GetCadDoc();
    return document ? document->GetComponentHost() : nullptr;
}

// ---- vcCadModelPreview ----------------------------------------------------------------

vcCadModelPreview::vcCadModelPreview() { SetAttributeFlag(kDrawWhenHidden, false); }

vcCadModelPreview::vcCadModelPreview(const utUuid& node) : node_(node) {
    SetAttributeFlag(kDrawWhenHidden, false);
    // The result is not checked: if nothing could be rendered, the preview keeps its node id and a
    // later UpdateImage can still supply the picture.
    UpdateImage();
}

vcCadModelPreview::~vcCadModelPreview() {
    // A preview whose id was cleared no longer owns a node, so ClearNodeId before deletion keeps
    // the component in the design.
    if (IsNilUuid(node_)) return;
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    if (!host || !host->FindNode(node_)) return;
    host->RemoveNode(node_);
    // GetCadDoc() cannot be null here, because the host was obtained through it.
    if (!GetCadDoc()->IsClosing()) host->UpdateCompositeModel();
}

void vcCadModelPreview::Serialize(arArchive& ar) {
    vcCadBitmap::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.Write(node_.bytes, sizeof node_.bytes);
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcCadModelPreview::Serialize - wrong version");
    ar.Read(node_.bytes, sizeof node_.bytes);
    if (imImage* image = MutableImage()) {
        image->SetTransparentIndex(kBackgroundIndex);
        image->SetTransparentColour(kBackgroundColour);
    }
    // Reading replaces the attributes, so what the constructor cleared has to be cleared again.
    SetAttributeFlag(kDrawWhenHidden, false);
}

bool vcCadModelPreview::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) {
    // A hidden preview can be picked only if its attributes let it draw while hidden.
    if (!TestFlag(kVisible) && (GetAttributes() & kDrawWhenHidden) == 0) return false;
    return vcCadBitmap::IsInSelectionBox(box, crossing, view);
}

void vcCadModelPreview::SetSelected(bool selected) {
    SetFlag(kSelected, selected);
    // HasNode has already established that the host exists, so its pointer can be used directly.
    if (HasNode()) vcComponentHostOfCurrentDocument()->SetNodeSelected(node_, selected);
}

void vcCadModelPreview::ClearNodeId() { CreateNilUuid(node_); }

void vcCadModelPreview::CreateNewId() {
    vcCadObject::CreateNewId();
    // The host refers to the preview by its id, so it is told after the base class has made the
    // new one.
    if (HasNode()) vcComponentHostOfCurrentDocument()->SetAssociatedPreviewId(node_, GetId());
}

bool vcCadModelPreview::HasNode() {
    if (IsNilUuid(node_)) return false;
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    return host && host->FindNode(node_);
}

// Gives this preview a node of its own. Two previews sharing an id would act on the same
// component, and deleting either would remove it for both.
bool vcCadModelPreview::DuplicateNode() {
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    if (!host || IsNilUuid(node_)) return false;
    if (!host->FindNode(node_)) {
        // The node has left the tree, so the stale id is dropped and the preview carries on as a
        // plain bitmap.
        ClearNodeId();
        return false;
    }
    utUuid copy;
    if (!host->DuplicateNode(node_, copy)) return false;
    // Replaced only after the host has made the copy; on failure the preview still names the
    // former node.
    node_ = copy;
    host->SetAssociatedPreviewId(copy, GetId());
    return true;
}

bool vcCadModelPreview::UpdateImage() {
    if (!HasNode()) return false;
    geBox2 bounds;
    std::unique_ptr<imImage> image = vcComponentHostOfCurrentDocument()->RenderPreviewImage(
        node_, vcComponentHost::kPreviewPixelLimit, vcComponentHost::kPreviewRenderMode, bounds);
    // A failed render leaves the former picture in place.
    if (!image || bounds.IsInvalid()) return false;
    // The picture is stretched over the node's bounds from their bottom left corner, so its pixel
    // count does not affect its size in the design.
    const bool set = SetImage(std::move(image), bounds.BLC(), bounds.XLength(), bounds.YLength());
    SetPaletteState(kAdjustedPalette);
    return set;
}

void vcCadModelPreview::Transform(const geMatrix3& matrix) {
    InvalidateBounds();
    if (!HasNode()) return;
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    host->TransformNode(node_, matrix);
    UpdateImage();
    // Looked up again, since the composite is rebuilt only if the node is still in the tree after
    // rendering.
    if (host->FindNode(node_)) host->UpdateCompositeModel();
}

bool vcCadModelPreview::GetBounds(geBox2& box) {
    box = GetBoundingBox();
    return !box.IsInvalid();
}

// ---- vcActiveComponentPreview -----------------------------------------------------------

vcActiveComponentPreview::vcActiveComponentPreview() { ++g_liveActivePreviews; }
vcActiveComponentPreview::~vcActiveComponentPreview() { --g_liveActivePreviews; }

int vcActiveComponentPreview::GetLiveCount() { return g_liveActivePreviews; }

void vcActiveComponentPreview::Serialize(arArchive& ar) {
    vcCadObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcActiveComponentPreview::Serialize - wrong version");
}

// Takes the host from the view's document, not from the current one as vcCadModelPreview does.
// Nothing is drawn if the view, document, host or bitmap is missing.
void vcActiveComponentPreview::Draw(vcCadView* view, vcCadLayer*, vcCadObjectGroup*) {
    vcDesignDocument* document = view ? view->GetDocument() : nullptr;
    vcComponentHost* host = document ? document->GetComponentHost() : nullptr;
    if (vcCadBitmap* bitmap = host ? host->GetActiveComponentBitmap() : nullptr) bitmap->Draw(view, nullptr, nullptr);
}
