#pragma once
// The quick engrave dialog in the toolpath toolbox (template 427, caption 497;
// icon 427 from the command, 277 on re-edit): tool, depth, outline or fill,
// Calculate, and the machine file written through the post-processor chosen in
// the same panel. Its calculation is uiQuickEngraveModel's; the file is the
// toolpath saver's (post/mcToolpathSaver.h), writing only the current toolpath,
// and only when it is the one this dialog made.
//
//     auto dialog = std::make_unique<uiQuickEngraveDialog>(true);
//     ShowQuickEngraveDialog(std::move(dialog), uiQuickEngraveDialog::kCommandIconId);
//
// While the dialog lives the 3D view draws no rapids, plunges or retracts; it
// puts the three switches back as it found them when it goes. The save dialog
// is the toolpath save form's (ToolpathSaveForm::AskMachineFile), which tests
// answer through ToolpathSaveForm::SetFileDialogHook.
// User-interface thread only.
#include <memory>
#include <string>

#include "uiQuickEngraveModel.h"
#include "utTaskPanelDlg.h"
#include "vcSelectionList.h"

class QComboBox;
class QLabel;
class mcToolpathSaver;

class uiQuickEngraveDialog : public utTaskPanelDlg, public vcSelectionMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 427;
    static constexpr int kCaptionId = 497;
    static constexpr int kCommandIconId = 427;
    static constexpr int kEditIconId = 277;
    static constexpr int kCommand = 33137;
    static constexpr unsigned kNotOwnToolpathId = 498;

    explicit uiQuickEngraveDialog(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiQuickEngraveDialog() override;

    uiQuickEngraveModel& Model() { return model_; }
    int GetIconId() const { return kEditIconId; }

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    void DoDataExchange(bool save);

    void OnCalculate();
    void OnSave();
    void OnSelectTool();
    void OnEditTool();
    void OnSelectVectors();
    void OnNoseConeSpin(int delta);
    // vcSelectionMonitor: a change the dialog did not make itself clears FilterUsed.
    void SelectionChanged() override;

private:
    class Saver;
    void Build();
    void BuildSaverControls(int top);
    void SyncSaver();
    void SetStatusText(unsigned id);
    void RunToolDialog(bool edit);

    uiQuickEngraveModel model_;
    std::unique_ptr<Saver> saver_;
    bool inTaskPanel_;
    bool loading_ = false;
    bool showRapids_ = true, showPlunges_ = true, showRetracts_ = true;
    QComboBox* posts_ = nullptr;
    QLabel* status_ = nullptr;
};

bool ShowQuickEngraveDialog(std::unique_ptr<uiQuickEngraveDialog> dialog, int iconId);
// Command 33137 and the dialog's editing hook; called once at start-up.
void uiRegisterQuickEngraveDialog();
