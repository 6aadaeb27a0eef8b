/*
 * Keeps window states in memory by name and moves them to and from the profile as one string each.
 * Reset has to run first: until it has captured the screens, Save and Load return false. Save
 * writes the screen layout, the count and then the states, and Load checks them in that same order
 * against the captured layout.
 */
#include "vwmStateList.h"

#include "utAppShell.h"
#include "utFormat.h"

#include <strings.h>

namespace {

// Ignores case, so 3dView and 3DVIEW are one window to both storing and finding.
bool SameName(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string StateKey(int index) { return utFormatC("WindowInfo%d", index); }

const char* const kCountKey = "WindowInfoCount";
const char* const kScreenKey = "ScreenLayout";

}  // namespace

// A visible, docked, maximised 3dView starts as 1|3dView|1|0|1| and the rectangle follows.
// vwmParseState reads these fields by position, so the order must match there.
std::string vwmFormatState(const vwmState& state) {
    if (state.name.empty()) return std::string();
    return "1|" + state.name + "|" +
           utFormatC("%d|%d|%d|", state.visible ? 1 : 0, state.floating ? 1 : 0, state.maximised ? 1 : 0) +
           q3dFormatRect(state.rect) + "|";
}

// Fields 0 to 5 are version, name, three flags and rectangle; further fields are ignored. The
// caller's state is assigned at the very end, so a refused value leaves it unchanged.
bool vwmParseState(const std::string& value, vwmState& state) {
    const std::vector<std::string> f = q3dSplitFields(value);
    long version = 0;
    if (f.size() < 6 || !q3dParseInt(f[0], version) || version >= 2) return false;
    if (f[1].empty()) return false;
    long flags[3];
    for (int i = 0; i < 3; ++i)
        if (!q3dParseInt(f[2 + static_cast<std::size_t>(i)], flags[i])) return false;
    if (f[5].empty()) return false;
    vwmState read;
    if (!q3dParseRect(f[5], read.rect)) return false;
    read.name = f[1];
    // Any number other than 0 counts as set.
    read.visible = flags[0] != 0;
    read.floating = flags[1] != 0;
    read.maximised = flags[2] != 0;
    state = read;
    return true;
}

void vwmStateList::Reset() {
    states_.clear();
    screens_ = std::make_unique<q3dScreenLayout>();
    screens_->Capture();
}

void vwmStateList::StoreState(const vwmState& state) {
    if (state.name.empty()) return;
    // Overwrites a known state in place, so a pointer from FindState stays valid and sees the new
    // values.
    for (auto& s : states_)
        if (SameName(s->name, state.name)) {
            *s = state;
            return;
        }
    states_.push_back(std::make_unique<vwmState>(state));
}

// The pointer belongs to the list and dangles after Reset or a successful Load, which destroy the
// states.
const vwmState* vwmStateList::FindState(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& s : states_)
        if (SameName(s->name, name)) return s.get();
    return nullptr;
}

bool vwmStateList::Save(const std::string& section) const {
    if (section.empty() || !screens_) return false;
    if (!screens_->SaveToProfile(section, kScreenKey)) return false;
    // The count limits what Load reads: after saving two states over five, WindowInfo2 to
    // WindowInfo4 may remain but are ignored.
    if (!WriteProfileInt(section, kCountKey, static_cast<int>(states_.size()))) return false;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const std::string value = vwmFormatState(*states_[i]);
        if (value.empty() || !WriteProfileString(section, StateKey(static_cast<int>(i)), value)) return false;
    }
    return true;
}

bool vwmStateList::Load(const std::string& section) {
    if (section.empty() || !screens_) return false;
    q3dScreenLayout saved;
    if (!saved.LoadFromProfile(section, kScreenKey) || !saved.Equals(*screens_)) return false;
    // A missing count reads as 0, which succeeds and empties the list.
    const int count = GetProfileInt(section, kCountKey, 0);
    // A count beyond what was stored fails before anything is read.
    if (count < 0 || count > kMaxWindowStates) return false;
    if (count > 0 && GetProfileString(section, StateKey(count - 1), std::string()).empty()) return false;
    std::vector<std::unique_ptr<vwmState>> loaded;
    for (int i = 0; i < count; ++i) {
        auto state = std::make_unique<vwmState>();
        if (!vwmParseState(GetProfileString(section, StateKey(i), std::string()), *state)) return false;
        loaded.push_back(std::move(state));
    }
    states_ = std::move(loaded);
    return true;
}

vwmStateList& GetWindowStateList() {
    static vwmStateList list;
    return list;
}
