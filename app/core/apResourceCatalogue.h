#pragma once
// The program's commands, menus and toolbars as data: what the windows build
// their menu bar, toolbars and toolbox pages from.
//
// A command has a caption (menu text, "&" before the access key), a picture
// (data/images/<picture>.png; the windows draw a tile with the caption's initial
// when there is none) and a shortcut in Qt's portable text ("Ctrl+N"). Its prompt
// and tooltip are the string table's text under the command's id: "prompt\ntooltip".
// Menus 128 (no job open) and 129 (a job open) are lists of popups; toolbars are
// command ids in order, 0 for a gap.
#include <cstddef>
#include <string>

struct apCommandInfo {
    int id;
    const char* caption;
    int picture;
    const char* shortcut;  // "" for none
};

struct apToolbar {
    int id;
    const int* commands;  // 0: a gap
    std::size_t count;
};

struct apMenuPopup {
    const char* caption;
    const int* commands;  // 0: a separator; -n: the popup's submenu subs[n - 1]
    std::size_t count;
    const apMenuPopup* subs = nullptr;
    std::size_t subCount = 0;
    // The menu bar drops the hidden commands (apIsHiddenCommand) from the popups it
    // was given; popups of our own that exist to reach those commands keep them.
    bool keepsHiddenCommands = false;
};

struct apMenu {
    int id;
    const apMenuPopup* popups;
    std::size_t count;
};

const apCommandInfo* apCommands(std::size_t* count);
const apCommandInfo* apFindCommand(int id);  // null when unknown
const apToolbar* apToolbars(std::size_t* count);
const apToolbar* apFindToolbar(int id);
const apMenu* apFindMenu(int id);

// The prompt and the tooltip of a command from the string table; empty when it
// has no text.
std::string apCommandPrompt(int id);
std::string apCommandTooltip(int id);
