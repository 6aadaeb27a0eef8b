#pragma once
// The holding-tabs form without its window: how many tabs each selected vector
// gets and where, written into the vectors through the document. Opened on its
// own (command 33063) or from the profile form, whose whole state it then holds
// (a uiToolpathDialogData) until Close hands it back to a new profile form.
//
//     uiTabFormModel tabs(profile.PackDialogData());  // or nullptr on its own
//     tabs.Initialise();                              // "uiTabForm", then the data's keys
//     tabs.tabData.TabDistance = 200;  tabs.AddTabs();
//     auto back = tabs.TakeDialogData();              // Close: for the new profile form
//
// While the form lives the design view's tab tool is active (ActivateTabTool on
// opening, the select tool again when the model goes). Counts typed or spun are
// clamped as the form's rules say; TabDistance is in the job's units.
// User-interface thread only.
#include <memory>

#include "mcTabFormData.h"
#include "uiToolpathDialogData.h"


class uiTabFormModel {
public:
    static constexpr const char* kSection = "uiTabForm";
    static constexpr const char* kTabTool = "vcToolpathTabTool";
    static constexpr int kMaxTabs = 100;

    explicit uiTabFormModel(std::unique_ptr<uiToolpathDialogData> data);
    // Makes the select tool active again when the tab tool was made active here.
    ~uiTabFormModel();
    uiTabFormModel(const uiTabFormModel&) = delete;
    uiTabFormModel& operator=(const uiTabFormModel&) = delete;

    mcTabFormData tabData;

    // The last-used values, then (with dialog data) the profile form's.
    void Initialise();
    // The document's tab tool (nothing happens when the program has none).
    void ActivateTabTool();
    bool ByNumber() const { return tabData.AutoTabTypeIndex == 0; }
    void SetByNumber(bool byNumber) { tabData.AutoTabTypeIndex = byNumber ? 0 : 1; }

    // A spin step (delta <= 0 adds one, above 0 takes one), from the record's value.
    int SpinNumTabs(int delta);
    int SpinMinTabs(int delta);  // 0..100, never above the maximum
    int SpinMaxTabs(int delta);  // 0..100, never below the minimum

    // The record to the profile section (and the dialog data) as typed, then the
    // clamped placement on every selected vector. False without a document or
    // when the document refused (its message shown).
    bool AddTabs();
    // Every tab of the selected vectors removed.
    bool RemoveTabs();

    bool HasDialogData() const { return dialogData_ != nullptr; }
    const uiToolpathDialogData* DialogData() const { return dialogData_.get(); }
    // Close: the data goes to the new profile form; the model holds none after.
    std::unique_ptr<uiToolpathDialogData> TakeDialogData() { return std::move(dialogData_); }

private:
    std::unique_ptr<uiToolpathDialogData> dialogData_;
    bool toolActivated_ = false;
};
