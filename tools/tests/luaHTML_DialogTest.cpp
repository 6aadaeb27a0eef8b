// The HTML dialog's machine: a script declares elements, a stand-in page edits
// them and presses buttons, the script reads the values back.
#include "luaHTML_Dialog.h"

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "mcMachineRegistry.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "mcToolPicker.h"
#include "utDataFolders.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdlib.h>

namespace unity_luaHTML_DialogTest {

namespace {

using K = luaHTMLPageField::Kind;
using Fields = std::vector<luaHTMLPageField>;

// What the stand-in page does while the dialog shows.
std::function<bool(luaHTML_Dialog&)> gPage;
std::string gChosenFolder;
// The folder the browser was last asked to start in.
std::string gStartFolder;

// Gives each test its own engine and recording shell. The two installed hooks capture nothing and
// reach the test through the globals above, so a test steers the page by assigning gPage before it
// runs a script.
class HTMLDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // gPage is looked up when the dialog shows, not here, so one test can swap the page
        // between two runs.
        SetHTMLDialogRunner([](luaHTML_Dialog& d) { return gPage(d); });
        SetHTMLFolderBrowser([](const std::string& start, std::string& chosen) {
            gStartFolder = start;
            chosen = gChosenFolder;
            return !chosen.empty();
        });
        ASSERT_TRUE(engine.OpenScriptEngine());
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    }
    void TearDown() override {
        // The hooks are set outside the fixture and would stay in place for later tests. gPage is
        // emptied as well because its lambdas capture `this` or locals of a test body that has
        // already ended.
        SetHTMLDialogRunner(nullptr);
        SetHTMLFolderBrowser(nullptr);
        gPage = nullptr;
    }
    // Runs the script text; the result of `MessageBox` calls are the shell's messages.
    std::vector<std::string> Run(const std::string& script) {
        // Messages of an earlier run are dropped, so the result holds this script's alone.
        shell.ClearRecords();
        // A failed script is reported with its text but does not stop the test; the messages
        // gathered so far are still returned.
        EXPECT_EQ(engine.RunScriptCommand(script.c_str(), false), kScriptSucceeded) << script;
        std::vector<std::string> texts;
        for (const auto& m : shell.Messages()) texts.push_back(m.text);
        return texts;
    }
    // Matches on id and kind together, because a label and a text field may share an id. The
    // pointer leads into `fields`: when a temporary list is passed, use the result within the same
    // expression. Null when nothing matches.
    static const luaHTMLPageField* Field(const Fields& fields, const std::string& id, K kind) {
        for (const auto& f : fields)
            if (f.id == id && f.kind == kind) return &f;
        return nullptr;
    }

    // The order of these members matters. The shell must exist before `installed` takes it, and
    // the engine, which is given a pointer to the interface, is destroyed before the interface is.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
};

// Declares one field of each plain kind. `d` is a Lua global, so a later Run on the same engine
// can go on using the dialog without declaring it again.
const char* const kDeclare =
    "d = HTML_Dialog('file:/g/page.html', 400, 300, 'Circles')\n"
    "assert(d:AddTextField('Name', 'ring'))\n"
    "assert(d:AddDoubleField('Radius', 2.5))\n"
    "assert(d:AddIntegerField('Count', 6))\n"
    "assert(d:AddCheckBox('Fill', false))\n"
    "assert(d:AddRadioGroup('Side', 1))\n"
    "assert(d:AddLabelField('Folder', '<b>none</b>'))\n"
    "assert(d:AddDirectoryPicker('Browse', 'Folder', false))\n";

