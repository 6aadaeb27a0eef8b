#pragma once
// The model of the block copy form: arrays of copies of the selection, either a
// rectangular grid of rows and columns or a circular pattern about a centre. The
// copies go through the program's clipboard (one copy, one paste per copy) and
// each is moved into place by one transform; the whole run is one undo step (486).
//
//     vcBlockCopyFormModel m;         // values from "uiBlockCopyForm", select tool in transform mode
//     m.OnInitDialog();               // selection read out, controls live
//     m.rows = 3; m.columns = 4;      // the Qt form writes its fields here
//     m.ApplyBlockCopy();             // 11 copies in serpentine order, one undo step
//
// Lengths are in the job's units as stored; angles in degrees, a positive angle
// placing copies clockwise. The circle centre is process-wide: the material
// block's centre the first time a form is made in a run with a valid material
// box, afterwards the last typed value.
//
// Failure: without a document, an empty selection or an invalid box the copy
// does nothing (CanApply false). A spacing, centre or angle that is not finite
// beeps (the drawing forms' refusal) and copies nothing. More than
// kMaxBlockCopies copies in one run are refused with message 61773 before
// anything is pasted. A paste that yields nothing ends the run with what was
// made (one undo step, nothing selected); Cancel on the status-bar progress
// bar ends it after the current copy, keeping and selecting what was made.
//
// User-interface thread only; the progress bar pumps messages, so `busy` and
// the disabled window keep the form from starting a second copy meanwhile.
#include <vector>

#include "gePoint.h"
#include "vcDrawingFormModel.h"

// Undo description of the whole run.
inline constexpr int kBlockCopyUndoId = 486;
// Ours: "More than 10000 copies ..." shown when a run would make more.
inline constexpr unsigned kTooManyCopiesMsg = 61773;
// At most this many copies in one run (block copy and copy along vectors):
// typed counts and tiny spacings must not make work without end.
inline constexpr int kMaxCopiesPerRun = 10000;

class vcBlockCopyFormModel : public vcDrawingFormModel {
public:
    vcBlockCopyFormModel();
    ~vcBlockCopyFormModel() override;

    // The process-wide circle centre and whether it has been placed in this run;
    // ResetProcessValues puts back (-99999, -99999), for tests.
    static gePoint2& CircleCentre();
    static void ResetProcessValues();

    bool doRectangular = true;
    int rows = 2, columns = 2;
    bool spacingIsGaps = true;
    double xSpacing = 100.0, ySpacing = 100.0;  // 4 in an inch job
    int circItems = 12;
    bool circIsTotalAngle = true;
    double circAngle = 360.0;
    bool circRotateCopies = true;
    unsigned char initialised = 0;
    unsigned char busy = 0;
    // The form's window, disabled while a copy runs (opaque to the core).
    void* window = nullptr;

    // The selection's box as the read-out shows it (valid only with haveSelectionBox).
    bool haveSelectionBox = false;
    double boxWidth = 0.0, boxHeight = 0.0;

    // OnInitDialog's steps: the selection read out, then `initialised`.
    void OnInitDialog();
    bool HasSelectionBox() const;
    bool CanApply() const;
    // Copies the settings ask for (not counting the selection itself).
    long long CopiesAsked() const;
    // The spin buttons: +1 for delta <= 0, else -1; false (nothing changes) when
    // the count would fall below `minimum` (1 rows and columns, 2 items).
    static bool StepCount(int& count, int delta, int minimum);

    // Command 1. The number of copies made, -1 when nothing was tried.
    int ApplyBlockCopy();
    int CopyRectangular();
    int CopyCircular();
    void WriteProfile() const;

    // vcSelectionMonitor
    void SelectionChanged() override;

private:
    struct Step;
    bool ValuesUsable() const;
    int RunCopies(const std::vector<Step>& steps);
};
