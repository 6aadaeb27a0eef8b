// The holding-tabs form's model: last-used values, spins, placing and removing tabs.
#include "uiTabFormModel.h"

#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "uiToolpathDialogData.h"

uiTabFormModel::uiTabFormModel(std::unique_ptr<uiToolpathDialogData> data) : dialogData_(std::move(data)) {}

uiTabFormModel::~uiTabFormModel() {
    // The flag is set by ActivateTabTool, so a model that never switched the tool leaves the
    // current one alone. The document is looked up again because it may have closed since then.
    if (!toolActivated_) return;
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->ActivateSelectTool(0, false);
}

void uiTabFormModel::Initialise() {
    tabData.LoadFromProfile(kSection);
    if (dialogData_) tabData.LoadParameters(&dialogData_->GetParameters());
}

void uiTabFormModel::ActivateTabTool() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    doc->SetActiveTool(kTabTool);
    toolActivated_ = true;
}

namespace {
// The sum is made in long long because value + 1 would overflow for an int at its maximum. One
// step beyond either limit is kept for the caller's own clamp: 100 with delta 0 gives 101, which
// SpinNumTabs brings back to 100.
int Step(int value, int delta) {
    const long long next = static_cast<long long>(value) + (delta <= 0 ? 1 : -1);
    return static_cast<int>(std::clamp<long long>(next, -1, uiTabFormModel::kMaxTabs + 1));
}
}  // namespace

int uiTabFormModel::SpinNumTabs(int delta) {
    tabData.NumTabs = std::clamp(Step(tabData.NumTabs, delta), 1, kMaxTabs);
    return tabData.NumTabs;
}

int uiTabFormModel::SpinMinTabs(int delta) {
    tabData.MinNumTabs = std::clamp(Step(tabData.MinNumTabs, delta), 0, kMaxTabs);
    // The limit being spun gives way, not the other one: with both at 5, a step up makes 6 and
    // returns to 5.
    if (tabData.MinNumTabs > tabData.MaxNumTabs) tabData.MinNumTabs = tabData.MaxNumTabs;
    return tabData.MinNumTabs;
}

int uiTabFormModel::SpinMaxTabs(int delta) {
    tabData.MaxNumTabs = std::clamp(Step(tabData.MaxNumTabs, delta), 0, kMaxTabs);
    if (tabData.MaxNumTabs < tabData.MinNumTabs) tabData.MaxNumTabs = tabData.MinNumTabs;
    return tabData.MaxNumTabs;
}

bool uiTabFormModel::AddTabs() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    // Stored as typed, before the clamping below.
    tabData.SaveToProfile(kSection);
    if (dialogData_) tabData.SaveParameters(&dialogData_->GetParameters());

    const double distance = tabData.TabDistance;
    // Written as a negated comparison so that NaN takes this branch too.
    if (ByNumber() || !(distance > 0.0) || !std::isfinite(distance)) {
        // A distance that is no positive number falls back to the count.
        const int count = std::clamp(tabData.NumTabs, 1, kMaxTabs);
        return doc->AddTabsToSelection(0.0, count, count, tabData.TabAtStart);
    }
    int minimum = std::max(tabData.MinNumTabs, 0);
    int maximum = std::min(tabData.MaxNumTabs, kMaxTabs);
    // A minimum of 8 with a maximum of 5 becomes 8 and 8; 0 and 0 become 0 and 1, since two zero
    // counts are what RemoveTabs passes.
    if (maximum < minimum) maximum = minimum;
    if (maximum <= 0) maximum = 1;
    return doc->AddTabsToSelection(distance, minimum, maximum, tabData.TabAtStart);
}

bool uiTabFormModel::RemoveTabs() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    return doc->AddTabsToSelection(0.0, 0, 0, false);
}
