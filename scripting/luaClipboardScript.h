#pragma once
// Script text handed over on the clipboard: text that begins with the marker
// "-- CORVANE LUA SCRIPT" is run instead of pasted.
//
// The application reads the clipboard and passes its text here. The text comes
// from outside the program, so it runs only after the user confirmed it: every
// time, through utAppShell::ConfirmOutsideCode, showing the start of the text
// (headless: never). It runs with the full profile, like a gadget, and its
// `main` receives "CLIPBOARD_DATA".
#include <string>
#include <string_view>

inline constexpr char kClipboardScriptMarker[] = "-- CORVANE LUA SCRIPT";  // 21 bytes

// True when the text begins with the marker (a byte comparison).
bool IsScriptOnClipboard(std::string_view clipboardText);

// Asks, then runs the text with a fresh engine and the program's script
// interface. False when the text has no marker or the user said no.
bool RunClipboardScript(std::string_view clipboardText);

// What the confirmation shows of a script: its first lines, shortened.
std::string ScriptPreview(std::string_view text);
