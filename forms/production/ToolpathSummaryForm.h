#pragma once
// The toolpath summary form (template 231) in the toolpath toolbox: every
// toolpath with its estimated machining time, the total, and the three estimate
// settings (rapid rate, its units, the cutting-time scale factor). The estimate
// and its settings are mcToolpathTime's; the text is BuildToolpathSummary's.
//
//     RegisterToolpathSummaryCommand(routes);   // 32957 opens it in the right toolbox
//
// A change of a setting takes effect at once for this session; Close writes the
// settings to the profile and resets the toolbox. Close is enabled only while the
// rapid rate is above 0 and the scale factor at least 1; text that is no finite
// number reads as 0. User-interface thread only.
#include "utTaskPanelDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class apCommandRoutes;

class ToolpathSummaryForm : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 231;
    static constexpr int kCaption = 182;
    static constexpr int kCommand = 32957;

    // `groupBox`: bind and style the group box 1986.
    explicit ToolpathSummaryForm(bool groupBox, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    // Controls to settings (store) or settings to controls (reload); both then
    // set the close button's state.
    void DoDataExchange(bool store);
    void OnSettingChanged();
    void OnClose();
    void UpdateSummary();

private:
    void UpdateCloseButton();

    bool groupBox_;
    bool filling_ = false;
    QPlainTextEdit* lines_ = nullptr;
    QLabel* total_ = nullptr;
    QLineEdit* rapid_ = nullptr;
    QLineEdit* scale_ = nullptr;
    QComboBox* units_ = nullptr;
    QWidget* close_ = nullptr;
};

// Command 32957: busy, nothing; no document, a beep; else the form in the toolpath
// toolbox. Registered at the main-frame level.
void RunToolpathSummaryCommand();
void RegisterToolpathSummaryCommand(apCommandRoutes& routes);
