// Switching the document's interactive tools, and the 3D view's double-clicks.
#include "CorvaneCadDoc.h"

#include "CorvaneModelManager.h"
#include "cmMeshModel.h"
#include "q3dDrawable.h"
#include "rlfDrawableRelief.h"

namespace {
// Names the tools are registered and asked for by; HasName compares against them, so they must
// match the names in the tool set.
constexpr const char* kSelectTool = "vcSelectTool";
constexpr const char* kHandleEditTool = "vcHandleEditTool";
constexpr unsigned kShiftFlag = 0x0004;
}  // namespace

// The result tells whether the tool was active before the call, not whether the switch worked. An
// active tool is left as it is.
bool CorvaneCadDoc::SetActiveTool(const std::string& name) {
    const vcCadTool* before = GetActiveTool();
    const bool wasActive = before && before->HasName(name);
    if (!wasActive) SetActiveCadTool(tools_, name, GetCadView());
    return wasActive;
}

bool CorvaneCadDoc::IsToolActive(const std::string& name) const {
    const vcCadTool* tool = GetActiveTool();
    return tool && tool->HasName(name);
}

// `mode` is written just when the tool reports one; otherwise it keeps the caller's value and the
// result is still true.
bool CorvaneCadDoc::IsSelectToolActive(unsigned char* mode) const {
    const vcCadTool* tool = GetActiveTool();
    if (!tool || !tool->HasName(kSelectTool)) return false;
    unsigned char current = 0;
    if (mode && tool->GetSelectMode(current)) *mode = current;
    return true;
}

bool CorvaneCadDoc::IsSelectToolActive(int mode) const {
    unsigned char current = 0;
    const vcCadTool* tool = GetActiveTool();
    // The nullptr picks the pointer overload. Once it has returned true, `tool` is known not to be
    // null. A negative `mode` accepts the select tool in whatever mode it is.
    if (!IsSelectToolActive(nullptr)) return false;
    if (mode < 0) return true;
    return tool->GetSelectMode(current) && current == mode;
}

bool CorvaneCadDoc::IsHandleEditToolActive() const { return IsToolActive(kHandleEditTool); }

void CorvaneCadDoc::ActivateSelectTool(int mode, bool sticky) {
    SetActiveTool(kSelectTool);
    vcCadTool* tool = GetActiveTool();
    unsigned char current = 0;
    // The tool is fetched after the switch, since the switch may have changed it. An unchanged
    // mode returns here without a redraw.
    if (!tool || !tool->GetSelectMode(current) || current == static_cast<unsigned char>(mode)) return;
    tool->SetSelectMode(static_cast<unsigned char>(mode), sticky ? 1 : 0);
    Refresh2DView(true);
}

// Unlike SetActiveTool, this makes the switch call even when the tool is already active.
void CorvaneCadDoc::ActivateHandleEditTool() { SetActiveCadTool(tools_, kHandleEditTool, GetCadView()); }

// ---- 3D view -------------------------------------------------------------------------------

void CorvaneCadDoc::OnDoubleClick3dView(q3dGraphicsView* view, unsigned flags, int x, int y) {
    if (GetOpen() != this) return;
    const auto clearAndRedraw = [this] {
        ClearSelection();
        Refresh2DView(true);
    };
    gePoint3 hit;
    DrawableListHitTest(SceneList(), view, x, y, &hit);
    if (hit.x == DBL_MAX) return clearAndRedraw();  // exact: the no-hit marker
    rlfDrawableRelief* composite = modelManager_ ? modelManager_->GetCompositeModel() : nullptr;
    // Without a composite model the selection stays as it is, whereas a click that misses clears
    // it.
    if (!composite) return;
    if (composite->GetHeightAt(hit.x, hit.y) == cmNoDataHeight) return clearAndRedraw();  // exact: no-data marker
    cmObjectNode* node = modelManager_->FindNodeAtPoint(gePoint2(hit.x, hit.y));
    if (!node) return clearAndRedraw();
    // A selected component is deselected by itself, before Shift is looked at, so the others stay
    // selected.
    if (node->IsSelected()) {
        node->SetSelected(false);
        return;
    }
    // Without Shift the component replaces the selection; with Shift it joins it.
    if (!(flags & kShiftFlag)) ClearSelection();
    node->SetSelected(true);
}

void CorvaneCadDoc::OnRightDoubleClick3dView(q3dGraphicsView* view, unsigned, int x, int y) {
    // Looks the component up as the left double-click does, and changes nothing.
    gePoint3 hit;
    DrawableListHitTest(SceneList(), view, x, y, &hit);
    if (hit.x != DBL_MAX && modelManager_) modelManager_->FindNodeAtPoint(gePoint2(hit.x, hit.y));
}
