#pragma once
// The polyline form's model: the next point typed as an absolute position, an
// angle and length from the last point, or an offset from it; the six
// read-outs of the cursor against the last point; add, finish and take back.
// It creates nothing itself: every point goes through "vcDrawPolylineTool".
//
//     uiPolylineFormModel m;  m.InitDialog();          // the polyline tool active
//     m.entryMode = 2;  m.polarAngle = -90;  m.polarLength = 5;
//     m.OnAddPoint();                                   // last point + 5 down
//
// No profile values and no selection watching. Closing the form (destroying
// the model) finishes a chain of at least one segment as one undo step.
// User-interface thread only.
#include <array>
#include <string>

#include "gePoint.h"
#include "vcDrawingFormModel.h"

class vcCadView;
class vcDrawPolylineTool;

class uiPolylineFormModel : public vcDrawingFormModel {
public:
    enum EntryMode { kNone = 0, kAbsolute = 1, kPolar = 2, kRelative = 3 };

    uiPolylineFormModel();
    ~uiPolylineFormModel() override;

    int entryMode = kNone;
    double absX = 0, absY = 0;
    double polarAngle = 0, polarLength = 0;
    double relX = 0, relY = 0;
    gePoint2 cursorPoint;  // invalid until the tool reports one

    // The tool's call on every mouse move.
    void SetCursorPoint(const gePoint2& point);
    // A field of a group took the focus: the rubber segment goes, the mode follows.
    void FocusGroup(int mode);
    void OnAddPoint();
    void OnFinish();
    void OnRemoveLastPoint();
    // The tool's call whenever its chain changed (a click, a finish, a take-back):
    // Finish and Remove follow it.
    void OnChainChanged() { NotifyControlStates(); }

    // The active polyline tool (by its registered name), or null.
    static vcDrawPolylineTool* ActiveTool();
    // The chain's last point, or invalid.
    gePoint2 LastPoint() const;
    // The point the typed fields give; false when they define none.
    bool TypedPoint(gePoint2& point) const;
    bool AddEnabled() const;
    bool FinishEnabled() const;
    bool RemoveEnabled() const;
    // Cursor X, Y; angle, distance; dX, dY from the last point (1522, 1523, 1524, 1525, 1528, 1529).
    std::array<std::string, 6> ReadOuts() const;
};
