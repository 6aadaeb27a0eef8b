#pragma once
// The script class HTML_Dialog: a gadget asks for values through an HTML page of
// its own. The script declares elements by their ids, shows the dialog, and reads
// the values back; the page shows them once it has loaded and hands the edits
// back on OK. This is the dialog's machine; the window (app/html, over a web
// engine) fills the runner hook and forwards the page's clicks here.
//
//     local d = HTML_Dialog("file:" .. folder .. "/page.html", 400, 300, "Circles")
//     d:AddIntegerField("Count", 6); d:AddDoubleField("Radius", 5)
//     if d:ShowDialog() then n = d:GetIntegerField("Count") end
//
// The window's side:
//     dialog.PageFields()                  // what goes into the page, once it has loaded
//     dialog.OnButtonOK(read, w, h)        // the page's values; true: end with OK
//     dialog.OnDirectoryPickerClick(id, read)  // true: write PageFields() again
//
// Ids compare case-sensitively, each list on its own (a label and a text field
// may share one). Numbers go to and from the page in the "C" locale. Texts the
// dialog itself puts into a label (a chosen folder, a tool's name) are escaped as
// HTML; the script's own label texts go in as the HTML it wrote. Failures are
// shown in message boxes and answered with false, 0 or an empty text, never a
// script error. User-interface thread only.
#include <memory>
#include <string>
#include <vector>

class luaHTML_Dialog;
class mcTool;
struct lua_State;

// Runs the dialog modally; true when it ended with OK. Unfilled: "HTML dialogs
// are not part of this build." and false.
using luaHTMLDialogRunner = bool (*)(luaHTML_Dialog& dialog);
void SetHTMLDialogRunner(luaHTMLDialogRunner runner);
// Chooses a folder, starting at `start` (empty: the desktop); false when
// cancelled. Unfilled: false.
using luaFolderBrowser = bool (*)(const std::string& start, std::string& chosen);
void SetHTMLFolderBrowser(luaFolderBrowser browser);

inline constexpr const char* kNoHTMLDialogsText = "HTML dialogs are not part of this build.";

// One element as the page sees it, in both directions.
struct luaHTMLPageField {
    enum class Kind { Text, Label, CheckBox, Radio, Double, Integer };
    Kind kind = Kind::Text;
    std::string id;
    std::string text;      // Text, Double, Integer: the value as text; Label: the HTML
    bool checked = false;  // CheckBox
    int index = 0;         // Radio: zero-based, in document order; -1 for none chosen
};

class luaHTML_Dialog {
public:
    luaHTML_Dialog(const std::string& page, int width, int height, const std::string& title = std::string());
    ~luaHTML_Dialog();
    luaHTML_Dialog(const luaHTML_Dialog&) = delete;
    luaHTML_Dialog& operator=(const luaHTML_Dialog&) = delete;

    // ---- the script's methods (null or empty ids fail quietly) ----
    bool ShowDialog();
    bool AddLabelField(const char* id, const std::string& text);
    bool AddTextField(const char* id, const std::string& text);
    std::string GetTextField(const char* id) const;
    bool AddDoubleField(const char* id, double value);
    double GetDoubleField(const char* id) const;
    bool AddIntegerField(const char* id, int value);
    int GetIntegerField(const char* id) const;
    bool AddCheckBox(const char* id, bool checked);
    bool GetCheckBox(const char* id) const;
    // `index` is one-based; GetRadioIndex answers one-based too.
    bool AddRadioGroup(const char* id, int index);
    int GetRadioIndex(const char* id) const;
    bool AddDirectoryPicker(const char* id, const char* targetId, bool targetIsTextField);
    // A tool picker shows its tool's name in a label; `toolName` (may be null)
    // presets the database's tool of that name, compared without regard to case.
    bool AddToolPicker(const char* id, const char* labelId, const char* toolName);
    // Kinds 0-12 (Tool's constants); none added: every kind.
    bool AddToolPickerValidToolType(const char* id, int toolKind);
    bool AddToolEditor(const char* id, const char* toolPickerId);
    // The picker's tool (null when it has none); GetTool hands scripts a copy.
    const mcTool* PickerTool(const char* id) const;
    bool HasToolPicker(const char* id) const;
    int WindowWidth() const { return width_; }
    int WindowHeight() const { return height_; }

    // ---- the window's side ----
    const std::string& Page() const { return page_; }
    const std::string& Title() const { return title_; }
    // 0 before any load, 1 while the gadget's page loads, 2 once it has loaded
    // (the values are written then); later loads count up.
    int NavigationState() const { return navigationState_; }
    void SetNavigationState(int state) { navigationState_ = state; }
    // The declared elements, for writing into the page and for collecting them.
    std::vector<luaHTMLPageField> PageFields() const;
    // Takes the page's values; a double or integer field whose text is no number
    // keeps its value and its id is returned (empty: all were read).
    std::string ReadPage(const std::vector<luaHTMLPageField>& read);
    // OK: reads the page; a field holding no number keeps the dialog open with a
    // message naming it (false). Otherwise a size above 10 x 10 pixels is kept
    // and the answer is true.
    bool OnButtonOK(const std::vector<luaHTMLPageField>& read, int width, int height);
    // Reads the page, lets the user choose a folder for the picker's target and
    // answers true when the page should be written again.
    bool OnDirectoryPickerClick(const std::string& id, const std::vector<luaHTMLPageField>& read);
    // Tool picker and tool editor clicks: read the page, open the tool database
    // dialog (select, or edit the picker's tool) and answer true when the page
    // should be written again.
    bool OnToolPickerClick(const std::string& id, const std::vector<luaHTMLPageField>& read);
    bool OnToolEditorClick(const std::string& id, const std::vector<luaHTMLPageField>& read);

private:
    struct Element;
    Element* Find(int list, const char* id) const;
    bool Add(int list, const char* id, std::unique_ptr<Element> element);
    Element* Get(int list, const char* id, const char* message) const;
    bool OpenToolDialog(const std::string& pickerId, bool edit, const std::vector<luaHTMLPageField>& read);

    std::string page_;
    std::string title_;
    int navigationState_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::unique_ptr<Element>> lists_[9];
};

// Escapes &, <, >, " and ' for HTML text.
std::string HtmlEscape(const std::string& text);

// Registers HTML_Dialog in the state; false without one.
bool InitHTMLDialogModule(lua_State* L);
