#pragma once
// Who handles a command id, and whether it is enabled or checked: one table per
// level, asked in the order a command travels (the active view, the document,
// the active child frame, the main frame, the application). The first level that
// takes part now and has a handler for the id owns it; an id nobody handles is
// disabled. Later libraries register their commands into the level they belong
// to; the application's own table is the last level.
//
//     apCommandRoutes routes;
//     routes.Register(apCommandLevel::Application, 57600, {[](int) { apNewDocument(); }});
//     routes.SetLevelPresent(apCommandLevel::Document, [] { return apGetDocumentHost().HasCadDoc(); });
//     if (routes.State(57600).enabled) routes.Execute(57600);
//
// No toolkit here: the windowed router (uiCommandRouter.h) keeps the actions.
// User-interface thread only.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>

enum class apCommandLevel { View, Document, ChildFrame, MainFrame, Application };
inline constexpr int kCommandLevelCount = 5;

struct apCommandHandler {
    std::function<void(int id)> run;
    std::function<bool(int id)> enabled;  // null: always enabled
    std::function<bool(int id)> checked;  // null: never checked
};

struct apCommandState {
    bool handled = false;
    bool enabled = false;
    bool checked = false;
    std::string text;  // empty: the command's own caption
};

class apCommandRoutes {
public:
    // Replaces what the level had for the id.
    void Register(apCommandLevel level, int id, apCommandHandler handler);
    // The ids first..last (single ids of the level come first).
    void RegisterRange(apCommandLevel level, int first, int last, apCommandHandler handler);
    // Removes the level's single id and any range starting there.
    void Unregister(apCommandLevel level, int id);
    void ClearLevel(apCommandLevel level);
    // A menu text that follows the state (Undo naming the step it undoes), used
    // while the level owns the id. Removed with the id.
    void SetText(apCommandLevel level, int id, std::function<std::string(int id)> text);
    // Whether the level takes part now (the view level only while a view is
    // active, ...). Null, the default: always.
    void SetLevelPresent(apCommandLevel level, std::function<bool()> present);

    // The handler that owns the id now, and its level; null when none.
    const apCommandHandler* Find(int id, apCommandLevel* level = nullptr) const;
    // The level's own handler for the id; null when it has none or does not take
    // part now. Lets a handler on an earlier level hand the command on.
    const apCommandHandler* FindAt(apCommandLevel level, int id) const;
    apCommandState State(int id) const;
    // Runs the owner's handler when the id is enabled and the application is not
    // working; false when the command was dropped.
    bool Execute(int id) const;

private:
    struct Level {
        std::map<int, apCommandHandler> ids;
        std::map<int, std::pair<int, apCommandHandler>> ranges;  // first -> (last, handler)
        std::map<int, std::function<std::string(int)>> texts;
        std::function<bool()> present;
    };
    static const apCommandHandler* FindIn(const Level& level, int id);
    std::array<Level, kCommandLevelCount> levels_;
};
