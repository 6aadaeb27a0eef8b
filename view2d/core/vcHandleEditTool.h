#pragma once
// The node-editing tool: reshapes the one selected vector by its nodes and
// control points (design/vcHandle.h), registered as "vcHandleEditTool"; the
// view's node-editing commands switch to it.
//
//     vcRegisterHandleTools();                 // this tool, the tab, nest and bitmap tools
//     doc.SetActiveTool("vcHandleEditTool");   // handles of the selected object appear
//     press a handle, drag, release: one undo step (299); arrows nudge (300)
//
// The selected object makes the handle list (CreateHandleList); during a drag
// only the handles and the list's working copy move, and the release writes
// them into the object (ApplyHandleEdits) after recording the undo state. A
// drag not longer than the pick tolerance is reverted. Keys and the node and
// curve menus run the handles' structural edits; an edit that changes nothing
// records nothing.
//
// The tool is the handles' vcNodeEditHost: undo states go to the document
// (component envelopes as envelope edits), menus to the view shell, the node
// dialog through vcSetNodePositionDialog.
//
// Units: the pick tolerance is the view's pick size over its scale (world
// units). A change of the selection deletes the handle list (safely: it is
// retired and freed at the next event). User-interface thread only.
#include <functional>
#include <memory>

#include "vcHandle.h"
#include "vcSelectTool.h"
#include "vcSelectionList.h"

// The node properties dialog: true with the entered position on OK. Unset, the
// dialog never opens.
using vcNodePositionDialog = std::function<bool(double& x, double& y)>;
void vcSetNodePositionDialog(vcNodePositionDialog dialog);

namespace vcHandleEditCursor {
constexpr int kDefault = 306, kOverHandle = 313, kOverOutline = 314;
}  // namespace vcHandleEditCursor

namespace vcHandleEditText {
constexpr unsigned kConvertText = 373;
constexpr unsigned kUngroup = 382;
}  // namespace vcHandleEditText

class vcHandleEditTool : public vcSelectTool, public vcSelectionMonitor, public vcNodeEditHost {
public:
    // Handle kinds of the cursor (SetHandleCursor).
    static constexpr int kOutlineKind = 2, kHandleKind = 22;
    // The outline of the shape while handles move: RGB(120, 120, 20).
    static constexpr std::uint32_t kShapeColour = 0x147878;
    // Repaint margins, pixels.
    static constexpr int kHandleMargin = 5, kSelectionMargin = 10;
    // Command 33049: back to the selection tool.
    static constexpr int kSelectToolCommand = 33049;

    vcHandleEditTool(std::string name, CorvaneCadDoc* document);
    ~vcHandleEditTool() override;

    // ---- the tool protocol -------------------------------------------------------------
    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    void OnUndoRedo(bool undo) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    bool CanSelectObject(vcCadObject* object) override;
    void SetHandleCursor(vcCadView* view, int handleKind) override;

    // ---- selection monitor ---------------------------------------------------------------
    void SelectionChanged() override;
    void SelectionCleared() override;

    // ---- what the handles ask ------------------------------------------------------------
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state) override;
    std::unique_ptr<umUndoRedoState> MakeEditState(int text, const vcCadObject* object) override;
    vcCadLayerManager* GetLayers() override;
    int TrackMenu(int menu, const std::vector<vcMenuItemLook>& looks, const vcPixel& at) override;
    bool EditNodePosition(gePoint2& position) override;
    void PostCommand(int command) override;
    bool SelectionIsSingleOpenContour() override;
    void CloseSelectedContour(int joinKind) override;

    // ---- state for tests -----------------------------------------------------------------
    vcHandleList* GetHandleList() const { return list_.get(); }
    int GetCurrentHandle() const { return currentHandle_; }
    // Builds the handles of the one selected object (see the header comment).
    void RebuildHandles(vcCadView* view);

private:
    void ClearPress();
    void RetireList();
    vcCadObject* EditedObject() const;
    // The selected object when it is the one the handles edit.
    bool SelectedIsEdited() const;
    // The drag offset to the cursor: snapped, and with Alt along one axis only.
    geVector2 DragOffset(vcDesignView& view, const gePoint2& world, bool snapCursor);
    void CommitDrag(vcDesignView& view);
    // After a structural edit: new handles, bounds and the read-out refreshed.
    void AfterStructuralEdit(vcCadView* view);
    // Records an edit of every selected handle position with the text.
    void RecordAndApply(int text);
    void ClickPick(vcDesignView& view, const gePoint2& world);
    bool OnKeyWithList(vcDesignView& view, unsigned key, unsigned keyFlags);

    std::unique_ptr<vcHandleList> list_;
    // A list dropped while its own code may still be running; freed at the next event.
    std::unique_ptr<vcHandleList> retired_;
    utUuid editedId_;
    gePoint2 pressHandlePoint_;
    vcHandle* pressedHandle_ = nullptr;
    bool boxDrag_ = false;
    bool moved_ = false;
    bool selectedByPress_ = false;
    vcRubberBox dragBox_;
    geBox2 redrawArea_;
    int currentHandle_ = -1;
};

// Shared by the handle tools: the tool's document while it is the open one
// (null otherwise), and a Yes/No question by string id (true on Yes).
CorvaneCadDoc* vcOpenDocumentOf(const vcCadTool& tool);
bool vcAskYesNo(unsigned textId);

// Registers "vcHandleEditTool", "vcToolpathTabTool", "vcNestTool" and
// "vcBitmapSelectTool" with the tool factory.
void vcRegisterHandleTools();
