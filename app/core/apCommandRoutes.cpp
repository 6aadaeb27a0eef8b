/*
 * Finds the handler for a command id by walking the levels in enum order and passing over those
 * that take no part now. State and Execute both look the id up through Find, so a menu's state and
 * a click follow the same owner. Within a level a single id beats a range, yet a range on an
 * earlier level beats a single id on a later one. The pointers handed out lead into the tables and
 * must not be kept once an entry is removed.
 */
#include "apCommandRoutes.h"

#include "utAppShell.h"

namespace {
std::size_t Index(apCommandLevel level) { return static_cast<std::size_t>(level); }
}  // namespace

void apCommandRoutes::Register(apCommandLevel level, int id, apCommandHandler handler) {
    levels_[Index(level)].ids[id] = std::move(handler);
}

void apCommandRoutes::RegisterRange(apCommandLevel level, int first, int last, apCommandHandler handler) {
    if (last < first) return;
    // Ranges are keyed by their first id: registering 10..20 after 10..50 replaces it, and 21..50
    // lose their handler.
    levels_[Index(level)].ranges[first] = {last, std::move(handler)};
}

void apCommandRoutes::Unregister(apCommandLevel level, int id) {
    levels_[Index(level)].ids.erase(id);
    // Only a range starting at the id goes: Unregister of 12 leaves 10..20 in place, which then
    // still answers for 12.
    levels_[Index(level)].ranges.erase(id);
    levels_[Index(level)].texts.erase(id);
}

// The level's presence test stays, so handlers registered afterwards are still subject to it.
void apCommandRoutes::ClearLevel(apCommandLevel level) {
    Level& l = levels_[Index(level)];
    l.ids.clear();
    l.ranges.clear();
    l.texts.clear();
}

void apCommandRoutes::SetText(apCommandLevel level, int id, std::function<std::string(int id)> text) {
    if (text)
        levels_[Index(level)].texts[id] = std::move(text);
    else
        levels_[Index(level)].texts.erase(id);
}

void apCommandRoutes::SetLevelPresent(apCommandLevel level, std::function<bool()> present) {
    levels_[Index(level)].present = std::move(present);
}

const apCommandHandler* apCommandRoutes::FindIn(const Level& level, int id) {
    if (auto it = level.ids.find(id); it != level.ids.end()) return &it->second;
    // The range starting at or before the id is the only one that can hold it
    // unless ranges overlap; overlapping ones are searched back to front.
    for (auto it = level.ranges.upper_bound(id); it != level.ranges.begin();) {
        // upper_bound gives the first range starting after the id, hence the step back before
        // looking. With 10..50 and 20..30, id 25 goes to 20..30, while 40 misses that one and
        // reaches 10..50.
        --it;
        if (id <= it->second.first) return &it->second.second;
    }
    return nullptr;
}

const apCommandHandler* apCommandRoutes::Find(int id, apCommandLevel* level) const {
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const Level& l = levels_[i];
        if (l.present && !l.present()) continue;
        if (const apCommandHandler* h = FindIn(l, id)) {
            if (level) *level = static_cast<apCommandLevel>(i);
            return h;
        }
    }
    return nullptr;
}

const apCommandHandler* apCommandRoutes::FindAt(apCommandLevel level, int id) const {
    const Level& l = levels_[Index(level)];
    if (l.present && !l.present()) return nullptr;
    return FindIn(l, id);
}

apCommandState apCommandRoutes::State(int id) const {
    apCommandState state;
    apCommandLevel level{};
    const apCommandHandler* h = Find(id, &level);
    if (!h) return state;
    state.handled = true;
    state.enabled = !h->enabled || h->enabled(id);
    state.checked = h->checked && h->checked(id);
    const auto& texts = levels_[Index(level)].texts;
    if (auto it = texts.find(id); it != texts.end()) state.text = it->second(id);
    return state;
}

bool apCommandRoutes::Execute(int id) const {
    // State does not look at the working count, so a command can show as enabled and still be
    // dropped here.
    if (GetAppWorkingCount() > 0) return false;
    const apCommandHandler* h = Find(id);
    if (!h || !h->run || (h->enabled && !h->enabled(id))) return false;
    // The handler may change the tables (a form registering its commands): run a copy.
    const auto run = h->run;
    run(id);
    return true;
}
