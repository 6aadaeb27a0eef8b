#pragma once
// The model of the join form: joins selected open vectors whose ends meet
// within a tolerance. While open it watches the selection and keeps four counts
// (open and closed now, open and closed after a join) and whether joining
// would change anything; groups and text blocks are taken out of the selection,
// since they are never joined.
//
//     JoinFormModel m;       // select tool active, selection watched
//     m.LoadTolerance();     // "JoinVectors"/"ToleranceInMM", in job units
//     m.AnalyseSelection();  // counts and the join button's state
//     m.ApplyJoin();         // one undo step (328): sources out, joined in
//
// The tolerance is in job units and stored in millimetres. A tolerance that is
// not positive or not finite clears the counts and disables joining.
// User-interface thread only.
#include "vcDrawingFormModel.h"

inline constexpr int kJoinUndoId = 328;

class JoinFormModel : public vcDrawingFormModel {
public:
    JoinFormModel();
    ~JoinFormModel() override;

    double tolerance = 0.01;      // job units
    unsigned char busy = 0;       // set while the form itself changes the selection

    // The counts as shown; `shown` false when they are cleared.
    struct Counts {
        bool shown = false;
        int openBefore = 0, closedBefore = 0, openAfter = 0, closedAfter = 0;
    };
    const Counts& GetCounts() const { return counts_; }
    bool JoinEnabled() const { return joinEnabled_; }

    // The profile's millimetres to and from job units.
    void LoadTolerance();
    void SaveTolerance() const;

    // enable false clears the counts; the join button follows enable.
    void ClearCounts(bool enable);
    void AnalyseSelection();
    // True when the drawing changed.
    bool ApplyJoin();

    // vcSelectionMonitor
    void SelectionChanged() override;

private:
    bool ToleranceUsable() const;
    void Notify() const { NotifyControlStates(); }
    Counts counts_;
    bool joinEnabled_ = false;
};
