/*
 * Lets a user respace a selected text block by clicking in it and reshape its arc by dragging
 * handles. A press is tried first on the arc handles, then on the spacing targets, and otherwise
 * goes to the select tool. A handle drag spans press, move and release: the press keeps a copy of
 * the block, the moves change the block itself, and the release records the difference. A spacing
 * click is complete on the press. Both edits go through RecordChange, which compares stored bytes
 * and writes one undo batch.
 */
#include "vcTxtKernTool.h"

#include <cstdint>
#include <vector>

#include "CorvaneCadDoc.h"
#include "arArchive.h"
#include "txtArcText.h"
#include "txtBlock.h"
#include "txtLine.h"
#include "umVectorUndoRedoState.h"
#include "vcDesignView.h"
#include "vcSelectionList.h"
#include "vcTxtEntryTool.h"
#include "vcViewShell.h"

namespace {

// The arrow keys have consecutive codes, left 0x25, up 0x26, right 0x27 and down 0x28, so
// OnKeyDown can test them as one range.
constexpr unsigned kEscapeKey = 0x1B, kLeftKey = 0x25, kDownKey = 0x28;

vcSelectToolFlags KernToolFlags() {
    vcSelectToolFlags f;
    f.singlePick = true;
    f.transformsAllowed = false;
    f.snapping = false;
    return f;
}

// The block's stored form: two blocks with the same bytes look and cut alike.
std::vector<std::uint8_t> StoredBytes(const txtBlock& block) {
    std::vector<std::uint8_t> bytes;
    try {
        arArchive writer(bytes);
        writer.WriteObject(&block);
    } catch (const arException&) {
        // A write that throws may leave part of the block behind; clearing makes a failure yield
        // an empty result instead of a truncated one.
        bytes.clear();
    }
    return bytes;
}

// A copy keeping the block's identity, for the undo step's deletion state.
std::unique_ptr<txtBlock> CopyOf(const txtBlock& block) {
    std::unique_ptr<vcCadObject> clone = block.Clone();
    auto* copy = dynamic_cast<txtBlock*>(clone.get());
    if (!copy) return nullptr;
    // Ownership moves only after the cast has succeeded; on the null return above, clone still
    // owns the object and frees it.
    clone.release();
    copy->SetId(block.GetId());
    return std::unique_ptr<txtBlock>(copy);
}

}  // namespace

vcTxtKernTool::vcTxtKernTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, KernToolFlags()) {}

// Destroying copy_ needs the complete txtBlock type, which is included here.
vcTxtKernTool::~vcTxtKernTool() = default;

// Returns to the state without a drag, in which draggedHandle_ is 0 and no copy is held. The mouse
// capture is not released here; OnLButtonUp does that itself.
void vcTxtKernTool::ResetDragState() {
    draggedHandle_ = 0;
    arcHandlePoint_ = gePoint2();
    copy_.reset();
    moved_ = false;
}

// Looks at the head of the selection only. Null means no document, an empty selection or a head
// that is not a text block.
txtBlock* vcTxtKernTool::SelectedBlock() const {
    CorvaneCadDoc* doc = GetDocument();
    vcSelectionList* sel = doc ? doc->GetSelection() : nullptr;
    return sel && !sel->IsEmpty() ? dynamic_cast<txtBlock*>(sel->GetHead()) : nullptr;
}

// True only when the arc text was created by this call, which tells callers that a repaint is due.
// A block that already has one, or that lies on a curve, is left as it is.
bool vcTxtKernTool::EnsureArcText(txtBlock& block) {
    if (block.HasArcText() || block.IsOnCurve()) return false;
    return block.CreateArcText();
}

bool vcTxtKernTool::CanSelectObject(vcCadObject* object) { return dynamic_cast<txtBlock*>(object) != nullptr; }

bool vcTxtKernTool::Activate(vcCadView* view) {
    if (view) {
        view->SetSelectionColour(0xFF00FF);  // RGB(255, 0, 255)
        view->SetSelectionDotted(false);
    }
    CorvaneCadDoc* doc = GetDocument();
    if (!doc) return false;
    vcSelectionList& sel = *doc->GetSelection();
    // One selected text block is carried over into the tool; any other selection, two text blocks
    // included, is cleared below.
    txtBlock* block = sel.GetCount() == 1 ? dynamic_cast<txtBlock*>(sel.GetHead()) : nullptr;
    if (block) {
        if (EnsureArcText(*block) && view) view->Invalidate(true);
    } else if (!sel.IsEmpty()) {
        doc->ClearSelection();
    }
    if (view) view->Invalidate(true);
    ResetDragState();
    return true;
}

void vcTxtKernTool::Deactivate(vcCadView* view) {
    ResetDragState();
    CorvaneCadDoc* doc = GetDocument();
    if (doc && !doc->GetSelection()->IsEmpty()) {
        doc->ClearSelection();
        if (view) view->Invalidate(true);
    }
}

void vcTxtKernTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    txtBlock* block = SelectedBlock();
    if (!v || !block) {
        vcSelectTool::OnLButtonDown(view, flags, client, world);
        return;
    }
    // The handles belong to the arc text, so it has to exist before the hit test.
    EnsureArcText(*block);
    if (txtArcText* arc = block->GetArcText()) {
        int kind = 0;
        gePoint2 at;
        if (arc->HitHandle(world, PickTolerance(view), kind, at)) {
            draggedHandle_ = kind;
            arcHandlePoint_ = at;
            moved_ = false;
            vcBeginCapture(*v, feedback_);
            // Taken before the first DragHandle call, so it holds the block as it was when the
            // drag began.
            copy_ = CopyOf(*block);
            return;
        }
    }
    if (!Kern(*v, *block, flags, world)) vcSelectTool::OnLButtonDown(view, flags, client, world);
}

// True means the point hit a spacing target, not that the block changed: a step clamped to nothing
// still uses up the press, and the select tool does not see it.
bool vcTxtKernTool::Kern(vcDesignView& view, txtBlock& block, unsigned flags, const gePoint2& world) {
    txtKernTarget target;
    if (!block.FindKernTarget(world, &target) || target.kind == txtKernTarget::kNothing) return false;
    // ApplyKern can change the extent, so the old box is kept and merged with the new one;
    // otherwise remains of the old outline could stay on screen.
    const geBox2 before = block.GetBoundingBox();
    const double step = (flags & vcDesignView::kControl) ? kKernCtrlStep : kKernStep;
    const bool narrow = (flags & vcDesignView::kShift) != 0;
    std::unique_ptr<txtBlock> copy = CopyOf(block);
    if (block.ApplyKern(&target, narrow, step, step) && copy && RecordChange(kKernUndoId, *copy, block)) {
        geBox2 area = before;
        area.Merge(block.GetBoundingBox());
        view.InvalidateBox(area, kRepaintMargin);
    }
    return true;
}

bool vcTxtKernTool::RecordChange(int undoId, const txtBlock& before, const txtBlock& after) {
    // ApplyKern and DragHandle answer true for a step clamped to nothing: the
    // stored bytes decide whether there is anything to undo.
    if (StoredBytes(before) == StoredBytes(after)) return false;
    CorvaneCadDoc* doc = GetDocument();
    if (!doc) return false;
    // The change is stored as the deletion of the old form and the creation of the new one. The
    // opening and closing batch states make the pair a single step, so all four must be added in
    // this order.
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(undoId, true));
    doc->AddUndoState(std::make_unique<umVectorDeleteState>(undoId, &before));
    doc->AddUndoState(std::make_unique<umVectorCreateState>(undoId, &after));
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(undoId, false));
    return true;
}

void vcTxtKernTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    CorvaneCadDoc* doc = GetDocument();
    vcDesignView* v = DesignView(view);
    if (!doc || !v) return;
    const bool shift = (flags & vcDesignView::kShift) != 0, ctrl = (flags & vcDesignView::kControl) != 0;
    if (doc->GetSelection()->IsEmpty()) {
        ResetDragState();
        vcSelectTool::OnMouseMove(view, flags, client, world);
        // Set after the select tool has handled the move, so this cursor replaces one it may have
        // chosen.
        vcGetViewShell().SetCursor(kDefaultCursor);
        return;
    }
    txtBlock* block = SelectedBlock();
    if (!block) {
        SetKernCursor(view, shift, ctrl, txtKernTarget::kNothing);
        return;
    }
    if (feedback_.mouseCaptured) {
        txtArcText* arc = block->GetArcText();
        // The capture can be on without a handle being dragged; such a move changes neither block
        // nor cursor.
        if (!draggedHandle_ || !arc) return;
        const geBox2 before = block->GetBoundingBox();
        const gePoint2 at = arc->DragHandle(draggedHandle_, world, ctrl, arcHandlePoint_);
        if (at.IsInvalid()) return;
        // The point returned by one DragHandle call is the input of the next, starting with the
        // point HitHandle gave on the press. An invalid result leaves it, and the block's repaint,
        // untouched.
        arcHandlePoint_ = at;
        geBox2 area = before;
        area.Merge(block->GetBoundingBox());
        v->InvalidateBox(area, kRepaintMargin);
        moved_ = true;
        return;
    }
    int kind = 0;
    gePoint2 at;
    // Handles are tested before spacing targets, as on the press, so the cursor shows what a press
    // here would act on.
    if (txtArcText* arc = block->GetArcText(); arc && arc->HitHandle(world, PickTolerance(view), kind, at)) {
        SetHandleKindCursor(view, shift, ctrl, kind);
        return;
    }
    txtKernTarget target;
    SetKernCursor(view, shift, ctrl, block->FindKernTarget(world, &target) ? target.kind : txtKernTarget::kNothing);
}

void vcTxtKernTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    if (draggedHandle_) {
        txtBlock* block = SelectedBlock();
        // A press and release without an accepted move records nothing, and RecordChange also
        // drops a drag that ends with the same bytes. This must precede ResetDragState, which
        // frees the copy.
        if (moved_ && copy_ && block) RecordChange(kArcUndoId, *copy_, *block);
        ResetDragState();
        if (v) vcEndCapture(*v, feedback_);
        return;
    }
    vcSelectTool::OnLButtonUp(view, flags, client, world);
    // The click may have just selected another block; creating its arc text now lets the handles
    // appear with the repaint.
    if (txtBlock* block = SelectedBlock(); block && EnsureArcText(*block) && view) view->Invalidate(true);
}

void vcTxtKernTool::OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags,
                              const vcPixel& cursor, const gePoint2& world) {
    CorvaneCadDoc* doc = GetDocument();
    vcDesignView* v = DesignView(view);
    if (!doc || !v) return;
    vcSelectionList& sel = *doc->GetSelection();
    if (key == kEscapeKey) {
        if (!sel.IsEmpty()) doc->ClearSelection();
        vcEndCapture(*v, feedback_);
        doc->ActivateSelectTool(0, false);
        v->Invalidate(true);
        return;
    }
    if (sel.IsEmpty()) {
        vcSelectTool::OnKeyDown(view, key, repeat, keyFlags, cursor, world);
        return;
    }
    // With something selected, keys other than Escape and the arrows end here and do not reach the
    // select tool.
    if (key < kLeftKey || key > kDownKey) return;
    // The select tool nudges only with transforms allowed, which this tool is not.
    const bool shift = (keyFlags & vcDesignView::kShift) || vcIsKeyDown(0x10);
    const bool ctrl = (keyFlags & vcDesignView::kControl) || vcIsKeyDown(0x11);
    const gePoint2 step = vcGetNudgeVector(key, *v, shift, ctrl);
    // The box before the move, merged below with the box after it, so both places are repainted.
    geBox2 area = sel.GetBoundingBox();
    const geMatrix3 m = TranslationMatrix2D(geVector2(step.x, step.y));
    v->AddUndoState(std::make_unique<umVectorTransformState>(vcSelectUndoText::kNudge, &sel, m));
    sel.Transform(m);
    area.Merge(sel.GetBoundingBox());
    v->InvalidateBox(area, 1);
}

void vcTxtKernTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcSelectTool::RedrawFeedback(view, beforeObjects);
    // Handles are drawn in the pass after the objects, so the text does not cover them.
    if (beforeObjects || !view) return;
    txtBlock* block = SelectedBlock();
    const txtArcText* arc = block && block->GetLineCount() == 1 ? block->GetArcText() : nullptr;
    if (!arc) return;
    constexpr std::uint32_t kBlack = 0x000000;
    // Read at kind - 1: kind 1 takes the first entry and kind 7 the last. The kinds from kBend to
    // kMove must therefore stay within 1 to 7, and a further kind needs its own entry.
    const std::uint32_t fills[] = {kBendFill, kBendFill, kTurnFill, kTurnFill, kRadiusFill, kRadiusFill, 0};
    for (int kind = txtArcText::kBend; kind <= txtArcText::kMove; ++kind) {
        // A straight arc has no centre, so its turning and radius handles do not stand.
        const gePoint2 at = arc->GetHandle(kind);
        if (!at.IsInvalid())
            view->DrawMarker(at, kHandleHalfSize, kBlack, false, kind != txtArcText::kMove, fills[kind - 1]);
    }
}

// Shift picks the variant cursor because Kern narrows with Shift held. Ctrl changes only the step
// size there and has no cursor of its own.
void vcTxtKernTool::SetKernCursor(vcCadView*, bool shift, bool, int kind) {
    int cursor = kDefaultCursor;
    switch (kind) {
        case txtKernTarget::kLineGap: cursor = shift ? kLineGapShiftCursor : kLineGapCursor; break;
        case txtKernTarget::kSpaceWord: cursor = shift ? kSpaceWordShiftCursor : kSpaceWordCursor; break;
        case txtKernTarget::kCharacter: cursor = shift ? kCharacterShiftCursor : kCharacterCursor; break;
        default: break;
    }
    vcGetViewShell().SetCursor(cursor);
}

// The start and end handles of a pair share one cursor, and the modifier keys make no difference.
void vcTxtKernTool::SetHandleKindCursor(vcCadView*, bool, bool, int kind) {
    int cursor = kDefaultCursor;
    switch (kind) {
        case txtArcText::kBend: cursor = 305; break;
        case txtArcText::kApex: cursor = 304; break;
        case txtArcText::kStartTop:
        case txtArcText::kEndTop: cursor = 316; break;
        case txtArcText::kStartBase:
        case txtArcText::kEndBase: cursor = 315; break;
        case txtArcText::kMove: cursor = vcSelectCursor::kSizeAll; break;
        default: break;
    }
    vcGetViewShell().SetCursor(cursor);
}

void vcRegisterTextTools() {
    RegisterCadTool("vcTxtEntryTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcTxtEntryTool>(name, doc);
    });
    // The registered name differs from the class name: the kerning tool is reached as
    // "vcTextEditTool".
    RegisterCadTool("vcTextEditTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcTxtKernTool>(name, doc);
    });
}
