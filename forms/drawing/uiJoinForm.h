#pragma once
// The join form of the drawing toolbox (command 32994): tolerance 1014, units
// label 1069, the counts of open and closed vectors now (1124, 1129) and after
// joining (1130, 1125), join 1 and close 2. It owns its headless model
// (view2d/core vcJoinFormModel.h), which watches the selection and tells the
// form when the counts change; typing a tolerance analyses again.
//
//     auto form = std::make_unique<JoinForm>();
//     form->OnInitDialog();   // tolerance from the profile, counts shown
//
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcJoinFormModel.h"

class JoinForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    JoinForm();
    ~JoinForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    JoinFormModel& Model() const { return *model_; }

private:
    // The four counts ("%d", empty when cleared) and the join button's state.
    void ShowCounts();
    std::unique_ptr<JoinFormModel> model_;
};

void uiRegisterJoinForm();

// The offset and join forms' buttons: a task-panel button named by its id.
utTaskPanelButton* uiEditFormButton(QWidget* form, int id, const QString& text, const QRect& rect);
