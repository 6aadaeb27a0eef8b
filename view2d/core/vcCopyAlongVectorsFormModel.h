#pragma once
// The model of the copy along vectors form: copies of one object (the first
// selected, or a circle) placed at even steps along the other selected vectors
// (the paths), each optionally turned to follow its path, all made through the
// program's clipboard inside one undo step (510), optionally on a new layer.
// Pressing copy again right after a run replaces that run.
//
//     vcCopyAlongVectorsFormModel m;     // values from "uiPasteAlongVectors", select tool (mode 0)
//     m.distance = 25;                   // the Qt form writes its fields here
//     m.ApplyPasteAlongVectors();        // 5 copies on an open path of length 100
//
// Spacing (per path of length L): by distance D, n = floor(L / D), with even
// spacing n + 1 when the remainder is above D / 2 and the step L / n; copies
// n + 1, one fewer on a closed path. By count, the step is L / count on a closed
// path and L / (count - 1) on an open one. A path of length 0 gets one copy.
// With alignment a copy is first turned about its box centre so that its up
// direction follows the path's left-hand normal (its +X the direction of travel).
//
// Lengths are in the job's units. Failure: a selection CanApply refuses does
// nothing; fields that are not positive or not finite are repaired to the start
// values (RepairFields); more than kMaxCopiesPerRun copies in one run are refused
// with message 61773 before anything is pasted or the last run undone; a paste
// that yields nothing ends the run with what was made, its undo batch closed.
// The new layer's name and creation come from NewLayerHook (the drawing forms
// install the layer window's rules); without a hook no layer is made.
//
// User-interface thread only; the progress bar pumps messages, so `busy` and
// the disabled window keep the form from starting a second run meanwhile.
#include <functional>

#include "utUuid.h"
#include "vcDrawingFormModel.h"

class vcCadLayer;

// Undo description of the run.
inline constexpr int kCopyAlongUndoId = 510;

class vcCopyAlongVectorsFormModel : public vcDrawingFormModel {
public:
    vcCopyAlongVectorsFormModel();
    ~vcCopyAlongVectorsFormModel() override;

    // Makes a new layer with the next free default name, records its creation
    // and makes it active; null when no name is free. Process-wide.
    using NewLayerMaker = std::function<vcCadLayer*(CorvaneCadDoc&)>;
    static NewLayerMaker& NewLayerHook();

    bool copyObject = true;
    double circleDiameter = 2.5;  // 0.1 in an inch job
    bool useDistance = true;
    double distance = 25.0;  // 1.0 in an inch job
    bool evenSpacing = true;
    int numCopies = 6;
    bool alignCopies = true;
    bool createOnNewLayer = true;
    unsigned char busy = 0;
    utUuid lastRunUndoId;  // nil: no run to replace
    // The form's window, disabled while a run goes on (opaque to the core).
    void* window = nullptr;

    // Start values of the job's units.
    static double StartDiameter() { return InMM() ? 2.5 : 0.1; }
    static double StartDistance() { return InMM() ? 25.0 : 1.0; }
    // Reading the fields: a diameter or distance that is not positive or not
    // finite takes the start value, a count below 1 becomes 1.
    void RepairFields();

    // OnInitDialog's step: the control states.
    void OnInitDialog() { NotifyControlStates(); }
    bool CanApply() const;

    // Copies and step along a path of length L (see above); count is a double so
    // that a stray length or distance cannot overflow before it is capped.
    struct Spacing {
        double count = 0;
        double step = 0;
    };
    Spacing PathSpacing(double length, bool closed) const;

    // Command 1: true when a run was made.
    bool ApplyPasteAlongVectors();
    void WriteProfile() const;

    // vcSelectionMonitor
    void SelectionChanged() override;

private:
    struct Run;
    bool CopyAlongPath(vcCadObject* path, Run& run);
    double CopiesAsked(const vcCadObject* path) const;
};
