/*
 * Keeps the fields a Lua script declares for an HTML dialog, one list per kind, and carries their
 * values to the page and back. The script adds fields first, then ShowDialog hands the dialog to
 * the installed runner, and the getters answer from the same lists. PageFields gives the values
 * for the page; ReadPage takes the page's values in, and the button handlers call it before they
 * do anything else, so typed input is kept. Pickers and editors refer to other fields by id, so a
 * target must be added before the field that names it.
 */
#include "luaHTML_Dialog.h"

#include "lbBind.h"
#include "luaScriptModule.h"
#include "mcMachineRegistry.h"
#include "luaTool.h"
#include "mcTool.h"
#include "mcToolPicker.h"
#include "mcToolDatabase.h"
#include "utDirRead.h"
#include "utMessageBox.h"

#include <charconv>
#include <cstring>

namespace {

// The lists, in the order the dialog keeps them.
enum List : int { kText, kLabel, kCheck, kRadio, kDouble, kInteger, kDirectory, kToolPicker, kToolEditor };

// The program's message box, as the getters use it.
constexpr unsigned kGetterBoxType = 0x80;
// A window at most this wide or high keeps the size the script asked for.
constexpr int kMinKeptSize = 10;
// The highest tool kind (Tool's constants run from 0).
constexpr int kMaxToolKind = 12;

// Shared by all dialogs. While it is null, ShowDialog shows a message and returns false.
luaHTMLDialogRunner gRunner = nullptr;

// While it is null, a click on a directory picker returns false and leaves the target's text
// alone.
luaFolderBrowser gFolderBrowser = nullptr;

bool Empty(const char* id) { return !id || !*id; }

// Without a precision, to_chars writes the shortest text that reads back to the same double, with
// a point in any locale: 0.1 gives "0.1". A finite number the user leaves untouched therefore
// comes back from ParseNumber unchanged.
std::string FormatDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

// Returns a view into the caller's characters, which must outlive it. Text of blanks alone comes
// back empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
    return text;
}

// from_chars reads the "C" locale's numbers whatever the process locale is.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    text = Trimmed(text);
    // from_chars takes a leading minus but not a plus, so "+5" is read as "5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T parsed{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The pointer test demands that the whole text is a number: "12mm" stops at the "m" and is
    // refused, as is "3.5" for an integer. Values out of T's range fail through ec.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    // from_chars also accepts "inf" and "nan", which are refused here.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(parsed)) return false;
    // Written only on success, so a field with unreadable text keeps its last good value.
    value = parsed;
    return true;
}

}  // namespace

// One struct serves all the lists; an element uses just the members its kind needs and leaves the
// others at their defaults.
struct luaHTML_Dialog::Element {
    std::string id;
    std::string text;
    bool textIsPlain = false;  // a label text the dialog wrote: escaped on the page
    bool checked = false;
    // Counted from 0, while the script counts from 1; AddRadioGroup and GetRadioIndex convert.
    int index = 0;
    double number = 0;
    int integer = 0;
    std::string targetId;  // directory pickers: the target; tool pickers: the label; editors: the picker
    bool targetIsTextField = false;
    // The picker's own copy, null until a tool is found by name or chosen.
    std::unique_ptr<mcTool> tool;
    // The kinds handed to mcPickTool, in the order the script added them; empty if it added none.
    std::vector<int> kinds;
};

namespace {

// The tool of that name in the tool database in use, as a copy in its own units.
std::unique_ptr<mcTool> FindDatabaseTool(const std::string& name) {
    // Reads the database anew on each call, and the list dies on return, which is why the match is
    // cloned. The first entry whose name matches, ignoring case, wins; group marks are passed
    // over. Null means no match or a database that could not be read.
    mcToolList list;
    if (!ReadToolDatabase(list, mcMachineRegistry::Get().GetToolDatabasePath())) return nullptr;
    for (const auto& entry : list.Entries())
        if (entry && !McIsGroupStart(entry.get()) && !McIsGroupEnd(entry.get()) &&
            utEqualNoCase(entry->GetName(), name))
            return entry->Clone(entry->Data.InMM);
    return nullptr;
}

}  // namespace