// Shows the same dialog three times: OK with edits, Cancel after a folder click, then OK with an
// unsuitable window size. Each step relies on the values the previous one left in `d`.
TEST_F(HTMLDialogTest, OKHandsThePagesEditsBackAndCancelKeepsTheValuesShown) {
    gPage = [this](luaHTML_Dialog& d) {
        Fields shown = d.PageFields();
        EXPECT_EQ(Field(shown, "Radius", K::Double)->text, "2.5");
        // Scripts count radio buttons from 1 and the page from 0, so the script's 1 arrives as 0,
        // and the page's 2 below is read back as 3.
        EXPECT_EQ(Field(shown, "Side", K::Radio)->index, 0);
        EXPECT_EQ(Field(shown, "Folder", K::Label)->text, "<b>none</b>");  // the script's HTML stays
        EXPECT_EQ(d.Title(), "Circles");
        // The blanks around 7.25 are deliberate: the number must be read in spite of them.
        Fields edited = {{K::Text, "Name", "disc"},     {K::Double, "Radius", " 7.25 "}, {K::Integer, "Count", "12"},
                         {K::CheckBox, "Fill", {}, true}, {K::Radio, "Side", {}, false, 2}};
        // The last two arguments are the window size at the press, which the script reads back as
        // WindowWidth and WindowHeight.
        return d.OnButtonOK(edited, 640, 480);
    };
    EXPECT_TRUE(Run(std::string(kDeclare) +
                    "assert(d:ShowDialog())\n"
                    "MessageBox(d:GetTextField('Name') .. ' ' .. d:GetDoubleField('Radius') .. ' ' .. "
                    "d:GetIntegerField('Count') .. ' ' .. tostring(d:GetCheckBox('Fill')) .. ' ' .. "
                    "d:GetRadioIndex('Side') .. ' ' .. d.WindowWidth .. 'x' .. d.WindowHeight)\n")
                    == std::vector<std::string>{"disc 7.25 12 true 3 640x480"});

    // Cancel after a directory-picker click: what was typed before the click
    // and the chosen folder (escaped on the page) survive; OK's size rule too.
    gChosenFolder = "/home/u/<img onerror=alert(1)>";
    gPage = [this](luaHTML_Dialog& d) {
        // The click passes the page's current fields along, and they are stored before the folder
        // is chosen. That is why "typed" is still there although this page ends in Cancel.
        EXPECT_TRUE(d.OnDirectoryPickerClick("Browse", {{K::Text, "Name", "typed"}}));
        EXPECT_EQ(Field(d.PageFields(), "Folder", K::Label)->text, "/home/u/&lt;img onerror=alert(1)&gt;");
        return false;
    };
    EXPECT_TRUE(Run("assert(not d:ShowDialog())\nMessageBox(d:GetTextField('Name'))") ==
                std::vector<std::string>{"typed"});
    // The browser was started with the label's text as the script gave it, since no folder had
    // been chosen yet.
    EXPECT_EQ(gStartFolder, "<b>none</b>");
    // Neither 10 nor 900 is taken over, so the size stays at the 640 by 480 of the first OK. The
    // empty field list is accepted and changes no value.
    gPage = [](luaHTML_Dialog& d) { return d.OnButtonOK({}, 10, 900); };
    EXPECT_TRUE(Run("assert(d:ShowDialog())\nMessageBox(d.WindowWidth .. 'x' .. d.WindowHeight)") ==
                std::vector<std::string>{"640x480"});
}

// A refused OK returns false and shows one message, after which the page can press again, as a
// user would with the dialog still open.
TEST_F(HTMLDialogTest, AFieldHoldingNoNumberKeepsTheDialogOpenNamingIt) {
    int presses = 0;
    gPage = [&presses](luaHTML_Dialog& d) {
        for (const char* text : {"1,5", "abc", "nan", ""}) {
            ++presses;
            // Should one of these texts be accepted, the page would close early and the counts of
            // presses and messages below would no longer match.
            if (d.OnButtonOK({{K::Double, "Radius", text}}, 100, 100)) return true;
        }
        // The first press stores 10 from "1e1" and is then refused for the 4.5. The second press
        // sends Count alone, so the 10 in the final message shows that a refused OK keeps the
        // fields it had already read.
        return d.OnButtonOK({{K::Double, "Radius", "1e1"}, {K::Integer, "Count", "4.5"}}, 100, 100) ||
               d.OnButtonOK({{K::Integer, "Count", "-4"}}, 100, 100);
    };
    const std::vector<std::string> messages =
        Run(std::string(kDeclare) + "assert(d:ShowDialog())\nMessageBox(d:GetDoubleField('Radius') .. ' ' .. "
                                    "d:GetIntegerField('Count'))");
    // Four refusals for Radius, one for Count and the script's own MessageBox; fatal on a mismatch
    // because the lines below index the list.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(presses, 4);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(messages[i], "The field \"Radius\" does not hold a number.");
    EXPECT_EQ(messages[4], "The field \"Count\" does not hold a number.");
    EXPECT_EQ(messages[5], "10 -4");
}

