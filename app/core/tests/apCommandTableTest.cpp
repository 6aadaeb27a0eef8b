#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "apCommandTable.h"
#include "apDocumentEntry.h"
#include "apDocumentHost.h"
#include "apImportChoice.h"
#include "apRecentFiles.h"
#include "apTestSupport.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace unity_apCommandTableTest {

namespace {

using Calls = std::vector<std::string>;

// The application level of a routing table with the headless commands, over a
// recording shell, document host and command services.
class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        ResetAppMaterialBlock();
        apSetCommandServices(&services);
        apSetBeepHook([this](int hz, int ms) { beeps.push_back(utFormatC("%d/%d", hz, ms)); });
        apSetJobSetupFirstHook([this](int command, bool argument) {
            jobSetup.push_back(utFormatC("%d,%d", command, argument ? 1 : 0));
        });
        apSetJobSetupOpenHook([this] { return jobSetupOpen; });
    }
    void TearDown() override {
        apSetCommandServices(nullptr);
        apSetBeepHook(nullptr);
        apSetJobSetupFirstHook(nullptr);
        apSetJobSetupOpenHook(nullptr);
        ResetRotaryWrap();
        ResetAppMaterialBlock();
        ResetAppWorkingCount();
    }
    void Register() { apRegisterCoreCommands(routes); }
    void OpenJob(bool withMaterial) {
        doc.hasLibrary = doc.hasCadDoc = true;
        if (withMaterial) {
            ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 300, 200, 18, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                                    mcMBZOrigin::Z_TOP));
        }
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : shell.Messages()) texts.push_back(m.text);
        return texts;
    }

    utRecordingShell shell;
    utScopedAppShell installedShell{shell};
    apRecordingDocumentHost doc;
    apScopedDocumentHost installedDoc{doc};
    apRecordingCommandServices services;
    apCommandRoutes routes;
    std::vector<std::string> beeps, jobSetup;
    bool jobSetupOpen = false;
};

TEST_F(CommandTableTest, AToolpathCommandRunsTheSharedChecksInOrder) {
    std::vector<int> shown;
    apRegisterToolpathCommand(routes, 33067, [&](int id) { shown.push_back(id); });
    bool ctrl = false;
    apRegisterToolpathCommand(routes, 32894, [&](int id) { shown.push_back(id); }, [&] { return !ctrl; });

    // Enabled without a document, so that the click is heard.
    EXPECT_TRUE(routes.State(33067).enabled);
    EXPECT_TRUE(routes.Execute(33067));
    EXPECT_EQ(beeps, Calls{"3000/250"});
    EXPECT_TRUE(shown.empty());

    // Wrapped round the rotary axis: message 863, and No opens nothing.
    OpenJob(true);
    ASSERT_TRUE(SetRotaryWrapMode(1, GetAppMaterialBlock(), 0.0));
    shell.PresetAnswer(utIDNO);
    routes.Execute(33067);
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].type, 132u);
    EXPECT_TRUE(shown.empty());
    shell.PresetAnswer(utIDYES);  // Yes goes on
    routes.Execute(33067);
    EXPECT_EQ(shown, std::vector<int>{33067});
    ResetRotaryWrap();

    // No material: job setup first, the command pending, the form's own argument handed on.
    ResetAppMaterialBlock();
    ctrl = true;
    routes.Execute(32894);
    routes.Execute(33067);
    EXPECT_EQ(jobSetup, (Calls{"32894,0", "33067,1"}));
    EXPECT_EQ(shown.size(), 1u);

    // Busy: nothing at all, even called directly.
    SetAppWorking(true);
    apRunToolpathCommand(33067, [&](int id) { shown.push_back(id); });
    EXPECT_FALSE(routes.Execute(33067));
    SetAppWorking(false);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(CommandTableTest, ImportChoosesTheReaderByTheFilesExtension) {
    OpenJob(false);
    const struct {
        const char* path;
        bool readerAnswer;
        const char* call;        // empty: no reader
        const char* message;     // empty: none
        bool designView;         // brought forward: only it draws vectors
    } rows[] = {
        {"/home/u/x.AI/plan.dxf", true, "ImportFile(2,/home/u/x.AI/plan.dxf,plan)", "", true},
        {"/home/u/logo.Eps", true, "ImportFile(1,/home/u/logo.Eps,logo)", "", true},
        {"/home/u/relief.q3d", false, "ImportFile(4,/home/u/relief.q3d,relief)", "/home/u/relief.q3d", false},
        {"/home/u/relief.q3d", true, "ImportFile(4,/home/u/relief.q3d,relief)", "", false},  // shows the 3D view
        {"/home/u/plan.dxf", false, "ImportFile(2,/home/u/plan.dxf,plan)", "", false},  // the reader said why
        {"/home/u/notes.txt", true, "", "Format Not Implemented", false},
    };
    for (const auto& r : rows) {
        doc.calls.clear();
        shell.ClearRecords();
        doc.importResult = r.readerAnswer;
        apImportChosenFile(r.path);
        Calls expected{"ClearSelection()"};
        if (*r.call) expected.push_back(r.call);
        if (r.designView) expected.push_back("ShowDesignView()");
        // Nothing came in: the view is redrawn, so the cleared selection is no
        // longer shown as selected.
        if (!*r.call || !r.readerAnswer) expected.push_back("Refresh2DView(0)");
        EXPECT_EQ(doc.calls, expected) << r.path;
        const auto texts = MessageTexts();
        if (*r.message) {
            ASSERT_EQ(texts.size(), 1u) << r.path;
            EXPECT_NE(texts[0].find(r.message), std::string::npos) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty()) << r.path;
        }
    }
}

