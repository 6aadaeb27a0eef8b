#pragma once
// The snapping dialog (template 477, command 33151 on F4): check boxes and two
// calculator edits bound to the live snap settings, the snap grid and the guide
// lines. Its rules are uiSnappingDialogModel's; this widget binds controls by id.
// OK writes the profile; Cancel writes nothing and keeps what the clicks set.
//
//     RunSnappingDialog();   // the command: busy does nothing, no document beeps
//
// User-interface thread only.
#include <QDialog>

#include <map>

#include "uiSnappingDialogModel.h"

class CCalcEdit;
class QCheckBox;

class uiSnappingDialog : public QDialog {
    Q_OBJECT
public:
    // The program's snap engine, the open document's grid and guides (null
    // without one).
    explicit uiSnappingDialog(QWidget* parent = nullptr);
    uiSnappingDialogModel& Model() { return model_; }
    void OnOK();

private:
    QCheckBox* Box(int id);
    void LoadControls();
    void ReadControls();
    void UpdateEnabled();

    uiSnappingDialogModel model_;
    uiSnapControls controls_;
    std::map<int, QCheckBox*> boxes_;
    CCalcEdit* spacing_;
    CCalcEdit* angle_;
};

// Command 33151.
void RunSnappingDialog();
