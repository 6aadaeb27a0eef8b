#pragma once
// Saved window states: where the document's views and floating dialogs were and
// whether they were shown, kept in the profile between runs.
//
//     vwmStateList& list = GetWindowStateList();
//     list.Reset();                              // at start-up: captures the monitors
//     list.Load("WindowLayout");                 // false: saved on other monitors, or unreadable
//     list.StoreState({"3dView", true, false, true, {0, 0, 800, 600}});
//     list.Save("WindowLayout");
//
// One profile string per state, "1|name|visible|floating|maximised|l t r b|", under
// "WindowInfo%d", with "WindowInfoCount" and the monitor arrangement under
// "ScreenLayout" (q3dScreenLayout.h). A load reads everything into a new list
// first and replaces the old one only when all of it was readable.
// User-interface thread only.
#include "q3dScreenLayout.h"

#include <memory>
#include <string>
#include <vector>

struct vwmState {
    std::string name;
    bool visible = false;
    bool floating = false;  // set by the document for its floating dialogs
    bool maximised = false;
    q3dRect rect;
};

// The profile value of a state; empty for a state without a name.
std::string vwmFormatState(const vwmState& state);
// False for a value the format above does not describe (version 2 or later, no
// name, missing flags, a rectangle that is not exactly four numbers).
bool vwmParseState(const std::string& value, vwmState& state);

// More states than this are never loaded (a damaged count must not make the load
// read without end).
inline constexpr int kMaxWindowStates = 1000;

class vwmStateList {
public:
    void Reset();
    void StoreState(const vwmState& state);
    const vwmState* FindState(const std::string& name) const;
    bool Save(const std::string& section) const;
    bool Load(const std::string& section);

    const std::vector<std::unique_ptr<vwmState>>& States() const { return states_; }
    const q3dScreenLayout* ScreenLayout() const { return screens_.get(); }

private:
    std::vector<std::unique_ptr<vwmState>> states_;
    std::unique_ptr<q3dScreenLayout> screens_;
};

// The program-wide list (made on first use, lives until exit).
vwmStateList& GetWindowStateList();