TEST_F(CommandTableTest, GadgetRangeCoversOneIdMoreThanTheList) {
    apTempFolder folder("gadget");
    const std::string program = (folder.Path() / "hand back").string();  // a space stays in the one argument
    {
        std::ofstream out(program);
        out << "#!/bin/sh\nexit 0\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    services.gadgets = {{false, "/gadgets/a.lua", false, false, "A", "", -1},
                        {true, program, false, true, "Hand back", "", -1}};
    services.scriptOnClipboard = true;
    shell.confirmOutsideCode = true;
    Register();

    EXPECT_TRUE(routes.Execute(32000));
    EXPECT_TRUE(routes.Execute(32001));  // waited for, then the clipboard script runs
    EXPECT_EQ(services.calls, (Calls{"RunScriptFile(/gadgets/a.lua)", "RunClipboardScript()"}));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(GetAppWorkingCount(), 0);

    EXPECT_TRUE(routes.Execute(32002));
    EXPECT_EQ(MessageTexts(), Calls{"Script not found!"});
    EXPECT_EQ(services.calls.size(), 2u);
    EXPECT_FALSE(routes.State(32003).handled);

    // A program that cannot start says so with its path.
    shell.ClearRecords();
    services.gadgets[1].path = (folder.Path() / "missing").string();
    routes.Execute(32001);
    EXPECT_EQ(MessageTexts(), Calls{"Failed to execute program\n\n" + services.gadgets[1].path + "\n"});
}

