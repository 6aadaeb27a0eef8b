#pragma once
// The design view's tools ask for the drawing dialogs by kind (vcViewShell's
// DoModal); this registers the runners that open them in the running program:
// the guide, node and bitmap property dialogs and the new-layer dialog, each
// with the model its vcDialogKind names. Called by uiRegisterDrawingForms.
void uiRegisterDrawingDialogRunners();
