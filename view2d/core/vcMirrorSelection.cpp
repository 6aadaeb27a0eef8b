/*
 * Turns a request into a single scaling matrix with a factor of -1 on one axis and applies it to
 * the open document's selection. When copying, the clipboard copy and paste come first, and the
 * matrix then acts on whatever the selection holds after the paste. The paste and the transform
 * are recorded between an opening and a closing batch state; the view and the selection read-outs
 * are refreshed last.
 */
#include "vcMirrorSelection.h"

#include <memory>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "dcDocumentShell.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utWorkingFlag.h"
#include "vcCadToolpathOutline.h"
#include "vcSelectTool.h"
#include "vcSelectionList.h"

namespace {

constexpr int kMirrorUndoText = 325;
constexpr unsigned kCtrlKey = 0x11;
// A mirrored copy stands this far from its original (0.001 mm).
constexpr double kCopyGapMM = 0.001;
constexpr double kCopyGapInch = 0.000039370078740000005;

bool& Busy() {
    static bool busy = false;
    return busy;
}

}  // namespace

bool MirrorSelection(int direction, vcSelectionList* checkList, bool copy, bool aboutMaterialCentre) {
    if (Busy()) return false;
    unsigned char flagByte = 0;
    utWorkingFlag working(&flagByte);
    // Declared after the busy check, so a refused nested call leaves the outer call's flag set,
    // while each later return clears it.
    struct Reset {
        ~Reset() { Busy() = false; }
    } reset;
    Busy() = true;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || direction < 0 || direction > 5) return false;
    vcSelectionList& sel = *doc->GetSelection();
    if (sel.IsEmpty()) return false;
    const geBox2 box = sel.GetBoundingBox();
    if (box.IsInvalid()) return false;
    if (!copy) copy = vcIsKeyDown(kCtrlKey);
    // Comes after the Ctrl check, so a toolpath outline in the check list overrides both ways of
    // asking for a copy.
    if (copy && checkList && checkList->HasObjectsOfClass(vcCadToolpathOutline::classInfo, false)) copy = false;
    const double gap = copy ? (IsAppInMM() ? kCopyGapMM : kCopyGapInch) : 0.0;
    const double cx = (box.MinX + box.MaxX) / 2, cy = (box.MinY + box.MaxY) / 2;
    const geBox2 material = GetMaterialBox2D();
    gePoint2 centre{0, 0};
    geVector2 scale(-1, 1);
    switch (direction) {
        // Copying in mm with MinX = 10 puts the axis at 9.999, so the edge at 10 lands on 9.998.
        case 0: centre.x = box.MinX - gap; break;
        case 1: centre.x = box.MaxX + gap; break;
        case 2: centre.y = box.MaxY + gap; break;
        case 3: centre.y = box.MinY - gap; break;
        case 4: centre.x = aboutMaterialCentre && !material.IsInvalid() ? (material.MinX + material.MaxX) / 2 : cx; break;
        default: centre.y = aboutMaterialCentre && !material.IsInvalid() ? (material.MinY + material.MaxY) / 2 : cy; break;
    }
    // The coordinate of the centre left at 0 has no effect, because its axis is scaled by 1.
    if (direction == 2 || direction == 3 || direction == 5) scale = geVector2(1, -1);
    const geMatrix3 matrix = ScalingMatrix2D(centre, scale);
    CompositeUpdateGuard guard(doc->GetModelManager(), true, true);
    // The copy is made before anything is recorded: a copy that fails leaves
    // the undo list (and its redo half) as it was.
    if (copy && !doc->CopySelectionToClipboard()) return false;
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kMirrorUndoText, true));
    if (copy) {
        if (!doc->DoEditPaste(true, true) || sel.IsEmpty()) {
            // Closes the batch opened above, so that later undo states do not fall into it.
            doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kMirrorUndoText, false));
            return false;
        }
    }
    doc->AddUndoState(std::make_unique<umVectorTransformState>(kMirrorUndoText, &sel, matrix));
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kMirrorUndoText, false));
    sel.Transform(matrix);
    doc->Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
    return true;
}
