#pragma once
// The text editing tool ("vcTextEditTool", command 33058): works on one
// selected text block. Dragging one of the seven handles of the block's arc
// layout bends, turns, sizes or moves the text; a click between two
// characters, on a space or between two lines widens that gap (Shift narrows
// it) by 0.05 of the text height, 0.2 with Ctrl. Arrow keys nudge the
// selection; Esc hands the view back to the select tool.
//
//     doc.SetActiveTool("vcTextEditTool");    // a straight one-line text gets its arc layout
//     view.OnLButtonDown(kLeftButton, between);  view.OnLButtonUp(0, between);   // one undo step 381
//
// Each change is one undo step: a handle drag a batch 380, a kerning click a
// batch 381, both holding the block as it was and as it is. A gesture that
// leaves the block's stored bytes as they were records nothing, so undo never
// walks through empty steps (a narrowing click at the smallest line gap, a
// drag that came back to its start).
//
// Text laid along a vector (onCurve) gets no arc layout. Units: world units;
// the pick distance is the view's pick size over its scale.
// User-interface thread only.
#include <memory>

#include "vcSelectTool.h"

class txtBlock;

class vcTxtKernTool : public vcSelectTool {
public:
    static constexpr int kDefaultCursor = 346;
    // Kern cursors by target (plain, with Shift): line gap, space word, character.
    static constexpr int kLineGapCursor = 309, kLineGapShiftCursor = 310;
    static constexpr int kSpaceWordCursor = 311, kSpaceWordShiftCursor = 312;
    static constexpr int kCharacterCursor = 307, kCharacterShiftCursor = 308;
    // Undo descriptions: a handle drag, a kerning click.
    static constexpr int kArcUndoId = 380, kKernUndoId = 381;
    // A kerning click's step in text heights, plain and with Ctrl.
    static constexpr double kKernStep = 0.05, kKernCtrlStep = 0.2;
    // Handle colours (COLORREF: 0x00BBGGRR) and the marker's half-size in pixels.
    static constexpr std::uint32_t kBendFill = 0x00C800, kTurnFill = 0x0000C8, kRadiusFill = 0xC80000;
    static constexpr int kHandleHalfSize = 3;
    // Pixels around the changed area that are repainted.
    static constexpr int kRepaintMargin = 5;

    vcTxtKernTool(std::string name, CorvaneCadDoc* document);
    ~vcTxtKernTool() override;

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override {}
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    bool CanSelectObject(vcCadObject* object) override;

    // Cursor of a kern target kind (txtKernTarget::Kind; others: the default).
    void SetKernCursor(vcCadView* view, bool shift, bool ctrl, int kind);
    // Cursor of an arc handle kind 1-7 (others: the default).
    void SetHandleKindCursor(vcCadView* view, bool shift, bool ctrl, int kind);

    // ---- drag state, for tests -----------------------------------------------------------
    int GetDraggedHandle() const { return draggedHandle_; }
    bool IsMoved() const { return moved_; }

private:
    void ResetDragState();
    // The first selected object as a text block, or null.
    txtBlock* SelectedBlock() const;
    // Gives a straight block its arc layout (not a block on a vector).
    static bool EnsureArcText(txtBlock& block);
    bool Kern(vcDesignView& view, txtBlock& block, unsigned flags, const gePoint2& world);
    // Records the batch (copy deleted, block created) when the block's bytes changed.
    bool RecordChange(int undoId, const txtBlock& before, const txtBlock& after);

    int draggedHandle_ = 0;
    gePoint2 arcHandlePoint_;
    std::unique_ptr<txtBlock> copy_;
    bool moved_ = false;
};

// Registers "vcTxtEntryTool" and "vcTextEditTool"; call before a document makes its tools.
void vcRegisterTextTools();
