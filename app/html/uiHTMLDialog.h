#pragma once
// The window of HTML_Dialog (tools/luaHTML_Dialog.h): the gadget's page in a web
// view, its values written once it has loaded, its buttons and pickers reported
// through a web channel, and nothing reached but local files.
//
//     uiRegisterHTMLDialogs();          // start-up: fills the dialog's runner hooks
//     ... a script's d:ShowDialog() then runs a uiHTMLDialog modally.
//
// What the page can reach: `file:` URLs inside the gadget folder or the page's
// own folder, and the web channel's script. Every other request, navigation away
// from the page, new windows, downloads and permission requests are refused and
// logged (uiHTMLRefusals, and the program's error output). Pages have no
// WebRTC, WebTransport or shared workers, whose sockets the filter never sees,
// and every connection the engine still makes goes to a proxy that refuses it
// (process-wide: these dialogs are the program's only web pages). The profile
// keeps nothing on disk. As root the web engine's sandbox cannot start, so it is
// switched off (said on the error output).
//
// The page's script side, injected into a world of its own: one click listener
// (ids "ButtonOK" and "ButtonCancel"; classes "DirectoryPicker", "ToolPicker" and
// "ToolEditor") and a collect() of the declared elements; they reach C++ as
// (event, element id, values as JSON). Radio groups are found by name, the index
// in document order. User-interface thread only.
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWebEnginePage;

void uiRegisterHTMLDialogs();

// The requests refused since the last clear, one line each ("request <url>").
std::vector<std::string> uiHTMLRefusals();
void uiClearHTMLRefusals();

// Called once a dialog's page has loaded and shows its values (tests drive the
// page from here); null clears.
void uiSetHTMLDialogLoadedHook(std::function<void(QDialog& dialog, QWebEnginePage& page)> hook);