void SetHTMLDialogRunner(luaHTMLDialogRunner runner) { gRunner = runner; }
void SetHTMLFolderBrowser(luaFolderBrowser browser) { gFolderBrowser = browser; }

// Works in one pass over the input, so the ampersands it writes are not escaped again: a<b&c
// becomes a&lt;b&amp;c. Text that is already escaped would be escaped a second time, so call it
// once per text.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

luaHTML_Dialog::luaHTML_Dialog(const std::string& page, int width, int height, const std::string& title)
    : page_(page), title_(title), width_(width), height_(height) {}

// Defined here because destroying the lists needs the complete Element type.
luaHTML_Dialog::~luaHTML_Dialog() = default;

// Ids are compared with case and are unique within a list only, so a label and a text field may
// share one. The element returned can be changed even though the method is const.
luaHTML_Dialog::Element* luaHTML_Dialog::Find(int list, const char* id) const {
    if (Empty(id)) return nullptr;
    for (const auto& e : lists_[list])
        if (e->id == id) return e.get();
    return nullptr;
}

// An empty or repeated id is refused without a message; the new element is then destroyed and the
// first definition stays.
bool luaHTML_Dialog::Add(int list, const char* id, std::unique_ptr<Element> element) {
    if (Empty(id) || Find(list, id)) return false;
    element->id = id;
    lists_[list].push_back(std::move(element));
    return true;
}

// An empty id gives null silently, an unknown one gives null after a message. The message must
// contain "%s", since replace would throw on a position that was not found.
luaHTML_Dialog::Element* luaHTML_Dialog::Get(int list, const char* id, const char* message) const {
    if (Empty(id)) return nullptr;
    Element* e = Find(list, id);
    if (!e) ShowMessageBox(std::string(message).replace(std::string(message).find("%s"), 2, id), kGetterBoxType);
    return e;
}

bool luaHTML_Dialog::ShowDialog() {
    if (!gRunner) {
        ShowMessageBox(kNoHTMLDialogsText, kGetterBoxType);
        return false;
    }
    // Cleared on each showing, so a state left by an earlier one does not carry over.
    navigationState_ = 0;
    return gRunner(*this);
}

// The text reaches the page unescaped, so a script may use markup in it, until a picker replaces
// it with plain text.
bool luaHTML_Dialog::AddLabelField(const char* id, const std::string& text) {
    auto e = std::make_unique<Element>();
    e->text = text;
    return Add(kLabel, id, std::move(e));
}

bool luaHTML_Dialog::AddTextField(const char* id, const std::string& text) {
    auto e = std::make_unique<Element>();
    e->text = text;
    return Add(kText, id, std::move(e));
}

std::string luaHTML_Dialog::GetTextField(const char* id) const {
    const Element* e = Get(kText, id,
                           "HTML_Dialog:GetTextField - No text field with id\n\n%s\n\nhas been defined with a call to "
                           "AddTextField()");
    return e ? e->text : std::string();
}

bool luaHTML_Dialog::AddDoubleField(const char* id, double value) {
    auto e = std::make_unique<Element>();
    e->number = value;
    return Add(kDouble, id, std::move(e));
}

// An unknown field gives 0, which the return value alone cannot tell from a stored 0.
double luaHTML_Dialog::GetDoubleField(const char* id) const {
    const Element* e = Get(kDouble, id,
                           "HTML_Dialog:GetDoubleField - No double field with id\n\n%s\n\nhas been defined with a call "
                           "to AddDoubleField()");
    return e ? e->number : 0.0;
}

bool luaHTML_Dialog::AddIntegerField(const char* id, int value) {
    auto e = std::make_unique<Element>();
    e->integer = value;
    return Add(kInteger, id, std::move(e));
}

int luaHTML_Dialog::GetIntegerField(const char* id) const {
    const Element* e = Get(kInteger, id,
                           "HTML_Dialog:GetIntegerField - No integer field with id\n\n%s\n\nhas been defined with a "
                           "call to AddIntegerField()");
    return e ? e->integer : 0;
}

bool luaHTML_Dialog::AddCheckBox(const char* id, bool checked) {
    auto e = std::make_unique<Element>();
    e->checked = checked;
    return Add(kCheck, id, std::move(e));
}

