#pragma once
// The job setup form without its window: the values of its controls, the
// working copy of the job's material block they edit, the preview that carries
// the design along, and what OK and Cancel do.
//
//     SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
//     m.OnInitDialog();              // reload, opening settings, design bounds
//     m.controls.width = 200;  m.controls.widthTyped = true;
//     m.UpdatePreview();             // the job block and the design follow
//     m.OnOK(false);                 // or m.OnCancel(): block and design as they were
//
// The widget (SheetForm.h) copies its controls into `controls` before each call
// and back after a reload; everything else happens here, so a test drives the
// model exactly as the form does. The windows are reached through
// uiJobSetupHost.h, the document through CorvaneCadDoc::GetOpen (without one only
// the block is edited). No change of the design or the block is recorded for
// undo: Cancel undoes the preview by applying the inverse of the one transform
// applied. Lengths are in the working block's units. User-interface thread only.
#include "SheetSettings.h"
#include "geBox.h"
#include "geMatrix.h"
#include "mcMaterialBlock.h"

// How an opener sets the form up.
struct SheetFormOptions {
    bool newDocument = false;
    int pendingCommand = 0;        // posted after OK; 0 none
    bool cancelAllowed = true;
    bool unitsChangeable = true;
    bool scaleOnUnitChange = false;
    bool designOptions = false;    // the centre and scale checkboxes are enabled
    bool noModifiedMark = false;   // applying leaves the document's modified flag alone

    static SheetFormOptions ForJobSetupCommand();
    static SheetFormOptions ForNewDocument();
    static SheetFormOptions ForFileWithoutMaterial(bool imported);
};

// Command ids the form posts.
inline constexpr int kZoomToExtentsCommand = 32800;
inline constexpr int kRestoreWindowLayoutCommand = 33250;
inline constexpr int kCloseFileCommand = 57602;

// The controls as the model sees them (ids in SheetForm.h).
struct SheetFormControls {
    int unitsIndex = 1;      // 0 inches (1075), 1 millimetres (1086)
    int zZeroIndex = 0;      // 0 top (1048), 1 bottom (1049)
    int xyOriginIndex = 0;   // 1090-1094
    double width = 0.0;      // 1073
    double height = 0.0;     // 1074
    double thickness = 0.0;  // 1050
    bool useOffset = false;  // 1119
    double offsetX = 0.0;    // 1082
    double offsetY = 0.0;    // 1084
    bool centreDesign = false;  // 1118
    bool scaleDesign = false;   // 1120
    bool widthTyped = false;
    bool heightTyped = false;
    // Enable states the refresh sets.
    bool okEnabled = true;
    bool offsetEnabled = false;
    bool designOptionsEnabled = false;
};

// The time the form waits before a preview, by what started it.
inline constexpr int kPreviewTimerId = 1234321;
inline constexpr int kPreviewAfterEditMs = 500;
inline constexpr int kPreviewAfterUnitsMs = 100;
inline constexpr int kPreviewAtOpeningMs = 1000;

class SheetFormModel {
public:
    // Copies the job block (not owned, may be null: nothing to edit) into the
    // initial and working blocks and marks the job setup form open.
    SheetFormModel(mcMaterialBlock* jobBlock, const SheetFormOptions& options);
    ~SheetFormModel();
    SheetFormModel(const SheetFormModel&) = delete;
    SheetFormModel& operator=(const SheetFormModel&) = delete;

    // The open flag: set from construction to destruction of a model.
    static bool IsJobSetupFormOpen();
    // A model in new-document mode exists.
    static bool IsNewDocumentSetupOpen();

    // Reload, the opening adjustments, the refresh, the design bounds (and a
    // cleared selection) of the open document, the opening settings. Answers
    // whether the opening timer should start (a document is open).
    bool OnInitDialog();
    void Reload();
    void Store();
    // Enables and clears as the controls now stand; answers OK's enable state.
    bool OnSelectionChanged();
    // A unit radio: the timer delay to start (0: none).
    int OnUnitsClicked(bool inches);
    void OnDefaultPosition();

    SheetSettings Gather();
    geMatrix3 ComputeDesignTransform();
    void ApplyDesignTransform();
    // The centre and scale checkboxes: the transform again, under the applying guard.
    void OnDesignCheckbox();
    // Width and height both above 0: the job block takes the working block and
    // the design follows; the 2D view zooms to the material.
    void UpdatePreview();
    void RestoreOriginal();
    struct Applied {
        bool sizeChanged = false;
        bool originChanged = false;
    };
    Applied ApplySettings();
    // `previewPending`: a preview timer was still running; it runs first, so a
    // size typed just before OK reaches the design too. False when refused.
    bool OnOK(bool previewPending);
    void OnCancel();

    // A value the controls may use as a size: finite and above 0 (a calculator
    // edit of "1/0" gives infinity).
    static bool IsUsableSize(double value);

    const SheetFormOptions& Options() const { return options_; }
    const mcMaterialBlock& Working() const { return working_; }
    const mcMaterialBlock& Initial() const { return initial_; }
    const SheetSettings& Opening() const { return opening_; }
    const geMatrix3& AppliedTransform() const { return applied_; }
    bool IsApplying() const { return applying_ != 0; }
    bool focusPending = true;

    SheetFormControls controls;

private:
    void ReadIndices();

    mcMaterialBlock* jobBlock_;
    mcMaterialBlock initial_;
    mcMaterialBlock working_;
    SheetFormOptions options_;
    geBox2 designBounds_;
    SheetSettings opening_;
    geMatrix3 applied_ = IdentityMatrix2D();
    unsigned char applying_ = 0;
    bool inSelectionChanged_ = false;
};
