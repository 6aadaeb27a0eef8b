/*
 * Works out what the toolpath window shows and does from the manager's present state, keeping none
 * of its own. Visibility goes from a count to a three-way state or a bulk switch. Names are
 * trimmed first and then checked against the listed toolpaths before the manager is changed.
 */
#include "uiToolpathManagementDialogModel.h"

#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "utDirRead.h"

uiAllVisibleState GetAllVisibleState(const mcToolpathManager& manager) {
    const int visible = manager.CountVisibleToolpaths();
    // Tested first, so an empty manager answers None and not All, as 0 == 0 would give.
    if (visible == 0) return uiAllVisibleState::None;
    return visible == manager.GetCount() ? uiAllVisibleState::All : uiAllVisibleState::Some;
}

void ToggleAllVisible(mcToolpathManager& manager) {
    const int n = manager.GetCount(), v = manager.CountVisibleToolpaths();
    // One toolpath needs its own case: 1 / 2 is 0 and no count lies below that, so it could not be
    // shown again. With three toolpaths and one visible, 1 < 1 fails and the click hides.
    const bool show = n == 1 ? v == 0 : v < n / 2;
    manager.SetToolpathsVisible(show, true, -1);
}

std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // For " ab " first is 1 and last is 2, giving a length of 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool NameCanBeApplied(const mcToolpathManager& manager, const std::string& typedName) {
    const std::string name = TrimBlanks(typedName);
    return !name.empty() && !manager.NameExists(name);
}

std::string ApplyNameAndNotes(mcToolpathManager& manager, const std::string& typedName, const std::string& notes) {
    mcToolpath* current = manager.Current();
    if (!current) return {};
    const std::string name = TrimBlanks(typedName), old = TrimBlanks(current->GetName());
    if (name.empty()) return old;
    manager.SetToolpathNotes(current->GetId(), notes);
    if (name == old) return name;
    for (int i = 0; i < manager.GetCount(); ++i) {
        const mcToolpath* other = manager.GetToolpath(i);
        // The current toolpath is left out by its address, so a change of case alone in its own
        // name goes through.
        if (other != current && utEqualNoCase(other->GetName(), name)) return old;
    }
    if (current->ParameterExists("mcBaseToolpathName", UTP_STRING)) current->SetString("mcBaseToolpathName", name);
    manager.SetToolpathName(current->GetId(), name);
    return name;
}
