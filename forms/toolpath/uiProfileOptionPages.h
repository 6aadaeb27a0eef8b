#pragma once
// The profile form's option pages in a tab control (1327): tabs (string 436,
// template 379), leads (439, 382; not in mode 2), ramping (438, 381), sequence
// (811, 626) and corners (437, 380; mode 0 only). Each page edits the form's
// records directly through the form's model; nothing is copied, so a value
// changed on a page is the form's at once. Their rules are the model's
// (ProfilePagesRefresh, ApplyRampRules in uiProfileMachineFormModel.h).
//
// User-interface thread only.
#include <QTabWidget>

#include <vector>

#include "utTaskPanelDlg.h"

class uiProfileMachineForm;
class uiProfileMachineFormModel;

class uiProfileOptionPage : public utTaskPanelDlg {
    Q_OBJECT
public:
    uiProfileOptionPage(uiProfileMachineForm& form, int templateId, QWidget* parent);
    virtual void DoDataExchange(bool save) = 0;
    int TemplateId() const { return templateId_; }

protected:
    uiProfileMachineFormModel& Model();
    // The page's values taken, then its refresh (the pages' generic handler).
    void OnControlChanged();
    uiProfileMachineForm& form_;

private:
    int templateId_;
};

class uiProfileAdvancedTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit uiProfileAdvancedTabs(QWidget* parent);
    ~uiProfileAdvancedTabs() override;

    void AddPages(uiProfileMachineForm& form, bool corners, bool tabs, bool leads, bool ramping, bool sequence);
    void ExchangeAll(bool save);
    bool RefreshAll();
    void SetTaskPanelItemAll(QWidget* item);
    const std::vector<int>& TemplateIds() const { return templateIds_; }
    uiProfileOptionPage* PageByTemplate(int templateId) const;

private:
    std::vector<int> templateIds_;
    std::vector<uiProfileOptionPage*> pages_;  // owned by Qt as the tab control's pages
    int current_ = -1;
};
