#pragma once
// The inlay chooser in the toolpath toolbox (template 562, caption 687, icon 562),
// opened by command 33239: one button per inlay toolpath. 1838 opens the inlay
// pocket (the female part) in the toolbox, unstyled while Ctrl is held, or job
// setup first with the pocket command pending when the material is not set up;
// Close puts the toolbox back to its pages. The profile buttons (1835, 1026,
// 1839) open the profile form's inlay modes once that form exists; 1840 and
// 1841 do nothing.
//
// User-interface thread only.
#include "utTaskPanelDlg.h"

class uiInlayForm : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 562;
    static constexpr int kCaptionId = 687;
    static constexpr int kIconId = 562;
    static constexpr int kCommand = 33239;
    static constexpr int kInlayPocketButton = 1838;
    // The bold headings of the male part's buttons (1835, 1026) and the female
    // part's (1838, 1839).
    static constexpr int kMaleHeading = 1836, kFemaleHeading = 1837;

    explicit uiInlayForm(QWidget* parent = nullptr);
    ~uiInlayForm() override;

    void OnInlayPocket();
    // 1835, 1026, 1839: the profile form in mode 1, 2 or 3.
    void OnProfileInlay(int mode);
    void OnClose();
};

// Command 33239; called once at start-up.
void uiRegisterInlayForm();
