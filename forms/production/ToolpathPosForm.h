#pragma once
// The material setup form: material thickness and Z zero (acting on the job's
// block at once), the safe and start Z gaps and the home position (reaching the
// job's position data on OK). A toolpath command without material opens it with
// itself pending, so that OK goes on to the toolpath form.
//
//     auto form = std::make_unique<ToolpathPosForm>(true);
//     form->Model().pendingCommand = 33067;
//     uiShowInToolpathToolbox(std::move(form), 205, 123, 205, false);   then OnInitDialog
//
// A thin window over ToolpathPosFormModel (forms/production/core), controls by
// id. User-interface thread only.
#include "ToolpathPosFormModel.h"
#include "utTaskPanelDlg.h"

class QButtonGroup;
class QLineEdit;

class ToolpathPosForm : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kCaptionId = 123;
    static constexpr int kGroupBoxId = 1986;

    // `groupBox`: style the group box (toolpath commands pass true unless Ctrl
    // is held).
    explicit ToolpathPosForm(bool groupBox, QWidget* parent = nullptr);
    ~ToolpathPosForm() override;

    bool OnInitDialog() override;
    void DoDataExchange(bool save);
    ToolpathPosFormModel& Model() { return model_; }

    void OnOK();
    void OnCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void ReadControls();
    void WriteControls();
    void UpdateImages();
    void OnThicknessEdited();
    QLineEdit* Edit(int id) const;

    ToolpathPosFormModel model_;
    QButtonGroup* zZero_ = nullptr;
    bool writing_ = false;  // the form's own writes are no edits
    QLineEdit* thickness_ = nullptr;  // 1050
};