bool luaHTML_Dialog::GetCheckBox(const char* id) const {
    const Element* e = Get(kCheck, id,
                           "HTML_Dialog:GetCheckBox - No check box with id\n\n%s\n\nhas been defined with a call to "
                           "AddCheckBox()");
    return e && e->checked;
}

// The script's 2 is stored as 1; its 0 becomes -1 and is read back as 0.
bool luaHTML_Dialog::AddRadioGroup(const char* id, int index) {
    auto e = std::make_unique<Element>();
    e->index = index - 1;
    return Add(kRadio, id, std::move(e));
}

// Returns 0 for an unknown group, a value outside the script's count from 1.
int luaHTML_Dialog::GetRadioIndex(const char* id) const {
    const Element* e = Get(kRadio, id,
                           "HTML_Dialog:GetRadioIndex - No radio group with id\n\n%s\n\nhas been defined with a call "
                           "to AddRadioGroup()");
    return e ? e->index + 1 : 0;
}

bool luaHTML_Dialog::AddDirectoryPicker(const char* id, const char* targetId, bool targetIsTextField) {
    // Tested before the target, so a repeated id fails without a message box.
    if (Empty(id) || Find(kDirectory, id)) return false;
    // A null targetId is caught here too, because Find returns null for it; the std::string
    // assignment below relies on that.
    if (!Find(targetIsTextField ? kText : kLabel, targetId)) {
        ShowMessageBox("AddDirectoryPicker - no label / edit field with passed name");
        return false;
    }
    auto e = std::make_unique<Element>();
    e->targetId = targetId;
    e->targetIsTextField = targetIsTextField;
    return Add(kDirectory, id, std::move(e));
}

bool luaHTML_Dialog::AddToolPicker(const char* id, const char* labelId, const char* toolName) {
    if (Empty(id) || Find(kToolPicker, id)) return false;
    Element* label = Find(kLabel, labelId);
    if (!label) {
        ShowMessageBox("AddToolPicker - no label with passed name");
        return false;
    }
    auto e = std::make_unique<Element>();
    e->targetId = labelId;
    // A name not in the database is no error: the picker is added without a tool and the label
    // keeps the script's text.
    if (!Empty(toolName)) e->tool = FindDatabaseTool(toolName);
    if (e->tool) {
        label->text = e->tool->GetName();
        // A tool name is not markup, so PageFields must escape it.
        label->textIsPlain = true;
    }
    return Add(kToolPicker, id, std::move(e));
}

bool luaHTML_Dialog::AddToolPickerValidToolType(const char* id, int toolKind) {
    if (Empty(id)) return false;
    Element* picker = Find(kToolPicker, id);
    if (!picker) {
        ShowMessageBox(std::string("Failed to find entry for Tool Picker with id = ") + id);
        return false;
    }
    // Kinds 0 to 12 pass; 13 and -1 are refused.
    if (toolKind > kMaxToolKind || toolKind < 0) {
        ShowMessageBox("AddValidToolType - invalid tool type passed");
        return false;
    }
    picker->kinds.push_back(toolKind);
    return true;
}

bool luaHTML_Dialog::AddToolEditor(const char* id, const char* toolPickerId) {
    if (Empty(id) || Find(kToolEditor, id)) return false;
    if (!Find(kToolPicker, toolPickerId)) {
        ShowMessageBox("AddToolEditor - no Tool Picker with passed name");
        return false;
    }
    auto e = std::make_unique<Element>();
    // Only the picker's id is kept, so the editor works on whatever tool the picker holds when it
    // is clicked.
    e->targetId = toolPickerId;
    return Add(kToolEditor, id, std::move(e));
}

// Lets GetTool tell an unknown picker, which earns a message, from one that has no tool yet.
bool luaHTML_Dialog::HasToolPicker(const char* id) const { return Find(kToolPicker, id) != nullptr; }

// The picker keeps ownership; the pointer is good only until another tool is chosen or the dialog
// is destroyed.
const mcTool* luaHTML_Dialog::PickerTool(const char* id) const {
    const Element* picker = Find(kToolPicker, id);
    return picker ? picker->tool.get() : nullptr;
}

bool luaHTML_Dialog::OnToolPickerClick(const std::string& id, const std::vector<luaHTMLPageField>& read) {
    return OpenToolDialog(id, false, read);
}