TEST_F(CommandTableTest, GadgetWaitPumpsAndCancelGivesUpWithoutTheClipboardScript) {
    apTempFolder folder("gadget");
    const std::string program = (folder.Path() / "slow").string();
    {
        std::ofstream out(program);
        out << "#!/bin/sh\nsleep 2\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    services.gadgets = {{true, program, false, true, "Slow", "", -1}};
    services.scriptOnClipboard = true;
    shell.confirmOutsideCode = true;
    shell.cancelAfterPumps = 2;
    Register();
    routes.Execute(32000);
    ASSERT_EQ(shell.ProgressBars().size(), 1u);
    EXPECT_EQ(shell.ProgressBars()[0].withCancel, 1);
    EXPECT_GE(shell.ProgressBars()[0].pumps, 2);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

// The wait has a limit: a program still running then keeps running, and the
// clipboard is looked at all the same.
TEST_F(CommandTableTest, AProgramOutlastingTheWaitLimitStillHandsItsClipboardScriptOver) {
    apTempFolder folder("gadget");
    const std::string program = (folder.Path() / "Long-wait.sh").string();
    {
        std::ofstream out(program);
        out << "sleep 3\n";
    }
    services.gadgets = {{true, program, true, true, "Long", "", -1}};
    services.scriptOnClipboard = true;
    shell.confirmOutsideCode = true;
    apSetGadgetWaitLimit(100);
    Register();
    const auto started = std::chrono::steady_clock::now();
    routes.Execute(32000);
    apSetGadgetWaitLimit(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(services.calls, Calls{"RunClipboardScript()"});
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

// A gadget is code from elsewhere: it runs once the user agreed to that file's
// path and content, and a No is not kept.
TEST_F(CommandTableTest, GadgetsRunOnlyWithConsentKeptForThatContent) {
    apTempFolder folder("consent");
    const std::string script = (folder.Path() / "My_Tool.lua").string();
    const auto write = [](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    };
    write(script, "function main(folder)\n  return true\nend\n");
    services.gadgets = {{false, script, false, false, "My Tool", "", -1}};
    Register();
    const auto runAsking = [&](bool yes) {
        shell.ClearRecords();
        services.calls.clear();
        shell.confirmOutsideCode = yes;
        const std::size_t before = shell.Confirmations().size();
        routes.Execute(32000);
        return shell.Confirmations().size() - before;
    };
    const Calls ran{"RunScriptFile(" + script + ")"};
    EXPECT_EQ(runAsking(false), 1u);  // first run asks; No runs nothing
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(runAsking(false), 1u);  // and asks again
    ASSERT_EQ(runAsking(true), 1u);
    EXPECT_EQ(services.calls, ran);
    const std::string what = shell.Confirmations().back().what;
    for (const char* part : {"My Tool", "runs with your rights: it can change your files and start programs",
                             "function main(folder)"})
        EXPECT_NE(what.find(part), std::string::npos) << part << " in " << what;
    EXPECT_NE(what.find(script), std::string::npos);
    EXPECT_EQ(runAsking(false), 0u);  // kept: not asked again
    EXPECT_EQ(services.calls, ran);
    write(script, "function main(folder)\n  return true\nend\n ");  // one byte more
    EXPECT_EQ(runAsking(false), 1u);
    EXPECT_TRUE(services.calls.empty());

    // Programs ask too, naming themselves as programs; headless shells say No.
    const std::string program = (folder.Path() / "Report.sh").string();
    write(program, "exit 0\n");
    services.gadgets = {{true, program, true, false, "Report", "", -1}};
    EXPECT_EQ(runAsking(false), 1u);
    EXPECT_NE(shell.Confirmations().back().what.find("program"), std::string::npos);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(CommandTableTest, APrecompiledGadgetIsNamedAsSuchAndNotRun) {
    apTempFolder folder("luac");
    const std::string source = (folder.Path() / "a.lua").string();
    const std::string chunk = (folder.Path() / "A.CorvaneGadget").string();
    {
        std::ofstream out(source);
        out << "function main() return true end\n";
    }
    const std::string command = "luac5.1 -o '" + chunk + "' '" + source + "'";
    if (std::system(command.c_str()) != 0) TP_SKIP_MISSING() << "luac5.1 is missing (package lua5.1)";
    services.gadgets = {{false, chunk, false, false, "A", "", -1}};
    shell.confirmOutsideCode = true;
    Register();
    routes.Execute(32000);
    EXPECT_EQ(MessageTexts(), Calls{"This gadget is precompiled, which this program does not run."});
    EXPECT_TRUE(shell.Confirmations().empty());
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(CommandTableTest, MachineRangeSelectsAndSwitchesRotaryWrappingOff) {
    services.machines = {"Flatbed", "Rotary 4th"};
    services.rotaryMachines = {"Rotary 4th"};
    services.selected = "Rotary 4th";
    Register();
    EXPECT_TRUE(routes.State(32101).checked);
    EXPECT_FALSE(routes.State(32100).checked);
    EXPECT_FALSE(routes.State(32102).enabled);  // the range's last id has no machine
    EXPECT_FALSE(routes.State(32103).handled);

    OpenJob(false);
    doc.rotaryJob = true;
    routes.Execute(32100);
    EXPECT_EQ(services.selected, "Flatbed");
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(doc.calls, Calls{"ClearWrapAxis()"});
    EXPECT_EQ(shell.PostedCommands().size(), 0u);

    // Between machines of equal rotary support nothing else changes.
    services.machines.push_back("Other flatbed");
    doc.calls.clear();
    shell.ClearRecords();
    routes.Execute(32100);
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_F(CommandTableTest, RecalculateAllAsksForToolpathsThenMaterial) {
    Register();
    OpenJob(false);
    routes.Execute(33129);  // the list is empty
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(jobSetup.empty());
    jobSetupOpen = true;
    EXPECT_FALSE(routes.State(33129).enabled);
    services.services = false;
    jobSetupOpen = false;
    EXPECT_FALSE(routes.State(33129).enabled);  // no calculation in this build
}

TEST_F(CommandTableTest, RecentFileListKeepsFourNewestFirst) {
    doc.hasLibrary = true;
    doc.unopenable = {"/jobs/broken.ktp"};
    const struct {
        const char* open;  // through apOpenDocumentFile, or a recent command when it starts with '#'
        Calls list;
    } steps[] = {
        {"/jobs/a.ktp", {"/jobs/a.ktp"}},
        {"/jobs/b.ktp", {"/jobs/b.ktp", "/jobs/a.ktp"}},
        {"/jobs/c.ktp", {"/jobs/c.ktp", "/jobs/b.ktp", "/jobs/a.ktp"}},
        {"/jobs/d e.ktp", {"/jobs/d e.ktp", "/jobs/c.ktp", "/jobs/b.ktp", "/jobs/a.ktp"}},
        {"/jobs/f.ktp", {"/jobs/f.ktp", "/jobs/d e.ktp", "/jobs/c.ktp", "/jobs/b.ktp"}},
        {"/jobs/c.ktp", {"/jobs/c.ktp", "/jobs/f.ktp", "/jobs/d e.ktp", "/jobs/b.ktp"}},
        {"#57618", {"/jobs/d e.ktp", "/jobs/c.ktp", "/jobs/f.ktp", "/jobs/b.ktp"}},
        {"/jobs/broken.ktp", {"/jobs/d e.ktp", "/jobs/c.ktp", "/jobs/f.ktp", "/jobs/b.ktp"}},
    };
    for (const auto& s : steps) {
        if (s.open[0] == '#')
            EXPECT_TRUE(apOpenRecentFile(std::atoi(s.open + 1)));
        else
            apOpenDocumentFile(s.open);
        EXPECT_EQ(apRecentFiles(), s.list) << s.open;
    }
    EXPECT_EQ(GetProfileString("Recent File List", "File2"), "/jobs/c.ktp");

    // An entry that fails to open leaves the list; one the user kept the open
    // document over stays.
    WriteProfileString("Recent File List", "File3", "/jobs/broken.ktp");
    EXPECT_FALSE(apOpenRecentFile(57618));
    EXPECT_EQ(apRecentFiles(), (Calls{"/jobs/d e.ktp", "/jobs/c.ktp", "/jobs/b.ktp"}));
    doc.saveAnswer = false;
    EXPECT_FALSE(apOpenRecentFile(57617));
    EXPECT_EQ(apRecentFiles().size(), 3u);
    EXPECT_FALSE(apOpenRecentFile(57619));  // an empty entry opens nothing
}

TEST_F(CommandTableTest, EntryPointsWithoutADocumentLibrarySaySoAndChangeNothing) {
    EXPECT_FALSE(apOpenDocumentFile("/jobs/a.ktp"));
    EXPECT_FALSE(apNewDocument());
    EXPECT_TRUE(apSaveAllModified());
    EXPECT_EQ(MessageTexts(), (Calls{kNoDocumentsText, kNoDocumentsText}));
    EXPECT_TRUE(apRecentFiles().empty());
    EXPECT_TRUE(shell.PostedCommands().empty());
    EXPECT_EQ(doc.calls, Calls{"SaveAllModified()"});

    // Filled: the open document is saved or discarded first, and 33143 follows
    // every open that got that far.
    doc.hasLibrary = true;
    doc.calls.clear();
    doc.unopenable = {"/jobs/bad.ktp"};
    EXPECT_EQ(apOpenDocument("/jobs/bad.ktp"), apOpenResult::Failed);
    EXPECT_EQ(doc.calls, (Calls{"SaveAllModified()", "OpenDocumentFile(/jobs/bad.ktp)"}));
    EXPECT_EQ(shell.PostedCommands(), std::vector<int>{33143});
    doc.saveAnswer = false;
    EXPECT_EQ(apOpenDocument("/jobs/a.ktp"), apOpenResult::Cancelled);
    EXPECT_FALSE(apNewDocument());
    EXPECT_EQ(shell.PostedCommands().size(), 1u);
    doc.saveAnswer = true;
    EXPECT_TRUE(apNewDocument());
    EXPECT_TRUE(doc.hasCadDoc);
}

TEST_F(CommandTableTest, FileCommandsReachTheOpenDocument) {
    Register();
    OpenJob(true);
    routes.Execute(57603);
    routes.Execute(57604);
    routes.Execute(57602);  // the last document gone: the material block empties
    EXPECT_EQ(doc.calls, (Calls{"SaveDocument()", "SaveDocumentAs()", "CloseDocument()"}));
    EXPECT_FALSE(IsMaterialBlockDefined());
    EXPECT_FALSE(routes.State(57602).enabled);
    // No toolpath to delete: Delete Toolpath is disabled rather than doing nothing.
    EXPECT_FALSE(routes.State(32898).enabled);
}

TEST_F(CommandTableTest, ANewJobFromAClipboardScriptFitsTheMaterialAroundWhatItDrew) {
    Register();
    doc.hasLibrary = true;
    EXPECT_FALSE(routes.Execute(881));  // no script on the clipboard: disabled
    services.scriptOnClipboard = true;
    doc.pastedBounds = {10, 20, 110, 70};
    jobSetupOpen = true;  // (its own commands are refused then, this one is not)
    EXPECT_TRUE(routes.Execute(881));
    EXPECT_EQ(doc.calls, (Calls{"SaveAllModified()", "NewDocument()", "PasteAndMeasure()", "FitSheetsToMaterial()"}));
    EXPECT_EQ(services.calls, Calls{"RefreshJobSetup()"});
    const mcMaterialBlock& block = GetAppMaterialBlock();
    ASSERT_TRUE(block.IsDefined());
    EXPECT_DOUBLE_EQ(block.GetWidth(), 110.0);   // 100 and a 5 % margin each side
    EXPECT_DOUBLE_EQ(block.GetHeight(), 55.0);
    EXPECT_DOUBLE_EQ(block.GetThickness(), 25.0);  // millimetres
    EXPECT_DOUBLE_EQ(block.Box.Min().x, 5.0);
    EXPECT_DOUBLE_EQ(block.Box.Min().y, 17.5);

    // Nothing drawn: the zero size is refused and the block stays empty.
    doc.pastedBounds.clear();
    routes.Execute(881);
    EXPECT_FALSE(GetAppMaterialBlock().IsDefined());
}

TEST_F(CommandTableTest, UpdateProgramMissingBesideTheProgramIsReported) {
    // The test program's folder holds no "update".
    EXPECT_FALSE(apStartUpdateProgram());
    EXPECT_EQ(MessageTexts(), Calls{"Failed to execute update program\n\n" + GetProgramFolder() + "update\n"});
}

}  // namespace

}  // namespace unity_apCommandTableTest