// Separates silent refusals from those that speak. Duplicate, empty and nil ids just return false
// or a zero value, while an unknown name brings up a message.
TEST_F(HTMLDialogTest, RefusalsAndGetterMessagesAreTheDocumentedOnes) {
    const std::vector<std::string> messages = Run(
        std::string(kDeclare) +
        "assert(not d:AddTextField('Name', 'again'))\n"  // each list checks its own ids
        "assert(d:AddLabelField('Name', 'a label may share it'))\n"
        "assert(not d:AddTextField('', 'x') and not d:AddCheckBox(nil, true))\n"
        "assert(not d:AddDirectoryPicker('P2', 'Missing', true))\n"
        "assert(d:GetTextField('Folder') == '')\n"       // a label only
        "assert(d:GetTextField('') == '' and d:GetIntegerField(nil) == 0)\n"
        "assert(d:GetRadioIndex('none') == 0 and d:GetCheckBox('none') == false)\n");
    // The four come from the picker with the missing label, then from GetTextField, GetRadioIndex
    // and GetCheckBox with unknown ids, in script order.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "AddDirectoryPicker - no label / edit field with passed name");
    EXPECT_EQ(messages[1], "HTML_Dialog:GetTextField - No text field with id\n\nFolder\n\nhas been defined with a "
                           "call to AddTextField()");
    // Only the opening words are compared here: 47 characters, and 43 in the next check.
    EXPECT_EQ(messages[2].substr(0, 47), "HTML_Dialog:GetRadioIndex - No radio group with");
    EXPECT_EQ(messages[3].substr(0, 43), "HTML_Dialog:GetCheckBox - No check box with");

    // With no runner installed, ShowDialog returns false and says so in a message. `d` is still
    // the dialog declared by the first run.
    SetHTMLDialogRunner(nullptr);
    EXPECT_TRUE(Run("assert(not d:ShowDialog())") == std::vector<std::string>{kNoHTMLDialogsText});
}

// Works on a copy of the tool database in a temporary home, so the user's own data folder is not
// touched.
TEST_F(HTMLDialogTest, ToolPickersTakeACopyOfTheDatabasesToolByNameIgnoringCase) {
    // The shipped database as the one in use.
    char pattern[] = "/tmp/tp-html-tools-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why `pattern` is a writable array and
    // is read only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path home = pattern;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    // Comes after the environment change and before the first folder is asked for, so that the
    // paths below lie in the temporary home.
    ResetAppDataFolders();
    std::filesystem::create_directories(GetToolDatabaseFolder());
    std::filesystem::copy_file(std::string(TP_DATA_DIR) + "/ToolDatabase/tools.tool_db",
                               GetToolDatabaseFolder() + "/tools.tool_db");
    ASSERT_TRUE(mcMachineRegistry::Get().Init("tools.tool_db", 0, GetAppDataFolder(), nullptr, nullptr));
    // The starting values differ from the expected ones, so the checks after the run also prove
    // that the page was shown.
    std::string label;
    double diameter = 0;
    bool second = true;
    gPage = [&](luaHTML_Dialog& d) {
        label = Field(d.PageFields(), "ToolName", K::Label)->text;
        const mcTool* tool = d.PickerTool("P");
        // -1 marks a missing tool.
        diameter = tool ? tool->Data.ToolDia : -1;
        second = d.PickerTool("Q") != nullptr;
        // The page cancels, yet GetTool('P') still answers afterwards: the tool was chosen when
        // the picker was added.
        return false;
    };
    const std::vector<std::string> messages = Run(
        "d = HTML_Dialog('file:/g/page.html', 400, 300)\n"
        "assert(d:AddLabelField('ToolName', ''))\n"
        "assert(not d:AddToolPicker('P', 'Nothing', 'End Mill (6 mm)'))\n"
        "assert(d:AddToolPicker('P', 'ToolName', 'end mill (6 MM)'))\n"
        "assert(not d:AddToolPicker('P', 'ToolName', nil))\n"
        "assert(d:AddToolPicker('Q', 'ToolName', 'No such tool'))\n"  // still true
        "assert(d:AddToolPickerValidToolType('P', 12) and not d:AddToolPickerValidToolType('P', 13))\n"
        "assert(not d:AddToolPickerValidToolType('Z', 1))\n"
        "assert(d:AddToolEditor('E', 'P') and not d:AddToolEditor('E', 'P') and not d:AddToolEditor('F', 'Z'))\n"
        "d:ShowDialog()\n"
        "local t = d:GetTool('P')\n"
        "assert(t ~= nil and t.ToolDia == 6 and t ~= d:GetTool('P'))\n"  // a new copy each time
        "assert(d:GetTool('Q') == nil and d:GetTool('') == nil and d:GetTool('Z') == nil)\n");
    // Five messages only. The nil tool name, the repeated editor id and the unknown tool name
    // given to 'Q' pass without one, and the last of these even counts as success.
    EXPECT_EQ(messages, (std::vector<std::string>{"AddToolPicker - no label with passed name",
                                                  "AddValidToolType - invalid tool type passed",
                                                  "Failed to find entry for Tool Picker with id = Z",
                                                  "AddToolEditor - no Tool Picker with passed name",
                                                  "GetTool - no Tool Picker with passed name"}));
    // The label shows the database's spelling, not the script's 'end mill (6 MM)'.
    EXPECT_EQ(label, "End Mill (6 mm)");
    EXPECT_EQ(diameter, 6.0);
    EXPECT_FALSE(second);
    // The registry is emptied before the variable, the folders and the temporary directory it was
    // set up from go away.
    mcMachineRegistry::Reset();
    ::unsetenv("XDG_DATA_HOME");
    ResetAppDataFolders();
    std::filesystem::remove_all(home);
}

