#pragma once
// The model of the offset form: grows or shrinks copies of the selected vectors
// by a typed distance and adds them as new vectors, leaving the selection as it
// was. The form leaves the select tool active (transform mode off) and does not
// watch the selection.
//
//     COffsetFormModel m;                      // values from section "Offset"
//     COffsetFormModel::OffsetDistance() = 2;  // job units, never negative
//     m.ApplyOffset();                         // one creation undo step (327)
//
// The direction comes only from OffsetMode (0 outwards, 1 inwards); a typed
// distance is taken as its absolute value (SetDistanceField). Sharp corners
// square the offsets' arcs, extended at most 5 × the distance. A distance that
// is 0 or not finite, or no open document, beeps (3000 Hz, 250 ms); nothing
// usable selected shows message 102, an offset that leaves nothing message 537.
// User-interface thread only.
#include "vcDrawingFormModel.h"

inline constexpr int kOffsetUndoId = 327;
inline constexpr unsigned kOffsetNothingSelectedMsg = 102, kOffsetFailedMsg = 537;
inline constexpr int kOffsetBeepHz = 3000, kOffsetBeepMs = 250;

class COffsetFormModel : public vcDrawingFormModel {
public:
    // Sharp corners extend an offset's corner at most this many distances.
    static constexpr double kCornerExtensionFactor = 5.0;

    COffsetFormModel();
    ~COffsetFormModel() override;

    // Process-wide: 0 outwards, 1 inwards; the distance in job units, >= 0.
    static int& OffsetMode();
    static double& OffsetDistance();
    // Back to the start values (0, 1.0), for tests.
    static void ResetProcessValues();

    bool sharpCorners = false;

    // The distance field's value: its absolute value is kept.
    static void SetDistanceField(double typed);
    // The select tool active in the open document, transform mode off.
    void OnInitDialog();
    // True when new vectors were added.
    bool ApplyOffset();

private:
    void WriteProfile() const;
};
