/*
 * Registers one function per dialog kind, each turning the untyped model pointer back into the
 * type that kind uses, opening the matching dialog over the active window and answering OK or
 * Cancel. The caller must pass the type that belongs to the kind, since static_cast checks
 * nothing.
 */
#include "uiDrawingDialogRunners.h"

#include <QApplication>

#include "CorvaneCadDoc.h"
#include "uiLayerDialogs.h"
#include "uiPropertyDialogs.h"
#include "vcCadBitmap.h"
#include "vcGuideLine.h"
#include "vcViewShell.h"

namespace {

int Answer(bool ok) { return ok ? vcDialogOk : vcDialogCancel; }

}  // namespace

void uiRegisterDrawingDialogRunners() {
    vcRegisterDialogRunner(vcDialogKind::GuideProperties, [](void* model) {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        auto* guide = static_cast<vcGuideLine*>(model);
        // Without an open document or a guide the answer is Cancel and no dialog appears.
        if (!doc || !guide) return vcDialogCancel;
        const int result = ShowGuidePropertiesDialog(*doc, doc->GetCadView(), *guide, QApplication::activeWindow());
        return Answer(result != QDialog::Rejected);
    });
    vcRegisterDialogRunner(vcDialogKind::NewLayer, [](void* model) {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        auto* request = static_cast<vcNewLayerRequest*>(model);
        if (!doc || !request) return vcDialogCancel;
        uiLayerNewDialog dialog(doc, true, QApplication::activeWindow());
        const bool ok = dialog.exec() == QDialog::Accepted;
        // Written back even after a cancel, so the answer has to be looked at before the flag.
        request->makeActive = dialog.MakeActive();
        return Answer(ok);
    });
    vcRegisterDialogRunner(vcDialogKind::NodeProperties, [](void* model) {
        auto* request = static_cast<vcNodePropertiesRequest*>(model);
        // A null request short-circuits to Cancel before its coordinates are read.
        return Answer(request && ShowNodePropertiesDialog(request->x, request->y, QApplication::activeWindow()));
    });
    vcRegisterDialogRunner(vcDialogKind::BitmapProperties, [](void* model) {
        auto* bitmap = static_cast<vcCadBitmap*>(model);
        if (!bitmap) return vcDialogCancel;
        // The dialog's outcome is not passed on: any non-null bitmap answers OK.
        ShowBitmapPropertiesDialog(*bitmap, QApplication::activeWindow());
        return vcDialogOk;
    });
}
