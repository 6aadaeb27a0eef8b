#pragma once
// The rules of the toolpath management window, headless: the show-all/hide-all
// switch and renaming the current toolpath with its notes. The window
// (forms/production) binds its controls to these; tests call them directly.
//
//     uiAllVisibleState s = GetAllVisibleState(manager);   // the switch 1423
//     ToggleAllVisible(manager);                           // a click on it
//     std::string shown = ApplyNameAndNotes(manager, nameText, notesText);
//
// Names compare ignoring case as the manager's NameExists does; blanks at both
// ends of a typed name are dropped. User-interface thread only.
#include <string>

class mcToolpathManager;

enum class uiAllVisibleState { None = 0, All = 1, Some = 2 };

uiAllVisibleState GetAllVisibleState(const mcToolpathManager& manager);
// One toolpath: flips it. Otherwise shows all when fewer than half (integer
// division) are visible, else hides all.
void ToggleAllVisible(mcToolpathManager& manager);

// The text without blanks (space, tab) at either end.
std::string TrimBlanks(const std::string& text);
// Whether Apply may be pressed for the typed name: not empty once trimmed and
// borne by no listed toolpath (so an unchanged name leaves it disabled).
bool NameCanBeApplied(const mcToolpathManager& manager, const std::string& typedName);
// Applies the typed name and notes to the current toolpath and answers the name
// the name field shows afterwards. An empty name changes nothing (not even the
// notes) and gives the old name back; a name another toolpath bears keeps the
// old name but stores the notes. A rename also sets a string parameter
// "mcBaseToolpathName", when the toolpath has one. Nothing without a current
// toolpath (an empty answer).
std::string ApplyNameAndNotes(mcToolpathManager& manager, const std::string& typedName, const std::string& notes);