bool luaHTML_Dialog::OnToolEditorClick(const std::string& id, const std::vector<luaHTMLPageField>& read) {
    const Element* editor = Find(kToolEditor, id.c_str());
    if (!editor) {
        // On this path OpenToolDialog is not reached, so the page is read here to keep what the
        // user typed.
        ReadPage(read);
        ShowMessageBox("Failed to find entry for Tool Editor with id = " + id);
        return false;
    }
    return OpenToolDialog(editor->targetId, true, read);
}

bool luaHTML_Dialog::OpenToolDialog(const std::string& pickerId, bool edit, const std::vector<luaHTMLPageField>& read) {
    // The id of a bad number is ignored here; OnButtonOK reports it when the dialog is accepted.
    ReadPage(read);
    Element* picker = Find(kToolPicker, pickerId.c_str());
    if (!picker) {
        ShowMessageBox("Failed to find entry for Tool Picker with id = " + pickerId);
        return false;
    }
    // The current tool goes in as the first argument when editing and as the last when picking;
    // the other pointer is null. The picker still owns it during the call, so it is replaced only
    // afterwards.
    std::unique_ptr<mcTool> chosen = mcPickTool(edit ? picker->tool.get() : nullptr, picker->kinds,
                                                     edit ? nullptr : picker->tool.get());
    // A null result keeps the tool the picker had.
    if (chosen) picker->tool = std::move(chosen);
    if (Element* label = Find(kLabel, picker->targetId.c_str())) {
        // Rewritten even if nothing was chosen: a picker without a tool blanks its label, whatever
        // text the script gave it.
        label->text = picker->tool ? picker->tool->GetName() : std::string();
        label->textIsPlain = true;
    }
    return true;
}

// Pickers and editors hold no page value of their own and are left out; what they choose shows
// through their label or text field.
std::vector<luaHTMLPageField> luaHTML_Dialog::PageFields() const {
    using K = luaHTMLPageField::Kind;
    std::vector<luaHTMLPageField> fields;
    // Only text the dialog wrote is escaped; the script's own label text goes out as it stands.
    for (const auto& e : lists_[kLabel]) fields.push_back({K::Label, e->id, e->textIsPlain ? HtmlEscape(e->text) : e->text});
    for (const auto& e : lists_[kText]) fields.push_back({K::Text, e->id, e->text});
    for (const auto& e : lists_[kCheck]) fields.push_back({K::CheckBox, e->id, {}, e->checked});
    for (const auto& e : lists_[kRadio]) fields.push_back({K::Radio, e->id, {}, false, e->index});
    for (const auto& e : lists_[kDouble]) fields.push_back({K::Double, e->id, FormatDouble(e->number)});
    for (const auto& e : lists_[kInteger]) fields.push_back({K::Integer, e->id, std::to_string(e->integer)});
    return fields;
}

// Returns the id of the first field whose text is no number, or an empty string. It carries on
// past a bad field: with "1.5", "abc" and "2" in three double fields, 1.5 and 2 are stored and the
// second id is returned. Ids the dialog does not know are skipped.
std::string luaHTML_Dialog::ReadPage(const std::vector<luaHTMLPageField>& read) {
    using K = luaHTMLPageField::Kind;
    std::string bad;
    for (const luaHTMLPageField& f : read) {
        switch (f.kind) {
            case K::Label: break;  // written to the page only
            case K::Text:
                if (Element* e = Find(kText, f.id.c_str())) e->text = f.text;
                break;
            case K::CheckBox:
                if (Element* e = Find(kCheck, f.id.c_str())) e->checked = f.checked;
                break;
            case K::Radio:
                if (Element* e = Find(kRadio, f.id.c_str())) e->index = f.index;
                break;
            case K::Double:
                // ParseNumber must stand before the test of bad; the other way round, numbers
                // after the first bad one would not be stored.
                if (Element* e = Find(kDouble, f.id.c_str()); e && !ParseNumber(f.text, e->number) && bad.empty())
                    bad = f.id;
                break;
            case K::Integer:
                if (Element* e = Find(kInteger, f.id.c_str()); e && !ParseNumber(f.text, e->integer) && bad.empty())
                    bad = f.id;
                break;
        }
    }
    return bad;
}