// What the tool database dialog was asked, and the tool it answers.
std::vector<std::string> gPickerCalls;

// Drives the dialog directly, without a script, to see what each click asks of the tool dialog and
// what it does with the answer.
TEST_F(HTMLDialogTest, PickerAndEditorClicksOpenTheToolDialogAndKeepItsChoice) {
    // A picker is a plain function pointer, so this lambda can capture nothing and records its
    // calls in a global. It answers with a new 4 mm end mill whose name tells an edit from a
    // selection.
    mcSetToolPicker([](const mcTool* toEdit, const std::vector<int>& kinds, const mcTool* preset) {
        std::string call = toEdit ? "edit " + toEdit->GetName() : "select";
        for (int k : kinds) call += " " + std::to_string(k);
        if (preset) call += " preset " + preset->GetName();
        gPickerCalls.push_back(call);
        mcToolData data;
        data.InMM = true;
        data.ToolDia = 4;
        auto tool = std::make_unique<mcEndMillTool>(data);
        tool->SetName(toEdit ? "Edited <b>" : "Chosen");
        // The conversion must be explicit: the lambda's return type is deduced from this
        // expression and has to match mcToolPicker's exactly.
        return std::unique_ptr<mcTool>(std::move(tool));
    });
    gPickerCalls.clear();
    luaHTML_Dialog d("file:/g/page.html", 300, 200);
    ASSERT_TRUE(d.AddLabelField("L", ""));
    ASSERT_TRUE(d.AddTextField("Name", "old"));
    ASSERT_TRUE(d.AddToolPicker("P", "L", nullptr));
    // Kind 1 is added before 0, and the recorded calls must list them in that same order.
    ASSERT_TRUE(d.AddToolPickerValidToolType("P", 1));
    ASSERT_TRUE(d.AddToolPickerValidToolType("P", 0));
    ASSERT_TRUE(d.AddToolEditor("E", "P"));
    EXPECT_TRUE(d.OnToolPickerClick("P", {{K::Text, "Name", "typed"}}));
    EXPECT_EQ(Field(d.PageFields(), "L", K::Label)->text, "Chosen");
    // The editor 'E' is tied to picker 'P', so it opens on the tool just chosen; the second
    // recorded call is therefore "edit Chosen 1 0".
    EXPECT_TRUE(d.OnToolEditorClick("E", {}));
    EXPECT_EQ(Field(d.PageFields(), "L", K::Label)->text, "Edited &lt;b&gt;");  // a tool's name is text
    EXPECT_EQ(gPickerCalls, (std::vector<std::string>{"select 1 0", "edit Chosen 1 0"}));
    EXPECT_EQ(d.GetTextField("Name"), "typed");  // the click read the page first
    // Escaping applies to the label on the page only; the tool itself keeps its raw name.
    EXPECT_EQ(d.PickerTool("P")->GetName(), "Edited <b>");
    shell.ClearRecords();
    EXPECT_FALSE(d.OnToolEditorClick("X", {}));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Failed to find entry for Tool Editor with id = X");
    mcSetToolPicker(nullptr);
}

}  // namespace

}  // namespace unity_luaHTML_DialogTest