// False means a number could not be read; the other fields have been stored by then, and the
// window size is left as it was.
bool luaHTML_Dialog::OnButtonOK(const std::vector<luaHTMLPageField>& read, int width, int height) {
    const std::string bad = ReadPage(read);
    if (!bad.empty()) {
        ShowMessageBox("The field \"" + bad + "\" does not hold a number.");
        return false;
    }
    // Both sides must exceed the limit, or neither is taken: 10 by 400 changes nothing. The script
    // reads the result through WindowWidth and WindowHeight.
    if (width > kMinKeptSize && height > kMinKeptSize) {
        width_ = width;
        height_ = height;
    }
    return true;
}

bool luaHTML_Dialog::OnDirectoryPickerClick(const std::string& id, const std::vector<luaHTMLPageField>& read) {
    // Read first, so the folder browser starts from the path now in the text field, not the one
    // last stored.
    ReadPage(read);
    const Element* picker = Find(kDirectory, id.c_str());
    if (!picker) {
        ShowMessageBox("Failed to find entry for Directory Picker with id = " + id);
        return false;
    }
    Element* target = Find(picker->targetIsTextField ? kText : kLabel, picker->targetId.c_str());
    std::string chosen;
    // The choice goes into a separate string, so the target keeps its text if the browser returns
    // false.
    if (!target || !gFolderBrowser || !gFolderBrowser(target->text, chosen)) return false;
    target->text = chosen;
    // Matters for a label, where a path holding "&" must be escaped; PageFields ignores the flag
    // for text fields.
    target->textIsPlain = true;
    return true;
}

// The second constructor takes the window title as a fourth argument. GetTool is a lambda because
// it must wrap an mcTool in a luaTool for the script.
bool InitHTMLDialogModule(lua_State* L) {
    if (!L) return false;
    using D = luaHTML_Dialog;
    lbClass<D>(L, "HTML_Dialog")
        .Constructor<std::string, int, int>()
        .Constructor<std::string, int, int, std::string>()
        .Method("ShowDialog", &D::ShowDialog)
        .Method("AddLabelField", &D::AddLabelField)
        .Method("AddTextField", &D::AddTextField)
        .Method("GetTextField", &D::GetTextField)
        .Method("AddDoubleField", &D::AddDoubleField)
        .Method("GetDoubleField", &D::GetDoubleField)
        .Method("AddIntegerField", &D::AddIntegerField)
        .Method("GetIntegerField", &D::GetIntegerField)
        .Method("AddCheckBox", &D::AddCheckBox)
        .Method("GetCheckBox", &D::GetCheckBox)
        .Method("AddRadioGroup", &D::AddRadioGroup)
        .Method("GetRadioIndex", &D::GetRadioIndex)
        .Method("AddDirectoryPicker", &D::AddDirectoryPicker)
        .Method("AddToolPicker", &D::AddToolPicker)
        .Method("AddToolPickerValidToolType", &D::AddToolPickerValidToolType)
        .Method("AddToolEditor", &D::AddToolEditor)
        .Method("GetTool",
                [](const D& d, const char* id) -> std::unique_ptr<luaTool> {
                    if (!id || !*id) return nullptr;
                    if (!d.HasToolPicker(id)) {
                        ShowMessageBox("GetTool - no Tool Picker with passed name");
                        return nullptr;
                    }
                    const mcTool* tool = d.PickerTool(id);
                    // The script gets its own copy in the tool's own units, so a later pick does
                    // not alter it. A picker without a tool gives null with no message.
                    std::unique_ptr<mcTool> copy = tool ? tool->Clone(tool->Data.InMM) : nullptr;
                    return copy ? std::make_unique<luaTool>(std::move(copy)) : nullptr;
                })
        .Property("WindowWidth", &D::WindowWidth)
        .Property("WindowHeight", &D::WindowHeight);
    return true;
}

namespace {
// Constructed during static initialisation; it passes the module name and InitHTMLDialogModule to
// luaScriptModule, and nothing in this file calls that function directly.
const luaScriptModule module(u"luaHTML_Dialog", InitHTMLDialogModule);
}  // namespace
